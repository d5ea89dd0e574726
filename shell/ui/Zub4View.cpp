#include "shell/ui/Zub4View.h"

#include "platform/ui/Gdi.h"
#include "shell/ui/App.h"
#include "shell/ui/MemoryDlg.h"
#include "shell/ui/Zub4Doc.h"
#include "store/Projekt.h"

#include <QPainter>
#include <QPalette>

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

void CZub4View::OnDraw(CDC* dc)
{
    if (QPainter* painter = dc ? dc->GetPainter() : nullptr)
        painter->fillRect(rect(), palette().color(QPalette::Window));
}
