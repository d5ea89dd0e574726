// The layout of headerless sample data being imported ("Import-Format"): one of five sample
// formats, mono or stereo, and whether the new project is held in RAM or on the hard disk. The
// answer is the layout word of the store's raw import (store/OpenFiles.h: the format in the low
// bits, RAW_STEREO, RAW_RAM).
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>

constexpr unsigned IDD_RAW_IMPORT = 156;
// The five formats in the order of the layout word's format field.
constexpr int IDC_RAW_FORMATS[5] = {1001, 1002, 1003, 1004, 1005};
constexpr int IDC_RAW_MONO = 1006;
constexpr int IDC_RAW_STEREO = 1007;
constexpr int IDC_RAW_HD = 1008;
constexpr int IDC_RAW_RAM = 1009;

class CRawImportDialog : public CDialog {
public:
    // word: the layout to show (a format outside the five shows the first).
    explicit CRawImportDialog(int32_t word, CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;
    // The layout word of the buttons as they stand after OK.
    int32_t Word() const;

    int m_Format = 0;
    int m_Channels = 0; // 0 mono, 1 stereo
    int m_Storage = 0;  // 0 HD, 1 RAM
};
DialogTemplate RawImportDialogTemplate();

// Runs the dialog with `preselect` shown; the confirmed layout word, or -1 when cancelled.
int32_t RunRawImportDialog(int32_t preselect, CWnd* parent = nullptr);
