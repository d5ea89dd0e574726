#include "shell/ui/MainFrame.h"
#include "platform/CommandIds.h"
#include "shell/ui/commands/PlaybackDocCommands.h"
#include "engine/ui/PlayParamDlg.h"

#include "effects/ui/PlugInDialog.h"
#include "engine/play/CloseAll.h"
#include "engine/kernels/CpuInfo.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayClock.h"
#include "engine/play/PlayLayouts.h"
#include "engine/plugins/PlugInChain.h"
#include "cd/toc/TocImport.h"
#include "shell/OpenByType.h"
#include "shell/Session.h"
#include "shell/ui/commands/HelpCommands.h"
#include "shell/ui/dialogs/SysInfoDlg.h"
#include "shell/ui/WindowPlacement.h"
#include "shell/ui/ViewMouseQt.h"
#include "shell/ui/dialogs/NewVipDlg.h"
#include "shell/ui/Shortcuts.h"
#include "shell/ui/ToolWindows.h"

#include "engine/play/PlayControl.h"
#include "edit/ui/RecordDlg.h"
#include "engine/ui/PlayDialogs.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WinApp.h"
#include "store/Settings.h"
#include "shell/ui/draw/Dib.h"
#include "shell/ui/StatusBar.h"
#include "shell/ProjektTitle.h"
#include "store/AppProfile.h"
#include "store/Edl.h"
#include "store/Lists.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/ProjektChangeBatch.h"
#include "store/SystemBase.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMdiSubWindow>
#include <QScreen>

#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

std::array<uint32_t, 256> AppPalette{};
int32_t DisplayBitsPerPixel = 0;
OsVersionRecord OsVersion{};
uint32_t DragAutoScrollState[4] = {};
CMainFrame* MainFrame = nullptr;

const std::array<unsigned, 24> FrameImageIds = {242, 249, 250, 251, 247, 334, 295, 335, 296, 343, 342, 299,
                                                337, 336, 338, 341, 344, 345, 339, 346, 347, 348, 349, 350};
const std::array<unsigned, 6> FrameBitmapIds = {227, 228, 229, 237, 254, 357};

namespace {

// Tool-bar ids with their resources and title strings, in the order of creation.
struct BarSpec {
    unsigned id;
    unsigned resource;
    unsigned title;
    uint32_t side;
};
constexpr BarSpec kBars[5] = {
    {ID_BAR_WERKZEUGE, 2, 608, CBRS_TOP},
    {ID_BAR_POSITION, 3, 609, CBRS_BOTTOM},
    {ID_BAR_RANGE, 165, 610, CBRS_BOTTOM},
    {ID_BAR_PLAY, 211, 611, CBRS_TOP},
    {ID_BAR_MOUSE, 258, 612, CBRS_TOP},
};

// Commands the frame takes without effect, so they stay enabled while no project window answers
// them (the managers of the project windows among them), and two controls' notification 9.
constexpr unsigned kFrameEmptyCommands[] = {ID_MARKER_MANAGER, ID_RANGE_MANAGER, 33281, 33282, 33520};
struct CommandRange {
    unsigned first, last;
};
constexpr CommandRange kFrameEmptyRanges[] = {{303, 306}, {33512, 33517}, {33522, 33526}};
constexpr unsigned kFrameEmptyNotifyControls[] = {157, 160};
constexpr unsigned kNotifyCode9 = 9;

constexpr int IdsDeleteHdProjektTitle = 61261; // "Welches HD-Wave-Projekt soll gelöscht werden?"
constexpr int IdsHdProjektFilter = 61262;      // "HD-Wave-Projekte (*.hdp)|*.hdp|..."

// File type codes that a drop opens as projects or audio files.
bool DropOpens(int code)
{
    switch (code) {
    case 32: case 37: case 40: case 42: case 51: case 100: case 101: case 102: return true;
    default: return false;
    }
}

constexpr int kFileTypeObject = 103;

// Marks the English resources as loaded in the store's root record (the record keeps a handle).
int g_languageMarker = 0;

uint32_t Rgb(int r, int g, int b)
{
    return (static_cast<uint32_t>(r & 0xFF) << 16) | (static_cast<uint32_t>(g & 0xFF) << 8) | static_cast<uint32_t>(b & 0xFF);
}

} // namespace

// ---------------------------------------------------------------------------------------------

void CreateAppPalette()
{
    static const int kStatic[20][3] = {
        {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128}, {0, 128, 128},
        {192, 192, 192}, {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
        {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255}, {255, 0, 255},
        {0, 255, 255}, {255, 255, 255},
    };
    AppPalette.fill(0);
    for (int i = 0; i < 20; ++i)
        AppPalette[i] = Rgb(kStatic[i][0], kStatic[i][1], kStatic[i][2]);
    if (CustomPaletteColours) {
        for (int i = 0; i < 236; ++i) {
            const RgbQuad& q = CustomPaletteColours[i];
            AppPalette[20 + i] = Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
        return;
    }
    for (int i = 0; i < 16; ++i) {
        AppPalette[20 + i] = Rgb(255 - 16 * i, 8 * i, 8 * i);
        AppPalette[36 + i] = Rgb(8 * i, 8 * i, 255 - 16 * i);
        AppPalette[52 + i] = Rgb(128 - 6 * i, 8 * i, 128 - 6 * i);
        AppPalette[68 + i] = Rgb(8 * i, 128 - 6 * i, 128 - 6 * i);
    }
    // Ramps from A towards B: the step is (B - A) / 16 truncated towards zero, and each entry
    // A + k * step is kept in 8 bits.
    struct Ramp {
        int first;
        int a[3];
        int b[3];
    };
    static const Ramp kRamps[] = {
        {84, {128, 128, 128}, {200, 200, 200}}, {100, {128, 128, 128}, {0, 0, 0}},
        {116, {49, 41, 66}, {173, 165, 198}},   {132, {24, 33, 57}, {115, 165, 239}},
        {148, {148, 41, 24}, {247, 140, 74}},
    };
    for (const Ramp& r : kRamps)
        for (int k = 0; k < 16; ++k) {
            int c[3];
            for (int ch = 0; ch < 3; ++ch) {
                const int step = (r.b[ch] - r.a[ch]) / 16;
                c[ch] = static_cast<uint8_t>(r.a[ch] + k * step);
            }
            AppPalette[r.first + k] = Rgb(c[0], c[1], c[2]);
        }
}

int SwitchLanguage(int english)
{
    if (SysBase && SysBase->sb_LanguageDll)
        SysBase->sb_LanguageDll = nullptr;
    int result = 1;
    if (english) {
        if (SelectResourceSet(QStringLiteral("en"))) {
            if (SysBase)
                SysBase->sb_LanguageDll = &g_languageMarker;
        } else {
            AfxMessageBox(QStringLiteral("Language.dll kann nicht geladen werden"));
            if (SysBase)
                SysBase->sb_LanguageDll = nullptr;
            SelectResourceSet(QString());
            result = 0;
        }
    } else {
        SelectResourceSet(QString());
    }
    return result;
}

void RefreshChangedProjekte()
{
    if (!SysBase)
        return;
    // Wave projects first, then VIPs, as the record dialog expects them drawn.
    for (ListHeader* list : {&SysBase->sb_Projekts, &SysBase->sb_PLProjekts}) {
        for (Node* n = ListHead(list); n->ln_Succ; n = n->ln_Succ) {
            auto* project = reinterpret_cast<ProjektInfo*>(n);
            if (project->pi_ProjektFlags & kProjektRedrawPending) {
                RedrawProjekt(project);
                project->pi_ProjektFlags &= ~kProjektRedrawPending;
            }
        }
    }
}

std::unique_ptr<CDIB> LoadDIBResource(unsigned id)
{
    auto dib = std::make_unique<CDIB>();
    if (!dib->LoadFromResource(id))
        return nullptr;
    return dib;
}

// ---------------------------------------------------------------------------------------------

CBackgroundMDIClient::CBackgroundMDIClient(QWidget* parent) : QMdiArea(parent)
{
}

void CBackgroundMDIClient::SetTile(const QImage& tile)
{
    // A texture brush repeats the tile from the area's top-left corner.
    if (!tile.isNull())
        setBackground(QBrush(tile));
}

// ---------------------------------------------------------------------------------------------

CMainFrame::CMainFrame()
{
    MainFrame = this;
    for (unsigned id : {ID_OPEN_HD_PROJEKT, ID_OPEN_RAM_PROJEKT, ID_OPEN_VIP, ID_OPEN_WAV, ID_OPEN_WAV2})
        // The frame has no project of its own: its open commands open into no VIP.
        AddCommand(id, [id] { OpenProjektCommand(id, nullptr); });
    AddCommand(ID_LOAD_SESSION, [] { LoadSessionCommand(); });
    AddCommand(ID_SAVE_SESSION, [] { SaveSessionCommand(); });
    AddCommand(ID_SYSTEM_INFO, [] { SystemInfoCommand(); });
    AddCommand(ID_NEW_VIP, [] { NewVipCommand(); });
    AddCommand(ID_DELETE_HD_PROJEKT, [] {
        // The dialog remembers the folder it ends in: it gets a copy, never the setting itself.
        char folder[kMaxPathChars];
        CopyText(folder, sizeof folder, Settings.HDDirectory);
        DeleteHDProjektCommand(IdsDeleteHdProjektTitle, folder, IdsHdProjektFilter);
    });
    AddCommand(ID_RECORD, [this] { OpenRecordDialog(nullptr, this); });
    AddCommand(ID_IMPORT_EDL, [] { ImportEDLCommand(); });
    AddCommand(ID_IMPORT_TOC_VIP, [] { ImportTocAsVip(); });
    // The play-parameter window, the playback capabilities (ID_PLAY_CAPS), the tip of the day.
    AddPlaybackFrameCommands(*this);
    AddCommand(ID_DITHER_OPTIONS, [this] { RunDitherDialog(this); });
    AddCommand(ID_WINDOW_TILE_HORZ, [this] { OnTileWindows(); });
    AddCommand(ID_WINDOW_RESTORE, [this] { OnRestoreWindows(); });
    AddCommand(ID_CLOSE_ALL_WINDOWS, [this] { CloseProjekte(); });
    AddCommand(ID_V8_ON_CARDD, [] { Settings.V8OnCardD = 1; });
    AddUpdate(ID_V8_ON_CARDD, [](CCmdUI* ui) { ui->SetCheck(Settings.V8OnCardD == 1); });
    AddCommand(ID_V8_NOT_ON_CARDD, [] { Settings.V8OnCardD = 0; });
    AddUpdate(ID_V8_NOT_ON_CARDD, [](CCmdUI* ui) { ui->SetCheck(Settings.V8OnCardD == 0); });
    for (unsigned id : kFrameEmptyCommands)
        AddEmptyCommand(id);
    for (const CommandRange& r : kFrameEmptyRanges)
        AddEmptyCommandRange(r.first, r.last);
    for (unsigned control : kFrameEmptyNotifyControls)
        AddNotify(control, kNotifyCode9, [] {});
    AddControlBarCommands(ID_BAR_POSITION, ID_BAR_MOUSE);
    AddHelpCommands(*this);
    // A loop that waits while a step is under way is a modal one (a dialog, a message box, a
    // context menu) inside the step: the windows show what the step changed before the user
    // looks at them, and what the dialog's buttons change as soon as it waits again. The
    // program's own loop never waits inside a step, and a progress window only pumps.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [] {
            if (ChangeBatchOpen())
                FlushChangeBatch();
        });
}

bool CMainFrame::OnCmdMsg(unsigned id, int code, CCmdUI* ui, bool probeOnly)
{
    if (code != CN_COMMAND || probeOnly)
        return CMDIFrameWnd::OnCmdMsg(id, code, ui, probeOnly);
    ProjektChangeBatch step;
    return CMDIFrameWnd::OnCmdMsg(id, code, ui, probeOnly);
}

CMainFrame::~CMainFrame()
{
    // Without a program exit around it (the exit keeps its own batch open meanwhile) the
    // placements noted at the close are written now.
    ReleaseSettingsForExit();
    // The play-parameter window has no parent: it goes with the frame.
    delete PlayParamDlg;
    // The MDI area and the children first: their signals must not reach the members below.
    DisconnectMDI();
    if (GetProgramStatusBar() == m_pZubStatusBar)
        SetProgramStatusBar(nullptr);
    if (MainFrame == this)
        MainFrame = nullptr;
}

QMdiArea* CMainFrame::CreateMDIClient()
{
    m_pBackground = new CBackgroundMDIClient;
    return m_pBackground;
}

int CMainFrame::OnCreate()
{
    // 3-7: tool bars, status bar, titles, docking.
    for (size_t i = 0; i < 5; ++i) {
        auto* bar = new CToolBar;
        const BarSpec& spec = kBars[i];
        if (!bar->CreateEx(this, spec.side | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC, spec.id) ||
            !bar->LoadToolBar(spec.resource))
            return -1;
        bar->EnableDocking(CBRS_ALIGN_ANY);
        m_toolBar[i] = bar;
        if (i == 0) {
            // 4: the status bar: a stretching message pane and two panes as wide as string 61357.
            m_pZubStatusBar = new CZubStatusBar;
            static const unsigned kIndicators[] = {0, 61357, 61357};
            if (!m_pZubStatusBar->Create(this, AFX_IDW_STATUS_BAR) || !m_pZubStatusBar->SetIndicators(kIndicators, 3))
                return -1;
            for (int pane = 0; pane < 3; ++pane)
                m_pZubStatusBar->SetPaneText(pane, QString());
            SetProgramStatusBar(m_pZubStatusBar);
        }
    }
    for (const BarSpec& spec : kBars)
        GetControlBar(spec.id)->SetWindowText(LoadResString(spec.title));
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(GetControlBar(ID_BAR_WERKZEUGE), AFX_IDW_DOCKBAR_TOP);
    DockControlBarLeftOf(GetControlBar(ID_BAR_PLAY), GetControlBar(ID_BAR_WERKZEUGE));
    DockControlBarLeftOf(GetControlBar(ID_BAR_MOUSE), GetControlBar(ID_BAR_PLAY));
    DockControlBar(GetControlBar(ID_BAR_POSITION), AFX_IDW_DOCKBAR_BOTTOM);
    DockControlBarLeftOf(GetControlBar(ID_BAR_RANGE), GetControlBar(ID_BAR_POSITION));
    // 8: the layout of the last run.
    LoadBarState("General");
    // 9: floating-point underflow is masked on this platform already; the engine sets its SIMD
    // mode with its creation hook (InitMixerChannels, step 13).
    // 10
    struct utsname u;
    if (uname(&u) == 0) {
        unsigned major = 0, minor = 0, build = 0;
        std::sscanf(u.release, "%u.%u.%u", &major, &minor, &build);
        OsVersion.ov_Major = major;
        OsVersion.ov_Minor = minor;
        OsVersion.ov_Build = build;
        OsVersion.ov_PlatformId = 2;
        const std::string name = std::string(u.sysname) + " " + u.release;
        std::strncpy(OsVersion.ov_Name, name.c_str(), sizeof OsVersion.ov_Name - 1);
        OsVersion.ov_Name[sizeof OsVersion.ov_Name - 1] = 0;
    }
    std::memset(DragAutoScrollState, 0, sizeof DragAutoScrollState);
    // 11
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    DisplayBitsPerPixel = screen ? screen->depth() : 32;
    // 12: bitmaps and images; any that is missing ends start-up.
    if (!LoadImages())
        return -1;
    m_pBackground->SetTile(GetBitmap(254));
    // 13-15
    CreateAppPalette();
    StartServices();
    // 16
    SetTimer(1, 30);
    RecalcLayout();
    return 0;
}

bool CMainFrame::LoadImages()
{
    for (size_t i = 0; i < 3; ++i) {
        CBitmap b;
        if (!b.LoadBitmap(FrameBitmapIds[i]))
            return false;
        m_bitmaps[i] = b.m_image;
    }
    for (size_t i = 0; i < FrameImageIds.size(); ++i) {
        m_images[i] = LoadDIBResource(FrameImageIds[i]);
        if (!m_images[i])
            return false;
    }
    for (size_t i = 3; i < FrameBitmapIds.size(); ++i) {
        CBitmap b;
        if (!b.LoadBitmap(FrameBitmapIds[i]))
            return false;
        m_bitmaps[i] = b.m_image;
    }
    return true;
}

CDIB* CMainFrame::GetImage(unsigned id) const
{
    for (size_t i = 0; i < FrameImageIds.size(); ++i)
        if (FrameImageIds[i] == id)
            return m_images[i].get();
    return nullptr;
}

const QImage& CMainFrame::GetBitmap(unsigned id) const
{
    static const QImage none;
    for (size_t i = 0; i < FrameBitmapIds.size(); ++i)
        if (FrameBitmapIds[i] == id)
            return m_bitmaps[i];
    return none;
}

void CMainFrame::SaveBarState(const char* name)
{
    CDockState state;
    GetDockState(state);
    SaveDockStateToIni(state, name);
}

void CMainFrame::LoadBarState(const char* name)
{
    CDockState state;
    if (LoadDockStateFromIni(state, name) && !state.m_arrBarInfo.empty())
        SetDockState(state);
}

void CMainFrame::StartServices()
{
    // The frame is created after the settings are read, so the output format follows them
    // here; the eight classic strips start as default records. The SIMD mode is set on the
    // thread that mixes, and the processor warning waits for the first window that can show it.
    InitOutputResolution();
    InitMixerChannels();
    EnableSSEMode();
    ShowPendingCpuWarning();
    StartPlugInHost();
}

void CMainFrame::StopServices()
{
    StopPlugInHost();
}

void CMainFrame::CloseIdleOutputUnits()
{
    if (AllAOUIdle())
        CloseAllAOU();
}

void CMainFrame::SaveFramePlacement()
{
    SaveWindowPlacement(this, "Main");
}

int CMainFrame::CloseProjekte()
{
    return CloseAllProjekte();
}

int CMainFrame::FileTypeOf(const char* path)
{
    return GetFileTypeOfPath(path);
}

ProjektInfo* CMainFrame::OpenDroppedFile(const char* path)
{
    return OpenFileByType(path, 1, 1);
}

void CMainFrame::RegisterDroppedPlugIn(const char* path, int unregister)
{
    RegisterDroppedPlugIns(path, unregister);
}

bool CMainFrame::IsVipWindow(QWidget* widget) const
{
    if (!SysBase || !widget)
        return false;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_PLProjekts))
        if (auto* frame = static_cast<CFrameWnd*>(p->pi_Window); frame && frame->GetSafeHwnd() == widget)
            return true;
    return false;
}

void CMainFrame::OnClose()
{
    // The placements noted here go to the settings file together with the rest of the
    // settings when the program ends: one replace of the file at exit.
    HoldSettingsForExit();
    SaveFramePlacement();
    SaveBarState("General");
    NoteToolWindowsAtClose();
    const StartupSession session = TakeStartupSession();
    const int closed = CloseProjekte();
    // Refused (playing, or a save prompt cancelled): everything goes on as before.
    if (!closed) {
        ReleaseSettingsForExit();
        return;
    }
    WriteStartupSession(session);
    DestroyWindow();
    StopServices();
}

void CMainFrame::OnMenuBarBuilt()
{
    ApplyAccelTextsToMenu(menuBar());
}

void CMainFrame::OnMenuFilled(QMenu* menu)
{
    ApplyAccelTextsToMenu(menu);
}

void CMainFrame::OnTimer(unsigned)
{
    // A tick is one step for the windows (the play events, a drag scrolling its view); what it
    // changes it tells them, and only that is compared with the files.
    ProjektChangeBatch step(ProjektChangeBatch::Kind::Tick);
    ++m_nTimerTicks;
    // While a sound plays or records, and once when it ends, the buttons follow the engine.
    const bool running = EnginePlaying || EngineRecording;
    if (running || m_bEngineRan)
        InvalidateCmdUI();
    m_bEngineRan = running;
    CloseIdleOutputUnits();
    if (EnginePlaying && CurrentProjekt)
        ProcessTimedPlayEvents(GetActiveAOU(CurrentProjekt));
    // A range or object dragged past its view's edge scrolls the view.
    if (DragAutoScrollState[0] & 0xFF)
        ViewAutoScrollTick();
}

void CMainFrame::OnDropFiles(const QStringList& files, QPoint point, Qt::KeyboardModifiers mods)
{
    ProjektChangeBatch step;
    // A drop on a VIP's window belongs to that VIP's view.
    for (QWidget* w = childAt(point); w; w = w->parentWidget())
        if (IsVipWindow(w))
            return;
    const bool shift = mods & Qt::ShiftModifier;
    for (const QString& f : files) {
        const QByteArray path = f.toUtf8();
        int code = 0;
        OsFile* file = FileOpen(path.constData(), FileAccessRead);
        const bool opened = file != nullptr;
        if (file) {
            FileClose(file);
            code = FileTypeOf(path.constData());
        }
        if (opened && DropOpens(code)) {
            OpenDroppedFile(path.constData());
        } else if (opened && code == kFileTypeObject) {
            continue;
        } else if (!TellDroppedNoFile(path.constData())) {
            RegisterDroppedPlugIn(path.constData(), shift ? 1 : 0);
        }
    }
}

void CMainFrame::OnTileWindows()
{
    // Every project window's placement is kept so Restore can give it back.
    auto& placements = m_tiledPlacements;
    placements.clear();
    for (CMDIChildWnd* child : GetMDIChildren()) {
        WindowPlacement p;
        child->GetWindowPlacement(p);
        placements[child] = p;
    }
    if (SysBase)
        SysBase->sb_Tiled = 1;
    m_bTiled = true;
    MDITile(true);
}

void CMainFrame::OnRestoreWindows()
{
    const bool tiled = SysBase ? SysBase->sb_Tiled == 1 : m_bTiled;
    if (!tiled)
        return;
    const auto& placements = m_tiledPlacements;
    for (CMDIChildWnd* child : GetMDIChildren()) {
        auto it = placements.find(child);
        if (it != placements.end())
            child->SetWindowPlacement(it->second);
    }
}
