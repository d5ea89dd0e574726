// What the VIP mix asks of the recorder: the punch rule silences an armed track strictly
// between the punch markers (not while a play-started recording runs without a manual punch),
// and the live-input ring hands the mix one recorded buffer per mixed buffer until it is empty.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/record/InputUnits.h"
#include "engine/record/RecordWrite.h"
#include "engine/play/Units.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/RecordCopy.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/testing/StoreFixture.h"

namespace {

// Tests two questions the mix puts to the recorder, using a real project from the store and one
// recording unit set up by hand. The unit in AIUTable is tied to the project through ru_Vip, and
// the tracks to the unit through their device number. Results also depend on the shared Settings
// and SysBase state, so each test sets Settings.Flags itself before it asks.
constexpr int32_t Device = 3;

class RecordMixTest : public StoreFixture {
protected:
    ProjektInfo* vip = nullptr;
    SampleInfo* armed = nullptr;
    SampleInfo* other = nullptr;

    void SetUp() override
    {
        // The base class comes first, as the project below is created in the folder it provides.
        StoreFixture::SetUp();
        NewProjektInfo r{};
        r.np_Length = 100000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 2;
        r.np_Name = "Punch.VIP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_VIP;
        r.np_SampleRate = 44100;
        vip = CreateProjekt(&r);
        ASSERT_NE(vip, nullptr);
        armed = GetProjektSample(vip, 0);
        other = GetProjektSample(vip, 1);
        // Both tracks use the same device, so this flag is what sets the armed track apart from
        // the other in the punch test.
        armed->si_TrackFlags |= 0x100;
        armed->si_RecordDevice = Device;
        other->si_RecordDevice = Device;
        for (int32_t i = 0; i < AIUCount; ++i) {
            AIUTable[i] = RU{};
            AIUTable[i].ru_Unit = i;
        }
        RU& u = AIUTable[Device];
        u.ru_First = 1;
        u.ru_Vip = vip;
        u.ru_RangeLeft = 0;
        u.ru_RangeRight = 100000;
        // The unit's own punch positions stay at -1, while the two cursor entries in the project
        // mark 1000 and 5000.
        u.ru_PunchIn = u.ru_PunchOut = -1;
        Marker("PI", 1000, CURSOR_PUNCHIN);
        Marker("PO", 5000, CURSOR_PUNCHOUT);
        SysBase->sb_PunchState = 2;
        Settings.BufferNumber = 4;
    }
    void TearDown() override
    {
        // The units live in a global table and hold a pointer to the project, so they are reset
        // before the base class takes the store down.
        for (int32_t i = 0; i < AIUCount; ++i) {
            AIUTable[i] = RU{};
            AIUTable[i].ru_Unit = i;
        }
        StoreFixture::TearDown();
    }
    void Marker(const char* name, int32_t at, uint32_t flags)
    {
        // Start and end are the same position, which makes the entry a point and not a range. The
        // flag then turns it into a punch marker.
        const RangeEntryDesc d{at, at, 0, 0, name};
        PlayListEntry* m = NewCursorEntry(vip, &d);
        ASSERT_NE(m, nullptr);
        m->pl_Flags |= flags;
    }
};

TEST_F(RecordMixTest, PunchRuleSilencesOnlyBetweenTheMarkers)
{
    Settings.Flags = RECFLAG_PUNCH_IN;
    EXPECT_EQ(GetRecordUnitForProject(vip), &AIUTable[Device]);
    // The arguments are start and length: 2000 to 2500 lies wholly between the markers, while 500
    // to 1500 and 4800 to 5200 each cross one of them and are not silenced.
    EXPECT_TRUE(PunchSilencesStretch(vip, armed, 2000, 500));
    EXPECT_FALSE(PunchSilencesStretch(vip, armed, 500, 1000));  // reaches before the punch-in
    EXPECT_FALSE(PunchSilencesStretch(vip, armed, 4800, 400));  // reaches past the punch-out
    EXPECT_FALSE(PunchSilencesStretch(vip, other, 2000, 500));  // not armed
    // The stretch that was silenced before is asked for again with one condition changed at a
    // time: first the punch state, then the flag.
    SysBase->sb_PunchState = 1;
    EXPECT_FALSE(PunchSilencesStretch(vip, armed, 2000, 500));
    SysBase->sb_PunchState = 2;
    Settings.Flags = 0;
    EXPECT_FALSE(PunchSilencesStretch(vip, armed, 2000, 500));
}

TEST_F(RecordMixTest, LiveInputRingHandsOutOneBufferPerMix)
{
    Settings.Flags = RECFLAG_LIVE_INPUT;
    uint8_t a[16] = {}, b[16] = {};
    RU& u = AIUTable[Device];
    u.ru_LiveRing[0] = a;
    u.ru_LiveRing[1] = b;
    // Two buffers are waiting: the write count is 2 and the read count 0. Each call takes one, and
    // once the counts are equal the current buffer becomes null and the read count stays at 2.
    u.ru_LiveWrite = 2;
    u.ru_LiveRead = 0;
    AdvanceLiveInput(vip, 0);
    EXPECT_EQ(u.ru_LiveCurrent, a);
    AdvanceLiveInput(vip, 0);
    EXPECT_EQ(u.ru_LiveCurrent, b);
    AdvanceLiveInput(vip, 0);
    EXPECT_EQ(u.ru_LiveCurrent, nullptr);
    EXPECT_EQ(u.ru_LiveRead, 2);
    // The slots point to arrays on this test's stack, while the table lives on, so they are
    // cleared before the arrays go.
    u.ru_LiveRing[0] = u.ru_LiveRing[1] = nullptr;
}

} // namespace
