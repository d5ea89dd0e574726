// Long random sequences of object operations, timeline edits and undo steps on a VIP; after
// every step all object invariants hold and every source's lock count equals the objects that
// use it (undo snapshots included).
#include <random>
#include <string>

#include "edit/Curves.h"
#include "edit/ObjectOps.h"
#include "edit/PositionUpdate.h"
#include "edit/RangesMarkers.h"
#include "edit/testing/VipFixture.h"
#include "store/SampleOps.h"

namespace {

// Drives a VIP through long random mixes of object operations, timeline edits, stored markers and
// undo steps, and checks the fixture's invariants after each one. Step picks one operation and
// returns its name, RandomRange and RandomObject supply its input, and the test body loops over
// Step and CheckVipInvariants. All choices come from one generator seeded by the test parameter,
// so a failing seed replays the same sequence in the same build. Adding, removing or reordering a
// Rand call changes every later step of every seed.
class RandomObjectOpsTest : public VipFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    std::mt19937 rng{GetParam()};

    // Both bounds can come up, so an index into n items needs n - 1 as the upper bound, and lo
    // must not exceed hi.
    int32_t Rand(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }
    // Rand gives 0 to 99, so Chance(40) holds for the 40 values 0 to 39.
    bool Chance(int percent) { return Rand(0, 99) < percent; }

    void RandomObject(ProjektInfo* p, int32_t track)
    {
        const int32_t length = Rand(10, 20000);
        const int32_t start = Rand(0, 400000);
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        // The assertion only leaves this helper, which is why it returns void.
        ASSERT_TRUE(o);
        // The object counts as a user of its source, so it takes a lock of its own. Without it the
        // lock count would no longer match the number of objects.
        o->pl_Sample = LockSample(Source());
        o->pl_Projekt = wave;
        o->pl_SrcStart = Rand(0, kWaveLength - length);
        o->pl_SrcEnd = o->pl_SrcStart + length;
        o->pl_Start = start;
        o->pl_End = start + length;
        // The two fades together never exceed the object. With length 100 the fade-in is at most
        // 50, and a fade-in of 30 leaves at most 70 for the fade-out.
        o->pl_FadeIn = Rand(0, length / 2);
        o->pl_FadeOut = Rand(0, length - o->pl_FadeIn);
        o->pl_ObjFlags = Chance(40) ? uint32_t(OBJ_SELECTED) : 0u;
        // The object goes in last, when its position and all other fields are set.
        InsertObjectSorted(o, GetProjektSample(p, track));
    }
    int32_t ObjectCount()
    {
        int32_t n = 0;
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
            n += t->si_ObjectCount;
        return n;
    }
    void RandomRange()
    {
        const int32_t a = Rand(0, 450000);
        // One range in four is empty, so the operations also meet a bare cursor position.
        const int32_t b = Chance(25) ? a : a + Rand(1, 60000);
        // A first track of -1 stands for all tracks and then goes with a last track of -1.
        // Otherwise the last track is drawn from first to 3, so it never lies before the first.
        const int32_t first = Chance(30) ? -1 : Rand(0, 3);
        SetRange(vip, a, b, first, first < 0 ? -1 : Rand(first, 3));
    }

    // One random step; returns its name for the failure message.
    std::string Step()
    {
        // The draw is 0 to 21, so the default case takes only 21 and comes up as often as each
        // numbered one.
        switch (Rand(0, 21)) {
        case 0: RandomRange(); SelectObjectsInRange(vip); return "select in range";
        case 1: InvertObjectSelection(vip); return "invert";
        case 2:
            RandomRange();
            // Splitting and duplicating multiply objects, so both pause above a limit. The new
            // range stays set even when the split is skipped.
            if (ObjectCount() < 120)
                SplitObjects(vip);
            return "split";
        case 3:
            if (ObjectCount() < 80)
                DuplicateSelectedObjects(vip);
            return "duplicate";
        case 4:
            // With 40 objects or fewer only one delete in five goes through, which keeps enough
            // objects for the other operations.
            if (ObjectCount() > 40 || Chance(20))
                DeleteObjects(vip, 1);
            return "delete selected";
        case 5: LockSelectedObjects(vip); return "lock";
        case 6: UnlockSelectedObjects(vip); return "unlock";
        case 7: GroupSelectedObjects(vip); return "group";
        case 8: UngroupSelectedObjects(vip); return "ungroup";
        // The number may belong to no object at all, so selecting a missing group is exercised
        // too.
        case 9: SelectGroup(vip, Rand(0, 6)); return "select group";
        case 10: RandomRange(); TrimObjectsToRange(vip); return "trim";
        case 11: RandomRange(); SetHotspot(vip); return "hotspot";
        case 12: ApplyObjectColor(vip, Rand(0, 1), uint32_t(Rand(0, 0xFFFFFF))); return "colour";
        case 13: SetSelectedObjectsName(vip, "Take"); return "name";
        case 14: UndoProjekt(vip); return "undo";
        case 15: RedoProjekt(vip); return "redo";
        case 16: {
            const int32_t p = Rand(0, 450000);
            SplitObjectsAtPosition(vip, GetProjektSample(vip, Rand(0, 3)), p);
            // Split and renumbering form one step, so the invariants are looked at only after the
            // new groups have their final numbers.
            RenumberNewGroups(vip);
            return "split all at a position";
        }
        case 17: {
            const int32_t p = Rand(0, 450000);
            ApplyDefaultCrossfadesAt(vip, GetProjektSample(vip, Rand(0, 3)), p);
            return "crossfades at a position";
        }
        case 18: {
            // A timeline edit: ranges, markers, views and curves follow.
            const int32_t old = vip->pi_Length;
            const int32_t kind = Rand(1, 6);
            const int32_t a = Rand(0, old);
            // Limiting b to the old length keeps a <= b <= old, so a delete cannot give a negative
            // length. With old 100000, a 80000 and a draw of 50000, b is 100000 and a delete
            // leaves 80000.
            const int32_t b = std::min(old, a + Rand(0, 50000));
            int32_t length = old;
            double factor = 1.0;
            switch (kind) {
            case EDIT_DELETE: length = old - (b - a); break;
            case EDIT_INSERT: length = old + (b - a); break;
            case EDIT_KEEP: length = b - a; break;
            case EDIT_HALVE: length = old / 2; break;
            // Doubling stops at 2000000, so 1500000 becomes 2000000 instead of 3000000.
            case EDIT_DOUBLE: length = std::min(old * 2, 2000000); break;
            // The factor runs from 0.50 to 1.50: a draw of 25 gives 0.75, and a length of 100000
            // becomes 75000.
            default: factor = 0.5 + Rand(0, 100) / 100.0; length = int32_t(old * factor); break;
            }
            // Objects are not moved by the position update: the VIP keeps room for them.
            vip->pi_Length = std::max(length, GetVipEnd(vip));
            // The length saved before pi_Length was overwritten goes in here, because positions
            // are converted from the old timeline.
            UpdatePositionsAfterEdit(vip, old, a, b, kind, factor, 1);
            return "timeline edit " + std::to_string(kind);
        }
        case 19: {
            RandomRange();
            // Numbers stop at 10 because higher ones ask for a name in a dialog. An empty range is
            // not stored, since StoreRange answers that with a message box.
            if (Chance(50))
                StoreMarker(vip, Rand(1, 10), 0);
            else if (vip->pi_RangeInfo.ri_Left != vip->pi_RangeInfo.ri_Right)
                StoreRange(vip, Rand(1, 10));
            return "store marker or range";
        }
        case 20: {
            SampleInfo* t = GetProjektSample(vip, Rand(0, 3));
            InsertRubberBandPoint(t, Rand(0, 450000), Rand(-32768, 32767), Chance(50) ? 1 : 0, Rand(0, 1), 1);
            // The shift reaches 1000 to the left, so a selected point near the start can be asked
            // to go below 0.
            MoveSelectedCurvePoints(vip, Rand(-1000, 1000), Rand(-100, 100));
            return "curve points";
        }
        default:
            // The crossfade settings change with each new object and stay in force for the steps
            // that follow.
            vip->pi_AutoFades = Chance(70) ? 1 : 0;
            Settings.CrossFadeTime = Rand(0, 60);
            RandomObject(vip, Rand(0, 3));
            return "new object";
        }
    }
};

TEST_P(RandomObjectOpsTest, EveryInvariantHoldsAfterEveryStep)
{
    // Another VIP holds groups the operations must not reuse.
    ProjektInfo* other = MakeVip("Other.VIP", 1);
    for (int i = 0; i < 4; ++i)
        RandomObject(other, 0);
    // The four objects get groups 1 to 4, so low numbers are taken before the VIP under test forms
    // its first group.
    uint16_t group = 1;
    for (PlayListEntry* o : ListItems<PlayListEntry>(GetProjektSample(other, 0)->si_Objects))
        o->pl_Group = group++;
    vip->pi_AutoFades = 1;
    Settings.CrossFadeTime = 35;
    for (int i = 0; i < 12; ++i)
        RandomObject(vip, Rand(0, 3));
    RenumberNewGroups(vip);
    // The start state is checked by itself, so a later failure can be put down to a step and not
    // to the set-up.
    ASSERT_EQ(CheckVipInvariants(), "");

    for (int step = 0; step < 1500; ++step) {
        const std::string what = Step();
        const std::string broken = CheckVipInvariants();
        // The run stops at the first broken step, because later ones would only build on the
        // damage. Step number, operation and seed together are enough to replay it.
        ASSERT_EQ(broken, "") << "after step " << step << " (" << what << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomObjectOpsTest, ::testing::Values(1u, 3u, 11u, 17u, 4711u));

} // namespace
