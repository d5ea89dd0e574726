#include "shell/ui/DocTemplate.h"

#include "shell/ProjektDoc.h"

#include "platform/ui/WinApp.h"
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
    m_hideNext = false;
    if (GlobalNewProjekt) {
        const char* name = GlobalNewProjekt->np_Name;
        m_hideNext = name && (strcasecmp(name, "Clip") == 0 || strcasecmp(name, "VirtClip") == 0 ||
                              strcasecmp(name, "Preview") == 0);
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
    // The internal projects' windows (preview, clips, the noise sample) are no windows of the
    // user's: the framework's window lists leave them out.
    if (GlobalNewProjekt && GlobalNewProjekt->np_Name &&
        (IsInternalProjektName(GlobalNewProjekt->np_Name) || strcasecmp(GlobalNewProjekt->np_Name, "NoiseSample") == 0))
        frame->setProperty("zubUnlistedWindow", true);
    if (doc)
        doc->SetDocumentFrame(frame);
    return frame;
}

void CZubMultiDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible)
{
    const bool hide = m_hideNext;
    m_hideNext = false;
    CMultiDocTemplate::InitialUpdateFrame(frame, doc, makeVisible && !hide);
}
