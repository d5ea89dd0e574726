/*
 * Edits the global SyncSettings record in a modal dialog. RunSyncDialog puts the project and the
 * frame type index into the record first, because the dialog reads both. OnInitDialog closes the
 * sync devices and fills the controls from the record. Tempo, preroll, offset and factor edits go
 * into the record while the dialog is still open, and WriteFields then shows what was really
 * stored. Device lists, check boxes and the frame type are taken in OnOK, which finally opens the
 * devices again with the finished record.
 */
#include "engine/ui/SyncDialog.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/EngineState.h"
#include "engine/play/PlayControl.h"
#include "engine/display/PositionText.h"
#include "engine/sync/Sync.h"
#include "platform/Driver.h"
#include "platform/ui/CmdTarget.h"
#include "store/Projekt.h"

namespace {

// At most one of these four is checked at a time; OnActiveClicked sees to that. Chase lock and
// hardware pitching are independent of them.
constexpr int ActiveBoxes[] = {IDC_SYNC_CLOCK_IN_ACTIVE, IDC_SYNC_CLOCK_OUT_ACTIVE, IDC_SYNC_SMPTE_IN_ACTIVE,
                               IDC_SYNC_MTC_OUT_ACTIVE};

DialogTemplate SyncTemplate()
{
    auto u = [](const char* s) { return QString::fromUtf8(s); };
    DialogTemplate t;
    t.id = IDD_SYNC;
    t.caption = u("Synchronisation");
    t.cx = 336;
    t.cy = 236;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // The four frame type buttons are addressed as IDC_SYNC_24 plus an index from 0 to 3, so their
    // ids must stay consecutive in the order 24, 25, 30 drop, 30. The hidden media list and the
    // hidden "Active" box are still filled from the record and read back by OnOK.
    t.items = {
        {DlgControl::GroupBox, -1, u("MIDI-Clock Input"), 7, 5, 158, 48, 0},
        {DlgControl::ComboDropList, IDC_SYNC_CLOCK_IN_LIST, QString(), 14, 17, 144, 100, DS_GROUP},
        {DlgControl::Label, -1, u("BPM :"), 14, 36, 24, 8, 0},
        {DlgControl::Edit, IDC_SYNC_IN_BPM, QString(), 40, 34, 36, 12, DS_NUMBER},
        {DlgControl::CheckBox, IDC_SYNC_CLOCK_IN_ACTIVE, u("Aktiv"), 110, 36, 48, 10, 0},
        {DlgControl::GroupBox, -1, u("MIDI-Clock Output"), 171, 5, 158, 48, 0},
        {DlgControl::ComboDropList, IDC_SYNC_CLOCK_OUT_LIST, QString(), 178, 17, 144, 100, DS_GROUP},
        {DlgControl::Label, -1, u("BPM :"), 178, 36, 24, 8, 0},
        {DlgControl::Edit, IDC_SYNC_OUT_BPM, QString(), 204, 34, 36, 12, DS_NUMBER},
        {DlgControl::CheckBox, IDC_SYNC_CLOCK_OUT_ACTIVE, u("Aktiv"), 274, 36, 48, 10, 0},
        {DlgControl::GroupBox, -1, u("SMPTE/MTC Input"), 7, 57, 158, 48, 0},
        {DlgControl::ComboDropList, IDC_SYNC_SMPTE_IN_LIST, QString(), 14, 69, 144, 100, DS_GROUP},
        {DlgControl::CheckBox, IDC_SYNC_SMPTE_IN_ACTIVE, u("Aktiv"), 110, 88, 48, 10, 0},
        {DlgControl::GroupBox, -1, u("MTC Output"), 171, 57, 158, 48, 0},
        {DlgControl::ComboDropList, IDC_SYNC_MTC_OUT_LIST, QString(), 178, 69, 144, 100, DS_GROUP},
        {DlgControl::CheckBox, IDC_SYNC_MTC_OUT_ACTIVE, u("Aktiv"), 274, 88, 48, 10, 0},
        {DlgControl::GroupBox, -1, u("SMPTE Settings"), 7, 109, 158, 72, 0},
        {DlgControl::RadioButton, IDC_SYNC_24, u("24 Frames/s"), 14, 121, 90, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_SYNC_25, u("25 Frames/s"), 14, 133, 90, 10, 0},
        {DlgControl::RadioButton, IDC_SYNC_30_DROP, u("30 Frames/s drop"), 14, 145, 90, 10, 0},
        {DlgControl::RadioButton, IDC_SYNC_30, u("30 Frames/s non-drop"), 14, 157, 90, 10, 0},
        {DlgControl::Label, -1, u("Preroll-\nFrames:"), 110, 121, 48, 18, 0},
        {DlgControl::Edit, IDC_SYNC_PREROLL, QString(), 110, 141, 40, 12, DS_GROUP | DS_NUMBER},
        {DlgControl::GroupBox, -1, u("SMPTE Offset"), 171, 109, 158, 72, 0},
        {DlgControl::Label, -1, u("Millisec.:"), 178, 123, 40, 8, 0},
        {DlgControl::Edit, IDC_SYNC_OFFSET_MS, QString(), 222, 121, 70, 12, DS_GROUP},
        {DlgControl::Label, -1, u("SMPTE:"), 178, 141, 40, 8, 0},
        {DlgControl::Edit, IDC_SYNC_OFFSET_SMPTE, QString(), 222, 139, 70, 12, DS_GROUP},
        {DlgControl::Label, -1, u("FX :"), 178, 159, 40, 8, 0},
        {DlgControl::Edit, IDC_SYNC_FX, QString(), 222, 157, 70, 12, DS_GROUP},
        {DlgControl::GroupBox, -1, u("Chase Lock Sync"), 7, 185, 158, 26, 0},
        {DlgControl::CheckBox, IDC_SYNC_CHASE_LOCK, u("Aktiv"), 14, 196, 40, 10, DS_GROUP},
        {DlgControl::Label, -1, u("Sync-\nVelocity:"), 60, 192, 40, 18, 0},
        {DlgControl::Edit, IDC_SYNC_VELOCITY, QString(), 104, 194, 50, 12, DS_GROUP | DS_NUMBER},
        {DlgControl::CheckBox, IDC_SYNC_HARDWARE_PITCH, u("Nutze Hardware Pitching (ARC...)"), 178, 190, 150, 10,
         DS_GROUP},
        {DlgControl::ComboDropList, IDC_SYNC_MEDIA_LIST, QString(), 178, 202, 60, 100, DS_GROUP | DS_HIDDEN},
        {DlgControl::CheckBox, IDC_SYNC_ACTIVE, u("Active"), 240, 202, 40, 10, DS_HIDDEN},
        {DlgControl::CheckBox, IDC_SYNC_DIRECT, u("Direct Synchronization"), 240, 212, 80, 10, DS_HIDDEN},
        {DlgControl::DefPushButton, IDOK, u("OK"), 7, 216, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, u("Abbruch"), 62, 216, 50, 14, 0},
    };
    return t;
}

int16_t ComboIndex(const CDialog& dlg, int id)
{
    const QComboBox* box = dlg.GetComboBox(id);
    // An empty list has the current index -1, which is stored as 0. A stored 0 therefore means the
    // first entry or no device at all.
    return static_cast<int16_t>(box && box->currentIndex() >= 0 ? box->currentIndex() : 0);
}

void FillMidiList(CDialog& dlg, int id, bool output, int selected)
{
    QComboBox* box = dlg.GetComboBox(id);
    if (!box)
        return;
    // Filling the list and choosing the entry must not look like a choice of the user.
    const QSignalBlocker quiet(box);
    box->clear();
    const uint32_t count = output ? midiOutGetNumDevs() : midiInGetNumDevs();
    for (uint32_t d = 0; d < count; ++d) {
        MIDICAPS caps;
        if ((output ? midiOutGetDevCaps(d, &caps) : midiInGetDevCaps(d, &caps)) == MMSYSERR_NOERROR)
            box->addItem(QString::fromUtf8(caps.szPname));
    }
    // A stored index past the end, such as 3 when only two devices are left, falls back to the
    // first entry. In an empty list nothing gets selected.
    box->setCurrentIndex(selected >= 0 && selected < box->count() ? selected : 0);
}

} // namespace

CSyncDlg::CSyncDlg(CWnd* parent) : CDialog(SyncTemplate(), parent)
{
    for (int id : ActiveBoxes)
        AddNotify(id, BN_CLICKED, [this, id] { OnActiveClicked(id); });
    // A tempo is stored with each keystroke, but its field is rewritten only on leaving it, so
    // that typing is not disturbed.
    for (int id : {IDC_SYNC_IN_BPM, IDC_SYNC_OUT_BPM}) {
        AddNotify(id, EN_CHANGE, [this, id] { OnTempoChanged(id); });
        AddNotify(id, EN_KILLFOCUS, [this, id] { OnTempoLeft(id); });
    }
    AddNotify(IDC_SYNC_PREROLL, EN_CHANGE, [this] {
        // The record holds 16 bits: an entry of 40000 is stored as 32767.
        SyncSettings.SyncPreRollFrames = static_cast<int16_t>(std::clamp(GetDlgItemInt(IDC_SYNC_PREROLL), 0, 32767));
    });
    AddNotify(IDC_SYNC_OFFSET_MS, EN_KILLFOCUS, [this] { OnOffsetMsLeft(); });
    AddNotify(IDC_SYNC_OFFSET_SMPTE, EN_KILLFOCUS, [this] { OnOffsetSmpteLeft(); });
    AddNotify(IDC_SYNC_FX, EN_KILLFOCUS, [this] { OnFactorLeft(); });
}

int32_t CSyncDlg::Rate() const
{
    const ProjektInfo* p = SyncSettings.SyncProjekt;
    // Without a project, or with a rate of 0 or less, 44100 is used. The result is always above 0,
    // which OnOffsetSmpteLeft needs because it divides by it.
    return p && p->pi_SampleRate > 0 ? p->pi_SampleRate : 44100;
}

bool CSyncDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Cancel therefore leaves every sync device closed.
    CloseSyncDevices();
    const SyncSettingsRecord& r = SyncSettings;
    FillMidiList(*this, IDC_SYNC_CLOCK_IN_LIST, false, r.SyncMidiIn);
    FillMidiList(*this, IDC_SYNC_SMPTE_IN_LIST, false, r.SyncSMPTEIn);
    FillMidiList(*this, IDC_SYNC_MEDIA_LIST, false, r.SyncMediaIn);
    FillMidiList(*this, IDC_SYNC_CLOCK_OUT_LIST, true, r.SyncMidiOut);
    FillMidiList(*this, IDC_SYNC_MTC_OUT_LIST, true, r.SyncSMPTEOut);
    CheckDlgButton(IDC_SYNC_CLOCK_IN_ACTIVE, (r.SyncFlags & SYNC_CLOCK_IN) != 0);
    CheckDlgButton(IDC_SYNC_CLOCK_OUT_ACTIVE, (r.SyncFlags & SYNC_CLOCK_OUT) != 0);
    CheckDlgButton(IDC_SYNC_SMPTE_IN_ACTIVE, (r.SyncFlags & SYNC_SMPTE_IN) != 0);
    CheckDlgButton(IDC_SYNC_MTC_OUT_ACTIVE, (r.SyncFlags & SYNC_MTC_OUT) != 0);
    CheckDlgButton(IDC_SYNC_CHASE_LOCK, (r.SyncFlags & SYNC_CHASE_LOCK) != 0);
    CheckDlgButton(IDC_SYNC_ACTIVE, (r.SyncFlags & SYNC_ACTIVE_BOX) != 0);
    CheckDlgButton(IDC_SYNC_HARDWARE_PITCH, (r.SyncFlags & SYNC_HARDWARE_PITCH) != 0);
    // The index was derived from SyncSMPTEType by RunSyncDialog. The clamp keeps the id within the
    // four buttons: index 2 checks IDC_SYNC_30_DROP.
    CheckRadioButton(IDC_SYNC_24, IDC_SYNC_30, IDC_SYNC_24 + std::clamp(r.FrameTypeIndex, 0, 3));
    // Also replaces unusable values in the record itself, so it does more than fill the fields.
    WriteFields();
    return true;
}

void CSyncDlg::WriteFields()
{
    SyncSettingsRecord& r = SyncSettings;
    // The values the fields show are the ones stored: a 0 would be divided by.
    if (r.SyncBPM <= 0)
        r.SyncBPM = 120;
    if (r.SyncOutBPM <= 0)
        r.SyncOutBPM = 120;
    if (r.SyncFX == 0.0)
        r.SyncFX = 1.0;
    if (r.SyncVelocity <= 0)
        r.SyncVelocity = 100;
    char text[kPositionTextChars];
    // Text that is already right is not set again, so that field sends no change notice.
    auto set = [this](int id, const char* s) {
        if (GetDlgItemText(id) != QString::fromUtf8(s))
            SetDlgItemText(id, QString::fromUtf8(s));
    };
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(r.SyncSMPTEOffset));
    set(IDC_SYNC_OFFSET_MS, text);
    // The offset is kept in milliseconds and turned into samples for the time code: 1500 ms at
    // 44100 are 66150 samples. Calculating in double avoids a 32-bit overflow, which one minute
    // would already cause (60000 * 44100 = 2646000000).
    FormatTimeCodeAtRate(Rate(), static_cast<int64_t>(r.SyncSMPTEOffset * static_cast<double>(Rate()) * 0.001),
                         text);
    set(IDC_SYNC_OFFSET_SMPTE, text);
    std::snprintf(text, sizeof text, "%d", r.SyncBPM);
    set(IDC_SYNC_IN_BPM, text);
    std::snprintf(text, sizeof text, "%d", r.SyncOutBPM);
    set(IDC_SYNC_OUT_BPM, text);
    // Six decimals are shown, and OnFactorLeft reads this text back, so a factor of 1.23456789
    // becomes 1.234568 once the field is left.
    std::snprintf(text, sizeof text, "%f", r.SyncFX);
    set(IDC_SYNC_FX, text);
    std::snprintf(text, sizeof text, "%d", r.SyncPreRollFrames);
    set(IDC_SYNC_PREROLL, text);
    std::snprintf(text, sizeof text, "%d", r.SyncVelocity);
    set(IDC_SYNC_VELOCITY, text);
}

void CSyncDlg::OnActiveClicked(int id)
{
    // Unchecking a box leaves the others alone, so all four may be off. A notice caused by
    // clearing the other boxes would end here too.
    if (!IsDlgButtonChecked(id))
        return;
    for (int other : ActiveBoxes)
        if (other != id)
            CheckDlgButton(other, 0);
}

void CSyncDlg::OnTempoChanged(int id)
{
    // A tempo of 0 (an emptied field while typing) is not taken: the chase divides by it.
    bool ok = false;
    const int bpm = GetDlgItemInt(id, &ok);
    // An unusable entry keeps the last good tempo. Replacing 120 by 140 passes through an empty
    // field, which is ignored, then 1, 14 and 140, which are each stored. The upper limit is that
    // of int16_t: 40000 would turn into -25536.
    if (!ok || bpm <= 0 || bpm > 32767)
        return;
    (id == IDC_SYNC_IN_BPM ? SyncSettings.SyncBPM : SyncSettings.SyncOutBPM) = static_cast<int16_t>(bpm);
}

void CSyncDlg::OnTempoLeft(int)
{
    // Puts the stored tempo back when the field was left empty or out of range.
    WriteFields();
}

void CSyncDlg::OnOffsetMsLeft()
{
    bool ok = false;
    const int ms = GetDlgItemInt(IDC_SYNC_OFFSET_MS, &ok);
    // Text that is not a number leaves the old offset, and WriteFields shows it again. A valid
    // entry also renews the SMPTE field, since both show the same value.
    if (ok)
        SyncSettings.SyncSMPTEOffset = ms;
    WriteFields();
}

void CSyncDlg::OnOffsetSmpteLeft()
{
    // Takes the button checked now, not FrameTypeIndex, which changes only with OK. With no button
    // checked the difference would be negative, and the first type is used.
    const int index = std::max(0, GetCheckedRadioButton(IDC_SYNC_24, IDC_SYNC_30) - IDC_SYNC_24);
    // TimeCodeFps is global and is set before the text is parsed. It keeps this value even when
    // the text turns out to be invalid.
    TimeCodeFps = SyncFpsOfFrameIndex(index);
    int32_t ms = 0;
    const QByteArray text = GetDlgItemText(IDC_SYNC_OFFSET_SMPTE).toUtf8();
    if (TimeCodeTextToMs(text.constData(), &ms)) {
        // Through samples of the rate, as the offset is shown.
        const int64_t samples = static_cast<int64_t>(ms) * Rate() / 1000;
        // Both divisions cut off the remainder, so the result can be 1 ms below the entry: 33 ms
        // at 44100 give 1455 samples, and those give 32 ms. The product needs 64 bits for the same
        // reason as in WriteFields.
        SyncSettings.SyncSMPTEOffset = static_cast<int32_t>(samples * 1000 / Rate());
    }
    WriteFields();
}

void CSyncDlg::OnFactorLeft()
{
    const QByteArray text = GetDlgItemText(IDC_SYNC_FX).toUtf8();
    char* end = nullptr;
    const double fx = std::strtod(text.constData(), &end);
    // Text without a leading number, NaN and 0 all give 1.0 and not the previous factor. Anything
    // after the number is ignored: "1.5x" counts as 1.5.
    SyncSettings.SyncFX = end != text.constData() && fx == fx && fx != 0.0 ? fx : 1.0;
    WriteFields();
}

void CSyncDlg::OnOK()
{
    // The edits that take effect on leaving their field count even when OK is pressed from it.
    OnOffsetMsLeft();
    OnFactorLeft();
    CDialog::OnOK();
    // The controls are read after the base class has ended the dialog. This relies on the dialog
    // object still existing, which it does because RunSyncDialog holds it on its stack.
    SyncSettingsRecord& r = SyncSettings;
    // The position in each list is what gets stored, and FillMidiList selects by the same position
    // at the next opening.
    r.SyncMidiIn = ComboIndex(*this, IDC_SYNC_CLOCK_IN_LIST);
    r.SyncMidiOut = ComboIndex(*this, IDC_SYNC_CLOCK_OUT_LIST);
    r.SyncSMPTEIn = ComboIndex(*this, IDC_SYNC_SMPTE_IN_LIST);
    r.SyncSMPTEOut = ComboIndex(*this, IDC_SYNC_MTC_OUT_LIST);
    r.SyncMediaIn = ComboIndex(*this, IDC_SYNC_MEDIA_LIST);
    const std::pair<int, int32_t> boxes[] = {
        {IDC_SYNC_CLOCK_IN_ACTIVE, SYNC_CLOCK_IN},  {IDC_SYNC_CLOCK_OUT_ACTIVE, SYNC_CLOCK_OUT},
        {IDC_SYNC_SMPTE_IN_ACTIVE, SYNC_SMPTE_IN},  {IDC_SYNC_MTC_OUT_ACTIVE, SYNC_MTC_OUT},
        {IDC_SYNC_CHASE_LOCK, SYNC_CHASE_LOCK},     {IDC_SYNC_ACTIVE, SYNC_ACTIVE_BOX},
        {IDC_SYNC_HARDWARE_PITCH, SYNC_HARDWARE_PITCH},
    };
    // Each box sets or clears just its own bit; bits of SyncFlags that have no box here keep their
    // value.
    for (const auto& [id, bit] : boxes)
        r.SyncFlags = IsDlgButtonChecked(id) ? (r.SyncFlags | bit) : (r.SyncFlags & ~bit);
    r.FrameTypeIndex = std::max(0, GetCheckedRadioButton(IDC_SYNC_24, IDC_SYNC_30) - IDC_SYNC_24);
    bool ok = false;
    const int velocity = GetDlgItemInt(IDC_SYNC_VELOCITY, &ok);
    r.SyncVelocity = static_cast<int16_t>(ok && velocity > 0 ? std::min(velocity, 20000) : 100);
    // Type and frames per second are both derived from the index, so they must be set after it.
    // The type is what the next RunSyncDialog calculates the index from.
    r.SyncSMPTEType = SyncTypeOfFrameIndex(r.FrameTypeIndex);
    TimeCodeFps = SyncFpsOfFrameIndex(r.FrameTypeIndex);
    // Comes last, so that the devices are opened only when lists, flags and frame type are in the
    // record.
    OpenSyncDevices(r.SyncProjekt, MainDriverWindow);
}

int RunSyncDialog(ProjektInfo* project, CWnd* parent)
{
    // Must be set before the dialog runs, since Rate() takes the sample rate from this project;
    // null is allowed and gives 44100.
    SyncSettings.SyncProjekt = project;
    SyncSettings.FrameTypeIndex = SyncFrameIndexOfType(SyncSettings.SyncSMPTEType);
    CSyncDlg dlg(parent);
    return dlg.DoModal();
}
