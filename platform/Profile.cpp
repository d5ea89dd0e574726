#include "platform/Profile.h"

#include "platform/FileReplacement.h"
#include "platform/Files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

// Windows-1252 for the bytes 0x80..0x9F; the rest of the upper half is Latin-1. The five
// holes of the code page map to the C1 controls of the same number, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at p (at most n bytes available), 0 when invalid.
size_t Utf8SequenceLength(const unsigned char* p, size_t n)
{
    unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < n && p[i] >= lo && p[i] <= hi;
    };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c == 0xE0)
        return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
        return cont(1) && cont(2) ? 3 : 0;
    if (c == 0xED)
        return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (c == 0xF0)
        return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3)
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (c == 0xF4)
        return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

// Valid UTF-8 passes unchanged; every other byte is read as Windows-1252.
std::string DecodeFileText(const std::string& raw)
{
    std::string out;
    out.reserve(raw.size());
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    size_t n = raw.size(), i = 0;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        i = 3;
    while (i < n) {
        size_t len = Utf8SequenceLength(p + i, n - i);
        if (len) {
            out.append(raw, i, len);
            i += len;
        } else {
            unsigned char c = p[i++];
            AppendUtf8(out, c < 0xA0 ? char32_t(kCp1252High[c - 0x80]) : char32_t(c));
        }
    }
    return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a]))
        ++a;
    while (b > a && IsBlank(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

bool EqualNoCase(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// The section name of a "[name]" line, or false.
bool SectionOf(const std::string& line, std::string& name)
{
    std::string t = Trim(line);
    if (t.empty() || t[0] != '[')
        return false;
    size_t close = t.find(']');
    name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// The key and raw value of a "key=value" line, or false (comments and other lines).
bool KeyOf(const std::string& line, std::string& key, std::string* value)
{
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[')
        return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(t.substr(0, eq));
    if (value)
        *value = Trim(t.substr(eq + 1));
    return true;
}

struct SectionSpan {
    bool found = false;
    size_t header = 0; // line of "[Section]"
    size_t end = 0;    // first line after the section
};

SectionSpan FindSection(const Lines& lines, const char* section)
{
    SectionSpan s;
    std::string name;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!SectionOf(lines[i], name))
            continue;
        if (s.found) {
            s.end = i;
            return s;
        }
        if (EqualNoCase(name, section)) {
            s.found = true;
            s.header = i;
        }
    }
    s.end = lines.size();
    return s;
}

long FindKey(const Lines& lines, const SectionSpan& s, const char* key, std::string* value)
{
    std::string k;
    for (size_t i = s.header + 1; i < s.end; ++i)
        if (KeyOf(lines[i], k, value) && EqualNoCase(k, key))
            return long(i);
    return -1;
}

Lines SplitLines(const std::string& text)
{
    Lines lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos)
            j = text.size();
        std::string line = text.substr(i, j - i);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        i = j + 1;
    }
    return lines;
}

// The file's real name: found without case, symbolic links followed so the rename of a
// write replaces the file and not the link.
std::string ProfilePath(const char* file)
{
    std::string p = FileResolveCase(file);
    struct stat st;
    if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(p.c_str(), nullptr)) {
            p = real;
            std::free(real);
        }
    }
    return p;
}

// One parsed file kept while it does not change on disk: the settings reader asks for
// some hundred keys of the same file in a row.
struct ParsedFile {
    std::string path;
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime = {};
    bool unreadable = false; // exists but could not be read whole: never rewritten
    Lines lines;
};

std::mutex g_mutex;
ParsedFile g_cache;

// The writes to one file collected in memory between ProfileBeginBatch and ProfileEndBatch.
// A batch begun again for a file that already has one joins it (depth): a writer of a whole
// file may call writers of its sections that batch on their own.
struct Batch {
    std::string path;
    int depth = 0;
    bool unreadable = false;
    bool changed = false;
    std::vector<std::string> lines;
};
std::vector<Batch> g_batches;
std::vector<std::string> g_batchOrder; // the path of every open ProfileBeginBatch, oldest first

Batch* FindBatch(const std::string& path)
{
    for (Batch& b : g_batches)
        if (b.path == path)
            return &b;
    return nullptr;
}
long g_filesWritten = 0;

bool SameStat(const ParsedFile& c, const struct stat& st)
{
    return c.exists && c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size &&
           c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// The lines of the file (empty when it does not exist or cannot be read). Caller holds
// g_mutex.
const Lines& LoadLines(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        g_cache = ParsedFile{};
        g_cache.path = path;
        g_cache.unreadable = ::stat(path.c_str(), &st) == 0; // a folder or device
        return g_cache.lines;
    }
    if (g_cache.path == path && SameStat(g_cache, st))
        return g_cache.lines;
    g_cache = ParsedFile{};
    g_cache.path = path;
    std::string raw;
    if (OsFile* f = FileOpen(path.c_str(), FileAccessRead)) {
        int64_t size = FileGetSize(f);
        if (size > 0) {
            raw.resize(size_t(size));
            int64_t n = FileRead(f, raw.data(), size);
            if (n != size)
                g_cache.unreadable = true;
            raw.resize(n > 0 ? size_t(n) : 0);
        }
        FileClose(f);
        g_cache.exists = true;
        g_cache.dev = st.st_dev;
        g_cache.ino = st.st_ino;
        g_cache.size = st.st_size;
        g_cache.mtime = st.st_mtim;
        g_cache.lines = SplitLines(DecodeFileText(raw));
    } else {
        g_cache.unreadable = true;
    }
    if (g_cache.unreadable)
        g_cache.exists = false; // read again next time
    return g_cache.lines;
}

// Writes the lines to a temporary file beside the target and renames it over the target. The
// writes go through the file layer, so a full disk or a read-only mount fails here as it does
// for every other file of the program.
bool ReplaceFile(const std::string& path, const Lines& lines)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0)
        return false; // read-only: the user's protection holds
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += '\n';
    }
    const bool ok = ReplaceFileWhole(path.c_str(), text.data(), int64_t(text.size())) == 1;
    if (ok)
        ++g_filesWritten;
    return ok;
}

// Drops quotes around a whole value, as the Windows reader does.
std::string Unquote(const std::string& v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

bool LookUp(const char* section, const char* key, const char* file, std::string& value)
{
    if (!section || !key || !file || !*file)
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    const Lines& lines = LoadLines(ProfilePath(file));
    SectionSpan s = FindSection(lines, section);
    if (!s.found)
        return false;
    std::string raw;
    if (FindKey(lines, s, key, &raw) < 0)
        return false;
    value = Unquote(raw);
    return true;
}

} // namespace

std::string ProfileGetString(const char* section, const char* key, const char* def, const char* file)
{
    std::string value;
    if (LookUp(section, key, file, value))
        return value;
    std::string d = def ? def : "";
    while (!d.empty() && IsBlank(d.back()))
        d.pop_back();
    return d;
}

long ProfileGetString(const char* section, const char* key, const char* def, char* out, long outSize,
                      const char* file)
{
    if (!out || outSize <= 0)
        return 0;
    std::string v = ProfileGetString(section, key, def, file);
    size_t n = v.size();
    if (n > size_t(outSize - 1)) {
        n = size_t(outSize - 1);
        // Never leave half a UTF-8 character at the end.
        while (n > 0 && (static_cast<unsigned char>(v[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(out, v.data(), n);
    out[n] = '\0';
    return long(n);
}

long ProfileGetInt(const char* section, const char* key, long def, const char* file)
{
    std::string v;
    if (!LookUp(section, key, file, v) || v.empty())
        return def;
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+'))
        negative = v[i++] == '-';
    long long value = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        value = value * 10 + (v[i] - '0');
        if (value > 0xFFFFFFFFLL)
            value = 0xFFFFFFFFLL; // saturate instead of overflowing on absurd input
    }
    if (negative)
        value = -value;
    // The Windows call returns a 32-bit value: "4294967295" reads as -1.
    return long(int32_t(uint32_t(uint64_t(value))));
}

double ProfileGetDouble(const char* section, const char* key, double def, const char* file)
{
    std::string v;
    if (!LookUp(section, key, file, v))
        return def;
    double d = 0;
    if (std::sscanf(v.c_str(), "%lf", &d) != 1)
        return def;
    return d;
}

int ProfileWriteString(const char* section, const char* key, const char* value, const char* file)
{
    if (!section || !file || !*file)
        return 0;
    std::string k;
    if (key) {
        k = Trim(key);
        if (k.empty() || k[0] == '[' || k.find_first_of("=\r\n") != std::string::npos)
            return 0;
    }
    std::string v;
    if (value) {
        v = Trim(value);
        for (char& c : v)
            if (c == '\r' || c == '\n')
                c = ' ';
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string path = ProfilePath(file);
    Batch* batch = FindBatch(path);
    Lines lines = batch ? batch->lines : LoadLines(path);
    // Rewriting a file that could not be read whole would lose what was not read.
    if (batch ? batch->unreadable : g_cache.unreadable)
        return 0;
    SectionSpan s = FindSection(lines, section);

    if (!key) {
        if (!s.found)
            return 1;
        lines.erase(lines.begin() + long(s.header), lines.begin() + long(s.end));
    } else if (!value) {
        if (!s.found)
            return 1;
        long at = FindKey(lines, s, k.c_str(), nullptr);
        if (at < 0)
            return 1;
        lines.erase(lines.begin() + at);
    } else if (s.found) {
        long at = FindKey(lines, s, k.c_str(), nullptr);
        if (at >= 0) {
            std::string stored;
            KeyOf(lines[size_t(at)], stored, nullptr); // keep the key as spelled in the file
            std::string line = stored + "=" + v;
            if (lines[size_t(at)] == line)
                return 1;
            lines[size_t(at)] = line;
        } else {
            // After the section's last non-blank line, so blank separators stay at its end.
            size_t insert = s.end;
            while (insert > s.header + 1 && Trim(lines[insert - 1]).empty())
                --insert;
            lines.insert(lines.begin() + long(insert), k + "=" + v);
        }
    } else {
        if (!lines.empty() && !Trim(lines.back()).empty())
            lines.emplace_back();
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(k + "=" + v);
    }
    if (batch) {
        batch->lines = std::move(lines);
        batch->changed = true;
        return 1;
    }
    g_cache = ParsedFile{}; // re-read after our own write
    return ReplaceFile(path, lines) ? 1 : 0;
}

void ProfileBeginBatch(const char* file, const char* firstLine)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string path = file && *file ? ProfilePath(file) : std::string();
    g_batchOrder.push_back(path);
    if (path.empty())
        return;
    if (Batch* open = FindBatch(path)) {
        ++open->depth;
        return;
    }
    Batch batch;
    batch.path = path;
    batch.depth = 1;
    batch.lines = LoadLines(path);
    batch.unreadable = g_cache.unreadable;
    struct stat st;
    if (firstLine && *firstLine && batch.lines.empty() && ::stat(path.c_str(), &st) != 0) {
        batch.lines.emplace_back(firstLine);
        batch.changed = true;
    }
    g_batches.push_back(std::move(batch));
}

int ProfileEndBatch()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_batchOrder.empty())
        return 1;
    const std::string path = std::move(g_batchOrder.back());
    g_batchOrder.pop_back();
    Batch* open = path.empty() ? nullptr : FindBatch(path);
    if (!open)
        return 1;
    if (--open->depth > 0)
        return 1; // the outermost end writes the file and says how it went
    Batch batch = std::move(*open);
    g_batches.erase(g_batches.begin() + (open - g_batches.data()));
    if (batch.unreadable)
        return 0;
    if (!batch.changed)
        return 1;
    g_cache = ParsedFile{};
    return ReplaceFile(batch.path, batch.lines) ? 1 : 0;
}

long ProfileFilesWritten()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_filesWritten;
}

int ProfileWriteInt(const char* section, const char* key, long value, const char* file)
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    return ProfileWriteString(section, key, text, file);
}

int ProfileWriteDouble(const char* section, const char* key, double value, const char* file)
{
    char text[512];
    std::snprintf(text, sizeof text, "%lf", value);
    return ProfileWriteString(section, key, text, file);
}
