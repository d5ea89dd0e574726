// One step, one set of notices: a cut of a WAV opened in place, chosen as a user chooses it
// (the program's main frame routes the command), tells the windows each kind of change once,
// builds the title once, writes the project file once and forces onto the disk only what the
// journal and the commit need. A project no window shows (the clip, the undo copy) hears nothing.
#include "engine/EngineState.h"
#include "effects/EffectLauncher.h"
#include "effects/ui/EffectCommands.h"
#include "effects/ui/NormalizeDlg.h"
#include "effects/ui/TimePitchDlg.h"
#include "platform/testing/ui/DialogDriving.h"
#include "spectral/ui/FftFilterDlg.h"
#include "spectral/ui/NoiseRemovalDlg.h"
#include "spectral/ui/SpectralEffects.h"
#include "platform/testing/KillPoints.h"
#include "platform/testing/ui/ModalScript.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"
#include "shell/OpenByType.h"
#include "store/OpenFiles.h"
#include "shell/PlaybackModes.h"
#include "shell/ProjektDoc.h"
#include "shell/ProjektTitle.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/tests/ui/ProjektWindowTesting.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/draw/Images.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/ui/Zub4View.h"
#include "shell/ui/draw/ViewDraw.h"
#include "store/ChangeMarks.h"
#include "store/Lookup.h"
#include "store/Projekt.h"
#include "store/ProjektChangeBatch.h"
#include "store/ProjektViews.h"
#include "store/Settings.h"
#include "store/testing/WavTestFiles.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr unsigned kCut = 57635;
constexpr unsigned kUndo = 32968;

// Counts every call the store makes on the windows, per kind and per project, and passes it on
// to the windows installed before it.
class CountingViews final : public IProjektViews {
public:
    explicit CountingViews(IProjektViews& windows) : m_windows(windows) {}

    std::map<std::string, int> calls;
    std::vector<ProjektInfo*> projects; // the project of every call, in order

    int Total() const
    {
        int n = 0;
        for (const auto& [kind, count] : calls)
            n += count;
        return n;
    }
    bool Told(const ProjektInfo* p) const { return std::find(projects.begin(), projects.end(), p) != projects.end(); }
    void Clear()
    {
        calls.clear();
        projects.clear();
    }

    ProjektInfo* CreateProjektWindow(NewProjektInfo* request) override
    {
        Note("CreateProjektWindow", nullptr);
        return m_windows.CreateProjektWindow(request);
    }
    void CloseProjekt(ProjektInfo* p) override { Note("CloseProjekt", p), m_windows.CloseProjekt(p); }
    void ShowProjektWindow(ProjektInfo* p) override { Note("ShowProjektWindow", p), m_windows.ShowProjektWindow(p); }
    void BringToTop(ProjektInfo* p) override { Note("BringToTop", p), m_windows.BringToTop(p); }
    void MinimizeProjektWindow(ProjektInfo* p) override
    {
        Note("MinimizeProjektWindow", p), m_windows.MinimizeProjektWindow(p);
    }
    void AddToRecentFileList(const char* path) override
    {
        Note("AddToRecentFileList", nullptr), m_windows.AddToRecentFileList(path);
    }
    void ShowWholeProjekt(ProjektInfo* p) override { Note("ShowWholeProjekt", p), m_windows.ShowWholeProjekt(p); }
    void ProjektChanged(ProjektInfo* p) override { Note("ProjektChanged", p), m_windows.ProjektChanged(p); }
    void SamplesChanged(ProjektInfo* p, SampleInfo* t, int32_t from, int32_t to) override
    {
        Note("SamplesChanged", p), m_windows.SamplesChanged(p, t, from, to);
    }
    void TrackChanged(ProjektInfo* p, SampleInfo* t) override { Note("TrackChanged", p), m_windows.TrackChanged(p, t); }
    void TrackMixChanged(ProjektInfo* p, SampleInfo* t) override
    {
        Note("TrackMixChanged", p), m_windows.TrackMixChanged(p, t);
    }
    void RangeChanged(ProjektInfo* p, const RangeInfo& before, int withTimeDisplay) override
    {
        Note("RangeChanged", p), m_windows.RangeChanged(p, before, withTimeDisplay);
    }
    void MarkersChanged(ProjektInfo* p) override { Note("MarkersChanged", p), m_windows.MarkersChanged(p); }
    void TitleChanged(ProjektInfo* p) override { Note("TitleChanged", p), m_windows.TitleChanged(p); }
    void ObjectsChanged(ProjektInfo* p) override { Note("ObjectsChanged", p), m_windows.ObjectsChanged(p); }
    void CurvesChanged(ProjektInfo* p, SampleInfo* t) override { Note("CurvesChanged", p), m_windows.CurvesChanged(p, t); }

private:
    void Note(const char* kind, ProjektInfo* p)
    {
        ++calls[kind];
        projects.push_back(p);
    }
    IProjektViews& m_windows;
};

std::string Describe(const std::map<std::string, int>& calls)
{
    std::string out;
    for (const auto& [kind, count] : calls)
        out += kind + " " + std::to_string(count) + "; ";
    return out;
}

int CountOf(const std::vector<std::string>& changes, const std::string& op, const std::string& pathEnd)
{
    return int(std::count_if(changes.begin(), changes.end(), [&](const std::string& c) {
        return c.rfind(op + " ", 0) == 0 && c.size() >= pathEnd.size() &&
               c.compare(c.size() - pathEnd.size(), pathEnd.size(), pathEnd) == 0;
    }));
}

// The program's main frame without the engine and the plug-in host.
struct QuietMainFrame final : CMainFrame {
protected:
    void StartServices() override {}
    void StopServices() override {}
    void CloseIdleOutputUnits() override {}
    void SaveFramePlacement() override {}
    void LoadBarState(const char*) override {}
    void SaveBarState(const char*) override {}
};

class ChangeNoticeTest : public ProjektWindowFixture {
protected:
    CMDIFrameWnd* MakeFrame(unsigned* resource) override
    {
        *resource = IDR_MAINFRAME;
        return new QuietMainFrame;
    }
    void ChooseSettings() override
    {
        // The frame's bars, images and status bar, as the program hands them over at start-up.
        ASSERT_TRUE(InitResources());
        SetToolBarImageProvider(&DrawToolBarIcon);
        SetWindowIconProvider(&ProgramWindowIcon);
        SetBitmapResourceLoader(&DrawProgramBitmap);
        Settings.UndoFlags |= 0x2;
        Settings.PhysicalUndoLevels = 10;
    }

    // Opens a WAV in place as the open command does once the file is chosen.
    ProjektInfo* OpenWav(const std::filesystem::path& file)
    {
        std::filesystem::create_directories(file.parent_path());
        wavtest::WriteFile(file, wavtest::TestWav(2, 44100, 40000).b);
        ProjektInfo* p = OpenFileByType(file.c_str(), 1, 1);
        QApplication::processEvents();
        return p;
    }

    // Take.wav, with its range.
    ProjektInfo* OpenTake(int32_t left, int32_t right)
    {
        ProjektInfo* p = OpenWav(dir / "Take.wav");
        if (p) {
            p->pi_RangeInfo.ri_Left = left;
            p->pi_RangeInfo.ri_Right = right;
        }
        return p;
    }
};

TEST_F(ChangeNoticeTest, ACutOfAWavInPlaceTellsTheWindowsOncePerKindAndWritesTheProjectOnce)
{
    ProjektInfo* wave = OpenTake(1000, 11000);
    ASSERT_NE(wave, nullptr) << ui.LastText();
    ASSERT_NE(GetProjektDocument(wave), nullptr);
    CountingViews views(ProjektViews());
    ScopedProjektViews counting(views);
    const int64_t titlesBefore = ProjektTitleBuilds();
    const std::string titleBefore = wave->pi_Title;

    const std::vector<std::string> changes = RecordFileChanges([&] { ASSERT_TRUE(frame->SendCommand(kCut)); });
    QApplication::processEvents();

    EXPECT_EQ(wave->pi_Length, 30000);
    ProjektInfo* clip = FindClipProjekt(PK_WAVE);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->pi_Length, 10000);
    std::string log;
    for (const std::string& c : changes)
        log += c + "\n";

    // The windows: the wave's whole window with its title once; the cut activates the wave's
    // window. The clip and the undo copy are no windows and hear nothing.
    EXPECT_EQ(ProjektTitleBuilds() - titlesBefore, 1);
    for (const auto& [kind, count] : views.calls)
        EXPECT_EQ(count, 1) << kind << " (" << Describe(views.calls) << ")";
    EXPECT_EQ(views.calls["ProjektChanged"], 1) << Describe(views.calls);
    EXPECT_EQ(views.calls["TitleChanged"], 1) << Describe(views.calls);
    for (size_t i = 0; i < views.projects.size(); ++i)
        EXPECT_EQ(views.projects[i], wave) << i << " " << views.projects[i];
    EXPECT_EQ(views.calls.count("CreateProjektWindow"), 0u) << "the clip is made without a window";
    EXPECT_FALSE(views.Told(clip));
    EXPECT_EQ(clip->pi_Window, nullptr);
    EXPECT_EQ(clip->pi_Title[0], 0) << "no title for a project nobody shows";
    EXPECT_EQ(GetProjektDocument(wave)->GetTitle(), QString::fromUtf8(wave->pi_Title));
    EXPECT_NE(std::string(wave->pi_Title), titleBefore) << "the title shows the new length";

    // The files: every project file (the wave's, the clip's, the undo copy's) once; the clip
    // is written once it is filled.
    EXPECT_EQ(CountOf(changes, "replace", "/Take.HDP"), 1) << log;
    EXPECT_EQ(CountOf(changes, "replace", "/Clip"), 1) << log;
    EXPECT_EQ(CountOf(changes, "replace", ".HDP"), 2) << log;
    // Forced onto the disk: each project file once before it is put in place, the journal
    // before each change of the WAV it guards (its record, written whole and synced once; the
    // undo copy's cue; each block of the move; the end) and the WAV after each block of the
    // move and at the commit; the list that names the WAV for a start after a kill, once, at
    // the first step of the WAV in this run.
    const int syncs = CountOf(changes, "sync", "");
    const int journalSyncs = CountOf(changes, "sync", "/Take.wav.zjr");
    const int wavSyncs = CountOf(changes, "sync", "/Take.wav");
    const int listSyncs = CountOf(changes, "sync", "/edited.lst");
    EXPECT_EQ(listSyncs, 1) << log;
    EXPECT_EQ(syncs, journalSyncs + wavSyncs + listSyncs + 3) << log;
    EXPECT_EQ(wavSyncs, journalSyncs - 1) << log;
}

// A step that waits for the user in a modal loop shows what it changed before the loop waits;
// what changes while the dialog is open is shown when the loop waits again, and the rest at the
// step's end. A progress window that only pumps the events sends nothing early.
TEST_F(ChangeNoticeTest, AModalLoopInsideAStepShowsWhatTheStepChangedBeforeItWaits)
{
    ProjektInfo* wave = OpenTake(0, 0);
    ASSERT_NE(wave, nullptr) << ui.LastText();
    CountingViews views(ProjektViews());
    ScopedProjektViews counting(views);
    int markersWhileOpen = -1, titlesWhileOpen = -1;
    {
        ProjektChangeBatch step;
        ProjektViews().MarkersChanged(wave);
        QApplication::processEvents();
        EXPECT_TRUE(views.calls.empty()) << "pumping the events is no wait: " << Describe(views.calls);
        Script({[&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                return false;
            markersWhileOpen = views.calls["MarkersChanged"];
            // A button of the dialog changes the project: the loop shows it when it waits again.
            ProjektViews().TitleChanged(wave);
            QTimer::singleShot(20, box, [&, box] {
                titlesWhileOpen = views.calls["TitleChanged"];
                box->accept();
            });
            return true;
        }});
        QMessageBox box(QMessageBox::Information, "Zubrano", "?", QMessageBox::Ok, frame);
        box.exec();
        ProjektViews().MarkersChanged(wave);
        EXPECT_EQ(views.calls["MarkersChanged"], 1);
    }
    EXPECT_EQ(markersWhileOpen, 1) << "told before the dialog waited";
    EXPECT_EQ(titlesWhileOpen, 1) << "told while the dialog is open";
    EXPECT_EQ(views.calls["MarkersChanged"], 2) << "and the rest at the end";
    EXPECT_EQ(views.calls["TitleChanged"], 1);
}

// A window coming to the front builds its title only when something the title shows changed
// without the project being told: the time code rate (chosen in another window) or a namesake
// closed elsewhere. Nothing changed, nothing is built.
TEST_F(ChangeNoticeTest, AWindowComingToTheFrontBuildsItsTitleOnlyWhenWhatItShowsChangedUnseen)
{
    struct KeepRate {
        int32_t fps = TimeCodeFps;
        ~KeepRate() { TimeCodeFps = fps; }
    } keepRate;
    ProjektInfo* take = OpenTake(0, 0);
    ProjektInfo* other = OpenWav(dir / "Other.wav");
    ASSERT_NE(take, nullptr) << ui.LastText();
    ASSERT_NE(other, nullptr) << ui.LastText();
    CZub4View* view = GetProjektView(take);
    ASSERT_NE(view, nullptr);
    CountingViews views(ProjektViews());
    ScopedProjektViews counting(views);
    const auto comeToTheFront = [&] {
        views.Clear();
        const int64_t before = ProjektTitleBuilds();
        QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(view, &in);
        EXPECT_EQ(GetProjektDocument(take)->GetTitle(), QString::fromUtf8(take->pi_Title));
        return ProjektTitleBuilds() - before;
    };

    EXPECT_EQ(comeToTheFront(), 0);
    EXPECT_EQ(views.calls.count("TitleChanged"), 0u) << Describe(views.calls);

    // Another window's time unit sets the rate every length is written in.
    const std::string titleBefore = take->pi_Title;
    SetTimeUnit(other, TimeCodeFps == 30 ? 3 : 5);
    EXPECT_EQ(comeToTheFront(), 1);
    EXPECT_NE(std::string(take->pi_Title), titleBefore) << "the length in the frames of the new rate";
    EXPECT_EQ(comeToTheFront(), 0);

    // A namesake from another folder (which no open road of the user's makes: they bring the
    // open "Take.HDP" to the front and say so; the store's own open does) shows both folders;
    // once it is closed the folder goes.
    const std::filesystem::path elsewhere = dir / "elsewhere" / "Take.wav";
    ui.ClearEvents();
    EXPECT_EQ(OpenWav(elsewhere), take);
    EXPECT_TRUE(ui.ShownContaining("schon geöffnet")) << ui.LastText();
    ProjektInfo* namesake = OpenWaveProjekt(elsewhere.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    QApplication::processEvents();
    ASSERT_NE(namesake, nullptr) << ui.LastText();
    ASSERT_NE(namesake, take);
    EXPECT_NE(std::string(take->pi_Title).find(dir.filename().string() + "/"), std::string::npos) << take->pi_Title;
    ProjektViews().CloseProjekt(namesake);
    QApplication::processEvents();
    comeToTheFront();
    EXPECT_EQ(std::string(take->pi_Title).find(dir.filename().string() + "/"), std::string::npos) << take->pi_Title;
    EXPECT_EQ(comeToTheFront(), 0);
}

} // namespace

namespace {

// The title's " *" and the close's question "wurde geändert" (closing a hard-disk project
// saves it without asking) say the same of the project.
void ExpectMarkAsClosingAsks(ProjektInfo* p, TestUiBridge& ui, const std::string& what)
{
    const auto [shown, asked] = MarkAndCloseQuestion(p, ui);
    EXPECT_EQ(p->pi_Changes != 0, shown) << what << ": " << p->pi_Title;
    EXPECT_EQ(shown, asked) << what << ": " << p->pi_Title;
    EXPECT_FALSE(shown) << what << ": the WAV holds every sample, " << p->pi_Title;
}

// Answers dialog D with OK once `setUp` has set it.
template <class D>
ModalStep AnswerOk(std::function<void(D*)> setUp = {})
{
    return [setUp](QWidget* w) {
        D* dlg = Shown<D>(w);
        if (!dlg)
            return false;
        if (setUp)
            setUp(dlg);
        Click(dlg, IDOK);
        return true;
    };
}

} // namespace

// A WAV opened in place holds every sample after every edit: after each effect and edit chosen
// from the menu, its title shows no " *", as closing asks nothing.
TEST_F(ChangeNoticeTest, AWavInPlaceShowsTheMarkExactlyWhenClosingWouldAskAfterEveryEdit)
{
    for (const EffectRegistration& effect : SpectralEffects())
        RegisterEffect(effect);
    struct Row {
        const char* name;
        unsigned command;
        ModalStep dialog;  // answers the command's dialog; null: none
    };
    const std::vector<Row> rows = {
        {"the time stretch", 32918, AnswerOk<CTimePitchDlg>([](CTimePitchDlg* dlg) {
             ClickNow(dlg, IDC_TP_STRETCH);
             Enter(dlg, IDC_TP_FACTOR, "1.2");
         })},
        {"the noise removal", 33309,
         AnswerOk<CNoiseRemovalDialog>([](CNoiseRemovalDialog* dlg) { ClickNow(dlg, IDC_NR_WITHOUT); })},
        {"the FFT filter", 226, AnswerOk<FftFilterDlg>()},
        {"Normalise", 32873, AnswerOk<CNormalizeDlg>()},
        {"a cut", kCut, nullptr},
    };
    for (const Row& row : rows) {
        // A WAV of its own for each: the others stay open, each as its edit left it.
        ProjektInfo* wave = OpenWav(dir / (std::string(row.name) + ".wav"));
        ASSERT_NE(wave, nullptr) << ui.LastText();
        wave->pi_RangeInfo.ri_Left = 5000;
        wave->pi_RangeInfo.ri_Right = 15000;
        ExpectMarkAsClosingAsks(wave, ui, std::string("opened, before ") + row.name);
        const int32_t length = wave->pi_Length;
        const uint32_t sum = StoredStateSum(wave);
        if (row.dialog)
            Script({row.dialog});
        ASSERT_TRUE(frame->SendCommand(row.command)) << row.name;
        QApplication::processEvents();
        EXPECT_TRUE(wave->pi_Length != length || StoredStateSum(wave) != sum) << row.name << " changed nothing";
        ExpectMarkAsClosingAsks(wave, ui, row.name);
    }
}

// Closing a WAV opened in place with edits in its undo history asks whether to go on without
// them, naming the WAV the user opened, as its title does: not the project file's name.
TEST_F(ChangeNoticeTest, TheUndoQuestionAtTheCloseOfAWavInPlaceNamesTheWav)
{
    ProjektInfo* wave = OpenTake(1000, 11000);
    ASSERT_NE(wave, nullptr) << ui.LastText();
    ASSERT_TRUE(frame->SendCommand(kCut));
    QApplication::processEvents();
    ASSERT_GT(wave->pi_UndoHistoryCount, 0);
    EXPECT_EQ(std::string(wave->pi_Title).rfind("Take.wav  ", 0), 0u) << wave->pi_Title;
    ui.ClearEvents();
    ui.QueueAnswer(2); // "Abbruch": the window stays
    EXPECT_EQ(CanCloseProjekt(wave), 0);
    std::vector<std::string> questions;
    for (const UiEvent& e : ui.Events())
        if (e.kind == UiEvent::Kind::Question2)
            questions.push_back(e.text);
    EXPECT_EQ(questions, std::vector<std::string>{"Nach Schließen des Projektes:\nTake.wav\nist keine Undo-Funktion mehr verfügbar !"});
}
