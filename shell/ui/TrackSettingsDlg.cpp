/*
 * Lets the user edit one track's devices, record file, channel mode and flags, together with the
 * global record folders and bit depth, in a modal dialog. Changes take two routes: devices, record
 * file, RAM flag and folders are written to the track or the settings as soon as their control
 * reports a change, while the label, channel mode, bit depth and remaining flags wait for OnOK.
 * The track's RAM flag steers the file extension, the folder shown and the dialog filter, so it is
 * updated before those are refreshed. Cancelling puts back the two folders saved by the
 * constructor.
 */
#include "shell/ui/TrackSettingsDlg.h"

#include "edit/EditHooks.h"
#include "edit/TrackObjects.h"
#include "platform/Driver.h"
#include "platform/StringTable.h"
#include "shell/TrackHeaders.h"
#include "shell/ui/FileDialogs.h"
#include "shell/ui/ProjektDraw.h"
#include "shell/ui/SystemDialogs.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"

#include <QComboBox>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr int IdsRecordFileTitle = 61292;  // "Name für aufzunehmendes Projekt..."
constexpr int IdsHDFilter = 61262;
constexpr int IdsRamFilter = 61263;
constexpr int IdsRecordFolderTitle = 61294;

// Channel modes of the four radio buttons, in their id order.
constexpr struct {
    // CheckRadioButton gets the first and last of these ids as a range. A stored mode that matches
    // no row checks no button at opening.
    int id;
    int32_t mode;
} kModes[] = {{IDC_TS_MONO, kInputMono}, {IDC_TS_LEFT, kInputLeft}, {IDC_TS_RIGHT, kInputRight},
              {IDC_TS_STEREO, kInputStereo}};

bool RamRecording(const SampleInfo* t)
{
    return (t->si_TrackFlags & kTrackRecordToRam) != 0;
}

// Returns the settings buffer itself, not a copy: whatever is written through it takes effect at
// once, which is why the constructor keeps both old folders.
char* FolderSetting(bool ram)
{
    return ram ? Settings.RamDirectory : Settings.HDDirectory;
}

// Cuts text that is too long and ends it with a zero. The text is passed as an argument, not as
// the format, so percent signs in file names stay harmless.
void CopyText(char* to, size_t size, const std::string& text)
{
    std::snprintf(to, size, "%s", text.c_str());
}

// The tracks whose devices follow this one's (the partner of a linked pair).
SampleInfo* Partner(SampleInfo* t)
{
    // Null unless the track is marked as linked, so callers can change the partner without testing
    // the flag themselves.
    return (t->si_TrackFlags & kHeaderLinked) ? GetLinkedTrack(t) : nullptr;
}

} // namespace

// Reduces typed text to a bare name plus the extension of the record type: "takes\song.wav"
// becomes "song.HDP", or "song.RAP" for RAM. At most 19 bytes of text plus 4 of extension remain.
// Feeding a result back in gives the same name, which matters because FixFileName runs repeatedly
// on its own output.
std::string TrackRecordFileName(const std::string& text, bool ram)
{
    std::string name = text.substr(0, 19);
    std::replace(name.begin(), name.end(), '\\', '/');
    name = std::filesystem::path(name).filename().string();
    // The last dot counts, so "a.b.wav" keeps "a.b".
    if (const size_t dot = name.rfind('.'); dot != std::string::npos)
        name.resize(dot);
    return name + (ram ? ".RAP" : ".HDP");
}

DialogTemplate TrackSettingsDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_TRACK_SETTINGS;
    t.caption = QString::fromUtf8("Spur-Einstellungen");
    t.cx = 300;
    t.cy = 214;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // DS_GROUP on "Mono" and on "16 Bit" begins two separate radio groups, so choosing a bit depth
    // leaves the channel mode alone. The hidden "Linked Tracks" box is still filled by
    // OnInitDialog and read by OnOK, and so carries the link state through the dialog.
    t.items = {
        {DlgControl::Label, -1, QString::fromUtf8("Spurname:"), 7, 9, 60, 8, 0},
        {DlgControl::Edit, IDC_TS_NAME, QString(), 70, 7, 150, 12, DS_GROUP},
        {DlgControl::GroupBox, -1, QString::fromUtf8("Wiedergabe"), 7, 24, 286, 30, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Device:"), 14, 37, 50, 8, 0},
        {DlgControl::ComboDropList, IDC_TS_PLAY_DEVICE, QString(), 70, 35, 150, 80, DS_GROUP},
        {DlgControl::PushButton, IDC_TS_PLAY_ALL, QString::fromUtf8("Alle Spuren"), 228, 34, 58, 14, 0},
        {DlgControl::GroupBox, -1, QString::fromUtf8("Aufnahme"), 7, 58, 286, 118, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Device:"), 14, 71, 50, 8, 0},
        {DlgControl::ComboDropList, IDC_TS_RECORD_DEVICE, QString(), 70, 69, 150, 80, DS_GROUP},
        {DlgControl::PushButton, IDC_TS_RECORD_ALL, QString::fromUtf8("Alle Spuren"), 228, 68, 58, 14, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Dateiname:"), 14, 89, 50, 8, 0},
        {DlgControl::Edit, IDC_TS_FILE, QString(), 70, 87, 150, 12, DS_GROUP},
        {DlgControl::PushButton, IDC_TS_FILE_ASK, QString::fromUtf8("?"), 228, 86, 14, 14, 0},
        {DlgControl::CheckBox, IDC_TS_RAM, QString::fromUtf8("RAM-Aufnahme"), 248, 88, 44, 10, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Globales Aufnahme- Verzeichnis"), 14, 104, 54, 18, 0},
        {DlgControl::Edit, IDC_TS_FOLDER, QString(), 70, 106, 150, 12, DS_GROUP},
        {DlgControl::PushButton, IDC_TS_FOLDER_ASK, QString::fromUtf8("?"), 228, 105, 14, 14, 0},
        {DlgControl::RadioButton, IDC_TS_MONO, QString::fromUtf8("Mono"), 14, 128, 40, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_TS_LEFT, QString::fromUtf8("Links"), 58, 128, 40, 10, 0},
        {DlgControl::RadioButton, IDC_TS_RIGHT, QString::fromUtf8("Rechts"), 102, 128, 40, 10, 0},
        {DlgControl::RadioButton, IDC_TS_STEREO, QString::fromUtf8("Stereo"), 146, 128, 40, 10, 0},
        {DlgControl::RadioButton, IDC_TS_16BIT, QString::fromUtf8("16 Bit"), 14, 144, 40, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_TS_24BIT, QString::fromUtf8("24 Bit"), 58, 144, 40, 10, 0},
        {DlgControl::CheckBox, IDC_TS_PLAY_WHILE_RECORDING, QString::fromUtf8("Abspielen während der Aufnahme"), 14,
         160, 130, 10, DS_GROUP},
        {DlgControl::CheckBox, IDC_TS_SURROUND, QString::fromUtf8("Surround Modus"), 7, 180, 80, 10, 0},
        {DlgControl::CheckBox, IDC_TS_LINKED, QString::fromUtf8("Linked Tracks"), 100, 180, 80, 10, DS_HIDDEN},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 180, 194, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 243, 194, 50, 14, 0},
    };
    return t;
}

// Saves both folders before a control can change them, then connects the controls. The handlers
// work on the given project and track directly, so both must outlive the dialog.
CTrackSettingsDlg::CTrackSettingsDlg(ProjektInfo* project, SampleInfo* track, CWnd* parent)
    : CDialog(TrackSettingsDlgTemplate(), parent), m_project(project), m_track(track),
      m_keptHD(Settings.HDDirectory), m_keptRam(Settings.RamDirectory)
{
    AddNotify(IDC_TS_PLAY_DEVICE, CBN_SELCHANGE, [this] {
        // The row number is the device number, because FillDevices adds one row per device
        // starting at 0. -1 means no selection and leaves the track as it is.
        const int d = GetComboBox(IDC_TS_PLAY_DEVICE)->currentIndex();
        if (d < 0)
            return;
        m_track->si_OutputDevice = d;
        SetOutputButtonText(m_track);
        // Both tracks of a linked pair use the same device, so the partner's value and header
        // button follow.
        if (SampleInfo* p = Partner(m_track)) {
            p->si_OutputDevice = d;
            SetOutputButtonText(p);
        }
    });
    AddNotify(IDC_TS_RECORD_DEVICE, CBN_SELCHANGE, [this] {
        const int d = GetComboBox(IDC_TS_RECORD_DEVICE)->currentIndex();
        if (d < 0)
            return;
        m_track->si_RecordDevice = d;
        SetRecordButtonText(m_track);
        if (SampleInfo* p = Partner(m_track)) {
            p->si_RecordDevice = d;
            SetRecordButtonText(p);
        }
    });
    // Copies this track's device to the tracks of the project at once, without waiting for OK.
    AddNotify(IDC_TS_PLAY_ALL, BN_CLICKED, [this] {
        for (SampleInfo* t : ListItems<SampleInfo>(m_project->pi_Samples)) {
            t->si_OutputDevice = m_track->si_OutputDevice;
            SetOutputButtonText(t);
        }
    });
    AddNotify(IDC_TS_RECORD_ALL, BN_CLICKED, [this] {
        for (SampleInfo* t : ListItems<SampleInfo>(m_project->pi_Samples)) {
            t->si_RecordDevice = m_track->si_RecordDevice;
            SetRecordButtonText(t);
        }
    });
    AddNotify(IDC_TS_FILE, EN_KILLFOCUS, [this] { FixFileName(); });
    AddNotify(IDC_TS_FOLDER, EN_KILLFOCUS, [this] { FolderLeft(); });
    // The flag is set first because both calls after it read it: FixFileName turns "song.HDP" into
    // "song.RAP" and ShowFolder switches to the RAM folder.
    AddNotify(IDC_TS_RAM, BN_CLICKED, [this] {
        const bool ram = IsDlgButtonChecked(IDC_TS_RAM) != 0;
        m_track->si_TrackFlags = ram ? (m_track->si_TrackFlags | kTrackRecordToRam)
                                     : (m_track->si_TrackFlags & ~kTrackRecordToRam);
        FixFileName();
        ShowFolder();
    });
    AddNotify(IDC_TS_FILE_ASK, BN_CLICKED, [this] {
        const bool ram = RamRecording(m_track);
        FileDialogRequest request;
        request.save = true;
        request.overwritePrompt = false;
        request.titleId = IdsRecordFileTitle;
        request.title = GetResString(IdsRecordFileTitle);
        request.filter = GetResString(ram ? IdsRamFilter : IdsHDFilter);
        request.folder = FolderSetting(ram);
        request.fileName = GetDlgItemText(IDC_TS_FILE).toStdString();
        if (RunProgramFileDialog(request, IdsRecordFileTitle)) {
            // Just the file name of the answer is used; its folder part is dropped here.
            const std::string name = std::filesystem::path(request.fileName).filename().string();
            SetDlgItemText(IDC_TS_FILE, QString::fromStdString(name));
            // Reads the name back from the edit field, so the field has to be set before.
            FixFileName();
        }
    });
    AddNotify(IDC_TS_FOLDER_ASK, BN_CLICKED, [this] {
        // The chooser gets the settings buffer itself, and ShowFolder then shows whatever it
        // holds.
        char* folder = FolderSetting(RamRecording(m_track));
        ChooseDirectory(IdsRecordFolderTitle, folder, SettingsPathMax, RamRecording(m_track) ? IdsRamFilter : IdsHDFilter);
        ShowFolder();
    });
}

// Fills a device list so that row numbers equal device numbers, the relation the selection
// handlers rely on.
void CTrackSettingsDlg::FillDevices(int id, bool input, int32_t selected)
{
    QComboBox* box = GetComboBox(id);
    if (!box)
        return;
    const uint32_t devices = input ? waveInGetNumDevs() : waveOutGetNumDevs();
    for (uint32_t d = 0; d < devices; ++d) {
        WAVEOUTCAPS caps;
        const MMRESULT r = input ? waveInGetDevCaps(d, &caps) : waveOutGetDevCaps(d, &caps);
        // A device that cannot be queried still gets a row, named by its number counted from 1.
        // Leaving it out would shift the following rows onto wrong devices.
        box->addItem(r == MMSYSERR_NOERROR ? QString::fromUtf8(caps.szPname) : QString::number(d + 1));
    }
    // Qt selects the first row by itself when an empty box gets its first item, so -1 is set
    // explicitly. With two devices present, a stored number 3 shows no selection instead of device
    // 0.
    box->setCurrentIndex(selected >= 0 && selected < box->count() ? selected : -1);
}

// Sets the box and the folder from the track's flag together, so the two agree.
void CTrackSettingsDlg::ShowFolder()
{
    CheckDlgButton(IDC_TS_RAM, RamRecording(m_track) ? 1 : 0);
    SetDlgItemText(IDC_TS_FOLDER, QString::fromUtf8(FolderSetting(RamRecording(m_track))));
}

// Normalises the typed name, stores it in the track and shows the result. An empty field keeps the
// track's previous name.
void CTrackSettingsDlg::FixFileName()
{
    const std::string text = GetDlgItemText(IDC_TS_FILE).toStdString();
    if (text.empty())
        return;
    const std::string name = TrackRecordFileName(text, RamRecording(m_track));
    CopyText(m_track->si_TrackName, sizeof m_track->si_TrackName, name);
    SetDlgItemText(IDC_TS_FILE, QString::fromStdString(name));
}

// Stores the typed folder with forward slashes and one at the end: "/home/rec" becomes
// "/home/rec/". An empty field leaves the setting unchanged.
void CTrackSettingsDlg::FolderLeft()
{
    std::string folder = GetDlgItemText(IDC_TS_FOLDER).toStdString();
    if (folder.empty())
        return;
    // Only the folder stays: a file name typed after it goes.
    std::replace(folder.begin(), folder.end(), '\\', '/');
    // Without a closing slash, a last part with an extension counts as a file name:
    // "/rec/take.wav" becomes "/rec/". Typing the slash keeps a folder name that contains a dot.
    if (folder.back() != '/') {
        const std::filesystem::path p(folder);
        if (p.has_extension())
            folder = p.parent_path().string();
        folder += '/';
    }
    // Goes to the RAM or the hard disk folder, whichever the track's flag selects at this moment.
    CopyText(FolderSetting(RamRecording(m_track)), SettingsPathMax, folder);
    ShowFolder();
}

bool CTrackSettingsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_TS_NAME, QString::fromUtf8(m_track->si_ChannelLabel));
    FillDevices(IDC_TS_PLAY_DEVICE, false, m_track->si_OutputDevice);
    FillDevices(IDC_TS_RECORD_DEVICE, true, m_track->si_RecordDevice);
    SetDlgItemText(IDC_TS_FILE, QString::fromUtf8(m_track->si_TrackName));
    ShowFolder();
    // One channel in the record: no mono mix of two.
    ShowDlgItem(IDC_TS_MONO, m_track->si_Channels == 2);
    // The modes are compared by value, as the stored number need not be the button's position.
    for (const auto& m : kModes)
        if (m_track->si_RecordInput == m.mode)
            CheckRadioButton(IDC_TS_MONO, IDC_TS_STEREO, m.id);
    // Bit depth and playing while recording are program-wide settings, not properties of this
    // track.
    CheckRadioButton(IDC_TS_16BIT, IDC_TS_24BIT, (Settings.Flags & kFlagRecord24Bit) ? IDC_TS_24BIT : IDC_TS_16BIT);
    CheckDlgButton(IDC_TS_PLAY_WHILE_RECORDING, (Settings.Flags & kFlagPlayWhileRecording) ? 1 : 0);
    CheckDlgButton(IDC_TS_SURROUND, (m_track->si_TrackFlags & kTrackSurround) ? 1 : 0);
    CheckDlgButton(IDC_TS_LINKED, (m_track->si_TrackFlags & kHeaderLinked) ? 1 : 0);
    return true;
}

void CTrackSettingsDlg::OnOK()
{
    // Pressing Enter triggers OK without taking the focus from the edit field, so its focus
    // handler may not have run for the last input.
    FixFileName();
    // When no button is checked the track keeps its previous mode.
    for (const auto& m : kModes)
        if (IsDlgButtonChecked(m.id))
            m_track->si_RecordInput = m.mode;
    // Sets or clears one bit and leaves the others in the word untouched.
    const auto flag = [](uint32_t word, uint32_t bit, bool on) { return on ? (word | bit) : (word & ~bit); };
    Settings.Flags = flag(Settings.Flags, kFlagRecord24Bit, IsDlgButtonChecked(IDC_TS_24BIT) != 0);
    Settings.Flags = flag(Settings.Flags, kFlagPlayWhileRecording, IsDlgButtonChecked(IDC_TS_PLAY_WHILE_RECORDING) != 0);
    // The record holds 31 characters of the name.
    const QByteArray name = GetDlgItemText(IDC_TS_NAME).toUtf8();
    std::snprintf(m_track->si_ChannelLabel, sizeof m_track->si_ChannelLabel, "%.31s", name.constData());
    m_track->si_TrackFlags = flag(m_track->si_TrackFlags, kTrackSurround, IsDlgButtonChecked(IDC_TS_SURROUND) != 0);
    const bool linked = IsDlgButtonChecked(IDC_TS_LINKED) != 0;
    // Asks for the partner without the flag test in Partner, so both tracks get the same link
    // state even when it has just changed.
    SampleInfo* partner = GetLinkedTrack(m_track);
    m_track->si_TrackFlags = flag(m_track->si_TrackFlags, kHeaderLinked, linked);
    if (partner)
        partner->si_TrackFlags = flag(partner->si_TrackFlags, kHeaderLinked, linked);
    // An armed track may now have another device or channel mode. This follows the assignments
    // above because it passes the new values on for deciding which other tracks to disarm.
    if (m_track->si_TrackFlags & kHeaderArmed)
        DisarmOtherTracks(m_project, m_track->si_RecordDevice, TrackIndexOf(m_project, m_track), m_track->si_RecordInput);
    EditRedraw(m_project);
    EndDialog(IDOK);
}

// Puts back the folder copies made by the constructor. The RAM flag also stays as last set, and
// since the track may already differ from what is on screen, the project is redrawn here as well.
void CTrackSettingsDlg::OnCancel()
{
    // The folders were changed at once; the devices and the record file stay as chosen.
    CopyText(Settings.HDDirectory, sizeof Settings.HDDirectory, m_keptHD);
    CopyText(Settings.RamDirectory, sizeof Settings.RamDirectory, m_keptRam);
    EditRedraw(m_project);
    EndDialog(IDCANCEL);
}

// Blocks until the dialog is closed and returns its result; 0 means there was no project or track
// and no dialog was shown.
int TrackSettingsDialog(ProjektInfo* project, SampleInfo* track)
{
    if (!project || !track)
        return 0;
    CTrackSettingsDlg dlg(project, track);
    return dlg.DoModal();
}
