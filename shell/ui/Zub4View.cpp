#include "shell/ui/Zub4View.h"

#include "edit/MultiRecord.h"
#include "platform/CommandIds.h"
#include "shell/ProjektCommands.h"

#include "engine/play/FillBuffers.h"
#include "engine/record/InputUnits.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayClock.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Gdi.h"
#include "shell/ProjektLayout.h"
#include "store/Settings.h"
#include "shell/ui/App.h"
#include "shell/ui/dialogs/MemoryDlg.h"
#include "shell/ui/draw/ProjektDraw.h"
#include "shell/ui/ToolWindows.h"
#include "shell/ui/draw/ViewDraw.h"
#include "shell/ui/ViewMouseQt.h"
#include "shell/ui/Shortcuts.h"
#include "shell/ViewKeys.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/ui/commands/ViewCommands.h"
#include "shell/ProjektTitle.h"
#include "shell/OpenByType.h"
#include "shell/ViewDrop.h"
#include "shell/WindowButtons.h"
#include "engine/mix/MixRecords.h"
#include "store/SystemBase.h"
#include "store/Projekt.h"
#include "store/PageCache.h"
#include "store/ProjektChangeBatch.h"

#include "effects/ui/PlugInDialog.h"
#include "engine/ui/PlayParamDlg.h"
#include "shell/PlaybackModes.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QTimerEvent>

#include <malloc.h>
#include <sys/mman.h>

#include <string>
#include <utility>
#include <vector>

CZub4View::CZub4View()
{
    // Moves without a button set the cursor's shape.
    setMouseTracking(true);
    AddCommand(ID_MEMORY_OVERVIEW, MemoryOverviewCommand);
    AddCommand(32957, [this] { PlayWithMode(PM_OUTSIDE); });
    AddCommand(102, [this] { PlayWithMode(PM_ONCE); });
    AddCommand(32956, [this] { PlayWithMode(0); });
    AddCommand(32958, [] { StopPlay(); });
    AddCommand(33014, [this] { PlayOrRecord(GetProjekt(), 1); });
    AddCommand(33037, [this] { RestartPlay(GetProjekt()); });
    AddCommand(33022, [this] { ToggleForwardBackward(GetProjekt()); });
    AddUpdate(33022, [this](CCmdUI* ui) {
        ProjektInfo* project = GetProjekt();
        ui->SetCheck(project && (project->pi_PlayMode & PM_REVERSE) ? 1 : 0);
    });
    AddCommand(33205, [] {
        CloseAllAOU();
        CloseAllAIU();
    });
    AddUpdate(33205, [](CCmdUI* ui) { ui->Enable(!PlayActive); });
    AddViewCommands(this);
    DragAcceptFiles(true);
}

void CZub4View::PlayWithMode(int32_t mode)
{
    PlayInMode(GetProjekt(), mode);
}


CZub4View::~CZub4View()
{
    // The project may outlive its view for a moment (the document goes after its frame).
    if (ProjektInfo* project = GetProjekt(); project && project->pi_View == this)
        project->pi_View = nullptr;
}

ProjektInfo* CZub4View::GetProjekt() const
{
    auto* doc = dynamic_cast<CZub4Doc*>(GetDocument());
    return doc ? doc->GetProjekt() : nullptr;
}

void CZub4View::OnInitialUpdate()
{
    if (ProjektInfo* project = GetProjekt())
        project->pi_View = this;
    CView::OnInitialUpdate();
}

namespace {

void UnmapPixels(void* info)
{
    auto* region = static_cast<std::pair<void*, size_t>*>(info);
    ::munmap(region->first, region->second);
    delete region;
}

// An RGB32 picture whose pixels are mapped for it alone: given up, they go back to the system at
// once, not into a heap that keeps them (a window's picture is megabytes, and glibc serves a size
// it once gave back from its heap after that).
QImage MappedPicture(QSize size)
{
    const qsizetype line = qsizetype(size.width()) * 4;
    const size_t bytes = size_t(line) * size_t(size.height());
    void* pixels = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pixels == MAP_FAILED)
        return QImage(size, QImage::Format_RGB32);
    return QImage(static_cast<uchar*>(pixels), size.width(), size.height(), line, QImage::Format_RGB32, UnmapPixels,
                  new std::pair<void*, size_t>(pixels, bytes));
}

} // namespace

const QImage& CZub4View::BackBuffer()
{
    UnpackBackBuffer();
    return m_buffer;
}

void CZub4View::PictureUsed()
{
    if (m_packTimer)
        killTimer(m_packTimer);
    m_packTimer = startTimer(kPackAfterMs);
}

void CZub4View::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_packTimer) {
        CView::timerEvent(event);
        return;
    }
    killTimer(m_packTimer);
    m_packTimer = 0;
    if (!PackBackBuffer() && !m_buffer.isNull())
        PictureUsed();
}

bool CZub4View::PackBackBuffer()
{
    if (m_buffer.isNull() || m_sharedPainter || m_redrawing || QApplication::mouseButtons() != Qt::NoButton)
        return false;
    if (!m_packed.Pack(m_buffer))
        return false;
    m_buffer = QImage();
    // Nothing is drawn now: the cache's pages that hold only what the files hold can go too, and
    // with them whatever the heap holds free (glibc gives back only its top by itself).
    ReleaseIdlePages();
    malloc_trim(0);
    return true;
}

void CZub4View::UnpackBackBuffer()
{
    if (!m_packed.IsPacked())
        return;
    QImage picture = MappedPicture(m_packed.Size());
    if (m_packed.UnpackInto(picture))
        m_buffer = std::move(picture);
    PictureUsed();
}

QImage* CZub4View::PrepareBackBuffer()
{
    const QSize size = this->size();
    if (size.isEmpty())
        return nullptr;
    UnpackBackBuffer();
    if (m_buffer.size() != size) {
        m_buffer = MappedPicture(size);
        m_buffer.fill(palette().color(QPalette::Window));
        if (!m_redrawing && !m_sharedPainter)
            RedrawAll();
    }
    return &m_buffer;
}

int CZub4View::RedrawAll()
{
    ProjektInfo* project = GetProjekt();
    if (!project || m_redrawing || m_sharedPainter)
        return 0;
    m_redrawing = true;
    project->pi_View = this;
    if (PrepareBackBuffer()) {
        ViewRect panes[3];
        const bool laidOut =
            LayoutProjektView(project, width(), height(), Settings.VideoHeight, panes, InfoLineRows()) != 0;
        {
            ViewDC dc(project);
            if (dc)
                TileBackground(project, dc.get(), QRect(QPoint(0, 0), m_buffer.size()));
        }
        if (laidOut)
            RedrawProjektClipped(project, nullptr);
    }
    m_redrawing = false;
    // The picture was drawn without the play cursor.
    RestorePlayCursor(project);
    update();
    return 1;
}

bool CZub4View::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        // The mouse passing over the window with no button held: what a handler changes it tells
        // the window, and only that is compared with the files. A whole comparison on every move
        // cost a large VIP a third of a millisecond a move; the close compares whatever it finds.
        // With a button held, a drag: what it moves is compared as input, and its end is the
        // button let go.
        // A header slider's drag notes the track it moves itself (DragTrackSlider), so a move at
        // a VIP of thousands of objects compares that track, not all of them.
        const Qt::MouseButtons held = static_cast<QMouseEvent*>(event)->buttons();
        const bool drag = held != Qt::NoButton && !(SliderDrag.sd_Slider && (held & Qt::LeftButton));
        ProjektChangeBatch step(drag ? ProjektChangeBatch::Kind::Drag : ProjektChangeBatch::Kind::Tick);
        return CView::event(event);
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Drop: {
        ProjektChangeBatch step;
        return CView::event(event);
    }
    default:
        return CView::event(event);
    }
}

void CZub4View::resizeEvent(QResizeEvent* event)
{
    CView::resizeEvent(event);
    if (ProjektInfo* project = GetProjekt())
        project->pi_View = this;
    PrepareBackBuffer();
}

void CZub4View::OnDraw(CDC* dc)
{
    QPainter* painter = dc ? dc->GetPainter() : nullptr;
    if (!painter)
        return;
    ProjektInfo* project = GetProjekt();
    if (project)
        project->pi_View = this;
    if (!project || !PrepareBackBuffer()) {
        painter->fillRect(rect(), palette().color(QPalette::Window));
        return;
    }
    painter->drawImage(QPoint(0, 0), m_buffer);
    PictureUsed();
}

int RedrawProjektWindow(ProjektInfo* project)
{
    CZub4View* view = GetProjektView(project);
    return view ? view->RedrawAll() : 0;
}

void CZub4View::keyPressEvent(QKeyEvent* event)
{
    // Space with a modifier belongs to the accelerators.
    if (event->key() == Qt::Key_Space && event->modifiers() != Qt::NoModifier) {
        CView::keyPressEvent(event);
        return;
    }
    const uint16_t key = QtKeyToVirtualKey(event->key(), event->modifiers());
    const uint32_t flags = event->isAutoRepeat() ? kKeyRepeatFlag : 0;
    if (HandleViewKeyDown(GetProjekt(), key, event->isAutoRepeat() ? 1 : 0, flags)) {
        event->accept();
        return;
    }
    CView::keyPressEvent(event);
}

void CZub4View::keyReleaseEvent(QKeyEvent* event)
{
    // A held key's repeats arrive as release and press pairs; only the real release counts.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    const uint16_t key = QtKeyToVirtualKey(event->key(), event->modifiers());
    const bool leftDown = QApplication::mouseButtons() & Qt::LeftButton;
    if (HandleViewKeyUp(GetProjekt(), key, 1, 0, leftDown)) {
        event->accept();
        return;
    }
    CView::keyReleaseEvent(event);
}

void CZub4View::mousePressEvent(QMouseEvent* event)
{
    ViewMousePress(this, event);
    event->accept();
}

void CZub4View::mouseReleaseEvent(QMouseEvent* event)
{
    ViewMouseRelease(this, event);
    event->accept();
}

void CZub4View::mouseMoveEvent(QMouseEvent* event)
{
    ViewMouseMoveEvent(this, event);
    event->accept();
}

void CZub4View::mouseDoubleClickEvent(QMouseEvent* event)
{
    ViewMouseDoubleClick(this, event);
    event->accept();
}

void CZub4View::wheelEvent(QWheelEvent* event)
{
    event->setAccepted(ViewWheel(this, event));
}

void CZub4View::focusInEvent(QFocusEvent* event)
{
    CView::focusInEvent(event);
    ProjektInfo* project = GetProjekt();
    if (!project)
        return;
    // A wave project becomes the source of clip insertions.
    if (project->pi_Kind == PK_WAVE && SysBase)
        SysBase->sb_ActiveProjekt = project;
    // The title follows every change of the project as it is told; what changed unseen around
    // it is caught up now.
    const CZub4Doc* doc = GetProjektDocument(project);
    if (!doc || doc->m_titleBuiltUnder != CurrentTitleSurroundings(project))
        UpdateProjektTitle(project);
    if (PlayActive && CurrentProjekt != project)
        StopPlay();
    CurrentProjekt = project;
    if (project->pi_Kind == PK_VIP)
        LoadProjectMixer(project);
    // A join asked for in another project's window runs now, with this project on the left.
    RunPendingMonoJoin(project);
    UpdatePlayParamDialog(project->pi_SampleRate);
    RefreshTimeDisplay(project);
    // An append asked for in another project's window: that project goes onto this one's end.
    RunPendingAppend(project);
}

void CZub4View::OnDropFiles(const QStringList& files, QPoint point, Qt::KeyboardModifiers mods)
{
    ProjektInfo* project = GetProjekt();
    if (!project)
        return;
    // The window's drop hook hands files over before the view's own event handling, so the drop
    // opens its step here: the objects placed, the length and the changed mark all show as it ends.
    ProjektChangeBatch step;
    std::vector<std::string> paths;
    for (const QString& file : files)
        paths.push_back(file.toStdString());
    // Logical coordinates: x along the timeline.
    if (ProjektObjectDef(project) & OD_VERTICAL)
        point = QPoint(point.y(), point.x());
    std::vector<std::string> others;
    DropFilesOnView(project, paths, point.x(), point.y(), &others);
    // What is no project may be a plug-in bundle to add (or, with Shift, to remove).
    for (const std::string& path : others)
        if (!TellDroppedNoFile(path.c_str()))
            RegisterDroppedPlugIns(path.c_str(), (mods & Qt::ShiftModifier) ? 1 : 0);
}
