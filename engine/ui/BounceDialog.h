// The track bounce dialog (command 32960 "&Trackbouncing (interner Mixdown)"): the range or the
// whole project, the maximum level, two mono files for the stereo-pair templates, 24-bit output
// in float mixing; OK stores the choices in the settings word Flags and bounces.
//
// GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

struct ProjektInfo;

inline constexpr unsigned IDD_TRACKBOUNCE = 129;
inline constexpr int IDC_BOUNCE_RANGE = 155;
inline constexpr int IDC_BOUNCE_WHOLE = 156;
inline constexpr int IDC_BOUNCE_MAXLEVEL = 204;
inline constexpr int IDC_BOUNCE_TWOMONO = 271;
inline constexpr int IDC_BOUNCE_24BIT = 327;
inline constexpr unsigned ID_TRACK_BOUNCE = 32960;

// Flags bits of the bounce.
inline constexpr uint32_t FlagBounceWhole = 0x20;
inline constexpr uint32_t FlagBounceMaxLevel = 0x10;
inline constexpr uint32_t FlagBounceTwoMono = 0x1000;

class CTrackBounceDialog : public CDialog {
public:
    CTrackBounceDialog(ProjektInfo* project, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
    // The choices OK took.
    bool Whole() const { return m_whole; }
    bool TwoMono() const { return m_twoMono; }
    bool Bits24() const { return m_bits24; }

private:
    ProjektInfo* m_project;
    bool m_whole = false;
    bool m_twoMono = false;
    bool m_bits24 = false;
};

// The command: the dialog, then the bounce (a range is needed unless the whole project is).
void RunTrackBounceDialog(ProjektInfo* project, CWnd* parent = nullptr);
