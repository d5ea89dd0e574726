/*
 * Edits one track's recording and playback settings, together with the global record folders and
 * recording switches. Some controls write to the track or to Settings from their own handlers,
 * while the rest are gathered in OnOK. Folder and file name texts pass through a clean-up step and
 * are then shown again, so the fields display what was really stored. The RAM switch decides which
 * of two folders is edited and which extension the record name gets. TrackSettingsCommand finds
 * the track, and TrackSettingsDialog runs the dialog and reports the project as changed.
 */
#include "shell/ui/dialogs/TrackSettingsDlg.h"

#include <QComboBox>
#include <QFileDialog>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "edit/RecordTakes.h"
#include "edit/TrackObjects.h"
#include "platform/Driver.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "shell/TrackHeaders.h"
#include "shell/ui/Zub4Doc.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/VipChunks.h"

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Zero-based place of the track in the project's list, or -1 when it is not there.
int32_t IndexOf(ProjektInfo* project, SampleInfo* track)
{
    int32_t i = 0;
    for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples)) {
        if (t == track)
            return i;
        ++i;
    }
    return -1;
}

// Returns the settings buffer itself, not a copy: OnFolderLeft and OnChooseFolder print into it,
// at most SettingsPathMax bytes with the closing zero.
char* RecordFolder(bool ram)
{
    return ram ? Settings.RamDirectory : Settings.HDDirectory;
}

// A typed record folder keeps its folder part only (a trailing file name goes), always with
// the trailing '/' the rest of the program expects.
std::string FolderPart(std::string text)
{
    while (!text.empty() && (text.back() == ' '))
        text.pop_back();
    if (text.empty())
        return text;
    // The error_code form of is_directory reports a failed check as false instead of throwing.
    std::error_code ec;
    if (text.back() != '/' && !std::filesystem::is_directory(text, ec)) {
        // With no such directory on disk, "/audio/take.wav" becomes "/audio/", and so does
        // "/audio/new". A bare "take" has no '/' and becomes empty. An existing directory skips
        // this step and just gets its '/' below.
        const size_t slash = text.rfind('/');
        text = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
    }
    if (!text.empty() && text.back() != '/')
        text += '/';
    return text;
}

// The two arrays run in parallel: entry k of kChannelModes is the si_RecordInput value for radio
// button k. A change to one needs the same change in the other.
constexpr int kChannelRadios[] = {IDC_TRK_MONO, IDC_TRK_LEFT, IDC_TRK_RIGHT, IDC_TRK_STEREO};
constexpr int32_t kChannelModes[] = {8, 1, 2, 4};

} // namespace

std::string TrackRecordFileName(const std::string& typed, bool ram)
{
    // The field keeps 19 characters of what was typed; the folder part goes after that.
    std::string text = typed.substr(0, 19);
    const size_t slash = text.rfind('/');
    if (slash != std::string::npos)
        text.erase(0, slash + 1);
    // Only the last extension goes, and a dot in first place is kept as part of the name:
    // "My.Take.wav" gives "My.Take", ".take" stays ".take". Because the cut to 19 comes first,
    // "LeadVocalsSecondTake.wav" ends as "LeadVocalsSecondTak" before the new extension is added.
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos && dot > 0)
        text.erase(dot);
    // Nothing left, as after typing "audio/", gives an empty result rather than a bare extension.
    if (text.empty())
        return {};
    return text + (ram ? ".RAP" : ".HDP");
}

DialogTemplate TrackSettingsDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_TRACKSETTINGS;
    t.caption = U("Spur-Einstellungen");
    t.cx = 290;
    t.cy = 222;
    t.style = DLG_SYSMENU | DLG_CENTER;
    using C = DlgControl;
    // IDC_TRK_LINKED is created hidden but still carries state: OnInitDialog loads it from
    // TF_CURVESLINKED and OnOK writes it back, so removing the control would affect that flag.
    t.items = {
        {C::Label, -1, U("Spurname:"), 8, 9, 50, 8, 0},
        {C::Edit, IDC_TRK_NAME, QString(), 60, 7, 150, 12, DS_GROUP},
        {C::GroupBox, -1, U("Wiedergabe"), 6, 24, 278, 30, 0},
        {C::Label, -1, U("Device:"), 12, 37, 40, 8, 0},
        {C::ComboDropList, IDC_TRK_PLAYDEVICE, QString(), 54, 35, 160, 80, DS_GROUP},
        {C::PushButton, IDC_TRK_PLAYALL, U("Alle Spuren"), 220, 34, 58, 14, 0},
        {C::GroupBox, -1, U("Aufnahme"), 6, 58, 278, 130, 0},
        {C::Label, -1, U("Device:"), 12, 71, 40, 8, 0},
        {C::ComboDropList, IDC_TRK_RECDEVICE, QString(), 54, 69, 160, 80, DS_GROUP},
        {C::PushButton, IDC_TRK_RECALL, U("Alle Spuren"), 220, 68, 58, 14, 0},
        {C::Label, -1, U("Dateiname:"), 12, 89, 40, 8, 0},
        {C::Edit, IDC_TRK_FILENAME, QString(), 54, 87, 160, 12, 0},
        {C::PushButton, IDC_TRK_FILEASK, U("?"), 220, 86, 16, 14, 0},
        {C::CheckBox, IDC_TRK_RAM, U("RAM-Aufnahme"), 240, 88, 42, 10, 0},
        {C::Label, -1, U("Globales Aufnahme- Verzeichnis"), 12, 104, 40, 18, 0},
        {C::Edit, IDC_TRK_FOLDER, QString(), 54, 106, 160, 12, 0},
        {C::PushButton, IDC_TRK_FOLDERASK, U("?"), 220, 105, 16, 14, 0},
        {C::RadioButton, IDC_TRK_MONO, U("Mono"), 12, 128, 40, 10, DS_GROUP},
        {C::RadioButton, IDC_TRK_LEFT, U("Links"), 56, 128, 40, 10, 0},
        {C::RadioButton, IDC_TRK_RIGHT, U("Rechts"), 100, 128, 40, 10, 0},
        {C::RadioButton, IDC_TRK_STEREO, U("Stereo"), 144, 128, 40, 10, 0},
        {C::CheckBox, IDC_TRK_SURROUND, U("Surround Modus"), 12, 144, 90, 10, DS_GROUP},
        {C::CheckBox, IDC_TRK_PLAYWHILE, U("Abspielen während der Aufnahme"), 12, 158, 140, 10, 0},
        {C::RadioButton, IDC_TRK_16BIT, U("16 Bit"), 12, 172, 40, 10, DS_GROUP},
        {C::RadioButton, IDC_TRK_24BIT, U("24 Bit"), 56, 172, 40, 10, 0},
        {C::CheckBox, IDC_TRK_LINKED, U("Linked Tracks"), 160, 144, 80, 10, DS_GROUP | DS_HIDDEN},
        {C::DefPushButton, IDOK, U("OK"), 80, 198, 50, 14, DS_GROUP},
        {C::PushButton, IDCANCEL, U("Abbruch"), 160, 198, 50, 14, 0},
    };
    return t;
}

// Only connects the controls to their handlers; the track's values are loaded in OnInitDialog. The
// track and the project are held as plain pointers and must outlive the dialog.
CTrackSettingsDlg::CTrackSettingsDlg(ProjektInfo* project, SampleInfo* track, CWnd* parent)
    : CDialog(TrackSettingsDlgTemplate(), parent), m_project(project), m_track(track)
{
    AddNotify(IDC_TRK_PLAYDEVICE, CBN_SELCHANGE, [this] { OnPlayDevice(); });
    AddNotify(IDC_TRK_RECDEVICE, CBN_SELCHANGE, [this] { OnRecordDevice(); });
    AddCommand(IDC_TRK_PLAYALL, [this] { OnAllTracks(true); });
    AddCommand(IDC_TRK_RECALL, [this] { OnAllTracks(false); });
    AddCommand(IDC_TRK_RAM, [this] { OnRamSwitch(); });
    AddNotify(IDC_TRK_FOLDER, EN_KILLFOCUS, [this] { OnFolderLeft(); });
    AddNotify(IDC_TRK_FILENAME, EN_KILLFOCUS, [this] { OnFileNameLeft(); });
    AddCommand(IDC_TRK_FILEASK, [this] { OnChooseFile(); });
    AddCommand(IDC_TRK_FOLDERASK, [this] { OnChooseFolder(); });
}

bool CTrackSettingsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The dialog changes the folders at once; Cancel gives them back.
    m_keptHd = Settings.HDDirectory;
    m_keptRam = Settings.RamDirectory;
    SetDlgItemText(IDC_TRK_NAME, U(m_track->si_TrackName));
    FillDevices();
    CheckDlgButton(IDC_TRK_RAM, (m_track->si_TrackFlags & kTrackRamRecord) ? 1 : 0);
    ShowFolder();
    ShowFileName();
    // Mode 8 is offered to two-channel tracks only. A track with another channel count that still
    // holds 8 is shown as 4, and OK then stores that 4.
    int32_t mode = m_track->si_RecordInput;
    if (m_track->si_Channels != 2 && mode == 8)
        mode = 4;
    for (size_t k = 0; k < std::size(kChannelModes); ++k)
        if (kChannelModes[k] == mode)
            CheckRadioButton(IDC_TRK_MONO, IDC_TRK_STEREO, kChannelRadios[k]);
    // A mono track records one input channel or both; a mono sum is for stereo tracks.
    ShowDlgItem(IDC_TRK_MONO, m_track->si_Channels == 2);
    CheckDlgButton(IDC_TRK_SURROUND, (m_track->si_TrackFlags & kTrackSurround) ? 1 : 0);
    CheckDlgButton(IDC_TRK_LINKED, (m_track->si_TrackFlags & TF_CURVESLINKED) ? 1 : 0);
    CheckDlgButton(IDC_TRK_PLAYWHILE, (Settings.Flags & kFlagPlayWhileRecording) ? 1 : 0);
    CheckRadioButton(IDC_TRK_16BIT, IDC_TRK_24BIT,
                     (Settings.Flags & kFlag24BitRecording) ? IDC_TRK_24BIT : IDC_TRK_16BIT);
    if (QWidget* name = GetDlgItem(IDC_TRK_NAME))
        name->setFocus();
    return false;
}

void CTrackSettingsDlg::FillDevices()
{
    // Clearing and filling a combo box can raise its selection change. While m_filling is set, the
    // device handlers return at once, so the half-filled list does not overwrite the track's
    // device.
    m_filling = true;
    if (QComboBox* box = GetComboBox(IDC_TRK_PLAYDEVICE)) {
        box->clear();
        const uint32_t n = waveOutGetNumDevs();
        for (uint32_t d = 0; d < n; ++d) {
            WAVEOUTCAPS caps;
            // A device whose name cannot be read still gets an entry, with its number as text. The
            // list index is used as the device number, so a skipped entry would shift the devices
            // after it.
            box->addItem(waveOutGetDevCaps(d, &caps) == MMSYSERR_NOERROR ? U(caps.szPname) : QString::number(d));
        }
        // A stored device outside 0..n-1 shows as no selection. The track keeps its number until
        // the user picks an entry, because OnPlayDevice ignores an index below 0.
        box->setCurrentIndex(m_track->si_OutputDevice >= 0 && m_track->si_OutputDevice < int32_t(n) ? m_track->si_OutputDevice : -1);
    }
    if (QComboBox* box = GetComboBox(IDC_TRK_RECDEVICE)) {
        box->clear();
        const uint32_t n = waveInGetNumDevs();
        for (uint32_t d = 0; d < n; ++d) {
            WAVEINCAPS caps;
            box->addItem(waveInGetDevCaps(d, &caps) == MMSYSERR_NOERROR ? U(caps.szPname) : QString::number(d));
        }
        box->setCurrentIndex(m_track->si_RecordDevice >= 0 && m_track->si_RecordDevice < int32_t(n) ? m_track->si_RecordDevice : -1);
    }
    m_filling = false;
}

void CTrackSettingsDlg::OnPlayDevice()
{
    QComboBox* box = GetComboBox(IDC_TRK_PLAYDEVICE);
    if (m_filling || !box || box->currentIndex() < 0)
        return;
    // The choice goes into the track at once, and a linked partner gets the same device so that
    // the two stay together.
    m_track->si_OutputDevice = box->currentIndex();
    if (SampleInfo* partner = GetLinkedTrack(m_track))
        partner->si_OutputDevice = m_track->si_OutputDevice;
}

void CTrackSettingsDlg::OnRecordDevice()
{
    QComboBox* box = GetComboBox(IDC_TRK_RECDEVICE);
    if (m_filling || !box || box->currentIndex() < 0)
        return;
    m_track->si_RecordDevice = box->currentIndex();
    if (SampleInfo* partner = GetLinkedTrack(m_track))
        partner->si_RecordDevice = m_track->si_RecordDevice;
}

// Copies this track's stored device to the tracks of the project, for playback or recording as
// play says. It takes the value from the track, not from the combo box, so a device that is no
// longer listed is copied as well.
void CTrackSettingsDlg::OnAllTracks(bool play)
{
    for (SampleInfo* t : ListItems<SampleInfo>(m_project->pi_Samples))
        (play ? t->si_OutputDevice : t->si_RecordDevice) = play ? m_track->si_OutputDevice : m_track->si_RecordDevice;
}

void CTrackSettingsDlg::OnRamSwitch()
{
    // The flag has to change first, because SetRecordName chooses the extension from it:
    // "Take.HDP" becomes "Take.RAP" when the box is ticked. A track without a record name keeps
    // none. The folder field then switches to the other of the two folders.
    if (IsDlgButtonChecked(IDC_TRK_RAM))
        m_track->si_TrackFlags |= kTrackRamRecord;
    else
        m_track->si_TrackFlags &= ~kTrackRamRecord;
    if (TrackRecordName(m_track)[0])
        SetRecordName(TrackRecordName(m_track));
    ShowFolder();
    ShowFileName();
}

void CTrackSettingsDlg::SetRecordName(const std::string& text)
{
    const std::string name = TrackRecordFileName(text, (m_track->si_TrackFlags & kTrackRamRecord) != 0);
    SetTrackRecordName(m_track, name.c_str());
}

void CTrackSettingsDlg::OnFileNameLeft()
{
    const std::string text = GetDlgItemText(IDC_TRK_FILENAME).toStdString();
    // An emptied field leaves the track's record name as it was.
    if (text.empty())
        return;
    SetRecordName(text);
    ShowFileName();
}

void CTrackSettingsDlg::OnChooseFile()
{
    const bool ram = (m_track->si_TrackFlags & kTrackRamRecord) != 0;
    FileDialogRequest request;
    request.save = true;
    // The user is choosing a base name for recordings, not a file to replace, so an existing file
    // raises no question.
    request.overwritePrompt = false;
    request.title = GetResString(61292);
    request.filter = GetResString(ram ? 61263 : 61262);
    request.folder = RecordFolder(ram);
    request.fileName = TrackRecordName(m_track);
    if (!GetUiBridge().RunFileDialog(request))
        return;
    // A chosen file keeps its whole name; only a typed one is cut.
    const std::string stem = std::filesystem::path(request.fileName).stem().string();
    if (stem.empty())
        return;
    SetTrackRecordName(m_track, (stem + (ram ? ".RAP" : ".HDP")).c_str());
    ShowFileName();
}

// Goes by the check box rather than the track flag, so the folder shown is the one the edit
// handlers would write to.
void CTrackSettingsDlg::ShowFolder()
{
    SetDlgItemText(IDC_TRK_FOLDER, U(RecordFolder(IsDlgButtonChecked(IDC_TRK_RAM) != 0)));
}

void CTrackSettingsDlg::ShowFileName()
{
    SetDlgItemText(IDC_TRK_FILENAME, U(TrackRecordName(m_track)));
}

void CTrackSettingsDlg::OnFolderLeft()
{
    // Whatever was typed is reduced to a folder before it reaches Settings, and ShowFolder then
    // puts the stored form into the field.
    const std::string folder = FolderPart(GetDlgItemText(IDC_TRK_FOLDER).toStdString());
    std::snprintf(RecordFolder(IsDlgButtonChecked(IDC_TRK_RAM) != 0), SettingsPathMax, "%s", folder.c_str());
    ShowFolder();
}

void CTrackSettingsDlg::OnChooseFolder()
{
    const bool ram = IsDlgButtonChecked(IDC_TRK_RAM) != 0;
    const QString chosen = QFileDialog::getExistingDirectory(this, U(GetStringById(61294)),
                                                             U(RecordFolder(ram)));
    if (chosen.isEmpty())
        return;
    // The added '/' makes FolderPart take the whole chosen path as the folder, without testing the
    // disk or cutting off its last part.
    std::snprintf(RecordFolder(ram), SettingsPathMax, "%s", FolderPart(chosen.toStdString() + "/").c_str());
    ShowFolder();
}

void CTrackSettingsDlg::OnOK()
{
    // A field that still has the focus may not have reported its text yet, so both leave handlers
    // are run by hand before the rest is written.
    OnFolderLeft();
    OnFileNameLeft();
    const std::string name = GetDlgItemText(IDC_TRK_NAME).toStdString();
    // The track record holds 31 characters of a name.
    std::snprintf(m_track->si_TrackName, 32, "%s", name.c_str());
    // If no radio button is checked, si_RecordInput keeps its value.
    for (size_t k = 0; k < std::size(kChannelRadios); ++k)
        if (IsDlgButtonChecked(kChannelRadios[k]))
            m_track->si_RecordInput = kChannelModes[k];
    // Sets or clears one bit and leaves the others: clearing 0x200 in 0x201 leaves 0x1. The
    // generic parameters let it serve Settings.Flags and the track flags alike.
    auto setBit = [](auto& word, auto bit, bool on) { word = on ? (word | bit) : (word & ~bit); };
    setBit(Settings.Flags, kFlagPlayWhileRecording, IsDlgButtonChecked(IDC_TRK_PLAYWHILE) != 0);
    setBit(Settings.Flags, kFlag24BitRecording, IsDlgButtonChecked(IDC_TRK_24BIT) != 0);
    setBit(m_track->si_TrackFlags, kTrackSurround, IsDlgButtonChecked(IDC_TRK_SURROUND) != 0);
    setBit(m_track->si_TrackFlags, kTrackRamRecord, IsDlgButtonChecked(IDC_TRK_RAM) != 0);
    const bool linked = IsDlgButtonChecked(IDC_TRK_LINKED) != 0;
    setBit(m_track->si_TrackFlags, TF_CURVESLINKED, linked);
    // Both tracks of a linked pair carry the flag, so it is changed on the partner too.
    if (SampleInfo* partner = GetLinkedTrack(m_track))
        setBit(partner->si_TrackFlags, TF_CURVESLINKED, linked);
    // Must come after si_RecordInput has been written, since the new channel choice is passed on
    // to find the conflicting tracks.
    if (m_track->si_TrackFlags & kHeaderArmed)
        DisarmOtherTracks(m_project, m_track->si_RecordDevice, IndexOf(m_project, m_track), m_track->si_RecordInput);
    EndDialog(IDOK);
}

void CTrackSettingsDlg::OnCancel()
{
    // The texts kept by OnInitDialog overwrite both folders, whichever of them was edited.
    std::snprintf(Settings.HDDirectory, SettingsPathMax, "%s", m_keptHd.c_str());
    std::snprintf(Settings.RamDirectory, SettingsPathMax, "%s", m_keptRam.c_str());
    EndDialog(IDCANCEL);
}

int TrackSettingsDialog(ProjektInfo* project, SampleInfo* track, CWnd* parent)
{
    if (!IsVip(project) || !track)
        return IDCANCEL;
    CTrackSettingsDlg dlg(project, track, parent);
    const int result = dlg.DoModal();
    // Also done after Cancel, because device, RAM and file name changes have already reached the
    // tracks by then.
    if (HasProjektViews())
        ProjektViews().ProjektChanged(project);
    return result;
}

void TrackSettingsCommand(CZub4Doc& doc, unsigned)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!IsVip(p) || p->pi_TrackMenuTrack < 0)
        return;
    SampleInfo* track = GetProjektSample(p, p->pi_TrackMenuTrack);
    // The remembered track is used once: resetting it to -1 makes a later command without a new
    // popup return at the check above.
    p->pi_TrackMenuTrack = -1;
    if (track)
        TrackSettingsDialog(p, track, AfxGetMainWnd());
}
