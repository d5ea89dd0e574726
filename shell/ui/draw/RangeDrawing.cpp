// The window side of the range operations (shell/RangeInfo.h) and of the section rulers
// (shell/SectionRulers.h): inverting rectangles of the project view's back buffer, the info
// line, one shared drawing context around a batch, and the window buttons.
#include "shell/ui/ViewWindowQt.h"

#include "shell/ui/draw/ProjektDraw.h"
#include "shell/ui/draw/ViewDraw.h"
#include "store/Projekt.h"

#include <memory>
#include <vector>

namespace {

// The contexts opened by BeginDrawing, innermost last (batches may nest).
std::vector<std::unique_ptr<ViewDC>>& OpenBatches()
{
    static std::vector<std::unique_ptr<ViewDC>> batches;
    return batches;
}

} // namespace

void CProjektViewWindow::InvertRect(ProjektInfo* project, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    InvertViewRect(project, x1, y1, x2, y2);
}

void CProjektViewWindow::DrawRangeInfo(ProjektInfo* project, int timeDisplay)
{
    ::DrawRangeInfo(project, timeDisplay);
}

void CProjektViewWindow::BeginDrawing(ProjektInfo* project)
{
    OpenBatches().push_back(std::make_unique<ViewDC>(project));
}

void CProjektViewWindow::EndDrawing(ProjektInfo*)
{
    if (!OpenBatches().empty())
        OpenBatches().pop_back();
}

void CProjektViewWindow::RedrawWindowButton(ProjektInfo* project, WindowButton* button)
{
    ::RedrawWindowButton(project, button);
}
