#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/testing/TestFolders.h"
#include "platform/Files.h"
#include "platform/Riff.h"

namespace fs = std::filesystem;

namespace {

class RiffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = MakeTestFolder("zub-riff-");
        ASSERT_FALSE(dir.empty());
        path = dir + "/test.riff";
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::vector<unsigned char> Bytes() const
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    static uint32_t LE32(const std::vector<unsigned char>& b, size_t at)
    {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    }
    std::string dir, path;
};

std::string Body(size_t size, char seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = char(seed + i * 7);
    return s;
}

TEST_F(RiffTest, FourCCHelpers)
{
    EXPECT_EQ(FourCC("RIFF"), 0x46464952u);
    EXPECT_EQ(FourCC("fmt "), MakeFourCC('f', 'm', 't', ' '));
    EXPECT_EQ(FourCCText(FourCC("ZELN")), "ZELN");
}

// Chunks of every small size, odd ones included, written with size 0 and fixed on the
// ascent, inside a RIFF form and a LIST; read back by searching each id.
TEST_F(RiffTest, ChunksOfOddSizesRoundTrip)
{
    const size_t sizes[] = {0, 1, 2, 3, 7, 8, 33};
    auto idOf = [](size_t i) { return MakeFourCC('c', 'k', char('0' + i), ' '); };

    MMFile* f = MMOpen(path.c_str(), MM_CREATE | MM_READWRITE);
    ASSERT_NE(f, nullptr);
    ChunkInfo form{};
    form.ck_Type = FourCC("TEST");
    ASSERT_EQ(MMCreateChunk(f, &form, MM_CREATERIFF), MM_NOERROR);
    ChunkInfo list{};
    list.ck_Type = FourCC("INFO");
    ASSERT_EQ(MMCreateChunk(f, &list, MM_CREATELIST), MM_NOERROR);
    for (size_t i = 0; i < std::size(sizes); ++i) {
        ChunkInfo ck{};
        ck.ck_Id = idOf(i);
        ASSERT_EQ(MMCreateChunk(f, &ck, 0), MM_NOERROR);
        std::string body = Body(sizes[i], char('a' + i));
        ASSERT_EQ(MMWrite(f, body.data(), int32_t(body.size())), int32_t(body.size()));
        ASSERT_EQ(MMAscend(f, &ck), MM_NOERROR);
        EXPECT_EQ(ck.ck_Size, sizes[i]);
        EXPECT_EQ(MMTell(f) % 2, 0) << "pad byte after an odd body";
    }
    ASSERT_EQ(MMAscend(f, &list), MM_NOERROR);
    ChunkInfo tail{};
    tail.ck_Id = FourCC("tail");
    ASSERT_EQ(MMCreateChunk(f, &tail, 0), MM_NOERROR);
    ASSERT_EQ(MMWrite(f, "xyz", 3), 3);
    ASSERT_EQ(MMAscend(f, &tail), MM_NOERROR);
    ASSERT_EQ(MMAscend(f, &form), MM_NOERROR);
    EXPECT_EQ(MMClose(f), MM_NOERROR);

    // The bytes on disk: sizes little-endian, every pad byte zero, the form's size
    // covering everything after its size field.
    std::vector<unsigned char> b = Bytes();
    ASSERT_GE(b.size(), 12u);
    EXPECT_EQ(LE32(b, 4), b.size() - 8); // the last chunk's pad byte belongs to the form
    EXPECT_EQ(b.size() % 2, 0u);
    size_t at = 24; // after "RIFF" size "TEST" "LIST" size "INFO"
    for (size_t i = 0; i < std::size(sizes); ++i) {
        EXPECT_EQ(LE32(b, at), idOf(i));
        EXPECT_EQ(LE32(b, at + 4), sizes[i]);
        at += 8 + sizes[i];
        if (sizes[i] & 1) {
            EXPECT_EQ(b[at], 0) << "pad of chunk " << i;
            ++at;
        }
    }

    f = MMOpen(path.c_str(), MM_READ);
    ASSERT_NE(f, nullptr);
    ChunkInfo rform{};
    rform.ck_Type = FourCC("TEST");
    ASSERT_EQ(MMDescend(f, &rform, nullptr, MM_FINDRIFF), MM_NOERROR);
    EXPECT_EQ(rform.ck_DataOffset, 8u);
    ChunkInfo rlist{};
    rlist.ck_Type = FourCC("INFO");
    ASSERT_EQ(MMDescend(f, &rlist, &rform, MM_FINDLIST), MM_NOERROR);
    // Search in reverse order of writing, from the list start each time.
    for (size_t k = std::size(sizes); k-- > 0;) {
        MMSeek(f, rlist.ck_DataOffset + 4, FileBegin);
        ChunkInfo ck{};
        ck.ck_Id = idOf(k);
        ASSERT_EQ(MMDescend(f, &ck, &rlist, MM_FINDCHUNK), MM_NOERROR) << k;
        ASSERT_EQ(ck.ck_Size, sizes[k]);
        std::string body(sizes[k], '\0');
        EXPECT_EQ(MMRead(f, body.data(), int32_t(body.size())), int32_t(body.size()));
        EXPECT_EQ(body, Body(sizes[k], char('a' + k)));
        ASSERT_EQ(MMAscend(f, &ck), MM_NOERROR);
    }
    // The last chunk's ascent lands after its pad, where the list ends.
    MMSeek(f, rlist.ck_DataOffset + 4, FileBegin);
    ChunkInfo last{};
    last.ck_Id = idOf(std::size(sizes) - 1);
    ASSERT_EQ(MMDescend(f, &last, &rlist, MM_FINDCHUNK), MM_NOERROR);
    ASSERT_EQ(MMAscend(f, &last), MM_NOERROR);
    EXPECT_EQ(MMTell(f), int64_t(rlist.ck_DataOffset) + rlist.ck_Size);
    ChunkInfo none{};
    EXPECT_EQ(MMDescend(f, &none, &rlist, 0), MMERR_CHUNKNOTFOUND);
    // A chunk after the list is not found inside it, but is found in the form.
    MMSeek(f, rlist.ck_DataOffset + 4, FileBegin);
    ChunkInfo t{};
    t.ck_Id = FourCC("tail");
    EXPECT_EQ(MMDescend(f, &t, &rlist, MM_FINDCHUNK), MMERR_CHUNKNOTFOUND);
    ASSERT_EQ(MMAscend(f, &rlist), MM_NOERROR);
    ASSERT_EQ(MMDescend(f, &t, &rform, MM_FINDCHUNK), MM_NOERROR);
    EXPECT_EQ(t.ck_Size, 3u);
    MMClose(f);
}

TEST_F(RiffTest, SizeGivenAtCreationIsCorrectedOnAscent)
{
    MMFile* f = MMOpen(path.c_str(), MM_CREATE | MM_READWRITE);
    ASSERT_NE(f, nullptr);
    ChunkInfo ck{};
    ck.ck_Id = FourCC("trci");
    ck.ck_Size = 428;
    ASSERT_EQ(MMCreateChunk(f, &ck, 0), MM_NOERROR);
    std::vector<char> body(120, 'q');
    MMWrite(f, body.data(), 120);
    ASSERT_EQ(MMAscend(f, &ck), MM_NOERROR);
    EXPECT_EQ(ck.ck_Size, 120u);
    EXPECT_EQ(ck.ck_Flags & MM_DIRTY, 0u);
    MMClose(f);
    std::vector<unsigned char> b = Bytes();
    ASSERT_EQ(b.size(), 128u);
    EXPECT_EQ(LE32(b, 4), 120u);
}

TEST_F(RiffTest, DirtyFlagRewritesTheSizeOfAnExistingChunk)
{
    // The WAV header is finished this way: seek to the end of the samples, mark the
    // data chunk dirty and ascend.
    MMFile* f = MMOpen(path.c_str(), MM_CREATE | MM_READWRITE);
    ASSERT_NE(f, nullptr);
    ChunkInfo data{};
    data.ck_Id = FourCC("data");
    ASSERT_EQ(MMCreateChunk(f, &data, 0), MM_NOERROR);
    ASSERT_EQ(MMAscend(f, &data), MM_NOERROR);
    MMSeek(f, data.ck_DataOffset + 5, FileBegin);
    data.ck_Flags |= MM_DIRTY;
    ASSERT_EQ(MMAscend(f, &data), MM_NOERROR);
    EXPECT_EQ(data.ck_Size, 5u);
    EXPECT_EQ(MMTell(f), 8 + 5 + 1);
    MMClose(f);
    std::vector<unsigned char> b = Bytes();
    ASSERT_EQ(b.size(), 14u);
    EXPECT_EQ(LE32(b, 4), 5u);
    EXPECT_EQ(b[13], 0);
}

// A file written through a handle that gathers its writes holds the same bytes as one written
// straight through, in a few system calls; a failed write-out fails every later step.
TEST_F(RiffTest, GatheredWritesGiveTheSameFileInFewWrites)
{
    auto write = [&](bool gather) -> int32_t {
        MMFile* f = MMOpen(path.c_str(), MM_CREATE | MM_READWRITE);
        if (!f)
            return -1;
        if (gather)
            MMBufferWrites(f);
        ChunkInfo form{};
        form.ck_Type = FourCC("TEST");
        MMCreateChunk(f, &form, MM_CREATERIFF);
        for (int i = 0; i < 3000; ++i) {
            ChunkInfo ck{};
            ck.ck_Id = FourCC("obj ");
            MMCreateChunk(f, &ck, 0);
            const std::string body = Body(size_t(37 + i % 11), char(i));
            MMWrite(f, body.data(), int32_t(body.size()));
            MMAscend(f, &ck);
            if (i == 1500) { // a part read back and an earlier byte patched meanwhile
                unsigned char head[4] = {};
                MMSeek(f, 0, FileBegin);
                MMRead(f, head, 4);
                MMSeek(f, 8, FileBegin);
                MMWrite(f, "TEST", 4);
                MMSeek(f, 0, FileEnd);
            }
        }
        std::vector<char> big(300000, 'b');
        MMWrite(f, big.data(), int32_t(big.size()));
        MMAscend(f, &form);
        const int32_t synced = MMSync(f);
        return synced != MM_NOERROR ? synced : MMClose(f);
    };
    FileFailNthWrite(0);
    ASSERT_EQ(write(false), MM_NOERROR);
    const int64_t straight = FileWriteCallCount();
    const std::vector<unsigned char> expected = Bytes();
    FileFailNthWrite(0);
    ASSERT_EQ(write(true), MM_NOERROR);
    const int64_t gathered = FileWriteCallCount();
    EXPECT_TRUE(Bytes() == expected);
    EXPECT_GT(straight, 9000);
    EXPECT_LT(gathered, 20);

    // Every write-out that fails reaches the sync (or the close) of the writer.
    for (int64_t n = 1; n <= gathered; ++n) {
        SCOPED_TRACE(n);
        FileFailNthWrite(n);
        EXPECT_NE(write(true), MM_NOERROR);
    }
    FileFailNthWrite(0);
}

// A new file written front to back through a handle that writes behind: the parts well behind
// the furthest byte written are handed to the disk while it is written (the last megabyte not),
// the file holds every byte written, a header patched at the front included; and a process
// forked once the write-back thread runs writes behind as well and ends (its own thread).
TEST_F(RiffTest, AFileWrittenBehindIsHandedToTheDiskWhileItIsWrittenInAForkedChildToo)
{
    constexpr int32_t kPage = 32768;
    constexpr int32_t kPages = 12 * 32; // 12 MB
    auto write = [](const std::string& to) -> int64_t {
        MMFile* f = MMOpen(to.c_str(), MM_CREATE | MM_READWRITE);
        if (!f)
            return -1;
        MMWriteBehind(f);
        const int64_t before = FileWritebackBytes();
        for (int32_t i = 0; i < kPages; ++i) {
            const std::string page = Body(size_t(kPage), char(i));
            if (MMWrite(f, page.data(), kPage) != kPage)
                return -1;
        }
        const int64_t handedOn = FileWritebackBytes() - before;
        MMSeek(f, 0, FileBegin);
        MMWrite(f, "HEAD", 4);
        if (MMSync(f) != MM_NOERROR || MMClose(f) != MM_NOERROR)
            return -1;
        return handedOn;
    };
    auto holds = [](const std::string& from) {
        std::ifstream in(from, std::ios::binary);
        std::string page(size_t(kPage), '\0');
        for (int32_t i = 0; i < kPages; ++i) {
            std::string expected = Body(size_t(kPage), char(i));
            if (i == 0)
                expected.replace(0, 4, "HEAD");
            if (!in.read(page.data(), kPage) || page != expected)
                return false;
        }
        return in.peek() == EOF;
    };
    const int64_t total = int64_t(kPage) * kPages;
    const int64_t handedOn = write(path);
    EXPECT_GE(handedOn, total - (6 << 20));
    EXPECT_LE(handedOn, total - (1 << 20));
    EXPECT_TRUE(holds(path));

    const std::string other = dir + "/child.riff";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(write(other) >= total - (6 << 20) && holds(other) ? 0 : 1);
    int status = -1;
    pid_t done = 0;
    for (int i = 0; i < 600 && done == 0; ++i) { // up to a minute
        done = waitpid(child, &status, WNOHANG);
        if (done == 0)
            usleep(100000);
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the forked writer did not end";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(RiffTest, BrokenAndMissingInput)
{
    int32_t error = 0;
    EXPECT_EQ(MMOpen((dir + "/none.wav").c_str(), MM_READ, &error), nullptr);
    EXPECT_EQ(error, MMERR_FILENOTFOUND);
    EXPECT_EQ(MMOpen((dir + "/none.wav").c_str(), MM_EXIST, &error), nullptr);
    EXPECT_EQ(error, MMERR_FILENOTFOUND);

    // A header cut off in the middle, and a form type cut off.
    const std::string cases[] = {std::string("RIFF\x10\0", 6), std::string("LIST\4\0\0\0IN", 10),
                                 std::string()};
    for (const auto& content : cases) {
        std::ofstream(path, std::ios::binary) << content;
        EXPECT_EQ(MMOpen(path.c_str(), MM_EXIST, &error), nullptr);
        EXPECT_EQ(error, MM_NOERROR);
        MMFile* f = MMOpen(path.c_str(), MM_READ);
        ASSERT_NE(f, nullptr);
        ChunkInfo ck{};
        EXPECT_EQ(MMDescend(f, &ck, nullptr, 0), MMERR_CHUNKNOTFOUND);
        // Read-only handles cannot write or create chunks.
        EXPECT_EQ(MMWrite(f, "x", 1), -1);
        EXPECT_EQ(MMCreateChunk(f, &ck, 0), MMERR_CANNOTWRITE);
        MMClose(f);
    }
    EXPECT_EQ(MMClose(nullptr), MMERR_CANNOTCLOSE);
}

// The read window must show what was written through the same handle.
TEST_F(RiffTest, ReadsSeeEarlierWritesOfTheSameHandle)
{
    MMFile* f = MMOpen(path.c_str(), MM_CREATE | MM_READWRITE);
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> big(100000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 13);
    ASSERT_EQ(MMWrite(f, big.data(), int32_t(big.size())), int32_t(big.size()));
    MMSeek(f, 10, FileBegin);
    unsigned char small[8];
    ASSERT_EQ(MMRead(f, small, 8), 8); // fills the window around offset 10
    MMSeek(f, 12, FileBegin);
    ASSERT_EQ(MMWrite(f, "ABCD", 4), 4);
    MMSeek(f, 10, FileBegin);
    ASSERT_EQ(MMRead(f, small, 8), 8);
    EXPECT_EQ(std::memcmp(small + 2, "ABCD", 4), 0);
    EXPECT_EQ(small[0], uint8_t(10 * 13));
    std::memcpy(big.data() + 12, "ABCD", 4);

    std::vector<unsigned char> back(big.size() + 10);
    MMSeek(f, 0, FileBegin);
    EXPECT_EQ(MMRead(f, back.data(), 5), 5);
    EXPECT_EQ(MMRead(f, back.data() + 5, int32_t(back.size() - 5)), int32_t(big.size() - 5));
    back.resize(big.size());
    EXPECT_EQ(back, big);
    EXPECT_EQ(MMRead(f, small, 8), 0);

    ASSERT_EQ(MMSetSize(f, 50), 1);
    EXPECT_EQ(MMGetSize(f), 50);
    MMSeek(f, 40, FileBegin);
    EXPECT_EQ(MMRead(f, small, 8), 8);
    EXPECT_EQ(MMRead(f, small, 8), 2);
    MMClose(f);
}

} // namespace
