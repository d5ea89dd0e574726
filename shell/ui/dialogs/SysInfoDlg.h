// "System-Information" (CSystemInfoDialog, command 33057 in the help menu): the memory the
// program holds, the memory still available, open files, date and time, the free space of the
// drives and the operating system.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <QString>

#include <cstdint>
#include <ctime>

constexpr unsigned IDD_SYSTEM_INFO = 1544;

// The date and time as the dialog shows it: 24 characters ("Mon Dec 14 03:09:58 2026") and a
// line end.
QString SystemInfoDateText(std::time_t when);

// The operating-system line: "<system> <major>.<minor> (Build <build>)" from the version
// record the main frame fills (the running kernel when it is empty).
QString SystemInfoOsText();

// The memory the program may still get: the system's available memory (MemAvailable of
// /proc/meminfo), or -1 when it cannot be read.
int64_t AvailableSystemMemory();

class CSystemInfoDialog : public CDialog {
public:
    explicit CSystemInfoDialog(CWnd* parent = nullptr);
    bool OnInitDialog() override;
};

DialogTemplate SystemInfoTemplate();

// Command 33057: runs the dialog modally.
void SystemInfoCommand();
