// The system information: date text, operating-system line, counters and drives.
#include "platform/CommandIds.h"
#include "shell/ui/dialogs/SysInfoDlg.h"

#include "platform/testing/TestUiBridge.h"
#include "platform/ui/WinApp.h"
#include "shell/ProjektTitle.h"
#include "shell/ui/App.h"
#include "shell/ui/dialogs/MemoryDlg.h"
#include "store/Alloc.h"
#include "store/FilePrim.h"
#include "store/Prim.h"

#include <QListWidget>
#include <QRegularExpression>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// The expected strings pin one fixed layout: weekday, month, day, time and year make 24
// characters, followed by a newline. The process-wide time zone is forced to UTC for the
// comparison and put back at the end.
TEST(SystemInfo, DateIsTheFixedTwentyFourCharacterForm)
{
    const char* oldTz = std::getenv("TZ");
    // Copied before setenv runs, because changing the environment may invalidate the pointer from
    // getenv. Afterwards oldTz only tells whether TZ was set at all.
    const std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // 2026-12-14 03:09:58 UTC and a single-digit day.
    EXPECT_EQ(SystemInfoDateText(1797217798), "Mon Dec 14 03:09:58 2026\n");
    EXPECT_EQ(SystemInfoDateText(1796007600), "Mon Nov 30 03:00:00 2026\n");
    // A one-digit day is padded with a blank, not a zero, so the length stays the same.
    EXPECT_EQ(SystemInfoDateText(1767236400), "Thu Jan  1 03:00:00 2026\n");
    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // Makes the C library take over the restored zone for the tests that follow.
    tzset();
}

TEST(SystemInfo, DialogFillsEveryRow)
{
    // The inner block ends before ExitPrim, so the dialog and the bridge are gone by then.
    ASSERT_EQ(InitPrim(), 1);
    {
        TestUiBridge ui;
        ScopedUiBridge use(ui);
        CSystemInfoDialog dialog;
        ASSERT_TRUE(dialog.Create());
        EXPECT_TRUE(ui.Events().empty()) << "no consistency check here";
        EXPECT_EQ(dialog.windowTitle(), QString("System-Information"));
        EXPECT_EQ(dialog.GetDlgItemText(IDC_MEM_SUM).toStdString(), GroupThousands(GetMemTotalBytes()));
        EXPECT_TRUE(dialog.GetDlgItemText(IDC_MEM_SYSTEM)
                        .contains(QRegularExpression("^\\d{1,3}(\\.\\d{3})*$")))
            << dialog.GetDlgItemText(IDC_MEM_SYSTEM).toStdString();
        EXPECT_EQ(dialog.GetDlgItemText(IDC_MEM_OPENFILES), QString::number(OpenFileCount));
        // 24 characters of date plus the newline.
        EXPECT_EQ(dialog.GetDlgItemText(IDC_MEM_DATETIME).size(), 25);
        EXPECT_TRUE(dialog.GetDlgItemText(IDC_MEM_OS)
                        .contains(QRegularExpression("^\\S+ \\d+\\.\\d+ \\(Build \\d+\\)$")))
            << dialog.GetDlgItemText(IDC_MEM_OS).toStdString();
        for (int hidden : {IDC_MEM_RESOURCES, IDC_MEM_RESOURCES_LABEL, IDC_MEM_TASKS, IDC_MEM_TASKS_LABEL})
            EXPECT_TRUE(dialog.GetDlgItem(hidden)->isHidden()) << hidden;
        ASSERT_NE(dialog.GetListBox(IDC_MEM_DRIVES), nullptr);
        // The drive lines are fetched a second time here, so both calls must find the same drives.
        EXPECT_EQ(dialog.GetListBox(IDC_MEM_DRIVES)->count(), DriveListLines().size());
        dialog.DestroyWindow();
    }
    ExitPrim();
}

TEST(SystemInfo, TheMemoryOverviewKeyReachesTheApplicationOnce)
{
    // The overview has no menu entry: only the application's own map carries its key.
    CWinApp* previous = AfxGetApp();
    {
        CZub4App app;
        int entries = 0;
        // Counts through the whole map instead of stopping at the first hit: a missing key gives
        // 0, a doubled one 2.
        for (const CmdMapEntry& e : app.GetCommandMap())
            if (e.first == ID_MEMORY_OVERVIEW)
                ++entries;
        EXPECT_EQ(entries, 1);
    }
    // Done after app has left its block, so the global pointer cannot stay on the destroyed
    // object.
    AfxSetApp(previous);
}
