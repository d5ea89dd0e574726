/*
 * Holds three modal dialogs and the remembered place of the preload window. The dither dialog
 * changes the settings only on OK, while the AUX dialog writes each selection through as it is
 * made. The preload dialog opens at a place held in file-level variables, which either its own
 * first run or a call to SetPreloadPlace fills in.
 */
#include "engine/ui/PlayDialogs.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "store/Dither.h"
#include "engine/play/PlayControl.h"
#include "platform/ui/ToolPlacement.h"
#include "platform/Driver.h"
#include "platform/ui/CmdTarget.h"
#include "store/Settings.h"

namespace {

DialogTemplate DitherTemplate()
{
    DialogTemplate t;
    t.id = IDD_DITHER;
    t.caption = QString::fromUtf8("Dithering-Optionen");
    t.cx = 250;
    t.cy = 120;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Label, -1, QString::fromUtf8("Dithering-Tiefe in Bits (0.01 ... 16.0)"), 7, 9, 150, 8, 0},
        {DlgControl::Edit, IDC_DITHER_BITS, QString(), 160, 7, 50, 12, DS_GROUP},
        {DlgControl::GroupBox, -1, QString::fromUtf8("Dithering-Modus (Echtzeit-Konvertierung von Float auf 16 Bit)"),
         7, 26, 236, 60, 0},
        {DlgControl::RadioButton, IDC_DITHER_NONE, QString::fromUtf8("Kein Dithering, mathematische Rundung"), 14,
         38, 220, 10, DS_GROUP},
        {DlgControl::RadioButton, IDC_DITHER_RECT, QString::fromUtf8("Dithering mit linear verteiltem Rauschen"), 14,
         52, 220, 10, 0},
        {DlgControl::RadioButton, IDC_DITHER_TRI, QString::fromUtf8("Dithering mit dreieckförmig verteiltem Rauschen"),
         14, 66, 220, 10, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 7, 98, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 100, 98, 50, 14, 0},
        {DlgControl::PushButton, 57670, QString::fromUtf8("&Hilfe"), 193, 98, 50, 14, 0},
    };
    return t;
}

DialogTemplate AuxDevicesTemplate()
{
    DialogTemplate t;
    t.id = IDD_AUXDEVICES;
    t.caption = QString::fromUtf8("AUX Wiedergabe Devices");
    t.cx = 230;
    t.cy = 80;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Label, -1, QString::fromUtf8("AUX Device 1:"), 7, 9, 60, 8, 0},
        {DlgControl::ComboDropList, IDC_AUX_DEVICE1, QString(), 70, 7, 153, 100, DS_GROUP},
        {DlgControl::Label, -1, QString::fromUtf8("AUX Device 2:"), 7, 31, 60, 8, 0},
        {DlgControl::ComboDropList, IDC_AUX_DEVICE2, QString(), 70, 29, 153, 100, DS_GROUP},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 7, 58, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 90, 58, 50, 14, 0},
        {DlgControl::PushButton, 57670, QString::fromUtf8("&Hilfe"), 173, 58, 50, 14, 0},
    };
    return t;
}

DialogTemplate PreloadTemplate()
{
    DialogTemplate t;
    t.id = IDD_PRELOAD;
    t.caption = QString::fromUtf8("Preload");
    t.cx = 180;
    t.cy = 50;
    t.style = DLG_SYSMENU;
    t.items = {
        {DlgControl::LabelCenter, -1, QString::fromUtf8(PreloadDoneText), 7, 9, 166, 8, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 65, 28, 50, 14, DS_GROUP},
    };
    return t;
}

// True once PreloadPlace holds a usable position. A call to SetPreloadPlace before the first
// preload sets it too, and the bottom-right default is then never computed.
bool PreloadShownBefore = false;
// Where the play-parameter window stood when it closed last; until then where the first preload
// dialog stood.
QPoint PreloadPlace;

} // namespace

void SetPreloadPlace(int x, int y)
{
    PreloadPlace = QPoint(x, y);
    PreloadShownBefore = true;
}

CDitherDialog::CDitherDialog(CWnd* parent) : CDialog(DitherTemplate(), parent)
{
}

// Fills the controls from the settings. A stored kind that is neither none nor rectangular is
// shown as triangular.
bool CDitherDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(Settings.DitherBits));
    SetDlgItemText(IDC_DITHER_BITS, QString::fromUtf8(text));
    const int id = Settings.DitherFlags == DITHER_NONE ? IDC_DITHER_NONE
                   : Settings.DitherFlags == DITHER_RECTANGULAR ? IDC_DITHER_RECT
                                                                : IDC_DITHER_TRI;
    CheckRadioButton(IDC_DITHER_NONE, IDC_DITHER_TRI, id);
    return true;
}

void CDitherDialog::OnOK()
{
    // Takes at most ten characters, and strtod stops at the first one it can't use, so "0.5 Bits"
    // gives 0.5.
    const QByteArray typed = GetDlgItemText(IDC_DITHER_BITS).left(10).toUtf8();
    char* end = nullptr;
    double depth = std::strtod(typed.constData(), &end);
    // Text with no leading number, a negative number, or "nan", the one value unequal to itself,
    // becomes 0. The upper limit follows below, so 20 is stored as 16.
    if (end == typed.constData() || depth != depth || depth < 0.0)
        depth = 0.0;
    Settings.DitherBits = static_cast<float>(std::min(depth, 16.0));
    switch (GetCheckedRadioButton(IDC_DITHER_NONE, IDC_DITHER_TRI)) {
    case IDC_DITHER_NONE:
        Settings.DitherFlags = DITHER_NONE;
        break;
    case IDC_DITHER_RECT:
        Settings.DitherFlags = DITHER_RECTANGULAR;
        break;
    case IDC_DITHER_TRI:
        Settings.DitherFlags = DITHER_TRIANGULAR;
        break;
    // With no radio checked, the stored kind stays as it was.
    default:
        break;
    }
    // The call takes no arguments, so depth and kind must be in the settings before it.
    BuildDitherTable();
    CDialog::OnOK();
}

CAuxDevicesDialog::CAuxDevicesDialog(CWnd* parent) : CDialog(AuxDevicesTemplate(), parent)
{
    AddNotify(IDC_AUX_DEVICE1, CBN_SELCHANGE, [this] {
        // The list index doubles as the device number, because OnInitDialog adds the devices in
        // driver order. An index of -1, meaning no selection, is not stored.
        if (QComboBox* box = GetComboBox(IDC_AUX_DEVICE1); box && box->currentIndex() >= 0)
            Settings.AuxDevice1 = box->currentIndex();
    });
    AddNotify(IDC_AUX_DEVICE2, CBN_SELCHANGE, [this] {
        if (QComboBox* box = GetComboBox(IDC_AUX_DEVICE2); box && box->currentIndex() >= 0)
            Settings.AuxDevice2 = box->currentIndex();
    });
}

bool CAuxDevicesDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    const uint32_t count = waveOutGetNumDevs();
    for (int id : {IDC_AUX_DEVICE1, IDC_AUX_DEVICE2}) {
        QComboBox* box = GetComboBox(id);
        if (!box)
            continue;
        // Qt selects the first entry added to an empty combo box. Unblocked, that change could
        // reach the selection handler and overwrite the stored device with 0 before it is shown.
        const QSignalBlocker quiet(box);
        for (uint32_t d = 0; d < count; ++d) {
            WAVEOUTCAPS caps;
            waveOutGetDevCaps(d, &caps);
            box->addItem(QString::fromUtf8(caps.szPname));
        }
        // A stored number with no matching entry leaves the box without a selection, and the
        // setting keeps its value until the user picks a device.
        box->setCurrentIndex(id == IDC_AUX_DEVICE1 ? Settings.AuxDevice1 : Settings.AuxDevice2);
    }
    return true;
}

// Runs the dialog on the stack and hands back its DoModal result; the settings have already been
// updated by then if OK was pressed.
int RunDitherDialog(CWnd* parent)
{
    CDitherDialog dlg(parent);
    return dlg.DoModal();
}

int OpenAuxDevicesDialog(CWnd* parent)
{
    CAuxDevicesDialog dlg(parent);
    return dlg.DoModal();
}

// The dialog comes up centred like every dialog; it then moves to its own place, known once its
// controls have given it its size.
class CPreloadDialog : public CDialog {
public:
    CPreloadDialog() : CDialog(PreloadTemplate(), nullptr) {}
    bool OnInitDialog() override
    {
        // Has to come first: the base class builds the controls, and the size measured below
        // depends on them.
        CDialog::OnInitDialog();
        if (!PreloadShownBefore) {
            const QScreen* screen = QGuiApplication::primaryScreen();
            // The fixed size stands in when Qt reports no primary screen.
            const QRect full = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
            // Takes the larger of the current frame and the size hint in each direction, so a
            // frame not yet at its full size does not push the dialog over the screen edge.
            const QSize size = frameGeometry().size().expandedTo(sizeHint());
            // Leaves 30 pixels to the right and below: a 300 x 120 dialog on a 1920 x 1080 screen
            // goes to (1590, 930).
            PreloadPlace = QPoint(full.width() - size.width() - 30, full.height() - size.height() - 30);
            PreloadShownBefore = true;
        }
        // Runs on each opening; only the computation of the default place is limited to the first.
        RestoreSavedFramePosition(this, PreloadPlace);
        return true;
    }
};

// The dialog's result is dropped, so closing it by any means lets the caller carry on.
void RunPreloadDialogQt()
{
    CPreloadDialog dlg;
    dlg.DoModal();
}
