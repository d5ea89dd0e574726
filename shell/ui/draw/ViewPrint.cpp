// Printing a project window: its picture as the window shows it, on one page.

#include "shell/ui/Zub4View.h"

#include "platform/ui/Gdi.h"
#include "platform/ui/Print.h"

#include <QPainter>

#include <algorithm>

bool CZub4View::OnPreparePrinting(CPrintInfo* info)
{
    return DoPreparePrinting(info);
}

void CZub4View::OnPrint(CDC* dc, CPrintInfo* info)
{
    QPainter* painter = dc ? dc->GetPainter() : nullptr;
    if (!painter || !info)
        return;
    // The viewport's origin moves by the print rectangle's left and minus its top.
    painter->translate(info->m_rectDraw.left(), -info->m_rectDraw.top());
    // A window wider or taller than the page is made smaller to fit it, never larger: a cut
    // picture would lose the tracks at its edge.
    const QSize picture = size();
    if (!picture.isEmpty() && !info->m_rectDraw.isEmpty()) {
        const double scale = std::min({1.0, double(info->m_rectDraw.width()) / picture.width(),
                                       double(info->m_rectDraw.height()) / picture.height()});
        if (scale < 1.0)
            painter->scale(scale, scale);
    }
    OnDraw(dc);
}
