// The CD-ROM drive layer on disc images the tests write byte by byte: the table of contents,
// the disc coming and going, and the extraction through paranoia giving back every byte of the
// image in every read mode.
#include "platform/CdDrive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/CdImages.h"
#include "platform/testing/TestFolders.h"

namespace {

using cdimage::Image;
using cdimage::MakeImage;

TEST(CdDrive, AnImageGivesItsTableOfContents)
{
    const std::string dir = MakeTestFolder("zub_cdread_");
    const Image image = MakeImage(dir, {300, 225, -160});
    std::string error;
    auto drive = CdReadDrive::Open(image.cue, &error);
    ASSERT_NE(drive, nullptr) << error;
    EXPECT_TRUE(drive->IsImage());
    EXPECT_TRUE(drive->DiscPresent());
    ASSERT_EQ(drive->Tracks().size(), 3u);
    const int32_t starts[] = {0, 300, 525};
    const int32_t frames[] = {300, 225, 160};
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(drive->Tracks()[t].number, t + 1);
        EXPECT_EQ(drive->Tracks()[t].startLsn, starts[t]) << t;
        EXPECT_EQ(drive->Tracks()[t].frames, frames[t]) << t;
        EXPECT_EQ(drive->Tracks()[t].data, t == 2) << t;
    }
    // An image has no audio output: its caller plays it.
    EXPECT_FALSE(drive->PlayAudio(0, 75));
    EXPECT_EQ(drive->AudioState(), CdAudioPlay::Idle);
}

TEST(CdDrive, MissingAndDamagedImagesDoNotOpen)
{
    const std::string dir = MakeTestFolder("zub_cdread_");
    std::string error;
    EXPECT_EQ(CdReadDrive::Open(dir + "/none.cue", &error), nullptr);
    EXPECT_FALSE(error.empty());
    std::ofstream(dir + "/junk.cue") << "this is no cue sheet\n";
    error.clear();
    EXPECT_EQ(CdReadDrive::Open(dir + "/junk.cue", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(CdDrive, TheDiscOfAnImageComesAndGoes)
{
    const std::string dir = MakeTestFolder("zub_cdread_");
    const Image image = MakeImage(dir, {150});
    auto drive = CdReadDrive::Open(image.cue, nullptr);
    ASSERT_NE(drive, nullptr);
    EXPECT_TRUE(drive->DiscPresent());
    EXPECT_FALSE(drive->DiscChanged());

    // The tray of an image: eject takes the disc out, close puts it back.
    ASSERT_TRUE(drive->Eject());
    EXPECT_FALSE(drive->DiscPresent());
    EXPECT_TRUE(drive->DiscChanged());
    EXPECT_FALSE(drive->DiscChanged());
    EXPECT_FALSE(drive->ReloadToc());
    ASSERT_TRUE(drive->CloseTray());
    EXPECT_TRUE(drive->DiscChanged());
    EXPECT_TRUE(drive->ReloadToc());

    // The image file taken away and written anew.
    std::filesystem::rename(image.cue, image.cue + ".away");
    EXPECT_TRUE(drive->DiscChanged());
    EXPECT_FALSE(drive->DiscPresent());
    std::filesystem::rename(image.cue + ".away", image.cue);
    EXPECT_TRUE(drive->DiscChanged());
    ASSERT_TRUE(drive->ReloadToc());
    EXPECT_EQ(drive->Tracks().size(), 1u);
}

TEST(CdDrive, ExtractionGivesTheImageBytesInEveryMode)
{
    const std::string dir = MakeTestFolder("zub_cdread_");
    const Image image = MakeImage(dir, {200, 333});
    auto drive = CdReadDrive::Open(image.cue, nullptr);
    ASSERT_NE(drive, nullptr);
    struct Case {
        int sectors, overlap, mode;
    };
    for (const Case& c : {Case{27, 3, 0}, Case{10, 5, 1}, Case{3, 1, 2}, Case{999, 9, 0}}) {
        const CdDriveTrack track = drive->Tracks()[1];
        CdStretchReader reader(*drive, track.startLsn, track.frames, CdReadSettings{c.sectors, c.overlap, c.mode});
        ASSERT_TRUE(reader.Ok()) << reader.Error();
        int reads = 0;
        reader.SetEventSink([&](CdReadEvent e, int32_t) { reads += e == CdReadEvent::Read; });
        std::vector<uint8_t> got;
        uint8_t sector[kCdReadSectorBytes];
        while (reader.ReadSector(sector))
            got.insert(got.end(), sector, sector + kCdReadSectorBytes);
        ASSERT_EQ(got.size(), static_cast<size_t>(track.frames) * kCdReadSectorBytes) << c.mode;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), image.bytes.begin() + 200 * kCdReadSectorBytes)) << c.mode;
        if (c.mode != 2) {
            EXPECT_GT(reads, 0);
        }
    }
}

// Without verification a read gives many sectors at once, no more than asked and than one
// read of the drive may carry, each read reported once; with it, one sector a read.
TEST(CdDrive, ReadsInGroupsGiveTheImageBytes)
{
    const std::string dir = MakeTestFolder("zub_cdread_");
    const Image image = MakeImage(dir, {20, 333});
    auto drive = CdReadDrive::Open(image.cue, nullptr);
    ASSERT_NE(drive, nullptr);
    const CdDriveTrack track = drive->Tracks()[1];
    struct Case {
        int mode;
        int32_t most;     // asked for per call
        int32_t largest;  // the most one call may give
    };
    for (const Case& c : {Case{2, 500, kCdMostSectorsPerRead}, Case{2, 56, 56}, Case{2, 1, 1}, Case{0, 500, 1}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.most << " asked");
        CdStretchReader reader(*drive, track.startLsn, track.frames, CdReadSettings{27, 3, c.mode});
        ASSERT_TRUE(reader.Ok()) << reader.Error();
        int reads = 0;
        reader.SetEventSink([&](CdReadEvent e, int32_t) { reads += e == CdReadEvent::Read; });
        std::vector<uint8_t> got;
        std::vector<uint8_t> buffer(size_t(c.most) * kCdReadSectorBytes);
        int calls = 0;
        for (int32_t n; (n = reader.ReadSectors(buffer.data(), c.most)) > 0; ++calls) {
            ASSERT_LE(n, c.largest);
            got.insert(got.end(), buffer.begin(), buffer.begin() + n * kCdReadSectorBytes);
        }
        ASSERT_EQ(got.size(), size_t(track.frames) * kCdReadSectorBytes);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), image.bytes.begin() + 20 * kCdReadSectorBytes));
        EXPECT_EQ(calls, (track.frames + c.largest - 1) / c.largest);
        if (c.mode == 2) {
            EXPECT_EQ(reads, calls);
        }
    }
}

TEST(CdDrive, PlainReadsGiveTheImageBytes)
{
    const std::string dir = MakeTestFolder("zub_cdread_");
    const Image image = MakeImage(dir, {100});
    auto drive = CdReadDrive::Open(image.cue, nullptr);
    ASSERT_NE(drive, nullptr);
    std::vector<uint8_t> got(10 * kCdReadSectorBytes);
    ASSERT_TRUE(drive->ReadRawSectors(40, 10, got.data()));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), image.bytes.begin() + 40 * kCdReadSectorBytes));
    drive->Eject();
    EXPECT_FALSE(drive->ReadRawSectors(40, 10, got.data()));
}

TEST(CdDrive, TestRunsSeeNoHostDrives)
{
    // The test main keeps the host's hardware out.
    if (std::getenv("ZUB_NO_CD_DRIVES")) {
        EXPECT_TRUE(CdReadDeviceNodes().empty());
    }
    std::string error;
    EXPECT_EQ(CdReadDrive::Open("/dev/zub-no-such-drive", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

} // namespace
