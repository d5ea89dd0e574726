#include "shell/ui/DocTemplate.h"

#include "platform/ui/WinApp.h"
#include "store/Lookup.h"
#include "store/Projekt.h"

#include <strings.h>

CZubMultiDocTemplate::CZubMultiDocTemplate(unsigned resourceId, DocumentFactory doc, FrameFactory frame,
                                           ViewFactory view)
    : CMultiDocTemplate(resourceId, std::move(doc), std::move(frame), std::move(view))
{
}

CZubMultiDocTemplate::~CZubMultiDocTemplate() = default;

CFrameWnd* CZubMultiDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other)
{
    CCreateContext context;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pCurrentDoc = doc;
    context.m_pCurrentFrame = other;
    context.m_pNewDocTemplate = this;
    context.m_pLastView = nullptr;
    if (!m_pFrameClass)
        return nullptr;
    CMDIChildWnd* frame = m_pFrameClass();
    if (!frame)
        return nullptr;
    // The request being served decides how the window starts: minimised for callers that open
    // projects in the background (sessions), and with the VIP icon and strings for a VIP.
    uint32_t style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE;
    unsigned resource = m_nIDResource;
    if (GlobalNewProjekt) {
        if (GlobalNewProjekt->np_ShowWindow == 0)
            style |= WS_MINIMIZE;
        if (GlobalNewProjekt->np_Kind == 2)
            resource = IDR_VIP;
    }
    m_lastStyle = style;
    m_lastResource = resource;
    auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (!frame->LoadFrame(resource, style, main, &context)) {
        delete frame;
        return nullptr;
    }
    // The noise sample is the one internal project with a window (the noise removal offers it
    // among the open projects), and no window of the user's: the framework's window lists leave
    // it out. The clipboards and the preview have no window at all, so a project of the user's
    // that bears one of their names is shown and listed as any other.
    const char* name = GlobalNewProjekt ? GlobalNewProjekt->np_Name : nullptr;
    if (name && strcasecmp(name, kNoiseSampleName) == 0)
        frame->setProperty("zubUnlistedWindow", true);
    if (doc)
        doc->SetDocumentFrame(frame);
    return frame;
}
