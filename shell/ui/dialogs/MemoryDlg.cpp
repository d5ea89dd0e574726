/*
 * Shows the memory counters, the open file count and the free space of the drives, and checks the
 * open projects' records on the way. The table kMemoryRows drives both halves: MemoryInfoTemplate
 * lays out a line per row, and OnInitDialog fills the same control ids. CheckProjectInfos reports
 * through message boxes before the figures are read. Nothing is refreshed afterwards; the dialog
 * is a snapshot.
 */
#include "shell/ui/dialogs/MemoryDlg.h"

#include "platform/Drives.h"
#include "shell/ProjektTitle.h"
#include "store/Alloc.h"
#include "store/FilePrim.h"
#include "store/Messages.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"

#include <QListWidget>

#include <cstdio>

namespace {

// type is the index given to GetMemTypeBytes, and control must be unique in the dialog, since the
// figure is written by that id.
struct MemoryRow {
    const char* label;
    int control;
    int type; // -1: the sum
};

// The counters in the order the dialog lists them.
constexpr MemoryRow kMemoryRows[] = {
    {"Base", 206, 0},      {"PLE", 207, 1},        {"PLE Pool", 209, 2}, {"BE", 218, 3},
    {"BE POOL", 219, 4},   {"PE", 208, 5},         {"Pages", 213, 6},    {"PI", 211, 7},
    {"SI", 210, 8},        {"FSI", 220, 9},        {"Pointer", 212, 10}, {"Blocks", 214, 11},
    {"Temporär", 215, 12}, {"Buffer", 216, 13},    {"wHdr/inst", 223, 14},
    {"Summe", IDC_MEM_SUM, -1},
};

constexpr int kMaxDriveLines = 12; // as many as the drives C: to N: of the original list

void ReportProjektError(const ProjektInfo* p, const char* text)
{
    char message[1000];
    std::snprintf(message, sizeof message, "PIError in %s\n%s", p->pi_Name, text);
    MsgBoxText(message);
}

// The tests are independent, so one bad value can raise several boxes: pi_Mode 0 with
// ri_EndChannel 0 fails both the pi_Mode<=0 test and the end channel test, as 0 > -1. The upper
// limit of pi_Mode differs between the two project lists and is left to the caller.
void CheckProjektRecord(const ProjektInfo* p)
{
    const RangeInfo& r = p->pi_RangeInfo;
    if (p->pi_Mode <= 0)
        ReportProjektError(p, "pi_Mode<=0");
    if (r.ri_Right < r.ri_Left)
        ReportProjektError(p, "pi_RangeInfo.ri_Left>pi_RangeInfo.ri_Right");
    if (r.ri_Left < 0)
        ReportProjektError(p, "pi_RangeInfo.ri_Left<0");
    if (r.ri_EndChannel < r.ri_StartChannel)
        ReportProjektError(p, "pi_RangeInfo.ri_StartChannel>pi_RangeInfo.ri_EndChannel");
    if (r.ri_StartChannel < -1)
        ReportProjektError(p, "pi_RangeInfo.ri_StartChannel<-1");
    // Channels count from 0: with pi_Mode 2 the last valid end channel is 1.
    if (r.ri_EndChannel > p->pi_Mode - 1)
        ReportProjektError(p, "pi_RangeInfo.ri_EndChannel>pi_Mode-1");
    if (p->pi_Displays <= 0)
        ReportProjektError(p, "pi_Displays<1");
    if (p->pi_Displays > 3)
        ReportProjektError(p, "pi_Displays>3");
    // A broken section count must not lead the check itself past the three sections.
    const int sections = p->pi_Displays > 3 ? 3 : p->pi_Displays;
    for (int i = 0; i < sections; ++i)
        if (p->pi_VisibleEndChannels[i] < p->pi_VisibleStartChannels[i])
            ReportProjektError(p, "pi_VisibleStartChannels>pi_VisibleEndChannels");
}

} // namespace

// Goes through both project lists and only reports; a finding neither stops the walk nor changes a
// record. The result is 1 in every case, also without SysBase, so it tells nothing about what was
// found.
int CheckProjectInfos()
{
    if (!SysBase)
        return 1;
    if (SysBase->sb_ProjektCount < 0)
        MsgBoxText("sb_Projekts<0");
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
        CheckProjektRecord(p);
        if (p->pi_Mode > 2)
            ReportProjektError(p, "pi_Mode>2");
    }
    if (SysBase->sb_PLProjektCount < 0)
        MsgBoxText("sb_PLProjekts<0");
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_PLProjekts)) {
        CheckProjektRecord(p);
        if (p->pi_Mode >= 1000)
            ReportProjektError(p, "pi_Mode>999");
    }
    return 1;
}

QStringList DriveListLines()
{
    QStringList lines;
    for (const DriveInfo& drive : GetDrives()) {
        // The limit counts lines, not drives, so a drive left out below for unknown free space
        // takes no place.
        if (lines.size() >= kMaxDriveLines)
            break;
        const uint64_t free = GetDriveFreeBytes(drive.dv_MountPoint.c_str());
        if (free == DriveFreeUnknown)
            continue;
        QString line = QString::fromStdString(drive.dv_MountPoint) + ": "
                       + QString::fromStdString(GroupThousands(static_cast<int64_t>(free)));
        if (drive.dv_Optical)
            line += " (CD-ROM)";
        lines << line;
    }
    return lines;
}

DialogTemplate MemoryInfoTemplate()
{
    DialogTemplate t;
    t.id = IDD_MEMORY_INFO;
    t.caption = QString::fromUtf8("Speicherübersicht");
    t.cx = 230;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // y runs down the dialog in steps of 10: the 16 table rows start at 7 to 157, the open files
    // line lands at 167, the drive list at 209 and the button at 265, which makes the height 286.
    // A new table row moves all of this by itself.
    int y = 7;
    for (const MemoryRow& row : kMemoryRows) {
        t.items.push_back({DlgControl::Label, -1, QString::fromUtf8(row.label), 7, y, 60, 8});
        t.items.push_back({DlgControl::LabelRight, row.control, QString(), 70, y, 80, 8});
        y += 10;
    }
    t.items.push_back({DlgControl::Label, -1, QString::fromUtf8("Offene Dateien:"), 7, y, 60, 8});
    t.items.push_back({DlgControl::LabelRight, IDC_MEM_OPENFILES, QString(), 70, y, 80, 8});
    y += 10;
    t.items.push_back({DlgControl::Label, -1, QString::fromUtf8("Systemspeicher:"), 7, y, 60, 8});
    t.items.push_back({DlgControl::LabelRight, IDC_MEM_SYSTEM, QString(), 70, y, 80, 8});
    y += 10;
    t.items.push_back({DlgControl::Label, IDC_MEM_RESOURCES_LABEL, QString::fromUtf8("Resourcen:"),
                       7, y, 60, 8});
    t.items.push_back({DlgControl::LabelRight, IDC_MEM_RESOURCES, QString(), 70, y, 80, 8});
    y += 10;
    t.items.push_back({DlgControl::Label, IDC_MEM_TASKS_LABEL, QString::fromUtf8("Anzahl Tasks:"),
                       7, y, 60, 8});
    t.items.push_back({DlgControl::LabelRight, IDC_MEM_TASKS, QString(), 70, y, 80, 8});
    y += 12;
    t.items.push_back({DlgControl::ListBox, IDC_MEM_DRIVES, QString(), 7, y, 216, 50});
    y += 56;
    t.items.push_back({DlgControl::DefPushButton, IDOK, QString::fromUtf8("Weiter"), 90, y, 50, 14});
    t.cy = y + 21;
    return t;
}

CMemoryInfoDialog::CMemoryInfoDialog(CWnd* parent) : CDialog(MemoryInfoTemplate(), parent) {}

bool CMemoryInfoDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CheckProjectInfos();
    for (const MemoryRow& row : kMemoryRows) {
        // The sum comes from its own call, not from adding up the rows shown above it.
        const int64_t bytes = row.type < 0 ? GetMemTotalBytes() : GetMemTypeBytes(row.type);
        SetDlgItemText(row.control, QString::fromStdString(GroupThousands(bytes)));
    }
    SetDlgItemText(IDC_MEM_OPENFILES, QString::number(OpenFileCount));
    // These two lines get no figures; hiding them keeps their space empty, since the positions
    // below are fixed in the template.
    ShowDlgItem(IDC_MEM_RESOURCES_LABEL, false);
    ShowDlgItem(IDC_MEM_RESOURCES, false);
    ShowDlgItem(IDC_MEM_TASKS_LABEL, false);
    ShowDlgItem(IDC_MEM_TASKS, false);
    if (QListWidget* list = GetListBox(IDC_MEM_DRIVES))
        list->addItems(DriveListLines());
    return true;
}

void MemoryOverviewCommand()
{
    CMemoryInfoDialog dialog;
    dialog.DoModal();
}
