/*
 * Records from one input or from several devices, shows time, space and levels meanwhile, and asks
 * whether a take is kept. The record dialog works on unit 0 of AIUTable: the unit is opened, its
 * files are created, it is started, buffer callbacks report progress, and ending stops it, asks,
 * finishes the take and closes the unit, in that order. The monitor uses the same unit, so it must
 * be closed before a take and is reopened only if ResumeMonitor asks for it. The multi-device
 * dialogs watch units that were started before they opened, and stop them on closing. Buffer
 * callbacks run inside the driver's pump, so anything that may open a question is queued with a
 * zero timer.
 */
#include "edit/ui/RecordDlg.h"

#include "edit/EditHooks.h"
#include "engine/play/PlayParticipants.h"
#include "engine/ui/ScopeDialog.h"

#include <QComboBox>
#include <QPainter>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "edit/MultiRecord.h"
#include "edit/RecordTakes.h"
#include "store/MediaLink.h"
#include "engine/EngineState.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/display/PositionText.h"
#include "engine/record/RecordWrite.h"
#include "engine/sync/Partners.h"
#include "engine/sync/Sync.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "platform/ProgramEnding.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/RecordCopy.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/SystemBase.h"

namespace {

constexpr int IdsVipNeedsArmedTrack = 61385;
constexpr int IdsAbortWithEscape = 61229;
constexpr int IdsMarkerButton = 61227;
constexpr uint32_t FlagPreload = 0x4000;
// The next two are bits of a track's si_TrackFlags, while this one is a bit of Settings.Flags.
constexpr uint32_t TrackArmed = 0x100;
constexpr uint32_t TrackRam = 0x20000000;
constexpr int32_t MonitorFrames = 4096;

CRecordDlg* gActiveRecordDialog = nullptr;
// In milliseconds, one hour at first. It lives outside the dialog, so a changed time is still
// there when the dialog opens again.
int32_t gAutoStopMs = 3600000;
// In samples, unlike the time above: 158760000 / 44100 = 3600 seconds, one hour at 44100 Hz, but
// 3307.5 seconds in a 48000 Hz project.
int32_t gMultiAutoStop = 158760000;
constexpr int IdsChangeHdFolder = 687;
constexpr int IdsVipFilter = 61264;
constexpr int IdsContinue = 61247;
constexpr int IdsCancel = 61368;

struct RateRadio {
    int id;
    int32_t rate;
};
constexpr RateRadio kRateRadios[] = {
    {IDC_REC_RATE22, 22050}, {IDC_REC_RATE32, 32000}, {IDC_REC_RATE44, 44100}, {IDC_REC_RATE48, 48000},
    {IDC_REC_RATE88, 88200}, {IDC_REC_RATE96, 96000}, {IDC_REC_RATE11, 11025}, {IDC_REC_RATE16, 16000},
};
// Settings.RecordSamplingrate stores an index into this table, so reordering it would change the
// meaning of stored settings. The rates 11025 and 16000 have radios but no index here.
constexpr int32_t kPresetRates[] = {22050, 32000, 44100, 48000, 88200, 96000};

// Segment thresholds on the 16-bit scale, lowest segment first.
const int32_t* MeterThresholds()
{
    static int32_t table[20];
    static bool built = false;
    if (!built) {
        // Each k gives the threshold 32768 * 10^-k, so one unit of k is 20 dB: 3.5 is -70 dB, 1 is
        // -20 dB (3276), 0.075 is -1.5 dB. The values must fall from left to right, because
        // MeterSegments relies on rising thresholds. The bottom entry and the top two are set by
        // hand.
        const double k[17] = {3.5, 3, 2.75, 2.5, 2.25, 2, 1.75, 1.5, 1.25, 1, 0.75, 0.5, 0.4, 0.3, 0.225, 0.15, 0.075};
        table[0] = 0;
        for (int i = 0; i < 17; ++i)
            table[i + 1] = static_cast<int32_t>(32768.0 * std::pow(10.0, -k[i]));
        table[18] = 32760;
        table[19] = 32767;
        built = true;
    }
    return table;
}

// Segments count from 0 at the bottom: 0 to 10 are green, 11 to 17 yellow, 18 orange and 19 red.
// Unlit ones are grey, a lighter grey in the yellow zone.
QColor SegmentColour(int segment, bool lit)
{
    // The red part sits in the lowest byte, so 0x0080FF is red 255, green 128, blue 0, not a blue.
    auto rgb = [](uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); };
    if (segment <= 10)
        return rgb(lit ? 0x00FF00 : 0x404040);
    if (segment <= 17)
        return rgb(lit ? 0x00FFFF : 0x808080);
    if (segment == 18)
        return rgb(lit ? 0x0080FF : 0x404040);
    return rgb(lit ? 0x0000FF : 0x404040);
}

// Hidden controls share places with others: the 11025 and 16000 Hz radios lie on each other, and
// the monitor button lies on the monitor check box. Showing one of them needs a new place for it.
DialogTemplate RecordTemplate()
{
    DialogTemplate t;
    t.id = IDD_RECORD;
    t.caption = QString::fromUtf8("Aufnahme-Parameter");
    t.cx = 330;
    t.cy = 236;
    t.style = DLG_SYSMENU;
    auto Q = [](const char* s) { return QString::fromUtf8(s); };
    t.items = {
        {DlgControl::GroupBox, -1, Q("Samplerate"), 7, 5, 92, 112, 0},
        {DlgControl::RadioButton, IDC_REC_RATE22, Q("22050 Hz"), 13, 16, 80, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_REC_RATE32, Q("32000 Hz"), 13, 28, 80, 10, 0},
        {DlgControl::RadioButton, IDC_REC_RATE44, Q("44100 Hz"), 13, 40, 80, 10, 0},
        {DlgControl::RadioButton, IDC_REC_RATE48, Q("48000 Hz"), 13, 52, 80, 10, 0},
        {DlgControl::RadioButton, IDC_REC_RATE88, Q("88200 Hz"), 13, 64, 80, 10, 0},
        {DlgControl::RadioButton, IDC_REC_RATE96, Q("96000 Hz"), 13, 76, 80, 10, 0},
        {DlgControl::RadioButton, IDC_REC_RATE11, Q("11025 Hz"), 13, 88, 80, 10, DS_HIDDEN},
        {DlgControl::RadioButton, IDC_REC_RATE16, Q("16000 Hz"), 13, 88, 80, 10, DS_HIDDEN},
        {DlgControl::Edit, IDC_REC_RATEFIELD, QString(), 13, 98, 50, 12, DS_GROUP},
        {DlgControl::GroupBox, -1, Q("Kanäle"), 104, 5, 92, 50, 0},
        {DlgControl::RadioButton, IDC_REC_MONO, Q("Mo&no"), 110, 16, 80, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_REC_STEREO2, Q("Stereo (&L && R)"), 110, 28, 80, 10, DS_HIDDEN},
        {DlgControl::RadioButton, IDC_REC_STEREO, Q("Stereo (in &1)"), 110, 40, 80, 10, 0},
        {DlgControl::GroupBox, -1, Q("Speicher"), 104, 58, 92, 34, 0},
        {DlgControl::RadioButton, IDC_REC_HD, Q("&HD"), 110, 69, 40, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_REC_RAM, Q("RAM"), 152, 69, 40, 10, 0},
        {DlgControl::RadioButton, IDC_REC_16BIT, Q("16 Bit"), 110, 80, 40, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_REC_24BIT, Q("24 Bit"), 152, 80, 40, 10, 0},
        {DlgControl::CheckBox, IDC_REC_WAVFORMAT, Q("&Wave Format"), 104, 96, 92, 10, DS_GROUP},
        {DlgControl::CheckBox, IDC_REC_PRELOAD, Q("Preload"), 104, 107, 92, 10, DS_GROUP},
        {DlgControl::CheckBox, IDC_REC_TO44100, Q("Resamp. to 44.1"), 104, 118, 92, 10, DS_GROUP},
        {DlgControl::CheckBox, IDC_REC_PLAYALONG, Q("Play"), 104, 129, 92, 10, DS_GROUP},
        {DlgControl::CheckBox, IDC_REC_VIPOBJECTS, Q("Erzeuge &VIP Objekt"), 104, 140, 92, 10, DS_GROUP},
        {DlgControl::ComboDropList, IDC_REC_DEVICE, QString(), 7, 122, 92, 80, DS_GROUP},
        {DlgControl::PushButton, IDC_REC_CAPS, Q("Dev."), 7, 138, 30, 13, 0},
        {DlgControl::PushButton, IDC_REC_MEDIA, Q("Medien..."), 40, 138, 59, 13, DS_DISABLED},
        {DlgControl::PushButton, IDC_REC_WAVENAME, Q("HDP Name"), 7, 156, 50, 13, 0},
        {DlgControl::Edit, IDC_REC_WAVEPATH, QString(), 60, 156, 200, 13, DS_READONLY},
        {DlgControl::PushButton, IDC_REC_VIPNAME, Q("VIP Name"), 7, 172, 50, 13, 0},
        {DlgControl::Edit, IDC_REC_VIPPATH, QString(), 60, 172, 200, 13, DS_READONLY},
        {DlgControl::Label, -1, Q("Offset:"), 7, 190, 30, 8, 0},
        {DlgControl::Edit, IDC_REC_OFFSET, QString(), 40, 188, 50, 12, 0},
        {DlgControl::CheckBox, IDC_REC_AUTOSTOP, Q("Auto-Stop"), 7, 206, 50, 10, DS_GROUP},
        {DlgControl::Edit, IDC_REC_AUTOSTOPTIME, QString(), 60, 205, 60, 12, 0},
        {DlgControl::Label, IDC_REC_TIME, Q("00:00:00"), 202, 8, 70, 12, 0},
        {DlgControl::Label, IDC_REC_FREE, QString(), 202, 22, 120, 10, 0},
        {DlgControl::Custom, IDC_REC_METER_LEFT, QString(), 280, 40, 18, 110, 0},
        {DlgControl::Custom, IDC_REC_METER_RIGHT, QString(), 302, 40, 18, 110, 0},
        {DlgControl::CheckBox, IDC_REC_MONITOR, Q("&Monitor"), 202, 40, 70, 10, DS_GROUP},
        {DlgControl::PushButton, IDC_REC_MONITOR_BUTTON, Q("Monitor"), 202, 40, 70, 10, DS_HIDDEN},
        {DlgControl::PushButton, IDC_REC_RESETPEAKS, Q("Reset Pk."), 202, 54, 70, 13, 0},
        {DlgControl::PushButton, IDC_REC_OSCI, Q("Oszi/Korrel"), 202, 70, 70, 13, 0},
        {DlgControl::PushButton, IDC_REC_MARKER, Q("Marker 1"), 202, 86, 70, 13, 0},
        {DlgControl::Edit, IDC_REC_MARKERTEXT, QString(), 202, 102, 70, 12, 0},
        {DlgControl::PushButton, IDC_REC_RECORD, Q("&Aufnahme"), 202, 126, 70, 16, DS_GROUP},
        {DlgControl::PushButton, IDC_REC_STOP, Q("&Stop "), 202, 146, 70, 16, 0},
        {DlgControl::DefPushButton, IDOK, Q("OK"), 202, 192, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, Q("Abbruch"), 262, 192, 58, 14, 0},
    };
    return t;
}

// The cancel button carries the caption "Löschen", so closing this dialog with IDCANCEL means that
// the take is discarded, not that the question is put off.
DialogTemplate DoneTemplate()
{
    DialogTemplate t;
    t.id = IDD_RECORDDONE;
    t.caption = QString::fromUtf8("Aufnahme beendet");
    t.cx = 200;
    t.cy = 96;
    t.style = DLG_SYSMENU | DLG_CENTER;
    auto Q = [](const char* s) { return QString::fromUtf8(s); };
    const TimeFieldIds& f = TimeFieldsFirst;
    t.items = {
        {DlgControl::Label, -1, Q("Samples:"), 7, 9, 36, 8, 0},
        {DlgControl::Edit, f.samples, QString(), 46, 7, 50, 12, 0},
        {DlgControl::Label, -1, Q("ms:"), 102, 9, 30, 8, 0},
        {DlgControl::Edit, f.milliseconds, QString(), 136, 7, 56, 12, 0},
        {DlgControl::Label, -1, Q("SMPTE:"), 7, 27, 36, 8, 0},
        {DlgControl::Edit, f.timeCode, QString(), 46, 25, 50, 12, 0},
        {DlgControl::Label, -1, Q("Takt:"), 102, 27, 30, 8, 0},
        {DlgControl::Edit, f.bars, QString(), 136, 25, 56, 12, 0},
        {DlgControl::CheckBox, 296, Q("Aufnahme normalisieren"), 7, 45, 150, 10, DS_HIDDEN},
        {DlgControl::Label, IDC_RECDONE_LENGTH, QString(), 7, 47, 186, 10, 0},
        {DlgControl::DefPushButton, IDOK, Q("O.K."), 30, 72, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, Q("Löschen"), 120, 72, 50, 14, 0},
    };
    return t;
}

DialogTemplate CapsTemplate()
{
    DialogTemplate t;
    t.id = IDD_RECORDCAPS;
    t.caption = QString::fromUtf8("Möglichkeiten Aufnahme");
    t.cx = 230;
    t.cy = 140;
    t.style = DLG_SYSMENU | DLG_CENTER;
    auto Q = [](const char* s) { return QString::fromUtf8(s); };
    t.items = {
        {DlgControl::Label, 209, QString(), 7, 7, 216, 10, 0},
        {DlgControl::Label, 210, QString(), 7, 19, 60, 10, 0},
        {DlgControl::Label, 213, QString(), 70, 19, 60, 10, 0},
        {DlgControl::Label, 215, QString(), 133, 19, 60, 10, 0},
        {DlgControl::Label, -1, Q("11 kHz"), 70, 34, 45, 8, 0},
        {DlgControl::Label, -1, Q("22 kHz"), 120, 34, 45, 8, 0},
        {DlgControl::Label, -1, Q("44.1 kHz"), 170, 34, 50, 8, 0},
        {DlgControl::Label, -1, Q("8 Bit Mono"), 7, 46, 60, 8, 0},
        {DlgControl::Label, -1, Q("8 Bit Stereo"), 7, 58, 60, 8, 0},
        {DlgControl::Label, -1, Q("16 Bit Mono"), 7, 70, 60, 8, 0},
        {DlgControl::Label, -1, Q("16 Bit Stereo"), 7, 82, 60, 8, 0},
        {DlgControl::DefPushButton, IDOK, Q("OK"), 90, 118, 50, 14, DS_GROUP},
    };
    // Indexed by rate column, then by format row in the order of the row captions.
    // CRecordCapsDlg::OnInitDialog holds the same table to set the checks, so both must change
    // together. Column 2, row 3 is box 136 at x = 175, y = 81.
    const int columns[3][4] = {{125, 126, 127, 128}, {129, 130, 131, 132}, {148, 149, 135, 136}};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            t.items.push_back({DlgControl::CheckBox, columns[c][r], QString(), 75 + 50 * c, 45 + 12 * r, 12, 10, DS_DISABLED});
    return t;
}

// The first armed track of a VIP, -1 when none.
int32_t FirstArmedTrack(ProjektInfo* vip)
{
    // Counts the tracks along the list, so the result is a position that GetProjektSample and
    // ru_Track take, not a track number stored anywhere. Callers that need some track turn the -1
    // into 0 with std::max.
    int32_t index = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        if (track->si_TrackFlags & TrackArmed)
            return index;
        ++index;
    }
    return -1;
}

// Looks for the address in the list of open projects and never reads through p. That makes it
// usable for a pointer whose project may have been closed in the meantime.
bool IsOpenWave(const ProjektInfo* p)
{
    if (!p || !SysBase)
        return false;
    for (ProjektInfo* q : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        if (q == p)
            return true;
    return false;
}

// The same test by address as IsOpenWave, on the list of open VIPs.
bool IsOpenVip(const ProjektInfo* p)
{
    if (!p || !SysBase)
        return false;
    for (ProjektInfo* q : ListItems<ProjektInfo>(SysBase->sb_PLProjekts))
        if (q == p)
            return true;
    return false;
}

RU* Unit0()
{
    return &AIUTable[0];
}

} // namespace

// ---- Meter --------------------------------------------------------------------------------

int MeterSegments(int32_t level)
{
    // Counts the thresholds the level has reached: 0 or less gives 0, 5 gives 1 because only the
    // threshold 0 is reached, 32760 gives 19 and 32767 gives 20.
    const int32_t* t = MeterThresholds();
    if (level <= 0)
        return 0;
    int n = 0;
    // The thresholds rise, so the last match is the highest one and its index plus 1 is the number
    // of lit segments.
    for (int i = 0; i < 20; ++i)
        if (level >= t[i])
            n = i + 1;
    return n;
}

RecordMeter::RecordMeter(QWidget* parent) : QWidget(parent)
{
    // Qt then does not clear the background before painting, so paintEvent has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RecordMeter::SetLevel(int32_t level)
{
    // The bar jumps up at once and sinks by the factor m_fall per call: with 0.8, a level of 30000
    // followed by silence shows 24000, then 19200. Working in double keeps small steps from being
    // lost to rounding.
    m_level = std::max(static_cast<double>(std::clamp(level, 0, 32767)), m_level * m_fall);
    const int lit = MeterSegments(static_cast<int32_t>(m_level));
    m_peak = std::max(m_peak, lit);
    // Repaints only when the number of segments changes, as this runs for each buffer.
    if (lit != m_lit) {
        m_lit = lit;
        update();
    }
}

void RecordMeter::Reset(bool peaks, int32_t frames)
{
    m_level = 0.0;
    m_lit = 0;
    if (peaks)
        m_peak = 0;
    // The fall factor is 0.8 per 1024 frames, so the bar sinks equally fast whatever the buffer
    // size: 1024 frames give 0.8, 4096 give 0.8^4 = 0.41. The caller must therefore pass the size
    // of the buffers that will feed SetLevel; values below 1 count as 1.
    m_fall = std::pow(0.8, std::max(frames, 1) / 1024.0);
    update();
}

void RecordMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const int h = height();
    // A height of 200 gives segments of 10 pixels, of which 9 are painted and 1 stays black as a
    // gap. The minimum of 2 keeps at least one painted pixel per segment in a very low widget.
    const int segment = std::max(h / 20, 2);
    for (int i = 0; i < 20; ++i) {
        const int top = h - (i + 1) * segment;
        // m_peak is a count, so the held peak is the segment with index m_peak - 1. It is lit
        // alone above the bar, and a peak of 0 lights nothing.
        const bool lit = i < m_lit || (m_peak > 0 && i == m_peak - 1);
        p.fillRect(QRect(0, top, width(), segment - 1), SegmentColour(i, lit));
    }
}

// ---- Record dialog ------------------------------------------------------------------------

CRecordDlg::CRecordDlg(ProjektInfo* project, CWnd* parent)
    : CDialog(RecordTemplate(), parent), m_project(project)
{
    const int32_t preset = Settings.RecordSamplingrate;
    // A stored index outside the table falls back to 44100 Hz.
    m_rate = preset >= 0 && preset < 6 ? kPresetRates[preset] : 44100;
    m_channelMode = std::clamp(Settings.RecordMono, 0, 2);
    // Against its name, a nonzero RecordHD means RAM: m_storage 1 selects MEM_RAM, the RAM
    // directory and the extension .RAP, and 0 selects the hard disk. OnOK writes m_storage back
    // with the same meaning.
    m_storage = Settings.RecordHD ? 1 : 0;
    RecordActive = 0;
    MonitorActive = 0;
    // With no kept take, the first recording of this dialog starts at the unit's start position.
    // Later ones follow the end of the take before.
    KeptTakes = 0;

    AddCommand(IDC_REC_RECORD, [this] { StartRecording(); });
    AddCommand(IDC_REC_STOP, [this] { StopButton(); });
    AddCommand(IDC_REC_MONITOR, [this] { ToggleMonitor(); });
    AddCommand(IDC_REC_MONITOR_BUTTON, [this] { ToggleMonitor(); });
    for (const RateRadio& r : kRateRadios)
        AddCommand(r.id, [this, rate = r.rate] { SetRate(rate); });
    // Runs when the field loses focus, not on each key. Text that is no number converts to 0 and
    // so becomes 5000. SetRate then writes the limited value back into the field.
    AddNotify(IDC_REC_RATEFIELD, 0x200 /* EN_KILLFOCUS */, [this] {
        const int32_t rate = std::clamp(GetDlgItemText(IDC_REC_RATEFIELD).toInt(), 5000, 192000);
        SetRate(rate);
    });
    AddCommand(IDC_REC_MONO, [this] { SetChannelMode(0); });
    AddCommand(IDC_REC_STEREO, [this] { SetChannelMode(2); });
    AddCommand(IDC_REC_STEREO2, [] {});
    AddCommand(IDC_REC_HD, [this] { SetStorage(0); });
    AddCommand(IDC_REC_RAM, [this] { SetStorage(1); });
    AddCommand(IDC_REC_16BIT, [this] { Settings.Flags &= ~RECFLAG_24BIT; UpdateFreeSpace(); });
    AddCommand(IDC_REC_24BIT, [this] { Settings.Flags |= RECFLAG_24BIT; UpdateFreeSpace(); });
    // Builds a handler that copies a check box into one bit of Settings.Flags at once, so Cancel
    // does not take the change back. id and bit are captured by value because the handler runs
    // long after this helper has returned.
    auto flagBox = [this](int id, uint32_t bit) {
        AddCommand(id, [this, id, bit] {
            Settings.Flags = IsDlgButtonChecked(id) ? (Settings.Flags | bit) : (Settings.Flags & ~bit);
        });
    };
    flagBox(IDC_REC_WAVFORMAT, RECFLAG_WAV);
    flagBox(IDC_REC_PRELOAD, FlagPreload);
    flagBox(IDC_REC_PLAYALONG, RECFLAG_PLAY_WHILE_RECORDING);
    AddCommand(IDC_REC_VIPOBJECTS, [this] {
        const bool on = IsDlgButtonChecked(IDC_REC_VIPOBJECTS);
        Settings.Flags = on ? (Settings.Flags | RECFLAG_VIP_OBJECTS) : (Settings.Flags & ~RECFLAG_VIP_OBJECTS);
        EnableDlgItem(IDC_REC_VIPPATH, on);
        EnableDlgItem(IDC_REC_VIPNAME, on);
    });
    AddCommand(IDC_REC_VIPNAME, [this] { ChooseVipName(); });
    AddNotify(IDC_REC_MARKERTEXT, EN_KILLFOCUS, [this] { RenameLastMarker(); });
    AddNotify(IDC_REC_AUTOSTOPTIME, EN_KILLFOCUS, [this] { ReadAutoStopTime(); });
    // Checking the box only arms the stop: the recorded time is compared on its next update.
    AddCommand(IDC_REC_AUTOSTOP, [] {});
    AddCommand(IDC_REC_TO44100, [this] {
        Settings.Flags = IsDlgButtonChecked(IDC_REC_TO44100) ? (Settings.Flags | RECFLAG_TO_44100)
                                                             : (Settings.Flags & ~RECFLAG_TO_44100);
        UpdateFreeSpace();
    });
    AddCommand(IDC_REC_CAPS, [this] {
        CRecordCapsDlg caps(Settings.RecordDevice, this);
        caps.DoModal();
    });
    // The fall speed depends on the buffer size, which differs between the monitor and a
    // recording, so the size of the one now running is passed.
    AddCommand(IDC_REC_RESETPEAKS, [this] { ResetMeters(true, MonitorActive ? MonitorFrames : Settings.RecordBuffer); });
    AddCommand(IDC_REC_MARKER, [this] { SetMarker(); });
    // The input's scope takes the input unit for as long as it is open.
    AddCommand(IDC_REC_OSCI, [this] {
        if (RecordActive)
            return;
        // The scope needs the input unit for itself. PauseMonitoring closes a running monitor and
        // remembers it, and ResumeMonitoring reopens it only in that case.
        PauseMonitoring();
        RunInputScope(m_rate, this);
        ResumeMonitoring();
    });
    // "Medien...": the media that plays along with a recording (the global link).
    AddCommand(IDC_REC_MEDIA, [this] {
        if (RecordActive)
            return;
        PauseMonitoring();
        EditWindows().EditMediaLink(m_rate);
        ResumeMonitoring();
    });
    // Only the stem of the chosen name is used: the folder stays the configured one and the
    // extension follows the storage, so "take1.wav" becomes "take1.HDP" on the hard disk.
    AddCommand(IDC_REC_WAVENAME, [this] {
        PauseMonitoring();
        FileDialogRequest request;
        request.save = true;
        request.overwritePrompt = false;
        request.title = GetResString(61292);
        request.filter = GetResString(m_storage ? 61263 : 61262);
        request.folder = m_storage ? Settings.RamDirectory : Settings.HDDirectory;
        request.fileName = m_waveName;
        if (GetUiBridge().RunFileDialog(request)) {
            std::filesystem::path chosen(request.fileName);
            std::string stem = chosen.stem().string();
            std::snprintf(m_waveName, sizeof m_waveName, "%s%s", stem.c_str(), m_storage ? ".RAP" : ".HDP");
            // With the targets dropped, ShowPaths shows the new name instead of the last take's
            // project. A wave project is let go too, since recording into it would ignore the name
            // just chosen, and with it the lock on the format ends.
            Unit0()->ru_Target[0] = Unit0()->ru_Target[1] = nullptr;
            if (IsWave(m_project))
                m_project = nullptr;
            EnableFormat(true);
            ShowPaths();
            UpdateFreeSpace();
        }
        ResumeMonitoring();
    });
    // The device list ends a recording and restarts the monitor on the new device.
    AddNotify(IDC_REC_DEVICE, CBN_SELENDOK, [this] {
        // Ending a recording closes the monitor first: a monitor that ran goes on, on the new
        // device.
        const bool monitoring = MonitorActive != 0;
        EndRecordDialogRecording();
        PauseMonitoring();
        // EndRecordDialogRecording has already closed a running monitor, so PauseMonitoring found
        // none and set ResumeMonitor to 0. The state read at the start puts it right.
        if (monitoring)
            ResumeMonitor = 1;
        // An empty list has the current index -1, which is stored as device 0.
        if (QComboBox* box = GetComboBox(IDC_REC_DEVICE))
            Settings.RecordDevice = std::max(box->currentIndex(), 0);
        ResumeMonitoring();
    });
}

CRecordDlg::~CRecordDlg()
{
    // The registration is made in OnInitDialog, so a dialog that never got that far has none to
    // undo and must not clear another's.
    if (gActiveRecordDialog == this) {
        gActiveRecordDialog = nullptr;
        RecordDialogOpen = 0;
        ProgramRecordWindows().Leave(this);
    }
    // The global flag is cleared only if this dialog set it, because the other recording windows
    // use it too.
    if (m_waitingForSync) {
        m_waitingForSync = false;
        WaitingForSync = 0;
    }
    // The dialog's unit never outlives it.
    if (RecordActive || MonitorActive) {
        // Reached with a unit still running only when the dialog goes away without OnOK or
        // OnCancel, which both end the recording themselves. The flags go first so that they no
        // longer announce a unit that is being closed.
        RecordActive = 0;
        MonitorActive = 0;
        StopAIU(Unit0());
        CloseAIU(Unit0());
    }
}

ProjektInfo* CRecordDlg::LastTarget() const
{
    return AIUTable[0].ru_Target[0];
}

uint32_t CRecordDlg::StorageFlags() const
{
    return m_storage ? MEM_RAM : MEM_HD;
}

// Works in a fixed order: register, build meters and device list, clean the unit's old pointers,
// take over what the project dictates, and only then set the controls. The later steps read
// m_storage, m_rate, m_channelMode and Settings.Flags as the project branch has left them.
bool CRecordDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    gActiveRecordDialog = this;
    RecordDialogOpen = 1;
    ProgramRecordWindows().Join(this);
    // The link dialog lives with the program's windows; without them there is none to open.
    EnableDlgItem(IDC_REC_MEDIA, HasEditWindows());
    for (int i = 0; i < 2; ++i) {
        QWidget* host = GetDlgItem(i ? IDC_REC_METER_RIGHT : IDC_REC_METER_LEFT);
        // The template's custom control is only a holder: the meter fills it and, as its child, is
        // deleted with it.
        m_meters[i] = new RecordMeter(host);
        m_meters[i]->setGeometry(0, 0, host->width(), host->height());
        m_meters[i]->show();
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(500);
    // Only the tick that finds the counter at 0 acts, so the monitor comes up about half a second
    // after the timer starts and the dialog is not held up by opening the device.
    QObject::connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_ticks++ == 0)
            ResumeMonitoring();
    });
    m_timer->start();

    // Devices.
    if (QComboBox* box = GetComboBox(IDC_REC_DEVICE)) {
        box->clear();
        const uint32_t n = waveInGetNumDevs();
        for (uint32_t d = 0; d < n; ++d) {
            char name[MAXPNAMELEN];
            InputDeviceName(static_cast<int32_t>(d), name, sizeof name);
            box->addItem(QString::fromUtf8(name));
        }
        // A stored device that is no longer present falls back to the first one.
        if (Settings.RecordDevice < 0 || Settings.RecordDevice >= static_cast<int32_t>(n))
            Settings.RecordDevice = 0;
        box->setCurrentIndex(Settings.RecordDevice);
    }

    // The unit outlives the dialog and may still point at projects closed since the last
    // recording. The tests compare addresses only, so a stale pointer is dropped without being
    // read.
    RU* u = Unit0();
    if (!IsOpenWave(u->ru_Target[0]))
        u->ru_Target[0] = nullptr;
    if (!IsOpenWave(u->ru_Target[1]))
        u->ru_Target[1] = nullptr;
    if (!IsOpenVip(u->ru_Vip))
        u->ru_Vip = nullptr;
    u->ru_TargetOn[1] = 0;

    if (IsVip(m_project)) {
        Settings.Flags |= RECFLAG_VIP_OBJECTS;
        const int32_t track = std::max(FirstArmedTrack(m_project), 0);
        SampleInfo* t = GetProjektSample(m_project, track);
        // The storage comes from the first armed track, or from track 0 when none is armed. It
        // must be known before RefindRecordProject below, which takes folder and storage flags
        // from it.
        if (t)
            m_storage = (t->si_TrackFlags & TrackRam) ? 1 : 0;
        u->ru_Vip = m_project;
        std::snprintf(m_vipName, sizeof m_vipName, "%s", m_project->pi_Name);
        // Playing along needs something to play.
        if (CountVipObjects(m_project) == 0)
            Settings.Flags &= ~RECFLAG_PLAY_WHILE_RECORDING;
        RefindRecordProject();
    } else if (IsWave(m_project)) {
        // A wave project is itself the target. Its rate, channels and bits are therefore taken
        // over and the format is locked.
        u->ru_Target[0] = m_project;
        SampleInfo* s = ListFirst<SampleInfo>(&m_project->pi_Samples);
        // A project without a sample counts as RAM.
        m_storage = (s && (s->si_Flags & MEM_HD)) ? 0 : 1;
        std::snprintf(m_waveName, sizeof m_waveName, "%s", m_project->pi_Name);
        ShowProjectFormat(m_project);
        EnableFormat(false);
        // The file form is the project's too: a WAV file takes its take as WAV samples, and a
        // box left as the last recording had it would only have the recording refused.
        if (m_project->pi_StorageFlags & MEM_WAVEHEADER)
            Settings.Flags |= RECFLAG_WAV;
        else
            Settings.Flags &= ~RECFLAG_WAV;
    } else {
        Settings.Flags &= ~RECFLAG_PLAY_WHILE_RECORDING;
        // A target left from an earlier recording and still open is used again; only without one
        // is a new name looked for.
        if (!u->ru_Target[0])
            PickWaveName();
    }
    const bool canPlayAlong = IsWave(m_project) || (IsVip(m_project) && CountVipObjects(m_project) > 0);
    CheckDlgButton(IDC_REC_PLAYALONG, (Settings.Flags & RECFLAG_PLAY_WHILE_RECORDING) ? 1 : 0);
    EnableDlgItem(IDC_REC_PLAYALONG, canPlayAlong);
    CheckRadioIn({IDC_REC_HD, IDC_REC_RAM}, m_storage ? IDC_REC_RAM : IDC_REC_HD);
    CheckRadioIn({IDC_REC_16BIT, IDC_REC_24BIT}, (Settings.Flags & RECFLAG_24BIT) ? IDC_REC_24BIT : IDC_REC_16BIT);
    CheckDlgButton(IDC_REC_PRELOAD, (Settings.Flags & FlagPreload) ? 1 : 0);
    CheckDlgButton(IDC_REC_VIPOBJECTS, (Settings.Flags & RECFLAG_VIP_OBJECTS) ? 1 : 0);
    EnableDlgItem(IDC_REC_VIPPATH, (Settings.Flags & RECFLAG_VIP_OBJECTS) != 0);
    EnableDlgItem(IDC_REC_VIPNAME, (Settings.Flags & RECFLAG_VIP_OBJECTS) != 0);
    char autoStop[kPositionTextChars];
    // A rate of 1000 samples per second makes one sample a millisecond, so the time code routines
    // can be used for a plain duration.
    FormatTimeCodeAtRate(1000, gAutoStopMs, autoStop);
    SetDlgItemText(IDC_REC_AUTOSTOPTIME, QString::fromUtf8(autoStop));
    CheckDlgButton(IDC_REC_WAVFORMAT, (Settings.Flags & RECFLAG_WAV) ? 1 : 0);
    CheckDlgButton(IDC_REC_TO44100, (Settings.Flags & RECFLAG_TO_44100) ? 1 : 0);
    // For a wave project ShowProjectFormat has already done this.
    if (!IsWave(m_project))
        ShowFormat();
    char offset[kPositionTextChars];
    FormatSampleCount(Settings.RecordWhilePlayOffset, offset);
    SetDlgItemText(IDC_REC_OFFSET, QString::fromUtf8(offset));
    ShowPaths();
    m_recordedMs = 0;
    UpdateRecordTime();
    return true;
}

void CRecordDlg::CheckRadioIn(std::initializer_list<int> ids, int checkId)
{
    // One by one: the groups' ids are not consecutive, and a range would reach other groups.
    for (int id : ids)
        CheckRadioButton(id, id, checkId);
}

void CRecordDlg::ShowFormat()
{
    // A rate without a radio, such as 50000, leaves all of them clear and is seen only in the rate
    // field. A channel mode of 1 is shown as mono.
    for (const RateRadio& r : kRateRadios)
        CheckRadioButton(r.id, r.id, r.rate == m_rate ? r.id : 0);
    CheckRadioIn({IDC_REC_MONO, IDC_REC_STEREO, IDC_REC_STEREO2}, m_channelMode == 2 ? IDC_REC_STEREO : IDC_REC_MONO);
}

void CRecordDlg::ShowProjectFormat(ProjektInfo* project)
{
    m_rate = project->pi_SampleRate;
    const SampleInfo* s = ListFirst<SampleInfo>(&project->pi_Samples);
    if (IsWave(project)) {
        // Only a wave project decides the sample width. Without a sample it counts as 16 bit.
        if (s && s->si_Bits >= 24)
            Settings.Flags |= RECFLAG_24BIT;
        else
            Settings.Flags &= ~RECFLAG_24BIT;
    }
    m_channelMode = (project->pi_StorageFlags & MEM_STEREO) ? 2 : 0;
    ShowFormat();
}

void CRecordDlg::EnableFormat(bool enable)
{
    // The checked radio of a group stays enabled, so the format shows what is used.
    const int ids[] = {IDC_REC_RATE22, IDC_REC_RATE32, IDC_REC_RATE44, IDC_REC_RATE48, IDC_REC_RATE88,
                       IDC_REC_RATE96, IDC_REC_MONO,   IDC_REC_STEREO, IDC_REC_HD,     IDC_REC_RAM,
                       IDC_REC_16BIT,  IDC_REC_24BIT};
    // With enable false, the checks as they stand at this moment decide which buttons stay
    // enabled.
    for (int id : ids)
        EnableDlgItem(id, enable || IsDlgButtonChecked(id));
    EnableDlgItem(IDC_REC_RATEFIELD, enable);
}

// The mode is 0 for mono or 2 for stereo. For a VIP the name is looked up again, because
// MakeTrackRecordName is given the choice of channels.
void CRecordDlg::SetChannelMode(int32_t mode)
{
    m_channelMode = mode;
    UpdateFreeSpace();
    if (!IsVip(m_project))
        return;
    // The VIP's armed tracks that take both channels follow the choice.
    for (SampleInfo* track : ListItems<SampleInfo>(m_project->pi_Samples))
        if ((track->si_TrackFlags & TrackArmed) &&
            (track->si_RecordInput == INPUT_STEREO || track->si_RecordInput == INPUT_MONO_SUM))
            track->si_RecordInput = mode == 2 ? INPUT_STEREO : INPUT_MONO_SUM;
    RefindRecordProject();
    ShowPaths();
}

void CRecordDlg::SetStorage(int32_t storage)
{
    // Must be set first, since both ways of finding a name read it for folder and extension. For a
    // VIP the choice is also written to all armed tracks, not only to the first one.
    m_storage = storage;
    if (IsVip(m_project)) {
        for (SampleInfo* track : ListItems<SampleInfo>(m_project->pi_Samples))
            if (track->si_TrackFlags & TrackArmed)
                track->si_TrackFlags = storage ? (track->si_TrackFlags | TrackRam) : (track->si_TrackFlags & ~TrackRam);
        RefindRecordProject();
    } else {
        PickWaveName();
    }
    ShowPaths();
    UpdateRecordTime();
}

void CRecordDlg::RefindRecordProject()
{
    // The first armed track's record project, made anew for every take under a name that no
    // file and no open project has ("_2", "_3", ... after the track's earlier takes, of this
    // session or an earlier one), as a take without a project gets one: the dialog shows the
    // name the take will really go to, and the last take's project is never proposed again.
    RU* u = Unit0();
    const int32_t track = std::max(FirstArmedTrack(m_project), 0);
    MakeTrackRecordName(m_project, m_waveName, track, StorageFlags(), m_channelMode == 2);
    // Cleared so that ShowPaths displays the name found below; with a target set it would show
    // that project's path.
    u->ru_Target[0] = nullptr;
    const std::string base(m_waveName);
    // The number goes before the extension: "A.HDP" is tried as it is, then "A_2.HDP", "A_3.HDP"
    // and so on. A name without a dot just gets the number appended. If all 9999 tries fail, the
    // name made by MakeTrackRecordName stays.
    const size_t dot = base.rfind('.');
    const std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : base.substr(dot);
    const char* folder = m_storage ? Settings.RamDirectory : Settings.HDDirectory;
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base : stem + "_" + std::to_string(n) + ext;
        bool open = false;
        if (SysBase)
            for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
                open = open || strcasecmp(p->pi_Name, name.c_str()) == 0;
        // Open projects are compared without regard to case, and they count even if they have no
        // file yet, because two projects of one name would go to the same path.
        if (!open && !RecordNameTaken(folder, name.c_str())) {
            std::snprintf(m_waveName, sizeof m_waveName, "%s", name.c_str());
            return;
        }
    }
}

void CRecordDlg::PickWaveName()
{
    // A new recording never writes over a project file that exists or a project that is open.
    const char* folder = m_storage ? Settings.RamDirectory : Settings.HDDirectory;
    const char* ext = m_storage ? ".RAP" : ".HDP";
    // Takes the lowest free number, starting with NEW1.HDP or NEW1.RAP. Should all be in use,
    // m_waveName keeps its old value.
    for (int n = 1; n < 10000; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "NEW%d%s", n, ext);
        // Its data files count too: the take would get another name than the one shown.
        const bool exists = RecordNameTaken(folder, name);
        bool open = false;
        if (SysBase)
            for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
                open = open || strcasecmp(p->pi_Name, name) == 0;
        if (!exists && !open) {
            std::snprintf(m_waveName, sizeof m_waveName, "%s", name);
            return;
        }
    }
}

void CRecordDlg::ShowPaths()
{
    const char* folder = m_storage ? Settings.RamDirectory : Settings.HDDirectory;
    ProjektInfo* target = Unit0()->ru_Target[0];
    char path[600];
    // An existing target is shown with its own folder, which need not be the configured one;
    // otherwise the path is the one a new project would get.
    if (target)
        std::snprintf(path, sizeof path, "%s%s", target->pi_Directory, target->pi_Name);
    else
        std::snprintf(path, sizeof path, "%s%s", folder, m_waveName);
    SetDlgItemText(IDC_REC_WAVEPATH, QString::fromUtf8(path));
    // The order is the dialog's VIP, then the VIP the unit still holds, then the name under which
    // a new one would be made.
    if (IsVip(m_project))
        std::snprintf(path, sizeof path, "%s%s", m_project->pi_Directory, m_project->pi_Name);
    else if (ProjektInfo* vip = Unit0()->ru_Vip)
        std::snprintf(path, sizeof path, "%s%s", vip->pi_Directory, vip->pi_Name);
    else
        std::snprintf(path, sizeof path, "%s%s", Settings.VipDirectory, m_vipName);
    SetDlgItemText(IDC_REC_VIPPATH, QString::fromUtf8(path));
    UpdateFreeSpace();
}

void CRecordDlg::SetRate(int32_t rate)
{
    m_rate = rate;
    for (const RateRadio& r : kRateRadios)
        CheckRadioButton(r.id, r.id, r.rate == rate ? r.id : 0);
    UpdateFreeSpace();
}

// Turns the free bytes into recording time. 1058400000 bytes in 16 bit stereo at 44100 Hz are
// 529200000 samples, halved to 264600000 for two channels, which is 6000000 ms and shows as
// 100:00:00 in minutes, seconds and frames. In 24 bit two thirds of that remain, 66:40:00. It also
// refreshes the rate field, so callers that change the rate need not do so.
void CRecordDlg::UpdateFreeSpace()
{
    uint64_t freeBytes = 0;
    if (m_storage) {
        const long pages = sysconf(_SC_AVPHYS_PAGES);
        const long size = sysconf(_SC_PAGESIZE);
        // sysconf returns -1 when it cannot tell, which is shown as no free memory.
        freeBytes = pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
    } else {
        std::error_code error;
        const auto space = std::filesystem::space(Settings.HDDirectory, error);
        freeBytes = error ? 0 : space.available;
    }
    double samples = freeBytes * 0.5;
    if (m_channelMode != 0)
        samples *= 0.5;
    if (Settings.Flags & RECFLAG_24BIT)
        samples = samples * 2.0 / 3.0;
    const double ms = m_rate > 0 ? samples * 1000.0 / m_rate : 0.0;
    // The cap keeps the value inside the range of a 64-bit long, as converting a larger double
    // would be undefined.
    const long total = static_cast<long>(std::min(ms, 9.0e15));
    // The last two digits are frames, not hundredths: a rest of 500 ms at 25 frames per second
    // shows as 12. The fallback of 25 avoids a field that would stay at 0.
    const long fps = TimeCodeFps > 0 ? TimeCodeFps : 25;
    char text[64];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", total / 60000, total / 1000 % 60, total % 1000 * fps / 1000);
    SetDlgItemText(IDC_REC_FREE, QString::fromUtf8(text));
    SetDlgItemInt(IDC_REC_RATEFIELD, m_rate);
    // Conversion is offered from 22050 Hz upwards, except at 44100 Hz itself. For other rates the
    // setting is cleared along with the check, so that no hidden conversion is left switched on.
    const bool canConvert = m_rate > 22049 && m_rate != 44100;
    EnableDlgItem(IDC_REC_TO44100, canConvert);
    if (!canConvert) {
        CheckDlgButton(IDC_REC_TO44100, 0);
        Settings.Flags &= ~RECFLAG_TO_44100;
    }
}

void CRecordDlg::UpdateRecordTime()
{
    char text[kPositionTextChars];
    if (WaitingForSync)
        std::snprintf(text, sizeof text, "Waiting for Sync");
    else
        FormatTimeCodeAtRate(1000, m_recordedMs, text);
    SetDlgItemText(IDC_REC_TIME, QString::fromUtf8(text));
    UpdateFreeSpace();
    // m_autoStopPending stops further buffers from queuing a second OnOK before the first has run.
    // Because the check box is read here, checking it after the time has passed stops at the next
    // update.
    if (RecordActive && !m_autoStopPending && m_recordedMs >= gAutoStopMs && IsDlgButtonChecked(IDC_REC_AUTOSTOP)) {
        // Called from the buffer handler inside the driver's pump: the closing question waits,
        // but the input stops with this buffer. The buffers a busy machine has waiting behind
        // it are dropped, so the take ends at the auto-stop time, not some buffers later.
        m_autoStopPending = true;
        StopAIU(Unit0());
        // Passing this as the context makes Qt drop the call if the dialog is destroyed before the
        // timer fires.
        QTimer::singleShot(0, this, [this] {
            m_autoStopPending = false;
            OnOK();
        });
    }
}

void CRecordDlg::ReadAutoStopTime()
{
    const QByteArray text = GetDlgItemText(IDC_REC_AUTOSTOPTIME).left(20).toUtf8();
    // Anything below one second is raised to 1000 ms, so an auto-stop cannot end a take the moment
    // it starts. The accepted value is written back in its normal form.
    gAutoStopMs = std::max(TextTimeCodeAtRate(1000, text.constData()), 1000);
    char shown[kPositionTextChars];
    FormatTimeCodeAtRate(1000, gAutoStopMs, shown);
    SetDlgItemText(IDC_REC_AUTOSTOPTIME, QString::fromUtf8(shown));
}

void CRecordDlg::RenameLastMarker()
{
    const QByteArray text = GetDlgItemText(IDC_REC_MARKERTEXT).left(28).toUtf8();
    bool renamed = false;
    // Slots 0 and 1 hold the markers set in the unit's two targets, slot 2 the one in the VIP.
    for (int i = 0; i < 3; ++i) {
        PlayListEntry* m = m_lastMarkers[i];
        ProjektInfo* p = m_lastMarkerProjects[i];
        // A marker removed since (or its project closed) is not touched.
        if (!m || !p || !(IsOpenWave(p) || IsOpenVip(p)))
            continue;
        // The stored pointer is only compared with the project's present markers and is written
        // through after it has been found among them.
        bool present = false;
        for (PlayListEntry* e : ListItems<PlayListEntry>(p->pi_Markers))
            present = present || e == m;
        if (!present)
            continue;
        // The text replaces the whole name, including the number SetMarker put in front of it.
        std::snprintf(m->pl_Name, sizeof m->pl_Name, "%s", text.constData());
        ProjektViews().MarkersChanged(p);
        renamed = true;
    }
    // After a successful renaming the slots are emptied, so text typed later is not put on the
    // same markers again.
    if (renamed)
        std::fill(std::begin(m_lastMarkers), std::end(m_lastMarkers), nullptr);
}

void CRecordDlg::ChooseVipName()
{
    PauseMonitoring();
    FileDialogRequest request;
    request.save = true;
    request.overwritePrompt = false;
    request.title = GetResString(61292);
    request.filter = GetResString(IdsVipFilter);
    if (IsVip(m_project)) {
        request.folder = m_project->pi_Directory;
        request.fileName = m_project->pi_Name;
    } else {
        request.folder = Settings.VipDirectory;
        request.fileName = m_vipName;
    }
    if (GetUiBridge().RunFileDialog(request)) {
        const std::filesystem::path chosen(request.fileName);
        std::string stem = chosen.stem().string();
        // A bare file name without a folder goes to the folder the dialog was opened with. The
        // slash is needed because folder and name are joined without one wherever a path is built.
        std::string folder = chosen.has_parent_path() ? chosen.parent_path().string() : std::string(request.folder);
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        std::snprintf(m_vipName, sizeof m_vipName, "%s.VIP", stem.c_str());
        // An open VIP gets the new folder and name directly, and the user may then let the hard
        // disk folder follow. Without one, only the name and folder for a VIP still to be made are
        // kept.
        if (IsVip(m_project)) {
            std::snprintf(m_project->pi_Directory, sizeof m_project->pi_Directory, "%s", folder.c_str());
            std::snprintf(m_project->pi_Name, sizeof m_project->pi_Name, "%s", m_vipName);
            ProjektViews().TitleChanged(m_project);
            if (AskUserId(IdsChangeHdFolder, IdsContinue, IdsCancel) == 1) {
                std::snprintf(Settings.HDDirectory, sizeof Settings.HDDirectory, "%s", folder.c_str());
            }
        } else {
            std::snprintf(Settings.VipDirectory, sizeof Settings.VipDirectory, "%s", folder.c_str());
            // Dropping the unit's VIP makes ShowPaths show the new name, and the format is free
            // again.
            Unit0()->ru_Vip = nullptr;
            EnableFormat(true);
        }
        ShowPaths();
    }
    ResumeMonitoring();
}

void CRecordDlg::ResetMeters(bool peaks, int32_t frames)
{
    for (RecordMeter* m : m_meters)
        if (m)
            m->Reset(peaks, frames);
}

void CRecordDlg::SetMeters(const RU* unit)
{
    // The meters exist only after OnInitDialog has created them, hence the test.
    for (int i = 0; i < 2; ++i)
        if (m_meters[i])
            m_meters[i]->SetLevel(unit->ru_Level[i]);
}

// Opens unit 0 on the chosen rate and device with small buffers in RAM. The outputs are closed
// first. It leaves ResumeMonitor alone, so a caller that acts on the user's wish has to set it.
bool CRecordDlg::OpenMonitor()
{
    CloseAllAOU();
    RU* u = Unit0();
    if (!OpenAIU(u, m_rate, 16, MEM_RAM, 2, Settings.RecordDevice, nullptr, MonitorFrames, 2))
        return false;
    if (!PreloadAIU(u, INPUT_MONITOR))
        return false;
    // Set before the start, so the state is already right when the first buffer arrives.
    MonitorActive = 1;
    StartAIU(u, 1);
    CheckDlgButton(IDC_REC_MONITOR, 1);
    return true;
}

// Does not touch ResumeMonitor: whether the monitor comes back is for the caller to decide.
void CRecordDlg::CloseMonitor()
{
    MonitorActive = 0;
    StopAIU(Unit0());
    CloseAIU(Unit0());
    CheckDlgButton(IDC_REC_MONITOR, 0);
}

void CRecordDlg::ResumeMonitoring()
{
    ResetMeters(true, 1024);
    // Does nothing unless ResumeMonitor is set, so it may be called after any interruption without
    // knowing whether a monitor ran before.
    if (MonitorActive || RecordActive || !ResumeMonitor)
        return;
    // A stopped take still holds the unit until it is asked about and finished: the monitor
    // would reopen the unit under it and lose the take. The window's first tick comes late on a
    // busy machine, inside that question; Stop brings the monitor back afterwards.
    const RU* unit = Unit0();
    if (m_ending || ((unit->ru_Status & 2) && unit->ru_hWaveIn))
        return;
    OpenMonitor();
}

// Remembers in ResumeMonitor whether a monitor was running. Calls must therefore be paired with
// ResumeMonitoring: a second pause in a row finds the monitor closed and would forget that it ran.
void CRecordDlg::PauseMonitoring()
{
    ResetMeters(false, 1024);
    if (MonitorActive) {
        CloseMonitor();
        ResumeMonitor = 1;
    } else {
        ResumeMonitor = 0;
    }
    CheckDlgButton(IDC_REC_MONITOR, 0);
}

// The only place where the user's own choice sets ResumeMonitor. If the device cannot be opened,
// the check that the click has already set is taken back.
void CRecordDlg::ToggleMonitor()
{
    if (RecordActive)
        return;
    if (MonitorActive) {
        ResumeMonitor = 0;
        CloseMonitor();
    } else {
        ResetMeters(true, 1024);
        if (OpenMonitor())
            ResumeMonitor = 1;
        else
            CheckDlgButton(IDC_REC_MONITOR, 0);
    }
}

// Either waits for a sync input or records at once. The direct way opens the unit and its files
// first, then prepares the playback if one runs along, and starts the input before the output,
// because an input started after the playback would miss its beginning.
void CRecordDlg::StartRecording()
{
    RU* u = Unit0();
    u->ru_DialogProjekt = m_project;
    if (RecordActive || m_waitingForSync)
        return;
    if ((SyncSettings.SyncFlags & (SYNC_SMPTE_IN | SYNC_CLOCK_IN)) && m_project) {
        // A sync input leads: the unit opens when its start comes (StartRecordFromSync).
        SyncChase.ClockCount = 0;
        SyncChase.TimeCodeCount = 0;
        // Two flags are kept: the global one tells the rest of the program, the member tells
        // whether it was this dialog that began to wait.
        WaitingForSync = 1;
        m_waitingForSync = true;
        GetUiBridge().SetStatusText(0, WaitingForSyncStatus);
        CloseAllAOU();
        UpdateRecordTime();
        return;
    }
    CloseAllAOU();
    if (!PrepareRecordUnit())
        return;
    const bool playAlong = (Settings.Flags & RECFLAG_POSITIONED) && m_project;
    if (playAlong) {
        PlaySpeed = 1.0;
        // By now the take's files exist, so a playback that cannot be prepared has to finish the
        // take as not kept before the unit is stopped and closed.
        if (!PreparePlay(m_project)) {
            CloseAllAOU();
            FinishRecording(u, 0);
            StopAIU(u);
            CloseAIU(u);
            EnableDlgItem(IDC_REC_MONITOR, true);
            return;
        }
    }
    // After a kept take the next one begins where that one ended. In a VIP with a CD table of
    // contents the pause is added: an end at 1000000 and a pause of 88200 samples give 1088200.
    int32_t start = KeptTakes > 0 ? u->ru_EndPos : u->ru_StartPos;
    if (IsCDTocVip(m_project) && KeptTakes > 0)
        start += Settings.CDPauseInSamples;
    u->ru_StartPos = start;
    m_recordedMs = 0;
    RecordActive = 1;
    m_playsAlong = playAlong;
    // The input waits for the output's start, so what plays and what is recorded line up.
    DLLSendRWPStatus(playAlong ? 1 : 0);
    if (Settings.Flags & FlagPreload)
        RunPreloadDialog();
    StartAIU(u, playAlong ? 0 : 1);
    NotifyPartnersRecordStart(m_project, start, playAlong);
    if (playAlong)
        StartPlay(m_project);
    else
        NotifyRecordStarted(m_rate, start);
    EnableFormat(false);
    ShowPaths();
}

// Brings the unit to the point where StartAIU can follow, both for a direct start and for one led
// by sync. False means that no recording can start; the monitor box, disabled at the beginning, is
// then enabled again on each failing path.
bool CRecordDlg::PrepareRecordUnit()
{
    RU* u = Unit0();
    EnableDlgItem(IDC_REC_MONITOR, false);
    if (MonitorActive) {
        // The monitor holds the same unit and must be closed before it is opened for recording.
        // ResumeMonitor is set only if one ran, and the Stop button reads it afterwards.
        CloseMonitor();
        ResumeMonitor = 1;
    }

    // A VIP records on its first armed track; if none is armed, and for other projects, track 0 is
    // used.
    u->ru_Track[0] = IsVip(m_project) ? std::max(FirstArmedTrack(m_project), 0) : 0;
    uint32_t flags = StorageFlags();
    const int32_t targets = 1;
    u->ru_TargetOn[0] = 1;
    u->ru_TargetOn[1] = 0;
    if (m_channelMode == 2)
        flags |= MEM_STEREO;
    else
        flags |= MEM_MONO | MEM_WAVEMONO;
    if (Settings.Flags & RECFLAG_WAV)
        flags |= MEM_WAVEHEADER;
    // The first target is created under the dialog's wave name unless it exists.
    std::snprintf(u->ru_FileName[0], sizeof u->ru_FileName[0], "%s", m_waveName);
    // Hands the VIP name shown in the dialog over to the global that lies outside it.
    std::snprintf(RecordVipName, sizeof RecordVipName, "%s", m_vipName);

    GetUiBridge().SetStatusText(0, GetResString(IdsAbortWithEscape));
    u->ru_First = 1;
    ResetMeters(true, Settings.RecordBuffer);
    ClearRecordTargetFlags();
    // The stored number of buffers is limited to 2 at least and to MaxUnitBuffers at most.
    if (!OpenAIU(u, m_rate, 16, flags, targets, Settings.RecordDevice, nullptr, Settings.RecordBuffer,
                 std::clamp(Settings.BufferNumber, 2, MaxUnitBuffers))) {
        EnableDlgItem(IDC_REC_MONITOR, true);
        return false;
    }
    if (!CreateRecordFiles(u, m_project)) {
        StopAIU(u);
        CloseAIU(u);
        EnableDlgItem(IDC_REC_MONITOR, true);
        return false;
    }
    if (!PreloadAIU(u, INPUT_RECORD)) {
        // From here on files exist, so giving up goes through FinishRecording with 0 for a take
        // that is not kept, not just through closing the unit.
        FinishRecording(u, 0);
        EnableDlgItem(IDC_REC_MONITOR, true);
        return false;
    }
    return true;
}

// Returns 1 if a recording runs already or has just been armed, and 0 if this dialog is not
// waiting or the unit could not be prepared. On success m_waitingForSync stays set until the first
// buffer arrives in RecordBuffer, which also keeps the record button from starting a second time.
int CRecordDlg::StartRecordFromSync()
{
    if (RecordActive)
        return 1;
    if (!m_waitingForSync)
        return 0;
    RU* u = Unit0();
    if (!PrepareRecordUnit()) {
        // Nothing will start: the dialog stops waiting.
        m_waitingForSync = false;
        WaitingForSync = 0;
        UpdateRecordTime();
        return 0;
    }
    // Recording alone: the global link is cued to the take's start and plays from the chase's
    // start on.
    if (!(Settings.Flags & RECFLAG_PLAY_WHILE_RECORDING))
        NotifyRecordCued(m_rate, u->ru_StartPos);
    // The take lies where the chase located the VIP (its range start, as the sync output
    // announces it).
    if (ProjektInfo* vip = u->ru_Vip)
        u->ru_StartPos = SendSyncOutPosition(vip, vip->pi_RangeInfo.ri_Left);
    m_recordedMs = 0;
    RecordActive = 1;
    // The chase started the project's playback only when it plays along with the recording.
    m_playsAlong = PlayActive && (Settings.Flags & RECFLAG_PLAY_WHILE_RECORDING) && m_project;
    // Armed, not started: the driver starts the unit when the chase reaches its start.
    StartAIU(u, 0);
    EnableFormat(false);
    ShowPaths();
    return 1;
}

// The one way to end a take in this dialog, used by Stop, OK, Cancel, a change of device and the
// end of the input. The input is stopped before the question, so nothing is added while the user
// decides, and the unit is closed only after FinishRecording has used it.
void CRecordDlg::EndRecordDialogRecording()
{
    // The question runs its own event loop, in which a queued end or a click can call this again.
    // The guard keeps the same take from being asked about and finished twice.
    if (m_ending)
        return;
    m_ending = true;
    const QByteArray offset = GetDlgItemText(IDC_REC_OFFSET).left(12).toUtf8();
    // The offset is read from its field here, so it is stored even if nothing was recorded.
    Settings.RecordWhilePlayOffset = TextToSamples(offset.constData());
    // Stopped while it waited for the sync start: nothing was opened or recorded.
    if (m_waitingForSync) {
        m_waitingForSync = false;
        WaitingForSync = 0;
        UpdateRecordTime();
    }
    if (MonitorActive)
        CloseMonitor();
    // A write that failed has already cleared the recording flag; its take, open since the
    // start, is asked about and finished all the same instead of being left behind unfinished.
    RU* const unit = Unit0();
    const bool takeOpen = (unit->ru_Status & 2) && unit->ru_hWaveIn;
    if (RecordActive || takeOpen) {
        RU* u = unit;
        // Playback is stopped only if this recording brought it along.
        if (m_playsAlong) {
            PlayStopRequest = 1;
            StopPlay();
            m_playsAlong = false;
        }
        // From here on UpdateRecordTime can no longer trigger the auto-stop.
        RecordActive = 0;
        StopAIU(u);
        // The media that played along with the recording alone stops with it.
        if (!PlayActive)
            NotifyPlayStopped(nullptr);
        // The question concerns the VIP when objects are being created in one, otherwise the wave
        // project. Only with a VIP does the take have a start position that can be changed.
        ProjektInfo* asked = (Settings.Flags & RECFLAG_VIP_OBJECTS) && u->ru_Vip ? u->ru_Vip : u->ru_Target[0];
        int32_t startPos = u->ru_Vip ? u->ru_StartPos : 0;
        const int keep = RunRecordDoneDialog(asked, &startPos, u, this);
        if (keep && u->ru_Vip)
            u->ru_StartPos = startPos;
        FinishRecording(u, keep);
        CloseAIU(u);
        // A wave project dictates the format, so for one the controls stay locked after the take
        // too.
        if (!IsWave(m_project))
            EnableFormat(true);
        ShowPaths();
    }
    GetUiBridge().SetStatusText(0, "");
    m_ending = false;
}

void CRecordDlg::StopButton()
{
    const bool wasMonitoring = MonitorActive != 0;
    EndRecordDialogRecording();
    // A press on Stop while only the monitor runs ends the monitor for now. After a take, the
    // monitor that was closed for the recording is opened again.
    if (!wasMonitoring && ResumeMonitor)
        OpenMonitor();
    UpdateFreeSpace();
    EnableDlgItem(IDC_REC_MONITOR, true);
}

// Places one marker in each active target and one in the VIP, all with the same name of running
// number and text, such as "3 Refrain". The button's caption shows the number the next marker will
// get.
void CRecordDlg::SetMarker()
{
    RU* u = Unit0();
    if (!RecordActive)
        return;
    const QByteArray text = GetDlgItemText(IDC_REC_MARKERTEXT).left(24).toUtf8();
    char name[64];
    std::snprintf(name, sizeof name, "%ld %s", static_cast<long>(u->ru_MarkerNo), text.constData());
    // Emptied first, so that a slot not filled this time cannot lead RenameLastMarker to an older
    // marker.
    std::fill(std::begin(m_lastMarkers), std::end(m_lastMarkers), nullptr);
    for (int t = 0; t < 2; ++t)
        if (u->ru_TargetOn[t] && u->ru_Target[t])
            PlaceMarker(u->ru_Target[t], u->ru_ProjektPos[t], name, t);
    if (u->ru_Vip)
        PlaceMarker(u->ru_Vip, u->ru_StartPos + u->ru_Recorded, name, 2);
    ++u->ru_MarkerNo;
    char caption[64];
    std::snprintf(caption, sizeof caption, "Marker %ld", static_cast<long>(u->ru_MarkerNo));
    SetDlgItemText(IDC_REC_MARKER, QString::fromUtf8(caption));
}

void CRecordDlg::PlaceMarker(ProjektInfo* project, int32_t position, const char* name, int slot)
{
    RangeEntryDesc d{};
    // Equal left and right limits make the entry a point instead of a range.
    d.rd_Left = d.rd_Right = position;
    d.rd_Name = name;
    m_lastMarkers[slot] = NewCursorEntry(project, &d);
    m_lastMarkerProjects[slot] = project;
    ProjektViews().MarkersChanged(project);
}

void CRecordDlg::OnOK()
{
    if (IsVip(m_project))
        for (SampleInfo* track : ListItems<SampleInfo>(m_project->pi_Samples))
            track->si_RecordDevice = Settings.RecordDevice;
    EndRecordDialogRecording();
    // Ending the recording normally closes the monitor, but it returns at once while another
    // ending is still under way.
    if (MonitorActive)
        CloseMonitor();
    Settings.RecordMono = IsDlgButtonChecked(IDC_REC_STEREO) ? 2 : 0;
    Settings.RecordHD = m_storage;
    // A rate that is not among the presets leaves the stored index as it was, so the next dialog
    // starts with the last preset rate.
    for (int i = 0; i < 6; ++i)
        if (kPresetRates[i] == m_rate)
            Settings.RecordSamplingrate = i;
    // Closed, the dialog no longer holds the sync sources back.
    RecordDialogOpen = 0;
    EndDialog(IDOK);
}

// A running take is ended with the same question as on OK. Channels, storage and rate are not
// stored, while settings that the controls write directly, such as the flags and the device, stay
// changed.
void CRecordDlg::OnCancel()
{
    EndRecordDialogRecording();
    if (MonitorActive)
        CloseMonitor();
    RecordDialogOpen = 0;
    EndDialog(IDCANCEL);
}

void CRecordDlg::RecordBuffer(RU* unit)
{
    if (unit != Unit0())
        return;
    // ru_Recorded is divided by the conversion ratio before it becomes time: 96000 samples in a
    // 48000 Hz target are 2000 ms with the ratio 1 and 1000 ms with the ratio 2. A ratio of 0 or
    // less counts as 1.
    const double ratio = RecordConvRatio > 0 ? RecordConvRatio : 1.0;
    const ProjektInfo* target = unit->ru_Target[0];
    const int32_t rate = target && target->pi_SampleRate > 0 ? target->pi_SampleRate : m_rate;
    m_recordedMs = static_cast<int32_t>(unit->ru_Recorded / ratio * 1000.0 / rate);
    // The first buffer shows that the sync start has come, so the waiting text gives way to the
    // time.
    if (m_waitingForSync) {
        m_waitingForSync = false;
        WaitingForSync = 0;
    }
    UpdateRecordTime();
    SetMeters(unit);
}

void CRecordDlg::MonitorBuffer(RU* unit)
{
    if (unit == Unit0())
        SetMeters(unit);
}

void CRecordDlg::RecordEnded(RU* unit, RecordEnd)
{
    if (unit != Unit0())
        return;
    // The buffer handler runs inside the driver's pump: the question waits for it to return.
    QTimer::singleShot(0, this, [this] { EndRecordDialogRecording(); });
}

void CRecordDlg::RecordErrors(RU*, const char* title)
{
    setWindowTitle(QString::fromUtf8(title));
}

// Returns 1 after the dialog has run and 0 if it was refused, either because one is open already
// or because a VIP has no armed track. The user's choice of OK or Cancel is not passed on.
int OpenRecordDialog(ProjektInfo* project, CWnd* parent)
{
    Settings.Flags &= ~(RECFLAG_PUNCH_IN | RECFLAG_LIVE_INPUT);
    if (gActiveRecordDialog)
        return 0;
    if (IsVip(project) && FirstArmedTrack(project) < 0) {
        MsgBoxId(IdsVipNeedsArmedTrack, MB_OK);
        return 0;
    }
    // The recording plays along the media the project is linked to.
    if (project && !PlayActive)
        LoadMediaLink(project);
    CRecordDlg dlg(project, parent);
    dlg.DoModal();
    return 1;
}

CRecordDlg* ActiveRecordDialog()
{
    return gActiveRecordDialog;
}

// Handed out as a reference in milliseconds, so a caller can change it; MultiRecordAutoStop below
// does the same in samples.
int32_t& RecordAutoStopMs()
{
    return gAutoStopMs;
}

int32_t& MultiRecordAutoStop()
{
    return gMultiAutoStop;
}

// ---- Record-finished dialog ---------------------------------------------------------------

CRecordDoneDlg::CRecordDoneDlg(ProjektInfo* project, int32_t startPos, int32_t recorded,
                               const ProjektInfo* recordedInto, CWnd* parent)
    : CDialog(DoneTemplate(), parent), m_project(project), m_projectConst(project), m_recorded(recorded),
      m_recordedInto(recordedInto ? recordedInto : project)
{
    m_group.SetValue(startPos);
    // Runs when one of the position's time fields is applied. The edit is noted, because only an
    // edited position is handed back, and in a VIP the range is moved there as a cursor, so the
    // user sees where the take would lie.
    m_group.Connect(*this, &m_projectConst, [this] {
        m_edited = true;
        if (IsVip(m_project)) {
            const RangeInfo before = m_project->pi_RangeInfo;
            m_project->pi_RangeInfo.ri_Left = m_project->pi_RangeInfo.ri_Right = m_group.Value();
            ProjektViews().RangeChanged(m_project, before, 0);
        }
    });
}

bool CRecordDoneDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_group.Fill(*this, m_project, m_group.Value());
    char samples[kPositionTextChars];
    char time[kPositionTextChars];
    FormatSampleCount(m_recorded, samples);
    // The length is formatted with the project that was recorded into, which can differ from the
    // VIP the question is about.
    FormatTimeCode(m_recordedInto, m_recorded, time);
    char text[160];
    // The format comes from the string table and must hold two %s, for the samples first and the
    // time second.
    std::snprintf(text, sizeof text, GetResString(IdsRecordedLength), samples, time);
    SetDlgItemText(IDC_RECDONE_LENGTH, QString::fromUtf8(text));
    return true;
}

void CRecordDoneDlg::OnOK()
{
    EndDialog(IDOK);
}

// Returns 1 to keep the take and 0 to discard it. *startPos is changed only if the take is kept
// and the position was edited. The length counts only what was added: a write position of 150000
// in a target that held 100000 samples before gives 50000. Without a unit it is 0.
int RunRecordDoneDialog(ProjektInfo* project, int32_t* startPos, const RU* unit, CWnd* parent)
{
    // What the first target holds beyond its length at the start is this recording.
    const int32_t recorded = unit ? std::max(unit->ru_ProjektPos[0] - unit->ru_SavedProjektLength[0], 0) : 0;
    // A program being ended from outside has nobody to ask: the take is kept as "O.K." keeps
    // it. A question already open is closed by the same stop, and its "Löschen" then is no
    // answer of the user's either: however many stop signals come, no take is thrown away.
    if (ProgramIsEnding())
        return 1;
    CRecordDoneDlg dlg(project, startPos ? *startPos : 0, recorded, unit ? unit->ru_Target[0] : nullptr, parent);
    const int keep = dlg.DoModal() == IDOK || ProgramIsEnding() ? 1 : 0;
    if (keep && startPos && dlg.Edited())
        *startPos = dlg.Position();
    return keep;
}

// ---- Multi-device recording ----------------------------------------------------------------

namespace {

// Uses the record dialog's ids for the same controls, so both dialogs must not be merged into one
// window. The single button is the default one and means Stop.
DialogTemplate MultiTemplate()
{
    DialogTemplate t;
    t.id = IDD_MULTIRECORD;
    t.caption = QString::fromUtf8("Aufnahme von mehreren Devices");
    t.cx = 160;
    t.cy = 96;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Label, IDC_REC_TIME, QString::fromUtf8("00:00:00:00"), 10, 10, 140, 12, 0},
        {DlgControl::Label, IDC_REC_FREE, QString(), 10, 24, 140, 10, 0},
        {DlgControl::CheckBox, IDC_REC_AUTOSTOP, QString::fromUtf8("Auto-Stop"), 10, 38, 50, 10, DS_GROUP},
        {DlgControl::Edit, IDC_REC_AUTOSTOPTIME, QString(), 64, 37, 86, 12, 0},
        {DlgControl::PushButton, IDC_REC_MARKER, QString::fromUtf8("Marker 1"), 10, 54, 50, 13, DS_GROUP},
        {DlgControl::Edit, IDC_REC_MARKERTEXT, QString(), 64, 54, 86, 12, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("Stop"), 55, 74, 50, 14, DS_GROUP},
    };
    return t;
}

DialogTemplate MonitorTemplate()
{
    DialogTemplate t;
    t.id = IDD_MULTIMONITOR;
    t.caption = QString::fromUtf8("Multi Aufnahme-Monitor ");
    t.cx = 220;
    t.cy = 80;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Label, -1, QString::fromUtf8(GetResString(IdsMultiMonitorText)), 10, 8, 200, 44, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("Stop"), 85, 58, 50, 14, DS_GROUP},
    };
    return t;
}

} // namespace

// Handed to StopRecording as the question to ask. Without a unit for the VIP the dialog still
// asks, with the start 0 and the length 0, and the answer alone is returned.
int AskKeepArmedTake(ProjektInfo* vip)
{
    RU* u = GetRecordUnitForProject(vip);
    int32_t start = u ? u->ru_StartPos : 0;
    const int keep = RunRecordDoneDialog(vip, &start, u, nullptr);
    if (keep && u)
        u->ru_StartPos = start;
    return keep;
}

CMultiRecordDlg::CMultiRecordDlg(ProjektInfo* vip, CWnd* parent) : CDialog(MultiTemplate(), parent), m_vip(vip)
{
    AddNotify(IDC_REC_AUTOSTOPTIME, EN_KILLFOCUS, [this] { ReadAutoStopTime(); });
    // Checking the box only arms the stop: the elapsed time is compared on its next update.
    AddCommand(IDC_REC_AUTOSTOP, [] {});
    AddCommand(IDC_REC_MARKER, [this] { SetMarker(); });
    AddNotify(IDC_REC_MARKERTEXT, EN_KILLFOCUS, [this] { RenameLastMarker(); });
}

void CMultiRecordDlg::SetMarker()
{
    if (!RecordActive || !IsVip(m_vip))
        return;
    // Every unit that records for the VIP marks its targets at its own write position; the VIP
    // is marked once, at the leading unit's position. The number counts on the leading unit.
    RU* lead = GetRecordUnitForProject(m_vip);
    if (!lead)
        return;
    const QByteArray text = GetDlgItemText(IDC_REC_MARKERTEXT).left(24).toUtf8();
    char name[64];
    std::snprintf(name, sizeof name, "%ld %s", static_cast<long>(lead->ru_MarkerNo), text.constData());
    m_lastMarkers.clear();
    auto place = [&](ProjektInfo* project, int32_t position) {
        RangeEntryDesc d{};
        d.rd_Left = d.rd_Right = position;
        d.rd_Name = name;
        // Only entries that were really made are remembered, so RenameLastMarker never meets a
        // null marker.
        if (PlayListEntry* m = NewCursorEntry(project, &d))
            m_lastMarkers.push_back({m, project});
        ProjektViews().MarkersChanged(project);
    };
    for (RU& u : AIUTable) {
        // AIUTable also holds units that are closed or belong to another project; these are passed
        // over.
        if (u.ru_Vip != m_vip || !u.ru_hWaveIn)
            continue;
        for (int t = 0; t < 2; ++t)
            if (u.ru_TargetOn[t] && u.ru_Target[t])
                place(u.ru_Target[t], u.ru_ProjektPos[t]);
    }
    // The leading unit's start plus what it has recorded so far is the position in the VIP.
    place(m_vip, lead->ru_StartPos + lead->ru_Recorded);
    ++lead->ru_MarkerNo;
    char caption[64];
    // The caption's format comes from the string table and has to hold one %ld.
    std::snprintf(caption, sizeof caption, GetResString(IdsMarkerCaption), static_cast<long>(lead->ru_MarkerNo));
    SetDlgItemText(IDC_REC_MARKER, QString::fromUtf8(caption));
}

void CMultiRecordDlg::RenameLastMarker()
{
    if (m_lastMarkers.empty())
        return;
    const QByteArray text = GetDlgItemText(IDC_REC_MARKERTEXT).left(28).toUtf8();
    // Any number of units can have set a marker, so the pairs are walked and the whole list is
    // dropped at the end, whether or not a name was changed.
    for (const auto& [m, p] : m_lastMarkers) {
        // A marker removed since (or its project closed) is not touched.
        if (!(IsOpenWave(p) || IsOpenVip(p)))
            continue;
        bool present = false;
        for (PlayListEntry* e : ListItems<PlayListEntry>(p->pi_Markers))
            present = present || e == m;
        if (!present)
            continue;
        std::snprintf(m->pl_Name, sizeof m->pl_Name, "%s", text.constData());
        ProjektViews().MarkersChanged(p);
    }
    m_lastMarkers.clear();
}

CMultiRecordDlg::~CMultiRecordDlg()
{
    // Does nothing if OK or Cancel has stopped the recording already, and covers the dialog being
    // destroyed in another way.
    Stop();
    ProgramRecordWindows().Leave(this);
}

bool CMultiRecordDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ProgramRecordWindows().Join(this);
    char text[kPositionTextChars];
    FormatTimeCode(m_vip, gMultiAutoStop, text);
    SetDlgItemText(IDC_REC_AUTOSTOPTIME, QString::fromUtf8(text));
    m_elapsed = 0;
    UpdateMultiRecordTime();
    return true;
}

void CMultiRecordDlg::ReadAutoStopTime()
{
    const QByteArray text = GetDlgItemText(IDC_REC_AUTOSTOPTIME).left(20).toUtf8();
    // The limit is in samples and at least one second long: 48000 in a 48000 Hz VIP. Without a
    // usable rate 44100 is taken.
    const int32_t second = m_vip && m_vip->pi_SampleRate > 0 ? m_vip->pi_SampleRate : 44100;
    gMultiAutoStop = std::max(TextSMPTEToSamples(m_vip, text.constData()), second);
    char shown[kPositionTextChars];
    FormatTimeCode(m_vip, gMultiAutoStop, shown);
    SetDlgItemText(IDC_REC_AUTOSTOPTIME, QString::fromUtf8(shown));
}

// Shows the elapsed time and the space left. One stereo and one other armed track in 16 bit need 4
// + 2 = 6 bytes per sample, so 600000000 free bytes last for 100000000 samples. With no armed
// track the free disk space is shown in MB instead.
void CMultiRecordDlg::UpdateMultiRecordTime()
{
    char text[kPositionTextChars];
    if (WaitingForSync)
        std::snprintf(text, sizeof text, "Waiting for Sync");
    else
        FormatTimeCode(m_vip, m_elapsed, text);
    SetDlgItemText(IDC_REC_TIME, QString::fromUtf8(text));

    // Bytes per sample over the armed tracks, hard-disk and RAM tracks apart.
    int64_t hdBytes = 0, ramBytes = 0;
    if (IsVip(m_vip))
        for (SampleInfo* track : ListItems<SampleInfo>(m_vip->pi_Samples)) {
            if (!(track->si_TrackFlags & TrackArmed))
                continue;
            int64_t bytes = (Settings.Flags & RECFLAG_24BIT) ? 3 : 2;
            if (track->si_RecordInput == INPUT_STEREO)
                bytes *= 2;
            ((track->si_TrackFlags & TrackRam) ? ramBytes : hdBytes) += bytes;
        }
    char capacity[64];
    if (hdBytes > 0 || ramBytes > 0) {
        uint64_t freeBytes = 0;
        // If any armed track goes to the hard disk, the disk alone decides the figure, and tracks
        // in RAM are left out of it.
        if (hdBytes > 0) {
            std::error_code error;
            const auto space = std::filesystem::space(Settings.HDDirectory, error);
            freeBytes = error ? 0 : space.available;
        } else {
            const long pages = sysconf(_SC_AVPHYS_PAGES);
            const long size = sysconf(_SC_PAGESIZE);
            freeBytes = pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
        }
        // The divisor cannot be 0: the branch is entered only if one of the sums is positive, and
        // the positive one is chosen.
        const uint64_t samples = freeBytes / static_cast<uint64_t>(hdBytes > 0 ? hdBytes : ramBytes);
        // Positions are 32 bit, so a larger result is shown as the highest one.
        FormatTimeCode(m_vip, static_cast<int32_t>(std::min<uint64_t>(samples, INT32_MAX)), capacity);
    } else {
        std::error_code error;
        const auto space = std::filesystem::space(Settings.HDDirectory, error);
        std::snprintf(capacity, sizeof capacity, "%d MB", error ? 0 : static_cast<int>(space.available / 1024 / 1024));
    }
    SetDlgItemText(IDC_REC_FREE, QString::fromUtf8(capacity));

    if (!m_stopped && !m_autoStopPending && m_elapsed >= gMultiAutoStop && IsDlgButtonChecked(IDC_REC_AUTOSTOP)) {
        // Called from the buffer handler inside the driver's pump: the closing question waits,
        // the inputs stop with this buffer (as in the record dialog).
        m_autoStopPending = true;
        StopArmedUnits(m_vip);
        QTimer::singleShot(0, this, [this] { OnOK(); });
    }
}

void CMultiRecordDlg::Stop()
{
    if (m_stopped)
        return;
    // Set before the call, because StopRecording may ask about the takes, and a queued OnOK that
    // runs during a question must not stop the units again.
    m_stopped = true;
    StopRecording(m_vip, &AskKeepArmedTake);
}

void CMultiRecordDlg::OnOK()
{
    Stop();
    EndDialog(IDOK);
}

void CMultiRecordDlg::OnCancel()
{
    Stop();
    EndDialog(IDCANCEL);
}

void CMultiRecordDlg::RecordBuffer(RU* unit)
{
    // Several units can deliver buffers, but only the one marked ru_First drives the clock, so
    // that the time does not jump between units.
    if (!unit->ru_First)
        return;
    const double ratio = RecordConvRatio > 0 ? RecordConvRatio : 1.0;
    // Kept in samples, to be compared directly with gMultiAutoStop: 96000 recorded with the ratio
    // 2 are 48000.
    m_elapsed = static_cast<int32_t>(unit->ru_Recorded / ratio);
    WaitingForSync = 0;
    UpdateMultiRecordTime();
}

void CMultiRecordDlg::RecordEnded(RU*, RecordEnd)
{
    // Several units can end one after the other and queue several calls; Stop acts on the first
    // only.
    QTimer::singleShot(0, this, [this] { OnOK(); });
}

void CMultiRecordDlg::PlaybackStopped(ProjektInfo* project)
{
    // The end of this VIP's playback also ends the recording. The m_stopped test ignores the stop
    // that Stop itself causes.
    if (project == m_vip && !m_stopped)
        QTimer::singleShot(0, this, [this] { OnOK(); });
}

void CMultiRecordDlg::RecordErrors(RU*, const char* title)
{
    setWindowTitle(QString::fromUtf8(title));
}

int RunMultiRecord(ProjektInfo* vip, CWnd* parent)
{
    Settings.Flags &= ~(RECFLAG_PUNCH_IN | RECFLAG_LIVE_INPUT);
    if (!IsVip(vip) || RecordActive || gActiveRecordDialog)
        return 0;
    // The units are started before the dialog exists, so the dialog only watches and stops them.
    // Its destructor ends the recording in any case.
    if (!MultiRecordStart(vip, vip->pi_SampleRate > 0 ? vip->pi_SampleRate : 44100))
        return 0;
    CMultiRecordDlg dlg(vip, parent);
    dlg.DoModal();
    return 1;
}

// ---- Multi-card monitor --------------------------------------------------------------------

CMultiMonitorDlg::CMultiMonitorDlg(ProjektInfo* vip, CWnd* parent) : CDialog(MonitorTemplate(), parent), m_vip(vip) {}

CMultiMonitorDlg::~CMultiMonitorDlg()
{
    // Skipped after OnOK, which has already stopped the monitor.
    if (!m_stopped)
        StopMultiMonitor(m_vip);
    ProgramRecordWindows().Leave(this);
}

bool CMultiMonitorDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ProgramRecordWindows().Join(this);
    return true;
}

void CMultiMonitorDlg::MonitorBuffer(RU*)
{
    ++m_buffers;
}

void CMultiMonitorDlg::OnOK()
{
    // Set before the stop so that the destructor does not stop the monitor a second time.
    m_stopped = true;
    StopMultiMonitor(m_vip);
    EndDialog(IDOK);
}

void CMultiMonitorDlg::OnCancel()
{
    OnOK();
}

int RunMultiMonitor(ProjektInfo* vip, CWnd* parent)
{
    // The monitor needs the inputs for itself, so it is refused while a recording, another monitor
    // or the record dialog is using them.
    if (!IsVip(vip) || RecordActive || MonitorActive || gActiveRecordDialog)
        return 0;
    if (!MultiMonitor(vip, vip->pi_SampleRate > 0 ? vip->pi_SampleRate : 44100))
        return 0;
    CMultiMonitorDlg dlg(vip, parent);
    dlg.DoModal();
    return 1;
}

// ---- Device capabilities ------------------------------------------------------------------

CRecordCapsDlg::CRecordCapsDlg(int32_t device, CWnd* parent) : CDialog(CapsTemplate(), parent), m_device(device) {}

// Asks the driver about twelve formats and checks the box of each it accepts. The boxes are
// disabled in the template, so they only inform. A negative device leaves all of them clear
// without asking.
bool CRecordCapsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    char name[MAXPNAMELEN];
    InputDeviceName(m_device, name, sizeof name);
    SetDlgItemText(209, QString::fromUtf8(name));
    // The driver reports no version and no manufacturer or product numbers.
    SetDlgItemText(210, QStringLiteral("0.0"));
    SetDlgItemText(213, QStringLiteral("0"));
    SetDlgItemText(215, QStringLiteral("0"));
    // Must match the table in CapsTemplate. The entry [2][3] stands for 44100 Hz, 16 bit, stereo
    // and sets box 136.
    const int columns[3][4] = {{125, 126, 127, 128}, {129, 130, 131, 132}, {148, 149, 135, 136}};
    const uint32_t rates[3] = {11025, 22050, 44100};
    const uint16_t bits[4] = {8, 8, 16, 16};
    const uint16_t channels[4] = {1, 2, 1, 2};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r) {
            const WAVEFORMATEX f = MakePcmFormat(channels[r], rates[c], bits[r]);
            // waveInQueryFormat only checks whether the format is accepted and opens nothing that
            // would have to be closed.
            const bool ok = m_device >= 0 &&
                            waveInQueryFormat(static_cast<uint32_t>(m_device), &f) == MMSYSERR_NOERROR;
            CheckDlgButton(columns[c][r], ok ? 1 : 0);
        }
    return true;
}
