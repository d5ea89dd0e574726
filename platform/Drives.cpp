/*
 * Answers how much can still be written to a folder and whether a file or drive is optical. The
 * parsing and selection functions work only on their arguments, while small wrappers feed them the
 * live tables under /proc. A path query first makes its path absolute and link-free, because mount
 * points are then matched against it as plain text. Failure shows up as an empty list, -1, false
 * or DriveFreeUnknown.
 */
#include "platform/Drives.h"
#include "platform/Files.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string ReadWholeFile(const char* path)
{
    // A file that cannot be opened gives an empty string, which both parsers turn into an empty
    // list. The text is streamed to its end because files under /proc commonly report a size of
    // zero.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The mount table writes blanks, tabs, line ends and backslashes in its fields as "\ooo".
std::string DecodeMountField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // The bound makes sure three digits follow, and a first digit of at most 3 keeps the value
        // within one byte ("\377" is 255). Anything else is copied unchanged. "\040" gives 0 * 64
        // + 4 * 8 + 0 = 32, a blank.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3'
            && field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0'
            && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8
                                     + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::string_view BaseName(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The absolute, link-free form of path as far as it exists; the rest is kept lexically.
std::string ResolvePath(const char* path)
{
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec)
        return path;
    fs::path resolved = fs::weakly_canonical(p, ec);
    // When links cannot be resolved, the absolute path is still cleaned of "." and ".." by text
    // alone.
    return (ec ? p.lexically_normal() : resolved).generic_string();
}

std::vector<std::string> SystemOpticalNames()
{
    return ParseCdromInfo(ReadWholeFile("/proc/sys/dev/cdrom/info"));
}

std::vector<DriveInfo> SystemMounts()
{
    return ParseMountTable(ReadWholeFile("/proc/self/mounts"));
}

} // namespace

uint64_t GetDriveFreeBytes(const char* path)
{
    if (!path || !*path)
        return DriveFreeUnknown;
    // Tested on the path as the caller gave it, and ahead of the real file system, so its answer
    // of 0 wins.
    if (FileInSimulatedFullFolder(path))
        return 0;
    // A folder about to be created is asked through the folder that will hold it.
    fs::path p(ResolvePath(path));
    // Any statvfs failure moves one folder up. The root has no relative part, so the walk ends
    // there at the latest.
    for (;;) {
        struct statvfs info = {};
        if (::statvfs(p.c_str(), &info) == 0) {
            // f_bavail counts in f_frsize units and leaves out blocks reserved for privileged
            // users; f_bsize only stands in when f_frsize is zero.
            const uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
            const uint64_t blocks = info.f_bavail;
            // Dividing first detects an overflow without causing one. The cap stays one below
            // DriveFreeUnknown so that a huge file system is not taken for an unanswered query.
            if (unit && blocks > DriveFreeUnknown / unit)
                return DriveFreeUnknown - 1;
            return blocks * unit;
        }
        if (!p.has_relative_path() || p.parent_path() == p)
            return DriveFreeUnknown;
        p = p.parent_path();
    }
}

std::vector<DriveInfo> ParseMountTable(std::string_view text)
{
    std::vector<DriveInfo> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        std::vector<std::string_view> fields;
        size_t i = 0;
        while (i < line.size() && fields.size() < 3) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            const size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                ++i;
            if (i > start)
                fields.push_back(line.substr(start, i - start));
        }
        if (fields.size() < 3)
            continue;
        DriveInfo d;
        // Decoding comes after splitting; otherwise an escaped blank in a mount point would cut
        // the field in two.
        d.dv_Device = DecodeMountField(fields[0]);
        d.dv_MountPoint = DecodeMountField(fields[1]);
        d.dv_FsType = DecodeMountField(fields[2]);
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<std::string> ParseCdromInfo(std::string_view text)
{
    std::vector<std::string> names;
    constexpr std::string_view key = "drive name:";
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!StartsWith(line, key))
            continue;
        // The rest of the line holds the names, separated by blanks or tabs: "drive
        // name:\t\tsr1\tsr0" gives "sr1" and "sr0".
        line.remove_prefix(key.size());
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            const size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                ++i;
            if (i > start)
                names.emplace_back(line.substr(start, i - start));
        }
    }
    return names;
}

bool IsOpticalDevice(std::string_view device, std::string_view fsType,
                     const std::vector<std::string>& opticalNames)
{
    // Decided before the device is looked at, so a disc image mounted through a loop device counts
    // too.
    if (fsType == "iso9660")
        return true;
    if (!StartsWith(device, "/dev/"))
        return false;
    const std::string_view name = BaseName(device);
    for (const std::string& optical : opticalNames)
        if (name == optical)
            return true;
    auto numbered = [&](std::string_view prefix) {
        // At least one digit must follow the prefix, and nothing but digits: "sr0" passes, "sr"
        // and "sr0a" do not.
        if (!StartsWith(name, prefix) || name.size() == prefix.size())
            return false;
        for (char c : name.substr(prefix.size()))
            if (c < '0' || c > '9')
                return false;
        return true;
    };
    return numbered("sr") || numbered("scd") || name == "cdrom" || numbered("cdrom");
}

std::vector<DriveInfo> SelectDrives(const std::vector<DriveInfo>& mounts,
                                    const std::vector<std::string>& opticalNames)
{
    std::vector<DriveInfo> drives;
    for (const DriveInfo& m : mounts) {
        // Drops entries such as "proc" or "tmpfs", whose device is no path.
        if (!StartsWith(m.dv_Device, "/") || m.dv_MountPoint.empty())
            continue;
        DriveInfo d = m;
        d.dv_Optical = IsOpticalDevice(m.dv_Device, m.dv_FsType, opticalNames);
        bool replaced = false;
        for (DriveInfo& known : drives)
            if (known.dv_MountPoint == d.dv_MountPoint) {
                // Overwriting in place keeps the position of the first mount, so later indexes do
                // not shift.
                known = d; // mounted over: the later mount is what the folder shows
                replaced = true;
            }
        if (!replaced)
            drives.push_back(std::move(d));
    }
    return drives;
}

int FindMountForPath(const std::vector<DriveInfo>& mounts, std::string_view path)
{
    int best = -1;
    size_t bestLength = 0;
    for (size_t i = 0; i < mounts.size(); ++i) {
        std::string_view mp = mounts[i].dv_MountPoint;
        // Trailing slashes go so that the component test below works, but a lone "/" is kept.
        while (mp.size() > 1 && mp.back() == '/')
            mp.remove_suffix(1);
        // The character after the prefix must be a slash or the end, so "/media/cd" does not hold
        // "/media/cdrom/a". The root needs its own case because its slash is already part of the
        // prefix.
        const bool holds = mp == "/" ? StartsWith(path, "/")
                                     : StartsWith(path, mp)
                                           && (path.size() == mp.size() || path[mp.size()] == '/');
        // With ">=" the later of two equally long mount points wins. For "/media/cdrom/a", "/"
        // matches with length 1 and "/media/cdrom" replaces it with 12.
        if (holds && (best < 0 || mp.size() >= bestLength)) {
            best = static_cast<int>(i);
            bestLength = mp.size();
        }
    }
    return best;
}

std::vector<DriveInfo> GetDrives()
{
    return SelectDrives(SystemMounts(), SystemOpticalNames());
}

bool IsCDRomDrive(int index)
{
    // The index refers to the list as it is at this call, so mounting or unmounting can change
    // which drive it means.
    const std::vector<DriveInfo> drives = GetDrives();
    return index >= 0 && index < static_cast<int>(drives.size()) && drives[index].dv_Optical;
}

bool IsCDRomPath(const char* path)
{
    if (!path || !*path)
        return false;
    // Searches the whole mount table, not GetDrives, so a file on a mount without a device path is
    // not credited to the drive beneath it.
    const std::vector<DriveInfo> mounts = SystemMounts();
    const int index = FindMountForPath(mounts, ResolvePath(path));
    return index >= 0
           && IsOpticalDevice(mounts[index].dv_Device, mounts[index].dv_FsType,
                              SystemOpticalNames());
}
