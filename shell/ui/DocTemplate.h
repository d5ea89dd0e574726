// The document template of project windows and the program's MDI child frame class.
//
// There is one template (resource id 3), created by the application at start-up. Its frame
// creation follows the new-project protocol: GlobalNewProjekt describes the project being made,
// and the window is created minimised when the request says np_ShowWindow 0, and with the
// resources of VIP windows (148: icon and document strings) when the request is a VIP.
#pragma once

#include "platform/ui/DocView.h"
#include "platform/ui/Frame.h"

// Resource ids of project windows.
constexpr unsigned IDR_WAVE_PROJEKT = 3;
constexpr unsigned IDR_VIP = 148;

class CZubMultiDocTemplate : public CMultiDocTemplate {
public:
    CZubMultiDocTemplate(unsigned resourceId, DocumentFactory doc, FrameFactory frame, ViewFactory view);
    ~CZubMultiDocTemplate() override;

    // Creates the child frame of a new document: style WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE
    // (with WS_MINIMIZE for a request with np_ShowWindow 0), resource 3 or 148 (a VIP request),
    // and stores the frame in the document. Null when the frame cannot be made.
    CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other) override;

    // The style and resource id the last CreateNewFrame chose (tests).
    uint32_t m_lastStyle = 0;
    unsigned m_lastResource = 0;
};
