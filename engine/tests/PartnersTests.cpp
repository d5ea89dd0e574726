// The partner link's table and codes with a recording transport: announcements, withdrawals,
// the range requests, the file requests, the notices and their busy mark.
#include "engine/sync/Partners.h"

#include "engine/sync/Sync.h"
#include "store/Projekt.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One recorded transport call. Broadcasts and direct sends share this shape, so a test can compare
// a whole sequence, order included, with one ==.
struct Sent {
    PartnerWindow to;  // 0: broadcast
    PartnerMessage message;
    int64_t wParam, lParam;
    std::string path;
    bool operator==(const Sent&) const = default;
};

struct Recorder : IPartnerTransport {
    std::vector<Sent> sent;
    void Broadcast(PartnerMessage m, int64_t w, PartnerWindow own) override
    {
        // A broadcast has no addressee, so to stays 0 and the sender's own window lands in lParam:
        // the fixture's link, window 7, announcing itself is recorded as {0, Open, 1, 7, {}}.
        sent.push_back({0, m, w, int64_t(own), {}});
    }
    void Send(PartnerWindow to, PartnerMessage m, int64_t w, int64_t l, const std::string& path) override
    {
        sent.push_back({to, m, w, l, path});
    }
};

// Stands in for the program's side of a request. Each call except CurrentProject appends a line to
// log, so tests check both which calls were made and their order.
struct Requests : IPartnerRequests {
    ProjektInfo* project = nullptr;
    std::vector<std::string> log;
    bool opens = true;
    // Both open calls hand out this one project, so a flag set on it stays until the test clears
    // it.
    ProjektInfo opened{};
    ProjektInfo* CurrentProject() override { return project; }
    void Arrange(int32_t top) override { log.push_back("arrange " + std::to_string(top)); }
    void ShowRange(ProjektInfo*, int32_t s, int32_t e) override
    {
        log.push_back("range " + std::to_string(s) + ".." + std::to_string(e));
    }
    void ViewNextObjectEdge(ProjektInfo*) override { log.push_back("next edge"); }
    void SetMainTitle(const std::string& t) override { log.push_back("title " + t); }
    ProjektInfo* OpenInPlace(const std::string& p) override
    {
        log.push_back("in place " + p);
        // The attempt is logged before the outcome is chosen, so a file that fails to open still
        // leaves its line in the log.
        return opens ? &opened : nullptr;
    }
    ProjektInfo* OpenByType(const std::string& p) override
    {
        log.push_back("by type " + p);
        return opens ? &opened : nullptr;
    }
    void BringToFront() override { log.push_back("front"); }
};

class PartnersTest : public ::testing::Test {
protected:
    Recorder bus;
    Requests requests;
    // Must be declared after bus and requests, which it is constructed from. 7 is the link's own
    // window.
    PartnerLink link{bus, requests, 7};
    // The free NotifyPartners functions take no link and work on the installed one, so the
    // fixture's link is installed here; the previous one is kept for TearDown.
    PartnerLink* before = SetPartnerLink(&link);
    SyncSettingsRecord saved = SyncSettings;
    ProjektInfo wave{};

    void SetUp() override
    {
        PartnerLinkBusy = 0;
        wave.pi_Kind = PK_WAVE;
        // At 1000 samples per second a millisecond equals a sample, so the times in range requests
        // can be compared directly with range positions. The wave ends at 100000.
        wave.pi_SampleRate = 1000;
        wave.pi_Length = 100000;
        requests.project = &wave;
    }
    void TearDown() override
    {
        SetPartnerLink(before);
        SyncSettings = saved;
        PartnerLinkBusy = 0;
    }
    std::vector<PartnerWindow> Windows() const
    {
        const PartnerTable& t = link.Table();
        // Only the first pt_Count slots are entries; the rest of the array is not part of the
        // list.
        return {t.pt_Windows.begin(), t.pt_Windows.begin() + t.pt_Count};
    }
};

// The program's own link comes from the provider the wiring installs: installed and announced
// at start-up, withdrawn, uninstalled and handed back at exit; no link (no bus) leaves the one
// installed before alone.
TEST_F(PartnersTest, TheProvidersLinkIsAnnouncedAtStartAndHandedBackAtExit)
{
    // Static, so the provider's lambdas can reach both pointers without capturing anything.
    static PartnerLink* made = nullptr;
    static PartnerLink* handedBack = nullptr;
    PartnerLinkProvider saved = InstalledPartnerLinkProvider();
    PartnerLink own{bus, requests, 9};
    made = &own;
    handedBack = nullptr;
    SetPartnerLinkProvider({[]() { return made; }, [](PartnerLink* l) { handedBack = l; }});
    EXPECT_TRUE(OpenProgramPartnerLink());
    EXPECT_EQ(InstalledPartnerLink(), &own);
    CloseProgramPartnerLink();
    EXPECT_EQ(InstalledPartnerLink(), nullptr);
    EXPECT_EQ(handedBack, &own);
    EXPECT_EQ(bus.sent, (std::vector<Sent>{{0, PartnerMessage::Open, 1, 9, {}}, {0, PartnerMessage::Close, 1, 9, {}}}));

    // The close above left no link installed, so the fixture's is put back to show that a failed
    // open does not touch it.
    SetPartnerLink(&link);
    made = nullptr;
    EXPECT_FALSE(OpenProgramPartnerLink());
    EXPECT_EQ(InstalledPartnerLink(), &link);
    // A close after an open that got no link must not uninstall a link it did not install.
    CloseProgramPartnerLink();
    EXPECT_EQ(InstalledPartnerLink(), &link);
    // The provider outlives this test, while the link it handed out is a local, so the earlier
    // provider has to return.
    SetPartnerLinkProvider(saved);
}

TEST_F(PartnersTest, StartAndExitAnnounceAndWithdrawWithWParamOne)
{
    // Registering replaces a zero factor with 1.0. Play positions are divided by it before they
    // are sent.
    SyncSettings.SyncFX = 0.0;
    link.RegisterPartnerMessages();
    EXPECT_EQ(SyncSettings.SyncFX, 1.0);
    link.BroadcastPartnerClose();
    EXPECT_EQ(bus.sent, (std::vector<Sent>{{0, PartnerMessage::Open, 1, 7, {}}, {0, PartnerMessage::Close, 1, 7, {}}}));
}

TEST_F(PartnersTest, AnnouncementsFillTheTableOnceEachUpToTen)
{
    struct Case {
        const char* what;
        int64_t wParam;
        PartnerWindow window;
        bool listed;
    };
    // The rows run in order against one link, so the repeated window 100 is refused only because
    // an earlier row listed it.
    const Case cases[] = {
        {"wParam 1: another instance of this program", 1, 100, false},
        {"window 0", 0, 0, false},
        {"own window", 0, 7, false},
        {"a partner", 0, 100, true},
        {"a second partner", 5, 101, true},
        {"the same partner again", 0, 100, false},
    };
    std::vector<PartnerWindow> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bus.sent.clear();
        // The return value is 1 whether or not the window gets listed; only the table and the
        // answer tell the cases apart.
        EXPECT_EQ(link.OnPartnerOpen(c.wParam, c.window), 1);
        if (c.listed) {
            expected.push_back(c.window);
            // The answer goes straight to the new partner and carries wParam 1, the value that
            // OnPartnerOpen itself neither lists nor answers.
            EXPECT_EQ(bus.sent, (std::vector<Sent>{{c.window, PartnerMessage::Open, 1, 7, {}}}));
        } else {
            EXPECT_TRUE(bus.sent.empty());
        }
        EXPECT_EQ(Windows(), expected);
    }
    // A flood: the table holds ten, the eleventh and later are not listed and get no answer.
    for (PartnerWindow w = 200; w < 300; ++w)
        link.OnPartnerOpen(0, w);
    EXPECT_EQ(link.Table().pt_Count, kMaxPartners);
    // Windows 100 and 101 already hold two of the ten places, so 200 to 207 take the other eight
    // and 208 onwards find the table full.
    EXPECT_EQ(Windows().back(), 207u);
    bus.sent.clear();
    link.OnPartnerOpen(0, 999);
    EXPECT_TRUE(bus.sent.empty());
}

TEST_F(PartnersTest, AWithdrawalRemovesExactlyThatWindowAndTheOthersKeepTheirOrder)
{
    for (PartnerWindow w : {11, 12, 13, 14})
        link.OnPartnerOpen(0, w);
    link.OnPartnerClose(12);
    EXPECT_EQ(Windows(), (std::vector<PartnerWindow>{11, 13, 14}));
    // A window that is not listed changes nothing; 14 then covers removing the last entry.
    link.OnPartnerClose(99);
    link.OnPartnerClose(14);
    EXPECT_EQ(Windows(), (std::vector<PartnerWindow>{11, 13}));
    // The vacated slot is zeroed: 14 had moved from slot 3 to slot 2 when 12 left, and its own
    // withdrawal clears slot 2.
    EXPECT_EQ(link.Table().pt_Windows[2], 0u);
    // Notices go to the listed windows in table order.
    bus.sent.clear();
    NotifyPartnersStop();
    EXPECT_EQ(bus.sent, (std::vector<Sent>{{11, PartnerMessage::Sync, PARTNER_STOP, 0, {}},
                                           {13, PartnerMessage::Sync, PARTNER_STOP, 0, {}}}));
}

TEST_F(PartnersTest, RangeRequestsSetTheRangeOnlyAfterAStart)
{
    struct Step {
        int64_t code, ms;
        // The log as it stands after this step, counted from the start of the test and not for the
        // step alone.
        std::vector<std::string> log;
        int32_t left, right;
    };
    // Values that no request below produces, so an unwanted write to the range shows.
    wave.pi_RangeInfo.ri_Left = 5;
    wave.pi_RangeInfo.ri_Right = 6;
    const Step steps[] = {
        {107, 3000, {}, 5, 6},                       // 107 without 106: nothing
        {106, 1000, {}, 5, 6},                       // pending start 1000 samples
        {107, 2500, {"range 1000..2500"}, 1000, 2500},
        {107, 4000, {"range 1000..2500"}, 1000, 2500},  // the pending start is used up
        {106, 500, {"range 1000..2500"}, 1000, 2500},
        {107, 200000, {"range 1000..2500", "next edge"}, 1000, 2500},  // past a wave's end
        {999, 1, {"range 1000..2500", "next edge"}, 1000, 2500},       // unknown code
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.code);
        // Unknown codes and requests that do nothing also return 1.
        EXPECT_EQ(link.OnPartnerSync(s.code, s.ms, {}), 1);
        EXPECT_EQ(requests.log, s.log);
        EXPECT_EQ(wave.pi_RangeInfo.ri_Left, s.left);
        EXPECT_EQ(wave.pi_RangeInfo.ri_Right, s.right);
        // The busy mark must be down after every request, or the next play notice would be held
        // back.
        EXPECT_EQ(PartnerLinkBusy, 0);
    }
    // Without a project the start is 0 and the end does nothing.
    requests.project = nullptr;
    link.OnPartnerSync(106, 1000, {});
    link.OnPartnerSync(107, 2000, {});
    EXPECT_EQ(requests.log.size(), 2u);
    // The start stays pending because the end request found no project to apply it to.
    EXPECT_TRUE(link.RangePending());
}

TEST_F(PartnersTest, FileRequestsOpenExistingFilesAndMarkThemShared)
{
    link.OnPartnerSync(105, 40, {});
    link.OnPartnerSync(300, 0, "/music/a.wav");
    // Checked before the next request, since both ways of opening return the same project and the
    // flag could then come from either.
    EXPECT_TRUE(requests.opened.pi_TempFlags & TMP_FROMOUTSIDE);
    // Code 202 sets the title before it opens in place, and does not bring the window to the
    // front.
    link.OnPartnerSync(202, 0, "/music/b.wav");
    EXPECT_EQ(requests.log, (std::vector<std::string>{"arrange 40", "by type /music/a.wav", "front",
                                                      "title Receive: CM_LOAD_FILE '/music/b.wav'",
                                                      "in place /music/b.wav"}));
    // A file that does not open: no mark, no front; a name too long or empty: nothing at all.
    requests.log.clear();
    requests.opens = false;
    requests.opened.pi_TempFlags = 0;
    link.OnPartnerSync(301, 0, "/gone.wav");
    // One character over the limit, the shortest name that must be refused.
    link.OnPartnerSync(300, 0, std::string(kPartnerPathMax + 1, 'x'));
    link.OnPartnerSync(202, 0, std::string(5000, 'y'));
    link.OnPartnerSync(300, 0, {});
    EXPECT_EQ(requests.log, (std::vector<std::string>{"by type /gone.wav"}));
    EXPECT_EQ(requests.opened.pi_TempFlags, 0u);
}

TEST_F(PartnersTest, PlayNoticesCarryPositionsOverSyncFXAndNeverEchoARequest)
{
    link.OnPartnerOpen(0, 50);
    // Drops the recorded answer to the announcement, so that only notices are counted.
    bus.sent.clear();
    SyncSettings.SyncFX = 2.0;
    NotifyPartnersPlayFrom(10000);
    NotifyPartnersStarted();
    ASSERT_EQ(bus.sent.size(), 2u);
    // 10000 divided by the factor 2.0 gives 5000.
    EXPECT_EQ(bus.sent[0], (Sent{50, PartnerMessage::Sync, PARTNER_PLAYFROM, 5000, {}}));
    EXPECT_EQ(bus.sent[1].wParam, PARTNER_STARTED);
    // While a request is handled the play notices stay home; each clears the mark.
    bus.sent.clear();
    PartnerLinkBusy = 1;
    NotifyPartnersCursor(300);
    EXPECT_TRUE(bus.sent.empty());
    // The mark holds back one notice only: the suppressed notice clears it, so the next one goes
    // out.
    EXPECT_EQ(PartnerLinkBusy, 0);
    NotifyPartnersCursor(301);
    // 301 / 2.0 is 150.5 and goes out as 150.
    EXPECT_EQ(bus.sent.back().lParam, 150);
    // The mixer notice: (c << 24) + (b << 16) + a, sent even while busy.
    PartnerLinkBusy = 1;
    NotifyPartnersMidiCC(249, 3, 10);
    // The third argument takes the top byte: 167772160 + 196608 + 249 = 167969017.
    EXPECT_EQ(bus.sent.back().lParam, (10 << 24) + (3 << 16) + 249);
    EXPECT_EQ(PartnerLinkBusy, 0);
}

// A recording without playback sends its own start position and start; one that plays along
// leaves both to the playback's start; a partner's request keeps back the pair.
TEST_F(PartnersTest, RecordingStartSendsPositionAndStartedOnce)
{
    link.OnPartnerOpen(0, 50);
    SyncSettings.SyncFX = 2.0;
    struct Case {
        const char* what;
        const ProjektInfo* project;
        bool playsAlong, busy;
        std::vector<int64_t> codes;
        int64_t position;
    };
    const Case cases[] = {
        {"alone at 10 s", &wave, false, false, {PARTNER_PLAYFROM, PARTNER_STARTED}, 5000},
        {"without a project", nullptr, false, false, {PARTNER_PLAYFROM, PARTNER_STARTED}, 0},
        {"with playback", &wave, true, false, {}, 0},
        {"during a partner's request", &wave, false, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bus.sent.clear();
        PartnerLinkBusy = c.busy ? 1 : 0;
        // The same 10000 is passed in every row; without a project the position sent is 0 instead
        // of 5000.
        NotifyPartnersRecordStart(c.project, 10000, c.playsAlong);
        std::vector<int64_t> codes;
        for (const Sent& s : bus.sent)
            codes.push_back(s.wParam);
        EXPECT_EQ(codes, c.codes);
        // Rows that expect silence have no first message to look at.
        if (!bus.sent.empty())
            EXPECT_EQ(bus.sent[0].lParam, c.position);
        EXPECT_EQ(PartnerLinkBusy, 0);
    }
}

TEST_F(PartnersTest, FileNoticesCarryThePathAndTheLastOneIsKeptUntilReleased)
{
    link.OnPartnerOpen(0, 50);
    bus.sent.clear();
    NotifyPartnersHdSaved("/p/a.wav");
    NotifyPartnersRamClosed("/p/b.rap");
    EXPECT_EQ(bus.sent, (std::vector<Sent>{{50, PartnerMessage::Sync, PARTNER_HDSAVED, 0, "/p/a.wav"},
                                           {50, PartnerMessage::Sync, PARTNER_RAMCLOSED, 0, "/p/b.rap"}}));
    // Only the latest path is held; the second notice replaced the first one's.
    EXPECT_EQ(link.FileSent(), "/p/b.rap");
    PartnerLinkBusy = 1;
    ReleasePartnerFileAtom();
    // A release during a request keeps the path and just clears the mark; it takes the next
    // release to drop it.
    EXPECT_EQ(link.FileSent(), "/p/b.rap");
    EXPECT_EQ(PartnerLinkBusy, 0);
    ReleasePartnerFileAtom();
    EXPECT_EQ(link.FileSent(), "");
    // A name that cannot be carried is not sent.
    bus.sent.clear();
    // The notice is left out altogether, not sent with a shortened or empty path.
    NotifyPartnersHdClosed(std::string(300, 'z').c_str());
    EXPECT_TRUE(bus.sent.empty());
}

} // namespace
