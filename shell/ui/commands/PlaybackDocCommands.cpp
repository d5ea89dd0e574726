/*
 * Answers the project document's commands for display, mouse modes, playback, routing and windows.
 * Nearly all handlers come in pairs: a command changes a project field, a setting or an engine
 * mode, and its update function reads the same value back to set the menu check. Runs of
 * neighbouring ids are turned into values by subtracting the first id, either directly or through
 * the small tables at the top, so id order and table order belong together. Track routing works on
 * the track number the project keeps for its popup menu. Opening a folder, changing the locale and
 * the frame-wide commands stand apart from this scheme.
 */
#include "shell/ui/commands/PlaybackDocCommands.h"

#include "engine/ui/ScopeDialog.h"

#include <QColorDialog>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include <clocale>
#include <cstring>
#include <locale.h>
#include <string>

#include "engine/play/PlayControl.h"
#include "engine/ui/PlayParamDlg.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Resources.h"
#include "platform/ui/ToolPlacement.h"
#include "shell/PlaybackModes.h"
#include "shell/ui/dialogs/CutPlayTimeDlg.h"
#include "shell/ui/dialogs/ExternalProgramDlg.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/draw/ProjektDraw.h"
#include "shell/ui/dialogs/SystemDialogs.h"
#include "shell/ui/dialogs/TipDlg.h"
#include "shell/ui/partner/PartnerProgramLink.h"
#include "shell/ui/commands/ViewCommands.h"
#include "shell/ui/Zub4Doc.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/SystemBase.h"

namespace {

constexpr int IdsNoEnglishLocale = 65244;
constexpr int IdsNoGermanLocale = 65245;

void Repaint(CZub4Doc& doc)
{
    if (CFrameWnd* frame = doc.GetFrame())
        frame->Invalidate();
}

// Colours are kept as the old colour words: red in the low byte, then green and blue.
bool RunColorDialog(int32_t& setting)
{
    // 0x00FF8040 is taken apart as red 64, green 128 and blue 255.
    const QColor before(setting & 0xff, (setting >> 8) & 0xff, (setting >> 16) & 0xff);
    const QColor chosen = QColorDialog::getColor(before, MainFrame);
    if (!chosen.isValid())
        return false;
    // The word is rebuilt from three bytes, so its top byte becomes zero.
    setting = chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16);
    // The setting is written even when the same colour was picked; the result tells only whether
    // it changed, so that a caller can spare itself the redraw.
    return chosen != before;
}

// Null without a project and for projects that are not VIPs, so the update handlers can ask for a
// track without testing the kind themselves.
SampleInfo* TrackAt(CZub4Doc& doc, int32_t index)
{
    ProjektInfo* p = doc.GetProjekt();
    return p && p->pi_Kind == PK_VIP ? GetProjektSample(p, index) : nullptr;
}

// For each open wave project with a window.
template <typename F>
void ForEachWaveWindow(F f)
{
    if (!SysBase)
        return;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        if (CZub4Doc* doc = GetProjektDocument(p); doc && doc->GetFrame())
            f(doc->GetFrame());
}

// Ties a menu command to one bit of the settings. Toggling and checking both go through this row,
// so they cannot disagree about the bit.
struct FlagToggle {
    unsigned id;
    uint32_t bit;
    // True when the bit lies in Settings.Flags2, false for Settings.Flags.
    bool flags2;
};
constexpr FlagToggle kFlagToggles[] = {
    {33080, 0x1, true},
    {33274, FLAG_PROFILING, false},
    {33294, FLAG_UNBUFFERED_PLAYBACK, false},
    {33506, FLAG_OBJECT_STEP_PLAY, false},
};

// Null for an id that is not in the table; both callers then leave everything as it is.
const FlagToggle* FlagOf(unsigned id)
{
    for (const FlagToggle& f : kFlagToggles)
        if (f.id == id)
            return &f;
    return nullptr;
}

// The position in the table is the distance from the first id, so the entries must stay in command
// order.
constexpr int32_t kVideoHeights[] = {25, 50, 100, 200}; // 33219..33222
// In the order of the menu ids, not of the counts: 33371 gives index 2 and so the value 1.
constexpr int32_t kInputChannels[] = {8, 4, 1, 2};      // 33369..33372

} // namespace

// Display and mouse modes ------------------------------------------------------------------------

void VerticalLockCommand(CZub4Doc& doc, unsigned)
{
    // Any value other than zero counts as locked and goes back to 0.
    if (ProjektInfo* p = doc.GetProjekt())
        p->pi_VerticalLock = p->pi_VerticalLock ? 0 : 1;
}

void UpdateVerticalLock(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    ui->SetCheck(p && p->pi_VerticalLock ? 1 : 0);
}

void TimeUnitCommand(CZub4Doc& doc, unsigned id)
{
    SetTimeUnit(doc.GetProjekt(), TimeUnitOfCommand(id));
}

void UpdateTimeUnit(CZub4Doc& doc, CCmdUI* ui)
{
    ui->SetCheck(TimeUnitCommandChecked(doc.GetProjekt(), ui->m_nID) ? 1 : 0);
}

void GridStyleCommand(CZub4Doc&, unsigned id)
{
    const int32_t style = GridStyleOfCommand(id);
    // A negative style means that the id names none; the setting and the pen stay untouched.
    if (style < 0)
        return;
    // The styles are the grid pen's styles in the same order (5: no line, a ruler mark only).
    Settings.NewGridType = style;
    // Setting and pen style have to change together: the menu check reads only the setting.
    GridLineStyle = style;
    RedrawAllProjektWindows();
}

void UpdateGridStyle(CZub4Doc&, CCmdUI* ui)
{
    ui->SetCheck(Settings.NewGridType == GridStyleOfCommand(ui->m_nID) ? 1 : 0);
}

// 32944 free positioning, 33047 snap, 33048 toggle.
void GridSnapCommand(CZub4Doc& doc, unsigned id)
{
    ProjektInfo* p = doc.GetProjekt();
    if (!p)
        return;
    if (id == 32944)
        p->pi_GridOn = 0;
    else if (id == 33047)
        p->pi_GridOn = 1;
    else {
        // The toggle repaints, and only when the grid is shown; the two commands that set a fixed
        // state change the field alone.
        p->pi_GridOn = p->pi_GridOn ? 0 : 1;
        if (p->pi_GridShown)
            Repaint(doc);
    }
}

void UpdateGridSnap(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    const bool on = p && p->pi_GridOn;
    // Free positioning carries the check while snapping is off, the other two while it is on.
    // Without a project, snapping counts as off, so 32944 is the checked one.
    ui->SetCheck((ui->m_nID == 32944 ? !on : on) ? 1 : 0);
}

// Each id opens the colour dialog on one stored colour. Only 33002 uses the dialog's answer, to
// redraw the project windows after a real change; the other cases just store the colour.
void ColorCommand(CZub4Doc&, unsigned id)
{
    switch (id) {
    case 32995:
        RunColorDialog(Settings.OsciGridColor);
        break;
    case 32996:
        // This colour is a variable of its own and not a member of Settings.
        RunColorDialog(OsciBackgroundColor);
        break;
    case 32997:
        RunColorDialog(Settings.OsciWaveColor);
        break;
    case 33002:
        if (RunColorDialog(Settings.Window))
            RedrawAllProjektWindows();
        break;
    case 33142:
        RunColorDialog(Settings.TimeWindowBack);
        break;
    case 33143:
        RunColorDialog(Settings.TimeWindowFont);
        break;
    default:
        break;
    }
}

void VipMouseModeCommand(CZub4Doc& doc, unsigned id)
{
    // Repaints only when SetVipMouseModeCommand answers true.
    if (SetVipMouseModeCommand(id))
        Repaint(doc);
}

void UpdateVipMouseMode(CZub4Doc&, CCmdUI* ui)
{
    ui->SetCheck(VipMouseModeCommandChecked(ui->m_nID) ? 1 : 0);
}

void WaveMouseModeCommand(CZub4Doc&, unsigned id)
{
    SetWaveMouseModeCommand(id);
}

void UpdateWaveMouseMode(CZub4Doc&, CCmdUI* ui)
{
    ui->SetCheck(WaveMouseModeCommandChecked(ui->m_nID) ? 1 : 0);
}

void ScrubbingModeCommand(CZub4Doc&, unsigned id)
{
    // The mode is the distance from 33200: 33202 sets mode 2. The update below uses the same base,
    // and both must change together.
    Settings.ScrubbingMode = static_cast<int32_t>(id - 33200);
}

void UpdateScrubbingMode(CZub4Doc&, CCmdUI* ui)
{
    ui->SetCheck(Settings.ScrubbingMode == static_cast<int32_t>(ui->m_nID - 33200) ? 1 : 0);
}

void VideoHeightCommand(CZub4Doc&, unsigned id)
{
    // The id indexes the table directly, without a range test, so this handler may be mapped only
    // to 33219 to 33222. For example 33221 gives index 2, a height of 100.
    Settings.VideoHeight = kVideoHeights[id - 33219];
    RedrawAllProjektWindows();
}

void UpdateVideoHeight(CZub4Doc&, CCmdUI* ui)
{
    ui->SetCheck(Settings.VideoHeight == kVideoHeights[ui->m_nID - 33219] ? 1 : 0);
}

void PrecisionCommand(CZub4Doc&, unsigned id)
{
    // 33258 selects precision 1 and any other id 2; the update makes the same choice.
    SetInternalPrecision(id == 33258 ? 1 : 2);
}

void UpdatePrecision(CZub4Doc&, CCmdUI* ui)
{
    ui->SetCheck(InternalPrecision == (ui->m_nID == 33258 ? 1 : 2) ? 1 : 0);
}

void FlagToggleCommand(CZub4Doc&, unsigned id)
{
    const FlagToggle* f = FlagOf(id);
    if (!f)
        return;
    // Exclusive-or flips this one bit and keeps the others. Flags2 is a signed word, hence the
    // cast of the mask.
    if (f->flags2)
        Settings.Flags2 ^= static_cast<int32_t>(f->bit);
    else
        Settings.Flags ^= f->bit;
}

void UpdateFlagToggle(CZub4Doc&, CCmdUI* ui)
{
    const FlagToggle* f = FlagOf(ui->m_nID);
    if (!f)
        return;
    // Both words are brought to unsigned so that one test serves either of them.
    const uint32_t word = f->flags2 ? static_cast<uint32_t>(Settings.Flags2) : Settings.Flags;
    ui->SetCheck((word & f->bit) ? 1 : 0);
}

void FollowModeCommand(CZub4Doc&, unsigned id)
{
    SetObjectFollowModeCommand(id);
}

void UpdateFollowMode(CZub4Doc&, CCmdUI* ui)
{
    ui->SetCheck(ObjectFollowModeCommandChecked(ui->m_nID) ? 1 : 0);
}

void GridSettingsDocCommand(CZub4Doc& doc, unsigned)
{
    GridSettingsCommand(doc.GetProjekt());
}

void BarSettingsDocCommand(CZub4Doc& doc, unsigned)
{
    BarSettingsCommand(doc.GetProjekt());
}

// Playback and routing ---------------------------------------------------------------------------

void CutPlayCommand(CZub4Doc& doc, unsigned id)
{
    CutPlay(doc.GetProjekt(), id);
}

void PreRollCommand(CZub4Doc& doc, unsigned)
{
    RunCutPlayPreRollDialog(doc.GetProjekt(), doc.GetFrame());
}

void MixerBankCommand(CZub4Doc& doc, unsigned)
{
    MixerBankFromRange(doc.GetProjekt());
}

void PunchInModeCommand(CZub4Doc&, unsigned)
{
    TogglePunchInMode();
}

namespace {

// pi_Mode is read only after IsCDTocVip has accepted the project.
bool OneTrackCdVip(const ProjektInfo* p)
{
    return IsCDTocVip(p) && p->pi_Mode == 1;
}

} // namespace

void UpdatePunchInMode(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    // The null test comes first because the kind is read from the project right after it.
    const bool vip = p && p->pi_Kind == PK_VIP && !OneTrackCdVip(p);
    // The mode can't be switched from the menu while the engine plays or records.
    ui->Enable(vip && !EnginePlaying && !EngineRecording);
    // Where the command does not apply the check is off too, even if the flag is set in the
    // settings.
    ui->SetCheck(vip && (Settings.Flags & FLAG_PUNCH_IN) ? 1 : 0);
}

void LiveInputModeCommand(CZub4Doc&, unsigned)
{
    ToggleLiveInputMode();
}

void UpdateLiveInputMode(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    ui->Enable(p && p->pi_Kind == PK_VIP && !EnginePlaying && !EngineRecording);
    // Unlike punch-in, the check shows the flag whatever the project is, even while the entry is
    // disabled.
    ui->SetCheck((Settings.Flags & FLAG_LIVE_INPUT) ? 1 : 0);
}

void InputChannelsCommand(CZub4Doc& doc, unsigned id)
{
    // Valid for 33369 to 33372 only, as the table is indexed without a test: 33370 gives index 1,
    // the value 4.
    SetPopupTrackInputChannels(doc.GetProjekt(), kInputChannels[id - 33369]);
}

void UpdateInputChannels(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    // The track is the one noted for the input menu; if there is none, no entry gets a check.
    const SampleInfo* t = p ? TrackAt(doc, p->pi_InputMenuTrack) : nullptr;
    ui->SetCheck(t && t->si_RecordInput == kInputChannels[ui->m_nID - 33369] ? 1 : 0);
}

void OutputDeviceCommand(CZub4Doc& doc, unsigned id)
{
    // The device number is the distance from 34000: 34003 is device 3. Input devices count from
    // 34100, so an output id must stay below that.
    SetPopupTrackOutputDevice(doc.GetProjekt(), static_cast<int32_t>(id - 34000));
}

void UpdateOutputDevice(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    // The output menu keeps its own track number, separate from the one of the input menus.
    const SampleInfo* t = p ? TrackAt(doc, p->pi_OutputMenuTrack) : nullptr;
    ui->SetCheck(t && t->si_OutputDevice == static_cast<int32_t>(ui->m_nID - 34000) ? 1 : 0);
}

void InputDeviceCommand(CZub4Doc& doc, unsigned id)
{
    SetPopupTrackInputDevice(doc.GetProjekt(), static_cast<int32_t>(id - 34100));
}

void UpdateInputDevice(CZub4Doc& doc, CCmdUI* ui)
{
    const ProjektInfo* p = doc.GetProjekt();
    const SampleInfo* t = p ? TrackAt(doc, p->pi_InputMenuTrack) : nullptr;
    // Same base as in the command: 34102 is checked when the track records from device 2.
    ui->SetCheck(t && t->si_RecordDevice == static_cast<int32_t>(ui->m_nID - 34100) ? 1 : 0);
}

// Windows -----------------------------------------------------------------------------------------

void WaveProjekteToIconsCommand(CZub4Doc&, unsigned)
{
    ForEachWaveWindow([](CFrameWnd* frame) { frame->ShowWindow(SW_MINIMIZE); });
}

void HideWaveProjekteCommand(CZub4Doc&, unsigned)
{
    // Hiding only takes the windows off the screen; the projects stay open.
    ForEachWaveWindow([](CFrameWnd* frame) { frame->ShowWindow(SW_HIDE); });
}

void HalfScreenCommand(CZub4Doc&, unsigned)
{
    ArrangeHalfScreen(MainFrame);
}

void ExternalProgramCommand(CZub4Doc& doc, unsigned id)
{
    // 33195 takes the first program, any other id the second.
    SendToExternalProgram(doc.GetProjekt(), id == 33195 ? Settings.ExternalProgramName1 : Settings.ExternalProgramName2);
}

QRect MainFrameBesideFileManager(const QRect& available, const QMargins& frame)
{
    // Multiplying before dividing keeps the rounding to the last step. With 1920 x 1080 available
    // at 0,0 and margins of 1 left, 30 top, 1 right and 1 bottom, the outer width is 1536 and the
    // client becomes 1534 x 1049 at 1,30.
    return QRect(available.left(), available.top(), available.width() * 4 / 5, available.height()).marginsRemoved(frame);
}

// 33375 the hard-disk project folder, 33376 the RAM project folder, in the desktop's file
// manager. Only the program's own window moves aside: other programs' windows are theirs. The
// opener's answer comes when it ends: a folder no file manager could show is told.
void OpenFolderCommand(CZub4Doc&, unsigned id)
{
    const char* folder = id == 33375 ? Settings.HDDirectory : Settings.RamDirectory;
    // With no folder set nothing is started and the window stays where it is.
    if (!folder[0])
        return;
    // A copy, because the message may be needed long after this function has returned, when the
    // setting may hold another folder.
    const std::string name = folder;
    auto tell = [name] {
        const std::string text = "Es konnte kein Dateimanager gestartet werden, der den Ordner\n" + name + "\nzeigt.";
        MsgBoxText(text.c_str());
    };
    // The opener may stay as long as the file manager it started: it is never ended from here
    // (a file manager outlives the program), only let go of once it ends.
    auto* opener = new QProcess;
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({QString::fromUtf8(folder)});
    // The opener gets an empty input, so it can't wait for something typed in a terminal.
    opener->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::errorOccurred, [opener, tell](QProcess::ProcessError error) {
        // A process that never started sends no finished signal, so it is released and reported
        // here. Other errors are left to the finished handler; releasing and reporting in both
        // would tell the user twice.
        if (error != QProcess::FailedToStart)
            return;
        opener->deleteLater();
        tell();
    });
    QObject::connect(opener, &QProcess::finished, [opener, tell](int code, QProcess::ExitStatus status) {
        // Deleted later and not at once, since the object is still sending this signal.
        opener->deleteLater();
        // Only a regular end with a code other than 0 is told; a crash of the opener brings no
        // message.
        if (status == QProcess::NormalExit && code != 0)
            tell();
    });
    // Started after both connections are made, so that an early failure finds its handler. The
    // call does not wait for the opener to end.
    opener->start();
    if (!MainFrame)
        return;
    const QScreen* screen = MainFrame->screen() ? MainFrame->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame with its title bar lies in the work area; the window manager's frame is known
    // for a framed window, and once framed anew after the restore the frame is fitted again.
    MainFrame->showNormal();
    // geometry() leaves out the window manager's frame and frameGeometry() includes it; the
    // differences are the four margins. They are read after showNormal(), as a maximised window
    // can have others.
    const QRect inner = MainFrame->geometry(), outer = MainFrame->frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    MainFrame->setGeometry(MainFrameBesideFileManager(screen->availableGeometry(), frame));
    KeepOnScreenWhenFramed(MainFrame);
}

// 33239 English, 33240 German: the locale of the program's thread for character classes,
// collation and dates. Numbers keep their decimal point: the program's texts and files are
// written and read with it.
void ThreadLocaleCommand(CZub4Doc&, unsigned id)
{
    const bool english = id == 33239;
    // Tried in order, since systems spell the encoding differently. English has the plain C.UTF-8
    // as a last resort; for German the null entry ends the search.
    const char* names[] = {english ? "en_US.UTF-8" : "de_DE.UTF-8", english ? "en_US.utf8" : "de_DE.utf8",
                           english ? "C.UTF-8" : nullptr};
    // The locale this command set last; the thread uses it until the next one replaces it.
    static locale_t current = static_cast<locale_t>(nullptr);
    for (const char* name : names) {
        if (!name)
            break;
        // The categories outside the mask come from the "C" locale.
        if (locale_t l = newlocale(LC_CTYPE_MASK | LC_COLLATE_MASK | LC_TIME_MASK, name, static_cast<locale_t>(nullptr))) {
            // The thread moves to the new locale before the old one is freed: a locale still in
            // use must not be freed.
            uselocale(l);
            if (current)
                freelocale(current);
            current = l;
            return;
        }
    }
    // Reached only when none of the names could be opened; the thread then keeps its present
    // locale.
    AfxMessageBox(static_cast<unsigned>(english ? IdsNoEnglishLocale : IdsNoGermanLocale));
}

// Frame-wide ---------------------------------------------------------------------------------------

void AddPlaybackFrameCommands(CCmdTarget& frame)
{
    // The handlers capture nothing and look at MainFrame only when they run, so they hold no
    // pointer that could go stale.
    frame.AddCommand(ID_PLAY_PARAMS, [] { TogglePlayParamDialog(); });
    frame.AddUpdate(ID_PLAY_PARAMS, [](CCmdUI* ui) {
        ui->Enable(true);
        ui->SetCheck(IsPlayParamDialogOpen() ? 1 : 0);
    });
    frame.AddCommand(290, [] { RunPlayCapsDialog(MainFrame); });
    frame.AddCommand(33232, [] { TipOfTheDayCommand(); });
}
