#include "shell/ui/Zub4View.h"

#include "platform/ui/Frame.h"
#include "platform/ui/Gdi.h"
#include "shell/ProjektLayout.h"
#include "store/Settings.h"
#include "shell/ui/App.h"
#include "shell/ui/MemoryDlg.h"
#include "shell/ui/ProjektDraw.h"
#include "shell/ui/ViewDraw.h"
#include "shell/ui/Zub4Doc.h"
#include "store/Projekt.h"

#include <QPainter>
#include <QPalette>
#include <QResizeEvent>

#include <strings.h>

CZub4View::CZub4View()
{
    AddCommand(ID_MEMORY_OVERVIEW, MemoryOverviewCommand);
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

QImage* CZub4View::PrepareBackBuffer()
{
    const QSize size = this->size();
    if (size.isEmpty())
        return nullptr;
    if (m_buffer.size() != size) {
        m_buffer = QImage(size, QImage::Format_RGB32);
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
        const bool laidOut = LayoutProjektView(project, width(), height(), Settings.VideoHeight, panes) != 0;
        {
            ViewDC dc(project);
            if (dc)
                TileBackground(project, dc.get(), QRect(QPoint(0, 0), m_buffer.size()));
        }
        if (laidOut)
            RedrawProjektClipped(project, nullptr);
    }
    m_redrawing = false;
    update();
    return 1;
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
    if (project) {
        // The hidden undo copy never shows a window.
        if (strcasecmp(project->pi_Name, "Undo") == 0)
            if (auto* frame = dynamic_cast<QWidget*>(GetParentFrame()))
                frame->showMinimized();
        project->pi_View = this;
    }
    if (!project || !PrepareBackBuffer()) {
        painter->fillRect(rect(), palette().color(QPalette::Window));
        return;
    }
    painter->drawImage(QPoint(0, 0), m_buffer);
}

int RedrawProjektWindow(ProjektInfo* project)
{
    CZub4View* view = GetProjektView(project);
    return view ? view->RedrawAll() : 0;
}
