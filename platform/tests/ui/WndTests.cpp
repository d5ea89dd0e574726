// What every window shares: dropped files with their position, and numbered timers.
#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Dropped files reach OnDropFiles in order, with the drop point in the window's coordinates and
// the modifiers held.
struct DropTarget : QWidget, CWnd {
    // The widget base is constructed first, so CWnd receives a pointer to an already built
    // QWidget.
    DropTarget() : QWidget(nullptr), CWnd(this) {}
    QStringList files;
    QPoint point;
    Qt::KeyboardModifiers mods;
    void OnDropFiles(const QStringList& f, QPoint p, Qt::KeyboardModifiers m) override
    {
        files = f;
        point = p;
        mods = m;
    }
};

TEST(Drops, FilesArriveInOrderWithTheirPosition)
{
    DropTarget w;
    w.resize(200, 100);
    QMimeData mime;
    // b stands before a here, so a result in sorted order would fail the comparison below.
    mime.setUrls({QUrl::fromLocalFile("/tmp/b.wav"), QUrl::fromLocalFile("/tmp/a.hdp")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    EXPECT_FALSE(enter.isAccepted()) << "not accepted before DragAcceptFiles";
    w.DragAcceptFiles(true);
    // A fresh event is needed, since the first one has been delivered and carries its own accepted
    // state.
    QDragEnterEvent enter2(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter2);
    EXPECT_TRUE(enter2.isAccepted());
    QDropEvent drop(QPointF(42, 17), Qt::CopyAction, &mime, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(&w, &drop);
    EXPECT_EQ(w.files, (QStringList{"/tmp/b.wav", "/tmp/a.hdp"}));
    EXPECT_EQ(w.point, QPoint(42, 17));
    EXPECT_EQ(w.mods, Qt::ShiftModifier);
}

TEST(Timers, NumberedTimersCallOnTimerUntilKilled)
{
    struct T : QWidget, CWnd {
        T() : QWidget(nullptr), CWnd(this) {}
        std::vector<unsigned> ticks;
        void OnTimer(unsigned id) override
        {
            // The id is recorded before the kill, so the third tick still counts and the list ends
            // at three entries.
            ticks.push_back(id);
            if (ticks.size() == 3)
                KillTimer(id);
        }
    } t;
    // A started timer answers with its own id, while 0 reports that nothing was started.
    EXPECT_EQ(t.SetTimer(7, 5), 7u);
    EXPECT_EQ(t.SetTimer(8, 0), 0u) << "a zero period starts nothing";
    QElapsedTimer clock;
    clock.start();
    // Three ticks at 5 ms need about 15 ms; the rest of the 100 ms would let a fourth tick arrive
    // if the kill had not worked.
    while (clock.elapsed() < 100)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(t.ticks, (std::vector<unsigned>{7, 7, 7}));
    // The handler has already killed timer 7, and killing a timer that is not running reports
    // false.
    EXPECT_FALSE(t.KillTimer(7));
}

} // namespace
