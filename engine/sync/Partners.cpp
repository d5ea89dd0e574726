/*
 * Links this program with partner programs: it lists their windows, carries out their requests and
 * sends them notices of its own. Incoming messages enter a PartnerLink through its OnPartner
 * methods, which update the table or call IPartnerRequests. Outgoing notices start in the free
 * Notify functions and pass through the installed link to SendToPartners, which writes to the
 * listed windows. PartnerLinkBusy joins the two directions: it is raised while a request is
 * handled, and the play notices are held back by it. A provider must be set before
 * OpenProgramPartnerLink can install and announce a link.
 */
#include "engine/sync/Partners.h"

#include "engine/play/PlayControl.h"
#include "engine/sync/Sync.h"
#include "store/Projekt.h"
#include "store/ProjektChangeBatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

// A flag, not a counter: one clearing ends the hold.
int PartnerLinkBusy = 0;

namespace {

// Borrowed, not owned: nothing here deletes it. It may be null, so the notices test it first.
PartnerLink* Link = nullptr;

bool CarriesPath(const std::string& path)
{
    // The limit counts bytes, and exactly 260 still passes. A NUL inside would cut the path short
    // for a receiver that reads it as a C string.
    return !path.empty() && path.size() <= kPartnerPathMax && path.find('\0') == std::string::npos;
}

int32_t ClampMs(int64_t v)
{
    // Saturates instead of wrapping: 2147483648 becomes 2147483647, not a negative time.
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

// Requests -----------------------------------------------------------------------------------

void IPartnerRequests::Arrange(int32_t) {}
ProjektInfo* IPartnerRequests::CurrentProject() { return CurrentProjekt; }
void IPartnerRequests::ShowRange(ProjektInfo*, int32_t, int32_t) {}
void IPartnerRequests::ViewNextObjectEdge(ProjektInfo*) {}
void IPartnerRequests::SetMainTitle(const std::string&) {}
ProjektInfo* IPartnerRequests::OpenInPlace(const std::string&) { return nullptr; }
ProjektInfo* IPartnerRequests::OpenByType(const std::string&) { return nullptr; }
void IPartnerRequests::BringToFront() {}

// The link -----------------------------------------------------------------------------------

PartnerLink::PartnerLink(IPartnerTransport& transport, IPartnerRequests& requests, PartnerWindow own)
    : m_transport(transport), m_requests(requests), m_own(own)
{
}

void PartnerLink::RegisterPartnerMessages()
{
    if (SyncSettings.SyncFX == 0.0)
        SyncSettings.SyncFX = 1.0;
    m_transport.Broadcast(PartnerMessage::Open, kOwnAnnouncement, m_own);
}

void PartnerLink::BroadcastPartnerClose()
{
    m_transport.Broadcast(PartnerMessage::Close, kOwnAnnouncement, m_own);
}

int PartnerLink::OnPartnerOpen(int64_t wParam, PartnerWindow window)
{
    if (window == 0 || window == m_own || wParam == kOwnAnnouncement)
        return 1;
    const auto end = m_table.pt_Windows.begin() + m_table.pt_Count;
    // A window already listed gets no second answer, so two programs that answer each other's
    // announcements stop after one round.
    if (std::find(m_table.pt_Windows.begin(), end, window) != end)
        return 1;
    if (m_table.pt_Count >= kMaxPartners)
        return 1;
    // Listed before the answer and the listener, so both find the new partner in the table.
    m_table.pt_Windows[m_table.pt_Count++] = window;
    m_transport.Send(window, PartnerMessage::Open, kOwnAnnouncement, static_cast<int64_t>(m_own), {});
    // A copy: the listener may put itself away.
    if (const std::function<void()> listener = m_onListed)
        listener();
    return 1;
}

int PartnerLink::OnPartnerClose(PartnerWindow window)
{
    auto& w = m_table.pt_Windows;
    const auto end = w.begin() + m_table.pt_Count;
    const auto at = std::find(w.begin(), end, window);
    if (at == end || window == 0)
        return 1;
    // Closes the gap and keeps announcement order: A, B, C without B becomes A, C, and the freed
    // third slot is zeroed.
    std::copy(at + 1, end, at);
    w[--m_table.pt_Count] = 0;
    return 1;
}

int PartnerLink::OnPartnerSync(int64_t code, int64_t argument, const std::string& path)
{
    // A partner's request is one step for the windows, as a command is.
    ProjektChangeBatch step;
    PartnerLinkBusy = 1;
    switch (code) {
    case PARTNER_ARRANGE:
        m_requests.Arrange(ClampMs(argument));
        break;
    case PARTNER_RANGESTART:
        // The start waits here for its range end; a repeated start replaces it. Without a project
        // MsToSamples gives 0.
        m_pendingStart = MsToSamples(m_requests.CurrentProject(), ClampMs(argument));
        m_pendingSet = true;
        break;
    case PARTNER_RANGEEND: {
        ProjektInfo* p = m_requests.CurrentProject();
        // Leaving here keeps a pending start, so a later range end can still use it.
        if (!m_pendingSet || !p)
            break;
        const int32_t end = MsToSamples(p, ClampMs(argument));
        // In a wave of 44100 samples at 44100 Hz, an end of 1000 ms already lands here, and the
        // range stays as it was.
        if (IsWave(p) && end >= p->pi_Length) {
            m_requests.ViewNextObjectEdge(p);
        } else {
            p->pi_RangeInfo.ri_Left = m_pendingStart;
            p->pi_RangeInfo.ri_Right = end;
            m_requests.ShowRange(p, m_pendingStart, end);
        }
        // The start is used up: another range end needs a new range start first.
        m_pendingSet = false;
        break;
    }
    case PARTNER_LOADFILE:
        if (!CarriesPath(path))
            break;
        m_requests.SetMainTitle("Receive: CM_LOAD_FILE '" + path + "'");
        m_requests.OpenInPlace(path);
        break;
    case PARTNER_OPENFILE:
    case PARTNER_OPENFILE2:
        if (!CarriesPath(path))
            break;
        if (ProjektInfo* p = m_requests.OpenByType(path)) {
            p->pi_TempFlags |= TMP_FROMOUTSIDE;
            m_requests.BringToFront();
        }
        break;
    default:
        break;
    }
    // The cases leave by break, not return, so that this line is reached and the mark does not
    // stay up.
    PartnerLinkBusy = 0;
    return 1;
}

void PartnerLink::SendToPartners(int32_t code, int64_t argument, const std::string& path)
{
    // A copy: a partner may withdraw while it is told.
    const PartnerTable table = m_table;
    for (uint16_t i = 0; i < table.pt_Count; ++i)
        if (table.pt_Windows[i])
            m_transport.Send(table.pt_Windows[i], PartnerMessage::Sync, code, argument, path);
}

void PartnerLink::SendFileNotice(int32_t code, const char* path)
{
    // Cleared before the test, so a refused path does not leave the previous name behind. A null
    // path counts as empty and is refused.
    m_file.clear();
    const std::string p = path ? path : "";
    if (!CarriesPath(p))
        return;
    m_file = p;
    SendToPartners(code, 0, m_file);
}

void PartnerLink::ReleasePartnerFileAtom()
{
    // During a request the name is kept and just the mark goes; a second call then forgets the
    // name.
    if (!PartnerLinkBusy)
        m_file.clear();
    PartnerLinkBusy = 0;
}

PartnerLink* SetPartnerLink(PartnerLink* link)
{
    PartnerLink* before = Link;
    Link = link;
    return before;
}

PartnerLink* InstalledPartnerLink() { return Link; }

namespace {
PartnerLinkProvider Provider;
PartnerLink* ProgramLink = nullptr;
} // namespace

void SetPartnerLinkProvider(const PartnerLinkProvider& provider) { Provider = provider; }

const PartnerLinkProvider& InstalledPartnerLinkProvider() { return Provider; }

bool OpenProgramPartnerLink()
{
    if (ProgramLink)
        return true;
    if (!Provider.Open)
        return false;
    PartnerLink* link = Provider.Open();
    if (!link)
        return false;
    ProgramLink = link;
    SetPartnerLink(link);
    // Announced after installing, so whatever the answers set off already finds the link.
    link->RegisterPartnerMessages();
    return true;
}

void CloseProgramPartnerLink()
{
    PartnerLink* link = ProgramLink;
    if (!link)
        return;
    // The withdrawal needs a live link, so it goes out before the provider takes the link back.
    link->BroadcastPartnerClose();
    // A different link installed in the meantime stays in place.
    if (Link == link)
        Link = nullptr;
    ProgramLink = nullptr;
    if (Provider.Close)
        Provider.Close(link);
}

void MarkPlayStartLocal()
{
    PartnerLinkBusy = 0;
}

int64_t PartnerPosition(int64_t ms)
{
    const double fx = SyncSettings.SyncFX == 0.0 ? 1.0 : SyncSettings.SyncFX;
    // 1000 ms at a factor of 1.5 gives 666, and -1000 gives -666. The bounds below lie inside the
    // int64_t range, so the cast stays defined.
    const double v = std::trunc(static_cast<double>(ms) / fx);
    return static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18));
}

namespace {

// 100..103: not while a partner's request is handled; the busy mark is cleared either way.
void PlayNotice(int32_t code, int64_t argument)
{
    // Since the mark is cleared afterwards, a request holds back one play notice; a further one
    // would go out.
    if (Link && !PartnerLinkBusy)
        Link->SendToPartners(code, argument);
    PartnerLinkBusy = 0;
}

} // namespace

void NotifyPartnersCursor(int32_t ms) { PlayNotice(PARTNER_CURSOR, PartnerPosition(ms)); }

void NotifyPartnersRangeStart(ProjektInfo* project)
{
    if (!project || !Link)
        return;
    NotifyPartnersCursor(SamplesToMs(project, project->pi_RangeInfo.ri_Left));
}

void NotifyPartnersPlayFrom(int32_t ms) { PlayNotice(PARTNER_PLAYFROM, PartnerPosition(ms)); }

void NotifyPartnersStarted() { PlayNotice(PARTNER_STARTED, 0); }

void NotifyPartnersRecordStart(const ProjektInfo* project, int32_t startSample, bool playsAlong)
{
    if (playsAlong)
        return;
    const int64_t ms = project ? SamplesToMs(project, std::max(startSample, 0)) : 0;
    // Both notices belong to one start: a partner's request keeps back the pair.
    const int busy = PartnerLinkBusy;
    PlayNotice(PARTNER_PLAYFROM, PartnerPosition(ms));
    // The first notice has just cleared the mark. Without putting it back, 102 would go out alone
    // during a request.
    PartnerLinkBusy = busy;
    PlayNotice(PARTNER_STARTED, 0);
}

void NotifyPartnersStop() { PlayNotice(PARTNER_STOP, 0); }

void NotifyPartnersMidiCC(int32_t a, int32_t b, int32_t c)
{
    // Sent even while a request is handled. The 64-bit operands keep a large c from overflowing:
    // a=3, b=2, c=1 gives 16777216 + 131072 + 3 = 16908291.
    if (Link)
        Link->SendToPartners(PARTNER_MIDICC, (int64_t{c} << 24) + (int64_t{b} << 16) + a);
    PartnerLinkBusy = 0;
}

void NotifyPartnersArrange(int32_t top)
{
    if (Link && !(SyncSettings.SyncFlags & SYNC_EXTERNAL_LOCK))
        Link->SendToPartners(PARTNER_ARRANGE, top);
}

void NotifyPartnersHdClosed(const char* path)
{
    if (Link)
        Link->SendFileNotice(PARTNER_HDCLOSED, path);
}

void NotifyPartnersRamClosed(const char* path)
{
    if (Link)
        Link->SendFileNotice(PARTNER_RAMCLOSED, path);
}

void NotifyPartnersHdSaved(const char* path)
{
    if (Link)
        Link->SendFileNotice(PARTNER_HDSAVED, path);
}

void ReleasePartnerFileAtom()
{
    if (Link)
        Link->ReleasePartnerFileAtom();
    else
        PartnerLinkBusy = 0;
}

void ReportVisibleRangeMs(int32_t, int32_t) {}
