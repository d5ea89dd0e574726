// The link with partner programs on the same desktop.
//
// Partners announce and withdraw their main windows; the program keeps up to 10 of them in
// announcement order, sends them play, stop, position and file notices, and obeys a few of their
// requests (arrange the main window, show a range, open a file). The messages travel through a
// transport (IPartnerTransport; the shell's runs on the session bus) and the requests reach the
// windows through IPartnerRequests, both handed to the link by the program that owns it. The
// notice functions below act on the installed link and do nothing without one.
//
// A partner message is outside input: unknown codes, paths that do not exist or are longer
// than 260 bytes, repeated announcements and announcements past the tenth are ignored.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

struct ProjektInfo;

// A partner's (or this program's) main window as the desktop names it.
using PartnerWindow = uint64_t;

// The three registered messages.
enum class PartnerMessage { Open, Close, Sync };

// The codes of the sync message.
enum : int32_t {
    PARTNER_CURSOR = 100,
    PARTNER_PLAYFROM = 101,
    PARTNER_STARTED = 102,
    PARTNER_STOP = 103,
    PARTNER_ARRANGE = 105,
    PARTNER_RANGESTART = 106,
    PARTNER_RANGEEND = 107,
    PARTNER_LOADFILE = 202,  // CM_LOAD_FILE
    PARTNER_MIDICC = 213,
    PARTNER_OPENFILE = 300,
    PARTNER_OPENFILE2 = 301,
    PARTNER_HDCLOSED = 302,
    PARTNER_RAMCLOSED = 303,
    PARTNER_HDSAVED = 304,
};

// The longest path a request or notice carries (a global atom's name on the desktop).
inline constexpr size_t kPartnerPathMax = 260;
inline constexpr int kMaxPartners = 10;
// What this program puts into its own announcements, so that two instances never link.
inline constexpr int64_t kOwnAnnouncement = 1;

struct PartnerTable {
    std::array<PartnerWindow, kMaxPartners> pt_Windows{};
    uint16_t pt_Count = 0;
};

class IPartnerTransport {
public:
    virtual ~IPartnerTransport() = default;
    // To every program on the desktop: an announcement (Open) or a withdrawal (Close).
    virtual void Broadcast(PartnerMessage message, int64_t wParam, PartnerWindow own) = 0;
    // To one window: an answer to an announcement (Open, wParam, the own window as argument) or a
    // notice (Sync, code, argument; path for the file codes). Results are not awaited.
    virtual void Send(PartnerWindow to, PartnerMessage message, int64_t wParam, int64_t lParam,
                      const std::string& path) = 0;
};

// What the partners' requests ask of the program's windows. Defaults do nothing.
class IPartnerRequests {
public:
    virtual ~IPartnerRequests() = default;
    // 105: the main frame from left 0, top down, full-screen width and height plus caption.
    virtual void Arrange(int32_t top);
    // The project the range requests work on; default: the current project (the window that
    // had the focus last).
    virtual ProjektInfo* CurrentProject();
    // 107: the project's range has become start..end: show it.
    virtual void ShowRange(ProjektInfo* project, int32_t start, int32_t end);
    // 107 on a wave project past its end: the active display centres on the next object edge.
    virtual void ViewNextObjectEdge(ProjektInfo* project);
    virtual void SetMainTitle(const std::string& title);
    // 202: opens an existing file as a WAV file in place (after noting its folder and name as
    // the file dialogs'); null when it cannot be opened.
    virtual ProjektInfo* OpenInPlace(const std::string& path);
    // 300, 301: opens a file by its content; null when it cannot be opened.
    virtual ProjektInfo* OpenByType(const std::string& path);
    virtual void BringToFront();
};

class PartnerLink {
public:
    PartnerLink(IPartnerTransport& transport, IPartnerRequests& requests, PartnerWindow own);

    // At start-up: a time factor of 0 becomes 1.0, and the announcement goes out (wParam 1).
    void RegisterPartnerMessages();
    // At exit: the withdrawal (wParam 1).
    void BroadcastPartnerClose();

    // Received. Each returns 1.
    int OnPartnerOpen(int64_t wParam, PartnerWindow window);
    int OnPartnerClose(PartnerWindow window);
    int OnPartnerSync(int64_t code, int64_t argument, const std::string& path);

    // A notice to every listed partner in table order.
    void SendToPartners(int32_t code, int64_t argument, const std::string& path = {});
    // The file notices: the path replaces the last file name sent; a path too long to carry is
    // not sent.
    void SendFileNotice(int32_t code, const char* path);
    // Forgets the last file name sent unless a request is being handled; clears the busy mark.
    void ReleasePartnerFileAtom();

    // Called whenever a partner joins the table (an announcement or an answer to this
    // program's own); empty: nobody listens.
    void SetOnListed(std::function<void()> listener) { m_onListed = std::move(listener); }

    const PartnerTable& Table() const { return m_table; }
    PartnerWindow OwnWindow() const { return m_own; }
    const std::string& FileSent() const { return m_file; }
    bool RangePending() const { return m_pendingSet; }

private:
    IPartnerTransport& m_transport;
    IPartnerRequests& m_requests;
    PartnerWindow m_own;
    PartnerTable m_table;
    std::string m_file;
    int32_t m_pendingStart = 0;
    bool m_pendingSet = false;
    std::function<void()> m_onListed;
};

// The program's link (null before start-up and in tests that install none); returns the one
// installed before.
PartnerLink* SetPartnerLink(PartnerLink* link);
PartnerLink* InstalledPartnerLink();

// Where the program's own link comes from: the transport above the engine makes it when the
// program starts (null without a bus to carry it) and takes it down when the program ends.
struct PartnerLinkProvider {
    PartnerLink* (*Open)() = nullptr;
    void (*Close)(PartnerLink* link) = nullptr;
};
void SetPartnerLinkProvider(const PartnerLinkProvider& provider);
const PartnerLinkProvider& InstalledPartnerLinkProvider();
// At start-up: the provider's link is installed and announced; false when there is none.
bool OpenProgramPartnerLink();
// At exit: the program's link is withdrawn, uninstalled and handed back to its provider.
void CloseProgramPartnerLink();

// Set while a partner request is being handled, so that the play notices of that start do not
// go back to the partner that asked; a start from this program's own commands
// (MarkPlayStartLocal) clears it and its notices reach the partners.
extern int PartnerLinkBusy;
void MarkPlayStartLocal();

// Positions go out as milliseconds divided by the time factor SyncFX, truncated.
int64_t PartnerPosition(int64_t ms);

// The notices (each does nothing without a link or partners).
void NotifyPartnersCursor(int32_t ms);
// The range or cursor of the project changed through the project window's range operations.
void NotifyPartnersRangeStart(ProjektInfo* project);
void NotifyPartnersPlayFrom(int32_t ms);
void NotifyPartnersStarted();
// Recording starts at startSample of the project (none: 0 ms). A recording that plays along
// has sent 101 and 102 through the playback's preparation and start; one without playback
// sends them here.
void NotifyPartnersRecordStart(const ProjektInfo* project, int32_t startSample, bool playsAlong);
void NotifyPartnersStop();
void NotifyPartnersMidiCC(int32_t a, int32_t b, int32_t c);
// The main frame now takes the top of the screen down to `top`: 105 with it to every partner,
// so that each takes the rest below; nothing while the sync flags carry SYNC_EXTERNAL_LOCK.
void NotifyPartnersArrange(int32_t top);
// A hard-disk wave project at path was closed.
void NotifyPartnersHdClosed(const char* path);
// A RAM wave project at path was closed.
void NotifyPartnersRamClosed(const char* path);
// A hard-disk wave project at path was saved.
void NotifyPartnersHdSaved(const char* path);
void ReleasePartnerFileAtom();
// After a zoom or scroll of a VIP's window: the visible stretch in ms; nothing is sent.
void ReportVisibleRangeMs(int32_t fromMs, int32_t toMs);
