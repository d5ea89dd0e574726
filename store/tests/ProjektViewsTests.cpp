// What the store tells the windows (the project views) and the libraries that take part in a
// project's life (the participants): creating, deleting, opening a project file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/Export.h"
#include "store/ProjektFile.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/testing/ConvTestSupport.h"
#include "store/testing/RecordingParticipant.h"
#include "store/testing/RecordingViews.h"

namespace {

namespace fs = std::filesystem;

// Both recorders are registered for the length of each test, so a test only has to act on projects
// and then read back what was recorded.
class ProjektViewsTest : public StoreTempTest {
protected:
    RecordingProjektViews views;
    // Declared after the recorder it refers to: members are destroyed in reverse order, so the
    // registration ends while the recorder still exists. The same holds for the participant pair
    // below.
    ScopedProjektViews useViews{views};
    RecordingParticipant part;
    ScopedProjektParticipant takePart{&part};

    // The request starts zeroed, so any field not set here goes in as zero. The number of tracks
    // travels in np_Count, and the tests read it back from the finished project as pi_Mode.
    ProjektInfo* MakeVip(const char* name, int32_t tracks, uint32_t flags = MEM_RAM)
    {
        NewProjektInfo r{};
        r.np_Length = 1000;
        r.np_Bits = 16;
        r.np_Flags = flags;
        r.np_Count = tracks;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_VIP;
        r.np_SampleRate = 44100;
        r.np_PPQ = 384;
        r.np_Tempo = 120.0;
        return CreateProjekt(&r);
    }
};

// A participant that checks the records are whole when it is told.
struct TrackCounter : ProjektParticipant {
    // Each entry is pi_Mode as it stood during the call, in call order, so the lists show both the
    // sequence and the state of the record at that moment.
    std::vector<int32_t> created, deleting;
    const char* ParticipantName() const override { return "track counter"; }
    void ProjektCreated(ProjektInfo* p) override { created.push_back(p->pi_Mode); }
    void ProjektDeleting(ProjektInfo* p) override { deleting.push_back(p->pi_Mode); }
};

TEST_F(ProjektViewsTest, ParticipantsHearOfANewProjectWithItsTracksAndOfItsDeletionBeforeTheyGo)
{
    TrackCounter counter;
    // The second participant: the fixture has already registered its own recorder, which is why
    // the count further down is 2.
    ScopedProjektParticipant count{&counter};
    ProjektInfo* vip = MakeVip("Three.VIP", 3);
    ProjektInfo* wave = MakeWave("One.RAP", MEM_RAM, 1, 100, 16);
    ASSERT_TRUE(vip && wave);
    EXPECT_EQ(counter.created, (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(part.Count("ProjektCreated", vip), 1);
    DeleteProjekt(wave);
    DeleteProjekt(vip);
    // The wave project is deleted first, so its single channel comes before the three tracks of
    // the VIP.
    EXPECT_EQ(counter.deleting, (std::vector<int32_t>{1, 3})) << "every track still there";
    // The whole list is compared, so one extra or missing notification fails here even if the
    // counts per project are right.
    EXPECT_EQ(part.Names(), (std::vector<std::string>{"ProjektCreated", "ProjektCreated", "ProjektDeleting",
                                                      "ProjektDeleting"}));
    // Unregistered, a participant hears nothing more.
    const size_t heard = counter.created.size();
    {
        // The counter is now registered by two scoped objects and one direct call, yet is held
        // once. When this inner scope ends, that one entry goes, although the outer registration
        // object is still alive.
        ScopedProjektParticipant again{&counter};
        RegisterProjektParticipant(&counter); // twice is once
        EXPECT_EQ(ProjektParticipantCount(), 2);
    }
    DeleteProjekt(MakeWave("Two.RAP", MEM_RAM, 1, 100, 16));
    EXPECT_EQ(counter.created.size(), heard);
}

TEST_F(ProjektViewsTest, ANewHardDiskProjectWritesItsFileAndTheTitleFollows)
{
    ProjektInfo* hd = MakeWave("Take.HDP", MEM_HD, 1, 100, 16);
    ASSERT_NE(hd, nullptr);
    EXPECT_TRUE(fs::exists(PathOf("Take.HDP")));
    // Writing the new file leaves no unsaved changes counted against the project.
    EXPECT_EQ(hd->pi_Changes, 0);
    EXPECT_EQ(views.Count("TitleChanged", hd), 1);
    // A RAM project has no file of its own until it is saved.
    ProjektInfo* ram = MakeWave("Take.RAP", MEM_RAM, 1, 100, 16);
    ASSERT_NE(ram, nullptr);
    EXPECT_FALSE(fs::exists(PathOf("Take.RAP")));
    EXPECT_EQ(views.Count("TitleChanged", ram), 0);
    DeleteProjekt(ram);
    DeleteProjekt(hd);
}

TEST_F(ProjektViewsTest, AnOpenedProjectFileIsRecentShownOnTopCurrentAndRenumbered)
{
    ProjektInfo* vip = MakeVip("Song.VIP", 2);
    ASSERT_NE(vip, nullptr);
    ASSERT_EQ(SaveProjektFile(vip, PathOf("Song.VIP").c_str(), 0, 1), 1);
    DeleteProjekt(vip);
    // Creating, saving and deleting have filled the recorders. They are emptied so that the checks
    // below see only the opening, even if the new record should get the address of the deleted
    // one.
    views.Clear();
    part.steps.clear();

    ProjektInfo* opened = OpenProjektFile(PathOf("Song.VIP").c_str(), 1);
    ASSERT_NE(opened, nullptr) << ui.LastText();
    // An exact match: the path is reported once, spelled as it was passed to the open call.
    EXPECT_EQ(views.recentFiles, (std::vector<std::string>{PathOf("Song.VIP")}));
    EXPECT_GE(views.Count("BringToTop", opened), 1);
    EXPECT_EQ(part.Count("ProjektOpened", opened), 1);
    EXPECT_GE(part.Count("MarkersChanged", opened), 1) << "the CD markers are numbered anew";
    DeleteProjekt(opened);
}

TEST_F(ProjektViewsTest, WithoutWindowsAProjectIsMadeAndClosedOnItsRecords)
{
    // This one is not registered; the test calls it directly, while the fixture's recorder stays
    // the registered one.
    RecordingProjektViews none; // the defaults behind the recording
    NewProjektInfo r{};
    r.np_Length = 10;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 1;
    r.np_Name = "Plain.RAP";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_WAVE;
    r.np_SampleRate = 44100;
    ProjektInfo* p = none.CreateProjektWindow(&r);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GlobalNewProjekt, nullptr) << "the request is no longer pointed at";
    EXPECT_EQ(p->pi_Window, nullptr);
    none.CloseProjekt(p);
    // The system list is empty again, so closing has taken the project out and p must not be used
    // from here on.
    EXPECT_EQ(ListFirst<ProjektInfo>(&SysBase->sb_Projekts), nullptr);
    EXPECT_EQ(none.Count("CloseProjekt"), 1);
}

} // namespace
