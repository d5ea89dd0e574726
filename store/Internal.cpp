// Internal projects and the removal of hard-disk project files.

#include "store/Internal.h"
#include "store/ProjektViews.h"
#include "store/TrackView.h"
#include "store/WavJournal.h"
#include "store/WaveUndo.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <fstream>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "platform/FileReplacement.h"
#include "platform/Files.h"
#include "platform/OwnLists.h"
#include "store/Settings.h"
#include "store/FilePrim.h"
#include "store/FileType.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/PageCache.h"
#include "store/Projekt.h"
#include "store/ProjektFile.h"
#include "store/SampleBlocks.h"
#include "store/SampleFileNames.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"

int32_t ClipboardStorage = 0;

namespace {

namespace fs = std::filesystem;

// Clip templates: a clip of some tracks of a VIP gets the free layout of the source's
// family (9 for the mono families, 10 for the stereo ones, which wants pairs).
constexpr int32_t kTemplateMonoFree = 9;
constexpr int32_t kTemplateStereoFree = 10;
// VIP clip tracks are never flagged (no track-header button set).
constexpr int32_t kClipFirstFlaggedTrack = 100;

std::string CacheHome()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && *xdg == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.cache";
}

// Where the plans of placements live ($XDG_STATE_HOME/zubrano): a cleaned cache must not lose
// them, since the files they name would then stay under temporary names beside the old set.
fs::path StateRoot()
{
    return fs::path(ProgramStateFolder());
}

// One of the program's own folders, made when missing. Whatever else has taken its name (a link
// to another folder, a file) is not followed: it is removed and a folder made in its place.
// `throughFileLayer`: the last folder is made through the file layer, whose refusals (a full
// disk, a read-only file system) it answers. False when there is no such folder now.
bool MakeOwnFolder(const fs::path& folder, bool throughFileLayer = false)
{
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        if (::unlink(folder.c_str()) != 0)
            return false;
    }
    std::error_code ec;
    if (throughFileLayer) {
        fs::create_directories(folder.parent_path(), ec);
        return FileCreateFolder(folder.c_str()) == 1;
    }
    fs::create_directories(folder, ec);
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a folder is a folder of its own name, not a link to one.
bool IsRealFolder(const fs::path& folder)
{
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a folder is reached by its path without following a link (every part a folder of that
// name), or does not exist at all.
bool FolderWithoutLinks(const std::string& folder)
{
    std::string given = folder;
    while (given.size() > 1 && given.back() == '/')
        given.pop_back();
    char real[PATH_MAX];
    if (!::realpath(given.c_str(), real))
        return errno == ENOENT;
    return given == real;
}

// A path with its folder spelled without links (as the system resolves it) and every existing
// part spelled as on the disk: the form in which plans and take lines name files, so that a
// start can refuse any path that leads through a link.
std::string PathWithoutLinks(const std::string& path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(path), ec);
    if (ec)
        absolute = fs::path(path);
    const std::string resolved = FileResolveCase(absolute.lexically_normal().c_str());
    const size_t slash = resolved.rfind('/');
    if (slash == std::string::npos || slash + 1 >= resolved.size())
        return resolved;
    char real[PATH_MAX];
    const std::string folder = slash == 0 ? "/" : resolved.substr(0, slash);
    if (!::realpath(folder.c_str(), real))
        return resolved;
    const std::string name = resolved.substr(slash + 1);
    return std::string(real) + (std::strcmp(real, "/") == 0 ? "" : "/") + name;
}

constexpr char kScratchList[] = "scratch.lst";
// The scratch list's lines of a new take: its channel file with a WAV header or raw, then the
// files made with it.
constexpr char kWaveTakeKind = 'T';
constexpr char kRawTakeKind = 'R';
constexpr char kTakeWithKind = 'W';
// The header a new take's WAV channel file starts with (RIFF, "fmt " and "data" heads).
constexpr uintmax_t kTakeHeaderBytes = 44;

// The bytes of one frame of a take's WAV channel file, as its header says: 1 when the header
// cannot say (too short, or not the header a take starts with), so that any byte behind it
// may be a sample.
uintmax_t TakeFrameBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char head[kTakeHeaderBytes] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVEfmt ", 8) != 0)
        return 1;
    const unsigned blockAlign = unsigned(head[32]) | unsigned(head[33]) << 8;
    return std::max(1u, blockAlign);
}

// Whether a take's channel file holds no samples: it is missing, or holds less than one whole
// frame behind the header its samples follow (a kill between the header and the first frame's
// last byte). A take with one whole frame stays.
bool TakeHoldsNoSamples(const fs::path& path, uintmax_t headerBytes)
{
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec)
        return !fs::exists(path, ec) && !ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    if (size <= headerBytes)
        return true;
    return headerBytes > 0 && size - headerBytes < TakeFrameBytes(path);
}

// An absolute path without empty, "." or ".." parts, naming a file (no slash at its end).
bool IsPlainAbsolutePath(std::string_view path)
{
    if (path.size() < 2 || path[0] != '/' || path.back() == '/')
        return false;
    for (size_t at = 1; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(at, end - at);
        if (part.empty() || part == "." || part == "..")
            return false;
        at = end + 1;
    }
    return true;
}

std::string_view FolderOf(std::string_view path)
{
    return path.substr(0, path.rfind('/') + 1);
}

std::string_view NameOf(std::string_view path)
{
    return path.substr(path.rfind('/') + 1);
}

// A file name's stem: all before its last dot, the one rule for every file of a project (a
// project "my.song" has "my.song.HDP", "my.song.WAV" and "my.song.H0"). A name without a dot,
// or with its only dot in front, is its own stem.
std::string_view StemOf(std::string_view name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

bool ExtensionIs(std::string_view name, std::string_view lowerExtension)
{
    return name.size() > lowerExtension.size() &&
           strncasecmp(name.data() + name.size() - lowerExtension.size(), lowerExtension.data(),
                       lowerExtension.size()) == 0;
}

// The takes with samples that the clean-up of killed programs found at this start.
std::vector<std::string> gRecoveredTakes;
// The scratch lists of killed programs that named files not theirs, set aside at this start.
std::vector<std::string> gRejectedLists;
// The temporary files the start's clean-up removed for programs that no longer run.
RemovedTemporaries gRemovedAtStart;

// Removes a file the clean-up found a killed program's; counted for the start's notice when
// `count`.
void RemoveLeftover(const fs::path& path, bool count)
{
    std::error_code ec;
    struct stat st {};
    const bool regular = count && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (fs::remove(path, ec) && regular) {
        ++gRemovedAtStart.rt_Files;
        gRemovedAtStart.rt_Bytes += uint64_t(st.st_size);
    }
}

std::vector<uint8_t> FileBytes(const fs::path& path, uintmax_t limit)
{
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec || size > limit)
        return {};
    std::vector<uint8_t> bytes(size);
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
        return {};
    return bytes;
}

uint32_t Le32At(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The whole frames a take's WAV channel file holds behind its data chunk's head, to the end
// of the file: the header follows the recording only once a second, so a killed take holds
// more than its header declares. -1 when the file is no WAV a take writes.
int64_t TakeFramesOnDisk(const fs::path& wav)
{
    std::ifstream in(wav, std::ios::binary);
    std::error_code ec;
    const uintmax_t size = fs::file_size(wav, ec);
    uint8_t head[12];
    if (ec || !in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return -1;
    uintmax_t pos = 12;
    uint32_t blockAlign = 0;
    while (pos + 8 <= size) {
        uint8_t chunk[8] = {};
        in.seekg(std::streamoff(pos));
        if (!in.read(reinterpret_cast<char*>(chunk), 8))
            return -1;
        const uint32_t bytes = Le32At(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t fmt[14] = {};
            in.seekg(std::streamoff(pos + 8));
            if (bytes < 14 || !in.read(reinterpret_cast<char*>(fmt), sizeof fmt))
                return -1;
            blockAlign = uint32_t(fmt[12]) | uint32_t(fmt[13]) << 8;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (blockAlign == 0)
                return -1;
            return int64_t((size - (pos + 8)) / blockAlign);
        }
        pos += 8 + uintmax_t(bytes) + (bytes & 1);
    }
    return -1;
}

// A take's project file is written when the recording starts, with no length: a kill leaves it
// saying so while the channel file holds the samples recorded. The project file is given the
// length of every whole frame the channel file holds, replaced whole. kTakeRepaired when the
// project file now opens with them; kNoTakeProjekt when it is no take's project file as its
// recording began it (another kind of file, or one that declares a length of its own), which is
// left as it is.
enum TakeRepair { kTakeRepaired, kTakeNotRepaired, kNoTakeProjekt };

// With `write` false the file is only read: what the repair would find.
TakeRepair RepairTakeProjektFile(const fs::path& projekt, const fs::path& wav, bool write)
{
    const int64_t frames = TakeFramesOnDisk(wav);
    std::vector<uint8_t> bytes = FileBytes(projekt, 1 << 24);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "ZELN", 4) != 0)
        return kNoTakeProjekt;
    if (frames <= 0 || frames > INT32_MAX / 2)
        return kTakeNotRepaired;
    for (size_t pos = 12; pos + 8 <= bytes.size();) {
        const uint32_t size = Le32At(bytes.data() + pos + 4);
        if (std::memcmp(bytes.data() + pos, "SHDP", 4) == 0) {
            if (size < 8 || pos + 16 > bytes.size())
                return kNoTakeProjekt;
            uint8_t* length = bytes.data() + pos + 8;
            int64_t old = 0;
            for (int i = 7; i >= 0; --i)
                old = old << 8 | length[i];
            if (old >= frames)
                return kTakeRepaired;
            // Written with no length when the recording began: a project file that declares
            // some other length is no take's of that recording.
            if (old != 0)
                return kNoTakeProjekt;
            if (!write)
                return kTakeRepaired;
            for (int i = 0; i < 8; ++i)
                length[i] = uint8_t(uint64_t(frames) >> (8 * i));
            return ReplaceFileWhole(projekt.c_str(), bytes.data(), int64_t(bytes.size())) == 1 ? kTakeRepaired
                                                                                                : kTakeNotRepaired;
        }
        pos += 8 + size_t(size) + (size & 1);
    }
    return kNoTakeProjekt;
}

bool IsProjektFileName(const fs::path& path)
{
    return strcasecmp(path.extension().c_str(), ".hdp") == 0;
}

// Reads a file of the program's own folders whole: a regular file of at most `limit` bytes,
// neither followed through a link nor waited on (a pipe or a device put in its place). False
// (and `text` empty) for anything else.
bool ReadOwnFile(const fs::path& path, uintmax_t limit, std::string* text, bool* tooLarge = nullptr)
{
    text->clear();
    if (tooLarge)
        *tooLarge = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && uintmax_t(st.st_size) > limit) {
        ok = false;
        if (tooLarge)
            *tooLarge = true;
    }
    if (ok) {
        text->resize(size_t(st.st_size));
        size_t done = 0;
        while (done < text->size()) {
            const ssize_t n = ::read(fd, text->data() + done, text->size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        text->resize(done);
    }
    ::close(fd);
    if (!ok)
        text->clear();
    return ok;
}

// The lines of a text, without their ends; a last line without its end is left out.
std::vector<std::string_view> WholeLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            break;
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The kept paths of an unfinished plan, compared as written.
using PathSet = std::set<std::string>;

std::string Normal(const fs::path& path)
{
    return path.lexically_normal().string();
}

// Removes every file of the folder named "<stem>.<extension>" (the files of a project by its
// folder and stem), but those `keep` names.
void RemoveStemFiles(const fs::path& path, const PathSet& keep = {}, bool count = false)
{
    std::error_code ec;
    const std::string stem = path.filename().string() + ".";
    for (const auto& entry : fs::directory_iterator(path.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > stem.size() && strncasecmp(name.c_str(), stem.c_str(), stem.size()) == 0 &&
            name.find('.', stem.size()) == std::string::npos && entry.is_regular_file(ec) &&
            !keep.count(Normal(entry.path())) && !keep.count(PathWithoutLinks(entry.path().string())))
            RemoveLeftover(entry.path(), count);
    }
}

// The longest scratch list the clean-up reads: a list is emptied as its files go, so a longer
// one is no list of ours.
constexpr uintmax_t kScratchListMaxBytes = 64u << 20;

// Whether the bytes of a take's channel file that holds no samples yet are the start of the
// header a take begins with (as much of it as reached the disk).
bool IsTakeHeadStub(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string head(16, '\0');
    const ssize_t got = ::read(fd, head.data(), head.size());
    ::close(fd);
    head.resize(got > 0 ? size_t(got) : 0);
    static constexpr char kRiff[] = "RIFF", kWave[] = "WAVEfmt ";
    if (std::memcmp(head.data(), kRiff, std::min<size_t>(head.size(), 4)) != 0)
        return false;
    return head.size() <= 8 || std::memcmp(head.data() + 8, kWave, std::min<size_t>(head.size() - 8, 8)) == 0;
}

// Whether a path names a regular file of its own (not a link), or nothing.
bool RegularOrMissing(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

// A take line's channel file: an absolute path in a folder reached without links, a regular
// file or none; a WAV take's file a ".WAV".
bool IsTakeChannelPath(std::string_view path, bool wave)
{
    return IsPlainAbsolutePath(path) && FolderWithoutLinks(std::string(FolderOf(path))) &&
           RegularOrMissing(fs::path(path)) && (!wave || ExtensionIs(NameOf(path), ".wav"));
}

// A file made with a take: its project file or its overview, beside its channel file and of its
// stem, a regular file or none.
bool IsTakeCompanion(std::string_view path, std::string_view channel)
{
    if (!IsPlainAbsolutePath(path) || FolderOf(path) != FolderOf(channel) ||
        StemOf(NameOf(path)) != StemOf(NameOf(channel)) || !RegularOrMissing(fs::path(path)))
        return false;
    const std::string_view name = NameOf(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view extension = name.substr(dot);
    return ExtensionIs(name, ".hdp") ||
           (extension.size() == 3 && (extension[1] == 'H' || extension[1] == 'h') &&
            std::isxdigit(static_cast<unsigned char>(extension[2])));
}

// Removes what a program noted in its scratch list: "F <path>" a temporary file, "S
// <folder>/<stem>" every file of that folder named "<stem>." and an extension where the stem is
// one of the program's temporary names (".~..."), the files of a take that holds
// no samples. With recover (a program that no longer runs), a take with samples gets its
// project file repaired and is noted for the start to name. The files an unfinished placement
// still needs (`keep`) stay. A list is no licence to touch a user's file: only the program's
// own temporary names, and a take's files beside its channel file, are acted on; a line that
// names anything else is left alone. True when every line was of that kind.
// With `act` false nothing is changed: the list is only read and held to its rules.
bool ActOnScratchList(std::string_view text, bool recover, const PathSet& keep, bool act)
{
    std::error_code ec;
    auto remove = [&](const fs::path& path) {
        if (act)
            RemoveLeftover(path, recover);
    };
    bool own = true;
    bool emptyTake = false;  // the take of the last take line held no samples
    std::string takeChannel; // the channel file of the last take line, when it was one
    fs::path keptWave;       // the channel file of the last take line, which holds samples
    auto noteKept = [&](const fs::path& path) {
        if (recover && act && !path.empty())
            gRecoveredTakes.push_back(path.string());
        keptWave.clear();
    };
    for (const std::string_view line : WholeLines(text)) {
        char kind = 0;
        std::string named;
        if (!ReadListLine(line, &kind, &named)) {
            own = own && line.empty();
            continue;
        }
        const fs::path path = named;
        if (kind != kTakeWithKind) {
            emptyTake = false;
            takeChannel.clear();
            noteKept(keptWave);
        }
        if (kind == kWaveTakeKind || kind == kRawTakeKind) {
            const bool wave = kind == kWaveTakeKind;
            if (!IsTakeChannelPath(named, wave)) {
                own = false;
                continue;
            }
            takeChannel = std::string(named);
            emptyTake = TakeHoldsNoSamples(path, wave ? kTakeHeaderBytes : 0);
            if (emptyTake && wave && fs::exists(path, ec) && !IsTakeHeadStub(path)) {
                // Too short for a sample, yet no take's header: no file of this take's.
                own = false;
                emptyTake = false;
                takeChannel.clear();
            } else if (emptyTake) {
                remove(path);
            } else if (wave) {
                keptWave = path;
            }
        } else if (kind == kTakeWithKind) {
            if (takeChannel.empty() || !IsTakeCompanion(named, takeChannel)) {
                own = false;
                continue;
            }
            if (emptyTake) {
                remove(path);
            } else if (!keptWave.empty() && IsProjektFileName(path) && fs::exists(path, ec)) {
                const TakeRepair repair = recover ? RepairTakeProjektFile(path, keptWave, act) : kTakeRepaired;
                if (repair == kTakeRepaired)
                    noteKept(path);
                if (repair == kNoTakeProjekt) {
                    // Not this take's: neither file is told as a take.
                    own = false;
                    keptWave.clear();
                }
            }
        } else if (kind == 'F') {
            // Only a temporary file of the program's, by its name.
            if (path.is_absolute() && IsReplacementTempName(path.filename().string())) {
                if (!keep.count(Normal(PathWithoutLinks(path.string()))) && !keep.count(Normal(path)))
                    remove(path);
            } else {
                own = false;
            }
        } else if (kind == 'S' && path.is_absolute() && path.filename().string().rfind(".~", 0) == 0) {
            if (act)
                RemoveStemFiles(path, keep, recover);
        } else {
            own = false;
        }
    }
    noteKept(keptWave);
    return own;
}

bool RemoveScratchFiles(const fs::path& list, bool recover, const PathSet& keep = {})
{
    std::string text;
    ReadOwnFile(list, kScratchListMaxBytes, &text);
    return ActOnScratchList(text, recover, keep, true);
}

// Placement plans ------------------------------------------------------------------------------
//
// A plan is a text file in the private folder, written whole and forced onto the disk before
// the first of its renames:
//
//     F <temporary file>      a new file, whole on the disk under its temporary name,
//     T <target>              and the name it takes (the pair repeats for every new file)
//     D <file>                a file of the old set the new one has none for (after the pairs)
//     E <16 hex digits>       the FNV-1a sum of every byte before this line
//
// The closing line, written last, proves the plan whole: a plan cut anywhere (a kill while it
// is written, a damaged disk) has none, or one that does not match. A plan touches only its
// own set: absolute paths without "." or ".." parts; a temporary file only under one of the
// program's temporary spellings of its target, beside it; a removal only of a file of a
// target's stem in the target's folder, or of a stem the plan proves its own (PlanFitsTheDisk). A
// plan that breaks any of this is not carried out.

constexpr char kPlanPrefix[] = "place";
constexpr char kPlanSuffix[] = ".lst";
// A placement names a few files per channel: a plan larger than this is no plan of ours, and
// reading it would only hold up the start.
constexpr uintmax_t kPlanMaxBytes = 1u << 20;
// Beside the private folders: the plans that a start could not finish (tried again at every
// start until done) and those that were not carried out (kept for the user to look at).
constexpr char kUnfinishedPlans[] = "unfinished";
// The folder of each running program's plans: plans/<process id>/, with its owner file.
constexpr char kPlanFolders[] = "plans";
constexpr char kRejectedPlans[] = "rejected";

// What the clean-up found to tell at this start.
std::vector<std::string> gUnfinishedPlacements;
std::vector<std::string> gRejectedPlans;
std::vector<std::string> gFinishedPlacements;

uint64_t PlanSum(std::string_view text)
{
    uint64_t sum = 14695981039346656037ull;
    for (const char c : text)
        sum = (sum ^ uint8_t(c)) * 1099511628211ull;
    return sum;
}

std::string PlanClosingLine(std::string_view body)
{
    char line[24];
    std::snprintf(line, sizeof line, "E %016llx\n", static_cast<unsigned long long>(PlanSum(body)));
    return line;
}

struct PlacementPlan {
    std::vector<std::pair<std::string, std::string>> moves;
    std::vector<std::string> removals;
};

// A target names a file of a project: a stem and an extension, and none of the program's own
// names.
bool IsPlanTarget(std::string_view path)
{
    if (!IsPlainAbsolutePath(path))
        return false;
    const std::string_view name = NameOf(path);
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot > 0 && dot + 1 < name.size() && !IsProgramScratchName(name);
}

bool IsPlanSource(std::string_view from, std::string_view to)
{
    if (!IsPlainAbsolutePath(from) || FolderOf(from) != FolderOf(to))
        return false;
    return IsReplacementTempNameOf(NameOf(from), NameOf(to));
}

// A removal names a file of a target's stem ("<stem>.<extension>") in the target's folder,
// none of the targets themselves (Own). A project given another name leaves the files of its old
// name to remove as well: such a removal of another stem (Other) is carried out only where the
// plan proves the stem its own (PlanFitsTheDisk).
enum class PlanRemoval { Own, Other, Bad };

// "<folder>/<stem>." of a file, in lower case: the files of one project share it.
std::string LowerStem(std::string_view path)
{
    std::string stem(FolderOf(path));
    stem += StemOf(NameOf(path));
    stem += '.';
    for (char& c : stem)
        c = char(std::tolower(uint8_t(c)));
    return stem;
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = char(std::tolower(uint8_t(c)));
    return lower;
}

// What the rules of removals ask of a plan's moves, gathered once: their targets, their stems
// and their folders.
struct PlanTargets {
    std::set<std::string> targets; // in lower case
    std::set<std::string> stems;   // LowerStem of each target
    std::set<std::string> folders; // as written
};

PlanTargets TargetsOf(const PlacementPlan& plan)
{
    PlanTargets t;
    for (const auto& move : plan.moves) {
        t.targets.insert(Lower(move.second));
        t.stems.insert(LowerStem(move.second));
        t.folders.emplace(FolderOf(move.second));
    }
    return t;
}

// Whether a file name is of a kind a project is made of: its project file (".HDP"), its comment
// (".ASC"), a channel file (".WAV" of a one-channel wave project, ".WA<n>" and ".S<n>") or an
// overview (".H<n>"), <n> one hex digit. A placement removes no other kind of file.
bool IsProjektFileKind(std::string_view name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string extension = Lower(name.substr(dot + 1));
    auto hexDigit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    if (extension == "hdp" || extension == "asc" || extension == "wav")
        return true;
    if (extension.size() == 2 && (extension[0] == 's' || extension[0] == 'h'))
        return hexDigit(extension[1]);
    return extension.size() == 3 && extension.compare(0, 2, "wa") == 0 && hexDigit(extension[2]);
}

PlanRemoval ClassifyPlanRemoval(std::string_view path, const PlanTargets& targets)
{
    if (!IsPlainAbsolutePath(path))
        return PlanRemoval::Bad;
    const std::string_view name = NameOf(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= name.size() || IsProgramScratchName(name) ||
        !IsProjektFileKind(name))
        return PlanRemoval::Bad;
    if (targets.targets.count(Lower(path)))
        return PlanRemoval::Bad;
    return targets.stems.count(LowerStem(path)) ? PlanRemoval::Own : PlanRemoval::Other;
}

// The folders a start reads and changes a plan's files in, each opened once, from the root
// down, without following a link on the way (O_NOFOLLOW at every part): the checks and the
// renames and removals after them are made relative to the very folder that was checked, so a
// folder swapped for a link in between leads nowhere else.
class PlanFolders {
public:
    PlanFolders() = default;
    PlanFolders(const PlanFolders&) = delete;
    PlanFolders& operator=(const PlanFolders&) = delete;
    ~PlanFolders()
    {
        for (const auto& [folder, fd] : fds_)
            if (fd >= 0)
                ::close(fd);
    }
    // Opens a plan's folder ("/.../", as FolderOf gives it). False when it is reached through a
    // link or is no folder; a folder that does not exist is no fault (none of its files are there).
    bool Open(const std::string& folder)
    {
        auto at = fds_.find(folder);
        if (at == fds_.end())
            at = fds_.emplace(folder, OpenWithoutLinks(folder)).first;
        return at->second >= 0 || at->second == kMissing;
    }
    // The descriptor of a folder opened before; -1 when it is missing.
    int Fd(std::string_view folder) const
    {
        const auto at = fds_.find(std::string(folder));
        return at == fds_.end() || at->second < 0 ? -1 : at->second;
    }

private:
    static constexpr int kMissing = -2;
    static int OpenWithoutLinks(const std::string& folder)
    {
        if (folder.empty() || folder[0] != '/')
            return -1;
        int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (size_t at = 1; fd >= 0 && at < folder.size();) {
            size_t end = folder.find('/', at);
            if (end == std::string::npos)
                end = folder.size();
            const std::string part = folder.substr(at, end - at);
            at = end + 1;
            if (part.empty())
                continue;
            const bool last = at >= folder.size();
            // The folder itself is opened for reading, to force its entries onto the disk; one
            // that may not be read is still changed through a handle of its place alone.
            int next = ::openat(fd, part.c_str(), (last ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0 && last && errno == EACCES)
                next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int error = errno;
            ::close(fd);
            fd = next;
            if (fd < 0)
                return error == ENOENT ? kMissing : -1;
        }
        return fd;
    }
    std::map<std::string, int> fds_;
};

// What a start finds of a plan's files on the disk, each looked at once in its folder opened
// before (a link is seen as a link, never followed).
struct FileOnDisk {
    bool there = false;
    bool missing = false; // not there at all (rather than out of reach)
    bool regular = false;
    dev_t dev = 0;
    ino_t ino = 0;
    nlink_t links = 0;
};

FileOnDisk LookAt(const PlanFolders& folders, std::string_view path)
{
    FileOnDisk f;
    const int fd = folders.Fd(FolderOf(path));
    struct stat st {};
    if (fd < 0) {
        f.missing = true;
        return f;
    }
    if (::fstatat(fd, std::string(NameOf(path)).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        f.missing = errno == ENOENT;
        return f;
    }
    f.there = true;
    f.regular = S_ISREG(st.st_mode);
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.links = st.st_nlink;
    return f;
}

// Holds a whole plan of its own set to what it finds on the disk: every folder it names is
// reached without a link; every temporary file still there and every removal still there is a
// regular file of its own name (not a link, a pipe or a folder); a temporary file that has other
// names besides has them all among the plan's removals (the second names of a project given a
// new one); a removal of another stem is proven the plan's own (the stems of which one file
// still on the disk is the very file one of the moves puts in place), or is already gone from a
// target's folder (a plan killed among its removals, of several projects' old names, one stem
// after the other, has removed it and its proof alike). Removals go in the plan's order, the
// files that prove their stem last, so while any file of such a stem is left, its proof is too.
bool PlanFitsTheDisk(const PlacementPlan& plan, const PlanTargets& targets, const std::vector<std::string>& others,
                     PlanFolders& opened)
{
    std::set<std::string> folders;
    for (const auto& [from, to] : plan.moves) {
        folders.emplace(FolderOf(from));
        folders.emplace(FolderOf(to));
    }
    for (const std::string& path : plan.removals)
        folders.emplace(FolderOf(path));
    for (const std::string& folder : folders)
        if (!opened.Open(folder))
            return false;

    std::vector<FileOnDisk> removals;
    removals.reserve(plan.removals.size());
    for (const std::string& path : plan.removals) {
        removals.push_back(LookAt(opened, path));
        if (removals.back().there && !removals.back().regular)
            return false;
    }
    std::set<std::pair<dev_t, ino_t>> placed;
    for (const auto& [from, to] : plan.moves) {
        const FileOnDisk temp = LookAt(opened, from);
        if (temp.there && !temp.regular)
            return false;
        if (temp.there && temp.links > 1) {
            nlink_t named = 0;
            for (const FileOnDisk& r : removals)
                named += r.there && r.dev == temp.dev && r.ino == temp.ino ? 1 : 0;
            if (named != temp.links - 1)
                return false;
        }
        for (const FileOnDisk& f : {temp, LookAt(opened, to)})
            if (f.there && f.regular)
                placed.emplace(f.dev, f.ino);
    }
    if (others.empty())
        return true;
    std::set<std::string> proven;
    for (size_t i = 0; i < plan.removals.size(); ++i) {
        const FileOnDisk& r = removals[i];
        if (r.there && r.links > 1 && placed.count({r.dev, r.ino}))
            proven.insert(LowerStem(plan.removals[i]));
    }
    for (const std::string& path : others) {
        const bool gone = targets.folders.count(std::string(FolderOf(path))) && LookAt(opened, path).missing;
        if (!proven.count(LowerStem(path)) && !gone)
            return false;
    }
    return true;
}

enum class PlanRead { Whole, Cut, Foreign };

// Reads a plan's text and holds it to the rules above.
PlanRead ParsePlan(std::string_view text, PlacementPlan* plan, PlanFolders& folders)
{
    *plan = {};
    const std::vector<std::string_view> lines = WholeLines(text);
    if (lines.empty() || text.back() != '\n')
        return PlanRead::Cut;
    const std::string_view closing = lines.back();
    const std::string_view body = text.substr(0, text.size() - closing.size() - 1);
    if (closing.size() != 18 || closing.substr(0, 2) != "E " || PlanClosingLine(body) != std::string(closing) + "\n")
        return PlanRead::Cut;
    std::string from;
    std::vector<std::string> others;
    PlanTargets targets;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        char kind = 0;
        std::string path;
        if (!ReadListLine(lines[i], &kind, &path))
            return PlanRead::Foreign;
        switch (kind) {
        case 'F':
            if (!from.empty() || !plan->removals.empty())
                return PlanRead::Foreign;
            from = path;
            break;
        case 'T':
            if (from.empty() || !IsPlanTarget(path) || !IsPlanSource(from, path))
                return PlanRead::Foreign;
            plan->moves.emplace_back(from, path);
            from.clear();
            break;
        case 'D': {
            // The moves are all read before the first removal.
            if (plan->removals.empty())
                targets = TargetsOf(*plan);
            const PlanRemoval kind = from.empty() ? ClassifyPlanRemoval(path, targets) : PlanRemoval::Bad;
            if (kind == PlanRemoval::Bad)
                return PlanRead::Foreign;
            if (kind == PlanRemoval::Other)
                others.emplace_back(path);
            plan->removals.emplace_back(path);
            break;
        }
        default:
            return PlanRead::Foreign;
        }
    }
    if (!from.empty() || plan->moves.empty())
        return PlanRead::Foreign;
    if (plan->removals.empty())
        targets = TargetsOf(*plan);
    return PlanFitsTheDisk(*plan, targets, others, folders) ? PlanRead::Whole : PlanRead::Foreign;
}

std::string PlanText(const PlacementPlan& plan)
{
    std::string text;
    for (const auto& [from, to] : plan.moves)
        text += ListLine('F', from) + "\n" + ListLine('T', to) + "\n";
    for (const std::string& path : plan.removals)
        text += ListLine('D', path) + "\n";
    return text + PlanClosingLine(text);
}

// Carries out a plan whose folders ParsePlan opened: every new file still under its temporary
// name goes to its place; once all are there the files of the old set it names go; each folder
// is forced onto the disk once. Every change is made in the folder opened before, by the name
// exactly as the plan spells it (it was written so): nothing is looked up without case, and no
// folder is read. True when done; false (and `failed` naming the file) when a file could not
// be moved or removed: the files of the old set then stay, and the plan is needed again. A
// temporary file that is gone went to its place before.
bool CarryOutPlan(const PlacementPlan& plan, const PlanFolders& opened, std::string* failed)
{
    std::vector<std::string> folders;
    auto touched = [&](const std::string& path) {
        const std::string folder(FolderOf(path));
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    bool done = true;
    for (const auto& [from, to] : plan.moves) {
        const FileOnDisk temp = LookAt(opened, from);
        if (!temp.there)
            continue;
        touched(to);
        const std::string folder(FolderOf(to));
        if (!temp.regular || FileReplaceIn(opened.Fd(folder), folder.c_str(), std::string(NameOf(from)).c_str(),
                                           std::string(NameOf(to)).c_str()) != 1) {
            if (done && failed)
                *failed = to;
            done = false;
        }
    }
    if (done) {
        for (const std::string& path : plan.removals) {
            const FileOnDisk old = LookAt(opened, path);
            if (!old.there)
                continue;
            touched(path);
            const std::string folder(FolderOf(path));
            if (!old.regular ||
                FileDeleteIn(opened.Fd(folder), folder.c_str(), std::string(NameOf(path)).c_str()) != 1) {
                if (failed)
                    *failed = path;
                done = false;
                break;
            }
        }
    }
    for (const std::string& folder : folders)
        FileSyncFolderIn(opened.Fd(folder), folder.c_str());
    return done;
}

// A folder of the program's state folder, made as its own folders are, through the file layer.
bool MakeStateFolder(const fs::path& folder)
{
    return MakeOwnFolder(folder, true);
}

// The name `name` with "-<n>" before its extension (n > 1): the names tried in turn for a file
// set aside, so that none takes the place of another.
std::string NumberedName(const std::string& name, int n)
{
    if (n <= 1)
        return name;
    const size_t dot = name.rfind('.');
    const size_t at = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, at) + "-" + std::to_string(n) + name.substr(at);
}

// Moves a plan (or a list) into the folder `kind` of the program's state folder, where no
// clean-up removes it, under `name` or, where that is taken, a numbered form of it: nothing
// there is replaced. Renamed, or written there whole where the two lie on different file
// systems (a plan an earlier version kept in the cache; only when `text` holds the file's
// bytes). Its new path, or "" when it could not be moved: it then stays where it is.
std::string MoveIntoState(const fs::path& file, const char* kind, const std::string& name, const std::string* text)
{
    const fs::path folder = StateRoot() / kind;
    if (!MakeStateFolder(StateRoot()) || !MakeStateFolder(folder))
        return {};
    constexpr int kNamesTried = 1000;
    for (int n = 1; n <= kNamesTried; ++n) {
        const fs::path to = folder / NumberedName(name, n);
        if (FileMoveNoReplace(file.c_str(), to.c_str()) == 1) {
            FileSyncFolder(folder.c_str());
            return to.string();
        }
        if (FileLastError() == FileErrExists)
            continue;
        if (FileLastError() != FileErrOther || !text)
            return {};
        // Another file system: the bytes are written whole under a temporary name there, then
        // given the name, and only then does the file go.
        const std::string temp = (folder / ReplacementTempFileName(NumberedName(name, n))).string();
        OsFile* out = FileCreate(temp.c_str());
        bool ok = out && FileWrite(out, text->data(), int64_t(text->size())) == int64_t(text->size()) &&
                  FileSync(out) == 1;
        if (out)
            ok = FileClose(out) == 1 && ok;
        if (ok && FileMoveNoReplace(temp.c_str(), to.c_str()) == 1) {
            FileSyncFolder(folder.c_str());
            ::unlink(file.c_str());
            return to.string();
        }
        const bool taken = ok && FileLastError() == FileErrExists;
        ::unlink(temp.c_str());
        if (!taken)
            return {};
    }
    return {};
}

// Sets a plan of a program's folder aside, named after the folder it came from; "" when it
// stays where it is.
std::string SetPlanAside(const fs::path& plan, const char* kind, const std::string* text)
{
    return MoveIntoState(plan, kind, plan.parent_path().filename().string() + "-" + plan.filename().string(), text);
}

// The file of a plan that tells the user which project it is: its project file, else its first
// target.
std::string PlanProjekt(const PlacementPlan& plan)
{
    for (const auto& move : plan.moves)
        if (IsProjektFileName(move.second))
            return move.second;
    return plan.moves.front().second;
}

bool IsPlanFileName(const std::string& name)
{
    return name.size() > sizeof kPlanSuffix &&
           name.compare(name.size() - (sizeof kPlanSuffix - 1), std::string::npos, kPlanSuffix) == 0;
}

// Finishes the placements whose plans lie in `folder` (a program's private folder, or the
// folder of plans a start could not finish): a plan is on the disk whole only once every new
// file is whole under its temporary name, so each file still there goes to its place, and the
// set is the new one. A plan goes once done. One that cannot be finished now (the user's folder
// read-only) is kept in the folder of unfinished plans, to be finished at a later start; the
// user is told of it once, when it is first set aside (`tell`). A plan that is cut or breaks
// the rules is not carried out: it is set aside, and the user told once. A plan that cannot be
// set aside stays where it is, is told, and is taken up again by the next start; no plan is
// removed before it is done.
struct FinishedPlans {
    PathSet keep;      // the temporary files the kept plans still need, which the clean-up of
                       // the scratch list must leave
    bool left = false; // a plan stays in the folder
};

// The plans left where they were that this program has told already: a second pass of the same
// start does not tell them again.
std::set<std::string> gToldInPlace;

FinishedPlans FinishPlacements(const fs::path& folder, bool tell)
{
    std::error_code ec;
    std::vector<fs::path> plans;
    const bool unfinished = folder.filename() == kUnfinishedPlans;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if ((unfinished || name.rfind(kPlanPrefix, 0) == 0) && IsPlanFileName(name))
            plans.push_back(entry.path());
    }
    std::sort(plans.begin(), plans.end());
    FinishedPlans finished;
    for (const fs::path& path : plans) {
        std::string text;
        bool tooLarge = false;
        const bool read = ReadOwnFile(path, kPlanMaxBytes, &text, &tooLarge);
        if (read && text.empty()) {
            // Emptied once done, when it could not be removed.
            if (FileDelete(path.c_str()) != 1)
                finished.left = true;
            continue;
        }
        PlacementPlan plan;
        PlanFolders folders;
        if (!read || ParsePlan(text, &plan, folders) != PlanRead::Whole) {
            const std::string aside = SetPlanAside(path, kRejectedPlans, read ? &text : nullptr);
            finished.left = finished.left || aside.empty();
            if (!aside.empty() || gToldInPlace.insert(path.string()).second)
                gRejectedPlans.push_back(aside.empty() ? path.string() : aside);
            continue;
        }
        if (CarryOutPlan(plan, folders, nullptr)) {
            if (FileDelete(path.c_str()) != 1 && ReplaceFileWhole(path.c_str(), "", 0) != 1)
                finished.left = true;
            // Told by a start (a program's own exit finishes its own in silence).
            if (tell || unfinished)
                gFinishedPlacements.push_back(PlanProjekt(plan));
            continue;
        }
        for (const auto& move : plan.moves)
            finished.keep.insert(Normal(move.first));
        if (unfinished)
            continue;
        const bool inPlace = SetPlanAside(path, kUnfinishedPlans, &text).empty();
        finished.left = finished.left || inPlace;
        if (tell && (!inPlace || gToldInPlace.insert(path.string()).second))
            gUnfinishedPlacements.push_back(PlanProjekt(plan));
    }
    return finished;
}

// Removes the folders of programs that no longer run (left behind by a crash), and the files
// their scratch lists name beside the user's files; a placement they had begun is finished
// first, since its temporary files are among those.
constexpr char kOwnerLock[] = "owner.lock";

// Whether a process with this id exists and has not ended: a killed program stays in the
// process table as a zombie until its parent takes notice of its end.
bool ProcessRuns(pid_t pid)
{
    if (kill(pid, 0) == -1 && errno == ESRCH)
        return false;
    std::ifstream stat("/proc/" + std::to_string(long(pid)) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    // "<pid> (<name>) <state> ...": the name may hold anything, the state follows its last ')'.
    const size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

// Whether the program that made a private folder still runs. It holds a lock on the folder's
// owner file for as long as it lives, and the system lets go of the lock when the program ends,
// however it ends: a folder whose lock can be taken belongs to no running program, even where
// its number has since been given to another process (after a power loss and a new boot). A
// folder without the file goes by its number alone, as does one where something else than a
// regular file has taken its name (a pipe, whose opening would wait for a writer for ever).
bool FolderOwnerRuns(const fs::path& folder, pid_t pid)
{
    const int fd = ::open((folder / kOwnerLock).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return ProcessRuns(pid);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ProcessRuns(pid);
    }
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// This program's lock on the owner file of a folder of its own (its private folder, its folder of
// plans), taken once the folder exists and kept until the program ends; taken anew when the
// folder was made again after a clean-up removed it (a forked child takes one for its own).
void LockOwnFolder(const fs::path& folder)
{
    static pid_t lockedBy = 0;
    static std::vector<std::pair<std::string, int>> locks; // owner file, descriptor
    if (lockedBy != getpid()) {
        // A forked child's descriptors share its parent's locks: they are left as they are.
        locks.clear();
        lockedBy = getpid();
    }
    const fs::path file = folder / kOwnerLock;
    std::error_code ec;
    auto held = std::find_if(locks.begin(), locks.end(), [&](const auto& lock) { return lock.first == file.string(); });
    if (held != locks.end()) {
        if (fs::exists(file, ec))
            return;
        ::close(held->second);
        locks.erase(held);
    }
    // The lock needs no writing: the file is only made and held. Only a regular file is taken
    // (anything else of its name is replaced by one).
    int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        fs::remove(file, ec);
        fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    locks.emplace_back(file.string(), fd);
}

// The process id a folder of the state or cache folder is named by, when it is a real folder
// of another program's; 0 otherwise (this program's own, a link, any other name).
long OtherProgramsFolder(const fs::path& folder)
{
    const std::string name = folder.filename().string();
    char* end = nullptr;
    const long pid = std::strtol(name.c_str(), &end, 10);
    if (name.empty() || *end || pid <= 0 || pid == long(getpid()) || !IsRealFolder(folder))
        return 0;
    return pid;
}

// The folders of programs that no longer run under `root` (their process id as name; a link
// of such a name is not followed), each handed to `finish` and then removed, unless `finish`
// says something in it must stay (false).
template <class Finish>
void ForEachStaleFolder(const fs::path& root, Finish finish)
{
    if (!IsRealFolder(root))
        return;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        const long pid = OtherProgramsFolder(entry.path());
        if (pid <= 0)
            continue;
        if (!FolderOwnerRuns(entry.path(), pid_t(pid)) && finish(entry.path())) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }
}

// The plans of programs that no longer run ($XDG_STATE_HOME/zubrano/plans/<pid>/), finished; the
// temporary files the plans a start cannot finish still need.
PathSet FinishStalePlanFolders()
{
    PathSet keep;
    ForEachStaleFolder(StateRoot() / kPlanFolders, [&](const fs::path& folder) {
        const FinishedPlans finished = FinishPlacements(folder, true);
        keep.insert(finished.keep.begin(), finished.keep.end());
        return !finished.left;
    });
    return keep;
}

// A dead program's scratch list that named files not its own: set aside beside the plans that
// were not carried out, and told once. False when it could not be set aside: it stays.
bool RejectScratchList(const fs::path& list)
{
    std::string text;
    const bool read = ReadOwnFile(list, kScratchListMaxBytes, &text);
    const std::string aside =
        MoveIntoState(list, kRejectedPlans, list.parent_path().filename().string() + "-" + list.filename().string(),
                      read ? &text : nullptr);
    gRejectedLists.push_back(aside.empty() ? list.string() : aside);
    return !aside.empty();
}

// Held while a start works through what programs that no longer run left (their plans, their
// scratch lists, the plans earlier starts could not finish): two programs started at once take
// turns, so each plan is carried out by one of them alone, and the second finds it done. A
// lock on the state folder (else the cache folder), which the system lets go of when the
// program ends, however it ends. Taken once however deep the calls that ask for it.
class CleanUpTurn {
public:
    CleanUpTurn()
    {
        if (depth_++ > 0)
            return;
        MakeOwnFolder(StateRoot());
        fd_ = ::open(StateRoot().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0)
            fd_ = ::open((fs::path(CacheHome()) / "zubrano").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~CleanUpTurn()
    {
        if (--depth_ > 0 || fd_ < 0)
            return;
        ::close(fd_);
        fd_ = -1;
    }
    CleanUpTurn(const CleanUpTurn&) = delete;
    CleanUpTurn& operator=(const CleanUpTurn&) = delete;

private:
    static inline int depth_ = 0;
    static inline int fd_ = -1;
};

// The plans of programs that no longer run are finished first (those an earlier version left in
// a private folder too), then their private folders go with the files their scratch lists name
// beside the user's.
void RemoveStaleFolders(const fs::path& root, const PathSet& kept = {})
{
    CleanUpTurn turn;
    PathSet planned = FinishStalePlanFolders();
    planned.insert(kept.begin(), kept.end());
    ForEachStaleFolder(root, [&](const fs::path& folder) {
        FinishedPlans finished = FinishPlacements(folder, true);
        PathSet& keep = finished.keep;
        keep.insert(planned.begin(), planned.end());
        const fs::path list = folder / kScratchList;
        if (!RemoveScratchFiles(list, true, keep))
            return RejectScratchList(list) && !finished.left;
        if (!finished.left)
            return true;
        // The folder stays for its plans: its list, done with, does not come back at the next start.
        std::error_code ec;
        fs::remove(list, ec);
        return false;
    });
}

void NoteScratch(char kind, const std::string& path)
{
    // Naming the private folder names its scratch list too.
    if (GetInternalProjektFolder().empty() || path.empty())
        return;
    ScratchListNote(kind, path.c_str());
}

void CloseProjektVia(ProjektInfo* project)
{
    ProjektViews().CloseProjekt(project);
}

// Only an internal project the user looks at gets a window (the noise sample, which the noise
// removal offers among the open projects); the clipboards and the preview are the store's
// own records, which no window shows.
ProjektInfo* CreateInternal(NewProjektInfo* request, bool window)
{
    return window ? ProjektViews().CreateProjektWindow(request) : CreateProjekt(request);
}

// Float data arises only by converting 24-bit data in place: a project shaped like a float one
// starts as an empty 24-bit project and takes the float format before it gets its length.
ProjektInfo* CreateVia(NewProjektInfo* request, bool window)
{
    if (request->np_Kind != PK_WAVE || request->np_Bits <= 24)
        return CreateInternal(request, window);
    NewProjektInfo r = *request;
    r.np_Bits = 24;
    r.np_Length = 0;
    ProjektInfo* project = CreateInternal(&r, window);
    if (!project)
        return nullptr;
    for (SampleInfo* channel : ListItems<SampleInfo>(project->pi_Samples))
        SetSampleFormat(channel, request->np_Bits, BytesPerSample(request->np_Bits));
    if (!ResizeProjektChannels(project, request->np_Length)) {
        CloseAndDeleteProjekt(project);
        return nullptr;
    }
    return project;
}

// 1 when `project` is still one of the open projects (compared by address only: a
// closed project's record is gone).
bool IsOpen(const ProjektInfo* project)
{
    if (!SysBase)
        return false;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        if (p == project)
            return true;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_PLProjekts))
        if (p == project)
            return true;
    return false;
}

// Closes the internal project of that name; false (after message 61398) when it
// stays open.
bool CloseOld(const char* name, int32_t lists)
{
    ProjektInfo* old = FindProjektByName(name, lists);
    if (!old)
        return true;
    CloseProjektVia(old);
    if (FindProjektByName(name, lists)) {
        MsgBoxId(IdsOldClipNotClosed, MB_OK);
        return false;
    }
    return true;
}

// The request's fields that every internal project takes from its source.
NewProjektInfo RequestLike(const ProjektInfo* source, int32_t length, const char* name)
{
    const SampleInfo* first = ListFirst<SampleInfo>(&source->pi_Samples);
    NewProjektInfo r{};
    r.np_Length = length;
    r.np_Bits = first ? first->si_Bits : 16;
    r.np_Count = source->pi_Mode;
    r.np_Kind = source->pi_Kind;
    r.np_Name = name;
    r.np_ShowWindow = 0;
    r.np_SampleRate = source->pi_SampleRate;
    r.np_Tempo = source->pi_Tempo;
    r.np_PPQ = source->pi_PPQ;
    return r;
}

// The storage kind bits of a channel's flags (RAM or a new channel file) with its
// layout: a clip of an interleaved stereo record must stay interleaved, or it would
// hold one channel of two.
uint32_t StorageLike(const SampleInfo* first, uint32_t kind)
{
    return kind | (first ? first->si_Flags & (MEM_STEREO | MEM_WAVEHEADER | MEM_WAVEMONO) : 0);
}

// What every creator does after the project exists.
void FinishInternal(ProjektInfo* project, const ProjektInfo* source, int32_t length, bool vipClip)
{
    project->pi_TempFlags |= TMP_TEMPORARY;
    project->pi_Displays = 1;
    project->pi_ActiveDisplay = 0;
    project->pi_ObjectView = source->pi_ObjectView;
    project->pi_FullHeightRanges = source->pi_FullHeightRanges;
    project->pi_SampleRate = source->pi_SampleRate;
    if (vipClip)
        project->pi_OutputMode = source->pi_OutputMode;
    MarkActiveDisplaySection(project);
    ResetViewRanges(project);
    // The blocks are about to be filled: paging them in need not read the file, and
    // the rebuild pointers of the fill make the overview.
    MarkProjektBlocksDirty(project, 0, length);
}

// The template of a clip of some of a VIP's tracks, and its track count.
void ClipTemplate(int32_t sourceTemplate, int32_t* count, int32_t* clipTemplate)
{
    switch (sourceTemplate) {
    case 4: case 5: case 6: case 7: case 9:
        *clipTemplate = kTemplateMonoFree;
        break;
    case 0: case 1: case 2: case 3: case 8: case 10:
        *clipTemplate = kTemplateStereoFree;
        if (*count % 2)
            ++*count;
        break;
    default:
        *clipTemplate = sourceTemplate;
        break;
    }
}

// The channel count and storage flags that a project file names, or false when it is
// no hard-disk wave project. The file's type decides; the header of a current project
// file is read from its "SHDP" chunk, that of a legacy one from its header words.
bool ReadHdProjektLayout(MMFile* file, const char* path, int32_t* count, uint32_t* flags)
{
    const FileTypeInfo info = DetectFileType(file, path);
    ReportFileType(info);
    const int32_t type = info.ft_Type;
    if (type == FT_OLDHDWAVE) {
        *count = info.ft_Header.ow_Channels;
        *flags = uint32_t(info.ft_Header.ow_Flags);
        return true;
    }
    if (type != FT_HDPFILE)
        return false;
    *count = PeekProjectHeader(path, file, 1);
    *flags = uint32_t(PeekProjectHeader(path, file, 2));
    return true;
}

// Deletes a file that exists (a file already gone counts as deleted); 1 or 0.
int DeleteIfThere(const char* name, int report)
{
    if (!FileExists(name))
        return 1;
    return DeleteFileChecked(name, report);
}

// The layout of the project file at path; false after the messages.
bool OpenLayout(const char* path, int report, int32_t* count, uint32_t* flags)
{
    char name[kMaxPathChars];
    std::snprintf(name, sizeof name, "%s", path ? path : "");
    MMFile* file = OpenMMFile(name, MM_READ, report);
    if (!file)
        return false;
    const bool hd = ReadHdProjektLayout(file, name, count, flags);
    Close(file);
    if (!hd) {
        MsgBoxId(IdsNotHdProjekt, MB_OK);
        return false;
    }
    if (*count < 0 || *count > 16) {
        INTERNAL_ERROR("Bad channel count in project file");
        return false;
    }
    return true;
}

} // namespace

std::string GetOverviewCachePath(const char* folder, const char* name, int32_t index)
{
    // FNV-1a of the folder as given, so that two folders' "take.wav" do not meet.
    uint64_t hash = 14695981039346656037ull;
    for (const char* p = folder ? folder : ""; *p; ++p)
        hash = (hash ^ uint8_t(*p)) * 1099511628211ull;
    const fs::path root = fs::path(CacheHome()) / "zubrano" / "overviews";
    std::error_code ec;
    fs::create_directories(root, ec);
    if (!fs::is_directory(root, ec))
        return {};
    char file[kMaxPathChars];
    char stem[40];
    std::snprintf(stem, sizeof stem, "%016llx-", static_cast<unsigned long long>(hash));
    MakeSubSampleFileName((root.string() + "/" + stem).c_str(), name, index, file);
    // MakeSubSampleFileName put a separator between the stem and the name.
    std::string out = file;
    const std::string joined = root.string() + "/" + stem + "/";
    if (out.compare(0, joined.size(), joined) == 0)
        out.erase(joined.size() - 1, 1);
    return out;
}

void NoteScratchFile(const char* path)
{
    NoteScratch('F', path ? path : "");
}

void ForgetScratchFile(const char* path)
{
    if (!path || !*path || GetInternalProjektFolder().empty())
        return;
    ScratchListForget(path);
}

namespace {

// The lines of new takes live in the state folder beside the plans, not in the cache's scratch
// list: a cleaned cache must not lose them, since they are what gives a killed take's project
// file (written with no length when its recording began) the length of what was recorded.
// Each running program's in takes/<process id>/, held by its owner file like its other folders.
constexpr char kTakeFolders[] = "takes";
constexpr char kTakeList[] = "takes.lst";

// This program's folder of a kind (its plans, its takes) in the state folder, made on demand
// (through the file layer when `throughFileLayer`) and held by its owner file; empty when it
// cannot be made.
fs::path OwnStateFolder(const char* kind, bool throughFileLayer)
{
    const fs::path root = StateRoot() / kind;
    const fs::path folder = root / std::to_string(long(getpid()));
    for (const fs::path& f : {StateRoot(), root, folder})
        if (!MakeOwnFolder(f, throughFileLayer))
            return {};
    LockOwnFolder(folder);
    return folder;
}

// This program's take list, its folder made on demand; empty when it cannot be made.
std::string TakeList()
{
    const fs::path folder = OwnStateFolder(kTakeFolders, false);
    return folder.empty() ? std::string() : (folder / kTakeList).string();
}

// The take lists of programs that no longer run: a take with samples gets its project file's
// length and is named for the start to open, one without goes with its files. A list that names
// files no take has is set aside and told, as a scratch list would be.
void RecoverStaleTakeLists()
{
    ForEachStaleFolder(StateRoot() / kTakeFolders, [](const fs::path& folder) {
        // A list that could not be set aside stays, with its folder, for the next start.
        return RemoveScratchFiles(folder / kTakeList, true) || RejectScratchList(folder / kTakeList);
    });
}

} // namespace

void NoteNewTake(const char* channelPath, bool waveHeader, const std::vector<std::string>& with)
{
    if (!channelPath || !*channelPath)
        return;
    // Named as a start holds take lines to: folders without links, as the disk spells them.
    const char kind = waveHeader ? kWaveTakeKind : kRawTakeKind;
    const std::string list = TakeList();
    if (list.empty()) {
        // Without a state folder the cache's scratch list holds them, as it did before.
        NoteScratch(kind, PathWithoutLinks(channelPath));
        for (const std::string& path : with)
            NoteScratch(kTakeWithKind, PathWithoutLinks(path));
        return;
    }
    OwnListNote(list.c_str(), kind, PathWithoutLinks(channelPath).c_str());
    for (const std::string& path : with)
        OwnListNote(list.c_str(), kTakeWithKind, PathWithoutLinks(path).c_str());
}

void ForgetNewTake(const char* channelPath)
{
    if (!channelPath || !*channelPath)
        return;
    const std::string noted = PathWithoutLinks(channelPath);
    const fs::path list = StateRoot() / kTakeFolders / std::to_string(long(getpid())) / kTakeList;
    for (const char kind : {kWaveTakeKind, kRawTakeKind}) {
        OwnListForget(list.c_str(), noted.c_str(), kind, kTakeWithKind);
        // Noted in the scratch list when the state folder could not be made.
        if (!ScratchList().empty())
            ScratchListForget(noted.c_str(), kind, kTakeWithKind);
    }
}

std::vector<std::string> TakeRecoveredTakes()
{
    std::vector<std::string> takes;
    takes.swap(gRecoveredTakes);
    return takes;
}

bool IsProgramScratchName(std::string_view name)
{
    auto endsWith = [name](std::string_view tail) {
        if (name.size() < tail.size())
            return false;
        const std::string_view end = name.substr(name.size() - tail.size());
        for (size_t i = 0; i < tail.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(end[i])) != tail[i])
                return false;
        return true;
    };
    return name.starts_with(".~") || IsReplacementTempName(name) || endsWith(".zjr");
}

std::string TemporaryProjektName(const char* name)
{
    return ReplacementTempFileName(name ? name : "");
}

bool IsTemporaryProjektFileName(const char* path)
{
    const std::string_view p = path ? path : "";
    return !ReplacedFileName(p.substr(p.rfind('/') + 1)).empty();
}

// A project's file name without its extension: the stem every file of the project shares.
static std::string ProjektStem(const char* name)
{
    std::string stem = name;
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0)
        stem.erase(dot);
    return stem;
}

void NoteScratchStem(const char* folder, const char* name)
{
    if (!folder || !name || !*name)
        return;
    const std::string stem = ProjektStem(name);
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    NoteScratch('S', dir + stem);
}

namespace {

// This program's folder of plans, made on demand and held by its owner file; ending in '/',
// empty when it cannot be made.
std::string GetPlanFolder()
{
    const fs::path folder = OwnStateFolder(kPlanFolders, true);
    return folder.empty() ? std::string() : folder.string() + "/";
}

} // namespace

int WritePlacementPlan(const std::vector<std::pair<std::string, std::string>>& moves, std::string* plan,
                       const std::vector<std::string>& removals)
{
    plan->clear();
    // No plan, no placement: without a folder to hold it (the state folder full or not
    // writable) the placement does not begin.
    const std::string folder = GetPlanFolder();
    if (folder.empty())
        return 0;
    // Each name as the disk spells it, its folder without links: a start follows no link and
    // looks nothing up without case.
    PlacementPlan whole;
    for (const auto& [from, to] : moves)
        whole.moves.emplace_back(PathWithoutLinks(from), PathWithoutLinks(to));
    for (const std::string& path : removals)
        whole.removals.push_back(PathWithoutLinks(path));
    const std::string text = PlanText(whole);
    static int count = 0;
    const std::string path = folder + kPlanPrefix + std::to_string(long(getpid())) + "-" + std::to_string(++count) +
                             kPlanSuffix;
    // Written under another name and given its own once whole and on the disk: a kill while it
    // is written leaves no plan, so a cut plan at a start is one a damaged disk or another hand
    // cut, which is told. Its closing line proves it whole all the same. The plan is on the disk
    // (file and folder) before the first rename it names.
    const std::string unfinished = path + ".new";
    OsFile* file = FileCreate(unfinished.c_str());
    bool ok = file && FileWrite(file, text.data(), int64_t(text.size())) == int64_t(text.size()) &&
              FileSync(file) == 1;
    if (file)
        ok = FileClose(file) == 1 && ok;
    ok = ok && FileRename(unfinished.c_str(), path.c_str()) == 1 && FileSyncFolder(folder.c_str()) == 1;
    if (!ok) {
        ::unlink(unfinished.c_str());
        ::unlink(path.c_str());
        return 0;
    }
    *plan = path;
    return 1;
}

int ForgetPlacementPlan(const std::string& plan)
{
    if (plan.empty() || FileDelete(plan.c_str()))
        return 1;
    // A plan that stayed would be carried out again at the exit, over files made since: an
    // empty one does nothing.
    return ReplaceFileWhole(plan.c_str(), "", 0);
}

int PlaceAsOneStep(const std::vector<std::pair<std::string, std::string>>& moves,
                   const std::vector<std::string>& removals, std::string* failed)
{
    auto abandonAll = [&] {
        for (const auto& move : moves)
            AbandonReplacement(move.first.c_str());
    };
    // One file and nothing to remove: its rename is the one step, no plan is needed. Removals
    // alone have no plan either: a start carries out only a plan whose new files prove its
    // removals its own, so they go in the order given, a project's own file first (the files
    // left behind a kill then make no project that opens without its samples).
    const bool planned = !moves.empty() && (moves.size() != 1 || !removals.empty());
    // A removal goes by the name the disk spells it, found once: the plan names that very file.
    std::vector<std::string> exact;
    for (const std::string& path : removals)
        exact.push_back(FileResolveCase(path.c_str()));
    std::string plan;
    if (planned && !WritePlacementPlan(moves, &plan, exact)) {
        abandonAll();
        return kPlacedNothing;
    }
    // Each folder of the set is forced onto the disk once, after its last change, and before
    // the plan goes.
    std::vector<std::string> folders;
    auto touched = [&](const std::string& path) {
        const std::string folder = fs::path(path).parent_path().string();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder.empty() ? std::string(".") : folder);
    };
    auto syncFolders = [&] {
        for (const std::string& folder : folders)
            FileSyncFolder(folder.c_str());
    };
    std::vector<std::string> placed;
    for (size_t i = 0; i < moves.size(); ++i) {
        const auto& [from, to] = moves[i];
        touched(to);
        if (FileReplace(from.c_str(), to.c_str(), false) == 1) {
            placed.push_back(from);
            continue;
        }
        if (failed)
            *failed = from;
        // Nothing has moved yet: the plan goes before the new files, so that it can never
        // remove a file of the old set that stays.
        if (i == 0 && ForgetPlacementPlan(plan)) {
            abandonAll();
            return kPlacedNothing;
        }
        syncFolders();
        ScratchListForgetFiles(placed);
        return kPlacedInPart;
    }
    for (const std::string& onDisk : exact) {
        touched(onDisk);
        if (FileExists(onDisk.c_str()) && !FileDelete(onDisk.c_str())) {
            if (failed)
                *failed = onDisk;
            syncFolders();
            ScratchListForgetFiles(placed);
            return kPlacedInPart;
        }
    }
    syncFolders();
    ScratchListForgetFiles(placed);
    ForgetPlacementPlan(plan);
    return kPlacedWhole;
}

std::vector<std::string> TakeUnfinishedPlacements()
{
    std::vector<std::string> projects;
    projects.swap(gUnfinishedPlacements);
    return projects;
}

std::vector<std::string> TakeRejectedPlans()
{
    std::vector<std::string> plans;
    plans.swap(gRejectedPlans);
    return plans;
}

bool IsPlanToCarryOut(std::string_view text)
{
    PlacementPlan plan;
    PlanFolders folders;
    return text.size() <= kPlanMaxBytes && ParsePlan(text, &plan, folders) == PlanRead::Whole;
}

bool IsScratchListOwn(std::string_view text)
{
    return text.size() <= kScratchListMaxBytes && ActOnScratchList(text, true, {}, false);
}

std::vector<std::string> TakeRejectedScratchLists()
{
    std::vector<std::string> lists;
    lists.swap(gRejectedLists);
    return lists;
}

void RemoveTemporaryProjektFiles(const char* folder, const char* name)
{
    if (!folder || !name || !*name)
        return;
    RemoveStemFiles(fs::path(*folder ? folder : ".") / ProjektStem(name));
}

void CleanUpAfterCrash(const char* settingsFolder)
{
    const fs::path root = fs::path(CacheHome()) / "zubrano" / "internal";
    CleanUpTurn turn;
    // First the user's WAVs that a killed program left half edited: no other program (nor any
    // copy or backup) is to read them as they are a moment longer than needed.
    PutBackInterruptedWavEdits();
    // An earlier version kept the plans it could not finish, and those it did not carry out, in
    // the cache: they move to the state folder once, beside (never over) the plans there. One
    // that cannot move stays where it is.
    for (const char* kind : {kUnfinishedPlans, kRejectedPlans}) {
        const fs::path old = fs::path(ProgramCacheFolder()) / kind;
        if (!IsRealFolder(old))
            continue;
        std::error_code ec;
        std::vector<fs::path> plans;
        for (const auto& entry : fs::directory_iterator(old, ec))
            if (IsPlanFileName(entry.path().filename().string()))
                plans.push_back(entry.path());
        for (const fs::path& plan : plans) {
            std::string text;
            if (ReadOwnFile(plan, kPlanMaxBytes, &text))
                MoveIntoState(plan, kind, plan.filename().string(), &text);
        }
        fs::remove(old, ec); // when empty
    }
    // The placements earlier starts could not finish are tried again first; they were told.
    PathSet kept;
    for (const fs::path& unfinished :
         {StateRoot() / kUnfinishedPlans, fs::path(ProgramCacheFolder()) / kUnfinishedPlans})
        if (IsRealFolder(unfinished)) {
            const PathSet needed = FinishPlacements(unfinished, false).keep;
            kept.insert(needed.begin(), needed.end());
        }
    RemoveStaleFolders(root, kept);
    RecoverStaleTakeLists();
    // Settings and presets are replaced before the private folder and its
    // list exist: their leftovers are found by their names.
    if (settingsFolder && *settingsFolder == '/')
        RemoveStaleReplacements(settingsFolder);
    RemoveStaleReplacements((fs::path(CacheHome()) / "zubrano").c_str());
    // The private folder names the scratch list every later replacement is noted in.
    GetInternalProjektFolder();
}

void RemoveInternalProjektFolder()
{
    const fs::path folder = fs::path(CacheHome()) / "zubrano" / "internal" / std::to_string(long(getpid()));
    const fs::path plans = StateRoot() / kPlanFolders / std::to_string(long(getpid()));
    std::error_code ec;
    // A take that ended without samples goes with its files, as the next start would remove them.
    const fs::path takes = StateRoot() / kTakeFolders / std::to_string(long(getpid()));
    if (IsRealFolder(takes)) {
        RemoveScratchFiles(takes / kTakeList, false);
        fs::remove_all(takes, ec);
    }
    PathSet keep;
    if (IsRealFolder(plans)) {
        const FinishedPlans finished = FinishPlacements(plans, false);
        keep = finished.keep;
        // A plan that could neither be finished nor set aside stays for the next start.
        if (!finished.left)
            fs::remove_all(plans, ec);
    }
    if (!IsRealFolder(folder))
        return;
    const PathSet own = FinishPlacements(folder, false).keep;
    keep.insert(own.begin(), own.end());
    RemoveScratchFiles(folder / kScratchList, false, keep);
    SetScratchList(nullptr);
    fs::remove_all(folder, ec);
}

std::string GetInternalProjektFolder()
{
    const fs::path root = fs::path(CacheHome()) / "zubrano" / "internal";
    std::error_code ec;
    if (!MakeOwnFolder(root))
        return std::string();
    static std::string cleanedRoot;
    if (cleanedRoot != root.string()) {
        RemoveStaleFolders(root);
        cleanedRoot = root.string();
    }
    const fs::path folder = root / std::to_string(long(getpid()));
    if (!MakeOwnFolder(folder))
        return std::string();
    LockOwnFolder(folder);
    const std::string list = (folder / kScratchList).string();
    if (ScratchList() != list)
        SetScratchList(list.c_str());
    return folder.string() + "/";
}

ProjektInfo* CreateClipProjekt(ProjektInfo* source, int32_t length, int tracksOfRange)
{
    if (!source)
        return nullptr;
    const bool vip = source->pi_Kind == PK_VIP;
    const char* name = vip ? kVirtClipName : kClipName;
    if (!CloseOld(name, vip ? LOOKUP_VIP : LOOKUP_WAVE))
        return nullptr;

    // Made only for a clip that keeps files.
    std::string internalFolder;
    const SampleInfo* first = ListFirst<SampleInfo>(&source->pi_Samples);
    NewProjektInfo r = RequestLike(source, length, name);
    if (vip) {
        r.np_Directory = Settings.VipDirectory;
        r.np_Flags = MEM_RAM;
        r.np_Template = source->pi_Template;
        r.np_FirstFlaggedTrack = kClipFirstFlaggedTrack;
        if (tracksOfRange) {
            int32_t count = source->pi_RangeInfo.ri_EndChannel - source->pi_RangeInfo.ri_StartChannel + 1;
            if (source->pi_RangeInfo.ri_StartChannel < 0 || count < 1)
                count = source->pi_Mode;
            ClipTemplate(source->pi_Template, &count, &r.np_Template);
            r.np_Count = count;
        }
    } else {
        switch (ClipboardStorage) {
        case 1:
            r.np_Flags = StorageLike(first, MEM_HD);
            break;
        case 2:
            r.np_Flags = StorageLike(first, MEM_RAM);
            break;
        default:
            r.np_Flags = first ? first->si_Flags & ~MEM_EXISTING : MEM_RAM;
            break;
        }
        if (!(r.np_Flags & MEM_RAM))
            internalFolder = GetInternalProjektFolder();
        r.np_Directory = (r.np_Flags & MEM_RAM) ? Settings.RamDirectory : internalFolder.c_str();
        // The copy into the clip writes its project file once the clip is filled.
        r.np_SavedByCreator = 1;
    }

    ProjektInfo* clip = CreateVia(&r, false);
    if (!clip && !vip && (r.np_Flags & ~kStorageLayoutFlags) == MEM_RAM) {
        // Too little memory for a RAM clip: the clip goes to the disk.
        r.np_Flags = (r.np_Flags & ~MEM_RAM) | MEM_HD;
        internalFolder = GetInternalProjektFolder();
        r.np_Directory = internalFolder.c_str();
        clip = CreateVia(&r, false);
    }
    if (!clip)
        return nullptr;
    FinishInternal(clip, source, length, vip);
    return clip;
}

namespace {
ProjektInfo* CreateSourceShaped(ProjektInfo* source, int32_t length, const char* name, uint32_t flags, bool window)
{
    if (!CloseOld(name, LOOKUP_WAVE))
        return nullptr;
    NewProjektInfo r = RequestLike(source, length, name);
    r.np_Flags = flags & ~MEM_EXISTING;
    const std::string internalFolder = (r.np_Flags & MEM_RAM) ? std::string() : GetInternalProjektFolder();
    r.np_Directory = (r.np_Flags & MEM_RAM) ? source->pi_Directory : internalFolder.c_str();
    ProjektInfo* project = CreateVia(&r, window);
    if (!project)
        return nullptr;
    FinishInternal(project, source, length, false);
    return project;
}
} // namespace

ProjektInfo* CreatePreviewProjekt(ProjektInfo* source, int32_t length)
{
    if (!source)
        return nullptr;
    return CreateSourceShaped(source, length, kPreviewName, source->pi_StorageFlags, false);
}

ProjektInfo* CreateNoiseSampleProjekt(ProjektInfo* source, int32_t length)
{
    if (!source)
        return nullptr;
    const SampleInfo* first = ListFirst<SampleInfo>(&source->pi_Samples);
    return CreateSourceShaped(source, length, kNoiseSampleName,
                              first ? first->si_Flags : source->pi_StorageFlags, true);
}

int CloseAndDeleteProjekt(ProjektInfo* project)
{
    if (!project)
        return 0;
    const SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    const bool hd = project->pi_Kind == PK_WAVE && first && first->si_Extension;
    // What the deletion needs once the record is gone.
    char path[kMaxPathChars];
    GetProjektPath(project, path);
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    std::snprintf(folder, sizeof folder, "%s", project->pi_Directory);
    std::snprintf(name, sizeof name, "%s", project->pi_Name);
    const uint32_t flags = first ? first->si_Flags : 0;
    const int32_t count = project->pi_Mode;

    project->pi_TempFlags |= TMP_DISCARDED;
    CloseProjektVia(project);
    if (IsOpen(project)) {
        project->pi_TempFlags &= ~TMP_DISCARDED;
        return 0;
    }
    if (!hd)
        return 1;
    int ok = 1;
    // A temporary project's files may already have gone with it, and a project that
    // never had its project file written still has channel files.
    if (FileExists(path))
        ok = DeleteHdProjektFiles(path);
    char file[kMaxPathChars];
    for (int32_t i = 0; i < count; ++i) {
        MakeSampleFileName(folder, name, i, file, flags, count, "");
        if (FileExists(file) && !FileDelete(file))
            ok = 0;
        MakeSubSampleFileName(folder, name, i, file);
        if (FileExists(file) && !FileDelete(file))
            ok = 0;
    }
    return ok;
}

int DeleteHdProjektFiles(const char* path)
{
    int32_t count = 0;
    uint32_t flags = 0;
    if (!OpenLayout(path, 1, &count, &flags))
        return 0;
    char file[kMaxPathChars];
    for (int32_t i = 0; i < count; ++i) {
        MakeSampleFileNameFromPath(path, i, file, flags, count);
        if (!DeleteIfThere(file, 1))
            return 0;
        MakeSubSampleFileNameFromPath(path, i, file);
        if (!DeleteIfThere(file, 1))
            return 0;
    }
    return DeleteIfThere(path, 1);
}

int DeleteProjektAndSubSampleFiles(const char* path)
{
    int32_t count = 0;
    uint32_t flags = 0;
    if (!OpenLayout(path, 0, &count, &flags))
        return 0;
    char file[kMaxPathChars];
    for (int32_t i = 0; i < count; ++i) {
        MakeSubSampleFileNameFromPath(path, i, file);
        if (!DeleteIfThere(file, 1))
            return 0;
    }
    return DeleteIfThere(path, 1);
}

int DeleteChannelFiles(ProjektInfo* project, int32_t channel)
{
    if (!project || project->pi_Kind != PK_WAVE || !(project->pi_StorageFlags & MEM_HD))
        return 0;
    char file[kMaxPathChars];
    MakeSampleFileName(project->pi_Directory, project->pi_Name, channel, file, project->pi_StorageFlags,
                       project->pi_Mode, "");
    DeleteIfThere(file, 0);
    MakeSubSampleFileName(project->pi_Directory, project->pi_Name, channel, file);
    DeleteIfThere(file, 0);
    return 1;
}

std::vector<std::string> TakeFinishedPlacements()
{
    std::vector<std::string> projects;
    projects.swap(gFinishedPlacements);
    return projects;
}

RemovedTemporaries TakeRemovedTemporaries()
{
    const RemovedTemporaries removed = gRemovedAtStart;
    gRemovedAtStart = {};
    return removed;
}

std::string GetOwnStateFolder()
{
    return GetPlanFolder();
}

void VisitProgramStateFolders(const std::function<void(const std::string& folder, bool runs)>& visit)
{
    const fs::path root = StateRoot() / kPlanFolders;
    if (!IsRealFolder(root))
        return;
    std::vector<std::string> running;
    std::vector<std::pair<std::string, int>> ended; // folder, the descriptor of its held lock
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        const long pid = OtherProgramsFolder(entry.path());
        if (pid <= 0)
            continue;
        // The owner lock as FolderOwnerRuns reads it, but kept while the folder is visited.
        const int fd = ::open((entry.path() / kOwnerLock).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                ended.emplace_back(entry.path().string(), fd);
                continue;
            }
            ::close(fd);
            running.push_back(entry.path().string());
            continue;
        }
        if (fd >= 0)
            ::close(fd);
        if (ProcessRuns(pid_t(pid)))
            running.push_back(entry.path().string());
        else
            ended.emplace_back(entry.path().string(), -1);
    }
    for (const std::string& folder : running)
        visit(folder, true);
    for (const auto& [folder, fd] : ended) {
        visit(folder, false);
        if (fd >= 0)
            ::close(fd);
    }
}
