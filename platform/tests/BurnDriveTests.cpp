// The CD-R drive layer without real hardware, on libburn's pseudo drives of files: a missing
// one is not grabbed, and one that takes no audio disc refuses the session before a byte is
// pulled from the source.
#include "platform/BurnDrive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/TestFolders.h"

namespace {

TEST(BurnDrive, AMissingDriveIsNotGrabbedAndSaysWhy)
{
    std::string error;
    EXPECT_EQ(BurnDrive::Grab("stdio:/zub-no-such-folder/disc.iso", &error), nullptr);
    EXPECT_FALSE(error.empty());
    BurnStop();
}

TEST(BurnDrive, AFileDriveRefusesAnAudioSessionWithoutReadingTheSource)
{
    const std::string dir = MakeTestFolder("zub_burn_");
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/disc.iso";
    {
        std::string error;
        std::unique_ptr<BurnDrive> drive = BurnDrive::Grab("stdio:" + file, &error);
        ASSERT_NE(drive, nullptr) << error;
        EXPECT_EQ(drive->Facts().address, "stdio:" + file);
        EXPECT_TRUE(drive->DiscState() == BurnDiscState::Blank || drive->DiscState() == BurnDiscState::Empty);

        int pulled = 0;
        BurnAudioTrack track;
        track.sectors = 300;
        track.pregapSectors = 150;
        track.isrc = "DEZUB2600001";
        EXPECT_FALSE(drive->PrepareAudioWrite({track}, "4006381333931", false,
                                              [&](uint8_t*, int64_t) {
                                                  ++pulled;
                                                  return int64_t{-1};
                                              },
                                              &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(drive->Started());
        EXPECT_TRUE(drive->Idle());
        EXPECT_EQ(pulled, 0);
    }
    BurnStop();
    EXPECT_TRUE(!std::filesystem::exists(file) || std::filesystem::file_size(file) == 0);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

} // namespace
