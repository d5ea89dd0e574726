// The compressor and format dialogs of the codec export ("Wave mit &Codec...").
//
// "Audio Kompressor Auswahl" (IDD 332) lists the machine's audio encoders (sorted, with
// "<None>" for no compressor) in combo 483; "Kompressions Einstellungen" (IDD 355) lists the
// chosen encoder's formats as "%ld Hz, %ld Channels, %ld Bps". CodecDialogChooser runs both for
// the export (cd/media/MediaExport.h). GUI thread only.
#pragma once

#include "cd/media/MediaExport.h"
#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

struct ProjektInfo;

constexpr unsigned IDD_CODECSELECT = 332;
constexpr unsigned IDD_CODECFORMAT = 355;
constexpr int IDC_CODECLIST = 483;

// The compressor names the list leaves out, and those it selects first (earlier wins).
extern const char* const kExcludedCompressors[7];
extern const char* const kPreselectedCompressors[2];

// The list as the dialog fills it: sorted names with "<None>" (encoder "") among them, and
// the index to select (the first name matching the earliest preselected entry, else the first
// name after "<None>"). A typed extension other than "wav" ("mp3", "flac", "ogg", ...) selects
// the first compressor that writes that kind of file, when there is one.
struct CompressorList {
    std::vector<MediaEncoderEntry> cl_Entries; // in list order
    int cl_Selected = 0;
};
CompressorList BuildCompressorList(const std::vector<MediaEncoderEntry>& encoders,
                                   const std::string& extension = std::string());

class CCodecSelectDialog : public CDialog {
public:
    explicit CCodecSelectDialog(CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
    // The extension of the file being written (without the dot), for the preselection.
    std::string m_Extension;
    // The chosen encoder ("" for "<None>").
    std::string m_Chosen;
    CompressorList m_List;

private:
    void TakeSelection();
};
DialogTemplate CodecSelectDlgTemplate();

class CCodecFormatDialog : public CDialog {
public:
    explicit CCodecFormatDialog(CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
    std::vector<std::string> m_Texts;
    int m_Chosen = 0;
};
DialogTemplate CodecFormatDlgTemplate();

// The text of one format in the format list.
std::string CodecFormatText(const MediaEncoderFormat& format);

// Runs the selection dialog and, for an encoder with formats, the format dialog. Cancel in the
// selection means no compressor (PCM); Cancel in the format dialog takes the first format.
CodecChooser CodecDialogChooser(CWnd* parent = nullptr);

// Command 33518 on a project.
int ExportWithCodecCommand(ProjektInfo* project);
