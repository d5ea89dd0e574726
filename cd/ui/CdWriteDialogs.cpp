/*
 * Puts up the windows for writing an audio CD and runs the command that starts the write.
 * CreateCDCommand asks for the mode, writes the TOC that belongs to it and hands the project
 * either to CreateCDFromVip or to an external program. QtCdWriteUi wraps the dialogs and the
 * progress bar as calls that give back plain values or owned objects, so its callers need not know
 * the window classes. The recorder dialogs take their facts from the device's configuration and
 * have a path of their own for when there is none. The form of the TOC travels in one bit of
 * Settings.Flags, which several steps set, read or put back, so their order matters.
 */
#include "cd/ui/CdWriteDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QListWidget>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cd/burn/CdEngine.h"
#include "cd/burn/CdModes.h"
#include "cd/burn/EngineMessages.h"
#include "cd/toc/TocFile.h"
#include "cd/toc/TocWriters.h"
#include "engine/play/CloseAll.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "platform/StringTable.h"
#include "platform/ui/ProgramStart.h"
#include "store/Messages.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/WinExecResult.h"

// The mode and the external choice last confirmed with OK. CreateCDCommand fills the next dialog
// from them and leaves them alone on a cancel.
int32_t LastCDMode = 0;
int32_t LastCDExternal = 0;

namespace {

// Set means the Unicode TOC, clear the ASCII one. It shares the word with other settings, so it
// has to be changed by mask and never by assigning the whole word.
constexpr uint32_t kUnicodeTocFlag = 0x40000000u;
constexpr int IdsOnlyHdStereoWave = 606;
constexpr int IdsNotCdRate = 621;
constexpr int IdsNoExternalOnTheFly = 342;
constexpr int IdsChooseExternal = 173;
constexpr int IdsExternalFilter = 174;

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Starts a program with its arguments, never through a shell; a failure is told with the
// start's own message.
bool StartProgram(const QString& program, const QStringList& arguments)
{
    const int result = StartDetachedProgram(program, arguments);
    ShowWinExecError(result);
    // The result follows the WinExec convention: 32 and above mean the program was started,
    // smaller values are error codes. For the same reason the message call above can take each
    // result as it comes.
    return result >= 32;
}

// The TOC form bit of the settings, set or cleared for one call and put back after it.
class TocFormFor {
public:
    // Keeps the whole word, though the destructor takes only the TOC bit from it.
    explicit TocFormFor(bool unicode) : m_saved(Settings.Flags)
    {
        if (unicode)
            Settings.Flags |= kUnicodeTocFlag;
        else
            Settings.Flags &= ~kUnicodeTocFlag;
    }
    // Puts back only the TOC bit, so other settings changed during the object's life survive. With
    // 0x40000001 saved and 0x00000003 now in the word, the result is 0x40000003: the bit returns
    // and the new low bits stay.
    ~TocFormFor() { Settings.Flags = (Settings.Flags & ~kUnicodeTocFlag) | (m_saved & kUnicodeTocFlag); }

private:
    uint32_t m_saved;
};

} // namespace

// Message bars ---------------------------------------------------------------------------------

DialogTemplate MsgBarTemplate(bool withProgress)
{
    // The two forms differ in id, height and items. The second text line exists only in the form
    // with progress, which is why SetSubText asks m_progress first.
    DialogTemplate t;
    t.id = withProgress ? IDD_MSGBAR_PROGRESS : IDD_MSGBAR_TEXT;
    t.caption = U("Zubrano");
    t.cx = 220;
    t.cy = withProgress ? 84 : 56;
    t.style = DLG_CENTER | DLG_VISIBLE;
    t.items.push_back({DlgControl::LabelCenter, IDC_MSGBAR_TEXT, QString(), 7, 7, 206, 10, 0});
    if (withProgress) {
        t.items.push_back({DlgControl::LabelCenter, IDC_MSGBAR_SUBTEXT, QString(), 7, 20, 206, 10, 0});
        t.items.push_back({DlgControl::Progress, IDC_MSGBAR_PROGRESS, QString(), 7, 34, 206, 10, 0});
    } else {
        // The plain bar shows that something is going on without a measure of how much.
        t.items.push_back({DlgControl::Progress, IDC_MSGBAR_PROGRESS, QString(), 7, 20, 206, 8, 0});
    }
    // Placed from the bottom edge, so one line serves both heights: y is 63 in the bar of 84 units
    // and 35 in the bar of 56, each leaving 7 units below the button.
    t.items.push_back({DlgControl::PushButton, IDCANCEL, U("&Abbruch"), 85, t.cy - 21, 50, 14, 0});
    return t;
}

// Builds and shows the bar at once, without a modal loop: the caller goes on working and has to
// call Pump for the bar to repaint and take a Cancel. Modality is set before show because Qt does
// not apply a change of it to a window already visible.
CMsgBarWnd::CMsgBarWnd(CWnd* owner, bool withProgress) : CDialog(MsgBarTemplate(withProgress), owner), m_progress(withProgress)
{
    // The writing loop pumps the event queue while the bar is up: input that reached the
    // program's other windows then would run their commands in the middle of a write (a click
    // into the VIP plays it, taking over the units the render stream reads from). Only the
    // bar's own Cancel, and the dialogs the write opens above it, take input meanwhile.
    setWindowModality(Qt::ApplicationModal);
    Create(owner);
    if (QProgressBar* bar = GetProgressBar(IDC_MSGBAR_PROGRESS)) {
        bar->setTextVisible(false);
        // A range of 0 to 0 is Qt's busy display, which moves without a value. The range 0 to 1 at
        // value 0 is an empty bar until Paint puts in the real scale.
        if (withProgress)
            bar->setRange(0, 1);
        else
            bar->setRange(0, 0);
        bar->setValue(0);
    }
    show();
    // Lets the window appear before the caller starts work that may not return to the event loop
    // for a while.
    Pump();
}

CMsgBarWnd::~CMsgBarWnd()
{
    // DestroyWindow runs only for a window that was really created.
    if (m_bCreated)
        DestroyWindow();
}

void CMsgBarWnd::SetText(const std::string& text)
{
    // At most 63 bytes of the text are shown, here as in SetSubText.
    SetDlgItemText(IDC_MSGBAR_TEXT, QString::fromStdString(text.substr(0, 63)));
}

void CMsgBarWnd::SetSubText(const std::string& text)
{
    if (m_progress)
        SetDlgItemText(IDC_MSGBAR_SUBTEXT, QString::fromStdString(text.substr(0, 63)));
}

// Starts a new measure from zero. A maximum of 0 is ignored, so the earlier range and position
// stay as they were.
void CMsgBarWnd::SetRange(uint32_t maximum)
{
    if (!m_progress || maximum == 0)
        return;
    m_maximum = maximum;
    m_value = 0;
    Paint();
}

void CMsgBarWnd::SetPos(uint32_t value)
{
    if (!m_progress)
        return;
    // A position past the end shows a full bar.
    m_value = std::min(value, m_maximum);
    Paint();
}

void CMsgBarWnd::Step(uint32_t step)
{
    if (!m_progress)
        return;
    // The sum is taken in 64 bits so that it cannot wrap before it is limited: 4,000,000,000 plus
    // 500,000,000 would come out as 205,032,704 in 32 bits and throw the bar back.
    m_value = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(m_value) + step, m_maximum));
    Paint();
}

// Scales to thousandths, since QProgressBar counts in int while the maximum may use all 32 bits. A
// value of 333,000 out of 450,000 gives 740. The product is formed in 64 bits, and a maximum of 0
// is taken as 1 to keep the division defined.
void CMsgBarWnd::Paint()
{
    if (QProgressBar* bar = GetProgressBar(IDC_MSGBAR_PROGRESS)) {
        bar->setRange(0, 1000);
        bar->setValue(static_cast<int>(uint64_t(m_value) * 1000 / std::max<uint32_t>(m_maximum, 1)));
    }
}

// Runs the waiting events, OnCancel among them. A loop on the GUI thread therefore sees a cancel
// only after it has pumped, and handlers run inside this call.
void CMsgBarWnd::Pump()
{
    QCoreApplication::processEvents();
}

// Forgets an earlier cancel in both directions. After OnCancel has disabled the button, a call
// with true arms it for the next stage.
void CMsgBarWnd::EnableCancel(bool enable)
{
    EnableDlgItem(IDCANCEL, enable);
    m_cancelled = false;
}

void CMsgBarWnd::PlayAnimation()
{
    if (QProgressBar* bar = GetProgressBar(IDC_MSGBAR_PROGRESS))
        bar->setEnabled(true);
}

void CMsgBarWnd::StopAnimation()
{
    Pump();
}

// Does not call the base class, which would end the dialog. The test of the button also holds off
// a cancel that arrives by another way than the click while cancelling is switched off, and a
// second one after the first.
void CMsgBarWnd::OnCancel()
{
    // Cancel asks the loop to stop at its next look; the bar stays until the loop ends.
    if (QWidget* button = GetDlgItem(IDCANCEL); button && button->isEnabled()) {
        button->setEnabled(false);
        m_cancelled = true;
    }
}

// Recorder selection -------------------------------------------------------------------------

DialogTemplate CDRDriveDlgTemplate()
{
    DialogTemplate t;
    // The list box reports its events (DS_NOTIFY), which the double-click handler of CCDRDriveDlg
    // needs.
    t.id = 109;
    t.caption = U("CDR Laufwerks-Auswahl");
    t.cx = 240;
    t.cy = 130;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Label, -1,
         U("Bitte legen Sie erst eine CD-R in das gewünschte Laufwerk. Wählen Sie dann das Laufwerk aus der Liste aus!"), 7,
         7, 226, 20, 0},
        {DlgControl::ListBox, 4029, QString(), 7, 30, 226, 70, DS_NOTIFY},
        {DlgControl::DefPushButton, IDOK, U("&OK"), 60, 108, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, U("&Abbruch"), 130, 108, 50, 14, 0},
    };
    return t;
}

CCDRDriveDlg::CCDRDriveDlg(const std::vector<CdDeviceEntry>& list, CWnd* parent)
    : CDialog(CDRDriveDlgTemplate(), parent), m_list(list)
{
    // A double click chooses and confirms in one go. The row is stored by hand because this path
    // goes straight to EndDialog and not through OnOK.
    AddNotify(4029, LBN_DBLCLK, [this] {
        m_Chosen = GetListBox(4029)->currentRow();
        EndDialog(IDOK);
    });
}

bool CCDRDriveDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    QListWidget* list = GetListBox(4029);
    // Rows are added in the order of m_list, so the row number in m_Chosen is also the index into
    // the list the caller passed. Sorting the box would break that.
    for (const CdDeviceEntry& e : m_list)
        list->addItem(QString::fromStdString(e.id + "\t" + e.vendor + " " + e.product));
    return true;
}

void CCDRDriveDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_LBIndex(dx, 4029, m_Chosen);
}

// Write settings -----------------------------------------------------------------------------

uint16_t SpeedMask(const std::vector<int32_t>& speeds)
{
    uint16_t mask = 0;
    for (int32_t s : speeds)
        if (s >= 1 && s <= 16)
            mask |= static_cast<uint16_t>(1u << (s - 1));
    return mask;
}

// The percentages beside 2X, 4X and 6X are the load limits that OnInitDialog applies when it picks
// the starting speed, so texts and code have to be changed together.
DialogTemplate CdrWriteDlgTemplate()
{
    DialogTemplate t;
    t.id = 107;
    t.caption = U("CDR Schreib-Einstellungen");
    t.cx = 280;
    t.cy = 200;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // The load note spans the group above the speeds, and each load limit stands on its
    // speed's row: side by side with the note they would share its lines.
    t.items = {
        {DlgControl::Label, -1,
         U("Zubrano wird eine CDR nach Ihren Vorgaben erstellen. Bitte wählen Sie die Schreib-Geschwindigkeit und die "
           "Simulations-Option aus und starten Sie den Vorgang mit dem \"Schreiben\" Button!"),
         7, 7, 266, 26, 0},
        {DlgControl::GroupBox, -1, U("Schreib-Geschwindigkeit"), 7, 36, 266, 96, 0},
        {DlgControl::Label, -1,
         U("Für einen fehlerfreien CDR-Schreibvorgang \"On The Fly\" muß die Prozessorauslastung bei der VIP Wiedergabe "
           "unter folgenden Werten liegen:"),
         14, 47, 252, 28, 0},
        {DlgControl::RadioButton, 4019, U("&1X (75 Frames/sek)"), 14, 78, 110, 10, DS_GROUP},
        {DlgControl::RadioButton, 4020, U("&2X (150 Frames/sek)"), 14, 90, 110, 10, 0},
        {DlgControl::RadioButton, 4021, U("&4X (300 Frames/sek)"), 14, 102, 110, 10, 0},
        {DlgControl::RadioButton, 4022, U("&6X (450 Frames/sek)"), 14, 114, 110, 10, 0},
        {DlgControl::Label, -1, U("90%"), 132, 79, 30, 10, 0},
        {DlgControl::Label, -1, U("45%"), 132, 91, 30, 10, 0},
        {DlgControl::Label, -1, U("20%"), 132, 103, 30, 10, 0},
        {DlgControl::Label, -1, U("15%"), 132, 115, 30, 10, 0},
        {DlgControl::GroupBox, -1, U("Schreib-Optionen"), 7, 136, 266, 34, 0},
        {DlgControl::CheckBox, 4023, U("&Simuliere Schreibvorgang:"), 14, 150, 110, 10, DS_GROUP},
        {DlgControl::Label, -1, U("Anzahl Kopien:"), 140, 151, 60, 10, 0},
        {DlgControl::Edit, 1043, QString(), 205, 149, 30, 12, DS_NUMBER},
        {DlgControl::DefPushButton, IDOK, U("&Schreiben"), 80, 178, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, U("&Abbruch"), 150, 178, 50, 14, 0},
    };
    return t;
}

// The first three buttons stand for fixed speeds, the fourth for the highest one the recorder
// offers, whatever its caption. The handler reads m_Highest at the click, when OnInitDialog has
// already found it.
CCdrWriteDlg::CCdrWriteDlg(CWnd* parent, uint16_t allowedMask, CCDRDevice* device)
    : CDialog(CdrWriteDlgTemplate(), parent), m_allowed(allowedMask), m_device(device)
{
    AddCommand(4019, [this] { m_Speed = 1, ShowSpeed(); });
    AddCommand(4020, [this] { m_Speed = 2, ShowSpeed(); });
    AddCommand(4021, [this] { m_Speed = 4, ShowSpeed(); });
    AddCommand(4022, [this] { m_Speed = m_Highest, ShowSpeed(); });
}

// The reverse of the button handlers: 1, 2 and 4 have their own buttons and any other speed lights
// the fourth. A speed of 8 therefore marks 4022.
void CCdrWriteDlg::ShowSpeed()
{
    const int button = m_Speed == 1 ? 4019 : m_Speed == 2 ? 4020 : m_Speed == 4 ? 4021 : 4022;
    CheckRadioButton(4019, 4022, button);
}

// Works out the speeds in a fixed order: the recorder's own speed, the permitted set, its highest
// member, then the limits by load. Only after that are the buttons enabled and marked. Simulation
// and a single copy are set before the base call so that they are in place when the fields go into
// the controls.
bool CCdrWriteDlg::OnInitDialog()
{
    m_Simulate = 1;
    m_Copies = 1;
    CDialog::OnInitDialog();
    m_conf = m_device ? m_device->GetConf() : nullptr;
    // Without a configuration there is nothing to choose from: OK is locked and only Cancel
    // remains. Returning false keeps the focus set here, instead of the dialog's default one.
    if (!m_conf) {
        EnableDlgItem(IDOK, false);
        if (QWidget* cancel = GetDlgItem(IDCANCEL))
            cancel->setFocus();
        return false;
    }
    // A negative speed becomes 0, which the check further down replaces with the highest one.
    m_Speed = static_cast<uint16_t>(std::max(0, m_conf->currentSpeed));
    // Only speeds that both the recorder and the caller allow stay in the mask.
    m_Mask = SpeedMask(m_conf->writeSpeeds) & m_allowed;
    m_Highest = 0;
    // Searches from the top, so the first bit found is the highest speed: 0x8B stops at bit 7 and
    // gives 8. An empty mask leaves 0.
    for (int bit = 15; bit >= 0; --bit)
        if (m_Mask & (1u << bit)) {
            m_Highest = static_cast<uint16_t>(bit + 1);
            break;
        }
    // Keeps the recorder's present speed if it is in the mask. The tests for 0 and for more than
    // 16 come first because the shift by m_Speed - 1 relies on them.
    if (m_Speed == 0 || m_Speed > 16 || !(m_Mask & (1u << (m_Speed - 1))))
        m_Speed = m_Highest;
    // A recorder whose speed cannot be chosen gets all its speed buttons locked. The mask may be
    // cleared only here, after m_Speed and m_Highest have been taken from it.
    if (!(m_conf->capabilities & CDCAP_CHOOSE_SPEED))
        m_Mask = 0;
    // What the VIP's playback last cost the processor limits the speed it can be written at.
    const float load = LastLoad;
    // The steps build on each other: with a load of 50 a speed of 8 goes to 4, then to 2, then to
    // 1. With a load of 18 only the first step applies and it stays at 4. The comparisons are
    // strict, so a load of exactly 15 limits nothing.
    if (load > 15 && m_Speed > 4)
        m_Speed = 4;
    if (load > 20 && m_Speed > 2)
        m_Speed = 2;
    if (load > 45 && m_Speed > 1)
        m_Speed = 1;
    // The bits follow SpeedMask: 0x1 is speed 1, 0x2 is speed 2 and 0x8 is speed 4.
    EnableDlgItem(4019, m_Mask & 0x1);
    EnableDlgItem(4020, m_Mask & 0x2);
    EnableDlgItem(4021, m_Mask & 0x8);
    // The fourth button is for speeds above 4. When the highest is 4 or less it is hidden, not
    // just disabled.
    if (m_Highest <= 4)
        ShowDlgItem(4022, false);
    else
        EnableDlgItem(4022, m_Mask != 0);
    EnableDlgItem(1043, true);
    ShowSpeed();
    if (QWidget* ok = GetDlgItem(IDOK))
        ok->setFocus();
    return false;
}

// The range check stands directly after the exchange of its own field, as it refers to the control
// handled last. It accepts 1 to 100 copies.
void CCdrWriteDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Check(dx, 4023, m_Simulate);
    DDX_Text(dx, 1043, m_Copies);
    DDV_MinMaxInt(dx, m_Copies, 1, 100);
}

// Recorder and disc information -------------------------------------------------------------

DialogTemplate CDRRecorderInfoTemplate()
{
    DialogTemplate t;
    t.id = 1020;
    t.caption = U("CDR-Recorder-Informationen");
    t.cx = 220;
    t.cy = 170;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // The check boxes only display: they are disabled, and OnInitDialog sets them from the
    // recorder's capabilities.
    t.items = {
        {DlgControl::Label, -1, U("Hersteller:"), 7, 8, 70, 10, 0},
        {DlgControl::Label, 1722, QString(), 80, 8, 133, 10, 0},
        {DlgControl::Label, -1, U("Produktname:"), 7, 20, 70, 10, 0},
        {DlgControl::Label, 1723, QString(), 80, 20, 133, 10, 0},
        {DlgControl::Label, -1, U("Produktrevision:"), 7, 32, 70, 10, 0},
        {DlgControl::Label, 1724, QString(), 80, 32, 133, 10, 0},
        {DlgControl::Label, -1, U("Cache-Größe:"), 7, 44, 70, 10, 0},
        {DlgControl::Label, 1725, QString(), 80, 44, 133, 10, 0},
        {DlgControl::GroupBox, -1, U("Eigenschaften"), 7, 60, 206, 80, 0},
        {DlgControl::CheckBox, 1003, U("Unterstützt disc-at-once"), 14, 72, 190, 10, DS_DISABLED},
        {DlgControl::CheckBox, 1005, U("Unterstützt indices"), 14, 85, 190, 10, DS_DISABLED},
        {DlgControl::CheckBox, 1004, U("Unterstützt second generation copies"), 14, 98, 190, 10, DS_DISABLED},
        {DlgControl::CheckBox, 1034, U("Unterstützt catalog numbers"), 14, 111, 190, 10, DS_DISABLED},
        {DlgControl::CheckBox, 1035, U("Unterstützt ISRC"), 14, 124, 190, 10, DS_DISABLED},
        {DlgControl::DefPushButton, IDOK, U("&OK"), 85, 148, 50, 14, DS_GROUP},
    };
    return t;
}

CCDRRecorderInfoDialog::CCDRRecorderInfoDialog(CCDRDevice* device, CWnd* parent)
    : CDialog(CDRRecorderInfoTemplate(), parent), m_device(device)
{
}

// With no device or no configuration the dialog still opens, with its value fields blank and its
// boxes unchecked.
bool CCDRRecorderInfoDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    const CdRecorderConf* conf = m_device ? m_device->GetConf() : nullptr;
    if (!conf) {
        SetDlgItemText(1725, QString(28, QLatin1Char(' ')));
        return true;
    }
    SetDlgItemText(1722, QString::fromStdString(conf->device.vendor));
    SetDlgItemText(1723, QString::fromStdString(conf->device.product));
    SetDlgItemText(1724, QString::fromStdString(conf->device.revision));
    SetDlgItemText(1725, QString::number(conf->cacheBytes) + U(" Bytes"));
    // One word of bits feeds all five boxes. The control ids do not run in the order of the rows:
    // indices belong to 1005 and second generation copies to 1004.
    const uint32_t caps = CdrCapabilityWord(*conf);
    CheckDlgButton(1003, (caps & kCdrCapDiscAtOnce) ? 1 : 0);
    CheckDlgButton(1005, (caps & kCdrCapIndices) ? 1 : 0);
    CheckDlgButton(1004, (caps & kCdrCapSecondGeneration) ? 1 : 0);
    CheckDlgButton(1034, (caps & kCdrCapCatalog) ? 1 : 0);
    CheckDlgButton(1035, (caps & kCdrCapIsrc) ? 1 : 0);
    return true;
}

DialogTemplate CDRDiscInfoTemplate()
{
    DialogTemplate t;
    t.id = 1019;
    t.caption = U("CDR-Information");
    t.cx = 240;
    t.cy = 150;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Label, 1737, QString(), 7, 7, 226, 10, 0},
        {DlgControl::Label, -1, U("Typ:"), 7, 22, 80, 10, 0},
        {DlgControl::Label, 1743, QString(), 90, 22, 143, 10, 0},
        {DlgControl::Label, -1, U("Anzahl der Tracks:"), 7, 34, 80, 10, 0},
        {DlgControl::Label, 1738, QString(), 90, 34, 143, 10, 0},
        {DlgControl::Label, -1, U("Anzahl der Sessions:"), 7, 46, 80, 10, 0},
        {DlgControl::Label, 1739, QString(), 90, 46, 143, 10, 0},
        {DlgControl::Label, -1, U("Status:"), 7, 58, 80, 10, 0},
        {DlgControl::Label, 1741, QString(), 90, 58, 143, 20, 0},
        {DlgControl::Label, -1, U("Gesamtspeicher:"), 7, 80, 80, 10, 0},
        {DlgControl::Label, 1742, QString(), 90, 80, 143, 20, 0},
        {DlgControl::Label, -1, U("Freier Speicher:"), 7, 102, 80, 10, 0},
        {DlgControl::Label, 1744, QString(), 90, 102, 143, 20, 0},
        {DlgControl::DefPushButton, IDOK, U("&OK"), 95, 128, 50, 14, DS_GROUP},
    };
    return t;
}

// projectFrames is the length to compare with the free space, in CD frames of 1/75 second. 0
// stands for no project to compare.
CCDRDiscInfoDialog::CCDRDiscInfoDialog(CCDRDevice* device, int64_t projectFrames, CWnd* parent)
    : CDialog(CDRDiscInfoTemplate(), parent), m_device(device), m_projectFrames(projectFrames)
{
}

// Fills the fields from top to bottom and returns as soon as the rest has no basis: after the
// drive's name without a configuration, and after the status when the disc is missing or cannot be
// appended to. The fields below then stay empty.
bool CCDRDiscInfoDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    auto text = [](int id, std::initializer_list<EngineArg> args = {}) {
        // Each of these texts is one id of its own: a second id would append the next text.
        return QString::fromStdString(FormatEngineText(id, 1, args));
    };
    const CdRecorderConf* conf = m_device ? m_device->GetConf() : nullptr;
    // The drive by its device path (an image recorder by its name).
    const std::string drive = m_device ? m_device->Entry().id : std::string();
    SetDlgItemText(1737, text(3050, {drive.empty() ? std::string("?") : drive}));
    if (!conf)
        return true;
    const CdDiscToc* toc = m_device->GetTocNodes(nullptr);
    // A missing TOC and a TOC without tracks both count as empty. The accesses to
    // toc->tracks.back() further down depend on this test.
    const bool empty = !toc || toc->tracks.empty();
    SetDlgItemText(1743, QString::fromUtf8(GetStringById(empty ? 3060 : 3064)));
    SetDlgItemText(1738, QString::number(toc ? toc->tracks.size() : 0));
    // The sessions before the last, and the last one when it holds the disc's last track.
    const int32_t lastSession = toc ? toc->lastSession : 0;
    const bool lastHoldsTrack = !empty && toc->tracks.back().session == lastSession;
    // With first session 1 and last session 3 the result is 3 if the last track lies in session 3,
    // and 2 if it lies in an earlier one. A last session of 0 gives 0.
    const int32_t sessions = toc && lastSession > 0 ? lastSession - toc->firstSession + (lastHoldsTrack ? 1 : 0) : 0;
    SetDlgItemText(1739, QString::number(sessions));
    // Passes the raw count and then its minutes, seconds and frames, at 75 frames a second and
    // 4500 a minute. 20,000 frames become 4 minutes, 26 seconds and 50 frames.
    auto msf = [&](int id, int64_t frames) {
        return text(id, {static_cast<long>(frames), static_cast<unsigned>(frames / 4500),
                         static_cast<unsigned>(frames / 75 % 60), static_cast<unsigned>(frames % 75)});
    };
    if (!conf->discPresent || !conf->discAppendable) {
        SetDlgItemText(1741, text(3053, {1}));
        return true;
    }
    // The session number shown is at least 1, also when the TOC reports none.
    SetDlgItemText(1741, text(lastHoldsTrack ? 3052 : 3051, {std::max(lastSession, 1)}));
    const int64_t capacity = conf->freeFrames;
    if (capacity != 0)
        SetDlgItemText(1742, msf(3054, capacity));
    // Shows what is left after the project, or by how much it is too long. With 330,000 free
    // frames, a project of 312,000 leaves 18,000, which is 4 minutes; one of 334,500 is 4,500
    // over, which is 1 minute. A project that fills the disc exactly takes the last branch with a
    // difference of 0.
    if (m_projectFrames == 0)
        SetDlgItemText(1744, text(3056));
    else if (m_projectFrames < capacity)
        SetDlgItemText(1744, msf(3054, capacity - m_projectFrames));
    else
        SetDlgItemText(1744, msf(3055, m_projectFrames - capacity));
    return true;
}

// The results window ---------------------------------------------------------------------------

DialogTemplate ResultsDlgTemplate()
{
    DialogTemplate t;
    t.id = 104;
    t.caption = U("Results Window");
    t.cx = 320;
    t.cy = 200;
    t.style = DLG_SYSMENU | DLG_RESIZABLE;
    t.items = {
        {DlgControl::Custom, 1000, QString(), 4, 4, 312, 172, 0},
        {DlgControl::PushButton, 5005, U("Löschen"), 100, 180, 50, 14, 0},
        {DlgControl::DefPushButton, 5008, U("&OK"), 170, 180, 50, 14, DS_GROUP},
    };
    return t;
}

// Create has to run first, because the text widget is laid into the control with id 1000 that it
// makes. The window is not shown yet: AddResultLine does that with the first line.
CResultsDlg::CResultsDlg(CWnd* owner) : CDialog(ResultsDlgTemplate(), owner)
{
    Create(owner);
    QWidget* area = GetDlgItem(1000);
    m_text = new QPlainTextEdit(area);
    m_text->setReadOnly(true);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    EnableDlgItem(5005, false);
    AddCommand(5005, [this] {
        m_text->clear();
        EnableDlgItem(5005, false);
    });
    // Hiding keeps the window and its lines, so further results can still be added. OnCancel does
    // the same for the other way of closing.
    AddCommand(5008, [this] { hide(); });
    // The window must outlast a close for as long as a run may still add lines; ResultsAdapter
    // turns this on when the run ends.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

// Types 0 to 3 select the prefix, 0 being plain text; any other type is shown without one instead
// of reading past the table. Carriage returns are taken out and line feeds stay as line breaks. A
// window the user has hidden comes back with the next line.
void CResultsDlg::AddResultLine(int type, const std::string& text)
{
    static const char* const kTypes[] = {"", "Warning: ", "ERROR: ", "FATAL ERROR: "};
    std::string line = (type >= 0 && type <= 3 ? kTypes[type] : "") + text;
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    m_text->appendPlainText(QString::fromStdString(line));
    EnableDlgItem(5005, true);
    if (!isVisible())
        show();
}

QString CResultsDlg::Text() const
{
    return m_text->toPlainText();
}

void CResultsDlg::OnCancel()
{
    hide();
}

namespace {

// The run's sink: the window outlives the run, so the user reads it afterwards.
class ResultsAdapter : public EngineResultsSink {
public:
    ResultsAdapter() : m_window(new CResultsDlg(AfxGetMainWnd())) {}
    ~ResultsAdapter() override
    {
        // From here on nobody adds lines through this object, so a close may delete the window.
        if (m_window)
            m_window->setAttribute(Qt::WA_DeleteOnClose, true);
    }
    void AddResultLine(int type, const std::string& text) override
    {
        if (m_window)
            m_window->AddResultLine(type, text);
    }

private:
    // The main window owns the results window and may destroy it first. QPointer then turns null,
    // which is what the tests above look for.
    QPointer<CResultsDlg> m_window;
};

} // namespace

// The TOC text view ----------------------------------------------------------------------------

DialogTemplate TocDlgTemplate()
{
    DialogTemplate t;
    t.id = 1553;
    t.caption = U("Table of Contents für CD");
    t.cx = 330;
    t.cy = 230;
    t.style = DLG_SYSMENU | DLG_CENTER | DLG_RESIZABLE;
    t.items = {
        {DlgControl::EditMultiLine, 101, QString(), 4, 4, 322, 200, 0},
        {DlgControl::PushButton, IDCANCEL, U("Ausschneiden"), 40, 210, 55, 14, 0},
        {DlgControl::PushButton, 3, U("Kopieren"), 105, 210, 55, 14, 0},
        {DlgControl::PushButton, 4, U("Einfügen"), 170, 210, 55, 14, 0},
        {DlgControl::DefPushButton, IDOK, U("OK"), 235, 210, 55, 14, DS_GROUP},
    };
    return t;
}

CTocDlg::CTocDlg(const std::string& text, CWnd* parent) : CDialog(TocDlgTemplate(), parent), m_text(text)
{
    // Looks the control up at each click, not now, since the dialog's controls need not exist
    // while the constructor runs. The cast gives null for any other kind of widget, and the
    // handlers then do nothing.
    auto edit = [this] { return qobject_cast<QPlainTextEdit*>(GetDlgItem(101)); };
    // "Ausschneiden" has the cancel command's id: Escape cuts as well, and only OK closes.
    AddCommand(IDCANCEL, [edit] {
        if (auto* e = edit())
            e->cut();
    });
    AddCommand(3, [edit] {
        if (auto* e = edit())
            e->copy();
    });
    AddCommand(4, [edit] {
        if (auto* e = edit())
            e->paste();
    });
}

// The base call is left out on purpose: it would close the dialog, while here the command only
// cuts.
void CTocDlg::OnCancel()
{
    if (auto* e = qobject_cast<QPlainTextEdit*>(GetDlgItem(101)))
        e->cut();
}

bool CTocDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The view takes at most 32,999 bytes and stops at the first zero byte.
    std::string text = m_text.substr(0, 32999);
    if (const size_t zero = text.find('\0'); zero != std::string::npos)
        text.resize(zero);
    SetDlgItemText(101, QString::fromStdString(text));
    return true;
}

// Returns 0 without a project or when the TOC could not be made, otherwise the dialog's result.
// For a VIP the text is gathered in memory through the string sink. Other kinds show the file
// already on disk, and the view opens empty if there is none.
int ShowTocDialog(ProjektInfo* project, CWnd* parent)
{
    if (!project)
        return 0;
    std::string text;
    const TocForm form = CurrentTocForm();
    TocStringSink pending;
    if (project->pi_Kind == PK_VIP) {
        // A VIP shows the TOC its next write gives (a file written earlier may be out of date or
        // not there at all); a refusal has said why.
        if (WriteTocFileTo(project, 1, form, pending) != 1)
            return 0;
        text = pending.Text();
    } else if (const std::string path = TocPathOf(project, form); QFile::exists(QString::fromStdString(path))) {
        LoadTocText(path, &text);
    }
    CTocDlg dlg(text, parent);
    return dlg.DoModal();
}

// Create CD ------------------------------------------------------------------------------------

DialogTemplate CreateCDDlgTemplate()
{
    DialogTemplate t;
    t.id = 199;
    t.caption = U("Erstelle CD");
    t.cx = 270;
    t.cy = 170;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // Ids 297 to 299 form one radio group, and 326 and 327 a second one in which 327 stands first.
    // Button 298 is hidden and disabled, so the user cannot pick it, but DoDataExchange still maps
    // it.
    t.items = {
        {DlgControl::RadioButton, 297, U("Schreibe \"On The Fly\", alle Effekte in Echtzeit (non destructive)"), 7, 8, 256, 10, DS_GROUP},
        {DlgControl::RadioButton, 298, U("Berechne Effekte auf den Originaldateien (destructive)"), 7, 20, 256, 10, DS_HIDDEN | DS_DISABLED},
        {DlgControl::RadioButton, 299, U("Generiere komplett neue Datei (Bouncing - non destructive)"), 7, 32, 256, 10, 0},
        {DlgControl::CheckBox, 318, U("Starte ext. CDaudio Software"), 7, 50, 256, 10, DS_GROUP},
        {DlgControl::RadioButton, 327, U("Benutze Uni Code für TOC\n(Zubrano intern und CDaudio V2.xx)"), 7, 68, 256, 18, DS_GROUP},
        {DlgControl::RadioButton, 326, U("Benutze ASCII Code TOC File\n(nur für CDaudio V1.xx)"), 7, 90, 256, 18, 0},
        {DlgControl::PushButton, 3, U("Zeige TOC"), 7, 120, 60, 14, DS_GROUP},
        {DlgControl::PushButton, 4, U("Drucke TOC"), 72, 120, 60, 14, 0},
        {DlgControl::DefPushButton, IDOK, U("OK"), 140, 148, 55, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, U("Abbruch"), 205, 148, 55, 14, 0},
    };
    return t;
}

CCreateCDDlg::CCreateCDDlg(ProjektInfo* project, CWnd* parent) : CDialog(CreateCDDlgTemplate(), parent), m_project(project)
{
    AddCommand(3, [this] { ShowToc(); });
    AddCommand(4, [this] { PrintToc(); });
}

// The TOC form is read from the settings here and written back in OnOK, so a cancel does not store
// a changed choice. A wave project cannot choose the mixdown, hence the disabled button.
bool CCreateCDDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CheckRadioButton(326, 327, (Settings.Flags & kUnicodeTocFlag) ? 327 : 326);
    if (m_project && m_project->pi_Kind == PK_WAVE)
        EnableDlgItem(299, false);
    return true;
}

// Translates between buttons and m_Mode: 297 is 0, 298 is 1 and 299 is 2. An unknown mode shows as
// 297, and no checked button reads as 0.
void CCreateCDDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    if (!dx->m_bSaveAndValidate) {
        CheckRadioButton(297, 299, m_Mode == 1 ? 298 : m_Mode == 2 ? 299 : 297);
    } else {
        const int checked = GetCheckedRadioButton(297, 299);
        m_Mode = checked == 298 ? 1 : checked == 299 ? 2 : 0;
    }
    DDX_Check(dx, 318, m_External);
}

void CCreateCDDlg::OnOK()
{
    if (IsDlgButtonChecked(327))
        Settings.Flags |= kUnicodeTocFlag;
    else
        Settings.Flags &= ~kUnicodeTocFlag;
    CDialog::OnOK();
}

// ShowTocDialog asks for the current form itself instead of being given one, so the bit must stay
// cleared until the modal view has closed. The object's lifetime covers both calls.
void CCreateCDDlg::ShowToc()
{
    TocFormFor ascii(false);
    if (WriteTocFile(m_project, 1, TocForm::Ascii))
        ShowTocDialog(m_project, this);
}

void CCreateCDDlg::PrintToc()
{
    // Declared outside the block because the path is needed after the TOC bit has been put back.
    // The block ends before the printer program starts, so the Unicode form lasts only for writing
    // the file and finding its path.
    std::string path;
    {
        TocFormFor unicode(true);
        if (!WriteTocFile(m_project, 0, TocForm::Unicode))
            return;
        path = TocPathOf(m_project, TocForm::Unicode);
    }
    const QString printer = QCoreApplication::applicationDirPath() + U("/TOC Printer");
    StartProgram(printer, {QString::fromStdString(path)});
}

DialogTemplate CdAudioLaunchTemplate()
{
    DialogTemplate t;
    t.id = 1674;
    t.caption = U("Startet die CD-Brennsoftware \"CDAudio\"");
    t.cx = 260;
    t.cy = 60;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Edit, 101, QString(), 7, 10, 220, 12, 0},
        {DlgControl::PushButton, 3, U("?"), 232, 9, 20, 14, 0},
        {DlgControl::DefPushButton, IDOK, U("OK"), 70, 38, 55, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, U("Abbruch"), 135, 38, 55, 14, 0},
    };
    return t;
}

CCdAudioLaunchDlg::CCdAudioLaunchDlg(CWnd* parent) : CDialog(CdAudioLaunchTemplate(), parent)
{
    m_Path = QString::fromUtf8(Settings.CDAudioFileName);
    AddCommand(3, [this] { Browse(); });
}

void CCdAudioLaunchDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, 101, m_Path);
}

void CCdAudioLaunchDlg::Browse()
{
    // Fetches what the user has typed, so that the file dialog starts from it and a cancelled
    // choice does not lose it.
    UpdateData(true);
    // The filter's Windows form: pairs of name and pattern between "|".
    const QStringList parts = QString::fromUtf8(GetStringById(IdsExternalFilter)).split('|', Qt::SkipEmptyParts);
    QStringList filters;
    // Takes the parts two at a time and ignores a name left without a pattern.
    // "Programs|*.exe|All|*.*||" becomes "Programs (*.exe);;All (*.*)", the form Qt expects.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i].trimmed() + " (" + parts[i + 1] + ")";
    const QString chosen = QFileDialog::getOpenFileName(this, QString::fromUtf8(GetStringById(IdsChooseExternal)), m_Path,
                                                        filters.join(";;"));
    // An empty result means the file dialog was cancelled; the path then stays as it was.
    if (!chosen.isEmpty()) {
        m_Path = chosen;
        UpdateData(false);
    }
}

// Returns 1 if the program was started or if the path was left empty, and 0 without a project, on
// a cancel or when the start failed.
int LaunchExternalCdProgram(ProjektInfo* project)
{
    if (!project)
        return 0;
    // Taken as a copy before anything is closed: after CloseAllProjekte the project pointer must
    // not be used again.
    const std::string toc = TocPathOf(project, CurrentTocForm());
    StopPlay();
    CCdAudioLaunchDlg dlg(AfxGetMainWnd());
    if (dlg.DoModal() != IDOK)
        return 0;
    // The output units and the projects are closed only after OK, so a cancel leaves them open,
    // with just the playback stopped.
    CloseAllAOU();
    // Stores the path for the next time, cut to the size of the settings field and always ended
    // with a zero.
    std::snprintf(Settings.CDAudioFileName, sizeof Settings.CDAudioFileName, "%s", dlg.m_Path.toUtf8().constData());
    CloseAllProjekte();
    if (dlg.m_Path.isEmpty())
        return 1;
    // The TOC path is one argument of its own, whatever blanks it holds.
    return StartProgram(dlg.m_Path, {QString::fromStdString(toc)}) ? 1 : 0;
}

// Returns 0 without a project, for a wave project that does not qualify and for an on-the-fly
// write with the external program. Every other way out gives -1, the finished write as well as a
// cancel, so -1 must not be read as a failure.
int CreateCDCommand(ProjektInfo* project)
{
    if (!project)
        return 0;
    const bool wave = project->pi_Kind == PK_WAVE;
    CCreateCDDlg dlg(project, AfxGetMainWnd());
    dlg.m_Mode = LastCDMode;
    dlg.m_External = LastCDExternal;
    // A wave project is checked before the dialog appears: 44,100 Hz, mode 1, two channels and a
    // sample flagged MEM_HD. A missing sample record is refused in the same way.
    if (wave) {
        dlg.m_Mode = 0;
        const SampleInfo* record = GetProjektSample(project, 0);
        if (project->pi_SampleRate != 44100 || project->pi_Mode != 1 || !record || record->si_Channels != 2 ||
            !(record->si_Flags & MEM_HD)) {
            MsgBoxId(IdsOnlyHdStereoWave, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
    }
    if (dlg.DoModal() != IDOK)
        return -1;
    LastCDMode = dlg.m_Mode;
    LastCDExternal = dlg.m_External;
    int mode = dlg.m_Mode;
    // Mode 3 matches none of the branches below: the external program gets the wave project's own
    // TOC, which is written further down. Without the external program a wave is treated like an
    // on-the-fly write.
    if (wave)
        mode = dlg.m_External ? 3 : 0;
    ProjektInfo* written = project;
    std::string tocPath;
    if (mode == 0) {
        // On the fly always works with the Unicode TOC, overriding the form that OnOK has just
        // stored.
        Settings.Flags |= kUnicodeTocFlag;
        if (!WriteTocFile(project, 1, TocForm::Unicode))
            return -1;
        CdOnTheFly = 1;
        tocPath = TocPathOf(project, TocForm::Unicode);
    } else if (mode == 1) {
        CdOnTheFly = 0;
        if (!PrepareOriginalFilesCD(project))
            return -1;
        tocPath = TocPathOf(project, CurrentTocForm());
    } else if (mode == 2) {
        CdOnTheFly = 0;
        const TocForm form = CurrentTocForm();
        if (!WriteMixdownTocFile(project, form) || !LastMixdownProjekt)
            return -1;
        // The TOC names the mixdown's file, so it is the mixdown project's TOC.
        written = LastMixdownProjekt;
        tocPath = TocPathOf(written, form);
    }
    if (project->pi_SampleRate != 44100 && mode == 0) {
        MsgBoxId(IdsNotCdRate, MB_OK | MB_ICONEXCLAMATION);
        return -1;
    }
    PlaySpeed = 1.0;
    // The external way needs a TOC that names finished files. A wave project gets its TOC here and
    // the mixdown has one already, while on the fly is refused, having only the live project.
    if (dlg.m_External) {
        if (wave) {
            WriteWaveProjectToc(project, CurrentTocForm());
        } else if (mode == 0) {
            MsgBoxId(IdsNoExternalOnTheFly, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        // Nothing may touch project or written after this call, because a confirmed launch closes
        // all projects.
        LaunchExternalCdProgram(written);
        return -1;
    }
    Settings.Flags |= kUnicodeTocFlag;
    CreateCDFromVip(written, tocPath);
    return -1;
}

// The core's windows ---------------------------------------------------------------------------

std::unique_ptr<CdProgress> QtCdWriteUi::CreateProgress(bool withProgress)
{
    // The bar is on screen as soon as it is made, and it goes away when the caller lets go of the
    // pointer.
    return std::make_unique<CMsgBarWnd>(AfxGetMainWnd(), withProgress);
}

// Returns an index into the list, or -1 when the user cancels.
int QtCdWriteUi::ChooseRecorder(const std::vector<CdDeviceEntry>& list)
{
    CCDRDriveDlg dlg(list, AfxGetMainWnd());
    return dlg.DoModal() == IDOK ? dlg.m_Chosen : -1;
}

// The three outputs are written only after OK, so on false the caller's values are unchanged. The
// mask 0xFFFF adds no limit of its own: the recorder's speeds alone decide.
bool QtCdWriteUi::WriteSettings(CCDRDevice& device, int32_t* speed, int32_t* copies, int32_t* simulate)
{
    CCdrWriteDlg dlg(AfxGetMainWnd(), 0xFFFF, &device);
    if (dlg.DoModal() != IDOK)
        return false;
    *speed = dlg.m_Speed & 0xFF;
    *copies = dlg.m_Copies;
    *simulate = dlg.m_Simulate;
    return true;
}

void QtCdWriteUi::ShowDiscInfo(CCDRDevice& device, int64_t projectFrames)
{
    CCDRDiscInfoDialog dlg(&device, projectFrames, AfxGetMainWnd());
    dlg.DoModal();
}

void QtCdWriteUi::ShowRecorderInfo(CCDRDevice& device)
{
    CCDRRecorderInfoDialog dlg(&device, AfxGetMainWnd());
    dlg.DoModal();
}

void QtCdWriteUi::SetStatusText(const std::string& text)
{
    GetUiBridge().SetStatusText(0, text);
}

// The caller owns just the adapter. Letting go of it ends the adding of lines but leaves the
// window open for reading.
std::unique_ptr<EngineResultsSink> QtCdWriteUi::CreateResultsWindow()
{
    return std::make_unique<ResultsAdapter>();
}

QtCdWriteUi& TheQtCdWriteUi()
{
    // Made at the first call and shared by all later ones.
    static QtCdWriteUi ui;
    return ui;
}

ImageRecorderConfig ProgramImageRecorder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + U("/zubrano/cd-images");
    // Creates the folder with its parents if needed; one that already exists is no error.
    QDir().mkpath(folder);
    ImageRecorderConfig c;
    c.folder = folder.toStdString();
    c.baseName = "disc";
    return c;
}
