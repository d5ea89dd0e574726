/*
 * Lets the user set the declipping parameters, hear a preview and keep the settings in setup
 * files. The handlers write each edit straight into the global gDeclipSettings, and Repaint turns
 * that structure back into control contents, so a change is in force before OK is pressed.
 * m_Painting keeps Repaint's own writes from being handled as typing, and m_PreviewDone tells
 * Preview whether the last rendering still fits the settings. RunDeclipDialog shows the dialog and
 * carries the copy option in and out; it does not declip anything itself.
 */
#include "effects/ui/DeclipDlg.h"

#include "edit/SaveAs.h"
#include "effects/Declip.h"
#include "effects/DynamicsPreset.h"
#include "effects/EffectLauncher.h"
#include "effects/EffectPreview.h"
#include "effects/ThresholdLines.h"
#include "effects/ui/EffectDialogHelp.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// RunDeclipDialog both tests and stores the copy option in EffectCopyOptions with this mask, so
// the two uses have to stay in step.
constexpr uint32_t kCopyBit = 0x100;
constexpr int IdsSetupTitle = 203;  // "Name für Effekt-Setup-Datei..."
constexpr const char* kSetupFilter = "(*.dcl)|*.dcl|(*.*)|*.*||";

} // namespace

DialogTemplate DeclipDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_DECLIP;
    t.caption = QString::fromUtf8("Declipping");
    t.cx = 236;
    t.cy = 84;
    t.style = DLG_SYSMENU | DLG_CENTER;
    // The hidden controls still exist, because the painting code and OnOK address them by ID.
    // Their places overlap visible ones: the minimum run edit covers y 14 to 26 and the level edit
    // y 20 to 32. Clearing DS_HIDDEN therefore also calls for new coordinates.
    t.items = {
        {DlgControl::GroupBox, -1, QString::fromUtf8("Clipping Definition"), 6, 4, 224, 50, 0},
        {DlgControl::Label, -1, QString::fromUtf8("Min. Anzahl übersteuerter Samples( > 1 ) "), 12, 16, 150, 8, DS_HIDDEN},
        {DlgControl::Edit, IDC_DCL_MINRUN, QString(), 170, 14, 50, 12, DS_HIDDEN},
        {DlgControl::Label, -1, QString::fromUtf8("Min. Level übersteuerter Samples( < 0 dB )"), 12, 22, 150, 8, 0},
        {DlgControl::Edit, IDC_DCL_LEVEL, QString(), 170, 20, 50, 12, DS_GROUP},
        {DlgControl::Label, -1, QString::fromUtf8("Anzahl von stetigen Samples nach dem Clipping (1..10)"), 12, 38, 150, 8,
         DS_HIDDEN},
        {DlgControl::Edit, IDC_DCL_STEADY, QString(), 170, 36, 50, 12, DS_HIDDEN},
        {DlgControl::CheckBox, IDC_DCL_SCALE, QString::fromUtf8("Setze Maximalen Level auf 0 dB"), 12, 44, 150, 10,
         DS_HIDDEN},
        {DlgControl::CheckBox, IDC_DCL_COPY, QString::fromUtf8("Kopie anleg."), 170, 44, 50, 10, DS_HIDDEN},
        {DlgControl::PushButton, IDC_DCL_LOAD, QString::fromUtf8("Setup &laden..."), 6, 44, 60, 4, DS_HIDDEN},
        {DlgControl::PushButton, IDC_DCL_SAVE, QString::fromUtf8("Setup &speichern..."), 6, 44, 60, 4, DS_HIDDEN},
        {DlgControl::PushButton, IDC_DCL_FROM_RANGE, QString::fromUtf8("Hole Level von Bereichshöhe"), 6, 44, 60, 4,
         DS_HIDDEN},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 6, 62, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 62, 62, 50, 14, 0},
        {DlgControl::PushButton, IDC_DCL_PREVIEW, QString::fromUtf8("Vorschau"), 118, 62, 50, 14, 0},
        {DlgControl::PushButton, IDC_DCL_HELP, QString::fromUtf8("&Hilfe"), 180, 62, 50, 14, DS_DISABLED},
    };
    return t;
}

CDeclipDialog::CDeclipDialog(ProjektInfo* project, CWnd* parent)
    : CDialog(DeclipDlgTemplate(), parent), m_pProjekt(project)
{
    AddNotify(IDC_DCL_MINRUN, EN_CHANGE, [this] { MinRunChanged(); });
    AddNotify(IDC_DCL_LEVEL, EN_KILLFOCUS, [this] { LevelDone(); });
    AddNotify(IDC_DCL_STEADY, EN_CHANGE, [this] { SteadyChanged(); });
    // The flag is set from the state of the box instead of being flipped, so the two cannot drift
    // apart; the other bits of ds_Flags stay as they are.
    AddCommand(IDC_DCL_SCALE, [this] {
        if (IsDlgButtonChecked(IDC_DCL_SCALE))
            gDeclipSettings.ds_Flags |= kDeclipFlagScale;
        else
            gDeclipSettings.ds_Flags &= ~kDeclipFlagScale;
        m_PreviewDone = false;
    });
    AddCommand(IDC_DCL_PREVIEW, [this] { Preview(); });
    AddCommand(IDC_DCL_FROM_RANGE, [this] { LevelFromRange(); });
    AddCommand(IDC_DCL_LOAD, [this] { LoadSetup(); });
    AddCommand(IDC_DCL_SAVE, [this] { SaveSetup(); });
}

bool CDeclipDialog::OnInitDialog()
{
    ContinueFlag = 1;
    m_PreviewDone = false;
    CheckDlgButton(IDC_DCL_COPY, m_MakeCopy ? 1 : 0);
    Repaint();
    return true;
}

// Copies gDeclipSettings into the controls. The edit handlers return at once while m_Painting is
// set; otherwise writing one field would parse it again and drop the preview. For the same reason,
// code that changes the settings and then repaints has to clear m_PreviewDone itself.
void CDeclipDialog::Repaint()
{
    m_Painting = true;
    SetDlgItemText(IDC_DCL_LEVEL, QString::asprintf("%f", gDeclipSettings.ds_ClipLevel));
    SetDlgItemText(IDC_DCL_MINRUN, QString::asprintf("%ld", static_cast<long>(gDeclipSettings.ds_MinRun)));
    SetDlgItemText(IDC_DCL_STEADY, QString::asprintf("%ld", static_cast<long>(gDeclipSettings.ds_Steady)));
    CheckDlgButton(IDC_DCL_SCALE, (gDeclipSettings.ds_Flags & kDeclipFlagScale) ? 1 : 0);
    m_Painting = false;
}

void CDeclipDialog::MinRunChanged()
{
    if (m_Painting)
        return;
    m_PreviewDone = false;
    // atoi gives 0 for an empty field or a lone minus sign, and 0 lies inside the accepted 0 to
    // 30, so the field can be emptied while typing. An entry of 31 is replaced by 2 and painted
    // back.
    const int v = std::atoi(GetDlgItemText(IDC_DCL_MINRUN).toLatin1().constData());
    gDeclipSettings.ds_MinRun = v;
    if (v < 0 || v > 30) {
        gDeclipSettings.ds_MinRun = 2;
        Repaint();
    }
}

// Runs when the field loses the focus and again from OnOK, not on each keystroke, so a half-typed
// number is not judged too early. A level outside -100 to 100 dB becomes -0.1, which the field
// then shows as -0.100000.
void CDeclipDialog::LevelDone()
{
    if (m_Painting)
        return;
    m_PreviewDone = false;
    const double v = ReadEditNumber(this, IDC_DCL_LEVEL, 100);
    gDeclipSettings.ds_ClipLevel = v;
    ShowDeclipThreshold(m_pProjekt, v);
    if (v < -100.0 || v > 100.0) {
        gDeclipSettings.ds_ClipLevel = -0.1;
        Repaint();
    }
}

void CDeclipDialog::SteadyChanged()
{
    if (m_Painting)
        return;
    m_PreviewDone = false;
    const int v = std::atoi(GetDlgItemText(IDC_DCL_STEADY).toLatin1().constData());
    gDeclipSettings.ds_Steady = v;
    // The two ends are treated differently. Zero or less, which includes an empty field, stores 1
    // but leaves the text alone so that typing can go on; a value above kDeclipMaxSteady stores 1
    // and repaints the field.
    if (v <= 0)
        gDeclipSettings.ds_Steady = 1;
    if (v > kDeclipMaxSteady) {
        gDeclipSettings.ds_Steady = 1;
        Repaint();
    }
}

void CDeclipDialog::Preview()
{
    // A rendering that still matches the settings is only played again; after a change
    // PreviewFunction is called anew.
    if (m_PreviewDone)
        PlayPreview();
    else
        PreviewFunction(m_pProjekt, EFFECT_DECLIP, nullptr);
    m_PreviewDone = true;
}

void CDeclipDialog::LevelFromRange()
{
    if (!m_pProjekt)
        return;
    const RangeInfo& r = m_pProjekt->pi_RangeInfo;
    if (r.ri_Left == r.ri_Right) {
        MsgNeedRange();
        return;
    }
    const SampleInfo* first = ListFirst<SampleInfo>(&m_pProjekt->pi_Samples);
    // A range may reach further below the zero line than above it, so the larger distance of the
    // two edges counts as its height.
    const double height = std::max(std::abs(static_cast<double>(r.ri_Top)), std::abs(static_cast<double>(r.ri_Bottom)));
    // Both values must be above zero: a zero maximum would divide by zero, and a zero height would
    // make the logarithm minus infinity. Without a usable sample the old level stays.
    if (first && first->si_MaxValue > 0 && height > 0.0) {
        // Level in dB relative to the first sample's maximum value: a height of 16384 against a
        // maximum of 32768 gives 20 * log10(0.5), about -6.02 dB.
        gDeclipSettings.ds_ClipLevel = 20.0 * std::log10(height / first->si_MaxValue);
        m_PreviewDone = false;
    }
    Repaint();
}

void CDeclipDialog::LoadSetup()
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    std::snprintf(folder, sizeof folder, "%s", EffectPresetFolder().c_str());
    std::snprintf(name, sizeof name, "*.dcl");
    if (!FileDialogByText(IdsSetupTitle, folder, name, kSetupFilter, FileDialogOpen))
        return;
    const std::string path = std::string(folder) + name;
    // The file is read into a copy, so a file that ReadDeclipSetup rejects leaves the current
    // settings and the rendered preview untouched.
    DeclipSettings read = gDeclipSettings;
    if (!ReadDeclipSetup(path.c_str(), &read)) {
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        return;
    }
    gDeclipSettings = read;
    m_PreviewDone = false;
    Repaint();
}

void CDeclipDialog::SaveSetup()
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    std::snprintf(folder, sizeof folder, "%s", EffectPresetFolder().c_str());
    std::snprintf(name, sizeof name, "*.dcl");
    if (!FileDialogByText(IdsSetupTitle, folder, name, kSetupFilter, FileDialogSave))
        return;
    const QFileInfo info(QString::fromStdString(std::string(folder) + name));
    // Only the last suffix is replaced: "loud.old.txt" is written as "loud.old.dcl", and a name
    // typed without a suffix gets .dcl.
    const std::string path = (info.absolutePath() + '/' + info.completeBaseName() + QStringLiteral(".dcl")).toStdString();
    if (!WriteDeclipSetup(path.c_str(), gDeclipSettings))
        ShowFileMessage(IdsFileNotWritten, path.c_str());
}

void CDeclipDialog::OnOK()
{
    // A level still being typed counts.
    LevelDone();
    // While the box is hidden this reads back the value that OnInitDialog put there, so the option
    // passes through unchanged.
    m_MakeCopy = IsDlgButtonChecked(IDC_DCL_COPY);
    EndDialog(IDOK);
}

int RunDeclipDialog(ProjektInfo* project, PlayListEntry*)
{
    CDeclipDialog dlg(project);
    dlg.m_MakeCopy = (EffectCopyOptions & kCopyBit) ? 1 : 0;
    if (dlg.DoModal() != IDOK)
        return 0;
    // The copy option is stored only after OK, unlike the declipping settings, which the handlers
    // have already written by then.
    SetEffectCopyBit(kCopyBit, dlg.m_MakeCopy != 0);
    return 1;
}
