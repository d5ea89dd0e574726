/*
 * Takes one snapshot of memory, open files, time, drives and system version and shows it in a
 * modal dialog. SystemInfoTemplate lays out the controls, and OnInitDialog fills them once from
 * the helpers, so nothing refreshes while the dialog is open. The helpers keep no state and work
 * without the dialog.
 */
#include "shell/ui/dialogs/SysInfoDlg.h"

#include "shell/ProjektTitle.h"
#include "platform/ui/WinApp.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/dialogs/MemoryDlg.h"
#include "store/Alloc.h"
#include "store/FilePrim.h"

#include <QListWidget>

#include <sys/utsname.h>

#include <cstdio>
#include <fstream>
#include <string>

QString SystemInfoDateText(std::time_t when)
{
    struct tm local = {};
    localtime_r(&when, &local);
    char text[64];
    // The fixed 24-character form with its line end, as the C library's asctime writes it.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The names come from the tables above, so the text does not follow the locale. The day is
    // padded to three places and tm_year counts from 1900: 126 gives 2026.
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[local.tm_wday % 7],
                  months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, 1900 + local.tm_year);
    return QString::fromLatin1(text);
}

QString SystemInfoOsText()
{
    std::string system = "Linux";
    unsigned major = OsVersion.ov_Major;
    unsigned minor = OsVersion.ov_Minor;
    unsigned build = OsVersion.ov_Build;
    struct utsname u;
    if (::uname(&u) == 0) {
        system = u.sysname;
        // Only the numbers depend on the version record; the system name comes from uname whenever
        // that succeeds. A release of "6.8.0-45" yields 6, 8 and 0, and parts that do not parse
        // keep their earlier values.
        if (!OsVersion.ov_Name[0])
            std::sscanf(u.release, "%u.%u.%u", &major, &minor, &build);
    }
    char text[200];
    std::snprintf(text, sizeof text, "%s %u.%u (Build %u)", system.c_str(), major, minor,
                  build & 0xFFFF);
    return QString::fromUtf8(text);
}

int64_t AvailableSystemMemory()
{
    std::ifstream in("/proc/meminfo");
    std::string key;
    long long kilobytes = 0;
    std::string unit;
    while (in >> key >> kilobytes) {
        // Eats the rest of the line, unit included, so that the next read starts at a key. The
        // figure is in units of 1024 bytes.
        std::getline(in, unit);
        if (key == "MemAvailable:")
            return static_cast<int64_t>(kilobytes) * 1024;
    }
    return -1;
}

DialogTemplate SystemInfoTemplate()
{
    DialogTemplate t;
    t.id = IDD_SYSTEM_INFO;
    t.caption = QString::fromUtf8("System-Information");
    t.cx = 240;
    t.style = DLG_SYSMENU | DLG_CENTER;
    struct Row {
        const char* label;
        int labelId;
        int control;
    } rows[] = {
        {"Zubrano:", -1, IDC_MEM_SUM},
        {"Systemspeicher:", -1, IDC_MEM_SYSTEM},
        {"Resourcen:", IDC_MEM_RESOURCES_LABEL, IDC_MEM_RESOURCES},
        {"Anzahl Tasks:", IDC_MEM_TASKS_LABEL, IDC_MEM_TASKS},
        {"Offene Dateien:", -1, IDC_MEM_OPENFILES},
        {"Datum/ Uhrzeit:", -1, IDC_MEM_DATETIME},
    };
    // Six rows of 10 units take y from 7 to 67; the list then lies at 69, the system line at 123,
    // the button at 137, and the height becomes 158.
    int y = 7;
    for (const Row& row : rows) {
        t.items.push_back({DlgControl::Label, row.labelId, QString::fromUtf8(row.label), 7, y, 60, 8});
        t.items.push_back({DlgControl::Label, row.control, QString(), 70, y, 163, 8});
        y += 10;
    }
    y += 2;
    t.items.push_back({DlgControl::ListBox, IDC_MEM_DRIVES, QString(), 7, y, 226, 50});
    y += 54;
    t.items.push_back({DlgControl::Label, IDC_MEM_OS, QString(), 7, y, 226, 8});
    y += 14;
    t.items.push_back({DlgControl::DefPushButton, IDOK, QString::fromUtf8("Weiter"), 95, y, 50, 14});
    t.cy = y + 21;
    return t;
}

CSystemInfoDialog::CSystemInfoDialog(CWnd* parent) : CDialog(SystemInfoTemplate(), parent) {}

bool CSystemInfoDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_MEM_SUM, QString::fromStdString(GroupThousands(GetMemTotalBytes())));
    const int64_t available = AvailableSystemMemory();
    SetDlgItemText(IDC_MEM_SYSTEM,
                   available < 0 ? QString() : QString::fromStdString(GroupThousands(available)));
    // The two rows are hidden, not removed, so the rows below keep their places.
    ShowDlgItem(IDC_MEM_RESOURCES_LABEL, false);
    ShowDlgItem(IDC_MEM_RESOURCES, false);
    ShowDlgItem(IDC_MEM_TASKS_LABEL, false);
    ShowDlgItem(IDC_MEM_TASKS, false);
    SetDlgItemText(IDC_MEM_OPENFILES, QString::number(OpenFileCount));
    SetDlgItemText(IDC_MEM_DATETIME, SystemInfoDateText(std::time(nullptr)));
    if (QListWidget* list = GetListBox(IDC_MEM_DRIVES))
        list->addItems(DriveListLines());
    SetDlgItemText(IDC_MEM_OS, SystemInfoOsText());
    return true;
}

void SystemInfoCommand()
{
    CSystemInfoDialog dialog;
    dialog.DoModal();
}
