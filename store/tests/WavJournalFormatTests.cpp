// The journal's sums and stretches: CRC-32C with and without the processor's instruction, a
// step that keeps the length journaling its stretch only, and journals of the older format
// (FNV-1a, everything to the end of the file) still put back.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "store/Crc32c.h"
#include "store/OpenFiles.h"
#include "store/PageCache.h"
#include "store/Projekt.h"
#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"
#include "store/WavJournal.h"
#include "store/WavTransaction.h"
#include "store/testing/StoreFixture.h"
#include "store/testing/WavTestFiles.h"

using namespace wavtest;

namespace {

TEST(Crc32c, KnownSumsAndBothWaysAgree)
{
    const char* check = "123456789";
    EXPECT_EQ(Crc32c(0, check, 9), 0xE3069283u);
    EXPECT_EQ(Crc32cPortable(0, check, 9), 0xE3069283u);
    EXPECT_EQ(Crc32c(0, nullptr, 0), 0u);
    // In pieces the same as at once, at every alignment and length around the 8-byte steps.
    std::vector<uint8_t> data(4096 + 17);
    uint32_t x = 7;
    for (uint8_t& b : data) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    for (size_t start : {0u, 1u, 3u, 7u})
        for (size_t n : {0u, 1u, 7u, 8u, 9u, 63u, 4096u}) {
            const uint8_t* p = data.data() + start;
            const uint32_t whole = Crc32cPortable(0, p, n);
            EXPECT_EQ(Crc32c(0, p, n), whole) << start << " " << n;
            EXPECT_EQ(Crc32c(Crc32c(0, p, n / 2), p + n / 2, n - n / 2), whole) << start << " " << n;
        }
}

class WavJournalFormatTest : public StoreFixture {
protected:
    static constexpr int kFrames = 20000;
    std::string path;

    void SetUp() override
    {
        StoreFixture::SetUp();
        path = folder + "take.wav";
        Bytes body;
        body.Raw(Chunk("fmt ", FmtBody(1, 2, 44100, 16, 2, false)).b)
            .Raw(Chunk("data", Samples(Fmt::S16, 2, kFrames)).b)
            .Raw(List("INFO", Chunk("ISFT", Bytes().Text("another program"))).b);
        WriteFile(path, Riff("WAVE", body).b);
    }

    // Changes frames [from, to) of the file's only record, as a step would.
    static void Scribble(ProjektInfo* p, int32_t from, int32_t to)
    {
        SampleInfo* s = GetProjektSample(p, 0);
        VPointer* w = CreateSamplePointer(s, from * 2, VP_WRITE | VP_REBUILD, VP_HERE, 0);
        for (int32_t i = from * 2; i < to * 2; ++i)
            PutNextSample(w, 1234.0f);
        FreeVPointer(w, VP_HERE);
        WriteAllPagesForProjekt(p);
    }
};

// A delete's move in chunks: its journal first holds the header, the chunks behind the samples
// and the record of how the file ends; with nobody keeping the dropped frames, the move puts them
// into the journal before it begins (not the moved frames). Its record takes the move back
// whether the step stopped behind the move or behind the cut that moved the chunks behind the
// samples down. A record that does not add up is not applied.
TEST_F(WavJournalFormatTest, AMoveIsTakenBackFromItsRecordWhereverItStopped)
{
    const std::vector<uint8_t> before = ReadFile(path);
    ProjektInfo* p = OpenWaveProjekt(path.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr);
    const int64_t chunk = WavMoveChunkBytes;
    WavMoveChunkBytes = 4096;
    const WavMove move{12000, 4000, kFrames - 12000};
    ASSERT_EQ(BeginWavStep(p, 4000, WJ_EDIT, -1, &move), 1);
    const std::string journal = WavJournalPath(path.c_str());
    const int64_t tail = int64_t(before.size()) - (44 + int64_t(kFrames) * 4);
    EXPECT_EQ(int64_t(fs::file_size(journal)),
              int64_t(sizeof(WavJournalHead) + sizeof(WavJournalMove) + sizeof(WavJournalFinish)) + 44 + tail);
    const std::vector<uint8_t> begun = ReadFile(journal);
    EXPECT_EQ(MoveJournaledFrames(p, 4000, 12000, 100), -1) << "another move than the step's";
    ASSERT_EQ(MoveJournaledFrames(p, 12000, 4000, kFrames - 12000), 1);
    EXPECT_EQ(int64_t(fs::file_size(journal)),
              int64_t(sizeof(WavJournalHead) + sizeof(WavJournalMove)) + 44 + 8000 * 4 + tail);
    const std::vector<uint8_t> moved = ReadFile(path), movedJournal = ReadFile(journal);
    ASSERT_NE(moved, before);
    ASSERT_EQ(SetSampleSize(GetProjektSample(p, 0), (kFrames - 8000) * 2), 1);
    const std::vector<uint8_t> cut = ReadFile(path), cutJournal = ReadFile(journal);
    ASSERT_LT(cut.size(), before.size());
    ASSERT_EQ(EndWavStep(p), 1);
    DeleteProjekt(p);
    WavMoveChunkBytes = chunk;
    for (const auto& [file, saved] : {std::pair(moved, movedJournal), std::pair(cut, cutJournal)}) {
        WriteFile(path, file);
        WriteFile(journal, saved);
        EXPECT_EQ(RecoverWavJournal(path.c_str()), 1);
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_FALSE(fs::exists(journal));
    }
    std::vector<uint8_t> damaged = movedJournal;
    damaged[sizeof(WavJournalHead) + offsetof(WavJournalMove, wm_Chunk)] ^= 1;
    WriteFile(path, moved);
    WriteFile(journal, damaged);
    EXPECT_EQ(RecoverWavJournal(path.c_str()), -1);
    EXPECT_EQ(ReadFile(path), moved);
    EXPECT_TRUE(fs::exists(journal));
    // The journal as the step began it: the move had not begun, the file is put back as it was;
    // with its finish record damaged it is not applied.
    WriteFile(path, before);
    WriteFile(journal, begun);
    EXPECT_EQ(RecoverWavJournal(path.c_str()), 1);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_FALSE(fs::exists(journal));
    damaged = begun;
    damaged[sizeof(WavJournalHead) + sizeof(WavJournalMove) + offsetof(WavJournalFinish, wf_TailAt)] ^= 1;
    WriteFile(journal, damaged);
    EXPECT_EQ(RecoverWavJournal(path.c_str()), -1);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_TRUE(fs::exists(journal));
}

// A step that says where it ends journals the header, its stretch and the chunks behind the
// samples, and that is enough to put the file back.
TEST_F(WavJournalFormatTest, AStepThatKeepsTheLengthJournalsItsStretchAlone)
{
    const std::vector<uint8_t> before = ReadFile(path);
    ProjektInfo* p = OpenWaveProjekt(path.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr);
    const int32_t from = 5000, to = 6000;
    WavTransaction step(p, from, WJ_EDIT, WavTransaction::Keeps::FilesOnly, to);
    ASSERT_TRUE(step.Ok());
    const std::string journal = WavJournalPath(path.c_str());
    const int64_t tail = int64_t(before.size()) - (44 + int64_t(kFrames) * 4);
    EXPECT_EQ(int64_t(fs::file_size(journal)), int64_t(sizeof(WavJournalHead)) + 44 + (to - from) * 4 + tail);
    Scribble(p, from, to);
    const std::vector<uint8_t> changed = ReadFile(path);
    ASSERT_NE(changed, before);
    // As if killed here: the file as the step left it and its journal; the next open puts the
    // file back.
    const std::vector<uint8_t> journalBytes = ReadFile(journal);
    ASSERT_TRUE(step.Commit());
    DeleteProjekt(p);
    WriteFile(path, changed);
    WriteFile(journal, journalBytes);
    EXPECT_EQ(RecoverWavJournal(path.c_str()), 1);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_FALSE(fs::exists(journal));
}

// A journal of the older format: a 304-byte head, the header and everything from the step's
// first byte to the end, summed with FNV-1a.
std::vector<uint8_t> OldJournal(const std::vector<uint8_t>& file, int64_t headBytes, int64_t from, bool damaged)
{
    WavJournalHead h{};
    std::memcpy(h.wj_Magic, "ZUBJRNL", 8);
    h.wj_Version = 1;
    h.wj_Step = WJ_EDIT;
    h.wj_FileSize = int64_t(file.size());
    h.wj_HeadBytes = headBytes;
    h.wj_From = from;
    h.wj_Complete = kWavJournalComplete;
    std::strcpy(h.wj_Name, "take.wav");
    std::vector<uint8_t> saved(file.begin(), file.begin() + headBytes);
    saved.insert(saved.end(), file.begin() + from, file.end());
    uint32_t sum = 2166136261u;
    for (uint8_t b : saved)
        sum = (sum ^ b) * 16777619u;
    h.wj_Sum = damaged ? sum + 1 : sum;
    std::vector<uint8_t> out(reinterpret_cast<const uint8_t*>(&h), reinterpret_cast<const uint8_t*>(&h) + kWavJournalHeadV1);
    out.insert(out.end(), saved.begin(), saved.end());
    return out;
}

TEST_F(WavJournalFormatTest, AJournalOfTheOlderFormatIsStillPutBackAndADamagedOneRefused)
{
    const std::vector<uint8_t> before = ReadFile(path);
    const std::string journal = WavJournalPath(path.c_str());
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged);
        WriteFile(path, before);
        WriteFile(journal, OldJournal(before, 44, 44 + 8000 * 4, damaged));
        // The step cut the file short and wrote over its middle before it was killed.
        std::vector<uint8_t> broken(before.begin(), before.begin() + 44 + 12000 * 4);
        std::fill(broken.begin() + 44 + 9000 * 4, broken.end(), uint8_t(0x55));
        WriteFile(path, broken);
        ui.ClearEvents();
        const int result = RecoverWavJournal(path.c_str());
        if (damaged) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(ReadFile(path), broken) << "a journal whose sum fails never writes";
            EXPECT_TRUE(fs::exists(journal)) << "it stays for the user";
            fs::remove(journal);
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(ReadFile(path), before);
            EXPECT_FALSE(fs::exists(journal));
        }
        EXPECT_EQ(ui.BoxTexts().size(), 1u);
    }
}


// The journal's removal fails once the step is whole (a folder that refuses it, a failing disk):
// the step is done and stays done at the next open, its journal marked as ended and then
// deleted there. When the journal can neither go nor be marked, the step is taken back at once,
// and the next open finds the file as before the step too.
std::string gJournal;
const char* gFailedOps = "";

int FailOnTheJournal(const char* operation, const char* path)
{
    return path == gJournal && std::strstr(gFailedOps, operation) != nullptr ? 1 : 0;
}

TEST_F(WavJournalFormatTest, AStepWhoseJournalCannotBeRemovedIsKeptAtTheNextOpen)
{
    const std::vector<uint8_t> before = ReadFile(path);
    gJournal = WavJournalPath(path.c_str());
    for (const char* failed : {"delete", "delete write sync"}) {
        SCOPED_TRACE(failed);
        const bool marked = std::strcmp(failed, "delete") == 0;
        WriteFile(path, before);
        ProjektInfo* p = OpenWaveProjekt(path.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
        ASSERT_NE(p, nullptr);
        {
            WavTransaction step(p, 5000, WJ_EDIT, WavTransaction::Keeps::FilesOnly, 6000);
            ASSERT_TRUE(step.Ok());
            Scribble(p, 5000, 6000);
            gFailedOps = failed;
            SetFileFaultHook(FailOnTheJournal);
            EXPECT_EQ(step.Finish(1), marked ? 1 : 0);
            SetFileFaultHook(nullptr);
        }
        const std::vector<uint8_t> after = ReadFile(path);
        EXPECT_EQ(after == before, !marked);
        EXPECT_EQ(WavJournalStands(path.c_str()), marked ? 0 : 1);
        if (marked) {
            // The next step journals anew over the ended journal: killed before it ended, the
            // next open puts the file back as the first step left it.
            WavTransaction next(p, 8000, WJ_EDIT, WavTransaction::Keeps::FilesOnly, 9000);
            ASSERT_TRUE(next.Ok());
            EXPECT_EQ(WavJournalStands(path.c_str()), 1);
            Scribble(p, 8000, 9000);
            const std::vector<uint8_t> cut = ReadFile(path), journal = ReadFile(gJournal);
            ASSERT_TRUE(next.Commit());
            const std::vector<uint8_t> done = ReadFile(path);
            WriteFile(path, cut);
            WriteFile(gJournal, journal);
            EXPECT_EQ(RecoverWavJournal(path.c_str()), 1);
            EXPECT_EQ(ReadFile(path), after);
            // The file as the step ended; then a third step whose journal cannot go either.
            WriteFile(path, done);
            gFailedOps = "delete";
            SetFileFaultHook(FailOnTheJournal);
            WavTransaction last(p, 100, WJ_EDIT, WavTransaction::Keeps::FilesOnly, 200);
            ASSERT_TRUE(last.Ok());
            Scribble(p, 100, 200);
            EXPECT_EQ(last.Finish(1), 1);
            SetFileFaultHook(nullptr);
        }
        const std::vector<uint8_t> kept = ReadFile(path);
        DeleteProjekt(p);
        EXPECT_EQ(RecoverWavJournal(path.c_str()), marked ? 0 : 1);
        EXPECT_EQ(ReadFile(path), kept);
        EXPECT_EQ(ReadFile(path) == before, !marked);
        EXPECT_FALSE(fs::exists(gJournal));
    }
}

}  // namespace
