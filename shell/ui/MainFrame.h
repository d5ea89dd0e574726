// CMainFrame: the program's main window.
//
// An MDI frame: every project window is one of its children. The frame owns the five tool bars
// (59392 Werkzeuge, 59394 Positionierung, 59398 Bereich, 59397 Abspielen/Punch, 59399 Maus
// Modi), the status bar, the tiled background behind the project windows, the bitmaps and images
// other windows draw with, and the program palette; it runs the 30 ms timer that moves the play
// cursor and the meters, opens dropped files, and carries the commands that need no project.
// There is one frame; MainFrame points at it while it exists.
//
// The frame reaches the engine, the file-type detection and its own closing and drop steps
// through gMainFrameHooks, which the program (app/) fills at start-up; a null hook does nothing
// (or, where a value is asked, gives the answer noted with it), so the frame builds and runs on
// its own. A command whose feature is not built yet has no handler, so the router greys it.
//
// GUI thread only.
#pragma once

#include "platform/ui/Frame.h"
#include "platform/ui/Gdi.h"

#include <QMdiArea>

#include <array>
#include <cstdint>
#include <map>
#include <memory>

class CDIB;
class CZubStatusBar;
struct ProjektInfo;

// Control-bar ids of the five tool bars.
constexpr unsigned ID_BAR_WERKZEUGE = 59392;
constexpr unsigned ID_BAR_POSITION = 59394;
constexpr unsigned ID_BAR_PLAY = 59397;
constexpr unsigned ID_BAR_RANGE = 59398;
constexpr unsigned ID_BAR_MOUSE = 59399;
// The frame's resource (menu, accelerators, caption).
constexpr unsigned IDR_MAINFRAME = 179;

// Services of other subsystems that the frame calls (null: see each).
struct MainFrameHooks {
    // Engine, each timer tick: whether no output unit is busy (null: true), closing them all.
    int (*AllAOUIdle)() = nullptr;
    void (*CloseAllAOU)() = nullptr;
    // Engine, at creation: the output format, the mixer channels and the SIMD mode.
    void (*InitMixerChannels)() = nullptr;
    // Engine, each timer tick while playing: drains the current project's timed play events
    // (cursor and meters) up to the play clock (null: nothing moves).
    void (*ProcessTimedPlayEvents)() = nullptr;
    // Plug-in host: started at creation, stopped after a successful close.
    void (*StartPlugInHost)() = nullptr;
    void (*StopPlugInHost)() = nullptr;
    // Closing: the frame's placement into the settings; closing every project (0: refused;
    // null: the framework closes every document).
    void (*SaveWindowPlacement)(CWnd* frame, const char* name) = nullptr;
    int (*CloseAllProjekte)() = nullptr;
    // Tool-bar layout in the settings file (null: not kept).
    void (*SaveDockState)(const CDockState& state, const char* name) = nullptr;
    int (*LoadDockState)(CDockState& state, const char* name) = nullptr;
    // Dropped files: the file's type code (null: 0), opening a file by its type, registering
    // a plug-in library (unregister with Shift held).
    int (*GetFileTypeOfPath)(const char* path) = nullptr;
    ProjektInfo* (*OpenFileByType)(const char* path, int showWindow, int reportErrors) = nullptr;
    void (*RegisterDroppedPlugIn)(const char* path, int unregister) = nullptr;
    // Whether the widget under a drop is the frame or view window of an open VIP (null: no).
    int (*IsVipWindow)(QWidget* widget) = nullptr;
    // Commands of the frame's map.
    void (*OpenProjektCommand)(unsigned commandId) = nullptr; // 32897-32899, 32983, 33528
    void (*LoadSessionCommand)() = nullptr;                   // 32985
    void (*SaveSessionCommand)() = nullptr;                   // 32986
    void (*SystemInfoCommand)() = nullptr;                    // 33057
};
extern MainFrameHooks gMainFrameHooks;

// The program palette (256 entries, 0x00RRGGBB in Qt's QRgb form) and the display's depth.
extern std::array<uint32_t, 256> AppPalette;
extern int32_t DisplayBitsPerPixel;
// The operating-system version record (filled when the frame is created).
struct OsVersionRecord {
    uint32_t ov_Major;
    uint32_t ov_Minor;
    uint32_t ov_Build;
    uint32_t ov_PlatformId;
    char ov_Name[128];
};
extern OsVersionRecord OsVersion;
// The drag auto-scroll state: its first byte, when not 0, makes the timer auto-scroll.
extern uint32_t DragAutoScrollState[4];

// Fills AppPalette: the 20 static colours, then entries 20..255 from the last BMP file read
// (CustomPaletteColours) or from the program's colour ramps.
void CreateAppPalette();

// Redraws every wave project and then every VIP whose redraw-pending bit is set, and clears the
// bit (the record dialog calls it).
constexpr uint32_t kProjektRedrawPending = 0x2;
void RefreshChangedProjekte();

// Swaps the resources: english 1 loads the English set (message "Language.dll kann nicht geladen
// werden" and 0 when it cannot), 0 goes back to the program's own. Returns 1 or 0.
int SwitchLanguage(int english);

// A CDIB loaded from the bitmap resource id, or null when there is none.
std::unique_ptr<CDIB> LoadDIBResource(unsigned id);

// The MDI area that tiles bitmap 254 behind the project windows.
class CBackgroundMDIClient : public QMdiArea {
public:
    explicit CBackgroundMDIClient(QWidget* parent = nullptr);
    void SetTile(const QImage& tile);
};

class CMainFrame : public CMDIFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;

    int OnCreate() override;
    QMdiArea* CreateMDIClient() override;
    void OnClose() override;
    void OnTimer(unsigned id) override;
    void OnDropFiles(const QStringList& files, QPoint point, Qt::KeyboardModifiers mods) override;
    // Fresh menu items get the shortcut texts of the live table.
    void OnMenuBarBuilt() override;

    // Tool-bar layout under a name in the settings file (through the hooks).
    virtual void SaveBarState(const char* name);
    virtual void LoadBarState(const char* name);

    void OnTileWindows();
    void OnRestoreWindows();

    CZubStatusBar* GetZubStatusBar() const { return m_pZubStatusBar; }
    CToolBar* GetToolBar(unsigned id) const { return GetControlBar(id); }
    // The images and bitmaps by resource id (null / null image when not loaded).
    CDIB* GetImage(unsigned id) const;
    const QImage& GetBitmap(unsigned id) const;

    // Timer ticks seen (tests).
    int m_nTimerTicks = 0;

private:
    bool LoadImages();

    CBackgroundMDIClient* m_pBackground = nullptr;
    CZubStatusBar* m_pZubStatusBar = nullptr;
    std::array<CToolBar*, 5> m_toolBar{};
    std::array<std::unique_ptr<CDIB>, 24> m_images;
    std::array<QImage, 6> m_bitmaps;
    bool m_bTiled = false; // sb_Tiled while the store has no root record
    // The placements Tile stored, by project window (the frame's stand-in for a field of the
    // project record; a closed window's entry is never matched again).
    std::map<QMdiSubWindow*, WindowPlacement> m_tiledPlacements;
};

// The main frame while it exists, else null.
extern CMainFrame* MainFrame;

// The resource ids of the 24 images in load order and of the six bitmaps.
extern const std::array<unsigned, 24> FrameImageIds;
extern const std::array<unsigned, 6> FrameBitmapIds;
