// CZub4View: the view of a project window.
//
// For now the view only fills the window with the window background, tells the project which
// view shows it (pi_View holds the CView*), and opens the memory overview (32975); drawing
// tracks, rulers and ranges comes with the drawing code.
//
// GUI thread only.
#pragma once

#include "platform/ui/DocView.h"

struct ProjektInfo;

class CZub4View : public CView {
public:
    CZub4View();
    ~CZub4View() override;

    // The project of the view's document, or null.
    ProjektInfo* GetProjekt() const;

    void OnInitialUpdate() override;
    void OnDraw(CDC* dc) override;
};
