// CZubMDIChildWnd: the program's MDI child frame class. It adds nothing to the framework's
// child frame; project windows use the framework's class through the document template, and
// this class exists so that code asking for the program's own child class by name finds it.
#pragma once

#include "platform/ui/Frame.h"

class CZubMDIChildWnd : public CMDIChildWnd {
public:
    CZubMDIChildWnd() = default;
    // The creation function of the class (dynamic creation).
    static CMDIChildWnd* CreateObject() { return new CZubMDIChildWnd; }
};
