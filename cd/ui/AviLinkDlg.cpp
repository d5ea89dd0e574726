/*
 * Edits the video or MIDI link of a project or, without a project, the global link. EditVideoLink
 * copies the link into the dialog's public fields, runs the dialog and writes the fields back on
 * OK. While it is open, edits land in the fields, but a project's file name is also written
 * through at once, because the transfers read it there. That is why Cancel puts the old name back.
 * The player's open state and the preview flag live outside the dialog and are brought into line
 * after it closes.
 */
#include "cd/ui/AviLinkDlg.h"

#include <cstdio>
#include <cstring>

#include "cd/media/AviTransfer.h"
#include "cd/media/VideoLink.h"
#include "cd/ui/MediaPlayer.h"
#include "engine/display/PositionText.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"

namespace {

constexpr int IdsMediaTitle = 61291;   // "Medien-Dateiname... "
constexpr int IdsMediaFilter = 61286;  // "MIDI & Video & Wave(*.mid;*.avi;*.wav)|..."

struct Switch {
    int id;
    uint32_t flag;
};
// One row ties a check box to one bit of m_Flags. The constructor wires the clicks from this table
// and OnInitDialog sets the boxes from it, so a new switch needs a row here and an item in the
// template.
constexpr Switch kSwitches[] = {
    {IDC_AVI_PLAYALONG, VL_PLAYALONG}, {IDC_AVI_RELOAD, VL_RELOAD}, {IDC_AVI_WINDOW, VL_WINDOW},
    {IDC_AVI_NOSOUND, VL_NOSOUND},     {IDC_AVI_TRACK, VL_VIDEOTRACK}, {IDC_AVI_FRAMES, VL_EDGEFRAMES},
};

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

DialogTemplate AviLinkDlgTemplate()
{
    DialogTemplate t;
    t.id = IDD_AVILINK;
    t.caption = U("AVI / MIDI Verknüpfung");
    t.cx = 300;
    t.cy = 196;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::Label, -1, U("Datei:"), 7, 10, 40, 8, 0},
        {DlgControl::Edit, IDC_AVI_FILE, QString(), 50, 8, 220, 12, DS_GROUP},
        {DlgControl::PushButton, IDC_AVI_BROWSE, U("?"), 274, 8, 18, 12, 0},
        {DlgControl::CheckBox, IDC_AVI_PLAYALONG, U("Immer mitspielen"), 7, 28, 130, 10, DS_GROUP},
        {DlgControl::CheckBox, IDC_AVI_RELOAD, U("Immer neu laden"), 7, 42, 130, 10, 0},
        {DlgControl::CheckBox, IDC_AVI_WINDOW, U("Video im Programmfenster"), 7, 56, 130, 10, 0},
        {DlgControl::CheckBox, IDC_AVI_NOSOUND, U("Video ohne Ton"), 7, 70, 130, 10, 0},
        {DlgControl::CheckBox, IDC_AVI_TRACK, U("Videospur im VIP"), 7, 84, 130, 10, 0},
        {DlgControl::CheckBox, IDC_AVI_FRAMES, U("Aktuelle Videobilder"), 7, 98, 130, 10, 0},
        {DlgControl::Label, -1, U("SMPTE Offset:"), 150, 30, 60, 8, 0},
        {DlgControl::Edit, IDC_AVI_OFFSET, QString(), 214, 28, 78, 12, DS_GROUP},
        {DlgControl::Label, -1, U("FX:"), 150, 48, 60, 8, 0},
        {DlgControl::Edit, IDC_AVI_FACTOR, QString(), 214, 46, 78, 12, DS_GROUP},
        {DlgControl::PushButton, IDC_AVI_UNLINK, U("Löse Verknüpfung"), 150, 66, 142, 14, 0},
        {DlgControl::PushButton, IDC_AVI_PREVIEW, U("Vorschau"), 150, 84, 142, 14, 0},
        {DlgControl::PushButton, IDC_AVI_GETAUDIO, U("Hole Audio aus AVI..."), 7, 120, 140, 14, 0},
        {DlgControl::PushButton, IDC_AVI_REPLACE, U("Ersetze Audio in origin. AVI..."), 152, 120, 140, 14, 0},
        {DlgControl::PushButton, IDC_AVI_COPY, U("Erzeuge AVI/Audio Kopie..."), 7, 138, 140, 14, 0},
        {DlgControl::DefPushButton, IDOK, U("OK"), 90, 172, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, U("Abbruch"), 160, 172, 50, 14, 0},
    };
    return t;
}

// A rate of 0 or below becomes 44100, so the time code conversions get a positive rate.
CAviLinkDlg::CAviLinkDlg(ProjektInfo* project, int32_t rate, CWnd* parent)
    : CDialog(AviLinkDlgTemplate(), parent), m_project(project), m_rate(rate > 0 ? rate : 44100)
{
    AddNotify(IDC_AVI_FILE, EN_CHANGE, [this] { FileChanged(); });
    AddNotify(IDC_AVI_FACTOR, EN_CHANGE, [this] {
        if (m_filling)
            return;
        m_Factor = GetDlgItemText(IDC_AVI_FACTOR).toDouble();
    });
    AddNotify(IDC_AVI_OFFSET, EN_CHANGE, [this] {
        if (m_filling)
            return;
        const QByteArray text = GetDlgItemText(IDC_AVI_OFFSET).toUtf8();
        m_Offset = m_project ? TextSMPTEToSamples(m_project, text.constData())
                             : TextTimeCodeAtRate(m_rate, text.constData());
    });
    for (const Switch& s : kSwitches)
        AddCommand(unsigned(s.id), [this, s] { Toggle(s.id, s.flag); });
    AddCommand(IDC_AVI_UNLINK, [this] { Unlink(); });
    AddCommand(IDC_AVI_BROWSE, [this] { Browse(); });
    // The file name is read from the field first because this transfer takes it as an argument.
    // The other two get only the project and use the name FileChanged stored there.
    AddCommand(IDC_AVI_GETAUDIO, [this] {
        SyncFileName();
        AviGetAudio(m_project, m_File.c_str());
    });
    AddCommand(IDC_AVI_REPLACE, [this] { AviReplaceAudio(m_project); });
    AddCommand(IDC_AVI_PREVIEW, [this] { Preview(); });
    AddCommand(IDC_AVI_COPY, [this] { AviCreateCopy(m_project); });
}

bool CAviLinkDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // While the fields are filled, change notifications must not read them back. "%g" keeps six
    // significant digits, so a factor of 29.97002997 is shown as 29.97 and reading that back would
    // alter m_Factor.
    m_filling = true;
    for (const Switch& s : kSwitches) {
        // "Aktuelle Videobilder" belongs to a project's link only.
        if (s.id == IDC_AVI_FRAMES && !m_project)
            continue;
        CheckDlgButton(s.id, (m_Flags & s.flag) ? 1 : 0);
    }
    EnableDlgItem(IDC_AVI_PLAYALONG, !m_File.empty());
    char text[64];
    FormatTimeCodeAtRate(m_rate, m_Offset, text);
    SetDlgItemText(IDC_AVI_OFFSET, U(text));
    std::snprintf(text, sizeof text, "%g", m_Factor);
    SetDlgItemText(IDC_AVI_FACTOR, U(text));
    SetDlgItemText(IDC_AVI_FILE, QString::fromStdString(m_File));
    // The transfers work on a project's sound.
    for (int id : {IDC_AVI_REPLACE, IDC_AVI_COPY})
        EnableDlgItem(id, m_project != nullptr);
    m_filling = false;
    return true;
}

void CAviLinkDlg::SyncFileName()
{
    m_File = GetDlgItemText(IDC_AVI_FILE).toStdString();
}

// A link without a file cannot play along, so emptying the field clears the switch, its bit and
// the box. The player is closed because it may still hold the previous file.
void CAviLinkDlg::FileChanged()
{
    if (m_filling)
        return;
    SyncFileName();
    if (m_File.empty()) {
        CheckDlgButton(IDC_AVI_PLAYALONG, 0);
        m_Flags &= ~uint32_t(VL_PLAYALONG);
    }
    EnableDlgItem(IDC_AVI_PLAYALONG, !m_File.empty());
    CloseDevice();
    // The transfers read the link of the project.
    if (m_project)
        std::snprintf(m_project->pi_VideoFile, sizeof m_project->pi_VideoFile, "%s", m_File.c_str());
}

void CAviLinkDlg::Unlink()
{
    CheckDlgButton(IDC_AVI_PLAYALONG, 0);
    EnableDlgItem(IDC_AVI_PLAYALONG, false);
    m_Flags &= ~uint32_t(VL_PLAYALONG);
    m_File.clear();
    SetDlgItemText(IDC_AVI_FILE, QString());
    CloseDevice();
}

// The preview is stopped first, while its player is still there. Then the player is closed
// whatever VL_RELOAD says, and the dialog's copy of VL_OPEN follows.
void CAviLinkDlg::CloseDevice()
{
    StopPreview();
    MCICloseVideo(m_project);
    m_Flags &= ~uint32_t(VL_OPEN);
}

// The button works as a toggle: during a preview it stops it, otherwise it starts one from
// position 0. An empty file name does nothing.
void CAviLinkDlg::Preview()
{
    if (VideoPreviewPlaying()) {
        StopPreview();
        return;
    }
    SyncFileName();
    if (m_File.empty())
        return;
    // The player opens on the dialog's file, with its window switch as the dialog has it.
    uint32_t& linkFlags = m_project ? m_project->pi_VideoFlags : GlobalVideoLink().vl_Flags;
    // Only the VL_WINDOW bit is taken over into the live link; its other bits stay as they are
    // until OK.
    linkFlags = (linkFlags & ~uint32_t(VL_WINDOW)) | (m_Flags & VL_WINDOW);
    // A player that is already open is used again. Otherwise it is opened here, and a result other
    // than 0 ends the preview before any state is changed.
    if (!(linkFlags & VL_OPEN) && MCIOpenVideo(m_File.c_str(), m_project) != 0)
        return;
    m_Flags |= VL_OPEN;
    MCISeekCueVideo(m_project, 0);
    // The preview flag is set only when playing has started, so StopPreview has nothing to do
    // after a failed start.
    if (MCIPlayVideo(m_project) == 0)
        VideoPreviewPlaying() = true;
}

// Does nothing unless a preview runs, so callers need not check first. With VL_RELOAD the player
// is closed as well, which makes the next preview open the file anew.
void CAviLinkDlg::StopPreview()
{
    if (!VideoPreviewPlaying())
        return;
    VideoPreviewPlaying() = false;
    MCIStopVideo(m_project);
    if (m_Flags & VL_RELOAD) {
        MCICloseVideo(m_project);
        m_Flags &= ~uint32_t(VL_OPEN);
    }
}

// The file dialog works on copies of folder and name, so leaving it without a choice keeps the
// settings. The chosen path comes back in PathBuffer. A newly chosen file closes the old player
// and has play-along switched on.
void CAviLinkDlg::Browse()
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    std::snprintf(folder, sizeof folder, "%s", Settings.MidiDirectoryName);
    std::snprintf(name, sizeof name, "%s", Settings.MidiProjectName);
    if (!FileOpenPreviewDialog(IdsMediaTitle, folder, name, IdsMediaFilter))
        return;
    std::snprintf(Settings.MidiDirectoryName, sizeof Settings.MidiDirectoryName, "%s", folder);
    std::snprintf(Settings.MidiProjectName, sizeof Settings.MidiProjectName, "%s", name);
    SetDlgItemText(IDC_AVI_FILE, QString::fromUtf8(PathBuffer));
    SyncFileName();
    CloseDevice();
    m_Flags |= VL_PLAYALONG;
    EnableDlgItem(IDC_AVI_PLAYALONG, true);
    CheckDlgButton(IDC_AVI_PLAYALONG, 1);
}

void CAviLinkDlg::Toggle(int id, uint32_t flag)
{
    if (IsDlgButtonChecked(id))
        m_Flags |= flag;
    else
        m_Flags &= ~flag;
    // Switching reload on drops the open player, so that the next start already loads the file
    // again. Switching it off leaves the player alone.
    if (id == IDC_AVI_RELOAD && IsDlgButtonChecked(id))
        CloseDevice();
}

void CAviLinkDlg::OnOK()
{
    SyncFileName();
    StopPreview();
    CDialog::OnOK();
}

int EditVideoLink(ProjektInfo* project, CWnd* parent, int32_t rate)
{
    VideoLink& global = GlobalVideoLink();
    // Kept for Cancel, since FileChanged overwrites the project's file name during typing.
    const std::string before = project ? project->pi_VideoFile : global.vl_File;
    CAviLinkDlg dlg(project, project ? project->pi_SampleRate : (rate > 0 ? rate : 44100), parent);
    if (project) {
        dlg.m_File = project->pi_VideoFile;
        dlg.m_Flags = project->pi_VideoFlags;
        dlg.m_Offset = project->pi_VideoOffset;
        dlg.m_Factor = project->pi_VideoFactor;
    } else {
        dlg.m_File = global.vl_File;
        dlg.m_Flags = global.vl_Flags;
        dlg.m_Offset = global.vl_Offset;
        dlg.m_Factor = global.vl_Factor;
    }
    const int result = dlg.DoModal();
    // Cancel or the close box end a running preview too.
    if (VideoPreviewPlaying()) {
        VideoPreviewPlaying() = false;
        MCIStopVideo(project);
    }
    // Whatever the dialog did, the link's player state is the player table's.
    const uint32_t open = (project ? project->pi_VideoFlags : global.vl_Flags) & VL_OPEN;
    // VL_OPEN is taken from the live link and all other bits from the dialog. If the player was
    // closed meanwhile, a set bit left in dlg.m_Flags is cleared here and does not reach the link.
    dlg.m_Flags = (dlg.m_Flags & ~uint32_t(VL_OPEN)) | open;
    if (result != IDOK) {
        if (project)
            std::snprintf(project->pi_VideoFile, sizeof project->pi_VideoFile, "%s", before.c_str());
        return result;
    }
    if (project) {
        std::snprintf(project->pi_VideoFile, sizeof project->pi_VideoFile, "%s", dlg.m_File.c_str());
        project->pi_VideoFlags = dlg.m_Flags;
        project->pi_VideoOffset = dlg.m_Offset;
        project->pi_VideoFactor = dlg.m_Factor;
        ++project->pi_Changes;
        // The frames of the former file are closed before a new one is opened. A link to another
        // kind of file, such as MIDI, ends here with no frames open.
        CloseVideoFrames(project);
        if (IsAviFile(dlg.m_File.c_str())) {
            OpenProjectVideo(project, dlg.m_File.c_str());
            ProjektViews().ProjektChanged(project);
        }
    } else {
        global.vl_File = dlg.m_File;
        global.vl_Flags = dlg.m_Flags;
        global.vl_Offset = dlg.m_Offset;
        global.vl_Factor = dlg.m_Factor;
    }
    return result;
}
