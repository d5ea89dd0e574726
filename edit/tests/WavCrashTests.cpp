// A WAV file opened in place, killed at every write of an edit, an undo or a redo: after the
// next open the file is byte for byte as it was before the step or as it is after it, never a
// mix. A child process runs the step; a fault hook of the file layer ends it (as a kill would:
// no clean-up, no destructors) just before its n-th change of any file.

#include <gtest/gtest.h>

#include <cstddef>
#include <algorithm>
#include <functional>
#include <cstring>
#include <strings.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "edit/EditHooks.h"
#include "edit/RangesMarkers.h"
#include "edit/WaveEdits.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "platform/StringTable.h"
#include "store/AppProfile.h"
#include "store/Internal.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/PageCache.h"
#include "store/ProjektFile.h"
#include "store/WavJournal.h"
#include "store/WaveUndo.h"
#include "store/testing/KillPoints.h"
#include "edit/testing/InPlaceSong.h"
#include "store/testing/WavTestFiles.h"
#include "store/SampleOps.h"
#include "edit/testing/VipFixture.h"

using namespace wavtest;

namespace {

using inplacesong::kFrames;
using inplacesong::kRate;
constexpr int32_t kL = 5000, kR = 13000;

struct CrashCase {
    const char* name;
    // Runs unarmed before the step (a delete before its undo, a copy before a paste).
    std::function<void(ProjektInfo*)> prepare;
    std::function<int(ProjektInfo*)> step;
    // A kill after its move began leaves a step the next open finishes (a delete whose undo
    // copy holds what it drops).
    bool finishes = false;
    wavtest::Fmt format = wavtest::Fmt::S16;
    bool fact = false;  // the song has a "fact" chunk whose frame count the step changes
};

void PrintTo(const CrashCase& c, std::ostream* out)
{
    *out << c.name;
}

ProjektInfo* OpenSong(const std::string& path)
{
    return inplacesong::OpenSong(path, kL, kR);
}

class WavCrashTest : public inplacesong::InPlaceSongFixture, public ::testing::WithParamInterface<CrashCase> {
protected:
    void PutSong(Fmt format = Fmt::S16, bool fact = false) { inplacesong::PutSong(path, format, fact); }

    // Runs the case in a child (store/testing/KillPoints.h).
    int64_t RunChild(const CrashCase& c, int64_t killAt, bool withStep = true)
    {
        const std::string song = path;
        return killpoints::RunInChild({[song] { return OpenSong(song); }, c.prepare, c.step}, killAt, withStep);
    }
};

TEST_P(WavCrashTest, KillAtEveryWriteLeavesTheOldOrTheNewFile)
{
    const CrashCase& c = GetParam();
    PutSong(c.format, c.fact);
    ASSERT_EQ(RunChild(c, 0, false), 0);
    const std::vector<uint8_t> before = ReadFile(path);
    PutSong(c.format, c.fact);
    const int64_t changes = RunChild(c, 0);
    ASSERT_GT(changes, 0);
    const std::vector<uint8_t> after = ReadFile(path);
    ASSERT_NE(before, after);
    // No journal stays behind a step that ended.
    EXPECT_FALSE(fs::exists(WavJournalPath(path.c_str())));

    int oldFiles = 0, newFiles = 0, finished = 0;
    for (int64_t n = 1; n <= changes; ++n) {
        PutSong(c.format, c.fact);
        ASSERT_EQ(RunChild(c, n), -1) << "the child was to stop at change " << n;
        ui.ClearEvents();
        const int recovered = RecoverWavJournal(path.c_str());
        EXPECT_GE(recovered, 0) << n;
        const std::vector<uint8_t> now = ReadFile(path);
        const bool isOld = now == before, isNew = now == after;
        EXPECT_TRUE(isOld || isNew) << "killed at change " << n << " of " << changes << ": " << now.size()
                                    << " bytes, before " << before.size() << ", after " << after.size();
        oldFiles += isOld;
        newFiles += isNew;
        // A delete whose move had begun is finished, never half taken back.
        if (recovered == 2)
            EXPECT_TRUE(isNew) << "finished at change " << n;
        finished += recovered == 2;
        // The user hears about it once, and only when the file was put back or finished.
        EXPECT_EQ(ui.BoxTexts().size(), recovered >= 1 ? 1u : 0u) << n;
        EXPECT_FALSE(fs::exists(WavJournalPath(path.c_str()))) << n;
    }
    EXPECT_GT(oldFiles, 0);
    // The deletes that keep their dropped frames in the undo copy are finished by the next open
    // once their move has begun; every other step is put back.
    EXPECT_EQ(finished > 0, c.finishes) << finished << " finished";
}

// The file on the disk after a step is what the project holds: its header says the project's
// length and its data chunk holds the project's samples, without closing the project.
// The overview peaks of interleaved 16-bit stereo values: per whole group of 128 frames the
// larger of each channel's maximum and the magnitude of its minimum (at most 32767), both from 0.
std::vector<float> StereoPeaks(const std::vector<float>& values)
{
    std::vector<float> out;
    for (size_t g = 0; g + 256 <= values.size(); g += 256)
        for (size_t c = 0; c < 2; ++c) {
            float hi = 0, lo = 0;
            for (size_t i = g + c; i < g + 256; i += 2) {
                hi = std::max(hi, values[i]);
                lo = std::min(lo, values[i]);
            }
            out.push_back(std::max(hi, std::min(-lo, 32767.0f)));
        }
    return out;
}

// Both overview levels of a stereo record are those of its values: a value for every whole group
// of frames (the record of a level may hold a value more, of the left half of a last short group).
void ExpectOverviewOf(SampleInfo* record, const char* what)
{
    auto wholeGroups = [](SampleInfo* level, size_t n) {
        std::vector<float> v = RecordValues(level);
        v.resize(std::min(v.size(), n));
        return v;
    };
    ASSERT_NE(record->si_SubSample, nullptr) << what;
    const std::vector<float> level1 = StereoPeaks(RecordValues(record));
    EXPECT_TRUE(wholeGroups(record->si_SubSample, level1.size()) == level1) << what;
    ASSERT_NE(record->si_SubSample->si_SubSample, nullptr) << what;
    const std::vector<float> level2 = StereoPeaks(level1);
    EXPECT_TRUE(wholeGroups(record->si_SubSample->si_SubSample, level2.size()) == level2) << what;
}

TEST_P(WavCrashTest, FileAfterTheStepIsWhatTheProjectShows)
{
    const CrashCase& c = GetParam();
    PutSong();
    ProjektInfo* p = OpenSong(path);
    ASSERT_NE(p, nullptr);
    if (c.prepare)
        c.prepare(p);
    ASSERT_EQ(c.step(p), 1);
    const std::vector<uint8_t> file = ReadFile(path);
    SampleInfo* record = GetProjektSample(p, 0);
    const std::vector<float> shown = RecordValues(record);
    ASSERT_GE(file.size(), 44u);
    auto le32 = [&](size_t at) {
        return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
               uint32_t(file[at + 3]) << 24;
    };
    ASSERT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    EXPECT_EQ(le32(40), uint32_t(p->pi_Length) * 4);
    EXPECT_EQ(le32(4), file.size() - 8);
    ASSERT_EQ(shown.size(), size_t(p->pi_Length) * 2);
    ASSERT_GE(file.size(), 44 + shown.size() * 2);
    for (size_t i = 0; i < shown.size(); ++i) {
        const int16_t v = int16_t(uint16_t(file[44 + 2 * i]) | uint16_t(file[45 + 2 * i]) << 8);
        ASSERT_EQ(float(v), shown[i]) << "value " << i;
    }
    // The overviews the window draws from: the song's, and those of the undo copies the steps
    // made (a delete builds both while it copies and moves, not by reading them back).
    ExpectOverviewOf(record, "song");
    for (PlayListEntry* e : ListItems<PlayListEntry>(p->pi_UndoHistory))
        if (e->pl_Projekt && e->pl_Projekt->pi_Length >= 128)
            ExpectOverviewOf(GetProjektSample(e->pl_Projekt, 0), "undo copy");
    DeleteProjekt(p);
}

std::vector<int32_t> MarkerPositions(ProjektInfo* p)
{
    std::vector<int32_t> out;
    for (PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers))
        out.push_back(m->pl_Left);
    return out;
}

// The n-th write to the song fails (the disk is full for a moment: the space the step's
// writes need is gone, the file's own blocks can still be written).
std::string gSong;
int64_t gFailAt = 0, gSongWrites = 0;

int FullAtNthWrite(const char* operation, const char* file)
{
    return std::string(operation) == "write" && file && strcasecmp(file, gSong.c_str()) == 0 &&
           ++gSongWrites == gFailAt;
}

// A write to the file that fails half way through a step (the disk fills up) takes the step
// back while the program runs: the file byte for byte as before, the project's length, samples,
// markers, range and undo history as before, one box naming the file, no journal left. With
// room again the same step goes through and the file is what the project shows.
TEST_P(WavCrashTest, AWriteThatFailsMidStepTakesTheStepBackAtOnce)
{
    const CrashCase& c = GetParam();
    for (int64_t failAt : {1, 2, 4}) {
        SCOPED_TRACE(failAt);
        PutSong();
        ProjektInfo* p = OpenSong(path);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(SetMarkersAtRangeEdges(p), 1);
        if (c.prepare)
            c.prepare(p);
        ASSERT_EQ(WriteAllPagesForProjekt(p), 1);
        const std::vector<uint8_t> before = ReadFile(path);
        const int32_t length = p->pi_Length;
        const std::vector<float> shown = RecordValues(GetProjektSample(p, 0));
        const std::vector<int32_t> markers = MarkerPositions(p);
        const RangeInfo range = p->pi_RangeInfo;
        const int32_t history = p->pi_UndoHistoryCount, pos = p->pi_UndoHistoryPos;
        const int32_t action = p->pi_LastUndoAction;
        gSong = path;
        gFailAt = failAt;
        gSongWrites = 0;
        ui.ClearEvents();
        SetFileFaultHook(&FullAtNthWrite);
        const int done = c.step(p);
        SetFileFaultHook(nullptr);
        if (gSongWrites < failAt) {
            // The step wrote the song fewer times than that: nothing failed.
            EXPECT_EQ(done, 1);
            DeleteProjekt(p);
            continue;
        }
        EXPECT_EQ(done, 0);
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_FALSE(fs::exists(WavJournalPath(path.c_str())));
        EXPECT_EQ(p->pi_Length, length);
        EXPECT_EQ(RecordValues(GetProjektSample(p, 0)), shown) << "the pages show the old samples";
        EXPECT_EQ(MarkerPositions(p), markers);
        EXPECT_EQ(p->pi_RangeInfo.ri_Left, range.ri_Left);
        EXPECT_EQ(p->pi_RangeInfo.ri_Right, range.ri_Right);
        EXPECT_EQ(p->pi_UndoHistoryCount, history);
        EXPECT_EQ(p->pi_UndoHistoryPos, pos);
        EXPECT_EQ(p->pi_LastUndoAction, action);
        const std::vector<std::string> told = ui.BoxTexts();
        ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
        EXPECT_TRUE(strcasestr(told[0].c_str(), path.c_str())) << told[0];

        ASSERT_EQ(c.step(p), 1) << ui.LastText();
        const std::vector<uint8_t> file = ReadFile(path);
        const std::vector<float> now = RecordValues(GetProjektSample(p, 0));
        ASSERT_EQ(now.size(), size_t(p->pi_Length) * 2);
        ASSERT_GE(file.size(), 44 + now.size() * 2);
        for (size_t i = 0; i < now.size(); ++i) {
            const int16_t v = int16_t(uint16_t(file[44 + 2 * i]) | uint16_t(file[45 + 2 * i]) << 8);
            ASSERT_EQ(float(v), now[i]) << "value " << i;
        }
        DeleteProjekt(p);
    }
}

int Delete(ProjektInfo* p)
{
    return DeleteWaveRange(p, 61378);
}

// Runs a step with moves of at most 4 KB a chunk: the song's delete then moves in seven chunks,
// each one a kill point of its own.
std::function<int(ProjektInfo*)> InSmallChunks(std::function<int(ProjektInfo*)> step)
{
    return [step](ProjektInfo* p) {
        const int64_t chunk = WavMoveChunkBytes;
        WavMoveChunkBytes = 4096;
        const int done = step(p);
        WavMoveChunkBytes = chunk;
        return done;
    };
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WavCrashTest,
    ::testing::Values(CrashCase{"Cut", nullptr, CutWaveRangeToClip, true},
                      CrashCase{"Paste",
                                [](ProjektInfo* p) {
                                    CopyWaveRangeToClip(p);
                                    p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 3000;
                                },
                                [](ProjektInfo* p) { return InsertClipIntoWave(p, 1); }},
                      CrashCase{"UndoOfDelete", [](ProjektInfo* p) { Delete(p); }, UndoLastEdit},
                      CrashCase{"RedoOfDelete",
                                [](ProjektInfo* p) {
                                    Delete(p);
                                    UndoLastEdit(p);
                                },
                                RedoLastEdit, true},
                      CrashCase{"UndoOfPaste",
                                [](ProjektInfo* p) {
                                    CopyWaveRangeToClip(p);
                                    InsertClipIntoWave(p, 1);
                                },
                                UndoLastEdit},
                      CrashCase{"Extract", nullptr, ExtractRange},
                      CrashCase{"InsertSilence", nullptr, InsertSilence},
                      CrashCase{"Silence", nullptr, SilenceRange},
                      // The moves of a delete and of its undo and redo, chunk by chunk.
                      CrashCase{"DeleteInChunks", nullptr, InSmallChunks(Delete), true},
                      // Without wave undo nothing else keeps the dropped frames: the journal
                      // takes them before the move, and a kill at any point is put back.
                      CrashCase{"DeleteWithoutWaveUndoInChunks", nullptr,
                                [](ProjektInfo* p) {
                                    Settings.UndoFlags &= ~kUndoFlagWave;
                                    return InSmallChunks(Delete)(p);
                                }},
                      // The float song with its frame count in a "fact" chunk, which the
                      // finished file says anew.
                      CrashCase{"DeleteOfFloatInChunks", nullptr, InSmallChunks(Delete), true, Fmt::F32, true},
                      CrashCase{"UndoOfDeleteInChunks", InSmallChunks(Delete), InSmallChunks(UndoLastEdit)},
                      CrashCase{"RedoOfDeleteInChunks",
                                [](ProjektInfo* p) {
                                    InSmallChunks(Delete)(p);
                                    InSmallChunks(UndoLastEdit)(p);
                                },
                                InSmallChunks(RedoLastEdit), true},
                      CrashCase{"PasteInChunks",
                                [](ProjektInfo* p) {
                                    CopyWaveRangeToClip(p);
                                    p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 3000;
                                },
                                InSmallChunks([](ProjektInfo* p) { return InsertClipIntoWave(p, 1); })},
                      CrashCase{"InsertSilenceInChunks", nullptr, InSmallChunks(InsertSilence)},
                      CrashCase{"UndoOfPasteInChunks",
                                [](ProjektInfo* p) {
                                    CopyWaveRangeToClip(p);
                                    InsertClipIntoWave(p, 1);
                                },
                                InSmallChunks(UndoLastEdit)}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

// An edit, an undo or a redo taken back whole after a failed write leaves everything beside
// the file as it was too: the objects of an open VIP that plays the WAV (and, for a paste, one
// that plays the clip), the VIP's undo snapshots and what an undo of the VIP brings back, the
// redo entry the new undo copy had dropped, and the markers and named ranges, also without
// wave undo.
struct RollbackCase {
    const char* name;
    std::function<void(ProjektInfo*)> prepare;
    std::function<int(ProjektInfo*)> step;
    int32_t objectSource;  // where the VIP's object plays the WAV from: a stretch the step moves
    int32_t shift;         // how far the step moves it
    // The step is an undo or a redo of the WAV: it runs on the history its prepare makes.
    bool historyStep = false;
};

void PrintTo(const RollbackCase& c, std::ostream* out)
{
    *out << c.name;
}

class WavRollbackTest : public VipFixture, public ::testing::WithParamInterface<RollbackCase> {
protected:
    std::string path;

    void SetUp() override
    {
        VipFixture::SetUp();
        Settings.PhysicalUndoLevels = 10;
        path = folder + "played.wav";
    }
    void TearDown() override
    {
        SetFileFaultHook(nullptr);
        VipFixture::TearDown();
    }

    // A new VIP, no clip, the song closed.
    void StartOver(ProjektInfo* song)
    {
        DeleteProjekt(vip);
        vip = MakeVip("Edit.VIP", 4);
        if (ProjektInfo* clip = FindClipProjekt(PK_WAVE))
            DeleteProjekt(clip);
        DeleteProjekt(song);
    }
    PlayListEntry* PlayOn(ProjektInfo* source, int32_t start, int32_t srcStart, int32_t length)
    {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(GetProjektSample(source, 0));
        o->pl_Projekt = source;
        o->pl_SrcStart = srcStart;
        o->pl_SrcEnd = srcStart + length;
        o->pl_Start = start;
        o->pl_End = start + length;
        o->pl_OrigPos = start;
        InsertObjectSorted(o, Track(0));
        return o;
    }
};

TEST_P(WavRollbackTest, AFailedEditLeavesTheVipTheRedoListAndTheMarkersAsBefore)
{
    const RollbackCase& c = GetParam();
    // The history an edit finds: a silence elsewhere undone (its redo entry is pending), a
    // silence at the limit of one undo level (the new copy pushes it out), or no wave undo. An
    // undo or a redo finds a silence elsewhere and the steps its prepare made behind it.
    enum class History { RedoPending, AtLevelLimit, NoWaveUndo, MadeByTheCase };
    const std::vector<History> histories =
        c.historyStep ? std::vector<History>{History::MadeByTheCase}
                      : std::vector<History>{History::RedoPending, History::AtLevelLimit, History::NoWaveUndo};
    for (History found : histories) {
        const bool waveUndo = found != History::NoWaveUndo;
        for (int64_t failAt : {1, 2, 4}) {
            SCOPED_TRACE(std::string(found == History::RedoPending    ? "redo pending, "
                                     : found == History::AtLevelLimit ? "at the undo limit, "
                                     : found == History::NoWaveUndo   ? "no wave undo, "
                                                                      : "the case's history, ") +
                         "write " + std::to_string(failAt));
            Settings.UndoFlags = waveUndo ? (kUndoFlagWave | kUndoFlagVip) : kUndoFlagVip;
            Settings.PhysicalUndoLevels = found == History::AtLevelLimit ? 1 : 10;
            WriteFile(path, TestWav(2, kRate, kFrames).b);
            ProjektInfo* p = OpenSong(path);
            ASSERT_NE(p, nullptr);
            if (waveUndo) {
                p->pi_RangeInfo.ri_Left = 100;
                p->pi_RangeInfo.ri_Right = 400;
                ASSERT_EQ(SilenceRange(p), 1);
                if (found == History::RedoPending)
                    ASSERT_EQ(UndoLastEdit(p), 1);
            }
            p->pi_RangeInfo.ri_Left = kL;
            p->pi_RangeInfo.ri_Right = kR;
            // Markers before, inside and behind the range (the one inside goes with a cut), a
            // named range behind it.
            for (int32_t at : {1000, 9000, 15000}) {
                const RangeEntryDesc d{at, at, 0, 0, "M"};
                ASSERT_NE(NewCursorEntry(p, &d), nullptr);
            }
            const RangeEntryDesc named{16000, 18000, 0, 0, "Chorus"};
            ASSERT_NE(NewRangeEntry(p, &named), nullptr);
            if (c.prepare)
                c.prepare(p);
            PlayListEntry* object = PlayOn(p, 1000, c.objectSource, 1500);
            PlayListEntry* fromClip = nullptr;
            if (ProjektInfo* clip = FindClipProjekt(PK_WAVE))
                fromClip = PlayOn(clip, 50000, 0, 500);
            // The VIP's own history: the object moved along its track, which an undo takes back.
            ASSERT_NE(CreateUndoProjekt(vip, 545), nullptr);
            object->pl_Start += 2000;
            object->pl_End += 2000;
            ASSERT_NE(CreateUndoProjekt(vip, 545), nullptr);
            const int32_t snapshots = vip->pi_UndoCount;
            ASSERT_EQ(snapshots, 2);
            ASSERT_EQ(WriteAllPagesForProjekt(p), 1);
            const std::vector<uint8_t> before = ReadFile(path);
            const std::vector<float> shown = RecordValues(GetProjektSample(p, 0));
            const std::vector<int32_t> markers = MarkerPositions(p);
            ASSERT_EQ(p->pi_RangeCount, 1);
            const int32_t namedLeft = ListFirst<PlayListEntry>(&p->pi_Ranges)->pl_Left;
            const int32_t namedRight = ListFirst<PlayListEntry>(&p->pi_Ranges)->pl_Right;
            const int32_t history = p->pi_UndoHistoryCount, pos = p->pi_UndoHistoryPos;
            const int32_t action = p->pi_LastUndoAction;
            ProjektInfo* const clipBefore = fromClip ? fromClip->pl_Projekt : nullptr;

            gSong = path;
            gFailAt = failAt;
            gSongWrites = 0;
            SetFileFaultHook(&FullAtNthWrite);
            const int done = c.step(p);
            SetFileFaultHook(nullptr);
            if (gSongWrites < failAt) {
                EXPECT_EQ(done, 1);
                StartOver(p);
                continue;
            }
            ASSERT_EQ(done, 0);
            EXPECT_EQ(ReadFile(path), before);
            EXPECT_EQ(RecordValues(GetProjektSample(p, 0)), shown) << "the pages show the old samples";
            EXPECT_EQ(object->pl_SrcStart, c.objectSource);
            EXPECT_EQ(object->pl_SrcEnd, c.objectSource + 1500);
            EXPECT_EQ(object->pl_Projekt, p);
            if (fromClip) {
                EXPECT_EQ(fromClip->pl_Projekt, clipBefore) << "the clip's object plays the clip again";
                EXPECT_EQ(fromClip->pl_SrcStart, 0);
            }
            EXPECT_EQ(CheckVipInvariants(), "");
            ASSERT_EQ(vip->pi_UndoCount, snapshots) << "the VIP's undo snapshots stay";
            EXPECT_EQ(vip->pi_UndoPos, 0);
            // An undo of the VIP takes the object's move back, a redo makes it again, both at the
            // place in the WAV the object plays now.
            UndoProjekt(vip);
            EXPECT_EQ(vip->pi_UndoPos, 1);
            ASSERT_NE(At(Track(0), 0), nullptr);
            EXPECT_EQ(At(Track(0), 0)->pl_Start, 1000);
            EXPECT_EQ(At(Track(0), 0)->pl_SrcStart, c.objectSource);
            RedoProjekt(vip);
            EXPECT_EQ(vip->pi_UndoPos, 0);
            object = At(Track(0), 0);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->pl_Start, 3000);
            EXPECT_EQ(object->pl_SrcStart, c.objectSource);
            if (fromClip) {
                fromClip = At(Track(0), 1);
                ASSERT_NE(fromClip, nullptr);
                EXPECT_EQ(fromClip->pl_Projekt, clipBefore);
            }
            EXPECT_EQ(CheckVipInvariants(), "");
            EXPECT_EQ(MarkerPositions(p), markers);
            ASSERT_EQ(p->pi_RangeCount, 1);
            PlayListEntry* range = ListFirst<PlayListEntry>(&p->pi_Ranges);
            EXPECT_EQ(range->pl_Left, namedLeft);
            EXPECT_EQ(range->pl_Right, namedRight);
            EXPECT_STREQ(range->pl_Name, "Chorus");
            EXPECT_EQ(p->pi_UndoHistoryCount, history);
            EXPECT_EQ(p->pi_UndoHistoryPos, pos);
            EXPECT_EQ(p->pi_LastUndoAction, action);
            auto silenced = [&] {
                const std::vector<uint8_t> file = ReadFile(path);
                return file.size() > size_t(44 + 400 * 4) &&
                       std::all_of(file.begin() + 44 + 100 * 4, file.begin() + 44 + 400 * 4,
                                   [](uint8_t b) { return b == 0; });
            };
            if (found == History::RedoPending) {
                // The undone silence can be redone, and is on the disk afterwards.
                ASSERT_EQ(RedoLastEdit(p), 1) << ui.LastText();
                EXPECT_TRUE(silenced());
                ASSERT_EQ(UndoLastEdit(p), 1);
            } else if (found == History::AtLevelLimit) {
                // The silence can still be undone.
                ASSERT_EQ(UndoLastEdit(p), 1) << ui.LastText();
                EXPECT_FALSE(silenced());
                ASSERT_EQ(RedoLastEdit(p), 1);
            }

            // With room again the step goes through: the object moves with the data, and the
            // snapshots that name its old place go.
            ASSERT_EQ(c.step(p), 1) << ui.LastText();
            EXPECT_EQ(object->pl_SrcStart, c.objectSource + c.shift);
            EXPECT_EQ(vip->pi_UndoCount, c.shift ? 0 : snapshots);
            EXPECT_EQ(CheckVipInvariants(), "");
            StartOver(p);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, WavRollbackTest,
    ::testing::Values(RollbackCase{"Cut", nullptr, CutWaveRangeToClip, 14000, -(kR - kL)},
                      RollbackCase{"Paste",
                                   [](ProjektInfo* p) {
                                       CopyWaveRangeToClip(p);
                                       p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 3000;
                                   },
                                   [](ProjektInfo* p) { return InsertClipIntoWave(p, 1); }, 14000, kR - kL},
                      RollbackCase{"Extract", nullptr, ExtractRange, 6000, -kL},
                      RollbackCase{"InsertSilence", nullptr, InsertSilence, 14000, kR - kL},
                      RollbackCase{"Silence", nullptr, SilenceRange, 14000, 0},
                      // The delete takes [kL, kR) out: its undo puts it back in front of the
                      // object, its redo takes it out again.
                      RollbackCase{"UndoOfDelete", [](ProjektInfo* p) { Delete(p); }, UndoLastEdit, 6000,
                                   kR - kL, true},
                      RollbackCase{"RedoOfDelete",
                                   [](ProjektInfo* p) {
                                       Delete(p);
                                       UndoLastEdit(p);
                                   },
                                   RedoLastEdit, 14000, -(kR - kL), true}),
    [](const ::testing::TestParamInfo<RollbackCase>& info) { return std::string(info.param.name); });

class WavJournalTest : public StoreFixture {};

// The first edit of a WAV opened in place says once that the file itself changes; after
// "Nicht mehr anzeigen" it is never said again.
TEST_F(WavJournalTest, FirstEditOfAWavInPlaceSaysSoOnce)
{
    IEditWindows* saved = InstalledEditWindows();
    Settings.UndoFlags = 3;
    RegisterString(IdsInPlaceNote, "Sie bearbeiten die Datei %s selbst");
    RegisterString(IdsDontShowAgain, "Nicht mehr anzeigen");
    RegisterString(IdsWeiter, "Weiter");
    const std::string oldSettings = GetSettingsPath();
    const std::string ini = folder + "zubrano.ini";
    SetSettingsPath(ini.c_str());
    auto notes = [&] {
        int n = 0;
        for (const UiEvent& e : ui.Events())
            n += e.kind == UiEvent::Kind::Question2 && e.text.find("selbst") != std::string::npos;
        return n;
    };
    std::vector<ProjektInfo*> open;
    for (const char* name : {"one.wav", "two.wav", "three.wav"}) {
        const std::string path = folder + name;
        WriteFile(path, TestWav(2, kRate, 4000).b);
        open.push_back(OpenSong(path));
        ASSERT_NE(open.back(), nullptr);
        open.back()->pi_RangeInfo.ri_Left = 100;
        open.back()->pi_RangeInfo.ri_Right = 200;
    }
    ui.ClearEvents();
    ASSERT_EQ(SilenceRange(open[0]), 1);
    ASSERT_EQ(notes(), 1);
    for (const UiEvent& e : ui.Events())
        if (e.kind == UiEvent::Kind::Question2) {
            // The WAV by the name the user gave it, not the project's ".WAV".
            EXPECT_NE(e.text.find(folder + "one.wav selbst"), std::string::npos) << e.text;
            EXPECT_EQ(e.buttons, (std::vector<std::string>{"Nicht mehr anzeigen", "Weiter"}));
        }
    ASSERT_EQ(DeleteWaveRange(open[0], 61378), 1);
    EXPECT_EQ(notes(), 1);
    ui.QueueAnswer(1);
    ASSERT_EQ(SilenceRange(open[1]), 1);
    EXPECT_EQ(notes(), 2);
    ASSERT_EQ(SilenceRange(open[2]), 1);
    EXPECT_EQ(notes(), 2);
    EXPECT_EQ(ProfileGetInt("Special", "NoInPlaceEditNote", 0, ini.c_str()), 1);
    for (ProjektInfo* p : open)
        DeleteProjekt(p);
    SetSettingsPath(oldSettings.c_str());
    SetEditWindows(saved);
}

// A full disk: the step cannot save what it would change, so it is not done; the file and the
// project stay as they were, and one box says so. The cut goes first, the undo after it.
TEST_F(WavJournalTest, FullDiskRefusesTheStepAndKeepsTheFile)
{
    IEditWindows* saved = InstalledEditWindows();
    Settings.UndoFlags = 3;
    const std::string path = folder + "full.wav";
    WriteFile(path, TestWav(2, kRate, kFrames).b);
    ProjektInfo* p = OpenSong(path);
    ASSERT_NE(p, nullptr);
    auto full = [](const char* operation, const char*) {
        const std::string op = operation;
        return op == "create" || op == "write" || op == "setsize" ? 1 : 0;
    };
    for (int round = 0; round < 2; ++round) {
        const std::vector<uint8_t> before = ReadFile(path);
        const int32_t length = p->pi_Length;
        const int32_t history = p->pi_UndoHistoryCount;
        SetFileFaultHook(full);
        ui.ClearEvents();
        EXPECT_EQ(round == 0 ? CutWaveRangeToClip(p) : UndoLastEdit(p), 0) << round;
        SetFileFaultHook(nullptr);
        EXPECT_EQ(ui.BoxTexts().size(), 1u) << round << ": " << ui.LastText();
        EXPECT_EQ(ReadFile(path), before) << round;
        EXPECT_EQ(p->pi_Length, length) << round;
        EXPECT_EQ(p->pi_UndoHistoryCount, history) << round;
        EXPECT_FALSE(fs::exists(WavJournalPath(path.c_str()))) << round;
        if (round == 0) {
            // With room again the cut goes through, and the disk fills up before its undo.
            ASSERT_EQ(CutWaveRangeToClip(p), 1);
        }
    }
    DeleteProjekt(p);
    SetEditWindows(saved);
}

// A delete moves the frames behind the range down and then cuts the file short: when the
// file shrinks, the moved frames are already in it, so no frame is only in memory while its
// old place is gone.
TEST_F(WavJournalTest, DeleteWritesTheMovedFramesBeforeTheFileShrinks)
{
    IEditWindows* saved = InstalledEditWindows();
    Settings.UndoFlags = 3;
    static std::string song;
    static std::vector<uint8_t> atShrink;
    song = folder + "shrink.wav";
    atShrink.clear();
    const std::vector<uint8_t> wav = TestWav(2, kRate, kFrames).b;
    WriteFile(song, wav);
    ProjektInfo* p = OpenSong(song);
    ASSERT_NE(p, nullptr);
    SetFileFaultHook([](const char* operation, const char* file) {
        if (atShrink.empty() && std::string(operation) == "setsize" && file &&
            strcasecmp(file, song.c_str()) == 0)
            atShrink = ReadFile(song);
        return 0;
    });
    const int done = DeleteWaveRange(p, 61378);
    SetFileFaultHook(nullptr);
    ASSERT_EQ(done, 1);
    DeleteProjekt(p);
    SetEditWindows(saved);
    ASSERT_FALSE(atShrink.empty());
    // Frames kR.. of the old file stand at kL.. in the file as it was when it shrank.
    const size_t moved = size_t(kFrames - kR) * 4;
    ASSERT_GE(atShrink.size(), 44 + size_t(kL) * 4 + moved);
    EXPECT_TRUE(std::equal(wav.begin() + 44 + long(kR) * 4, wav.begin() + 44 + long(kR) * 4 + long(moved),
                           atShrink.begin() + 44 + long(kL) * 4));
}

// The journal is one durability point: written whole and marked complete before its first sync,
// and synced after its last write before the step first changes the file (a delete, whose
// journal then also takes the progress of its move, and steps that journal a stretch).
TEST_F(WavJournalTest, TheJournalIsCompleteAtItsFirstSyncAndSyncedBeforeTheFileChanges)
{
    IEditWindows* saved = InstalledEditWindows();
    Settings.UndoFlags = 3;
    struct Event {
        bool journal;    // else the song
        bool sync;       // else a write or a size change
        bool complete;   // a sync of the journal: whether it then was complete
    };
    static std::string song, journal;
    static std::vector<Event> events;
    song = folder + "durable.wav";
    journal = WavJournalPath(song.c_str());
    const struct {
        const char* name;
        std::function<int(ProjektInfo*)> step;
    } steps[] = {{"delete", Delete}, {"silence", SilenceRange}, {"insert silence", InsertSilence}};
    for (const auto& c : steps) {
        SCOPED_TRACE(c.name);
        WriteFile(song, TestWav(2, kRate, kFrames).b);
        ProjektInfo* p = OpenSong(song);
        ASSERT_NE(p, nullptr);
        events.clear();
        SetFileFaultHook([](const char* operation, const char* file) {
            const std::string op = operation;
            const bool isJournal = file && strcasecmp(file, journal.c_str()) == 0;
            if (!isJournal && !(file && strcasecmp(file, song.c_str()) == 0))
                return 0;
            if (op != "write" && op != "setsize" && op != "sync")
                return 0;
            bool complete = false;
            if (isJournal && op == "sync") {
                const std::vector<uint8_t> j = ReadFile(journal);
                WavJournalHead h{};
                complete = ParseWavJournalHead(j.data(), j.size(), int64_t(j.size()), &h) == 1;
            }
            events.push_back({isJournal, op == "sync", complete});
            return 0;
        });
        const int done = c.step(p);
        SetFileFaultHook(nullptr);
        DeleteProjekt(p);
        ASSERT_EQ(done, 1);
        const auto firstSync = std::find_if(events.begin(), events.end(), [](const Event& e) { return e.journal && e.sync; });
        ASSERT_NE(firstSync, events.end());
        EXPECT_TRUE(firstSync->complete);
        const auto firstChange =
            std::find_if(events.begin(), events.end(), [](const Event& e) { return !e.journal && !e.sync; });
        ASSERT_NE(firstChange, events.end());
        const auto lastJournalEvent = std::find_if(std::make_reverse_iterator(firstChange), events.rend(),
                                                   [](const Event& e) { return e.journal; });
        ASSERT_NE(lastJournalEvent, events.rend());
        EXPECT_TRUE(lastJournalEvent->sync);
    }
    SetEditWindows(saved);
}

// The journal of a delete and of its undo holds what the step drops, not what it moves: the
// header alone for the undo, whose move puts every frame it writes over somewhere first, and for
// the delete and its redo, whose undo copy holds the deleted frames, the header and the record of
// how the file ends (a kill after the move began is finished). Without wave undo the delete's
// journal takes the deleted frames too. A delete by fewer bytes than a chunk, before a long
// stretch, saves everything behind its range.
TEST_F(WavJournalTest, AMoveJournalsWhatItDropsNotWhatItMoves)
{
    IEditWindows* saved = InstalledEditWindows();
    Settings.UndoFlags = 3;
    static std::string song;
    static int64_t journalBytes;
    song = folder + "moves.wav";
    WriteFile(song, TestWav(2, kRate, kFrames).b);
    ProjektInfo* p = OpenSong(song);
    ASSERT_NE(p, nullptr);
    // The journal's size at the step's first write to the song.
    auto sizeAtFirstWrite = [](const char* operation, const char* file) {
        const std::string journal = WavJournalPath(song.c_str());
        if (journalBytes < 0 && std::string(operation) == "write" && file && strcasecmp(file, song.c_str()) == 0)
            journalBytes = fs::exists(journal) ? int64_t(fs::file_size(journal)) : 0;
        return 0;
    };
    const int64_t head = int64_t(sizeof(WavJournalHead) + sizeof(WavJournalMove)) + 44;
    const int64_t finish = int64_t(sizeof(WavJournalFinish));
    struct Case {
        const char* name;
        int (*step)(ProjektInfo*);
        int64_t saved;
        int undoFlags;
    } cases[] = {
        {"delete", [](ProjektInfo* q) { return DeleteWaveRange(q, 61378); }, head + finish, 3},
        {"undo", UndoLastEdit, head, 3},
        {"redo", RedoLastEdit, head + finish, 3},
        {"delete without wave undo",
         [](ProjektInfo* q) {
             q->pi_RangeInfo.ri_Left = 1000;
             q->pi_RangeInfo.ri_Right = 1000 + (kR - kL);
             return DeleteWaveRange(q, 61378);
         },
         head + int64_t(kR - kL) * 4, kUndoFlagVip},
    };
    for (const Case& c : cases) {
        Settings.UndoFlags = c.undoFlags;
        journalBytes = -1;
        SetFileFaultHook(sizeAtFirstWrite);
        const int done = c.step(p);
        SetFileFaultHook(nullptr);
        EXPECT_EQ(done, 1) << c.name;
        EXPECT_EQ(journalBytes, c.saved) << c.name;
        EXPECT_FALSE(fs::exists(WavJournalPath(song.c_str()))) << c.name;
    }
    Settings.UndoFlags = 3;
    // One frame out of the middle: the move would take 10000 chunks of 4 bytes.
    p->pi_RangeInfo.ri_Left = 2000;
    p->pi_RangeInfo.ri_Right = 2001;
    const int32_t length = p->pi_Length;
    journalBytes = -1;
    SetFileFaultHook(sizeAtFirstWrite);
    EXPECT_EQ(DeleteWaveRange(p, 61378), 1);
    SetFileFaultHook(nullptr);
    EXPECT_EQ(journalBytes, int64_t(sizeof(WavJournalHead)) + 44 + int64_t(length - 2000) * 4);
    DeleteProjekt(p);
    SetEditWindows(saved);
}

// The next open of the file is what puts it back.
TEST_F(WavJournalTest, OpeningAWavWithAnUnfinishedStepPutsItBackAndSaysSo)
{
    const std::string path = folder + "take.wav";
    const std::vector<uint8_t> before = TestWav(2, kRate, 5000).b;
    WriteFile(path, before);
    ProjektInfo* p = OpenWaveProjekt(path.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(BeginWavStep(p, 1000, WJ_EDIT), 1);
    ASSERT_TRUE(fs::exists(WavJournalPath(path.c_str())));
    // The step half done: the file cut short behind the step's first frame (byte 44 + 4000)
    // and its header scribbled over.
    DeleteProjekt(p);
    fs::resize_file(path, 6000);
    {
        std::vector<uint8_t> broken = ReadFile(path);
        broken[40] ^= 0xFF;
        WriteFile(path, broken);
    }
    ui.ClearEvents();
    p = OpenWaveProjekt(path.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pi_Length, 5000);
    ASSERT_EQ(ui.BoxTexts().size(), 1u);
    EXPECT_NE(ui.BoxTexts()[0].find(path), std::string::npos);
    DeleteProjekt(p);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_FALSE(fs::exists(WavJournalPath(path.c_str())));
}

// An undo or redo leaves the project saved, as an edit does: the file is what the window
// shows, so the title has no change mark to show.
TEST_F(WavJournalTest, UndoAndRedoOfAnInPlaceEditLeaveNothingUnsaved)
{
    IEditWindows* saved = InstalledEditWindows();
    Settings.UndoFlags = 3;
    const std::string path = folder + "saved.wav";
    WriteFile(path, TestWav(2, kRate, kFrames).b);
    ProjektInfo* p = OpenSong(path);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(CutWaveRangeToClip(p), 1);
    EXPECT_EQ(p->pi_Changes, 0);
    const std::vector<uint8_t> cut = ReadFile(path);
    ASSERT_EQ(UndoLastEdit(p), 1);
    EXPECT_EQ(p->pi_Changes, 0) << "after the undo";
    ASSERT_EQ(RedoLastEdit(p), 1);
    EXPECT_EQ(p->pi_Changes, 0) << "after the redo";
    EXPECT_EQ(ReadFile(path), cut);
    DeleteProjekt(p);
    SetEditWindows(saved);
}

// A stereo WAV whose hard-disk project lies beside it is reached through the project file:
// its unfinished step is put back all the same, once, before the project reads it.
TEST_F(WavJournalTest, AProjectFileLeadingToTheWavPutsItsStepBackToo)
{
    const std::string path = folder + "pair.wav";
    const std::string hdp = folder + "pair.HDP";
    const std::vector<uint8_t> before = TestWav(2, kRate, 6000).b;
    WriteFile(path, before);
    ProjektInfo* p = OpenWaveProjekt(path.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(SaveProjektFile(p, hdp.c_str(), 0, 1), 1) << ui.LastText();
    ASSERT_EQ(ReadFile(path), before);
    ASSERT_EQ(BeginWavStep(p, 2000, WJ_EDIT), 1);
    DeleteProjekt(p);
    fs::resize_file(path, 9000);
    ui.ClearEvents();
    p = OpenWaveProjekt(hdp.c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
    ASSERT_NE(p, nullptr) << ui.LastText();
    EXPECT_EQ(p->pi_Length, 6000);
    // One box, naming the file (as spelled on disk).
    const std::vector<std::string> told = ui.BoxTexts();
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    EXPECT_TRUE(strcasestr(told[0].c_str(), path.c_str())) << told[0];
    EXPECT_FALSE(fs::exists(WavJournalPath(path.c_str())));
    DeleteProjekt(p);
    EXPECT_EQ(ReadFile(path), before);
}

// A WAV whose folder is write-protected while the file itself is not: the journal cannot go
// beside it, so an edit is not done, and the one box says why instead of blaming a full disk.
TEST_F(WavJournalTest, AnEditInAWriteProtectedFolderSaysWhyItIsNotDone)
{
    IEditWindows* saved = InstalledEditWindows();
    Settings.UndoFlags = 3;
    RegisterString(IdsJournalFolderLocked, "Die Datei %s: Ordner schreibgeschützt");
    const std::string sub = folder + "locked/";
    fs::create_directories(sub);
    const std::string path = sub + "song.wav";
    const std::vector<uint8_t> wav = TestWav(2, kRate, kFrames).b;
    WriteFile(path, wav);
    ProjektInfo* p = OpenSong(path);
    ASSERT_NE(p, nullptr);
    fs::permissions(sub, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // The folder refuses the journal as it would refuse anyone but the superuser.
    SetFileFaultHook([](const char* operation, const char* file) {
        return std::string(operation) == "create" && file && std::string(file).find(".zjr") != std::string::npos ? 1
                                                                                                               : 0;
    });
    ui.ClearEvents();
    EXPECT_EQ(DeleteWaveRange(p, 61378), 0);
    SetFileFaultHook(nullptr);
    const std::vector<std::string> told = ui.BoxTexts();
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    EXPECT_NE(told[0].find("schreibgeschützt"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(path), std::string::npos) << told[0];
    EXPECT_EQ(p->pi_Length, kFrames);
    DeleteProjekt(p);
    fs::permissions(sub, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(ReadFile(path), wav);
    EXPECT_FALSE(fs::exists(WavJournalPath(path.c_str())));
    SetEditWindows(saved);
}

// A journal that was never completed, or is damaged, never writes over the file.
TEST_F(WavJournalTest, IncompleteOrDamagedJournalLeavesTheFileAlone)
{
    const std::string path = folder + "keep.wav";
    const std::vector<uint8_t> wav = TestWav(1, kRate, 2000).b;
    const std::string journal = WavJournalPath(path.c_str());
    for (int damage : {0, 1, 2}) {
        WriteFile(path, wav);
        ProjektInfo* p = OpenWaveProjekt(path.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(BeginWavStep(p, 100, WJ_EDIT), 1);
        DeleteProjekt(p);
        std::vector<uint8_t> j = ReadFile(journal);
        ASSERT_GT(j.size(), sizeof(WavJournalHead));
        if (damage == 0)
            std::fill(j.begin() + offsetof(WavJournalHead, wj_Complete),
                      j.begin() + offsetof(WavJournalHead, wj_Complete) + 4, 0);
        else if (damage == 1)
            j.back() ^= 0x5A;  // the sum no longer agrees
        else
            j.resize(j.size() - 1);  // shorter than its head says
        WriteFile(journal, j);
        WriteFile(path, TestWav(1, kRate, 1000).b);
        ui.ClearEvents();
        const int result = RecoverWavJournal(path.c_str());
        EXPECT_EQ(ReadFile(path), TestWav(1, kRate, 1000).b) << damage;
        EXPECT_EQ(result, damage == 1 ? -1 : 0) << damage;
        EXPECT_EQ(ui.BoxTexts().size(), damage == 1 ? 1u : 0u) << damage;
        std::error_code ec;
        fs::remove(journal, ec);
    }
}

} // namespace
