// "Resampling / Time Stretching / Pitch Shifting" (IDD 110): the parameter dialog of the
// resampling (17), pitch-shifting (16) and time-stretching (15) effects.
//
// The user picks the action, gives the change as a factor, in halftones, as a new length,
// duration or tempo (each field leaves the factor, and the factor rewrites the others), and the
// stretch method. Factors outside the action's limits are taken to the nearest limit; OK refuses
// a factor outside 0.1..50 or a tempo outside 1..1200 with the framework's message. "&Test"
// renders the first seconds of the range through the chosen engine and plays them, or replays
// the last render when nothing changed since.
//
// The values live in the resample globals (StretchFactor, ResampleActionGlobal,
// SpliceSegmentLength, CurrentResampleParams), shared with the engines and the DSP 4 dialog.
// GUI thread only.
#pragma once

#include "effects/ResampleKernels.h"
#include "platform/ui/Dialog.h"

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;

constexpr unsigned IDD_TIME_PITCH = 110;
constexpr int IDC_TP_FACTOR = 163;
constexpr int IDC_TP_HALFTONES = 164;
constexpr int IDC_TP_LENGTH_OLD = 165, IDC_TP_LENGTH_NEW = 166;
constexpr int IDC_TP_RATE_OLD = 167, IDC_TP_RATE_NEW = 168;
constexpr int IDC_TP_DURATION_OLD = 169, IDC_TP_DURATION_NEW = 170;
constexpr int IDC_TP_BPM_OLD = 177, IDC_TP_BPM_NEW = 178;
constexpr int IDC_TP_ACTION0 = 171;  // hidden
constexpr int IDC_TP_RESAMPLE = 172, IDC_TP_PITCH = 173, IDC_TP_STRETCH = 174;
constexpr int IDC_TP_SPLICE = 462, IDC_TP_SMOOTH = 463, IDC_TP_SOLO = 512;
constexpr int IDC_TP_BLOCKS = 464, IDC_TP_SEGMENT = 176, IDC_TP_GET_LENGTH = 175;  // hidden
constexpr int IDC_TP_ANTIALIAS = 466, IDC_TP_PLAY_ORIG = 465;                    // hidden
constexpr int IDC_TP_TEST = 3;
constexpr int IDC_TP_CALCULATE = 114;
constexpr int IDC_TP_RESET = 115;
constexpr int IDC_TP_HELP = 9;

DialogTemplate TimePitchDlgTemplate();

// The factor limits of an action and stretch method: actions 0 and 1 0.1..10, the others
// 0.2..50 with the phase vocoder and 0.5..2 with the splice stretch.
void TimePitchLimits(int32_t action, int32_t method, double* low, double* high);
// The effect type an action runs: 0 and 1 resampling (17), 2 pitch shifting (16), 3 time
// stretching (15).
int32_t TimePitchEffectType(int32_t action);

class CTimePitchDlg : public CDialog {
public:
    explicit CTimePitchDlg(ProjektInfo* project, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

    double m_Factor = 1.0;
    double m_BpmOld = 120.0;
    double m_BpmNew = 120.0;
    int32_t m_Action = RESAMPLE_PITCH;

private:
    // The factor taken to the current limits; with text the limit is written into the field.
    double Limit(double x, bool text);
    void Recalculate();
    void FactorFromHalftones();
    void FactorFromLength();
    void FactorFromDuration();
    void FactorFromBpm();
    void Reset();
    void SetAction(int32_t action);
    void SetMethod(int32_t method, int32_t block);
    void EnableByAction();
    void ShowMethod();
    void Store();
    void Test();
    void WriteFactor(double x);
    bool ReadDouble(int id, double* value) const;

    ProjektInfo* m_pProjekt;
    int32_t m_OldLength = 0;
    int32_t m_OldRate = 44100;
    int32_t m_OldDuration = 0;
    int32_t m_Method = 1;
    int32_t m_BlockIndex = 2;
    int32_t m_Segment = 1000;
};

// The dialog runner: 0 when cancelled, else the effect type to run (15, 16 or 17).
int RunTimePitchDlg(ProjektInfo* project, PlayListEntry* object);
