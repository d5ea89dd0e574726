/*
 * Runs two modal dialogs: one collects the choices for a new VIP and makes it, the other edits the
 * two object display definitions. Each command copies Settings into the dialog's public members,
 * and DoDataExchange moves them into the controls and back while DoModal runs. Settings change
 * after IDOK and stay as they were otherwise. The templates and DoDataExchange must agree on
 * control ids and on the order of the radio buttons, since a choice travels as an index. Window
 * placement for a new VIP sits at the end and needs nothing from the dialogs.
 */
#include "shell/ui/dialogs/NewVipDlg.h"

#include <strings.h>

#include <QMdiArea>
#include <QMdiSubWindow>

#include "shell/NewVip.h"
#include "shell/ProjektTitle.h"
#include "store/Settings.h"
#include "platform/ui/Frame.h"
#include "shell/ui/ViewWindowQt.h"
#include "shell/ui/Zub4Doc.h"
#include "store/Lists.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"

namespace {

// The literals hold umlauts as UTF-8, two bytes each; read as Latin-1, the "ü" of "für" would show
// as two characters.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// The length choice is kept for the next dialog of this run only.
int LastLengthChoice = 0;

// Case is ignored, so "new_lr.vip" typed by hand counts as the default name too.
bool IsNewLrName(const QString& name)
{
    return name.compare(QStringLiteral("NEW_LR.VIP"), Qt::CaseInsensitive) == 0;
}

} // namespace

DialogTemplate NewVipDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_NEWVIP;
    t.caption = U("Einstellungen für neues VIP (Mehrspur-Projekt)");
    t.cx = 330;
    t.cy = 236;
    t.style = DLG_SYSMENU | DLG_CENTER;
    using C = DlgControl;
    // The radio ids are not consecutive (the rates run 167, 168, 169, 149, 170, 171), so a choice
    // is the button's position in its group, not an id difference. DS_GROUP opens a group and the
    // next DS_GROUP closes it. Keep the rows in the order of the id arrays: m_RateChoice 2 means
    // 44100 only because that row comes third.
    t.items = {
        {C::Label, -1, U("Name:"), 7, 9, 30, 8, 0},
        {C::Edit, IDC_NEWVIP_NAME, QString(), 40, 7, 150, 12, DS_GROUP},
        {C::GroupBox, -1, U("Spuren"), 7, 26, 100, 92, 0},
        {C::RadioButton, IDC_NEWVIP_TRACKS[0], U("1 Spur (CD TOC)"), 13, 38, 90, 10, DS_GROUP},
        {C::RadioButton, IDC_NEWVIP_TRACKS[1], U("2 Spuren "), 13, 52, 90, 10, 0},
        {C::RadioButton, IDC_NEWVIP_TRACKS[2], U("4 Spuren"), 13, 66, 90, 10, 0},
        {C::RadioButton, IDC_NEWVIP_TRACKS[3], U("8 Spuren"), 13, 80, 90, 10, 0},
        {C::RadioButton, IDC_NEWVIP_TRACKS[4], U("Andere:"), 13, 96, 45, 10, 0},
        {C::Edit, IDC_NEWVIP_OTHER, QString(), 60, 95, 40, 12, DS_GROUP | DS_NUMBER},
        {C::GroupBox, -1, U("Samplerate"), 114, 26, 100, 92, 0},
        {C::RadioButton, IDC_NEWVIP_RATES[0], U("22050"), 120, 38, 80, 10, DS_GROUP},
        {C::RadioButton, IDC_NEWVIP_RATES[1], U("32000"), 120, 50, 80, 10, 0},
        {C::RadioButton, IDC_NEWVIP_RATES[2], U("44100"), 120, 62, 80, 10, 0},
        {C::RadioButton, IDC_NEWVIP_RATES[3], U("48000"), 120, 74, 80, 10, 0},
        {C::RadioButton, IDC_NEWVIP_RATES[4], U("88200"), 120, 86, 80, 10, 0},
        {C::RadioButton, IDC_NEWVIP_RATES[5], U("96000"), 120, 98, 80, 10, 0},
        {C::GroupBox, -1, U("Länge"), 221, 26, 100, 56, 0},
        {C::RadioButton, IDC_NEWVIP_LENGTHS[0], U("1 min"), 227, 38, 80, 10, DS_GROUP},
        {C::RadioButton, IDC_NEWVIP_LENGTHS[1], U("10 min"), 227, 52, 80, 10, 0},
        {C::RadioButton, IDC_NEWVIP_LENGTHS[2], U("60 min"), 227, 66, 80, 10, 0},
        {C::GroupBox, -1, U("Zeiteinheit"), 7, 124, 150, 86, 0},
        {C::RadioButton, IDC_NEWVIP_UNITS[0], U("Samples"), 13, 136, 130, 10, DS_GROUP},
        {C::RadioButton, IDC_NEWVIP_UNITS[1], U("Millisekunden"), 13, 148, 130, 10, 0},
        {C::RadioButton, IDC_NEWVIP_UNITS[2], U("SMPTE 24 Frames"), 13, 160, 130, 10, 0},
        {C::RadioButton, IDC_NEWVIP_UNITS[3], U("SMPTE 25 Frames"), 13, 172, 130, 10, 0},
        {C::RadioButton, IDC_NEWVIP_UNITS[4], U("SMPTE 30 Frames"), 13, 184, 130, 10, 0},
        {C::RadioButton, IDC_NEWVIP_UNITS[5], U("Takt/Beat"), 13, 196, 130, 10, 0},
        {C::CheckBox, IDC_NEWVIP_GRID, U("&Gitter"), 164, 128, 150, 10, DS_GROUP},
        {C::CheckBox, IDC_NEWVIP_VLOCK, U("Vertikale Sperre"), 164, 140, 150, 10, 0},
        {C::CheckBox, IDC_NEWVIP_SNAP, U("Objekt-Raster"), 164, 152, 150, 10, 0},
        {C::CheckBox, IDC_NEWVIP_FIX, U("Objekte festsetzen"), 164, 164, 150, 10, 0},
        {C::CheckBox, IDC_NEWVIP_MULTICARD, U("Inititialisiere Play/Record-Devices für Multi-Karten-Modus"),
         164, 176, 160, 16, 0},
        {C::CheckBox, IDC_NEWVIP_MONOTAKES,
         U("Initialisiere Panorama- und Play/Record-Devices für Mono-Wave-Projekte"), 164, 194, 160, 16, 0},
        {C::CheckBox, IDC_NEWVIP_MONOOUT, U("Output &Mono"), 164, 116, 100, 10, DS_HIDDEN},
        {C::DefPushButton, IDOK, U("OK"), 221, 88, 50, 14, DS_GROUP},
        {C::PushButton, IDCANCEL, U("Abbruch"), 221, 104, 50, 14, 0},
    };
    return t;
}

CNewVipDlg::CNewVipDlg(CWnd* parent) : CDialog(NewVipDlgTemplate(), parent)
{
    // Each track radio reports its click, so the name changes while the dialog is open and the
    // user sees it before OK.
    for (int id : IDC_NEWVIP_TRACKS)
        AddCommand(unsigned(id), [this] { OnTrackChoice(); });
    // Typing a count means "Andere:".
    AddNotify(IDC_NEWVIP_OTHER, EN_KILLFOCUS, [this] {
        CheckRadioButton(IDC_NEWVIP_TRACKS[0], IDC_NEWVIP_TRACKS[4], IDC_NEWVIP_TRACKS[4]);
    });
}

// Replaces only the default name NEW_LR.VIP; a name the user typed survives a change of tracks.
// The text is read from the control because m_Name holds just the value of the last data exchange.
// Nothing here turns NEW.VIP back into NEW_LR.VIP.
void CNewVipDlg::OnTrackChoice()
{
    if (IsNewLrName(GetDlgItemText(IDC_NEWVIP_NAME)))
        SetDlgItemText(IDC_NEWVIP_NAME, QStringLiteral("NEW.VIP"));
}

void CNewVipDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_NEWVIP_NAME, m_Name);
    DDX_Radio(dx, IDC_NEWVIP_TRACKS[0], m_TrackChoice);
    DDX_Text(dx, IDC_NEWVIP_OTHER, m_OtherTracks);
    // The range check belongs directly after the exchange of its own field, as it tests the value
    // just read. It runs whichever track radio is chosen, so a count above 1024 is refused even
    // when "Andere:" is off.
    DDV_MinMaxInt(dx, m_OtherTracks, 0, 1024);
    DDX_Radio(dx, IDC_NEWVIP_RATES[0], m_RateChoice);
    DDX_Radio(dx, IDC_NEWVIP_LENGTHS[0], m_LengthChoice);
    DDX_Radio(dx, IDC_NEWVIP_UNITS[0], m_UnitChoice);
    DDX_Check(dx, IDC_NEWVIP_GRID, m_Grid);
    DDX_Check(dx, IDC_NEWVIP_VLOCK, m_VerticalLock);
    DDX_Check(dx, IDC_NEWVIP_SNAP, m_Snap);
    DDX_Check(dx, IDC_NEWVIP_FIX, m_Fix);
    DDX_Check(dx, IDC_NEWVIP_MULTICARD, m_MultiCard);
    DDX_Check(dx, IDC_NEWVIP_MONOTAKES, m_MonoTakes);
    // The box is hidden, so the user cannot change it, but it carries the stored flag through the
    // dialog. Without this line the flag would still come back as loaded, yet the control would
    // not show the member's state.
    DDX_Check(dx, IDC_NEWVIP_MONOOUT, m_MonoOut);
}

ProjektInfo* NewVipCommand()
{
    CNewVipDlg dlg;
    const int32_t flags = Settings.NewVipFlags;
    // A negative stored value would select no radio button, so it becomes 0, the first one.
    dlg.m_TrackChoice = Settings.Spurenzahl < 0 ? 0 : Settings.Spurenzahl;
    dlg.m_RateChoice = Settings.NewVipSampleRateNumber;
    dlg.m_LengthChoice = LastLengthChoice;
    dlg.m_UnitChoice = NewVipUnitChoice(flags);
    dlg.m_Grid = (flags & NVF_GRID) ? 1 : 0;
    dlg.m_VerticalLock = (flags & NVF_VERTICAL_LOCK) ? 1 : 0;
    dlg.m_Snap = (flags & NVF_SNAP_OBJECTS) ? 1 : 0;
    dlg.m_Fix = (flags & NVF_FIX_OBJECTS) ? 1 : 0;
    dlg.m_MultiCard = (flags & NVF_MULTI_CARD) ? 1 : 0;
    dlg.m_MonoTakes = (flags & NVF_MONO_TAKES) ? 1 : 0;
    dlg.m_MonoOut = (flags & NVF_MONO_OUTPUT) ? 1 : 0;
    // Must follow the assignment of m_TrackChoice, because the default name depends on the
    // template that belongs to that choice.
    dlg.m_Name = U(NewVipDefaultName(NewVipTemplateForChoice(dlg.m_TrackChoice)));
    if (dlg.DoModal() != IDOK)
        return nullptr;

    // The choices are stored before the VIP is made, so they are kept even if that returns null.
    // The count for "Andere:" is not stored: each new dialog starts at 16 again.
    Settings.Spurenzahl = dlg.m_TrackChoice;
    Settings.NewVipSampleRateNumber = dlg.m_RateChoice;
    LastLengthChoice = dlg.m_LengthChoice;
    // The flags are built up from the unit bit alone instead of patched into the old value, so the
    // bit of the previous unit cannot remain beside the new one.
    int32_t rebuilt = NewVipUnitBit(dlg.m_UnitChoice);
    rebuilt |= dlg.m_Grid ? NVF_GRID : 0;
    rebuilt |= dlg.m_VerticalLock ? NVF_VERTICAL_LOCK : 0;
    rebuilt |= dlg.m_Snap ? NVF_SNAP_OBJECTS : 0;
    rebuilt |= dlg.m_MonoOut ? NVF_MONO_OUTPUT : 0;
    rebuilt |= dlg.m_Fix ? NVF_FIX_OBJECTS : 0;
    rebuilt |= dlg.m_MultiCard ? NVF_MULTI_CARD : 0;
    rebuilt |= dlg.m_MonoTakes ? NVF_MONO_TAKES : 0;
    // This bit has no control in the dialog; it is copied from the old flags, or every OK would
    // clear it.
    rebuilt |= flags & NVF_FLAG_1000;
    Settings.NewVipFlags = rebuilt;

    // Tracks, rate and length go on as radio indexes, not as real values. otherTracks is filled in
    // for every track choice.
    NewVipChoice choice;
    choice.name = dlg.m_Name.toStdString();
    choice.trackChoice = dlg.m_TrackChoice;
    choice.otherTracks = dlg.m_OtherTracks;
    choice.rateChoice = dlg.m_RateChoice;
    choice.lengthChoice = dlg.m_LengthChoice;
    return MakeNewVipFromChoice(choice);
}

// Object display dialog ----------------------------------------------------------------------

DialogTemplate VipDisplayDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_VIPDISPLAY;
    t.caption = U("Darstellung von Objekten in virtuellen Projekten");
    t.cx = 230;
    // Rows are 12 units high. With 10 boxes the height is 40 + 120 + 40 = 200, the "aktiv" radios
    // stand at 144 and the buttons from 162 to 176. Change the row height here, in the loop and in
    // y together.
    t.cy = 40 + kObjectDefBoxes * 12 + 40;
    t.style = DLG_SYSMENU | DLG_CENTER;
    using C = DlgControl;
    t.items.push_back({C::Label, -1, U("Zeichenmodus 1"), 10, 7, 90, 8, 0});
    t.items.push_back({C::Label, -1, U("Zeichenmodus 2"), 120, 7, 90, 8, 0});
    for (int column = 0; column < 2; ++column)
        for (int i = 0; i < kObjectDefBoxes; ++i) {
            const ObjectDefBox& b = kObjectDefBits[i];
            // The columns' ids lie 20 apart, so kObjectDefBoxes may not exceed 20: box 20 of the
            // first column would get 1020, the id of box 0 in the second. Hidden entries still get
            // a control, which keeps index i, id and row in step.
            t.items.push_back({C::CheckBox, IDC_VIPDISPLAY_FIRST + 20 * column + i, U(b.label), 10 + 110 * column,
                               20 + 12 * i, 100, 10, uint32_t((i == 0 ? DS_GROUP : 0) | (b.hidden ? DS_HIDDEN : 0))});
        }
    const int y = 24 + 12 * kObjectDefBoxes;
    // Only the first radio opens a group, so the two exclude each other across the columns and
    // m_Active is the column index.
    t.items.push_back({C::RadioButton, IDC_VIPDISPLAY_ACTIVE, U("aktiv"), 10, y, 90, 10, DS_GROUP});
    t.items.push_back({C::RadioButton, IDC_VIPDISPLAY_ACTIVE + 1, U("aktiv"), 120, y, 90, 10, 0});
    t.items.push_back({C::DefPushButton, IDOK, U("OK"), 60, y + 18, 50, 14, DS_GROUP});
    t.items.push_back({C::PushButton, IDCANCEL, U("Abbruch"), 120, y + 18, 50, 14, 0});
    return t;
}

CVipDisplayDlg::CVipDisplayDlg(CWnd* parent) : CDialog(VipDisplayDlgTemplate(), parent) {}

void CVipDisplayDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    for (int column = 0; column < 2; ++column)
        for (int i = 0; i < kObjectDefBoxes; ++i) {
            // When loading, the box shows this value; when saving, DDX_Check overwrites it from
            // the control. Each result is stored in m_Def and is the input for the next box, so
            // the changes add up.
            int checked = ObjectDefBoxChecked(m_Def[column], i) ? 1 : 0;
            DDX_Check(dx, IDC_VIPDISPLAY_FIRST + 20 * column + i, checked);
            if (dx->m_bSaveAndValidate)
                m_Def[column] = ObjectDefWithBox(m_Def[column], i, checked != 0);
        }
    DDX_Radio(dx, IDC_VIPDISPLAY_ACTIVE, m_Active);
}

int DefineVipDisplayCommand(ProjektInfo* project)
{
    CVipDisplayDlg dlg;
    dlg.m_Def[0] = uint32_t(Settings.ObjectDef1);
    dlg.m_Def[1] = uint32_t(Settings.ObjectDef2);
    // Without a project, or with a view value other than 1, the first column is preselected.
    dlg.m_Active = project && project->pi_ObjectView == 1 ? 1 : 0;
    if (dlg.DoModal() != IDOK)
        return 0;
    Settings.ObjectDef1 = int32_t(dlg.m_Def[0]);
    Settings.ObjectDef2 = int32_t(dlg.m_Def[1]);
    // The definitions apply to the whole program, the active column to this project alone; with no
    // project that choice is dropped.
    if (project)
        project->pi_ObjectView = dlg.m_Active == 1 ? 1 : 0;
    // Both project lists are redrawn, not just the given project, because the definitions in
    // Settings are shared.
    if (SysBase) {
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_PLProjekts))
            RedrawProjekt(p);
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
            RedrawProjekt(p);
    }
    return 1;
}

// The new VIP's frame over the whole width and two thirds of the height of the main window's
// client area.
void PlaceNewVipWindow(ProjektInfo* vip)
{
    CZub4Doc* doc = GetProjektDocument(vip);
    auto* child = doc ? dynamic_cast<QMdiSubWindow*>(doc->GetFrame()) : nullptr;
    QMdiArea* area = child ? child->mdiArea() : nullptr;
    // Reached with null when the VIP has no document, its frame is no MDI subwindow or it sits in
    // no area; the window then stays where it is.
    if (!area)
        return;
    const QRect client = area->viewport()->rect();
    // Multiplies before dividing: a height of 800 gives 1600 / 3 = 533, while 2 / 3 on its own
    // would be 0 in integers.
    child->setGeometry(0, 0, client.width(), client.height() * 2 / 3);
}

void CProjektViewWindow::PlaceVipWindow(ProjektInfo* vip)
{
    PlaceNewVipWindow(vip);
}
