// The dehisser dialog (IDD 1564, "Dehisser "): the correction and attenuation of the offline
// dehisser, its resolution and overlap, and a graph of the analysed spectrum of the range
// (yellow), the residual the rule leaves (cyan) and the threshold line (blue). OK hands the
// settings to the effect launcher, which processes the range with undo.
//
// GUI thread only, modal.
#pragma once

#include <cstdint>

#include <QWidget>

#include "engine/GraphScale.h"
#include "platform/ui/Dialog.h"

struct PlayListEntry;
struct ProjektInfo;

inline constexpr unsigned IDD_DEHISSER = 1564;
inline constexpr int IDC_DH_GRAPH = 507;
inline constexpr int IDC_DH_ABSORPTION = 340;
inline constexpr int IDC_DH_ABSORPTION_EDIT = 467;
inline constexpr int IDC_DH_MIX = 499;
inline constexpr int IDC_DH_MIX_EDIT = 498;
inline constexpr int IDC_DH_BYPASS = 500;
inline constexpr int IDC_DH_INVERSE = 502;
inline constexpr int IDC_DH_COPY = 302;
inline constexpr int IDC_DH_OVERLAP_NORMAL = 344;
inline constexpr int IDC_DH_OVERLAP_SMOOTH = 345;
inline constexpr int IDC_DH_RES_LOW = 369;
inline constexpr int IDC_DH_RES_NORMAL = 370;
inline constexpr int IDC_DH_RES_HIGH = 371;
inline constexpr int IDC_DH_DRAW_LINES = 315;
inline constexpr int IDC_DH_DRAW_BARS = 316;
inline constexpr int IDC_DH_FREQ_LIN = 312;
inline constexpr int IDC_DH_FREQ_LOG = 313;
inline constexpr int IDC_DH_DB_LIN = 311;
inline constexpr int IDC_DH_DB_LOG = 309;
inline constexpr int IDC_DH_PREVIEW = 189;
inline constexpr int IDC_DH_PLAY_ORIG = 351;

// The graph of the dialog, drawn from the working spectral state.
class DehissGraph : public QWidget {
public:
    DehissGraph(QWidget* parent, int32_t sampleRate);
    static GraphRect PlotRect(int width, int height);
    // The scales the graph draws with, from the working settings.
    FreqAxis Axis() const;
    LevelScale Levels() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int32_t m_rate;
};

class CDehisserDialog : public CDialog {
public:
    explicit CDehisserDialog(ProjektInfo* analysed, CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnVScroll(int code, int pos, QAbstractSlider* bar) override;
    DehissGraph* Graph() const { return m_graph; }

private:
    void SyncControls();
    void AbsorptionTyped();
    void MixTyped();
    void SetResolution(int32_t n);
    void Redraw();
    ProjektInfo* m_analysed;
    DehissGraph* m_graph = nullptr;
    bool m_syncing = false;
};

// The launcher's dialog runner of type 35: the range of the project (on a VIP, of the object's
// source project) is analysed and shown; nonzero on OK.
int RunDehisserDialog(ProjektInfo* project, PlayListEntry* object);
