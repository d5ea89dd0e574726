// The mixer window: one tool window that shows the skinned mixer of the mixer VIP and follows
// the current VIP. It paints the control tree into a surface of its own (so a drag repaints
// one control over its background, and the meters paint their segments between paints) and
// hands mouse, wheel and keys to the toolkit.
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QWidget>

#include "mixer/SCtrl.h"

class QLineEdit;
struct ProjektInfo;

class MixerWindowWidget final : public QWidget, public MixerWindowOps {
public:
    explicit MixerWindowWidget(QWidget* owner);
    ~MixerWindowWidget() override;

    // MixerWindowOps
    void Invalidate(const SRect& rect) override;
    void OpenValueEdit(const SRect& box, const char* text) override;
    void CloseValueEdit() override;
    void Flush(const SRect& rect) override;
    void ResizeToRoot() override;
    void Close() override;
    void ToScreen(int32_t* x, int32_t* y) override;
    void ShowPlugInMenu(int32_t x, int32_t y, ProjektInfo* project, int32_t slot, int32_t kind) override;
    void OpenSectionDialog(ProjektInfo* project, SampleInfo* track, int32_t kind) override;
    void OpenMixerTool(int32_t tool, ProjektInfo* project, int32_t index) override;

    // The surface as last painted (tests).
    const QImage& Surface() const { return m_surface; }
    // Draws the whole tree anew into the surface now.
    void RedrawAll();
    QLineEdit* ValueEdit() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    MixerRoot* Root() const;
    void Dispatch(int32_t message, QMouseEvent* event);
    void PaintDirty();
    void OnEditText(const QString& text);

    QImage m_surface;
    SkinCanvas m_canvas;
    QRegion m_dirty;
    QLineEdit* m_edit = nullptr;
};

// The plug-in menu of an effect slot at a screen point (kind 1 track, 2 master, 3 bus with the
// track's position or the bus number as slot); afterwards the switches of missing chains go off.
// The plug-in host's menu is not connected yet: this one says so.
void ShowMixerPlugInMenu(QWidget* window, QPoint screen, ProjektInfo* project, int32_t slot, int32_t kind);

// The settings dialog of the VIP's track at index: the project window's command 33352 for that
// track (the shell's dialog, with the project window's rules, the disarming of conflicting
// tracks among them). Nothing without a main frame or for another project than a VIP.
void SendTrackSettingsCommand(ProjektInfo* project, int32_t index);

// Command 33271 "&Mixer" of a VIP: opens the mixer window, or closes it when it is open.
void ToggleMixerWindow(ProjektInfo* project, QWidget* owner);
// The open mixer window, or null.
MixerWindowWidget* OpenMixerWindow();
// The same as the mixer core asks for it (the program installs it: SetOpenMixerWindowQuery).
MixerWindowOps* ShownMixerWindow();
// At program start: the skin folder "bitmaps" of the resources and the shared skin list.
void InitMixerSkins();
