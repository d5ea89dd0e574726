// CMainFrame: the program's main window.
//
// An MDI frame: every project window is one of its children. The frame owns the five tool bars
// (59392 Werkzeuge, 59394 Positionierung, 59398 Bereich, 59397 Abspielen/Punch, 59399 Maus
// Modi), the status bar, the tiled background behind the project windows, the bitmaps and images
// other windows draw with, and the program palette; it runs the 30 ms timer that moves the play
// cursor and the meters, opens dropped files, and carries the commands that need no project.
// There is one frame; MainFrame points at it while it exists.
//
// The frame calls the engine (output units, play events, mixer channels, plug-in host), the
// opening of files by type and the session and placement code directly; the few steps a test
// must watch or leave out are the protected virtual functions below (a test derives from the
// frame). A command whose feature is not built yet has no handler, so the router greys it.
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
    // Every command chosen from a menu, a bar, a key or a context menu is one step for the
    // project windows (store/ProjektChangeBatch.h): the frame opens its change batch.
    bool OnCmdMsg(unsigned id, int code, CCmdUI* ui, bool probeOnly = false) override;
    void OnClose() override;
    void OnTimer(unsigned id) override;
    void OnDropFiles(const QStringList& files, QPoint point, Qt::KeyboardModifiers mods) override;
    // Fresh menu items get the shortcut texts of the live table.
    void OnMenuBarBuilt() override;
    void OnMenuFilled(QMenu* menu) override;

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
    bool m_bEngineRan = false;

protected:
    // At creation: the engine's output format, mixer channels and SIMD mode, the processor
    // warning, and the plug-in host. After a close that went through: the plug-in host stops.
    virtual void StartServices();
    virtual void StopServices();
    // Each timer tick: closes the output units when none is busy.
    virtual void CloseIdleOutputUnits();
    // Closing: the frame's placement into the settings; closing every project (0: refused).
    virtual void SaveFramePlacement();
    virtual int CloseProjekte();
    // Dropped files: the file's type code, opening a file by its type, registering a plug-in
    // library (unregister with Shift held).
    virtual int FileTypeOf(const char* path);
    virtual ProjektInfo* OpenDroppedFile(const char* path);
    virtual void RegisterDroppedPlugIn(const char* path, int unregister);
    // Whether the widget is the frame window of an open VIP (a drop there is the VIP's own).
    virtual bool IsVipWindow(QWidget* widget) const;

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
