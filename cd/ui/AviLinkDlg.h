// "AVI / MIDI Verknüpfung" (IDD 135): the video or MIDI file linked to a project (or, from the
// record dialog, the global link), its switches, SMPTE offset and factor, and the three AVI
// sound-track transfers ("Hole Audio aus AVI...", "Ersetze Audio in origin. AVI...",
// "Erzeuge AVI/Audio Kopie...").
//
// The link is kept and its AVI's streams are taken into the project on OK; "Vorschau" plays the
// linked file from its start through the link's player (cd/ui/MediaPlayer.h), which every change
// of the file closes. GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>

struct ProjektInfo;

constexpr unsigned IDD_AVILINK = 135;
constexpr int IDC_AVI_FILE = 123;
constexpr int IDC_AVI_OFFSET = 101;
constexpr int IDC_AVI_FACTOR = 188;
constexpr int IDC_AVI_PLAYALONG = 184;
constexpr int IDC_AVI_RELOAD = 187;
constexpr int IDC_AVI_WINDOW = 190;
constexpr int IDC_AVI_NOSOUND = 185;
constexpr int IDC_AVI_TRACK = 191;
constexpr int IDC_AVI_FRAMES = 195;
constexpr int IDC_AVI_UNLINK = 113;
constexpr int IDC_AVI_BROWSE = 154;
constexpr int IDC_AVI_PREVIEW = 189;
constexpr int IDC_AVI_GETAUDIO = 192;
constexpr int IDC_AVI_REPLACE = 193;
constexpr int IDC_AVI_COPY = 194;

class CAviLinkDlg : public CDialog {
public:
    // project null: the global link.
    explicit CAviLinkDlg(ProjektInfo* project, int32_t rate, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;

    std::string m_File;
    uint32_t m_Flags = 0;
    int32_t m_Offset = 0;
    double m_Factor = 1.0;

private:
    void FileChanged();
    void Unlink();
    void Browse();
    void Toggle(int id, uint32_t flag);
    void SyncFileName();
    void Preview();
    void StopPreview();
    void CloseDevice();

    ProjektInfo* m_project;
    int32_t m_rate;
    bool m_filling = false;
};
DialogTemplate AviLinkDlgTemplate();

// 32972 on a project, and the record dialog's "Medien..." (null: the global link, its offset at
// `rate`, 44100 when 0). The result.
int EditVideoLink(ProjektInfo* project, CWnd* parent = nullptr, int32_t rate = 0);
