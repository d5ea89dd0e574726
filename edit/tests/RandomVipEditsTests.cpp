// Long random sequences of the edits a user makes by hand on a VIP (range and clipboard edits,
// whole-track edits, object clipboard, keyboard nudges, undo and redo), through the same
// functions the keys and the mouse call. After every step every object invariant holds; now and
// then a cut followed by a paste at the same place and two undo steps must give back the VIP's
// project file byte for byte.
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "edit/ObjectDrag.h"
#include "edit/ObjectNudge.h"
#include "edit/ObjectOps.h"
#include "edit/VipRangeEdits.h"
#include "edit/testing/VipFixture.h"
#include "store/ProjektFile.h"
#include "store/SampleOps.h"

namespace {

// Plays random hand edits on a VIP: range and track clipboard edits, object clipboard, nudges,
// mouse drags, undo and redo. Step picks an edit and returns its name, Drag imitates press, move
// and release, and the test body checks the invariants after each step. Every 250 steps
// CheckCutPasteRoundTrip saves the VIP, cuts, pastes, undoes both and compares the two file images
// through FirstDifference. Tracks come and go during a run, so the helpers ask TrackCount for
// valid indexes each time.
class RandomVipEditsTest : public VipFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    std::mt19937 rng{GetParam()};

    int32_t Rand(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }
    bool Chance(int percent) { return Rand(0, 99) < percent; }

    int32_t TrackCount()
    {
        int32_t n = 0;
        // The tracks are counted by walking the list, and the cast only keeps the unused loop
        // variable from raising a warning.
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
            (void)t;
            ++n;
        }
        return n;
    }
    int32_t ObjectCount()
    {
        int32_t n = 0;
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples))
            n += t->si_ObjectCount;
        return n;
    }
    void RandomObject(int32_t track)
    {
        const int32_t length = Rand(10, 20000);
        const int32_t start = Rand(0, 300000);
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        ASSERT_TRUE(o);
        o->pl_Sample = LockSample(Source());
        o->pl_Projekt = wave;
        o->pl_SrcStart = Rand(0, kWaveLength - length);
        o->pl_SrcEnd = o->pl_SrcStart + length;
        o->pl_Start = start;
        o->pl_End = start + length;
        o->pl_FadeIn = Rand(0, length / 2);
        o->pl_FadeOut = Rand(0, length - o->pl_FadeIn);
        o->pl_ObjFlags = Chance(40) ? uint32_t(OBJ_SELECTED) : 0u;
        // One object in five starts in a group from 1 to 5, so several objects can share a group
        // from the beginning.
        o->pl_Group = Chance(20) ? uint16_t(Rand(1, 5)) : 0;
        InsertObjectSorted(o, GetProjektSample(vip, track));
    }
    void RandomRange()
    {
        const int32_t count = TrackCount();
        const int32_t a = Rand(0, 350000);
        const int32_t b = Chance(10) ? a : a + Rand(1, 60000);
        // Needs at least one track, as otherwise the upper bound would fall below 0. The last
        // track is drawn from first onwards, so the span is never reversed.
        const int32_t first = Rand(0, count - 1);
        SetRange(vip, a, b, first, Rand(first, count - 1));
    }
    std::vector<char> FileImage()
    {
        // One file per process: the seeds run side by side as separate tests.
        const std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/random_vip_edit_" +
                                 std::to_string(getpid()) + ".VIP";
        // Each call overwrites the same file, so both images of a round trip come from the same
        // path and the path cannot explain a difference.
        EXPECT_EQ(SaveProjektFile(vip, path.c_str(), 1, 0), 1);
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // A press on a random object (its body or a handle), a few mouse steps, the release: the
    // calls the view makes.
    std::string Drag()
    {
        const int32_t track = Rand(0, TrackCount() - 1);
        SampleInfo* t = GetProjektSample(vip, track);
        // An empty track has nothing to press on, and Rand would get -1 as its upper bound.
        if (!t || t->si_ObjectCount == 0)
            return "drag of nothing";
        int32_t k = Rand(0, t->si_ObjectCount - 1);
        PlayListEntry* o = nullptr;
        for (PlayListEntry* e : ListItems<PlayListEntry>(t->si_Objects))
            if (k-- == 0)
                o = e;
        TrackSectionView view{};
        // 4000 pixels for 400000 samples make 100 samples per pixel, which is the divisor used for
        // x below.
        view.tsv_Width = 4000;
        view.tsv_Height = 100;
        view.tsv_LastSample = 400000;
        view.tsv_TopValue = 32767;
        view.tsv_BottomValue = -32768;
        // The press lands on the middle of the object: one from 20000 to 30000 has its middle at
        // 25000, which is pixel 250.
        const int32_t x = (o->pl_Start + (o->pl_End - o->pl_Start) / 2) / 100;
        // Seven presses in ten go to the lower part of the track, the rest anywhere over its
        // height.
        const int32_t y = Chance(30) ? Rand(0, 99) : Rand(60, 99);
        const uint32_t keys = DRAG_KEY_LBUTTON | (Chance(15) ? DRAG_KEY_CONTROL : 0u) | (Chance(10) ? DRAG_KEY_SHIFT : 0u);
        BeginObjectDragAt(vip, &view, track, x, y, keys);
        // The mode is noted right after the press, while the drag is running, because the step
        // name needs it after the release.
        const int32_t mode = ObjectDrag.mode;
        for (int i = Rand(1, 4); i > 0; --i) {
            // Each move is measured from the press, not from the last move. It reaches at most 300
            // pixels, or 30000 samples, to either side, and x is held at 0 or above.
            DragObjectsAt(vip, &view, Rand(0, TrackCount() - 1), std::max(0, x + Rand(-300, 300)), Rand(0, 99), keys);
            // The objects must be valid during the drag too, not just after the release. On a
            // break the drag is left open, so the check after the step meets the same state and
            // the returned text shows up in its message.
            const std::string broken = CheckVipInvariants();
            if (!broken.empty())
                return "drag step (mode " + std::to_string(mode) + "): " + broken;
        }
        EndObjectDragAt(vip, keys);
        return "drag mode " + std::to_string(mode);
    }

    std::string Step()
    {
        // Two of the twenty values lead to Drag, so about one step in ten is a whole mouse drag.
        // Only 17 reaches the default case.
        switch (Rand(0, 19)) {
        case 18:
        case 19: return Drag();
        case 0: RandomRange(); CopyVipRangeToClip(vip, 0); return "copy";
        case 1: RandomRange(); CutVipRangeToClip(vip, 0, Rand(0, 1)); return "cut";
        case 2: RandomRange(); DeleteVipRange(vip, 0, 1); return "delete";
        case 3: RandomRange(); DeleteVipRange(vip, 0, 0); return "silence";
        case 4:
            RandomRange();
            // The edits that add objects are skipped from a fixed count on, so that 2000 steps
            // with a full check each stay affordable. The random range is set even when the edit
            // is skipped.
            if (ObjectCount() < 150)
                PasteVipClip(vip, 0, 1);
            return "paste";
        case 5:
            RandomRange();
            if (ObjectCount() < 150)
                PasteVipClip(vip, 0, 0);
            return "overwrite";
        case 6:
            RandomRange();
            // Tracks are cut only while there are more than three and added only while there are
            // fewer than ten, which holds the count in a workable band.
            if (TrackCount() > 3)
                CutVipRangeToClip(vip, 1, 1);
            return "cut tracks";
        case 7:
            RandomRange();
            if (TrackCount() < 10 && ObjectCount() < 150)
                PasteVipClip(vip, 1, 1);
            return "paste tracks";
        case 8:
            RandomRange();
            if (TrackCount() < 10 && ObjectCount() < 150)
                InsertTracks(vip, Rand(0, 1), Rand(0, 1));
            return "insert tracks";
        case 9: CopyObjectsToClip(vip); return "copy objects";
        case 10: CutObjectsToClip(vip); return "cut objects";
        case 11:
            RandomRange();
            if (ObjectCount() < 150)
                PasteObjects(vip);
            return "paste objects";
        case 12: UndoProjekt(vip); return "undo";
        case 13: RedoProjekt(vip); return "redo";
        case 14: RandomRange(); SelectObjectsInRange(vip); return "select";
        case 15: {
            static constexpr int32_t kKinds[] = {33384, 33385, 33386, 33387, 33388, 33389, 33390, 33391,
                                                 33392, 33393, 33408, 33409, 33415, 33416, 33419, 33420,
                                                 33421, 33422, 33427, 33428, 33431, 33432};
            // The command numbers have gaps, so an index into the table is drawn instead of a
            // number. The table has 22 entries and Rand includes its upper bound, so the index
            // runs from 0 to 21.
            const int32_t kind = kKinds[Rand(0, int32_t(std::size(kKinds)) - 1)];
            NudgeObjects(vip, kind, Rand(0, 1));
            return "nudge " + std::to_string(kind);
        }
        case 16:
            // This step changes no object itself; the edits after it run under the new settings.
            vip->pi_AutoFades = Chance(60) ? 1 : 0;
            Settings.CrossFadeTime = Rand(0, 40);
            return "crossfade setting";
        default:
            if (ObjectCount() < 120)
                RandomObject(Rand(0, TrackCount() - 1));
            return "new object";
        }
    }

    // The first byte at which the images differ, or their size; the save time the file carries
    // (a 32-bit count of seconds) may differ.
    static size_t FirstDifference(const std::vector<char>& a, const std::vector<char>& b)
    {
        const int64_t now = int64_t(std::time(nullptr));
        auto word = [](const std::vector<char>& v, size_t at) {
            uint32_t w = 0;
            // The four bytes can start at any offset, so they are copied out instead of read
            // through a cast pointer. Widening to 64 bits keeps the subtractions below from
            // overflowing.
            std::memcpy(&w, v.data() + at, 4);
            return int64_t(int32_t(w));
        };
        // b is indexed up to the size of a, so both images must have the same length. The caller
        // asserts that first.
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] == b[i])
                continue;
            bool saveTime = false;
            // The differing byte can be any of the four bytes of the time, so each word covering
            // it is tried: for i = 10 the starts 7 to 10, for i = 1 only 0 and 1.
            for (size_t s = i >= 3 ? i - 3 : 0; s <= i && s + 4 <= a.size() && !saveTime; ++s)
                saveTime = std::abs(word(a, s) - now) < 3600 && std::abs(word(b, s) - now) < 3600;
            if (!saveTime)
                return i;
        }
        return a.size();
    }

    // Cut and paste at the same place, then two undo steps: the file image is as before.
    void CheckCutPasteRoundTrip(int step)
    {
        RandomRange();
        // An empty range gives the cut nothing to take, so the round trip is left out this time.
        if (vip->pi_RangeInfo.ri_Left == vip->pi_RangeInfo.ri_Right)
            return;
        // The undo step is taken before the first image, so whatever this call changes in the VIP
        // is already part of the comparison.
        CreateUndoProjekt(vip, IdsUndoRangeDelete);
        const RangeInfo range = vip->pi_RangeInfo;
        const std::vector<char> before = FileImage();
        ASSERT_EQ(CutVipRangeToClip(vip, 0, 1), 1);
        // The range from before the cut is restored and then shrunk to its left edge: 1000 to 5000
        // becomes a cursor at 1000 on the same tracks, where the material came from.
        vip->pi_RangeInfo = range;
        vip->pi_RangeInfo.ri_Right = range.ri_Left;
        ASSERT_EQ(PasteVipClip(vip, 0, 1), 1);
        ASSERT_EQ(CheckVipInvariants(), "");
        // The first undo takes back the paste, the second the cut.
        UndoProjekt(vip);
        UndoProjekt(vip);
        ASSERT_EQ(CheckVipInvariants(), "");
        const std::vector<char> after = FileImage();
        ASSERT_EQ(after.size(), before.size()) << "after step " << step;
        const size_t at = FirstDifference(before, after);
        // A differing byte fails the test but lets the run go on, whereas the assertions above end
        // it through the caller.
        EXPECT_EQ(at, after.size()) << "after step " << step << ": the files differ from byte " << at;
    }
};

TEST_P(RandomVipEditsTest, EveryInvariantHoldsAndCutPasteUndoRestoresTheFile)
{
    Settings.CrossFadeTime = 20;
    for (int i = 0; i < 16; ++i)
        RandomObject(Rand(0, 3));
    RenumberNewGroups(vip);
    ASSERT_EQ(CheckVipInvariants(), "");
    for (int step = 0; step < 2000; ++step) {
        const std::string what = Step();
        ASSERT_EQ(CheckVipInvariants(), "") << "after step " << step << " (" << what << ")";
        // True at steps 249, 499 and so on up to 1999, which makes eight round trips per seed.
        if (step % 250 == 249) {
            CheckCutPasteRoundTrip(step);
            // A failed assertion only leaves the helper it stands in, so the loop has to ask for
            // it and stop by itself.
            if (HasFatalFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomVipEditsTest, ::testing::Values(2u, 5u, 14u, 16u, 21u, 4242u));

} // namespace
