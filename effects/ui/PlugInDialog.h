// The plug-in chain dialog (IDD 280), the plug-in property window (IDD 282), the slot menu of
// the mixer's effect slots, and plug-in registration by drop.
//
// CDxPlugInDialog edits one chain: installed plug-ins on the right, the chain's plug-ins on the
// left. It runs modal for the offline chain (DxOfflineEdit, the dialog runner of effect code 38,
// with Test and Vorschau) and modeless as the window of a real-time chain of a track, the master
// or an FX bus (ShowChainWindow). CDxFilterPropDialog shows one plug-in's input control ports:
// sliders with their unit, check boxes for toggles and lists for enumerations, eight to a page
// ("Zurück"/"Weiter"), and the plug-in's presets in combo box 471. A value changed there is what
// the next processed buffer hears.
//
// The slot menu: BuildPlugInMenu fills a QMenu for a chain slot ("No Effect" and the installed
// plug-ins in columns, the slot's plug-in checked); the mixer shows it (ShowPlugInMenu) and
// passes the chosen id to HandlePlugInMenu. GUI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/plugins/PlugInChain.h"

class QMenu;
class QWidget;
struct PlayListEntry;
struct ProjektInfo;

constexpr unsigned IDD_DXPLUGIN = 280;
constexpr unsigned IDD_DXFILTERPROP = 282;
constexpr int IDC_DX_INSTALLED = 1009;
constexpr int IDC_DX_ACTIVE = 1007;
constexpr int IDC_DX_DELETE = 1008;
constexpr int IDC_DX_TEST = 115;
constexpr int IDC_DX_PREVIEW = 3;
constexpr int IDC_DX_COPYOPTION = 302;
constexpr int IDC_DX_SOLO = 513;
constexpr int IDC_DX_MUTE = 514;
constexpr int IDC_DX_COPY = 515;
constexpr int IDC_DX_PASTE = 516;
constexpr int IDC_DX_HELP = 1038;
constexpr int IDC_DXPROP_PRESETS = 471;
constexpr int IDC_DXPROP_BACK = 506;
constexpr int IDC_DXPROP_NEXT = 114;
// The property window's port controls: label, control, value text of port row k.
constexpr int IDC_DXPROP_FIRST = 2000;
constexpr int kDxPropRowsPerPage = 8;

inline constexpr int IdsDxBundleQuestion = 65001;  // copying a dropped bundle into ~/.lv2
inline constexpr int IdsDxBundleFailed = 65002;
inline constexpr int IdsPlugInRegistered = 352;
inline constexpr int IdsPlugInUnregistered = 353;
inline constexpr int IdsDxBundleRemoveQuestion = 65680;  // removing a bundle from ~/.lv2 (Shift-drop)
inline constexpr int IdsDxBundleRemoveFailed = 65681;

DialogTemplate DxPlugInDlgTemplate();

class CDxPlugInDialog : public CDialog, public DxChainWindow {
public:
    CDxPlugInDialog(DxChain** slot, ProjektInfo* project, CWnd* parent = nullptr);
    ~CDxPlugInDialog() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void RefillInstalledList() override;
    void EnablePaste(bool on) override;
    void ChainDestroyed() override;

    // The actions of the controls, public for the tests.
    void InsertInstalled(int row);
    void DeleteSelected();
    void SoloSelected();
    void MuteSelected();
    void CopyChain();
    void PasteChain();
    void ShowSelectedProperties();
    void TestPressed();
    void PreviewPressed();
    void HideInstalled(int row);
    DxChain* Chain() const { return m_pChain; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillActiveList(int select);
    void WriteTexts();
    void EndRealTime();

    DxChain** m_pSlot;
    DxChain* m_pChain;
    ProjektInfo* m_pProjekt;
    bool m_Offline;
};

class CDxFilterPropDialog : public CDialog, public DxPropertyWindow {
public:
    CDxFilterPropDialog(DxChainFilter* filter, CWnd* parent = nullptr);
    ~CDxFilterPropDialog() override;

    bool OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override;
    void OnHScroll(int code, int pos, QAbstractSlider* bar) override;

    std::array<int32_t, 11> Placement() const override;
    void Close() override;

    void SelectPage(int step);
    void ChoosePreset(int index);
    int CurrentPage() const { return m_Filter->cf_CurrentPage; }
    int PageCount() const { return m_Filter->cf_PageCount; }
    // Sets control row k of the plug-in as the user would (for the tests).
    void SetControlValue(int row, float value);

private:
    void ShowPage();
    void ShowValue(int row);
    void ControlChanged(int row);

    DxChainFilter* m_Filter;
};

// The real-time chain of a slot: created empty when the slot has none and a VIP is given, then
// its window is shown (ShowChainWindow). The document's command 33437 calls it for the track it
// noted, with owner kind 1.
void ShowChainProperties(DxChain** slot, int32_t ownerKind, ProjektInfo* vip);
void ShowChainWindow(DxChain** slot);
void ShowPlugInProperties(DxChain* chain, int32_t position);
void ClosePropertyWindows(DxChain* chain);
void UpdatePasteButtons();

// The dialog runner of effect code 38: 1 when plug-ins are to be applied.
int DxOfflineEdit(ProjektInfo* project, PlayListEntry* object);

// The slot menu. Rows per column = screenHeight / 17; ids 1001 "No Effect", 1001 + n plug-in n.
// The VIP is the one a new chain in the slot is made for (the mixer's current VIP).
void BuildPlugInMenu(QMenu& menu, DxChain** slot, int32_t ownerKind, ProjektInfo* vip, int screenHeight);
void ShowPlugInMenu(QWidget* window, int x, int y, DxChain** slot, int32_t ownerKind, ProjektInfo* vip);
void HandlePlugInMenu(unsigned id);

// A dropped LV2 bundle folder (one holding a manifest.ttl) is copied into the user's LV2 folder
// (~/.lv2) after a question and loaded; with `unregister` (Shift held) the bundle of that name is
// removed from the user's LV2 folder after a question and its plug-ins leave the lists. Any
// other dropped file does nothing and nothing dropped is ever run. 1 when a bundle was added or
// removed.
int RegisterDroppedPlugIns(const char* path, int unregister);

// The windows' side of the host (opening property windows from snapshots), for app/'s wiring.
DxWindowHost& PlugInWindowHost();
