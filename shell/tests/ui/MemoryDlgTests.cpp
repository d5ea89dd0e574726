// The memory overview: the consistency check of the open project records, the counters with
// their sum, and the drive list.
#include "shell/ui/dialogs/MemoryDlg.h"

#include "platform/testing/TestUiBridge.h"
#include "shell/ProjektTitle.h"
#include "store/testing/StoreFixture.h"
#include "store/Alloc.h"
#include "store/FilePrim.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"

#include <QListWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the memory overview from two sides. Make puts projects of either kind into the store with
// values the consistency check accepts. Check runs that check and returns the texts of the message
// boxes it put up, in order. The first test breaks fields of such projects, then the list counts,
// and compares the boxes with the exact expected texts. The second opens the dialog itself and
// compares its controls with the live memory counters and drive lines. Both work on the one
// SysBase and the recording bridge of the fixture, so events have to be cleared before each step
// that is measured.
class MemoryOverviewTest : public StoreFixture {
protected:
    ProjektInfo* Make(const char* name, int32_t kind, int32_t count)
    {
        NewProjektInfo r{};
        r.np_Length = 1000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = count;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = kind;
        r.np_ShowWindow = 1;
        r.np_SampleRate = 44100;
        r.np_FirstFlaggedTrack = 100;
        r.np_PPQ = 384;
        ProjektInfo* p = CreateProjekt(&r);
        // EXPECT rather than ASSERT, since gtest's fatal checks need a function returning void; a
        // null pointer therefore goes back to the caller, which has to assert on it.
        EXPECT_NE(p, nullptr) << ui.LastText();
        if (p) {
            // The check reports fewer than one section and takes -1 as no track range, so with
            // these values a new project passes until a test breaks something.
            p->pi_Displays = 1;
            p->pi_RangeInfo.ri_StartChannel = -1;
            p->pi_RangeInfo.ri_EndChannel = -1;
        }
        return p;
    }

    std::vector<std::string> Check()
    {
        ui.ClearEvents();
        // The return value is 1 whether or not a rule is broken, so findings can be told only from
        // the boxes.
        EXPECT_EQ(CheckProjectInfos(), 1);
        return ui.BoxTexts();
    }
};

} // namespace

TEST_F(MemoryOverviewTest, ConsistencyCheckReportsEachBrokenRuleAndRepairsNothing)
{
    ProjektInfo* wave = Make("Song.rap", PK_WAVE, 2);
    ProjektInfo* vip = Make("Mix.VIP", PK_VIP, 2);
    ASSERT_TRUE(wave && vip);
    EXPECT_TRUE(Check().empty()) << "fresh projects are consistent";

    using Texts = std::vector<std::string>;
    // The breakIt lambdas capture nothing, which lets them convert to a plain function pointer.
    // Texts holds whole box texts, so an additional box or another order fails the case too.
    struct Case {
        const char* what;
        void (*breakIt)(ProjektInfo*);
        Texts expected;
    } cases[] = {
        {"empty range at -5",
         [](ProjektInfo* p) { p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = -5; },
         {"PIError in Song.rap\npi_RangeInfo.ri_Left<0"}},
        {"range backwards",
         [](ProjektInfo* p) {
             // Both ends stay at or above 0, so the order rule alone is broken and one box is
             // expected.
             p->pi_RangeInfo.ri_Left = 10;
             p->pi_RangeInfo.ri_Right = 5;
         },
         {"PIError in Song.rap\npi_RangeInfo.ri_Left>pi_RangeInfo.ri_Right"}},
        {"track range past the channels",
         [](ProjektInfo* p) {
             // Two rules break at once: -2 lies below the -1 that means no range, and with two
             // channels the last index is 1, so an end of 2 is one too far. Each gives its own
             // box.
             p->pi_RangeInfo.ri_StartChannel = -2;
             p->pi_RangeInfo.ri_EndChannel = 2;
         },
         {"PIError in Song.rap\npi_RangeInfo.ri_StartChannel<-1",
          "PIError in Song.rap\npi_RangeInfo.ri_EndChannel>pi_Mode-1"}},
        {"track range backwards",
         [](ProjektInfo* p) {
             // Both values are valid channels of a two-channel project; just their order is wrong.
             p->pi_RangeInfo.ri_StartChannel = 1;
             p->pi_RangeInfo.ri_EndChannel = 0;
         },
         {"PIError in Song.rap\npi_RangeInfo.ri_StartChannel>pi_RangeInfo.ri_EndChannel"}},
        {"no sections", [](ProjektInfo* p) { p->pi_Displays = 0; },
         {"PIError in Song.rap\npi_Displays<1"}},
        // A broken count must not walk the check past the three sections.
        {"too many sections",
         [](ProjektInfo* p) {
             // Index 2 is the last of the three sections. Its start 1 lies after its end 0, so the
             // second message shows that the sections are still examined although the count of 40
             // is itself reported.
             p->pi_Displays = 40;
             p->pi_VisibleStartChannels[2] = 1;
             p->pi_VisibleEndChannels[2] = 0;
         },
         {"PIError in Song.rap\npi_Displays>3",
          "PIError in Song.rap\npi_VisibleStartChannels>pi_VisibleEndChannels"}},
        {"three channels", [](ProjektInfo* p) { p->pi_Mode = 3; },
         {"PIError in Song.rap\npi_Mode>2"}},
        {"no channels", [](ProjektInfo* p) { p->pi_Mode = 0; },
         {"PIError in Song.rap\npi_Mode<=0"}},
    };
    for (const Case& c : cases) {
        // The whole record is copied, so the restore below undoes whatever fields a case touched
        // and the next case starts from a consistent project.
        const ProjektInfo saved = *wave;
        c.breakIt(wave);
        EXPECT_EQ(Check(), c.expected) << c.what;
        // Reported, not repaired.
        EXPECT_EQ(Check(), c.expected) << c.what << " (again)";
        *wave = saved;
    }

    // A VIP may have up to 999 tracks; a range with no track range (-1) passes.
    const ProjektInfo savedVip = *vip;
    vip->pi_Mode = 999;
    EXPECT_TRUE(Check().empty());
    vip->pi_Mode = 1000;
    // 1000 is the first count over the limit. The limit depends on the kind: the wave project
    // above is already reported at 3.
    EXPECT_EQ(Check(), (Texts{"PIError in Mix.VIP\npi_Mode>999"}));
    *vip = savedVip;

    // Broken list counts are reported alone, before the projects of the list.
    const int32_t count = SysBase->sb_ProjektCount;
    SysBase->sb_ProjektCount = -1;
    SysBase->sb_PLProjektCount = -3;
    EXPECT_EQ(Check(), (Texts{"sb_Projekts<0", "sb_PLProjekts<0"}));
    // One count comes back from the copy, the other is set to 1 because the test made a single
    // VIP.
    SysBase->sb_ProjektCount = count;
    SysBase->sb_PLProjektCount = 1;
}

TEST_F(MemoryOverviewTest, DialogShowsTheCountersTheirSumAndTheDrives)
{
    ProjektInfo* wave = Make("Song.rap", PK_WAVE, 1);
    ASSERT_NE(wave, nullptr);
    wave->pi_Mode = 3; // checked before the dialog opens
    // Cleared before the dialog object exists, so a box from its constructor would be caught as
    // well as one from Create. The finding does not keep the dialog from opening.
    ui.ClearEvents();
    CMemoryInfoDialog dialog;
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(ui.BoxTexts(), (std::vector<std::string>{"PIError in Song.rap\npi_Mode>2"}));
    wave->pi_Mode = 1;

    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Speicherübersicht"));
    // The dialog filled in its texts earlier, while the counters are read now; the two agree only
    // if no counted memory was taken or freed in between.
    EXPECT_EQ(dialog.GetDlgItemText(IDC_MEM_SUM).toStdString(), GroupThousands(GetMemTotalBytes()));
    EXPECT_EQ(dialog.GetDlgItemText(211).toStdString(), GroupThousands(GetMemTypeBytes(MT_ProjektInfo)));
    EXPECT_EQ(dialog.GetDlgItemText(210).toStdString(), GroupThousands(GetMemTypeBytes(MT_SampleInfo)));
    EXPECT_EQ(dialog.GetDlgItemText(206).toStdString(), GroupThousands(GetMemTypeBytes(MT_SystemBase)));
    // Below 1000 there is no thousands group, and the comparison would hold without showing any
    // grouping.
    EXPECT_GT(GetMemTypeBytes(MT_ProjektInfo), 999); // so the groups show
    EXPECT_EQ(dialog.GetDlgItemText(IDC_MEM_OPENFILES), QString::number(OpenFileCount));
    EXPECT_TRUE(dialog.GetDlgItemText(IDC_MEM_SYSTEM).isEmpty());
    for (int hidden : {IDC_MEM_RESOURCES, IDC_MEM_RESOURCES_LABEL, IDC_MEM_TASKS, IDC_MEM_TASKS_LABEL})
        EXPECT_TRUE(dialog.GetDlgItem(hidden)->isHidden()) << hidden;

    QListWidget* drives = dialog.GetListBox(IDC_MEM_DRIVES);
    ASSERT_NE(drives, nullptr);
    // A second reading of the drives: only the number of lines is compared with the list box,
    // while the form of the lines is checked on this copy.
    const QStringList lines = DriveListLines();
    ASSERT_EQ(drives->count(), lines.size());
    ASSERT_FALSE(lines.isEmpty()); // the root file system at least
    EXPECT_LE(lines.size(), 12);
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(": ")) << line.toStdString();
    EXPECT_TRUE(lines[0].startsWith("/: ")) << lines[0].toStdString();
    dialog.DestroyWindow();
}
