// Drive queries: free space of the file system that holds a folder, the drive list from the
// mount table, and optical drives.
#include "platform/testing/TestFolders.h"
#include "platform/Drives.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Checks free-space figures against statvfs on a temporary folder, and the drive functions against
// fixed text in the form of the mount table and the cdrom driver's listing. Parsed mounts flow on
// into SelectDrives and FindMountForPath, and parsed cdrom names into IsOpticalDevice, so those
// rules are tested without depending on the machine. The last test asks the real system and
// therefore compares answers with each other instead of with fixed values.
class DriveFreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string tmplFolder = MakeTestFolder("zub_drives_");
        ASSERT_FALSE(tmplFolder.empty());
        const char* tmpl = tmplFolder.c_str();
        m_dir = tmpl;
    }
    void TearDown() override
    {
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string m_dir;
};

} // namespace

TEST_F(DriveFreeTest, FreeBytesAreWhatTheUserMayWrite)
{
    struct statvfs info = {};
    ASSERT_EQ(::statvfs(m_dir.c_str(), &info), 0);
    // Block counts are in units of f_frsize; f_bsize stands in where that is 0.
    const uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    const uint64_t available = uint64_t(info.f_bavail) * unit;
    const uint64_t got = GetDriveFreeBytes(m_dir.c_str());
    ASSERT_NE(got, DriveFreeUnknown);
    // Other processes write meanwhile: allow a little drift, but it must be the bytes available
    // to the user, not the blocks reserved for root as well.
    const uint64_t slack = 64ull << 20;
    // The slack is added on both sides rather than subtracted, since available - slack would wrap
    // around with less than 64 MiB free.
    EXPECT_LE(got, available + slack);
    EXPECT_GE(got + slack, available);
    // Checked only if the reserved blocks exceed twice the slack, 32768 blocks of 4096 bytes for
    // example. With a smaller reserve the allowed drift could reach the full free size.
    if (info.f_bfree > info.f_bavail + (slack / unit) * 2) {
        EXPECT_LT(got, uint64_t(info.f_bfree) * unit);
    }
}

TEST_F(DriveFreeTest, MissingFoldersAskTheirParentAndNothingGivesUnknown)
{
    const uint64_t parent = GetDriveFreeBytes(m_dir.c_str());
    // Three levels are missing here, so the answer has to come from m_dir, the nearest folder that
    // exists.
    const uint64_t deep = GetDriveFreeBytes((m_dir + "/not/yet/made").c_str());
    ASSERT_NE(deep, DriveFreeUnknown);
    const uint64_t slack = 64ull << 20;
    EXPECT_LE(deep, parent + slack);
    EXPECT_GE(deep + slack, parent);
    EXPECT_EQ(GetDriveFreeBytes(""), DriveFreeUnknown);
    EXPECT_EQ(GetDriveFreeBytes(nullptr), DriveFreeUnknown);
}

TEST(DriveList, MountTableParsing)
{
    const char* table =
        "proc /proc proc rw,relatime 0 0\n"
        "/dev/vda / ext4 rw 0 0\n"
        "\n"
        "broken-line\n"
        "/dev/sr0 /media/My\\040Disc iso9660 ro 0 0\n"
        "tmpfs /dev/shm tmpfs rw 0 0\n"
        "/dev/vdb1 /home ext4 rw 0 0\n"
        "/dev/loop0 /home btrfs rw 0 0";
    // Of eight lines the empty one and the broken one are skipped, which leaves six. \040 is the
    // table's octal escape for a space, and the last line counts without a line end.
    const auto mounts = ParseMountTable(table);
    ASSERT_EQ(mounts.size(), 6u);
    EXPECT_EQ(mounts[2].dv_MountPoint, "/media/My Disc");
    EXPECT_EQ(mounts[2].dv_FsType, "iso9660");
    EXPECT_EQ(mounts[5].dv_Device, "/dev/loop0");

    const auto drives = SelectDrives(mounts, {});
    ASSERT_EQ(drives.size(), 3u); // proc and tmpfs are no drives; /home appears once
    EXPECT_EQ(drives[0].dv_MountPoint, "/");
    EXPECT_FALSE(drives[0].dv_Optical);
    EXPECT_EQ(drives[1].dv_MountPoint, "/media/My Disc");
    EXPECT_TRUE(drives[1].dv_Optical);
    EXPECT_EQ(drives[2].dv_Device, "/dev/loop0"); // the later mount hides the earlier one
}

TEST(DriveList, OpticalDevices)
{
    // Names come from the tab-separated columns of the "drive name" row, in their order; the
    // heading and the speed row add none.
    const auto names = ParseCdromInfo("CD-ROM information, Id: cdrom.c 3.20\n\n"
                                      "drive name:\t\tsr1\thdc\n"
                                      "drive speed:\t\t24\t0\n");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "sr1");
    EXPECT_EQ(names[1], "hdc");
    EXPECT_TRUE(ParseCdromInfo("").empty());

    struct Case {
        const char* device;
        const char* fs;
        bool optical;
    } cases[] = {
        {"/dev/hdc", "udf", true},      // listed by the cdrom driver
        {"/dev/sr0", "udf", true},
        {"/dev/scd2", "auto", true},
        {"/dev/cdrom", "udf", true},
        {"/dev/srx", "ext4", false},
        {"/dev/sda1", "ext4", false},
        {"/dev/sda1", "iso9660", true}, // a mounted disc image
        {"sr0", "ext4", false},         // not a device path
    };
    // hdc is optical only through names, which lacks sr0, scd2 and cdrom; those are known by their
    // device path, and sda1 by its iso9660 file system.
    for (const Case& c : cases)
        EXPECT_EQ(IsOpticalDevice(c.device, c.fs, names), c.optical) << c.device << " " << c.fs;
}

// The result is an index into mounts, and the deepest matching mount point wins: /media/cd/inner/x
// lies below entries 0, 1 and 3 and gives 3, despite the slash at the end of that entry. Without a
// match it is -1.
TEST(DriveList, FileSystemOfAPath)
{
    const auto mounts = ParseMountTable("/dev/a / ext4 rw 0 0\n"
                                        "/dev/sr0 /media/cd iso9660 ro 0 0\n"
                                        "/dev/b /media/cdx ext4 rw 0 0\n"
                                        "/dev/c /media/cd/inner/ ext4 rw 0 0\n");
    EXPECT_EQ(FindMountForPath(mounts, "/media/cd/song.wav"), 1);
    EXPECT_EQ(FindMountForPath(mounts, "/media/cd"), 1);
    EXPECT_EQ(FindMountForPath(mounts, "/media/cdx/song.wav"), 2); // not a prefix by component
    EXPECT_EQ(FindMountForPath(mounts, "/media/cd/inner/x"), 3);
    EXPECT_EQ(FindMountForPath(mounts, "/home/x"), 0);
    EXPECT_EQ(FindMountForPath(mounts, "relative"), -1);
    EXPECT_EQ(FindMountForPath({}, "/x"), -1);
}

TEST(DriveList, SystemQueriesAgreeWithTheDriveList)
{
    const auto drives = GetDrives();
    // A drive number is the position in the list GetDrives returns, so -1 and the list's size lie
    // just outside it.
    for (size_t i = 0; i < drives.size(); ++i)
        EXPECT_EQ(IsCDRomDrive(static_cast<int>(i)), drives[i].dv_Optical);
    EXPECT_FALSE(IsCDRomDrive(-1));
    EXPECT_FALSE(IsCDRomDrive(static_cast<int>(drives.size())));
    EXPECT_FALSE(IsCDRomPath(""));
    EXPECT_FALSE(IsCDRomPath(nullptr));
    // A fresh temporary folder is never on a disc.
    EXPECT_FALSE(IsCDRomPath(fs::temp_directory_path().c_str()));
}
