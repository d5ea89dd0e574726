// Whole-file replacement and the scratch list of the program's temporary files.

#include "platform/FileReplacement.h"
#include "platform/OwnLists.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"

namespace {

namespace fs = std::filesystem;

std::atomic<unsigned> g_replacements{0};
std::mutex g_listLock;
std::string g_list;

std::string TempNameFor(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const size_t at = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, at) + ReplacementTempFileName(std::string_view(target).substr(at));
}

// Reads the digits at `at` as a number (at most a process id's size); false when there are none.
bool Digits(std::string_view text, size_t* at, long* value)
{
    const size_t start = *at;
    long v = 0;
    while (*at < text.size() && std::isdigit(static_cast<unsigned char>(text[*at]))) {
        v = v * 10 + (text[*at] - '0');
        if (v > 0x7fffffffL)
            return false;
        ++*at;
    }
    *value = v;
    return *at > start;
}

// The process id and where the target's name begins in a temporary name of the one spelling
// (".~sav<pid>-<n>_<name>"; a new project's files of earlier versions lack "-<n>"); 0 when the
// name is none.
long PidOfPrefixed(std::string_view name, size_t* nameAt)
{
    constexpr size_t head = sizeof kReplacementPrefix - 1;
    if (name.size() <= head || name.substr(0, head) != kReplacementPrefix)
        return 0;
    size_t at = head;
    long pid = 0, count = 0;
    if (!Digits(name, &at, &pid) || pid <= 0)
        return 0;
    if (at < name.size() && name[at] == '-') {
        ++at;
        if (!Digits(name, &at, &count))
            return 0;
    }
    if (at + 1 >= name.size() || name[at] != '_')
        return 0;
    if (nameAt)
        *nameAt = at + 1;
    return pid;
}

// The process id inside a temporary name of earlier versions ("<target>.<pid>-<n>~sav"), 0 when
// the name is not one.
long PidOfSuffixed(std::string_view name)
{
    constexpr size_t n = sizeof kReplacementSuffix - 1;
    if (name.size() <= n)
        return 0;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != kReplacementSuffix[i])
            return 0;
    name.remove_suffix(n);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return 0;
    const std::string_view tag = name.substr(dot + 1);
    const size_t dash = tag.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == tag.size())
        return 0;
    long pid = 0;
    for (size_t i = 0; i < tag.size(); ++i) {
        if (i == dash)
            continue;
        if (!std::isdigit(static_cast<unsigned char>(tag[i])))
            return 0;
        if (i < dash)
            pid = pid * 10 + (tag[i] - '0');
        if (pid > 0x7fffffffL)
            return 0;
    }
    return pid;
}

// The process id inside a temporary name, 0 when the name is not one.
long PidOf(std::string_view name)
{
    const long pid = PidOfPrefixed(name, nullptr);
    return pid > 0 ? pid : PidOfSuffixed(name);
}

// Writes the scratch list over itself through a temporary name. The list is the replacement's
// own bookkeeping: it is neither noted in itself nor forced onto the disk (a list lost to a
// power cut only leaves a temporary file behind), and it bypasses the file layer's test seams so
// that a test counting a save's writes counts the save's alone.
// Writes the whole text through the descriptor; whether all of it went.
bool WriteText(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done == text.size();
}

bool WriteListUnnoted(const std::string& path, const std::string& text)
{
    const std::string temp = TempNameFor(path);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = WriteText(fd, text);
    const bool ok = ::close(fd) == 0 && written && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace

FileReplacement::~FileReplacement() { Abort(); }

std::string BeginReplacementName(const char* target)
{
    if (!target || !*target)
        return {};
    const uint32_t attributes = FileGetAttributes(target);
    if (attributes != FileAttrInvalid && (attributes & (FileAttrDirectory | FileAttrReadOnly)))
        return {};
    std::string temp = TempNameFor(target);
    ScratchListNote('F', temp.c_str());
    return temp;
}

int FinishReplacement(const char* temp, const char* target)
{
    if (!temp || !*temp)
        return 0;
    if (!target || !*target || FileReplace(temp, target) != 1) {
        AbandonReplacement(temp);
        return 0;
    }
    ScratchListForget(temp);
    return 1;
}

void AbandonReplacement(const char* temp)
{
    if (!temp || !*temp)
        return;
    ::unlink(FileResolveCase(temp).c_str());
    ScratchListForget(temp);
}

bool FileReplacement::Begin(const char* target)
{
    Abort();
    m_temp = BeginReplacementName(target);
    if (m_temp.empty())
        return false;
    m_target = target;
    return true;
}

OsFile* FileReplacement::Create()
{
    if (m_temp.empty())
        return nullptr;
    if (!m_file)
        m_file = FileCreate(m_temp.c_str());
    return m_file;
}

int FileReplacement::Ready()
{
    if (m_temp.empty())
        return 0;
    if (m_ready)
        return 1;
    bool ok = true;
    if (!m_file) {
        // Written by its name elsewhere: opened again only to force it onto the disk.
        m_file = FileOpen(m_temp.c_str(), FileAccessWrite);
        ok = m_file != nullptr;
    }
    if (m_file) {
        ok = FileSync(m_file) == 1 && ok;
        ok = FileClose(m_file) == 1 && ok;
        m_file = nullptr;
    }
    if (!ok) {
        Abort();
        return 0;
    }
    m_ready = true;
    return 1;
}

int FileReplacement::Commit()
{
    if (!Ready())
        return 0;
    const int done = FinishReplacement(m_temp.c_str(), m_target.c_str());
    m_ready = false;
    m_temp.clear();
    m_target.clear();
    return done;
}

std::string FileReplacement::HandOver()
{
    if (!Ready())
        return {};
    std::string temp = std::move(m_temp);
    m_ready = false;
    m_temp.clear();
    m_target.clear();
    return temp;
}

void FileReplacement::Abort()
{
    if (m_file) {
        FileClose(m_file);
        m_file = nullptr;
    }
    AbandonReplacement(m_temp.c_str());
    m_ready = false;
    m_temp.clear();
    m_target.clear();
}

int ReplaceFileWhole(const char* target, const void* data, int64_t size)
{
    if (size < 0 || (size > 0 && !data))
        return 0;
    FileReplacement replacement;
    if (!replacement.Begin(target))
        return 0;
    OsFile* file = replacement.Create();
    if (!file || (size > 0 && FileWrite(file, data, size) != size))
        return 0;
    return replacement.Commit();
}

std::string ReplacementTempFileName(std::string_view name)
{
    return std::string(kReplacementPrefix) + std::to_string(long(::getpid())) + "-" +
           std::to_string(g_replacements.fetch_add(1, std::memory_order_relaxed)) + "_" + std::string(name);
}

bool IsReplacementTempName(std::string_view name)
{
    if (PidOfPrefixed(name, nullptr) > 0)
        return true;
    // Earlier versions' names: every name with their end.
    constexpr size_t n = sizeof kReplacementSuffix - 1;
    if (name.size() <= n)
        return false;
    const std::string_view end = name.substr(name.size() - n);
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(end[i])) != kReplacementSuffix[i])
            return false;
    return true;
}

std::string_view ReplacedFileName(std::string_view name)
{
    size_t at = 0;
    return PidOfPrefixed(name, &at) > 0 ? name.substr(at) : std::string_view();
}

bool IsReplacementTempNameOf(std::string_view name, std::string_view target)
{
    const std::string_view replaced = ReplacedFileName(name);
    if (replaced.empty() || replaced.size() != target.size())
        return false;
    for (size_t i = 0; i < target.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(replaced[i])) != std::tolower(static_cast<unsigned char>(target[i])))
            return false;
    return true;
}

int RemoveStaleReplacements(const char* folder)
{
    if (!folder || !*folder)
        return 0;
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const long pid = PidOf(entry.path().filename().string());
        if (pid <= 0 || pid == long(::getpid()))
            continue;
        if (::kill(pid_t(pid), 0) == -1 && errno == ESRCH && entry.is_regular_file(ec) && fs::remove(entry.path(), ec))
            ++removed;
    }
    return removed;
}

std::string ListLine(char kind, std::string_view path)
{
    if (path.find_first_of("\n\r") == std::string_view::npos)
        return std::string(1, kind) + " " + std::string(path);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line(1, char(std::tolower(static_cast<unsigned char>(kind))));
    line += ' ';
    for (const char c : path) {
        if (c == '%' || c == '\n' || c == '\r') {
            line += '%';
            line += kHex[uint8_t(c) >> 4];
            line += kHex[uint8_t(c) & 15];
        } else {
            line += c;
        }
    }
    return line;
}

bool ReadListLine(std::string_view line, char* kind, std::string* path)
{
    path->clear();
    if (line.size() < 3 || line[1] != ' ' || !std::isalpha(static_cast<unsigned char>(line[0])))
        return false;
    const std::string_view named = line.substr(2);
    if (std::isupper(static_cast<unsigned char>(line[0]))) {
        // Written as it is: a carriage return in it is a line end of another system's.
        if (named.find('\r') != std::string_view::npos)
            return false;
        *kind = line[0];
        *path = std::string(named);
        return true;
    }
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::string decoded;
    for (size_t i = 0; i < named.size(); ++i) {
        if (named[i] == '\r')
            return false;
        if (named[i] != '%') {
            decoded += named[i];
            continue;
        }
        const int high = i + 2 < named.size() ? hex(named[i + 1]) : -1;
        const int low = i + 2 < named.size() ? hex(named[i + 2]) : -1;
        if (high < 0 || low < 0)
            return false;
        decoded += char(high << 4 | low);
        i += 2;
    }
    // Only a path that needs it is written so.
    if (decoded.find_first_of("\n\r") == std::string::npos)
        return false;
    *kind = char(std::toupper(static_cast<unsigned char>(line[0])));
    *path = std::move(decoded);
    return true;
}

void SetScratchList(const char* listPath)
{
    std::lock_guard<std::mutex> hold(g_listLock);
    g_list = listPath ? listPath : "";
}

std::string ScratchList()
{
    std::lock_guard<std::mutex> hold(g_listLock);
    return g_list;
}

namespace {

// Adds a line to a list of the program's own. The caller holds the lists' lock.
void NoteLine(const std::string& list, char kind, const char* path)
{
    if (list.empty() || !path || !*path)
        return;
    // The list is the program's own file: a link (or anything else) in its place is not
    // written through but replaced by one.
    int fd = ::open(list.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(list.c_str());
        fd = ::open(list.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return;
    WriteText(fd, ListLine(kind, path) + "\n");
    ::close(fd);
}

} // namespace

void ScratchListNote(char kind, const char* path)
{
    std::lock_guard<std::mutex> hold(g_listLock);
    NoteLine(g_list, kind, path);
}

void OwnListNote(const char* list, char kind, const char* path)
{
    std::lock_guard<std::mutex> hold(g_listLock);
    NoteLine(list ? list : "", kind, path);
}

namespace {

// Takes the lines `gone` out of a list of the program's own, each with the lines of kind
// `follower` right behind it (0: none). The caller holds the lists' lock.
void ForgetLines(const std::string& list, const std::vector<std::string>& gone, char follower)
{
    if (list.empty() || gone.empty())
        return;
    // Read only as the program's own file, never through a link.
    const int fd = ::open(list.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return;
    }
    FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "r");
    if (!f) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    std::vector<bool> found(gone.size(), false);
    bool any = false, following = false, foundAny = false;
    std::string kept;
    std::vector<char> line(8192);
    std::string entry;
    while (std::fgets(line.data(), int(line.size()), f)) {
        entry += line.data();
        if (entry.empty() || (entry.back() != '\n' && !std::feof(f)))
            continue; // a line longer than the buffer: read on
        while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r'))
            entry.pop_back();
        size_t match = gone.size();
        for (size_t i = 0; i < gone.size() && match == gone.size(); ++i)
            if (!found[i] && entry == gone[i])
                match = i;
        if (match < gone.size()) {
            found[match] = true;
            foundAny = true;
            following = follower != 0;
        } else if (following && entry.size() >= 2 && std::toupper(static_cast<unsigned char>(entry[0])) == follower &&
                   entry[1] == ' ') {
            // a line that belongs to the one taken out
        } else if (!entry.empty()) {
            following = false;
            kept += entry;
            kept += '\n';
            any = true;
        }
        entry.clear();
    }
    std::fclose(f);
    if (!foundAny)
        return;
    if (!any) {
        ::unlink(list.c_str());
        return;
    }
    // Rewritten in place, a kill half-way would lose the lines of files still to be removed.
    WriteListUnnoted(list, kept);
}

} // namespace

void ScratchListForget(const char* path, char kind, char follower)
{
    std::lock_guard<std::mutex> hold(g_listLock);
    if (!path || !*path)
        return;
    ForgetLines(g_list, {ListLine(kind, path)}, follower);
}

void OwnListForget(const char* list, const char* path, char kind, char follower)
{
    std::lock_guard<std::mutex> hold(g_listLock);
    if (!list || !path || !*path)
        return;
    ForgetLines(list, {ListLine(kind, path)}, follower);
}

void ScratchListForgetFiles(const std::vector<std::string>& paths)
{
    std::vector<std::string> gone;
    for (const std::string& path : paths)
        if (!path.empty())
            gone.push_back(ListLine('F', path));
    std::lock_guard<std::mutex> hold(g_listLock);
    ForgetLines(g_list, gone, 0);
}
