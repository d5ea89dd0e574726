// CZub4View: the view of a project window.
//
// The view owns no project data. It tells the project which view shows it (pi_View holds the
// CView*), lays out the window into the project's records (shell/ProjektLayout.h) and keeps the
// window's picture in a back buffer: every drawing operation of the project window draws into
// that QImage (through ViewDC, shell/ui/draw/ViewDraw.h), and the paint event only shows it. A
// complete redraw (RedrawProjektWindow) tiles the background, runs the layout and draws the
// project in its fixed order (RedrawProjektClipped); a resize or a first paint does the same.
// Inverted marks (range, cursor, handles) live in the buffer, so drawing them twice erases
// them without a repaint of the tracks below.
//
// A picture nobody has drawn on or shown for a while (a window left idle, hidden behind others or
// minimised) is packed: its pixels are kept compressed and the buffer's memory goes back to the
// system; the next drawing or paint unpacks it, so every inverted mark is still where it was.
//
// It answers its own commands (shell/ui/commands/ViewCommands.h), takes files dropped on it
// (shell/ViewDrop.h) and makes its project the current one when it gets the focus.
//
// It also opens the memory overview (32975) and plays: the space key toggles playback, and the
// play commands of the Wiedergabe menu act on its project. GUI thread only.
#pragma once

#include <cstdint>

#include "platform/ui/DocView.h"
#include "shell/ui/PackedPicture.h"

#include <QImage>

class QPainter;
struct ProjektInfo;

class CZub4View : public CView {
public:
    CZub4View();
    ~CZub4View() override;

    // The project of the view's document, or null.
    ProjektInfo* GetProjekt() const;

    void OnInitialUpdate() override;
    void OnDraw(CDC* dc) override;
    // Printing (shell/ui/draw/ViewPrint.cpp): the framework's preparation, and the window's picture
    // on the page.
    bool OnPreparePrinting(CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    // Files dropped on the view (shell/ViewDrop.h).
    void OnDropFiles(const QStringList& files, QPoint point, Qt::KeyboardModifiers mods) override;

    // The back buffer at the widget's size (made or resized, and then completely redrawn, when
    // the size changed). Null while the widget has no area.
    QImage* PrepareBackBuffer();
    // The complete redraw of the window into the back buffer, then a repaint. 0 without project.
    int RedrawAll();
    // The picture (unpacked first when it was packed).
    const QImage& BackBuffer();

    // Packs the picture now: false while a painter is open on it, a redraw runs, a mouse button
    // is held (a drag's inverted outline is being moved) or there is no picture.
    bool PackBackBuffer();
    bool IsBackBufferPacked() const { return m_packed.IsPacked(); }
    // The picture was drawn on or shown: it is packed once that has not happened for
    // kPackAfterMs.
    void PictureUsed();
    // How long a picture stays unpacked after its last drawing or paint.
    static constexpr int kPackAfterMs = 2000;

    // The painter that the outermost ViewDC opened on the buffer (nested ones share it).
    QPainter* m_sharedPainter = nullptr;

protected:
    // What the user does in the view (a key, the mouse, the wheel, a drop) is one step for the
    // project windows (store/ProjektChangeBatch.h).
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The keys the view handles itself (Space, Insert, numpad 0, '.', '-', K); the rest go on
    // to the accelerators.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Mouse, wheel and cursor: shell/ui/ViewMouseQt.h.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Activation: the project becomes the current one (playback of another project stops).
    void focusInEvent(QFocusEvent* event) override;

private:
    // "In Bereich spielen", "Einmal spielen", "Wiederholt spielen": the play mode, then a play.
    void PlayWithMode(int32_t mode);

    // The packed picture back in m_buffer (nothing when it was not packed or the size changed).
    void UnpackBackBuffer();
    void timerEvent(QTimerEvent* event) override;

    QImage m_buffer;
    bool m_redrawing = false;
    CPackedPicture m_packed;
    int m_packTimer = 0;
};

// The one call for a complete repaint of a project window: 0 when the project has no view.
int RedrawProjektWindow(ProjektInfo* project);
