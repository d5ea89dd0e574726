/*
 * Lets the user keep a list of CD drives, look at a disc's tracks, play them and copy them into
 * waves. LoadCDTracks opens the drive list, which edits its drive map through the configuration
 * dialog and hands a copy of one entry to the track list. The track list polls the drive by timer
 * and starts the copies, each shown by a CCDCopyJob with its own progress window. Everything
 * shares the GUI thread, so m_busy keeps the poll away from the drive while a command or a copy is
 * under way.
 */
#include "cd/ui/CdReadDialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QListWidget>
#include <QProgressBar>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/CdDrive.h"
#include "platform/StringTable.h"
#include "store/AppProfile.h"
#include "store/Messages.h"
#include "store/Paths.h"
#include "store/Settings.h"

namespace {

constexpr int kHelp = 57670;
constexpr int IdsSetupFileTitle = 203;

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

QString Res(int id)
{
    // A string missing from the table gives an empty text, not a null pointer for fromUtf8.
    const char* s = GetStringById(id);
    return QString::fromUtf8(s ? s : "");
}

// Where set-up files are proposed: the program's settings folder.
std::string SetupFolder()
{
    std::string folder = GetSettingsFolder();
    std::error_code ec;
    // The overload with an error code does not throw. If the folder cannot be created, the path is
    // still returned and the file dialog opens with it.
    std::filesystem::create_directories(folder, ec);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

// Codes without a message, for which the lookup gives 0, pass silently.
void ShowDacError(int code)
{
    if (const int id = DacErrorStringId(code))
        MsgBoxId(id, MB_OK | MB_ICONEXCLAMATION);
}

// Templates ------------------------------------------------------------------------------------

DialogTemplate ScsiDriveConfigTemplate()
{
    DialogTemplate t;
    t.id = IDD_SCSICONFIG;
    t.caption = U("SCSI CD-ROM Konfiguration");
    t.cx = 250;
    t.cy = 176;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // The three copy mode buttons need consecutive ids in the order of di_CopyMode, because the
    // dialog computes the button as IDC_MODE_NORMAL plus the mode and the mode back from the
    // button. DS_GROUP on the first one starts their group.
    t.items = {
        {DlgControl::Label, -1, U("Laufwerksname"), 7, 9, 80, 8, 0},
        {DlgControl::Edit, IDC_DRIVENAME, QString(), 92, 7, 90, 12, DS_GROUP},
        {DlgControl::Label, -1, U("Gerät / Image"), 7, 25, 80, 8, 0},
        {DlgControl::ComboDropDown, IDC_DRIVESOURCE, QString(), 92, 23, 130, 60, DS_GROUP},
        {DlgControl::PushButton, IDC_BROWSE_IMAGE, U("..."), 226, 23, 17, 12, 0},
        {DlgControl::Label, -1, U("Host Adapter Nummer"), 7, 41, 80, 8, 0},
        {DlgControl::Edit, IDC_HOSTADAPTER, QString(), 92, 39, 30, 12, DS_GROUP | DS_NUMBER},
        {DlgControl::Label, -1, U("SCSI ID"), 7, 57, 80, 8, 0},
        {DlgControl::Edit, IDC_SCSIID, QString(), 92, 55, 30, 12, DS_GROUP | DS_NUMBER},
        {DlgControl::Label, -1, U("SCSI LUN"), 7, 73, 80, 8, 0},
        {DlgControl::Edit, IDC_SCSILUN, QString(), 92, 71, 30, 12, DS_GROUP | DS_NUMBER},
        {DlgControl::Label, -1, U("Sektoren pro Zyklus"), 7, 89, 80, 8, 0},
        {DlgControl::Edit, IDC_SECTORS, QString(), 92, 87, 30, 12, DS_GROUP | DS_NUMBER},
        {DlgControl::Label, -1, U("Sync Sektoren"), 7, 105, 80, 8, 0},
        {DlgControl::Edit, IDC_SYNCSECTORS, QString(), 92, 103, 30, 12, DS_GROUP | DS_NUMBER},
        {DlgControl::Label, -1, U("Alias"), 7, 121, 80, 8, 0},
        {DlgControl::ComboDropList, IDC_DRIVETYPE, QString(), 92, 119, 90, 100, DS_GROUP},
        {DlgControl::GroupBox, -1, U("Kopiermodus"), 132, 39, 111, 62, 0},
        {DlgControl::RadioButton, IDC_MODE_NORMAL, U("Normal"), 138, 52, 100, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_MODE_SYNC, U("Sektor-Synchronisation"), 138, 67, 100, 10, 0},
        {DlgControl::RadioButton, IDC_MODE_BURST, U("Burst Copy"), 138, 82, 100, 10, 0},
        {DlgControl::DefPushButton, IDOK, U("OK"), 60, 152, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, U("Abbruch"), 130, 152, 50, 14, 0},
    };
    return t;
}

DialogTemplate ScsiDriveListTemplate()
{
    DialogTemplate t;
    t.id = IDD_SCSIDRIVES;
    t.caption = U("SCSI CD-ROM Laufwerksliste");
    t.cx = 330;
    t.cy = 170;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Label, -1, U("Laufwerks-\nname"), 7, 4, 50, 18, 0},
        {DlgControl::Label, -1, U("Host Adapter"), 62, 12, 50, 8, 0},
        {DlgControl::Label, -1, U("Ziel ID"), 112, 12, 40, 8, 0},
        {DlgControl::Label, -1, U("LUN"), 152, 12, 30, 8, 0},
        {DlgControl::Label, -1, U("Nutze als"), 182, 12, 50, 8, 0},
        {DlgControl::ListBox, IDC_DRIVELIST, QString(), 7, 24, 240, 138, DS_NOTIFY},
        {DlgControl::PushButton, IDC_TRACKLIST_BUTTON, U("&Trackliste...\nKopieren\nAbspielen"), 255, 24, 68, 30, 0},
        {DlgControl::PushButton, IDC_CONFIGURE, U("&Konfiguration..."), 255, 58, 68, 14, 0},
        {DlgControl::PushButton, IDC_ADD_DRIVE, U("Add. Drive"), 255, 74, 68, 14, 0},
        {DlgControl::PushButton, IDC_DELETE_DRIVE, U("Lösche"), 255, 90, 68, 14, 0},
        {DlgControl::PushButton, IDC_SAVE_SETUP, U("Setup speichern"), 255, 106, 68, 14, 0},
        {DlgControl::PushButton, IDC_LOAD_SETUP, U("Setup laden"), 255, 122, 68, 14, 0},
        {DlgControl::PushButton, IDC_RESET_DRIVES, U("Reset"), 255, 138, 33, 14, 0},
        {DlgControl::DefPushButton, IDOK, U("&OK"), 290, 138, 33, 14, 0},
        {DlgControl::PushButton, kHelp, U("&Hilfe"), 255, 154, 68, 12, 0},
    };
    return t;
}

DialogTemplate CDTrackListTemplate()
{
    DialogTemplate t;
    t.id = IDD_CDTRACKLIST;
    t.caption = U("CD-Track-Liste");
    t.cx = 330;
    t.cy = 196;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // The list needs DS_NOTIFY for the selection changes that refresh the statistics. The two tray
    // buttons are created hidden, although their commands are connected.
    t.items = {
        {DlgControl::ListBox, IDC_TRACKS, QString(), 7, 7, 220, 120, DS_MULTISEL | DS_NOTIFY},
        {DlgControl::Label, IDC_DISCSTATUS, QString(), 7, 131, 220, 10, 0},
        {DlgControl::Label, IDC_STATISTICS, QString(), 7, 145, 220, 30, 0},
        {DlgControl::PushButton, IDC_PLAY, U("S&pielen"), 235, 7, 88, 14, 0},
        {DlgControl::PushButton, IDC_STOP, U("&Stop"), 235, 23, 88, 14, 0},
        {DlgControl::PushButton, IDC_PAUSE, U("Pause"), 235, 39, 43, 14, 0},
        {DlgControl::PushButton, IDC_RESUME, U("Resume"), 280, 39, 43, 14, 0},
        {DlgControl::PushButton, IDC_COPYTRACKS, U("&Kopiere selektierte Track(s)..."), 235, 59, 88, 24, 0},
        {DlgControl::PushButton, IDC_EJECT, U("Öffnen"), 235, 87, 43, 14, DS_HIDDEN},
        {DlgControl::PushButton, IDC_CLOSETRAY, U("Schließen"), 280, 87, 43, 14, DS_HIDDEN},
        {DlgControl::PushButton, IDC_SELECTALL, U("Alle Tracks selektieren"), 235, 105, 88, 14, 0},
        {DlgControl::PushButton, IDC_DESELECTALL, U("Alle Tracks deselektieren"), 235, 121, 88, 14, 0},
        {DlgControl::DefPushButton, IDOK, U("&OK"), 235, 158, 88, 14, 0},
        {DlgControl::PushButton, kHelp, U("&Hilfe"), 235, 175, 88, 14, 0},
    };
    return t;
}

DialogTemplate CopyAudioTemplate()
{
    DialogTemplate t;
    t.id = IDD_COPYAUDIO;
    t.caption = U("Kopiere Audiodaten...");
    t.cx = 230;
    t.cy = 136;
    t.style = DLG_CENTER;
    // The three check boxes are disabled because they serve as lamps: the copy job sets and clears
    // them, the user cannot.
    t.items = {
        {DlgControl::Progress, IDC_COPY_PROGRESS, QString(), 7, 7, 170, 10, 0},
        {DlgControl::LabelRight, IDC_COPY_PERCENT, U("0.0 %"), 180, 8, 43, 8, 0},
        {DlgControl::CheckBox, IDC_COPY_READ, U("Lese"), 7, 24, 50, 10, DS_DISABLED},
        {DlgControl::CheckBox, IDC_COPY_SYNC, U("Synchronisation"), 60, 24, 80, 10, DS_DISABLED},
        {DlgControl::CheckBox, IDC_COPY_WRITE, U("Schreibe"), 145, 24, 60, 10, DS_DISABLED},
        {DlgControl::ListBox, IDC_COPY_LOG, QString(), 7, 38, 216, 70, 0},
        {DlgControl::PushButton, IDCANCEL, U("&Abbruch"), 90, 114, 50, 14, 0},
    };
    return t;
}

// Configuration --------------------------------------------------------------------------------

CScsiDriveConfigDialog::CScsiDriveConfigDialog(TDriveInfo& info, std::string& source, CWnd* parent)
    : CDialog(ScsiDriveConfigTemplate(), parent), m_info(info), m_source(source)
{
    // The name field has a fixed size and may be filled to its last byte without a terminator, so
    // its length is bounded by the field.
    m_Name = QString::fromUtf8(info.di_Name, static_cast<int>(strnlen(info.di_Name, sizeof info.di_Name)));
    // An image has no SCSI address to show.
    const bool image = info.di_HostAdapter == kImageHostAdapter;
    m_HostAdapter = image ? 0 : info.di_HostAdapter;
    m_ScsiId = image ? 0 : info.di_TargetId;
    m_Lun = image ? 0 : info.di_Lun;
    // A record without a sector count gets the default, so the field starts with a usable value.
    m_Sectors = info.di_SectorsPerCycle > 0 ? info.di_SectorsPerCycle : kDefaultSectorsPerCycle;
    m_SyncSectors = info.di_SyncSectors;
    AddCommand(IDC_BROWSE_IMAGE, [this] { BrowseImage(); });
}

bool CScsiDriveConfigDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (QComboBox* box = GetComboBox(IDC_DRIVETYPE)) {
        // The names are added in the order of the type numbers, so the row index is di_Type itself
        // and OnOK can store it directly. A number outside the table selects the first row.
        for (int i = 0; i < kDriveTypeCount; ++i)
            box->addItem(U(CdDriveTypeName(i)));
        box->setCurrentIndex(m_info.di_Type >= 0 && m_info.di_Type < kDriveTypeCount ? m_info.di_Type : 0);
    }
    if (QComboBox* box = GetComboBox(IDC_DRIVESOURCE)) {
        for (const std::string& node : CdReadDeviceNodes())
            box->addItem(QString::fromStdString(node));
        // The box can be edited, so a stored source is shown even when it is an image path or a
        // device that is not in the list now.
        if (!m_source.empty())
            box->setCurrentText(QString::fromStdString(m_source));
    }
    // A mode outside 0 to 2 checks no button. OnOK then finds none checked and leaves di_CopyMode
    // alone.
    if (m_info.di_CopyMode >= 0 && m_info.di_CopyMode <= 2)
        CheckRadioButton(IDC_MODE_NORMAL, IDC_MODE_BURST, IDC_MODE_NORMAL + m_info.di_CopyMode);
    return true;
}

void CScsiDriveConfigDialog::DoDataExchange(CDataExchange* dx)
{
    // Each range check directly follows the transfer of its own field, so a refusal concerns the
    // field just read. Adapter, ID and LUN go from 0 to 7, sectors per cycle from 3 to 999 and
    // sync sectors from 1 to 9.
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_DRIVENAME, m_Name);
    DDV_MaxChars(dx, m_Name, kDriveNameChars);
    DDX_Text(dx, IDC_HOSTADAPTER, m_HostAdapter);
    DDV_MinMaxInt(dx, m_HostAdapter, 0, 7);
    DDX_Text(dx, IDC_SCSIID, m_ScsiId);
    DDV_MinMaxInt(dx, m_ScsiId, 0, 7);
    DDX_Text(dx, IDC_SCSILUN, m_Lun);
    DDV_MinMaxInt(dx, m_Lun, 0, 7);
    DDX_Text(dx, IDC_SECTORS, m_Sectors);
    DDV_MinMaxInt(dx, m_Sectors, 3, 999);
    DDX_Text(dx, IDC_SYNCSECTORS, m_SyncSectors);
    DDV_MinMaxInt(dx, m_SyncSectors, 1, 9);
}

// The chosen path is only put into the source box. The drive record and m_source do not change
// before OK.
void CScsiDriveConfigDialog::BrowseImage()
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars] = "*.cue";
    std::snprintf(folder, sizeof folder, "%s", Settings.HDDirectory);
    if (FileDialogByText(IdsSetupFileTitle, folder, name, "CD-Images (*.cue;*.toc;*.nrg)|*.cue;*.toc;*.nrg|Alle Dateien (*.*)|*.*||") &&
        PathBuffer[0]) {
        if (QComboBox* box = GetComboBox(IDC_DRIVESOURCE))
            box->setCurrentText(QString::fromUtf8(PathBuffer));
    }
}

void CScsiDriveConfigDialog::OnOK()
{
    // A field that fails its range check keeps the dialog open, with the drive record untouched.
    if (!UpdateData(true))
        return;
    EndDialog(IDOK);
    m_Written = false;
    if (m_Sectors < 2 * m_SyncSectors) {
        MsgBoxId(IdsSyncSectors, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const QByteArray name = m_Name.left(kDriveNameChars).toUtf8();
    // The whole field is cleared first, so no rest of a longer former name stays behind the
    // terminator.
    std::memset(m_info.di_Name, 0, sizeof m_info.di_Name);
    std::snprintf(m_info.di_Name, sizeof m_info.di_Name, "%s", name.constData());
    // For an image this first stores the 0 shown in the field; the test of the source below then
    // puts kImageHostAdapter back. That test must stay after this line. When the source changes
    // from an image to a device, the address typed here remains.
    m_info.di_HostAdapter = m_HostAdapter;
    m_info.di_TargetId = m_ScsiId;
    m_info.di_Lun = m_Lun;
    m_info.di_SectorsPerCycle = m_Sectors;
    m_info.di_SyncSectors = m_SyncSectors;
    if (QComboBox* box = GetComboBox(IDC_DRIVETYPE))
        if (box->currentIndex() >= 0)
            m_info.di_Type = box->currentIndex();
    const int mode = GetCheckedRadioButton(IDC_MODE_NORMAL, IDC_MODE_BURST);
    if (mode >= IDC_MODE_NORMAL)
        m_info.di_CopyMode = mode - IDC_MODE_NORMAL;
    if (QComboBox* box = GetComboBox(IDC_DRIVESOURCE))
        m_source = box->currentText().trimmed().toStdString();
    // An image is no SCSI device: it sits beyond every host adapter.
    if (!m_source.empty() && IsCdImagePath(m_source))
        m_info.di_HostAdapter = kImageHostAdapter;
    m_Written = true;
}

// Drive list -----------------------------------------------------------------------------------

CScsiDriveListDialog::CScsiDriveListDialog(ProjektInfo* current, CWnd* parent)
    : CDialog(ScsiDriveListTemplate(), parent), m_map(1), m_current(current)
{
    AddCommand(IDC_TRACKLIST_BUTTON, [this] { OnTrackList(); });
    AddCommand(IDC_CONFIGURE, [this] { OnConfigure(); });
    AddCommand(IDC_ADD_DRIVE, [this] { OnAdd(); });
    AddCommand(IDC_DELETE_DRIVE, [this] { OnDelete(); });
    AddCommand(IDC_SAVE_SETUP, [this] { OnSaveSetup(); });
    AddCommand(IDC_LOAD_SETUP, [this] { OnLoadSetup(); });
    AddCommand(IDC_RESET_DRIVES, [this] { OnReset(); });
}

bool CScsiDriveListDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    FillList();
    return true;
}

// Row i shows entry i of the map, and the commands use the row as the map index. Whatever changes
// the map must therefore refill the list. Refilling drops the selection.
void CScsiDriveListDialog::FillList()
{
    QListWidget* list = GetListBox(IDC_DRIVELIST);
    if (!list)
        return;
    list->clear();
    for (int i = 0; i < m_map.GetMaxDrives(); ++i)
        list->addItem(QString::fromStdString(DriveListLine(m_map.GetEntry(i), m_map.GetMaxHostAdapters())));
}

// The row of the selected drive, or -1 without a selection or a list box.
int CScsiDriveListDialog::SelectedIndex() const
{
    QListWidget* list = GetListBox(IDC_DRIVELIST);
    if (!list)
        return -1;
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.first());
}

void CScsiDriveListDialog::OnTrackList()
{
    if (m_map.GetMaxDrives() == 0)
        return;
    // Without a selection the first drive is used. The entry is copied, so the default sector
    // count filled in below serves this track list only and does not reach the map.
    const int index = std::max(SelectedIndex(), 0);
    CdDriveEntry drive = m_map.GetEntry(index);
    if (drive.info.di_SectorsPerCycle == 0)
        drive.info.di_SectorsPerCycle = kDefaultSectorsPerCycle;
    CCDTrackListDlg dlg(drive, m_current, this);
    dlg.DoModal();
}

void CScsiDriveListDialog::OnConfigure()
{
    if (m_map.GetMaxDrives() == 0)
        return;
    const int index = std::max(SelectedIndex(), 0);
    // Here the entry is a reference: the configuration dialog writes straight into the map, and
    // only the list has to be rebuilt.
    CdDriveEntry& drive = m_map.GetEntry(index);
    CScsiDriveConfigDialog dlg(drive.info, drive.source, this);
    if (dlg.DoModal() == IDOK)
        FillList();
}

void CScsiDriveListDialog::OnAdd()
{
    // The new record is built outside the map, so Cancel leaves the map as it was. The dialog
    // keeps references to info and source, which must therefore be declared before it.
    TDriveInfo info = NewDriveRecord();
    std::string source;
    CScsiDriveConfigDialog dlg(info, source, this);
    if (dlg.DoModal() == IDOK) {
        m_map.AppendInfo(info, source);
        FillList();
    }
}

void CScsiDriveListDialog::OnDelete()
{
    // Deleting needs a real selection. It does not fall back to the first drive as the track list
    // and configuration commands do.
    const int index = SelectedIndex();
    if (m_map.GetMaxDrives() == 0 || index < 0)
        return;
    m_map.DeleteInfo(index);
    FillList();
}

void CScsiDriveListDialog::OnReset()
{
    m_map.Reset();
    FillList();
}

void CScsiDriveListDialog::OnSaveSetup()
{
    std::string start = SetupFolder();
    char folder[kMaxPathChars];
    char name[kMaxPathChars] = "*.cfg";
    std::snprintf(folder, sizeof folder, "%s", start.c_str());
    if (!FileDialogByText(IdsSetupFileTitle, folder, name, kDriveSetupFilter, FileDialogSave))
        return;
    char path[kMaxPathChars];
    // The path is copied out of the shared PathBuffer because its extension is changed in place.
    std::snprintf(path, sizeof path, "%s", PathBuffer);
    ChangeFileExt(path, ".cfg", 0);
    if (!m_map.Store(path))
        MsgBoxId(IdsWriteDataError, MB_OK | MB_ICONEXCLAMATION);
}

void CScsiDriveListDialog::OnLoadSetup()
{
    std::string start = SetupFolder();
    char folder[kMaxPathChars];
    char name[kMaxPathChars] = "*.cfg";
    std::snprintf(folder, sizeof folder, "%s", start.c_str());
    if (!FileDialogByText(IdsSetupFileTitle, folder, name, kDriveSetupFilter))
        return;
    if (!m_map.Read(PathBuffer))
        MsgBoxId(IdsReadDataError, MB_OK | MB_ICONEXCLAMATION);
    // The list is refilled after a failed read too, so it shows what the map holds then.
    FillList();
}

void LoadCDTracks(ProjektInfo* current, CWnd* parent)
{
    CScsiDriveListDialog dlg(current, parent);
    dlg.DoModal();
}

// Copy progress --------------------------------------------------------------------------------

CCopyAudioDialog::CCopyAudioDialog(CWnd* parent) : CDialog(CopyAudioTemplate(), parent)
{
    // The window is created without a modal loop, since the copy itself has to go on running
    // beside it.
    Create(parent);
}

// Cancelling only sets a flag and hides the window. The running job still writes to its controls,
// so the window must live until the job's destructor; the job sees the flag at its next
// PumpCopyMessages.
void CCopyAudioDialog::OnCancel()
{
    m_Cancel = true;
    hide();
}

// The CDAC base does the copying and reports through the On... methods, which this class turns
// into window updates. Each job owns its window, so a cancel flag set for one job does not carry
// over to the next.
CCDCopyJob::CCDCopyJob(CSCSICD& cd, CHDSave& wave, int32_t start, int32_t frames, const QString& caption, CWnd* parent)
    : CDAC(cd, wave, start, frames), m_dialog(std::make_unique<CCopyAudioDialog>(parent)), m_caption(caption)
{
}

CCDCopyJob::~CCDCopyJob()
{
    // The window is taken down before the unique_ptr deletes the dialog object.
    if (m_dialog)
        m_dialog->DestroyWindow();
}

void CCDCopyJob::Check(int id, bool on)
{
    m_dialog->CheckDlgButton(id, on ? 1 : 0);
}

void CCDCopyJob::PumpCopyMessages()
{
    // The copy runs on the GUI thread: what waits (the cancel button, the track list's timer,
    // repaints) is handled between sectors, a few times a second rather than per sector.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Events are handled at most once in 20 ms, that is up to 50 times a second, however often the
    // copy reports.
    if (now - m_lastPump >= 20) {
        m_lastPump = now;
        QCoreApplication::processEvents();
    }
    // The flag is tested on every call, also when no events were handled in it, so a cancel takes
    // effect at the next report.
    if (m_dialog->m_Cancel)
        StopCopy();
}

void CCDCopyJob::OnCopyStart()
{
    m_dialog->setWindowTitle(m_caption);
    m_dialog->show();
    if (QProgressBar* bar = m_dialog->GetProgressBar(IDC_COPY_PROGRESS)) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
}

// The bar takes whole percents and drops the rest, while the label keeps five significant digits:
// 33.33333 sets the bar to 33 and shows "33.333 %".
void CCDCopyJob::OnCopyProgress(float percent)
{
    if (QProgressBar* bar = m_dialog->GetProgressBar(IDC_COPY_PROGRESS))
        bar->setValue(static_cast<int>(percent));
    char text[32];
    std::snprintf(text, sizeof text, "%.5g %%", static_cast<double>(percent));
    m_dialog->SetDlgItemText(IDC_COPY_PERCENT, QString::fromUtf8(text));
    PumpCopyMessages();
}

// The lamp is switched before the events are handled, so that its repaint can happen in the same
// call. The other lamp methods keep this order too.
void CCDCopyJob::OnReadOn()
{
    Check(IDC_COPY_READ, true);
    PumpCopyMessages();
}

void CCDCopyJob::OnReadOff()
{
    Check(IDC_COPY_READ, false);
    PumpCopyMessages();
}

void CCDCopyJob::OnSyncOn()
{
    Check(IDC_COPY_SYNC, true);
    PumpCopyMessages();
}

void CCDCopyJob::OnSyncOff()
{
    Check(IDC_COPY_SYNC, false);
    PumpCopyMessages();
}

void CCDCopyJob::OnWriteOn()
{
    Check(IDC_COPY_WRITE, true);
    PumpCopyMessages();
}

void CCDCopyJob::OnWriteOff()
{
    Check(IDC_COPY_WRITE, false);
    PumpCopyMessages();
}

// Errors during the copy are added to the log list instead of opening a message box, so the copy
// does not wait for the user.
void CCDCopyJob::OnSyncError()
{
    if (QListWidget* list = m_dialog->GetListBox(IDC_COPY_LOG))
        list->addItem(U("Synchronisationsfehler"));
    PumpCopyMessages();
}

void CCDCopyJob::OnReread(int32_t first, int32_t count)
{
    if (QListWidget* list = m_dialog->GetListBox(IDC_COPY_LOG))
        list->addItem(U("Erneutes Lesen von ") + QString::number(count) + U("Sektoren ab dem Sektor ") +
                      QString::number(first));
    PumpCopyMessages();
}

void CCDCopyJob::OnSkip(int32_t first, int32_t count)
{
    if (QListWidget* list = m_dialog->GetListBox(IDC_COPY_LOG))
        list->addItem(QString::number(count) + U("Sektoren ab dem Sektor ") + QString::number(first) + U("ausgelassen"));
    PumpCopyMessages();
}

void CCDCopyJob::OnCopyEnd()
{
    // Only hides the window; the destructor destroys it.
    m_dialog->hide();
}

// Track list -----------------------------------------------------------------------------------

CCDTrackListDlg::CCDTrackListDlg(const CdDriveEntry& drive, ProjektInfo* current, CWnd* parent)
    : CDialog(CDTrackListTemplate(), parent), m_cd(std::make_unique<CSCSICD>(drive)), m_current(current)
{
    AddCommand(IDC_PLAY, [this] { OnPlay(); });
    AddCommand(IDC_STOP, [this] { OnStop(); });
    AddCommand(IDC_PAUSE, [this] { OnPause(); });
    AddCommand(IDC_RESUME, [this] { OnResume(); });
    AddCommand(IDC_COPYTRACKS, [this] { CopyTracks(); });
    AddCommand(IDC_EJECT, [this] { OnEject(); });
    AddCommand(IDC_CLOSETRAY, [this] { OnCloseTray(); });
    AddCommand(IDC_SELECTALL, [this] { OnSelectAll(true); });
    AddCommand(IDC_DESELECTALL, [this] { OnSelectAll(false); });
    AddNotify(IDC_TRACKS, LBN_SELCHANGE, [this] { UpdateTrackStatistics(); });
}

CCDTrackListDlg::~CCDTrackListDlg()
{
    // Repeats what OnOK and OnCancel do, for a dialog destroyed without either of them. A timer
    // left running would poll for a dialog that is gone.
    KillTimer(kTrackListTimer);
}

bool CCDTrackListDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    int32_t status[11];
    m_cd->GetDriveStatus(status);
    // A drive error is reported, but the dialog still opens, and the poll can pick up a disc
    // later.
    if (m_cd->Lasterror())
        MsgBoxId(IdsDriveAccessError, MB_OK | MB_ICONEXCLAMATION);
    // A nonzero status[9] is taken as "disc present", here as in Poll and UpdateTrackStatistics.
    if (status[9]) {
        FillList();
        SetDlgItemText(IDC_DISCSTATUS, Res(IdsDiscIn));
    } else {
        SetDlgItemText(IDC_DISCSTATUS, Res(IdsNoDisc));
    }
    // The poll's first look sets what "changed" is measured from.
    m_cd->DiscChanged();
    m_busy = false;
    // The timer starts last, when the list is filled and the first disc state is known.
    SetTimer(kTrackListTimer, kTrackListPollMs);
    return true;
}

void CCDTrackListDlg::OnOK()
{
    KillTimer(kTrackListTimer);
    CDialog::OnOK();
}

void CCDTrackListDlg::OnCancel()
{
    KillTimer(kTrackListTimer);
    CDialog::OnCancel();
}

void CCDTrackListDlg::FillList()
{
    QListWidget* list = GetListBox(IDC_TRACKS);
    if (!list)
        return;
    list->clear();
    const int tracks = m_cd->ReadMaxTracks();
    // Row i stands for track i + 1, so row 2 is track 3. OnPlay and the captions in CopyTracks
    // rely on this. With no tracks the list stays empty.
    for (int n = 1; n <= tracks; ++n) {
        TTrackList t {};
        t.tl_Track = static_cast<uint8_t>(n);
        m_cd->ReadTrackInfo(t);
        list->addItem(QString::fromStdString(TrackListLine(t)));
    }
    // Clearing the list also cleared the selection, so the totals are computed again.
    UpdateTrackStatistics();
}

void CCDTrackListDlg::OnTimer(unsigned id)
{
    if (id == kTrackListTimer)
        Poll();
}

void CCDTrackListDlg::Poll()
{
    // While a command or a copy runs, its message boxes and PumpCopyMessages let timer events
    // through. Without this test the poll would send status requests to the drive in between and
    // could refill the list.
    if (m_busy)
        return;
    int32_t status[11];
    m_cd->GetDriveStatus(status);
    if (status[9]) {
        // DiscChanged compares with the previous look, so each poll asks it once, in whichever
        // branch applies. A disc that was there before and still is leaves the list and its
        // selection alone.
        if (m_cd->DiscChanged()) {
            SetDlgItemText(IDC_DISCSTATUS, Res(IdsDiscIn));
            // The table of contents must be read again before FillList, which takes the track data
            // from m_cd.
            m_cd->ReloadToc();
            FillList();
        }
    } else if (m_cd->DiscChanged()) {
        SetDlgItemText(IDC_DISCSTATUS, Res(IdsNoDisc));
        if (QListWidget* list = GetListBox(IDC_TRACKS))
            list->clear();
        SetDlgItemText(IDC_STATISTICS, QString());
    }
}

// Gives the selected rows counted from 0 and in rising order, whatever order they were clicked in.
// The first element is thus the topmost selected track.
std::vector<int> CCDTrackListDlg::SelectedLines() const
{
    std::vector<int> lines;
    if (QListWidget* list = GetListBox(IDC_TRACKS))
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected())
                lines.push_back(i);
    return lines;
}

// Returns the bytes of the selected tracks and shows the totals. The result is 0 when the dialog
// is busy, the drive reports an error or there is no disc. Only the last case clears the shown
// text; the other two leave it standing.
int64_t CCDTrackListDlg::UpdateTrackStatistics()
{
    if (m_busy)
        return 0;
    int32_t status[11];
    m_cd->GetDriveStatus(status);
    if (m_cd->Lasterror()) {
        MsgBoxId(IdsDriveAccessError, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (!status[9]) {
        SetDlgItemText(IDC_STATISTICS, QString());
        return 0;
    }
    const TrackStatistics stats = CountSelectedTracks(*m_cd, SelectedLines());
    SetDlgItemText(IDC_STATISTICS, QString::fromStdString(TrackStatisticsText(stats)));
    return stats.bytes;
}

void CCDTrackListDlg::OnPlay()
{
    const std::vector<int> lines = SelectedLines();
    if (lines.empty()) {
        MsgBoxId(IdsNoTrackSelected, MB_OK);
        return;
    }
    // Set before the first drive access and cleared at the end, so the poll stays out even while
    // one of the message boxes below is open.
    m_busy = true;
    if (m_cd->ReadMaxTracks() > 0) {
        TTrackList t {};
        // Only the topmost selected track is played: with rows 2 and 5 selected it is track 3. A
        // data track is refused with a message.
        t.tl_Track = static_cast<uint8_t>(lines.front() + 1);
        m_cd->ReadTrackInfo(t);
        if (t.tl_Data) {
            MsgBoxId(IdsDataTrack, MB_OK);
        } else {
            m_cd->PlayAudio(t.tl_Start, t.tl_Length);
            if (m_cd->Lasterror())
                MsgBoxId(IdsPlayError, MB_OK | MB_ICONEXCLAMATION);
        }
    }
    m_busy = false;
}

// OnPause acts on audio[1] and OnResume on audio[0]; either one set means there is playback to
// end. With neither set no stop command is sent. The callers set m_busy around this call.
void CCDTrackListDlg::StopIfPlaying()
{
    int32_t audio[7];
    m_cd->GetAudioStatus(audio);
    if (audio[0] || audio[1]) {
        m_cd->StopAudio();
        if (m_cd->Lasterror())
            MsgBoxId(IdsStopError, MB_OK | MB_ICONEXCLAMATION);
    }
}

void CCDTrackListDlg::OnStop()
{
    m_busy = true;
    StopIfPlaying();
    m_busy = false;
}

void CCDTrackListDlg::OnPause()
{
    m_busy = true;
    int32_t audio[7];
    m_cd->GetAudioStatus(audio);
    if (audio[1]) {
        m_cd->PauseAudio();
        if (m_cd->Lasterror())
            MsgBoxId(IdsStopError, MB_OK | MB_ICONEXCLAMATION);
    }
    m_busy = false;
}

void CCDTrackListDlg::OnResume()
{
    m_busy = true;
    int32_t audio[7];
    m_cd->GetAudioStatus(audio);
    if (audio[0]) {
        // Sent only when audio[0] is set, so the button has no effect unless there is something to
        // resume.
        m_cd->ResumeAudio();
        if (m_cd->Lasterror())
            MsgBoxText("Error while resuming!");
    }
    m_busy = false;
}

void CCDTrackListDlg::OnEject()
{
    m_busy = true;
    // Playback is ended before the tray moves, and OnCloseTray does the same.
    StopIfPlaying();
    m_cd->EjectDisc();
    m_busy = false;
}

void CCDTrackListDlg::OnCloseTray()
{
    m_busy = true;
    StopIfPlaying();
    m_cd->CloseTray();
    m_busy = false;
}

void CCDTrackListDlg::OnSelectAll(bool select)
{
    if (QListWidget* list = GetListBox(IDC_TRACKS))
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSelected(select);
    // Brings the totals up to date once the selection of all rows is complete.
    UpdateTrackStatistics();
}

void CCDTrackListDlg::CopyTracks()
{
    const std::vector<int> lines = SelectedLines();
    QListWidget* list = GetListBox(IDC_TRACKS);
    const int count = list ? list->count() : 0;
    // Must stay set for the whole copy. The jobs handle events between sectors, so the track
    // list's timer keeps firing, and Poll and UpdateTrackStatistics return at once because of this
    // flag.
    m_busy = true;
    // The last argument is a factory that builds a progress job for the wave and frame range it is
    // given. It captures this dialog, which becomes the parent of the job's window.
    CopySelectedTracks(*m_cd, count, lines, m_current,
                       [this](CSCSICD& cd, CHDSave& wave, int32_t start, int32_t frames, int line) {
                           const char* format = GetStringById(IdsCopyingTrack);
                           char caption[64];
                           // The caption counts from 1, so row 0 gives track 1. If the format
                           // string is missing, the bare number is shown. A longer text is cut to
                           // the 64 bytes of the buffer.
                           std::snprintf(caption, sizeof caption, format ? format : "%ld",
                                         static_cast<long>(line + 1));
                           return std::make_unique<CCDCopyJob>(cd, wave, start, frames, QString::fromUtf8(caption),
                                                               this);
                       });
    m_busy = false;
}
