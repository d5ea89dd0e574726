/*
 * Passes the view logic's requests for changed views, time scroll bars and header slider drags
 * straight on to the drawing functions.
 */
#include "shell/ui/ViewWindowQt.h"

#include "shell/ui/draw/ProjektDraw.h"

CProjektViewWindow& ProjektViewWindow()
{
    // Built on the first call and shared by later ones.
    static CProjektViewWindow window;
    return window;
}

void CProjektViewWindow::RedrawChangedViews(ProjektInfo* project)
{
    RedrawChangedTrackViews(project);
}

void CProjektViewWindow::DrawSectionScrollBar(ProjektInfo* project, int section)
{
    DrawTimeScrollBar(project, section);
}

int CProjektViewWindow::DragHeaderSlider(ProjektInfo* project, int32_t x)
{
    return DragTrackSlider(project, x);
}

void CProjektViewWindow::EndHeaderSliderDrag(ProjektInfo* project)
{
    EndSliderDrag(project);
}
