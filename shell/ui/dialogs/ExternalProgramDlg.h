// "Sende WAV-Datei an ein anderes Program": confirms handing the project's WAV file to another
// program and lets the user set the program's path; SendToExternalProgram runs the whole step
// (the program gets its arguments as a vector, never through a shell).
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

struct ProjektInfo;

inline constexpr unsigned IDD_SEND_TO_PROGRAM = 202;

class CSendToProgramDialog : public CDialog {
public:
    explicit CSendToProgramDialog(const char* program, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;

    QString m_program;
};

// Commands 33195 and 33204: program is the buffer of the setting ExternalProgramName1 or 2
// (SettingsPathMax bytes).
void SendToExternalProgram(ProjektInfo* project, char* program);
