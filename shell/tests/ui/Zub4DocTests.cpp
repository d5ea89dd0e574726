// Project windows: a WAV file opens into a window with the project's document and view,
// closing asks and refuses by project kind (questions answered by the test bridge), a failed
// creation leaves no window, and the framework's open path opens none. A hard-disk project's
// file written after each step of input (below).
#include "platform/CommandIds.h"
#include "shell/ui/Zub4Doc.h"

#include "edit/EditHooks.h"
#include "edit/testing/TestEditWindows.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "platform/testing/TestFolders.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "platform/testing/TestUiBridge.h"
#include "platform/ui/Resources.h"
#include "shell/ProjektDoc.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/tests/ui/ProjektWindowTesting.h"
#include "shell/ProjektTitle.h"
#include "shell/ViewWindow.h"
#include "store/ProjektChangeBatch.h"
#include "store/ProjektViews.h"
#include "store/testing/RecordingViews.h"
#include "shell/ui/ProjektWindows.h"
#include "store/Settings.h"
#include "shell/ui/App.h"
#include "shell/ui/ChildFrame.h"
#include "shell/ui/DocTemplate.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/Zub4View.h"
#include "shell/ui/commands/DocCommandMap.h"
#include "edit/WriteChecks.h"
#include "shell/ui/commands/WaveEditCommands.h"
#include "platform/testing/ui/ModalScript.h"
#include "platform/ui/Dialog.h"
#include "store/testing/WavTestFiles.h"
#include "cd/CDMarkers.h"
#include "effects/ui/TimePitchDlg.h"
#include "edit/RangesMarkers.h"
#include "edit/ui/EntryManagerDlgs.h"
#include "platform/testing/ui/DialogDriving.h"
#include "store/Internal.h"
#include "store/Lookup.h"
#include "store/OpenFiles.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/RecordCopy.h"
#include "store/VPointer.h"
#include "edit/RecordTakes.h"
#include "engine/mix/MixRecords.h"
#include "engine/record/InputUnits.h"
#include "platform/Riff.h"
#include "platform/testing/DriverWait.h"
#include "shell/ui/DriverPump.h"
#include "shell/ui/draw/ViewDraw.h"
#include "store/ChangeMarks.h"
#include "store/ProjektFile.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <QTest>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A 16-bit stereo WAV of `frames` frames: left counts up, right counts down.
std::vector<char> MakeWav(int frames)
{
    // A 16-bit stereo WAV file of the shared builder.
    const wavtest::Bytes file = wavtest::TestWav(2, 44100, frames);
    return std::vector<char>(file.b.begin(), file.b.end());
}

std::vector<char> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ProjektWindowTest : public ProjektWindowFixture {
protected:
    QSize FrameSize() const override { return {900, 600}; }

    void SetUp() override
    {
        ProjektWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        RegisterString(IdsProjektChanged, "Das Projekt \n%s\nwurde geändert und nicht "
                                          "abgespeichert!\nSoll es jetzt abgespeichert werden?");
        RegisterString(IdsSaveProjekt, "Projekt speichern");
        RegisterString(IdsDontSave, "Nicht speichern");
        RegisterString(IdsAbbruch2, "Abbruch");
    }

    ProjektInfo* NewWindow(const char* name, int32_t kind, uint32_t flags, int32_t count = 2)
    {
        return OpenTestWindow(folder, name, kind, 1000, count, flags);
    }

    int Windows() const
    {
        int n = 0;
        for (QMdiSubWindow* w : frame->GetMDIClient()->subWindowList())
            if (w->isVisible() || w->isMinimized())
                ++n;
        return n;
    }

    // Closes the project's window the way its close box does.
    void CloseWindow(ProjektInfo* p)
    {
        auto* child = dynamic_cast<CMDIChildWnd*>(static_cast<CFrameWnd*>(p->pi_Window));
        ASSERT_NE(child, nullptr);
        child->close();
        QApplication::processEvents();
    }

    static bool IsOpen(ProjektInfo* p)
    {
        for (ProjektInfo* q : ListItems<ProjektInfo>(SysBase->sb_Projekts))
            if (q == p)
                return true;
        for (ProjektInfo* q : ListItems<ProjektInfo>(SysBase->sb_PLProjekts))
            if (q == p)
                return true;
        return false;
    }
};

} // namespace

TEST_F(ProjektWindowTest, WavFileOpensIntoAProjectWindowAndClosesBackIntoTheSameFile)
{
    const fs::path wav = dir / "Take.wav";
    const std::vector<char> original = MakeWav(2000);
    {
        std::ofstream out(wav, std::ios::binary);
        out.write(original.data(), static_cast<std::streamsize>(original.size()));
    }
    ProjektInfo* p = OpenWaveProjekt(wav.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    QApplication::processEvents();
    ASSERT_NE(p, nullptr) << ui.LastText();
    EXPECT_EQ(p->pi_Length, 2000);

    CZub4Doc* doc = GetProjektDocument(p);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetProjekt(), p);
    ASSERT_NE(p->pi_Window, nullptr);
    EXPECT_EQ(static_cast<CFrameWnd*>(p->pi_Window), doc->GetFrame());
    auto* child = dynamic_cast<CMDIChildWnd*>(doc->GetFrame());
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(frame->GetMDIClient()->subWindowList().contains(child));
    EXPECT_TRUE(child->isVisible());
    ASSERT_EQ(doc->GetViews().size(), 1u);
    auto* view = dynamic_cast<CZub4View*>(doc->GetViews()[0]);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(p->pi_View, static_cast<void*>(static_cast<CView*>(view)));
    EXPECT_EQ(view->GetProjekt(), p);
    EXPECT_EQ(doc->GetTitle(), QString::fromUtf8(p->pi_Title));
    EXPECT_FALSE(doc->GetTitle().isEmpty());
    EXPECT_EQ(GlobalNewProjekt, nullptr);
    EXPECT_EQ(GlobalCreatedProjekt, nullptr);

    // Unchanged, it closes without a question, and its file holds the same samples. (Its
    // project file cannot be written yet: that failure is reported and every file stays.)
    ui.ClearEvents();
    CloseWindow(p);
    EXPECT_FALSE(IsOpen(p));
    EXPECT_TRUE(tmpl->GetDocuments().empty());
    EXPECT_EQ(Windows(), 0);
    for (const UiEvent& e : ui.Events())
        EXPECT_NE(e.kind, UiEvent::Kind::Question3) << e.text;
    EXPECT_LE(ui.BoxTexts().size(), 1u) << "one failure, one box";
    const std::vector<char> after = ReadFile(wav);
    ASSERT_GE(after.size(), original.size() - 44);
    // The sample bytes are the same wherever the writer puts its header chunks.
    const std::string samples(original.begin() + 44, original.end());
    EXPECT_NE(std::string(after.begin(), after.end()).find(samples), std::string::npos);
}

// Closing a hard-disk project whose project file cannot be written (a read-only or full place)
// gives one box, which names the file and says the files are kept.
int FailProjectFileWrites(const char*, const char* path)
{
    const std::string p = path;
    return p.find(".hdp") != std::string::npos || p.find(".HDP") != std::string::npos;
}

TEST_F(ProjektWindowTest, ClosingAnHdProjectThatCannotBeSavedGivesOneBox)
{
    ProjektInfo* p = NewWindow("Stuck.hdp", PK_WAVE, MEM_HD, 1);
    ASSERT_NE(p, nullptr) << ui.LastText();
    ui.SetDefaultAnswer(IDOK);
    ui.ClearEvents();
    SetFileFaultHook(&FailProjectFileWrites);
    CloseWindow(p);
    SetFileFaultHook(nullptr);
    EXPECT_FALSE(IsOpen(p));
    const std::vector<std::string> boxes = ui.BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Stuck.hdp"), std::string::npos) << boxes[0];
}

TEST_F(ProjektWindowTest, ClosingAChangedProjectAsksAndRefusesAsAnswered)
{
    ProjektInfo* ram = NewWindow("Take.rap", PK_WAVE, MEM_RAM);
    ASSERT_NE(ram, nullptr) << ui.LastText();
    EXPECT_EQ(Windows(), 1);
    ram->pi_Changes = 1;

    ui.QueueAnswer(IDCANCEL); // "Abbruch"
    CloseWindow(ram);
    EXPECT_TRUE(IsOpen(ram));
    EXPECT_EQ(Windows(), 1);
    EXPECT_TRUE(ui.ShownContaining("wurde geändert und nicht abgespeichert"));

    ui.QueueAnswer(IDOK); // "Projekt speichern", then the file dialog is cancelled
    ui.QueueFileAnswer(std::nullopt);
    CloseWindow(ram);
    EXPECT_TRUE(IsOpen(ram));
    EXPECT_EQ(Windows(), 1);

    ui.QueueAnswer(IDIGNORE); // "Nicht speichern"
    CloseWindow(ram);
    EXPECT_FALSE(IsOpen(ram));
    EXPECT_EQ(Windows(), 0);
    EXPECT_TRUE(tmpl->GetDocuments().empty());
}

TEST_F(ProjektWindowTest, PlaybackAndVipUseKeepTheWindow)
{
    ProjektInfo* p = NewWindow("Take.rap", PK_WAVE, MEM_RAM);
    ASSERT_NE(p, nullptr);
    EnginePlaying = 1;
    CloseWindow(p);
    EXPECT_TRUE(IsOpen(p));
    EXPECT_EQ(EnginePlaying, 0);

    SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples);
    LockSample(s);
    CloseWindow(p);
    EXPECT_TRUE(IsOpen(p));
    auto* child = dynamic_cast<CMDIChildWnd*>(static_cast<CFrameWnd*>(p->pi_Window));
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->isMinimized());
    UnLockSample(s);

    CloseWindow(p);
    EXPECT_FALSE(IsOpen(p));
}

TEST_F(ProjektWindowTest, FailedCreationLeavesNoWindowAndTheFrameworkOpenNone)
{
    // Three channels are more than a wave project can have.
    EXPECT_EQ(NewWindow("Bad.rap", PK_WAVE, MEM_RAM, 3), nullptr);
    EXPECT_EQ(Windows(), 0);
    EXPECT_TRUE(tmpl->GetDocuments().empty());
    EXPECT_EQ(GlobalNewProjekt, nullptr);
    EXPECT_EQ(GlobalCreatedProjekt, nullptr);

    // A new document without a request.
    ui.ClearEvents();
    EXPECT_EQ(app->OnFileNew(), nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(ui.Shown(NoGlobalNewProjektText));
    EXPECT_EQ(Windows(), 0);

    // The framework's open path plays the ".WAV" sibling and keeps no window.
    EXPECT_EQ(tmpl->OpenDocumentFile(QString::fromStdString(folder + "song.hdp")), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(Windows(), 0);
    EXPECT_TRUE(tmpl->GetDocuments().empty());
    CZub4Doc doc;
    EXPECT_FALSE(doc.OnOpenDocument(QString::fromStdString(folder + "song.hdp")));
    EXPECT_EQ(doc.m_lastPlayedPath, QString::fromStdString(folder + "song.WAV"));
}

TEST_F(ProjektWindowTest, SaveCommandsAreMappedAndCopyNeedsARange)
{
    ProjektInfo* p = NewWindow("Take.rap", PK_WAVE, MEM_RAM);
    ASSERT_NE(p, nullptr);
    CZub4Doc* doc = GetProjektDocument(p);
    ASSERT_NE(doc, nullptr);
    for (unsigned id : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_SAVE_PROJEKT_AS2, ID_SAVE_RANGE_AS,
                        ID_FILE_OPEN})
        EXPECT_TRUE(doc->DispatchOwnMap(id, CN_COMMAND, nullptr, true)) << id;
    ASSERT_EQ(doc->GetViews().size(), 1u);
    EXPECT_TRUE(doc->GetViews()[0]->DispatchOwnMap(ID_MEMORY_OVERVIEW, CN_COMMAND, nullptr, true));

    auto enabled = [&] {
        CCmdUI cmd;
        cmd.m_nID = ID_SAVE_RANGE_AS;
        doc->DispatchOwnMap(ID_SAVE_RANGE_AS, CN_UPDATE_COMMAND_UI, &cmd, false);
        return cmd.m_bEnabled;
    };
    EXPECT_FALSE(enabled());
    p->pi_RangeInfo.ri_Right = 10;
    EXPECT_TRUE(enabled());

    // The title follows the change counter on the document and the window.
    p->pi_Changes = 1;
    UpdateProjektTitle(p);
    EXPECT_TRUE(doc->GetTitle().endsWith(" * "));
    EXPECT_EQ(doc->GetTitle(), QString::fromUtf8(p->pi_Title));
}

TEST_F(ProjektWindowTest, ObjectCommandsRunOnVipsAndAreGreyedOnWaveProjects)
{
    ProjektInfo* vip = NewWindow("Edit.VIP", PK_VIP, MEM_RAM);
    ProjektInfo* wave = NewWindow("Take.rap", PK_WAVE, MEM_RAM);
    ASSERT_NE(vip, nullptr);
    ASSERT_NE(wave, nullptr);
    CZub4Doc* vipDoc = GetProjektDocument(vip);
    CZub4Doc* waveDoc = GetProjektDocument(wave);
    auto enabled = [](CZub4Doc* doc, unsigned id) {
        CCmdUI cmd;
        cmd.m_nID = id;
        doc->DispatchOwnMap(id, CN_UPDATE_COMMAND_UI, &cmd, false);
        return cmd.m_bEnabled;
    };
    // Commands for selected objects wait for a selection.
    EXPECT_FALSE(enabled(vipDoc, 32812));
    EXPECT_TRUE(enabled(vipDoc, 32941));
    PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
    o->pl_Sample = LockSample(GetProjektSample(wave, 0));
    o->pl_Projekt = wave;
    o->pl_SrcEnd = o->pl_End = 100;
    o->pl_ObjFlags = OBJ_SELECTED;
    AddTail(&GetProjektSample(vip, 0)->si_Objects, ToNode(o));
    ++GetProjektSample(vip, 0)->si_ObjectCount;
    for (unsigned id : {32819u, 32942u, 32812u, 32813u, 33235u, 32993u}) {
        EXPECT_TRUE(enabled(vipDoc, id)) << id;
        EXPECT_FALSE(enabled(waveDoc, id)) << id;
    }
    ASSERT_TRUE(vipDoc->DispatchOwnMap(32819, CN_COMMAND, nullptr, false));
    EXPECT_EQ(GetProjektSample(vip, 0)->si_ObjectCount, 0);
    // Marker 3 is stored at the cursor of either kind of project; the marker stored under a
    // typed name has its handler where the edit windows (its name dialog) are installed.
    EXPECT_TRUE(enabled(waveDoc, 32845));
    EXPECT_TRUE(waveDoc->DispatchOwnMap(32842, CN_COMMAND, nullptr, true));
    wave->pi_RangeInfo.ri_Left = wave->pi_RangeInfo.ri_Right = 123;
    ASSERT_TRUE(waveDoc->DispatchOwnMap(32845, CN_COMMAND, nullptr, false));
    ASSERT_EQ(wave->pi_MarkerCount, 1);
    EXPECT_EQ(ListFirst<PlayListEntry>(&wave->pi_Markers)->pl_Left, 123);
}

TEST_F(ProjektWindowTest, NameCommandsExistWithTheNameDialog)
{
    TestEditWindows editWindows;
    ScopedEditWindows useEditWindows{editWindows};
    editWindows.askName = [](int, char* text, int size) {
        std::snprintf(text, size_t(size), "%s", "Chor");
        return 1;
    };
    ProjektInfo* vip = NewWindow("Names.VIP", PK_VIP, MEM_RAM);
    ProjektInfo* wave = NewWindow("Names.rap", PK_WAVE, MEM_RAM);
    ASSERT_NE(vip, nullptr);
    ASSERT_NE(wave, nullptr);
    CZub4Doc* vipDoc = GetProjektDocument(vip);
    CZub4Doc* waveDoc = GetProjektDocument(wave);
    auto enabled = [](CZub4Doc* doc, unsigned id) {
        CCmdUI cmd;
        cmd.m_nID = id;
        doc->DispatchOwnMap(id, CN_UPDATE_COMMAND_UI, &cmd, false);
        return cmd.m_bEnabled;
    };
    // Objects are named on a VIP with a selection only.
    EXPECT_FALSE(enabled(vipDoc, 32911));
    EXPECT_FALSE(enabled(waveDoc, 32911));
    PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
    o->pl_Sample = LockSample(GetProjektSample(wave, 0));
    o->pl_Projekt = wave;
    o->pl_SrcEnd = o->pl_End = 100;
    o->pl_ObjFlags = OBJ_SELECTED;
    AddTail(&GetProjektSample(vip, 0)->si_Objects, ToNode(o));
    ++GetProjektSample(vip, 0)->si_ObjectCount;
    EXPECT_TRUE(enabled(vipDoc, 32911));
    ASSERT_TRUE(vipDoc->DispatchOwnMap(32911, CN_COMMAND, nullptr, false));
    EXPECT_STREQ(o->pl_Name, "Chor");
    // A marker and a range by name, on either kind of project.
    EXPECT_TRUE(enabled(waveDoc, 32842));
    EXPECT_TRUE(enabled(waveDoc, 32830));
    wave->pi_RangeInfo.ri_Left = 10;
    wave->pi_RangeInfo.ri_Right = 20;
    ASSERT_TRUE(waveDoc->DispatchOwnMap(32842, CN_COMMAND, nullptr, false));
    ASSERT_TRUE(waveDoc->DispatchOwnMap(32830, CN_COMMAND, nullptr, false));
    ASSERT_EQ(wave->pi_MarkerCount, 1);
    EXPECT_STREQ(ListFirst<PlayListEntry>(&wave->pi_Markers)->pl_Name, "Chor");
    EXPECT_EQ(ListFirst<PlayListEntry>(&wave->pi_Markers)->pl_Left, 10);
    ASSERT_EQ(wave->pi_RangeCount, 1);
    EXPECT_EQ(ListFirst<PlayListEntry>(&wave->pi_Ranges)->pl_Right, 20);
}

// The wave edits run through the document's map: copy, delete (a cursor deletes no samples),
// undo, redo and paste on a wave project; on a VIP the range edits take the VIP branches and the
// wave-only ones are greyed.
TEST_F(ProjektWindowTest, WaveEditCommandsRunThroughTheDocumentMap)
{
    Settings.UndoFlags |= 0x2;
    Settings.PhysicalUndoLevels = 10;
    ProjektInfo* wave = NewWindow("Cut.rap", PK_WAVE, MEM_RAM);
    ProjektInfo* vip = NewWindow("Cut.VIP", PK_VIP, MEM_RAM);
    ASSERT_TRUE(wave && vip);
    CZub4Doc* doc = GetProjektDocument(wave);
    auto run = [&](CZub4Doc* d, unsigned id) { return d->DispatchOwnMap(id, CN_COMMAND, nullptr, false); };
    auto enabled = [](CZub4Doc* d, unsigned id) {
        CCmdUI cmd;
        cmd.m_nID = id;
        d->DispatchOwnMap(id, CN_UPDATE_COMMAND_UI, &cmd, false);
        return cmd.m_bEnabled;
    };
    wave->pi_RangeInfo.ri_Left = 100;
    wave->pi_RangeInfo.ri_Right = 300;
    ASSERT_TRUE(run(doc, 57634));
    ASSERT_NE(FindClipProjekt(PK_WAVE), nullptr);
    EXPECT_EQ(FindClipProjekt(PK_WAVE)->pi_Length, 200);
    wave->pi_RangeInfo.ri_Right = 100;
    ASSERT_TRUE(run(doc, 32804));
    EXPECT_EQ(wave->pi_Length, 1000);
    wave->pi_RangeInfo.ri_Right = 300;
    ASSERT_TRUE(run(doc, 32804));
    EXPECT_EQ(wave->pi_Length, 800);
    ASSERT_TRUE(run(doc, 32968));
    EXPECT_EQ(wave->pi_Length, 1000);
    ASSERT_TRUE(run(doc, 32969));
    EXPECT_EQ(wave->pi_Length, 800);
    wave->pi_RangeInfo.ri_Left = wave->pi_RangeInfo.ri_Right = 0;
    ASSERT_TRUE(run(doc, 57637));
    EXPECT_EQ(wave->pi_Length, 1000);

    CZub4Doc* vipDoc = GetProjektDocument(vip);
    vip->pi_RangeInfo.ri_Left = 0;
    vip->pi_RangeInfo.ri_Right = 500;
    // 32921 opens the crossfade editor on a VIP.
    for (unsigned id : {57634u, 57635u, 32804u, 32929u, 32921u})
        EXPECT_TRUE(enabled(vipDoc, id)) << id;
    for (unsigned id : {32806u, 32807u})
        EXPECT_FALSE(enabled(vipDoc, id)) << id;
    EXPECT_TRUE(enabled(vipDoc, 32968));
    // A copy of the VIP's range fills the VIP clipboard, which paste then offers.
    ASSERT_TRUE(run(vipDoc, 57634));
    ASSERT_NE(FindClipProjekt(PK_VIP), nullptr);
    EXPECT_EQ(FindClipProjekt(PK_VIP)->pi_Length, 500);
    EXPECT_TRUE(enabled(vipDoc, 57637));
}

// "B&ilde Loop": the stretch before the range is crossfaded into the range's end, so the range's
// last samples become the ones just before its start; the range is stored as F1 and comes back.
TEST_F(ProjektWindowTest, BuildLoopCrossfadesTheStretchBeforeTheRangeIntoItsEnd)
{
    Settings.UndoFlags |= 0x2;
    Settings.PhysicalUndoLevels = 10;
    ProjektInfo* wave = NewWindow("Loop.rap", PK_WAVE, MEM_RAM, 1);
    ASSERT_NE(wave, nullptr);
    std::vector<float> before(1000);
    {
        VPointer* vp = CreateSamplePointer(GetProjektSample(wave, 0), 0, VP_WRITE, VP_HERE, 0);
        for (int i = 0; i < 1000; ++i) {
            before[size_t(i)] = static_cast<float>(i * 20 - 10000);
            PutNextSample(vp, before[size_t(i)]);
        }
        FreeVPointer(vp, VP_HERE);
    }
    CZub4Doc* doc = GetProjektDocument(wave);
    CCmdUI cmd;
    cmd.m_nID = 32967;
    doc->DispatchOwnMap(32967, CN_UPDATE_COMMAND_UI, &cmd, false);
    EXPECT_TRUE(cmd.m_bEnabled);
    // No marker: the loop source starts half the range's length before it.
    EXPECT_EQ(LoopStart(wave, 400, 600), 300);
    wave->pi_RangeInfo.ri_Left = 400;
    wave->pi_RangeInfo.ri_Right = 600;
    ASSERT_TRUE(doc->DispatchOwnMap(32967, CN_COMMAND, nullptr, false));
    std::vector<float> after(1000);
    {
        VPointer* vp = CreateSamplePointer(GetProjektSample(wave, 0), 0, 0, VP_HERE, 0);
        for (int i = 0; i < 1000; ++i)
            after[size_t(i)] = GetNextSample(vp);
        FreeVPointer(vp, VP_HERE);
    }
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(after[size_t(i)], before[size_t(i)]) << i;
    for (int i = 600; i < 1000; ++i)
        ASSERT_EQ(after[size_t(i)], before[size_t(i)]) << i;
    // The crossfade ends on the samples before the range's start: the loop closes smoothly.
    EXPECT_NEAR(after[599], before[399], 60.0f);
    EXPECT_NEAR(after[500], before[500], 60.0f);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Left, 400);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Right, 600);
    PlayListEntry* f1 = ListFirst<PlayListEntry>(&wave->pi_Ranges);
    ASSERT_NE(f1, nullptr);
    EXPECT_STREQ(f1->pl_Name, "F1");
    // A marker nearer than the range's length is where the loop source starts.
    const RangeEntryDesc marker{350, 350, 0, 0, "m"};
    ASSERT_NE(NewCursorEntry(wave, &marker), nullptr);
    EXPECT_EQ(LoopStart(wave, 400, 600), 350);
    EXPECT_EQ(LoopStart(wave, 400, 440), 380) << "a marker farther back than the range is long is not used";
}

// ---------------------------------------------------------------------------------------------
// Start-up: a WAV file named on the command line opens into a project window.

namespace {

// The command line opens files by their type; this application opens every file as a WAV in
// place.
struct WavApp : CZub4App {
    ProjektInfo* OpenUserFile(const char* path) override
    {
        return OpenWaveProjekt(path, 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    }
};

} // namespace

TEST(ProjektWindowStartup, WavOnTheCommandLineOpensIntoAProjectWindow)
{
    const std::string dir = MakeTestFolder("zub_docapp_");
    ASSERT_FALSE(dir.empty());
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    fs::create_directories(dir + "/zubrano");
    const std::string wav = dir + "/Take.wav";
    {
        const std::vector<char> bytes = MakeWav(3000);
        std::ofstream(wav, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    CWinApp* previousApp = AfxGetApp();
    IProjektViews* const savedViews = SetProjektViews(nullptr);
    IViewWindow* const savedWindow = InstalledViewWindow();
    SetProjektViews(savedViews);
    const OpenFileHooks savedOpenHooks = gOpenFileHooks;
    // The program connects the document to the store before start-up (app/).
    UseProjektWindows();
    {
        WavApp app;
        app.m_arguments = {QString::fromStdString(wav)};
        ASSERT_TRUE(app.InitInstance());
        // Questions and messages from here on go to the test double.
        TestUiBridge ui;
        auto use = std::make_unique<ScopedUiBridge>(ui);
        EXPECT_EQ(app.m_nCommandLineProjekte, 1);
        ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->pi_Length, 3000);
        EXPECT_TRUE(p->pi_TempFlags & TMP_FROMOUTSIDE);
        CZub4Doc* doc = GetProjektDocument(p);
        ASSERT_NE(doc, nullptr);
        auto* child = dynamic_cast<CMDIChildWnd*>(doc->GetFrame());
        ASSERT_NE(child, nullptr);
        ASSERT_NE(MainFrame, nullptr);
        EXPECT_TRUE(MainFrame->GetMDIClient()->subWindowList().contains(child));
        EXPECT_TRUE(child->isVisible());
        EXPECT_EQ(doc->GetTitle(), QString::fromUtf8(p->pi_Title));
        ASSERT_EQ(doc->GetViews().size(), 1u);
        EXPECT_NE(dynamic_cast<CZub4View*>(doc->GetViews()[0]), nullptr);

        // The project window closes without a question.
        child->close();
        QApplication::processEvents();
        EXPECT_EQ(ListFirst<ProjektInfo>(&SysBase->sb_Projekts), nullptr);
        for (const UiEvent& e : ui.Events())
            EXPECT_NE(e.kind, UiEvent::Kind::Question3) << e.text;
        // The application's own bridge is back before it shuts down.
        use.reset();

        if (app.m_pMainWnd && app.m_pMainWnd->GetSafeHwnd())
            app.m_pMainWnd->GetSafeHwnd()->close();
        QApplication::processEvents();
        app.ExitInstance();
        QApplication::processEvents();
    }
    SetProjektViews(savedViews);
    SetViewWindow(savedWindow);
    gOpenFileHooks = savedOpenHooks;
    AfxSetApp(previousApp);
    if (oldXdg)
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST_F(ProjektWindowTest, SpaceOnTheViewStartsAndStopsPlayback)
{
    DriverShutdown();
    ResetVirtualDevices();
    DriverInit(DriverInitVirtualOnly);
    VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
    SetDriverMessageHandler([](const DriverMessage& m, void*) { DispatchOutputMessage(m); }, nullptr);
    const SettingsBlock saved = Settings;
    Settings.PlayDevice = 0;
    Settings.RamBuffer = 441;
    for (int32_t i = 0; i < AOUCount; ++i) {
        AOUTable[i] = PU{};
        AOUTable[i].pu_Unit = i;
    }
    ProjektInfo* p = NewWindow("Space.RAP", PK_WAVE, MEM_RAM);
    ASSERT_NE(p, nullptr);
    auto* view = static_cast<CZub4View*>(static_cast<CView*>(p->pi_View));
    ASSERT_NE(view, nullptr);
    auto press = [view] {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(view, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(view, &up);
    };
    press();
    EXPECT_TRUE(PlayActive);
    EXPECT_EQ(CurrentProjekt, p);
    for (int i = 0; i < 20; ++i)
        PumpDriverMessages();
    press();
    EXPECT_FALSE(PlayActive);
    CloseAllAOU();
    for (const PU& u : AOUTable)
        EXPECT_EQ(u.pu_State, AOU_CLOSED);
    Settings = saved;
    SetDriverMessageHandler(nullptr, nullptr);
    DriverShutdown();
    ResetVirtualDevices();
}

// ---------------------------------------------------------------------------------------------
// The document's map: enabling by project kind, greyed commands never run, shadowed ids.

namespace {

bool Enabled(CCmdTarget* route, unsigned id)
{
    CCmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(route, true);
    return ui.m_bEnabled;
}

} // namespace

TEST_F(ProjektWindowTest, RouterEnablesByKindAndNeverRunsAGreyedCommand)
{
    const uint32_t savedFlags = Settings.Flags;
    Settings.Flags |= kFlagEnablingRules;
    LassoState = 0;
    ProjektInfo* wave = NewWindow("Take.rap", PK_WAVE, MEM_RAM);
    ASSERT_NE(wave, nullptr);
    // With the wave window active: the lasso, Shift+Ctrl+Del and the jump to the previous
    // object edge are greyed; the shortcut editor is offered.
    EXPECT_FALSE(Enabled(frame, ID_OBJECT_LASSO));
    EXPECT_FALSE(Enabled(frame, ID_SHIFT_CTRL_DELETE));
    EXPECT_FALSE(Enabled(frame, 32976));
    EXPECT_TRUE(Enabled(frame, 33311));
    EXPECT_TRUE(Enabled(frame, ID_ABORT));
    EXPECT_FALSE(ExecuteRoutedCommand(frame, ID_OBJECT_LASSO));
    EXPECT_EQ(LassoState, 0);

    ProjektInfo* vip = NewWindow("Mix.vip", PK_VIP, MEM_RAM, 4);
    ASSERT_NE(vip, nullptr);
    ASSERT_EQ(static_cast<CFrameWnd*>(frame->MDIGetActive()), GetProjektDocument(vip)->GetFrame());
    EXPECT_TRUE(Enabled(frame, ID_OBJECT_LASSO));
    EXPECT_FALSE(Enabled(frame, ID_SHIFT_CTRL_DELETE));
    EXPECT_FALSE(ExecuteRoutedCommand(frame, ID_SHIFT_CTRL_DELETE));
    EXPECT_TRUE(ExecuteRoutedCommand(frame, ID_OBJECT_LASSO));
    EXPECT_EQ(LassoState, 1);
    // Requested once, the lasso is greyed until the drag ends, whatever the switch says.
    Settings.Flags &= ~kFlagEnablingRules;
    EXPECT_FALSE(Enabled(frame, ID_OBJECT_LASSO));
    LassoState = 0;

    // Ctrl+O with a project window does nothing; Abort outside a long operation neither.
    ui.ClearEvents();
    AbortCheckOn = 0;
    EXPECT_TRUE(ExecuteRoutedCommand(frame, ID_FILE_OPEN));
    EXPECT_TRUE(ExecuteRoutedCommand(frame, ID_ABORT));
    EXPECT_TRUE(ui.Events().empty());
    EXPECT_EQ(ContinueFlag, 1);
    // The display-count items show the count in use.
    CCmdUI check;
    check.m_nID = 32787;
    check.DoUpdate(frame, true);
    EXPECT_EQ(check.m_nCheck, vip->pi_Displays == 1 ? 1 : 0);
    Settings.Flags = savedFlags;
}

// A range edit greyed on a read-only WAV, asked for by its key, says why it does nothing; greyed
// for another reason (no range) it stays silent.
TEST_F(ProjektWindowTest, AGreyedCutOnAReadOnlyWavSaysWhy)
{
    const uint32_t savedFlags = Settings.Flags;
    Settings.Flags |= kFlagEnablingRules;
    const fs::path wav = dir / "Locked.wav";
    const std::vector<char> original = MakeWav(2000);
    {
        std::ofstream out(wav, std::ios::binary);
        out.write(original.data(), static_cast<std::streamsize>(original.size()));
    }
    fs::permissions(wav, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    RegisterString(IdsReadOnlyProjekt, "Die ist ein Read-Only Projekt!");
    ui.SetDefaultAnswer(IDOK);
    ProjektInfo* p = OpenWaveProjekt(wav.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    QApplication::processEvents();
    ASSERT_NE(p, nullptr) << ui.LastText();
    ASSERT_TRUE(IsReadOnlyHDProjekt(p));
    p->pi_RangeInfo.ri_Left = 100;
    p->pi_RangeInfo.ri_Right = 900;
    ui.ClearEvents();
    EXPECT_FALSE(ExecuteRoutedCommand(frame, ID_WAVE_CUT));
    EXPECT_EQ(ui.BoxTexts().size(), 1u);
    EXPECT_TRUE(ui.ShownContaining("Read-Only Projekt"));
    EXPECT_EQ(p->pi_Length, 2000);
    Settings.Flags = savedFlags;
    CloseWindow(p);
    fs::permissions(wav, fs::perms::owner_write, fs::perm_options::add);
}

// A cut makes a new clip project: its window stays out of sight, and the window the user cuts in
// stays maximised.
TEST_F(ProjektWindowTest, ACutKeepsTheWindowMaximisedAndTheClipOutOfSight)
{
    ProjektInfo* p = NewWindow("Max.rap", PK_WAVE, MEM_RAM, 1);
    ASSERT_NE(p, nullptr);
    auto* child = dynamic_cast<CMDIChildWnd*>(static_cast<CFrameWnd*>(p->pi_Window));
    ASSERT_NE(child, nullptr);
    child->MDIMaximize();
    QApplication::processEvents();
    ASSERT_TRUE(child->isMaximized());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first cut" : "second cut, which replaces the clip");
        p->pi_RangeInfo.ri_Left = 100;
        p->pi_RangeInfo.ri_Right = 300;
        EXPECT_TRUE(ExecuteRoutedCommand(frame, ID_WAVE_CUT));
        QApplication::processEvents();
        ProjektInfo* clip = FindClipProjekt(1);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->pi_Length, 200);
        EXPECT_TRUE(child->isMaximized());
        EXPECT_EQ(static_cast<CFrameWnd*>(frame->MDIGetActive()), static_cast<CFrameWnd*>(p->pi_Window));
        EXPECT_EQ(Windows(), 1);
    }
    EXPECT_EQ(p->pi_Length, 600);
}

// An effect's "Preview" project is made out of sight: the window the user works in stays the
// active one, and neither the preview nor a clip is listed in the Window menu.
TEST_F(ProjektWindowTest, APreviewProjectStaysOutOfSightAndOutOfTheWindowMenu)
{
    ProjektInfo* p = NewWindow("Source.rap", PK_WAVE, MEM_RAM, 1);
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 100;
    p->pi_RangeInfo.ri_Right = 300;
    EXPECT_TRUE(ExecuteRoutedCommand(frame, ID_WAVE_COPY));
    ProjektInfo* preview = CreatePreviewProjekt(p, 400);
    ASSERT_NE(preview, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(preview, FindPreviewProjekt());
    EXPECT_EQ(Windows(), 1);
    EXPECT_EQ(static_cast<CFrameWnd*>(frame->MDIGetActive()), static_cast<CFrameWnd*>(p->pi_Window));
    // The window menu of a wave project's menu bar as it opens: the items after its own
    // commands are the listed windows.
    ASSERT_TRUE(InitResources());
    frame->ShowMenuOf(IDR_WAVE_PROJEKT);
    frame->FillAllMenus();
    QMenu* windowMenu = nullptr;
    for (QAction* top : frame->menuBar()->actions())
        if (QMenu* m = top->menu())
            for (QAction* a : m->actions())
                if (a->data().toUInt() == ID_WINDOW_CASCADE)
                    windowMenu = m;
    ASSERT_NE(windowMenu, nullptr);
    emit windowMenu->aboutToShow();
    QStringList listed;
    for (QAction* a : windowMenu->actions())
        if (a->data().toUInt() >= AFX_IDM_FIRST_MDICHILD && a->data().toUInt() <= AFX_IDM_FIRST_MDICHILD + 0xFF)
            listed << a->text();
    ASSERT_EQ(listed.size(), 1) << listed.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(listed[0].contains(QStringLiteral("Source"))) << listed[0].toStdString();
}

// The store's own projects (the clipboards, the preview, an undo copy) have no window, so the
// names they use are free to the user: a project of the user's so named shows its window like
// any other, stays shown as it is drawn, and is listed in the Window menu.
TEST_F(ProjektWindowTest, AUsersProjectNamedLikeAnInternalOneShowsItsWindow)
{
    const struct {
        const char* name;
        int32_t kind;
    } kCases[] = {{"Clip", PK_WAVE}, {"preview", PK_WAVE}, {"Undo", PK_WAVE}, {"VirtClip", PK_VIP}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ProjektInfo* p = NewWindow(c.name, c.kind, MEM_RAM, 1);
        ASSERT_NE(p, nullptr);
        auto* child = dynamic_cast<QMdiSubWindow*>(static_cast<CFrameWnd*>(p->pi_Window));
        ASSERT_NE(child, nullptr);
        child->repaint();
        QApplication::processEvents();
        EXPECT_TRUE(child->isVisible());
        EXPECT_FALSE(child->isMinimized());
        EXPECT_FALSE(child->property("zubUnlistedWindow").toBool());
        CloseWindow(p);
    }
}

// Opening a WAV and a cut each tell the window every kind of change once: the title is built
// once per step, the marker bar drawn once.
TEST_F(ProjektWindowTest, OpeningAWavAndACutTellTheWindowEachChangeOnce)
{
    const fs::path wav = dir / "Counted.wav";
    {
        const std::vector<char> bytes = MakeWav(2000);
        std::ofstream out(wav, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Counted, not drawn: the windows are made and closed by the real ones.
    RecordingProjektViews counted;
    counted.onCreate = [](NewProjektInfo* request) { return ProjektWindows().CreateProjektWindow(request); };
    counted.onClose = [](ProjektInfo* project) { ProjektWindows().CloseProjekt(project); };
    const char* const kinds[] = {"ProjektChanged", "SamplesChanged", "TrackChanged",   "TrackMixChanged", "RangeChanged",
                                 "MarkersChanged", "TitleChanged",   "ObjectsChanged", "CurvesChanged"};
    ProjektInfo* p = nullptr;
    {
        ScopedProjektViews use{counted};
        {
            // The step the open command begins.
            ProjektChangeBatch step;
            p = OpenWaveProjekt(wav.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
        }
        QApplication::processEvents();
        ASSERT_NE(p, nullptr) << ui.LastText();
        EXPECT_EQ(counted.Count("TitleChanged", p), 1);
        for (const char* kind : kinds)
            EXPECT_LE(counted.Count(kind, p), 1) << "opening: " << kind;
        counted.Clear();
        p->pi_RangeInfo.ri_Left = 100;
        p->pi_RangeInfo.ri_Right = 900;
        EXPECT_TRUE(ExecuteRoutedCommand(frame, ID_WAVE_CUT));
        QApplication::processEvents();
        EXPECT_EQ(counted.Count("TitleChanged", p), 1);
        for (const char* kind : kinds)
            EXPECT_LE(counted.Count(kind, p), 1) << "the cut: " << kind;
    }
    EXPECT_EQ(p->pi_Length, 1200);
    CloseWindow(p);
}

// The view, range and marker commands: for a wave window and a VIP window, which are greyed by
// the rules and what each leaves as the range. Both projects are 1000 samples long.
TEST_F(ProjektWindowTest, RangeCommandsByKindTheirRulesAndTheirRanges)
{
    const uint32_t savedFlags = Settings.Flags;
    Settings.Flags |= kFlagEnablingRules;
    RegisterString(61254, "Diese Operation ist nur bei Wave-Projekten möglich!");
    RegisterString(61255, "Diese Operation ist nur bei virtuellen Projekten möglich!");
    ProjektInfo* wave = NewWindow("Range.rap", PK_WAVE, MEM_RAM, 1);
    ProjektInfo* vip = NewWindow("Range.vip", PK_VIP, MEM_RAM, 3);
    ASSERT_NE(wave, nullptr);
    ASSERT_NE(vip, nullptr);
    vip->pi_Tempo = 120.0;
    // The wave's samples: negative up to 349, positive from 350, negative again from 420.
    {
        VPointer* vp = CreateSamplePointer(GetProjektSample(wave, 0), 0, VP_WRITE, VP_HERE, 0);
        for (int i = 0; i < 1000; ++i)
            PutNextSample(vp, i < 350 || i >= 420 ? -100.0f : 100.0f);
        FreeVPointer(vp, VP_HERE);
    }
    auto activate = [&](ProjektInfo* p) {
        frame->MDIActivate(dynamic_cast<CMDIChildWnd*>(static_cast<CFrameWnd*>(p->pi_Window)));
        QApplication::processEvents();
        ASSERT_EQ(GetProjektDocument(p)->GetFrame(), static_cast<CFrameWnd*>(frame->MDIGetActive()));
    };
    using Span = std::pair<int32_t, int32_t>;
    constexpr Span kGreyed{-1, -1};
    const struct {
        unsigned id;
        Span wave;  // the range after the command from [300, 400]; kGreyed: greyed
        Span vip;
    } rows[] = {
        {32779, {200, 300}, {200, 300}},    // flip to the left
        {32780, {400, 500}, {400, 500}},    // flip to the right
        {32781, {0, 1000}, {0, 1000}},      // the whole project
        {32782, {0, 0}, {0, 0}},            // cursor to the start
        {32783, {1000, 1000}, {1000, 1000}},// cursor to the end
        {33024, {300, 300}, {300, 300}},    // cursor to the range start
        {33025, {400, 400}, {400, 400}},    // cursor to the range end
        {33067, {280, 380}, {280, 380}},    // 20 samples left
        {33068, {320, 420}, {320, 420}},    // 20 samples right
        {32877, {350, 400}, kGreyed},       // start forward to the positive run
        {32878, {300, 420}, kGreyed},       // end forward to the negative run
        {32879, {0, 400}, kGreyed},         // start back: no change before it, so the start
        {32880, {300, 350}, kGreyed},       // end back to the start of the positive run
        {33078, {350, 350}, kGreyed},       // start forward, then the end back onto it
        {33072, {300, 1000}, {300, 1000}},  // one beat is longer than the rest
        {32976, kGreyed, {300, 400}},       // object edges: VIPs only (the view moves)
        {32977, kGreyed, {300, 400}},
        {32978, kGreyed, kGreyed},          // markers: none yet
        {32979, kGreyed, kGreyed},
        {33162, {300, 400}, {300, 400}},    // no "F2" stored: nothing
    };
    for (ProjektInfo* p : {wave, vip}) {
        activate(p);
        for (const auto& row : rows) {
            const Span expected = p == wave ? row.wave : row.vip;
            p->pi_RangeInfo.ri_Left = 300;
            p->pi_RangeInfo.ri_Right = 400;
            const bool greyed = expected == kGreyed;
            EXPECT_EQ(Enabled(frame, row.id), !greyed) << row.id << (p == wave ? " wave" : " VIP");
            EXPECT_EQ(ExecuteRoutedCommand(frame, row.id), !greyed) << row.id;
            const Span now{p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right};
            EXPECT_EQ(now, greyed ? Span(300, 400) : expected) << row.id << (p == wave ? " wave" : " VIP");
        }
        // The check marks of the whole project and the cursor at either end.
        p->pi_RangeInfo.ri_Left = 0;
        p->pi_RangeInfo.ri_Right = 1000;
        CCmdUI whole;
        whole.m_nID = 32781;
        whole.DoUpdate(frame, true);
        EXPECT_EQ(whole.m_nCheck, 1);
        // The numeric pad's steps move one edge by two pixels' worth of samples.
        const TrackSectionView& v = GetProjektSample(p, 0)->si_DisplayViews[p->pi_ActiveDisplay];
        const int32_t d = std::max(1, 2 * ((v.tsv_LastSample - v.tsv_FirstSample) / std::max(1, v.tsv_Width)));
        p->pi_RangeInfo.ri_Left = 300;
        p->pi_RangeInfo.ri_Right = 400;
        EXPECT_TRUE(ExecuteRoutedCommand(frame, 33176));
        EXPECT_TRUE(ExecuteRoutedCommand(frame, 33179));
        EXPECT_EQ(p->pi_RangeInfo.ri_Left, std::max(0, 300 - d));
        EXPECT_EQ(p->pi_RangeInfo.ri_Right, std::min(1000, 400 + d));
        // A stored F2 lends its length: Shift+F2 stores, Shift+Ctrl+F2 recalls the length.
        p->pi_RangeInfo.ri_Left = 100;
        p->pi_RangeInfo.ri_Right = 150;
        EXPECT_TRUE(ExecuteRoutedCommand(frame, 32821));
        p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 600;
        EXPECT_TRUE(ExecuteRoutedCommand(frame, 33162));
        EXPECT_EQ(p->pi_RangeInfo.ri_Right, 650);
        // With a marker the marker jumps are offered.
        p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 500;
        EXPECT_TRUE(ExecuteRoutedCommand(frame, 32843));
        EXPECT_TRUE(Enabled(frame, 32978));
        EXPECT_TRUE(Enabled(frame, 32979));
    }

    // With the System dialog's switch off the guards speak instead and nothing moves.
    Settings.Flags &= ~kFlagEnablingRules;
    vip->pi_RangeInfo.ri_Left = 300;
    vip->pi_RangeInfo.ri_Right = 400;
    ui.ClearEvents();
    EXPECT_TRUE(ExecuteRoutedCommand(frame, 32877));
    EXPECT_TRUE(ui.Shown("Diese Operation ist nur bei Wave-Projekten möglich!"));
    EXPECT_EQ(vip->pi_RangeInfo.ri_Left, 300);
    activate(wave);
    ui.ClearEvents();
    EXPECT_TRUE(ExecuteRoutedCommand(frame, 32976));
    EXPECT_TRUE(ui.Shown("Diese Operation ist nur bei virtuellen Projekten möglich!"));
    Settings.Flags = savedFlags;
}

// Every command of the view, range and marker family reaches a handler of the document, in a
// wave window and in a VIP window alike (the display counts 32787..32789 belong to the view).
TEST_F(ProjektWindowTest, EveryViewRangeAndMarkerCommandHasAHandler)
{
    ProjektInfo* wave = NewWindow("Family.rap", PK_WAVE, MEM_RAM, 1);
    ProjektInfo* vip = NewWindow("Family.vip", PK_VIP, MEM_RAM, 2);
    ASSERT_NE(wave, nullptr);
    ASSERT_NE(vip, nullptr);
    std::vector<unsigned> ids;
    const unsigned spans[][2] = {{32768, 32785}, {32790, 32800}, {32831, 32831}, {32877, 32880},
                                 {32976, 32979}, {33024, 33031}, {33033, 33036}, {33041, 33041},
                                 {33063, 33063}, {33067, 33068}, {33070, 33070}, {33072, 33076},
                                 {33078, 33078}, {33145, 33148}, {33161, 33170}, {33176, 33179},
                                 {33181, 33182}, {33435, 33435}};
    for (const auto& span : spans)
        for (unsigned id = span[0]; id <= span[1]; ++id)
            ids.push_back(id);
    for (ProjektInfo* p : {wave, vip}) {
        CZub4Doc* doc = GetProjektDocument(p);
        for (unsigned id : ids)
            EXPECT_TRUE(doc->DispatchOwnMap(id, CN_COMMAND, nullptr, true)) << id;
    }
}

TEST_F(ProjektWindowTest, DocumentMapIsOneOrderedTable)
{
    // Every update entry of the table follows or precedes a command of its id, except the
    // display-count checks, which the view answers.
    for (const DocMapEntry& e : DocumentCommandMap()) {
        EXPECT_LE(e.first, e.last);
        if (e.kind == DocEntryKind::Update && e.first != 32787) {
            EXPECT_TRUE(std::any_of(DocumentCommandMap().begin(), DocumentCommandMap().end(), [&](const DocMapEntry& c) {
                return c.kind != DocEntryKind::Update && c.first <= e.first && e.last <= c.last;
            })) << e.first;
        }
    }
    // 33299 is bound once, to the VIP range copy; its unreachable second binding is not carried.
    EXPECT_EQ(std::count_if(DocumentCommandMap().begin(), DocumentCommandMap().end(),
                            [](const DocMapEntry& e) {
                                return e.kind != DocEntryKind::Update && e.first <= 33299 && 33299 <= e.last;
                            }),
              1);
}

TEST_F(ProjektWindowTest, PeriodAndMinusKeysSwitchToolsInTheView)
{
    ProjektInfo* vip = NewWindow("Keys.vip", PK_VIP, MEM_RAM, 2);
    ASSERT_NE(vip, nullptr);
    CZub4Doc* doc = GetProjektDocument(vip);
    ASSERT_EQ(doc->GetViews().size(), 1u);
    QWidget* view = dynamic_cast<QWidget*>(doc->GetViews()[0]);
    ASSERT_NE(view, nullptr);
    const int32_t savedMode = Settings.MouseMode;
    Settings.MouseMode = 1;
    auto key = [&](QEvent::Type type, int k, const char* text) {
        QKeyEvent e(type, k, Qt::NoModifier, QString::fromLatin1(text));
        QApplication::sendEvent(view, &e);
    };
    key(QEvent::KeyPress, Qt::Key_Period, ".");
    EXPECT_EQ(Settings.MouseMode, 2);
    key(QEvent::KeyRelease, Qt::Key_Period, ".");
    EXPECT_EQ(Settings.MouseMode, 1);
    key(QEvent::KeyPress, Qt::Key_Minus, "-");
    EXPECT_EQ(Settings.MouseMode, 4);
    key(QEvent::KeyRelease, Qt::Key_Minus, "-");
    EXPECT_EQ(Settings.MouseMode, 1);
    Settings.MouseMode = 2;
    key(QEvent::KeyPress, Qt::Key_Minus, "-");
    EXPECT_EQ(Settings.MouseMode, 2);
    key(QEvent::KeyRelease, Qt::Key_Minus, "-");
    Settings.MouseMode = savedMode;
}

// The VIP side of the edit commands through the document's map.
TEST_F(ProjektWindowTest, VipEditCommandsRunThroughTheMap)
{
    ProjektInfo* wave = NewWindow("Src.rap", PK_WAVE, MEM_RAM, 1);
    ProjektInfo* vip = NewWindow("Edit.vip", PK_VIP, MEM_RAM, 2);
    ASSERT_TRUE(wave && vip);
    SampleInfo* track = GetProjektSample(vip, 0);
    auto object = [&](int32_t start, int32_t end, uint32_t flags) {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(GetProjektSample(wave, 0));
        o->pl_Projekt = wave;
        o->pl_SrcStart = 0;
        o->pl_SrcEnd = end - start;
        o->pl_Start = start;
        o->pl_End = end;
        o->pl_ObjFlags = flags;
        AddTail(&track->si_Objects, ToNode(o));
        ++track->si_ObjectCount;
        return o;
    };
    object(0, 1000, OBJ_SELECTED);
    object(2000, 2400, 0);

    // Auto-crossfade: on, off and toggle, with the check marks of both states.
    EXPECT_TRUE(ExecuteRoutedCommand(frame, 33049));
    EXPECT_EQ(vip->pi_AutoFades, 1);
    CCmdUI check;
    check.m_nID = 33051;
    check.DoUpdate(frame, true);
    EXPECT_EQ(check.m_nCheck, 0);
    EXPECT_TRUE(ExecuteRoutedCommand(frame, 33050));
    EXPECT_EQ(vip->pi_AutoFades, 0);
    check.DoUpdate(frame, true);
    EXPECT_EQ(check.m_nCheck, 1);

    // The shifted duplicate: the copy 200 samples on, the only selected object.
    EXPECT_TRUE(ExecuteRoutedCommand(frame, 33132));
    ASSERT_EQ(track->si_ObjectCount, 3);
    PlayListEntry* copy = ListFirst<PlayListEntry>(&track->si_Objects);
    copy = ListNext(copy);
    EXPECT_EQ(copy->pl_Start, 200);
    EXPECT_TRUE(copy->pl_ObjFlags & OBJ_SELECTED);

    // Delete without a range: a CD marker at the cursor goes first, the selected objects only
    // when there is none.
    vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = 0;
    ASSERT_NE(SetCDMarker(vip, kCDTrack, nullptr, 0, 1), nullptr);
    const int32_t markers = vip->pi_MarkerCount;
    EXPECT_TRUE(ExecuteRoutedCommand(frame, 32804));
    EXPECT_EQ(vip->pi_MarkerCount, markers - 1);
    EXPECT_EQ(track->si_ObjectCount, 3);
    EXPECT_TRUE(ExecuteRoutedCommand(frame, 32804));
    EXPECT_EQ(track->si_ObjectCount, 2);
    // Delete with a range deletes the range on its tracks and closes the gap.
    vip->pi_RangeInfo.ri_Right = 500;
    vip->pi_RangeInfo.ri_StartChannel = 0;
    vip->pi_RangeInfo.ri_EndChannel = 0;
    EXPECT_TRUE(Enabled(frame, 32804));
    EXPECT_TRUE(ExecuteRoutedCommand(frame, 32804));
    ASSERT_EQ(track->si_ObjectCount, 2);
    EXPECT_EQ(ListFirst<PlayListEntry>(&track->si_Objects)->pl_Start, 0);
    EXPECT_EQ(ListFirst<PlayListEntry>(&track->si_Objects)->pl_End, 500);
    // On a wave project the shifted duplicate copies the range into the clip.
    frame->MDIActivate(dynamic_cast<CMDIChildWnd*>(GetProjektDocument(wave)->GetFrame()));
    QApplication::processEvents();
    EXPECT_TRUE(Enabled(frame, 33132));
    wave->pi_RangeInfo.ri_Left = 10;
    wave->pi_RangeInfo.ri_Right = 30;
    EXPECT_TRUE(ExecuteRoutedCommand(frame, 33132));
    ASSERT_NE(FindClipProjekt(PK_WAVE), nullptr);
    EXPECT_EQ(FindClipProjekt(PK_WAVE)->pi_Length, 20);
}

// "Resamplen auf &44.1 kHz" of menu 202 carries the resampling command: it opens the
// resampling / time-stretching dialog on the project's range, and its Cancel changes nothing.
TEST_F(ProjektWindowTest, TheResampleTo44ItemOpensTheTimePitchDialog)
{
    ResourceSet de;
    ASSERT_TRUE(de.LoadFromFolder(GetResourceFolder() + "/de"));
    ASSERT_TRUE(de.m_menus.count(202));
    const MenuResource& menu = de.m_menus[202];
    ASSERT_EQ(menu.items.size(), 1u);
    ASSERT_EQ(menu.items[0].children.size(), 1u);
    EXPECT_EQ(menu.items[0].children[0].text, "Resamplen auf &44.1 kHz");
    const unsigned id = menu.items[0].children[0].id;
    EXPECT_EQ(id, 32918u);

    Settings.Flags |= kFlagEnablingRules;
    ProjektInfo* wave = NewWindow("Pitch.rap", PK_WAVE, MEM_RAM, 1);
    ASSERT_NE(wave, nullptr);
    wave->pi_RangeInfo.ri_Left = 100;
    wave->pi_RangeInfo.ri_Right = 900;
    const int32_t length = wave->pi_Length;
    ASSERT_TRUE(Enabled(frame, id));
    bool shown = false;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CTimePitchDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        shown = true;
        QTimer::singleShot(0, dlg, [dlg] { dlg->OnCancel(); });
        return true;
    }});
    EXPECT_TRUE(ExecuteRoutedCommand(frame, id));
    EXPECT_TRUE(shown) << "the resampling dialog";
    EXPECT_EQ(wave->pi_Length, length);
}

// The effect commands: normalizing from the menu through its dialog and undo, the range
// operations, and the commands of effects that are not built greyed.
TEST_F(ProjektWindowTest, NormalizeFromTheMenuGrowsTheRangeAndUndoes)
{
    Settings.Flags |= kFlagEnablingRules;
    Settings.UndoFlags = 3;
    Settings.PhysicalUndoLevels = 10;
    ProjektInfo* wave = NewWindow("Loud.rap", PK_WAVE, MEM_RAM, 1);
    ASSERT_NE(wave, nullptr);
    SampleInfo* s = ListFirst<SampleInfo>(&wave->pi_Samples);
    VPointer* vp = CreateSamplePointer(s, 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
    for (int32_t i = 0; i < 1000; ++i)
        PutNextSample(vp, i == 500 ? 16384.0f : static_cast<float>(i % 100));
    FreeVPointer(vp, VP_HERE);
    auto sample = [s](int32_t at) {
        VPointer* p = CreateSamplePointer(s, at, VP_READ, VP_HERE, 0);
        const float v = PeekSample(p);
        FreeVPointer(p, VP_HERE);
        return v;
    };

    wave->pi_RangeInfo.ri_Left = wave->pi_RangeInfo.ri_Right = 100;
    EXPECT_FALSE(Enabled(frame, 32873)) << "no range";
    wave->pi_RangeInfo.ri_Right = 900;
    EXPECT_TRUE(Enabled(frame, 32873));
    EXPECT_TRUE(Enabled(frame, 32869));
    EXPECT_TRUE(Enabled(frame, 33197));
    EXPECT_TRUE(Enabled(frame, 33368));
    EXPECT_TRUE(Enabled(frame, 32998));
    EXPECT_TRUE(Enabled(frame, 33053));
    EXPECT_TRUE(Enabled(frame, 32918));
    for (unsigned built : {33005u, 33234u, 33260u, 33277u, 33309u})
        EXPECT_TRUE(Enabled(frame, built)) << built;

    Script({[](QWidget* w) {
        auto* dlg = dynamic_cast<CDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        QTimer::singleShot(0, dlg, [dlg] { dlg->OnOK(); });
        return true;
    }});
    EXPECT_TRUE(ExecuteRoutedCommand(frame, 32873));
    EXPECT_EQ(sample(500), 32767.0f);
    EXPECT_EQ(sample(50), 50.0f) << "before the range";
    EXPECT_TRUE(ExecuteRoutedCommand(frame, ID_UNDO));
    EXPECT_EQ(sample(500), 16384.0f);

    // Amplitude / 2 straight from its command.
    EXPECT_TRUE(ExecuteRoutedCommand(frame, 32868));
    EXPECT_EQ(sample(500), 8192.0f);
    EXPECT_EQ(sample(950), 50.0f) << "after the range";

    // "&Hole NoiseSample": the range becomes the internal project "NoiseSample".
    const int32_t left = wave->pi_RangeInfo.ri_Left, right = wave->pi_RangeInfo.ri_Right;
    ASSERT_LT(left, 500);
    EXPECT_TRUE(ExecuteRoutedCommand(frame, 33234));
    ProjektInfo* noise = FindNoiseSampleProjekt();
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(noise->pi_Length, right - left);
    SampleInfo* ns = ListFirst<SampleInfo>(&noise->pi_Samples);
    VPointer* np = CreateSamplePointer(ns, 500 - left, VP_READ, VP_HERE, 0);
    EXPECT_EQ(PeekSample(np), sample(500)) << "frame 500 of the project";
    FreeVPointer(np, VP_HERE);
}

// The commands that have menu items now are enabled where their menus are used (a wave range;
// the EDL export on a VIP only), and the range manager, from its command, renames the stored range
// the user types a name for.
TEST_F(ProjektWindowTest, TheNewMenuCommandsAreEnabledAndTheRangeManagerRenamesARange)
{
    Settings.Flags |= kFlagEnablingRules;
    ProjektInfo* wave = NewWindow("Hiss.rap", PK_WAVE, MEM_RAM, 2);
    ASSERT_NE(wave, nullptr);
    wave->pi_RangeInfo.ri_Left = 100;
    wave->pi_RangeInfo.ri_Right = 900;
    for (unsigned id : {33322u, 226u, 33276u, 1562u, ID_RANGE_MANAGER, ID_MARKER_MANAGER})
        EXPECT_TRUE(Enabled(frame, id)) << id;
    EXPECT_FALSE(Enabled(frame, 33503)) << "the EDL export is a VIP's";

    PlayListEntry* stored = StoreRange(wave, 2);
    ASSERT_NE(stored, nullptr);
    WhenShown<CRangeManagerDlg>([](CRangeManagerDlg* dlg) {
        dlg->GetListBox(IDC_EM_LIST)->setCurrentRow(0);
        Type(dlg, IDC_EM_NAME, QStringLiteral("Refrain"));
        Click(dlg, IDOK);
    });
    ExecuteRoutedCommand(frame, ID_RANGE_MANAGER);
    EXPECT_STREQ(stored->pl_Name, "Refrain");
}

// The write of a hard-disk project's file after a step of input, in project windows: a take
// being recorded keeps the project file its recording began with until the recording ends, so a
// take killed after a key press comes back whole at the next start; a write that fails on a full
// disk is told once and tried again only when what the file stores changes; and steps during
// playback, each waiting for a slow disk, leave the output without a drop-out.
namespace {

// "Marke n setzen": marker n at the range's start, or where it plays while it plays.
constexpr unsigned kStoreMarker1 = 32843;

class HardDiskStepWriteTest : public ProjektWindowFixture {
protected:
    void SetUp() override
    {
        ProjektWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        // The program's own delivery of the devices' messages.
        SetDriverMessageHandler(&DeliverDriverMessage, nullptr);
        for (int32_t i = 0; i < AOUCount; ++i) {
            AOUTable[i] = PU{};
            AOUTable[i].pu_Unit = i;
        }
        for (int32_t i = 0; i < AIUCount; ++i) {
            AIUTable[i] = RU{};
            AIUTable[i].ru_Unit = i;
        }
        RecordActive = 0;
        KeptTakes = 0;
        PlaySpeed = 1.0;
        CurrentMixMaster = &NoProjectMixMaster;
        OutputResolution = 1;
        Settings.Flags = 0;
        Settings.CrossFadeTime = 0;
        ResetTakeShades();
    }
    void TearDown() override
    {
        SetFileFaultHook(nullptr);
        FileSimulateSlowDisk(nullptr, 0);
        StopPlay();
        CloseAllAOU();
        CloseAllAIU();
        RecordActive = 0;
        SetDriverMessageHandler(nullptr, nullptr);
        DriverShutdown();
        ResetVirtualDevices();
        ProjektWindowFixture::TearDown();
    }

    // A key the user presses in a project's view: one step of input that changes nothing of
    // what its file stores (the cursor moves).
    static void PressKey(ProjektInfo* p)
    {
        QTest::keyClick(GetProjektView(p), Qt::Key_Right);
        QApplication::processEvents();
    }

    // "Marke n setzen" with the range starting at `at`: one step that changes the project file.
    static bool StoreMarker(ProjektInfo* p, int n, int32_t at)
    {
        p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = at;
        return RunDocumentCommand(p, kStoreMarker1 + unsigned(n - 1));
    }

    // Closes the project's window the way its close box does.
    static void CloseWindow(ProjektInfo* p)
    {
        auto* child = dynamic_cast<CMDIChildWnd*>(static_cast<CFrameWnd*>(p->pi_Window));
        ASSERT_NE(child, nullptr);
        child->close();
        QApplication::processEvents();
    }

    // The project file as the next open reads it (in a window of its own, which the fixture
    // closes).
    ProjektInfo* Reopened(const std::filesystem::path& path)
    {
        MMFile* file = MMOpen(path.c_str(), MM_READ);
        if (!file)
            return nullptr;
        ProjektInfo* p = LoadProjektFile(path.c_str(), file, 0, nullptr);
        MMClose(file);
        return p;
    }
};

// A WAV take recorded from the virtual input gets a key press a third of the way in, and the
// program ends later as a kill ends it: nothing more runs, its files and its scratch list stay
// as they are (the list is handed to the next start as a dead program's). The take's project
// file still says what its recording began with, so the next start gives the take back with
// every frame its channel file holds, and sets no list aside as naming foreign files. (The
// recording runs in this process: a child forked from a test process whose toolkit has started
// its drawing threads may wait on them for ever.)
TEST_F(HardDiskStepWriteTest, AKeyPressDuringARecordingLeavesAKilledTakeWhole)
{
    wavtest::Bytes data;
    for (int i = 0; i < 44100; ++i)
        data.Le16(static_cast<uint32_t>((i * 13) % 30000 - 15000));
    VirtualWaveInConfig(0).source = VirtualSource::WavFile;
    VirtualWaveInConfig(0).wavPath = Put("input.wav", wavtest::PcmWav(1, 44100, 16, data));
    VirtualWaveInConfig(0).pace = VirtualPace::Fast;
    Settings.RecordBuffer = 1000;
    constexpr int32_t kPressAt = 22050, kKillAt = 66150;

    RU* u = &AIUTable[0];
    std::snprintf(u->ru_FileName[0], sizeof u->ru_FileName[0], "%s", "Take.HDP");
    ASSERT_EQ(OpenAIU(u, 44100, 16, MEM_HD | MEM_WAVEHEADER | MEM_MONO | MEM_WAVEMONO, 1, VirtualWaveInDevice(0),
                      nullptr, 1000, 4),
              1);
    u->ru_TargetOn[0] = 1;
    u->ru_First = 1;
    ASSERT_EQ(CreateRecordFiles(u, nullptr), 1);
    RecordActive = 1;
    ASSERT_EQ(PreloadAIU(u, INPUT_RECORD), 1);
    ASSERT_EQ(StartAIU(u, 1), 1);
    auto recordUntil = [u](int32_t frames) {
        for (int i = 0; i < 100000 && u->ru_ProjektPos[0] < frames; ++i) {
            PumpDriverMessages();
            WaitDriverMessages(5);
        }
        return u->ru_ProjektPos[0] >= frames;
    };
    ASSERT_TRUE(recordUntil(kPressAt));
    ProjektInfo* take = u->ru_Target[0];
    ASSERT_NE(take, nullptr);
    PressKey(take);
    ASSERT_TRUE(recordUntil(kKillAt));
    // The end: the device stops delivering, and the recording is never finished.
    StopAIU(u);
    CloseAIU(u);
    RecordActive = 0;

    const std::filesystem::path wav = dir / "Take.WAV", hdp = dir / "Take.HDP";
    std::error_code ec;
    const int64_t frames = int64_t(std::filesystem::file_size(wav, ec) - 44) / 2;
    ASSERT_FALSE(ec);
    ASSERT_GE(frames, kKillAt);
    // This program's lists as a program that no longer runs left them: its take list in the
    // state folder, and its scratch list where it has one.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string pid = std::to_string(long(getpid())), deadPid = std::to_string(long(ended));
    const std::filesystem::path takes =
        std::filesystem::path(GetOwnStateFolder()).parent_path().parent_path().parent_path() / "takes";
    std::filesystem::create_directories(takes / deadPid);
    std::filesystem::copy_file(takes / pid / "takes.lst", takes / deadPid / "takes.lst", ec);
    ASSERT_FALSE(ec) << ec.message();
    const std::filesystem::path own = GetInternalProjektFolder();
    if (std::filesystem::exists(own / "scratch.lst")) {
        const std::filesystem::path dead = own.parent_path().parent_path() / deadPid;
        std::filesystem::create_directories(dead);
        std::filesystem::copy_file(own / "scratch.lst", dead / "scratch.lst", ec);
        ASSERT_FALSE(ec) << ec.message();
    }

    CleanUpAfterCrash(nullptr);
    EXPECT_EQ(TakeRejectedScratchLists(), std::vector<std::string>{});
    EXPECT_EQ(TakeRecoveredTakes(), std::vector<std::string>{hdp.string()});
    ProjektInfo* reopened = Reopened(hdp);
    ASSERT_NE(reopened, nullptr) << ui.LastText();
    EXPECT_EQ(reopened->pi_Length, frames) << "every frame the channel file holds";
}

// A fault hook for a full disk in the test's folder: nothing can be made, written or synced
// there (renames and removals still work). It counts what the writers tried.
std::string gFullFolder;
int gTried = 0;

int FullDisk(const char* operation, const char* path)
{
    const std::string op = operation;
    if (gFullFolder.empty() || std::string(path).rfind(gFullFolder, 0) != 0 || op == "rename" ||
        op == "replace" || op == "delete")
        return 0;
    ++gTried;
    return 1;
}

// On a full disk the write after a marker step fails: one box, the project stays marked. Five
// key presses that change nothing of its file try nothing and tell nothing; the next marker
// tries again without a box; once the disk has room the next marker writes the file with all
// four markers. A failure after that is told anew, and the close tries once more (its own box).
TEST_F(HardDiskStepWriteTest, AFailedWriteIsToldOnceAndTriedAgainWhenTheFileWouldChange)
{
    ProjektInfo* p = OpenTestWindow(folder, "Full.HDP", PK_WAVE, 44100, 1, MEM_HD);
    ASSERT_NE(p, nullptr) << ui.LastText();
    ASSERT_TRUE(StoreMarker(p, 1, 1000));
    ASSERT_EQ(p->pi_Changes, 0) << "written after the step";
    ui.ClearEvents();

    gFullFolder = folder;
    gTried = 0;
    SetFileFaultHook(&FullDisk);
    ASSERT_TRUE(StoreMarker(p, 2, 2000));
    EXPECT_EQ(ui.BoxTexts().size(), 1u);
    EXPECT_GT(gTried, 0);
    EXPECT_NE(p->pi_Changes, 0) << "the title says the file is behind";

    const int tried = gTried;
    for (int i = 0; i < 5; ++i)
        PressKey(p);
    EXPECT_EQ(ui.BoxTexts().size(), 1u) << "steps that changed nothing";
    EXPECT_EQ(gTried, tried) << "nothing new to write";

    ASSERT_TRUE(StoreMarker(p, 3, 3000));
    EXPECT_GT(gTried, tried) << "the file would change: tried again";
    EXPECT_EQ(ui.BoxTexts().size(), 1u) << "told once";
    EXPECT_NE(p->pi_Changes, 0);

    SetFileFaultHook(nullptr);
    ASSERT_TRUE(StoreMarker(p, 4, 4000));
    EXPECT_EQ(p->pi_Changes, 0);
    EXPECT_EQ(ui.BoxTexts().size(), 1u);
    ProjektInfo* read = Reopened(dir / "Full.HDP");
    ASSERT_NE(read, nullptr) << ui.LastText();
    EXPECT_EQ(read->pi_MarkerCount, 4);

    SetFileFaultHook(&FullDisk);
    ASSERT_TRUE(StoreMarker(p, 5, 5000));
    EXPECT_EQ(ui.BoxTexts().size(), 2u) << "a new failure after a write that succeeded";
    gTried = 0;
    ui.SetDefaultAnswer(IDOK);
    CloseWindow(p);
    EXPECT_GT(gTried, 0) << "the close tries again";
    EXPECT_EQ(ui.BoxTexts().size(), 3u) << "the close's own box";
    SetFileFaultHook(nullptr);
    gFullFolder.clear();
}

// A hard-disk project plays through the real-time virtual output with small buffers while 50
// marker steps change it, each write waiting twice for a slow disk (60 ms a sync, longer than
// the buffers hold): the output never runs dry, and the project file holds the markers.
TEST_F(HardDiskStepWriteTest, StepsThatWriteDuringPlaybackCauseNoDropOut)
{
    ProjektInfo* p = OpenTestWindow(folder, "Play.HDP", PK_WAVE, 44100 * 30, 1, MEM_HD);
    ASSERT_NE(p, nullptr) << ui.LastText();
    ASSERT_TRUE(StoreMarker(p, 1, 0));
    ASSERT_EQ(p->pi_Changes, 0);
    VirtualWaveOutConfig(0).pace = VirtualPace::RealTime;
    Settings.PlayDevice = VirtualWaveOutDevice(0);
    Settings.RamBuffer = Settings.TestBuffer = 882;
    Settings.BufferNumber = 4;
    FileSimulateSlowDisk(folder.c_str(), 60);

    ASSERT_EQ(TogglePlay(p, 0), 1);
    ASSERT_TRUE(drivertest::PumpUntil([p] { return GetPlayPosition(p) > 4410; }));
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(PlayActive);
        ASSERT_TRUE(StoreMarker(p, 1 + i % 10, 0));
        for (int k = 0; k < 5; ++k) {
            PumpDriverMessages();
            WaitDriverMessages(2);
        }
    }
    const int32_t late = AOUTable[0].pu_Underruns;
    StopPlay();
    FileSimulateSlowDisk(nullptr, 0);
    EXPECT_EQ(VirtualWaveOutUnderruns(0), 0);
    EXPECT_EQ(late, 0);
    EXPECT_EQ(p->pi_Changes, 0);
    ProjektInfo* read = Reopened(dir / "Play.HDP");
    ASSERT_NE(read, nullptr) << ui.LastText();
    EXPECT_EQ(read->pi_MarkerCount, 10);
}

} // namespace
