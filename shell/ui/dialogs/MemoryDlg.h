// "Speicherübersicht" (CMemoryInfoDialog, Ctrl+Shift+I): the allocator's byte counter of every
// memory type with their sum, the open files and the free space of the drives. Before it
// opens, every open project record is checked for consistency (CheckProjectInfos) and each
// broken rule is shown in a message box; nothing is repaired, the dialog opens in any case.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <QStringList>

constexpr unsigned IDD_MEMORY_INFO = 143;

// Controls of the memory overview and the system information.
constexpr int IDC_MEM_SUM = 217;
constexpr int IDC_MEM_OPENFILES = 221;
constexpr int IDC_MEM_SYSTEM = 222;
constexpr int IDC_MEM_DATETIME = 223;
constexpr int IDC_MEM_TASKS = 224;
constexpr int IDC_MEM_RESOURCES = 225;
constexpr int IDC_MEM_DRIVES = 226;
constexpr int IDC_MEM_TASKS_LABEL = 292;
constexpr int IDC_MEM_RESOURCES_LABEL = 293;
constexpr int IDC_MEM_OS = 322;

// Checks every open wave project and VIP record and reports each broken rule ("PIError in
// %s\n%s" with the project's name) or a negative list count. Returns 1.
int CheckProjectInfos();

// One line per drive whose free space can be asked, at most twelve, in drive order: the
// mount point, ": ", the free bytes in groups of three and " (CD-ROM)" for an optical drive.
QStringList DriveListLines();

class CMemoryInfoDialog : public CDialog {
public:
    explicit CMemoryInfoDialog(CWnd* parent = nullptr);
    bool OnInitDialog() override;
};

DialogTemplate MemoryInfoTemplate();

// Memory overview command (32975): runs the dialog modally.
void MemoryOverviewCommand();
