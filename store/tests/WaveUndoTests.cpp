// Wave undo: undo copies, the depth cap, and undo/redo of deletes, inserts and
// replaces checked against a plain array model.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "store/testing/StoreFixture.h"
#include "store/Settings.h"
#include "store/Internal.h"
#include "store/Lookup.h"
#include "store/Projekt.h"
#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/PlayList.h"
#include "store/VPointer.h"
#include "store/WaveUndo.h"

namespace {

using Channel = std::vector<int32_t>;  // raw element values (float bits for 32-bit)

// Shared helpers for comparing a project with a plain array model. A test saves the range it is
// about to change with SaveUndoRange, rewrites the channels through SetAll, and after UndoLastEdit
// or RedoLastEdit compares them with ExpectModel. The save has to come first, because SetAll
// overwrites the samples the copy is taken from.
class WaveUndoTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // Value 3 turns wave undo on; with 1, SaveUndoRange gives no copy, as a test below checks.
        // The 100 levels keep the depth cap out of the way of tests that don't lower it.
        Settings.UndoFlags = 3;
        Settings.PhysicalUndoLevels = 100;
    }

    ProjektInfo* Make(const char* name, uint32_t flags, int32_t channels, int32_t length, int32_t bits)
    {
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = bits;
        r.np_Flags = flags;
        r.np_Count = channels;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        r.np_FirstFlaggedTrack = 100;
        r.np_PPQ = 384;
        return CreateProjekt(&r);
    }

    // List order serves as the channel index, so entry i here belongs to entry i of a model. The
    // pointers are good only while the project keeps these samples.
    static std::vector<SampleInfo*> Chans(ProjektInfo* p)
    {
        std::vector<SampleInfo*> v;
        for (SampleInfo* s = ListFirst<SampleInfo>(&p->pi_Samples); s; s = ListNext(s))
            v.push_back(s);
        return v;
    }

    // Returns si_Length elements, not frames: a sample with two values per frame gives two entries
    // for each. Narrow values are sign-extended, so a byte 0xFF reads as -1, while four-byte
    // elements keep their raw bits and floats compare exactly.
    static Channel Read(SampleInfo* s)
    {
        Channel out(static_cast<size_t>(s->si_Length));
        const int32_t elem = s->si_BytesPerSample;
        if (out.empty())
            return out;
        VPointer* p = CreateVPointer(s, 0, VP_READ, elem, VP_HERE, 0);
        for (auto& v : out) {
            // The page is checked before an element is touched, not after the step forward. Behind
            // the last element no further page is asked for, so a sample that ends exactly on a
            // page edge does not fail.
            if (p->vp_Pos >= p->vp_BlockEnd) {
                // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and
                // this method returns one.
                EXPECT_TRUE(NextPage(p));
            }
            v = 0;
            if (elem == 1) v = int8_t(*p->vp_Pos);
            else if (elem == 2) { int16_t x; std::memcpy(&x, p->vp_Pos, 2); v = x; }
            else std::memcpy(&v, p->vp_Pos, 4);
            p->vp_Pos += elem;
        }
        FreeVPointer(p, VP_HERE);
        return out;
    }

    // Rewrites a channel whole with the model's values (the "edit" under test).
    static void Write(SampleInfo* s, const Channel& values)
    {
        // Sizing comes first so that the pages exist before they are written; an empty model is
        // done after this, with the sample cut to nothing.
        ASSERT_TRUE(SetSampleSize(s, int32_t(values.size())));
        if (values.empty())
            return;
        const int32_t elem = s->si_BytesPerSample;
        VPointer* p = CreateVPointer(s, 0, VP_WRITE, elem, VP_HERE, 0);
        for (int32_t v : values) {
            if (p->vp_Pos >= p->vp_BlockEnd) {
                ASSERT_TRUE(NextPage(p));
            }
            // The casts drop high bits, so the model must hold values that fit the element, or
            // reading back gives something else. Ramp keeps to that.
            if (elem == 1) *reinterpret_cast<int8_t*>(p->vp_Pos) = int8_t(v);
            else if (elem == 2) { int16_t x = int16_t(v); std::memcpy(p->vp_Pos, &x, 2); }
            else std::memcpy(p->vp_Pos, &v, 4);
            p->vp_Pos += elem;
        }
        FreeVPointer(p, VP_HERE);
    }

    // Takes the place of a real edit. Write changes the samples but not the project's own length,
    // so pi_Length is set by hand, in frames: 3000 frames at two values per frame are 6000 model
    // entries. The model needs an entry for each sample of the project.
    static void SetAll(ProjektInfo* p, const std::vector<Channel>& model, int32_t frames)
    {
        auto c = Chans(p);
        for (size_t i = 0; i < c.size(); ++i)
            Write(c[i], model[i]);
        p->pi_Length = frames;
    }

    // A failed ASSERT leaves this helper but not the test that called it, so a test that should
    // stop has to ask HasFailure itself.
    static void ExpectModel(ProjektInfo* p, const std::vector<Channel>& model, const char* what)
    {
        auto c = Chans(p);
        ASSERT_EQ(c.size(), model.size());
        for (size_t i = 0; i < c.size(); ++i)
            ASSERT_EQ(Read(c[i]), model[i]) << what << ", channel " << i;
    }
};

// Builds a repeatable pattern from -125 to 125 that fits a byte. For i 0 and seed 1 it gives 13 -
// 125 = -112; two-byte elements get -112 * 200 = -22400, and four-byte ones the bits of the float
// -0.875. Different seeds shift the pattern, so swapped channels or misplaced stretches show up.
Channel Ramp(int32_t n, int32_t seed, int32_t elem)
{
    Channel v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        int32_t x = (i * 7 + seed * 13) % 251 - 125;
        if (elem == 2) x *= 200;
        if (elem == 4) { float f = float(x) / 128.0f; std::memcpy(&x, &f, 4); }
        v[size_t(i)] = x;
    }
    return v;
}

TEST_F(WaveUndoTest, NamesDifferOnlyInTheMillisecondFieldAndHoldNoSpace)
{
    ProjektInfo* p = Make("Song.RAP", MEM_RAM, 1, 10, 16);
    char a[kMaxPathChars], b[kMaxPathChars], c[kMaxPathChars];
    // The number before the flag is the millisecond, padded with zeros to three digits (7 gives
    // 007, 40 gives 040). The flag picks the ending: false gives .RAP, true .HDP. The project's
    // own ending is dropped from the middle of the name.
    MakeUndoProjektName(p, 3, 7, 2026, 9, 5, 1, 7, false, a, sizeof a);
    MakeUndoProjektName(p, 3, 7, 2026, 9, 5, 1, 512, true, b, sizeof b);
    MakeUndoProjektName(p, 3, 7, 2026, 9, 5, 1, 40, true, c, sizeof c);
    EXPECT_STREQ(a, ".~und_Song_03_07_26_09_05_01_007.RAP");
    EXPECT_STREQ(b, ".~und_Song_03_07_26_09_05_01_512.HDP");
    EXPECT_STREQ(c, ".~und_Song_03_07_26_09_05_01_040.HDP");
    // A copy an earlier version named with blanks is still one of the program's.
    EXPECT_TRUE(IsProgramScratchName(b));
    EXPECT_TRUE(IsProgramScratchName(".~und_Song_03_07_26_09_05_01_  7.RAP"));
}

TEST_F(WaveUndoTest, OffOrNotAWaveProjectGivesNoCopy)
{
    ProjektInfo* p = Make("Off.RAP", MEM_RAM, 1, 100, 16);
    Settings.UndoFlags = 1;
    EXPECT_EQ(SaveUndoRange(p, 0, 10, 0, 10, UNDO_REPLACE, 0), nullptr);
    Settings.UndoFlags = 3;
    EXPECT_EQ(SaveUndoRange(p, 50, 200, 50, 200, UNDO_REPLACE, 0), nullptr);  // beyond the end
    // Neither refused save may leave an entry behind, or the undo below would find a step to take
    // back.
    EXPECT_EQ(p->pi_UndoHistoryCount, 0);
    EXPECT_EQ(UndoLastEdit(p), 0);
    EXPECT_FALSE(ui.BoxTexts().empty());
}

TEST_F(WaveUndoTest, DepthCapClosesTheOldestCopy)
{
    Settings.PhysicalUndoLevels = 3;
    ProjektInfo* p = Make("Cap.RAP", MEM_RAM, 1, 1000, 16);
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        // The first two positions are the range before the edit, the next two the range it will
        // fill afterwards. Here both are the same five frames, so the step would keep the length.
        // No edit follows, as the test looks at the copies alone.
        ProjektInfo* u = SaveUndoRange(p, i * 10, i * 10 + 5, i * 10, i * 10 + 5, UNDO_REPLACE, 0);
        ASSERT_NE(u, nullptr);
        EXPECT_TRUE(u->pi_TempFlags & TMP_TEMPORARY);
        // The name is kept as a string, not the pointer: the fourth save closes the first copy,
        // and its project must not be read after that.
        names.push_back(u->pi_Name);
    }
    EXPECT_EQ(p->pi_UndoHistoryCount, 3);
    EXPECT_EQ(FindProjektByName(names[0].c_str(), LOOKUP_WAVE), nullptr);
    for (int i = 1; i < 4; ++i)
        EXPECT_NE(FindProjektByName(names[size_t(i)].c_str(), LOOKUP_WAVE), nullptr);
}

// The copies of a hard-disk project are hard-disk projects; the one the cap closes takes its
// files with it.
TEST_F(WaveUndoTest, DepthCapDeletesTheFilesOfTheOldestHardDiskCopy)
{
    Settings.PhysicalUndoLevels = 3;
    ProjektInfo* p = Make("CapHd.HDP", MEM_HD, 2, 1000, 16);
    ASSERT_NE(p, nullptr);
    // Counts the files in the test folder whose name without the ending equals the copy's,
    // whatever the ending is, so sample files stored beside the copy under its name count too.
    auto filesOf = [&](const std::string& name) {
        const std::string stem = name.substr(0, name.rfind('.'));
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().stem().string() == stem)
                ++n;
        return n;
    };
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        ProjektInfo* u = SaveUndoRange(p, i * 10, i * 10 + 5, i * 10, i * 10 + 5, UNDO_REPLACE, 0);
        ASSERT_NE(u, nullptr);
        EXPECT_TRUE(ListFirst<SampleInfo>(&u->pi_Samples)->si_Flags & MEM_HD);
        names.push_back(u->pi_Name);
        // Shows that the first copy had files at all; without this, the zero expected at the end
        // would prove nothing.
        if (i == 0) {
            EXPECT_GT(filesOf(names[0]), 0);
        }
    }
    EXPECT_EQ(filesOf(names[0]), 0);
    EXPECT_GT(filesOf(names[3]), 0);
}

TEST_F(WaveUndoTest, RamCopiesGoToDiskWhenAsked)
{
    Settings.UndoFlags = 3 | kUndoFlagWaveToHd;
    ProjektInfo* p = Make("Ram.RAP", MEM_RAM, 1, 100, 16);
    ProjektInfo* u = SaveUndoRange(p, 0, 50, 0, 50, UNDO_REPLACE, 0);
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(ListFirst<SampleInfo>(&u->pi_Samples)->si_Flags & MEM_HD);
    EXPECT_NE(std::string(u->pi_Name).find(".HDP"), std::string::npos);
    // The setting is read at each save, so the next copy of the same project stays in memory
    // again.
    Settings.UndoFlags = 3;
    ProjektInfo* r = SaveUndoRange(p, 0, 50, 0, 50, UNDO_REPLACE, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(ListFirst<SampleInfo>(&r->pi_Samples)->si_Flags & MEM_RAM);
}

TEST_F(WaveUndoTest, TwoUndosThenRedoThenUndoAgain)
{
    ProjektInfo* p = Make("Seq.RAP", MEM_RAM, 1, 100, 16);
    std::vector<Channel> m0{Ramp(100, 1, 2)};
    SetAll(p, m0, 100);
    // Edit 1: delete [10, 30).
    ASSERT_NE(SaveUndoRange(p, 10, 30, 10, 10, UNDO_DELETE, 0), nullptr);
    std::vector<Channel> m1 = m0;
    m1[0].erase(m1[0].begin() + 10, m1[0].begin() + 30);
    SetAll(p, m1, 80);
    // Edit 2: replace [0, 5) by 9 values.
    ASSERT_NE(SaveUndoRange(p, 0, 5, 0, 9, UNDO_REPLACE, 0), nullptr);
    std::vector<Channel> m2 = m1;
    m2[0].erase(m2[0].begin(), m2[0].begin() + 5);
    // Five values go and nine come, so the length grows from 80 to 84; undo must restore the
    // length as well as the values.
    m2[0].insert(m2[0].begin(), 9, 1234);
    SetAll(p, m2, 84);

    ASSERT_EQ(UndoLastEdit(p), 1);
    ExpectModel(p, m1, "first undo");
    EXPECT_EQ(p->pi_Length, 80);
    ASSERT_EQ(UndoLastEdit(p), 1);
    ExpectModel(p, m0, "second undo");
    EXPECT_EQ(UndoLastEdit(p), 0);  // nothing further back
    ASSERT_EQ(RedoLastEdit(p), 1);
    ExpectModel(p, m1, "redo");
    // A redo puts its step back on the undo side. Both steps then wait for redo again, which is
    // why two redos in a row succeed below and a third returns 0.
    ASSERT_EQ(UndoLastEdit(p), 1);  // undoes the step just redone
    ExpectModel(p, m0, "undo after redo");
    ASSERT_EQ(RedoLastEdit(p), 1);
    ASSERT_EQ(RedoLastEdit(p), 1);
    ExpectModel(p, m2, "both redone");
    EXPECT_EQ(RedoLastEdit(p), 0);
    EXPECT_FALSE(ui.BoxTexts().empty());
}

struct Format {
    uint32_t flags;
    int32_t bits;
    int32_t channels;
};

class WaveUndoRandom : public WaveUndoTest, public ::testing::WithParamInterface<Format> {};

// Long sequences of deletes, inserts and replaces of random lengths, each saved for undo
// first, mixed with undos and redos; the project must equal the model after every step.
TEST_P(WaveUndoRandom, MatchesArrayModel)
{
    const Format f = GetParam();
    // The seed comes from the format alone and the values are taken with a plain modulo, so each
    // format runs the same sequence every time and a failure at a given step can be repeated.
    std::mt19937 rng(f.bits * 31 + f.channels + int(f.flags));
    const int32_t elem = BytesPerSample(f.bits);
    Settings.PhysicalUndoLevels = 5;
    // Float projects arise only from 24-bit ones converted in place.
    ProjektInfo* p = Make("Rand.HDP", f.flags, f.channels, 3000, f.bits == 32 ? 24 : f.bits);
    ASSERT_NE(p, nullptr);
    // The samples are marked as 32-bit before anything is written or saved, so every undo copy is
    // taken from a project that is already float.
    if (f.bits == 32)
        for (SampleInfo* s : Chans(p))
            s->si_Bits = 32;
    const size_t nch = Chans(p).size();
    std::vector<Channel> model;
    for (size_t c = 0; c < nch; ++c)
        model.push_back(Ramp(3000 * Chans(p)[c]->si_Channels, int32_t(c), elem));
    // Values per frame within one sample. Project positions are in frames and model positions in
    // elements, so each index below is multiplied by w: with w at 2, frame 10 starts at element
    // 20.
    const int32_t w = Chans(p)[0]->si_Channels;
    SetAll(p, model, 3000);
    // The last entry of undo is the present state, so a size of 1 means there is nothing to take
    // back. An undo moves that state to redo, and a redo moves it back.
    std::vector<std::vector<Channel>> undo{model}, redo;  // states the history can reach

    for (int step = 0; step < 60; ++step) {
        // Values 0 to 2 are edits, 3 is undo and 4 is redo, so edits outnumber steps back and the
        // history fills up to its cap.
        const int op = int(rng() % 5);
        const int32_t L = p->pi_Length;
        if (op == 3) {
            if (undo.size() <= 1) {
                EXPECT_EQ(UndoLastEdit(p), 0);
            } else {
                ASSERT_EQ(UndoLastEdit(p), 1) << "step " << step;
                redo.push_back(model);
                undo.pop_back();
                model = undo.back();
            }
        } else if (op == 4) {
            if (redo.empty()) {
                EXPECT_EQ(RedoLastEdit(p), 0);
            } else {
                ASSERT_EQ(RedoLastEdit(p), 1) << "step " << step;
                model = redo.back();
                redo.pop_back();
                undo.push_back(model);
            }
        } else {
            // The test for zero avoids a modulo by zero once deletes have emptied the project.
            const int32_t s = L ? int32_t(rng() % uint32_t(L)) : 0;
            const int32_t n = int32_t(rng() % 700);
            std::vector<Channel> next = model;
            int32_t frames = L;
            if (op == 0) {  // delete
                // Cut off at the end, since a range beyond it gets no copy: with L 100, s 90 and n
                // 50, e is 100 and ten frames go. As n may be 0, empty deletes are tried as well.
                const int32_t e = std::min(L, s + n);
                ASSERT_NE(SaveUndoRange(p, s, e, s, s, UNDO_DELETE, 0), nullptr);
                for (auto& ch : next)
                    ch.erase(ch.begin() + s * w, ch.begin() + e * w);
                frames = L - (e - s);
            } else if (op == 1) {  // insert
                ASSERT_NE(SaveUndoRange(p, s, s, s, s + n, UNDO_INSERT, 0), nullptr);
                // An insert's undo copy is empty; undo takes the stretch out again.
                ProjektInfo* u = ListFirst<PlayListEntry>(&p->pi_UndoHistory)->pl_Projekt;
                ASSERT_EQ(u->pi_Length, 0);
                // The inserted values live in the undo copy for the redo: give them to it.
                auto uc = Chans(u);
                for (size_t c = 0; c < nch; ++c) {
                    Channel ins = Ramp(n * w, step + int32_t(c), elem);
                    next[c].insert(next[c].begin() + s * w, ins.begin(), ins.end());
                    Write(uc[c], ins);
                }
                // Write sized the copy's samples but left its project length at 0, so the length
                // is set to match what a redo has to insert.
                u->pi_Length = n;
                frames = L + n;
                // The redo of an insert re-inserts the copy; the undo removes its length.
            } else {  // replace [s, e) by k values
                const int32_t e = std::min(L, s + n);
                // Chosen apart from the length replaced, so a replace may grow or shrink the
                // project; with k at 0 it only removes.
                const int32_t k = int32_t(rng() % 500);
                ASSERT_NE(SaveUndoRange(p, s, e, s, s + k, UNDO_REPLACE, 0), nullptr);
                for (size_t c = 0; c < nch; ++c) {
                    Channel rep = Ramp(k * w, step * 3 + int32_t(c), elem);
                    next[c].erase(next[c].begin() + s * w, next[c].begin() + e * w);
                    next[c].insert(next[c].begin() + s * w, rep.begin(), rep.end());
                }
                frames = L - (e - s) + k;
            }
            SetAll(p, next, frames);
            model = next;
            undo.push_back(model);
            // Six states are the present one and five to go back to, matching PhysicalUndoLevels
            // above. Change both together, or the model expects an undo the history has dropped.
            if (undo.size() > 6)  // the history keeps 5 steps
                undo.erase(undo.begin());
            // A new edit ends the redo branch; the next redo without an undo before it must return
            // 0.
            redo.clear();
        }
        ASSERT_EQ(p->pi_Length * w, int32_t(model[0].size())) << "step " << step;
        ExpectModel(p, model, ("step " + std::to_string(step)).c_str());
        // Stops at the first mismatch, as later steps would build on a project that already
        // differs from the model.
        if (HasFailure())
            return;
    }
}

// Memory and hard-disk projects each run at all four sample widths; the last two entries add the
// stereo flag, where the test takes the values per frame from si_Channels.
INSTANTIATE_TEST_SUITE_P(Formats, WaveUndoRandom,
                         ::testing::Values(Format{MEM_RAM, 16, 2}, Format{MEM_HD, 16, 1},
                                           Format{MEM_RAM, 8, 1}, Format{MEM_HD, 8, 2},
                                           Format{MEM_RAM, 24, 1}, Format{MEM_HD, 24, 2},
                                           Format{MEM_RAM, 32, 1}, Format{MEM_HD, 32, 1},
                                           Format{MEM_RAM | MEM_STEREO, 16, 1},
                                           Format{MEM_HD | MEM_STEREO, 24, 1}));

}  // namespace

// A program's or a benchmark's cleanup object that closes a project at exit runs after the
// statics made later than itself are gone: what an undo entry needs lives with the entry, so the
// history closes whole (a set-aside entry of a step still open included) and its copies' files
// go. Run in a process of its own, whose statics start fresh.
TEST_F(WaveUndoTest, AHistoryClosedAtExitClosesWholeAndLeavesNoFiles)
{
    // In this style gtest starts the test program anew for the child instead of only forking it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With one level, the second save below pushes out the first copy, which gives
    // KeepDroppedUndoEntries an entry to set aside.
    Settings.PhysicalUndoLevels = 1;
    // The child reports through its exit code: 2 when the setup failed, 3 when an undo file was
    // left behind, 0 when all went well.
    EXPECT_EXIT(
        {
            // Made before anything of the history: destroyed after all of it.
            static struct AtExit {
                ProjektInfo* project = nullptr;
                std::filesystem::path folder;
                // Runs inside std::exit, so it reports a leftover file with std::_Exit, which ends
                // the process at once; calling std::exit again from here would be undefined. With
                // no project set there is nothing to check.
                ~AtExit()
                {
                    if (!project)
                        return;
                    DeleteProjekt(project);
                    for (const auto& e : std::filesystem::directory_iterator(folder))
                        if (e.path().filename().string().rfind(".~und_", 0) == 0)
                            std::_Exit(3);
                    // std::exit does not unwind the test, so the fixture's own cleanup does not
                    // run in the child and the folder is removed here.
                    std::filesystem::remove_all(folder);
                }
            } atExit;
            ProjektInfo* p = Make("AtExit.HDP", MEM_HD, 1, 1000, 16);
            if (!p)
                std::_Exit(2);
            atExit.project = p;
            atExit.folder = dir;
            if (!SaveUndoRange(p, 0, 100, 0, 100, UNDO_REPLACE, 0))
                std::_Exit(2);
            // A step that may still be taken back sets the entry its copy puts out aside.
            KeepDroppedUndoEntries(p);
            if (!SaveUndoRange(p, 100, 200, 100, 200, UNDO_REPLACE, 0))
                std::_Exit(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
