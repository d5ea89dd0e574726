// Drive queries: free space before something large is written, and whether a file lies on an
// optical disc.
//
// There are no drive letters here. A "drive" is a mounted file system: free space is asked of
// the file system that holds a folder, and the drive list of the information dialogs is the
// list of mounted block-device file systems in mount order. A drive is optical when its device
// is one of the system's CD/DVD drives (the kernel's cdrom driver list, or an sr/scd/cdrom
// device name) or its file system is ISO 9660. Files on such a drive are read-only and slow,
// so the openers copy them instead of reading them in place.
//
// The mount table and the optical-drive list are read fresh on every call: media come and go.
// Plain functions, no Qt; callable from any thread (they touch no program state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What GetDriveFreeBytes gives when the file system cannot be asked.
inline constexpr uint64_t DriveFreeUnknown = ~uint64_t(0);

// The bytes the program may still write on the file system that holds path (a folder or a
// file; a path that does not exist yet is asked through its nearest existing parent).
// DriveFreeUnknown when no file system answers (empty or null path, no medium).
uint64_t GetDriveFreeBytes(const char* path);

// One mounted file system.
struct DriveInfo {
    std::string dv_Device;     // "/dev/vda", "/dev/sr0", ...
    std::string dv_MountPoint; // "/", "/media/cdrom", ...
    std::string dv_FsType;     // "ext4", "iso9660", ...
    bool dv_Optical = false;   // the device is an optical drive
};

// The entries of a mount table in the /proc/self/mounts format (octal escapes such as "\040"
// in fields are decoded). Lines that do not have at least three fields are skipped.
std::vector<DriveInfo> ParseMountTable(std::string_view text);

// The device names ("sr0") of the optical drives the kernel's cdrom driver lists (the
// "drive name:" line of /proc/sys/dev/cdrom/info).
std::vector<std::string> ParseCdromInfo(std::string_view text);

// Whether a device path names an optical drive: its base name is in opticalNames, or it is an
// sr, scd or cdrom device; or the file system is ISO 9660 (a disc image is as read-only as the
// disc).
bool IsOpticalDevice(std::string_view device, std::string_view fsType,
                     const std::vector<std::string>& opticalNames);

// The drive list of the information dialogs from a mount table: file systems on block devices
// (devices given by a path), each mount point once, in mount order, with dv_Optical filled.
std::vector<DriveInfo> SelectDrives(const std::vector<DriveInfo>& mounts,
                                    const std::vector<std::string>& opticalNames);

// The index in mounts of the file system that holds path (the longest mount point that is a
// whole-component prefix of it; a later mount over the same point wins), or -1.
int FindMountForPath(const std::vector<DriveInfo>& mounts, std::string_view path);

// The system's drive list: SelectDrives over /proc/self/mounts.
std::vector<DriveInfo> GetDrives();

// Whether drive index (0-based, in GetDrives order) is an optical drive; false for an index
// outside the list.
bool IsCDRomDrive(int index);

// Whether path lies on an optical drive's file system (relative paths are taken from the
// current folder; links are resolved as far as the path exists).
bool IsCDRomPath(const char* path);
