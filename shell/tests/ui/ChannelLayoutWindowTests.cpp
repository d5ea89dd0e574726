// The channel layout commands on hard-disk wave projects in their windows, as the user gives them
// (a command of the project's document; the join's second project by its window taking the
// focus). Afterwards every window draws each of its channels as that channel's samples say,
// column by column, and so does every project opened again from its files; and a join of the
// two halves of a split, whichever half asked, leaves the joined project alone on the disk.
#include "platform/testing/KillPoints.h"
#include "platform/testing/ui/DialogDriving.h"
#include "platform/testing/ui/ModalScript.h"
#include "platform/ui/Resources.h"
#include "shell/OpenByType.h"
#include "shell/ProjektCommands.h"
#include "shell/ProjektDoc.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/tests/ui/ProjektWindowTesting.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/ui/Zub4View.h"
#include "shell/ui/commands/ConvertDocCommands.h"
#include "shell/ui/commands/VipDocCommands.h"
#include "shell/ui/draw/ViewDraw.h"
#include "shell/ViewMouse.h"
#include "store/ChangeMarks.h"
#include "store/Internal.h"
#include "store/Lookup.h"
#include "store/OpenFiles.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/ProjektChangeBatch.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"
#include "store/VPointer.h"
#include "store/testing/ProjektFileSet.h"
#include "store/testing/WavTestFiles.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int32_t kFrames = 400000;

// The channels' sounds: a 441 Hz tone in the first half of the left one, a quieter 630 Hz tone
// in the last three quarters of the right one, silence elsewhere; so a channel drawn empty, a
// channel drawn from the other one's peaks and a channel drawn at another level all differ.
float Tone(int channel, int32_t i)
{
    if (channel == 0)
        return i < kFrames / 2 ? float(std::lround(20000.0 * std::sin(2 * M_PI * 441.0 * i / 44100.0))) : 0.0f;
    return i >= kFrames / 4 ? float(std::lround(9000.0 * std::sin(2 * M_PI * 630.0 * i / 44100.0))) : 0.0f;
}

std::vector<float> SamplesOf(SampleInfo* s)
{
    std::vector<float> out(size_t(s->si_Length));
    VPointer* r = CreateSamplePointer(s, 0, VP_READ, VP_HERE, 0);
    for (float& v : out)
        v = r ? GetNextSample(r) : 0.0f;
    FreeVPointer(r, VP_HERE);
    return out;
}

// Rows of column x inside the view that are not background (white).
std::pair<int, int> DrawnRows(const QImage& image, const TrackSectionView& v, int x)
{
    int top = -1, bottom = -1;
    for (int y = v.tsv_Top; y < v.tsv_Top + v.tsv_Height; ++y)
        if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    return {top, bottom};
}

// Column by column at an overview zoom the drawn extent of a channel lies between the peaks of a
// narrow and a wide window of its samples around the column (read from the channel itself, not
// from its overview); silent columns stay empty. "" when it does, else what differs.
std::string DrawsItsSamples(const QImage& image, SampleInfo* s)
{
    const TrackSectionView& v = s->si_DisplayViews[0];
    const int64_t unit = kOverviewRatio;
    const double span = double(v.tsv_LastSample) - v.tsv_FirstSample;
    if (v.tsv_Width < 200 || span < double(v.tsv_Width) * unit)
        return "not shown at an overview zoom";
    const std::vector<float> samples = SamplesOf(s);
    auto peak = [&](int64_t a, int64_t b) {
        double hi = 0;
        for (int64_t i = std::max<int64_t>(a, 0); i < std::min<int64_t>(b, int64_t(samples.size())); ++i)
            hi = std::max<double>(hi, std::fabs(samples[size_t(i)]));
        return hi;
    };
    const double ppu = v.tsv_Height / (double(v.tsv_TopValue) - v.tsv_BottomValue);
    const int zero = v.tsv_Top + v.tsv_Height / 2;
    auto y = [&](double value) { return zero - static_cast<int>(value * ppu); };
    const double step = span / unit / (v.tsv_Width + 1);
    const int64_t first = v.tsv_FirstSample / unit;
    int checked = 0, silent = 0;
    for (int i = 1; i < v.tsv_Width - 1; ++i) {
        const int x = v.tsv_Left + i;
        const int64_t a = first + static_cast<int64_t>(i * step);
        const int64_t b = first + static_cast<int64_t>((i + 1) * step);
        const double narrow = peak((a + 1) * unit, (b - 1) * unit);
        const double wide = peak((a - 1) * unit, (b + 2) * unit);
        const auto [top, bottom] = DrawnRows(image, v, x);
        const std::string at = "column " + std::to_string(i) + " (samples " + std::to_string(a * unit) + ".." +
                               std::to_string(b * unit) + ", peak " + std::to_string(int(narrow)) + "): ";
        if (y(wide) == y(-wide)) {
            if (top != -1)
                return at + "silence drawn";
            ++silent;
            continue;
        }
        if (y(narrow) == y(-narrow))
            continue;
        if (top < 0)
            return at + "nothing drawn";
        const int bottomEdge = v.tsv_Top + v.tsv_Height;
        if (top < y(wide) || top > y(narrow) + 2 || bottom > std::min(y(-wide), bottomEdge) + 1 ||
            bottom < std::min(y(-narrow), bottomEdge) - 1)
            return at + "drawn rows " + std::to_string(top) + ".." + std::to_string(bottom) + ", the samples give " +
                   std::to_string(y(narrow)) + ".." + std::to_string(y(-narrow));
        ++checked;
    }
    if (checked < v.tsv_Width / 8)
        return "only " + std::to_string(checked) + " columns of sound drawn";
    return {};
}

class ChannelLayoutWindowTest : public ProjektWindowFixture {
protected:
    void ChooseSettings() override
    {
        ASSERT_TRUE(InitResources()); // the questions and the status bar's prompt are the program's words
        UseDrawingTestSettings();
        Settings.UndoFlags = 0;
    }
    void ResetState() override
    {
        ClearMouseState();
        MonoJoinRequester = nullptr;
        IgnoreNextPress = 0;
    }

    // A hard-disk project of WAV channel files on the disk, closed: its channels hold the tones
    // `tones` names (0 the left one's, 1 the right one's).
    void MakeOnDisk(const char* name, const std::vector<int>& tones)
    {
        NewProjektInfo r{};
        r.np_Length = kFrames;
        r.np_Bits = 16;
        r.np_Flags = MEM_HD | MEM_WAVEHEADER;
        r.np_Count = int32_t(tones.size());
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        r.np_PPQ = 384;
        ProjektInfo* p = CreateProjekt(&r);
        ASSERT_NE(p, nullptr) << ui.LastText();
        for (size_t c = 0; c < tones.size(); ++c) {
            VPointer* w = CreateSamplePointer(GetProjektSample(p, int32_t(c)), 0, VP_WRITE | VP_REBUILD, VP_HERE, 0);
            for (int32_t i = 0; i < kFrames; ++i)
                PutNextSample(w, Tone(tones[c], i));
            FreeVPointer(w, VP_HERE);
        }
        BuildSubSamplesForRange(p, 0, kFrames);
        ASSERT_EQ(SaveWaveProjekt(p), 1) << ui.LastText();
        DeleteProjekt(p);
    }

    // Opened as the user opens it: a window of its own, maximised.
    ProjektInfo* Open(const char* name)
    {
        ProjektInfo* p = OpenWaveProjekt((dir / name).c_str(), 1, OPEN_HD_PROJEKT, 1, nullptr);
        QApplication::processEvents();
        if (p)
            Maximize(p);
        return p;
    }
    static void Maximize(ProjektInfo* p)
    {
        if (auto* child = dynamic_cast<QMdiSubWindow*>(static_cast<CFrameWnd*>(p->pi_Window)))
            child->showMaximized();
        QApplication::processEvents();
    }

    static bool Command(ProjektInfo* p, unsigned id) { return RunDocumentCommand(p, id); }
    // The project's window takes the focus, as a click on it gives it.
    static void Focus(ProjektInfo* p)
    {
        {
            ProjektChangeBatch step;
            QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
            QApplication::sendEvent(GetProjektView(p), &in);
        }
        QApplication::processEvents();
    }
    // "2 Mono -> LR-Wave" asked in one window, the other one clicked and the join confirmed.
    void Join(ProjektInfo* asking, ProjektInfo* clicked)
    {
        ASSERT_TRUE(Command(asking, ID_JOIN_MONO));
        ui.QueueAnswer(1); // "Verbinden"
        Focus(clicked);
    }

    static std::vector<ProjektInfo*> OpenWaves()
    {
        std::vector<ProjektInfo*> open;
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
            if (!IsInternalProjektName(p->pi_Name))
                open.push_back(p);
        return open;
    }
    // Every channel of every open project's window, drawn anew, against its samples.
    void ExpectEveryWindowDrawsItsSamples(const std::string& when)
    {
        for (ProjektInfo* p : OpenWaves()) {
            Maximize(p);
            RedrawProjektWindow(p);
            const QImage image = GetProjektView(p)->BackBuffer().convertToFormat(QImage::Format_RGB32);
            for (int32_t c = 0; c < p->pi_Mode; ++c)
                EXPECT_EQ(DrawsItsSamples(image, GetProjektSample(p, c)), "")
                    << when << ": " << p->pi_Name << " channel " << c + 1;
        }
    }
    // Every window closed as the user closes it (a hard-disk project writes its project file).
    void CloseEveryWindow()
    {
        while (!tmpl->GetDocuments().empty())
            tmpl->GetDocuments().back()->OnCloseDocument();
        QApplication::processEvents();
    }
};

class ChannelLayoutDrawTest : public ChannelLayoutWindowTest,
                              public ::testing::WithParamInterface<int> {
public:
    using ChannelLayoutWindowTest::Command;
    using ChannelLayoutWindowTest::Join;
};


// What each command leaves, by the names of the project files it leaves on the disk.
struct LayoutCase {
    const char* name;
    std::vector<std::vector<int>> before; // per project file rs44<n>.HDP (n from 1; "" for one), its tones
    std::function<void(ChannelLayoutDrawTest&, std::vector<ProjektInfo*>&)> step;
    std::vector<std::string> after; // the project files then
};

const std::vector<LayoutCase>& LayoutCases()
{
    using T = ChannelLayoutDrawTest;
    static const std::vector<LayoutCase> cases = {
        {"MonoToTwoChannels", {{0}}, [](T&, std::vector<ProjektInfo*>& p) { T::Command(p[0], ID_MONO_TO_LR); },
         {"rs44.HDP"}},
        {"MonoToTwoChannelsThenSplit", {{0}},
         [](T&, std::vector<ProjektInfo*>& p) {
             T::Command(p[0], ID_MONO_TO_LR);
             T::Command(p[0], ID_SPLIT_LR);
         },
         {"rs441.HDP", "rs442.HDP"}},
        {"Split", {{0, 1}}, [](T&, std::vector<ProjektInfo*>& p) { T::Command(p[0], ID_SPLIT_LR); },
         {"rs441.HDP", "rs442.HDP"}},
        {"Join", {{0}, {1}}, [](T& t, std::vector<ProjektInfo*>& p) { t.Join(p[1], p[0]); }, {"rs441.HDP"}},
        {"TwoChannelsToMono", {{0, 1}}, [](T&, std::vector<ProjektInfo*>& p) { T::Command(p[0], ID_LR_TO_MONO); },
         {"rs44.HDP"}},
        {"SplitThenJoin", {{0, 1}},
         [](T& t, std::vector<ProjektInfo*>&) {
             T::Command(FindProjektByName("rs44.HDP", LOOKUP_WAVE), ID_SPLIT_LR);
             ProjektInfo* left = FindProjektByName("rs441.HDP", LOOKUP_WAVE);
             ProjektInfo* right = FindProjektByName("rs442.HDP", LOOKUP_WAVE);
             ASSERT_TRUE(left && right);
             t.Join(right, left);
         },
         {"rs441.HDP"}},
    };
    return cases;
}

TEST_P(ChannelLayoutDrawTest, EveryChannelIsDrawnAsItsSamplesAfterTheCommandAndWhenOpenedAgain)
{
    const LayoutCase& c = LayoutCases()[size_t(GetParam())];
    SCOPED_TRACE(c.name);
    std::vector<std::string> names;
    for (size_t i = 0; i < c.before.size(); ++i)
        names.push_back(c.before.size() == 1 ? "rs44.HDP" : "rs44" + std::to_string(i + 1) + ".HDP");
    for (size_t i = 0; i < c.before.size(); ++i) {
        ASSERT_FALSE(c.before[i].empty());
        MakeOnDisk(names[i].c_str(), c.before[i]);
    }
    std::vector<ProjektInfo*> open;
    for (const std::string& n : names) {
        open.push_back(Open(n.c_str()));
        ASSERT_NE(open.back(), nullptr) << ui.LastText();
    }
    ExpectEveryWindowDrawsItsSamples("before");
    c.step(*this, open);
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
    std::vector<std::string> projects;
    for (const std::string& n : projektset::NamesIn(dir))
        if (projektset::IsProjektFile(n))
            projects.push_back(n);
    EXPECT_EQ(projects, c.after);
    ExpectEveryWindowDrawsItsSamples("after the command");

    CloseEveryWindow();
    for (const std::string& n : c.after)
        EXPECT_NE(Open(n.c_str()), nullptr) << n << " " << ui.LastText();
    ExpectEveryWindowDrawsItsSamples("opened again");
}

INSTANTIATE_TEST_SUITE_P(Commands, ChannelLayoutDrawTest, ::testing::Range(0, int(LayoutCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(LayoutCases()[size_t(info.param)].name);
                         });

// A hard-disk project is saved without a question when it closes, so after every command that
// changes it its title shows no " *": the channel layout commands leave its files holding all of
// it, and so does every step that changes what its project file stores.
TEST_F(ChannelLayoutWindowTest, AHardDiskProjectShowsTheMarkExactlyWhenClosingWouldAskAfterEveryCommand)
{
    struct Row {
        const char* name;
        std::vector<std::vector<int>> before; // per project, its channels' tones
        std::function<void(std::vector<ProjektInfo*>&)> step;
    };
    // "Bitauflösung ändern auf..." answered with its button `choice`.
    const auto chooseBits = [](int choice) {
        Script({[choice](QWidget* w) {
            auto* dlg = Shown<CBitResolutionDialog>(w);
            if (!dlg)
                return false;
            ClickNow(dlg, IDC_BITS_FIRST + choice);
            Click(dlg, IDOK);
            return true;
        }});
    };
    const std::vector<Row> rows = {
        {"1 Mono -> LR-Wave", {{0}}, [](std::vector<ProjektInfo*>& p) { ASSERT_TRUE(Command(p[0], ID_MONO_TO_LR)); }},
        {"LR-Wave -> 2 Mono", {{0, 1}}, [](std::vector<ProjektInfo*>& p) { ASSERT_TRUE(Command(p[0], ID_SPLIT_LR)); }},
        {"2 Mono -> LR-Wave", {{0}, {1}}, [this](std::vector<ProjektInfo*>& p) { Join(p[1], p[0]); }},
        {"Mono aus L/R", {{0, 1}}, [](std::vector<ProjektInfo*>& p) { ASSERT_TRUE(Command(p[0], ID_LR_TO_MONO)); }},
        {"markers at the range's edges", {{0, 1}},
         [](std::vector<ProjektInfo*>& p) {
             p[0]->pi_RangeInfo.ri_Left = 1000;
             p[0]->pi_RangeInfo.ri_Right = 9000;
             ASSERT_TRUE(Command(p[0], 33063));
         }},
        {"Bitauflösung 12 (the files keep their layout)", {{0}},
         [&](std::vector<ProjektInfo*>& p) {
             chooseBits(11);
             ASSERT_TRUE(Command(p[0], 32914));
             ASSERT_EQ(GetProjektSample(p[0], 0)->si_Bits, 12);
         }},
        {"rename", {{0, 1}},
         [this](std::vector<ProjektInfo*>& p) {
             ui.QueueFileAnswer((dir / "renamed.HDP").string());
             ASSERT_TRUE(Command(p[0], ID_RENAME_PROJEKT));
             ASSERT_STREQ(p[0]->pi_Name, "renamed.HDP");
         }},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<ProjektInfo*> open;
        for (const std::vector<int>& tones : row.before) {
            const std::string name = "hd" + std::to_string(++n) + ".HDP";
            MakeOnDisk(name.c_str(), tones);
            open.push_back(Open(name.c_str()));
            ASSERT_NE(open.back(), nullptr) << ui.LastText();
        }
        const std::vector<ProjektInfo*> before = OpenWaves();
        std::vector<uint32_t> sums;
        for (ProjektInfo* p : before)
            sums.push_back(StoredStateSum(p));
        row.step(open);
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
        // Each command changed what a project file stores (a rename its name, asserted above).
        bool changed = OpenWaves() != before || std::string(row.name) == "rename";
        for (size_t i = 0; !changed && i < before.size(); ++i)
            changed = StoredStateSum(before[i]) != sums[i];
        EXPECT_TRUE(changed) << "the command changed nothing";
        for (ProjektInfo* p : OpenWaves()) {
            const auto [shown, asked] = MarkAndCloseQuestion(p, ui);
            EXPECT_EQ(shown, asked) << p->pi_Name << ": " << p->pi_Title;
            EXPECT_FALSE(shown) << p->pi_Name << ": " << p->pi_Title;
            EXPECT_EQ(p->pi_Changes, 0) << p->pi_Name;
        }
        CloseEveryWindow();
    }
}

// The two halves of a split joined again, asked in either half's window and the other one
// clicked: the clicked half holds both channels (its own on the left) and is the only project
// on the disk; the asking half's project file is gone with its channel's files, and nothing
// writes it anew when its window closes. With any change of a file failing and the program ended,
// the folder holds both halves as they were or the joined project alone. (The kill points of the
// join are the edit library's test: a child process cannot paint these windows.)
TEST_F(ChannelLayoutWindowTest, AJoinOfTheHalvesOfASplitFromEitherHalfLeavesTheJoinedProjectAlone)
{
    MakeOnDisk("rs44.HDP", {0, 1});
    {
        ProjektInfo* p = Open("rs44.HDP");
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(Command(p, ID_SPLIT_LR));
        CloseEveryWindow();
    }
    const std::vector<std::string> halves = {"rs441.H0", "rs441.HDP", "rs441.WAV", "rs442.H0", "rs442.HDP", "rs442.WAV"};
    ASSERT_EQ(projektset::NamesIn(dir), halves);
    const projektset::FolderFiles original = projektset::ReadFolder(dir);

    for (const bool leftAsks : {false, true}) {
        SCOPED_TRACE(leftAsks ? "rs441 asks, rs442 clicked" : "rs442 asks, rs441 clicked");
        const std::string joined = leftAsks ? "rs442" : "rs441";
        const std::string gone = leftAsks ? "rs441" : "rs442";
        const std::vector<int> tones = leftAsks ? std::vector<int>{1, 0} : std::vector<int>{0, 1};
        projektset::NamedStep c;
        c.closeAll = [&] {
            ContinueFlag = 0;
            CloseEveryWindow();
            ContinueFlag = 1;
            projektset::DeleteEveryProjekt();
        };
        c.prepare = [&] {
            c.closeAll();
            projektset::PutFolder(dir, original);
        };
        c.step = [&] {
            ProjektInfo* left = Open("rs441.HDP");
            ProjektInfo* right = Open("rs442.HDP");
            if (!left || !right)
                return false;
            Join(leftAsks ? left : right, leftAsks ? right : left);
            ProjektInfo* both = FindProjektByName((joined + ".HDP").c_str(), LOOKUP_WAVE);
            return both && both->pi_Mode == 2 && !FindProjektByName((gone + ".HDP").c_str(), LOOKUP_WAVE);
        };
        // The halves as they were (their user's files byte for byte), or the joined project alone
        // that opens with both channels.
        c.state = [&] {
            ui.ClearEvents();
            const std::vector<std::string> names = projektset::NamesIn(dir);
            int found = -1;
            if (names == halves) {
                found = 0;
                const projektset::FolderFiles now = projektset::ReadFolder(dir);
                for (size_t i = 0; i < now.size(); ++i)
                    if (!projektset::IsProjektFile(now[i].first) && now[i].first.find(".WAV") != std::string::npos &&
                        now[i].second != original[i].second)
                        found = -1;
                for (int half = 0; found == 0 && half < 2; ++half) {
                    const std::string n = half ? "rs442.HDP" : "rs441.HDP";
                    ProjektInfo* q = OpenWaveProjekt((dir / n).c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
                    const std::vector<float> s = q && q->pi_Mode == 1 ? SamplesOf(GetProjektSample(q, 0)) : std::vector<float>{};
                    if (s.size() != size_t(kFrames) || s[1000] != Tone(half, 1000) || s[kFrames - 1] != Tone(half, kFrames - 1))
                        found = -1;
                }
            } else if (names == std::vector<std::string>{joined + ".H0", joined + ".H1", joined + ".HDP",
                                                         joined + ".WA0", joined + ".WA1"}) {
                ProjektInfo* q = OpenWaveProjekt((dir / (joined + ".HDP")).c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
                bool ok = q && q->pi_Mode == 2 && q->pi_Length == kFrames;
                for (int32_t ch = 0; ok && ch < 2; ++ch) {
                    const std::vector<float> s = SamplesOf(GetProjektSample(q, ch));
                    for (int32_t i : {1000, kFrames / 2 + 7, kFrames - 1})
                        ok = ok && s[size_t(i)] == Tone(tones[size_t(ch)], i);
                }
                found = ok ? 1 : -1;
            }
            EXPECT_NE(found, -1) << ::testing::PrintToString(names) << " " << ui.LastText();
            EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
            c.closeAll();
            return found;
        };
        // Run here first: the folder holds the joined project alone.
        c.prepare();
        ASSERT_TRUE(c.step()) << ui.LastText();
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{});
        c.closeAll(); // the program's end
        EXPECT_EQ(c.state(), 1);
        // Each change of a file failing in turn (a full disk), the program ended after it.
        const int failures = projektset::FailAtEveryChange(c);
        RecordProperty(leftAsks ? "failed_changes_left_asks" : "failed_changes_right_asks", failures);
        c.prepare();
    }
}

// The operations that wait for a second window ask for it in the status bar as they are chosen:
// the prompt stands while the asking window has the focus back and goes when the other window's
// click completes the operation.
TEST_F(ChannelLayoutWindowTest, AnOperationWaitingForASecondWindowAsksForItInTheStatusBar)
{
    const std::string prompt = "Aktivieren Sie jetzt das 2. Projektfenster!";
    struct Case {
        const char* what;
        unsigned id;
        std::function<bool(ProjektInfo* clicked)> done;
    };
    const Case cases[] = {
        {"2 Mono -> LR-Wave", ID_JOIN_MONO, [](ProjektInfo* clicked) { return clicked->pi_Mode == 2; }},
        {"Projekte anhängen", 33058, [](ProjektInfo* clicked) { return clicked->pi_Length == 2 * kFrames; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeOnDisk("ask.HDP", {0});
        MakeOnDisk("click.HDP", {1});
        ProjektInfo* asking = Open("ask.HDP");
        ProjektInfo* clicked = Open("click.HDP");
        ASSERT_TRUE(asking && clicked);
        ui.ClearEvents();
        ASSERT_TRUE(Command(asking, c.id));
        EXPECT_EQ(ui.StatusText(0), prompt);
        Focus(asking);
        EXPECT_EQ(ui.StatusText(0), prompt) << "the asking window has the focus back";
        ui.QueueAnswer(1);
        Focus(clicked);
        EXPECT_TRUE(c.done(clicked)) << ::testing::PrintToString(ui.Texts());
        EXPECT_NE(ui.StatusText(0), prompt) << "the operation is done";
        CloseEveryWindow();
        projektset::DeleteEveryProjekt();
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            std::filesystem::remove(entry.path());
    }
}

// The operations of two projects ask before they run, naming both projects as their titles name
// them: two WAVs opened in place by the WAVs' own names, as they lie on the disk, never by the
// project files the program keeps beside them.
TEST_F(ChannelLayoutWindowTest, TheQuestionOfATwoProjectOperationNamesWavsOpenedInPlaceByTheirOwnNames)
{
    struct Case {
        const char* what;
        unsigned id;
        const char* question;
    };
    const Case cases[] = {
        {"2 Mono -> LR-Wave", ID_JOIN_MONO,
         "Soll das Projekt 'Rechts2.WAV' \nmit dem Projekt  'mono.wav'\nverbunden werden?"},
        {"Projekte anhängen", 33058,
         "Soll das Projekt 'mono.wav' \nan das Ende von Projekt  'Rechts2.WAV'\nangehangen werden?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto open = [&](const char* name) {
            wavtest::WriteFile(dir / name, wavtest::TestWav(1, 44100, 20000).b);
            ProjektInfo* p = OpenFileByType((dir / name).c_str(), 1, 1);
            QApplication::processEvents();
            return p;
        };
        ProjektInfo* asking = open("mono.wav");
        ProjektInfo* clicked = open("Rechts2.WAV");
        ASSERT_TRUE(asking && clicked) << ui.LastText();
        ASSERT_EQ(std::string(asking->pi_Title).rfind("mono.wav  ", 0), 0u) << asking->pi_Title;
        ASSERT_EQ(std::string(clicked->pi_Title).rfind("Rechts2.WAV  ", 0), 0u) << clicked->pi_Title;
        ui.ClearEvents();
        ASSERT_TRUE(Command(asking, c.id));
        ui.QueueAnswer(2); // "Abbruch"
        Focus(clicked);
        std::vector<std::string> questions;
        for (const UiEvent& e : ui.Events())
            if (e.kind == UiEvent::Kind::Question2)
                questions.push_back(e.text);
        EXPECT_EQ(questions, std::vector<std::string>{c.question});
        EXPECT_EQ(clicked->pi_Mode, 1);
        EXPECT_EQ(clicked->pi_Length, 20000);
        CloseEveryWindow();
        projektset::DeleteEveryProjekt();
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            std::filesystem::remove(entry.path());
    }
}

} // namespace
