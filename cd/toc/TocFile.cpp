// TOC text: line store, line reader, tokens and the sealed Unicode file form.

#include "cd/toc/TocFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <md5.h>

#include "platform/Files.h"
#include "platform/Riff.h"
#include "store/FilePrim.h"
#include "store/Messages.h"

// KeyedStringList ----------------------------------------------------------------------------

KeyedStringList::KeyedStringList()
{
    // An empty list is the head node linked to itself. Inserting and unlinking therefore need no
    // null checks at either end, and a walk ends when it comes back to &m_head.
    m_head.prev = m_head.next = &m_head;
    m_head.key = 0;
}

KeyedStringList::~KeyedStringList()
{
    Clear();
}

// Unlinks from the front, keeping the ring closed after each step, and also drops the cursor,
// which would otherwise point at a deleted node.
void KeyedStringList::Clear()
{
    while (m_head.next != &m_head) {
        Node* n = m_head.next;
        m_head.next = n->next;
        n->next->prev = &m_head;
        delete n;
    }
    m_cursor = nullptr;
    m_count = 0;
}

// Keeps the nodes in ascending key order with each key once. The result is 1 only for a new node:
// replacing the text of an existing key gives 0, just as a refused key does.
int KeyedStringList::Put(std::string_view text, uint32_t key32)
{
    const auto key = static_cast<uint16_t>(key32);
    if (key == 0)
        return 0;
    // The search starts at the tail because lines arrive in rising order, so the usual insert
    // stops at once. It ends at the last node whose key is not larger, or at the head, and the new
    // node goes right behind it.
    Node* at = m_head.prev;
    while (at != &m_head && at->key > key)
        at = at->prev;
    if (at != &m_head && at->key == key) {
        at->text.assign(text);
        return 0;
    }
    Node* n = new (std::nothrow) Node{std::string(text), at, at->next, key};
    if (!n)
        return 0;
    at->next->prev = n;
    at->next = n;
    ++m_count;
    return 1;
}

KeyedStringList::Node* KeyedStringList::Find(uint32_t key32) const
{
    const auto key = static_cast<uint16_t>(key32);
    for (Node* n = m_head.next; n != &m_head; n = n->next)
        if (n->key == key)
            return n;
    return nullptr;
}

int KeyedStringList::Remove(uint32_t key)
{
    Node* n = Find(key);
    if (!n)
        return 0;
    // Steps the cursor back so that a walk may remove the node it stands on: the following Next()
    // then returns the removed node's successor. For the first node the cursor lands on the head,
    // which works the same way.
    if (m_cursor == n)
        m_cursor = n->prev;
    --m_count;
    n->prev->next = n->next;
    n->next->prev = n->prev;
    delete n;
    return 1;
}

KeyedStringList::Node* KeyedStringList::First()
{
    // Parks the cursor on the head, so Next() steps to the first node, or returns null for an
    // empty list.
    m_cursor = &m_head;
    return Next();
}

KeyedStringList::Node* KeyedStringList::Next()
{
    // A null cursor means that no walk is running or that the last one reached its end. It stays
    // null until First() is called again.
    if (m_cursor) {
        m_cursor = m_cursor->next;
        if (m_cursor == &m_head)
            m_cursor = nullptr;
    }
    return m_cursor;
}

// Line reader ---------------------------------------------------------------------------------

bool TocLineReader::ReadTocLine(std::string* line, uint16_t* lineNumber)
{
    while (!m_ended && m_pos < m_text.size()) {
        if (m_text[m_pos] == '\0') {
            m_ended = true;
            return false;
        }
        std::string out;
        bool blank = false;
        bool sawLf = false;
        while (m_pos < m_text.size()) {
            const auto c = static_cast<unsigned char>(m_text[m_pos++]);
            if (c == '\n') {
                sawLf = true;
                break;
            }
            if (c == '\r')
                continue;
            if (c == 0) {
                // A NUL inside a line ends the file after this line.
                m_ended = true;
                break;
            }
            // Control characters count as blanks too. The space is only noted here and added once
            // the next visible character comes; blanks before the first one are dropped because
            // out is still empty.
            if (c <= 32) {
                blank = !out.empty();
                continue;
            }
            // Characters beyond the limit are dropped, but the loop still reads on to the line
            // feed, so the rest of a long line does not turn up as a line of its own.
            if (out.size() < kTocLineChars) {
                // The space is added only if the character after it fits as well; with one place
                // left, the character takes it.
                if (blank && out.size() + 1 < kTocLineChars)
                    out += ' ';
                out += static_cast<char>(c);
            }
            blank = false;
        }
        if (blank && out.size() < kTocLineChars)
            out += ' ';
        (void)sawLf;
        // Counted before empty and comment lines are skipped, so the number is the line's place in
        // the file and not its place among the returned lines.
        ++m_lines;
        // Leading blanks are already gone here, so an indented ';' marks a comment line as well.
        if (out.empty() || out[0] == ';')
            continue;
        *line = std::move(out);
        if (lineNumber)
            *lineNumber = m_lines;
        return true;
    }
    return false;
}

int ReadTocText(std::string_view text, KeyedStringList* list)
{
    TocLineReader reader(text);
    std::string line;
    uint16_t number = 0;
    int count = 0;
    // The line number serves as the key, so the list has gaps where the text has empty or comment
    // lines. The count covers newly stored lines only.
    while (reader.ReadTocLine(&line, &number))
        count += list->Put(line, number);
    return count;
}

// Tokens --------------------------------------------------------------------------------------

void TocTokens::SkipBlanks()
{
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
}

// Compares without regard to case and takes a mere prefix: "TRACK" also matches the start of
// "TRACKS" and leaves "S". Where one keyword begins another, the longer one has to be tried first.
// A mismatch consumes nothing but leading blanks.
bool TocTokens::Keyword(std::string_view word)
{
    SkipBlanks();
    if (rest.size() < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(rest[i])) != std::toupper(static_cast<unsigned char>(word[i])))
            return false;
    rest.remove_prefix(word.size());
    SkipBlanks();
    return true;
}

bool TocTokens::Number(int64_t* value)
{
    SkipBlanks();
    size_t i = 0;
    int64_t v = 0;
    while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) {
        // Stops before v * 10 + 9 could overflow, whatever the next digit is. The largest number
        // accepted is 9223372036854775799; on failure the digits stay in rest.
        if (v > (INT64_MAX - 9) / 10)
            return false;
        v = v * 10 + (rest[i] - '0');
        ++i;
    }
    if (i == 0)
        return false;
    rest.remove_prefix(i);
    *value = v;
    return true;
}

// Reads either a plain frame count or minutes:seconds:frames at 75 frames per second: "150" and
// "0:02:00" both give 150, and "1:02:03" gives 4500 + 150 + 3 = 4653.
bool TocTokens::CdAddress(int64_t* frames)
{
    int64_t first = 0;
    if (!Number(&first))
        return false;
    // The probe looks past the first number without moving rest, so a plain count leaves the
    // following text untouched. If the part after a colon is bad, rest already stands behind the
    // first number; whoever wants to read the text again needs a copy of the old position.
    TocTokens probe{rest};
    probe.SkipBlanks();
    if (probe.rest.empty() || probe.rest.front() != ':') {
        *frames = first;
        return true;
    }
    int64_t sec = 0, fr = 0;
    probe.rest.remove_prefix(1);
    if (!probe.Number(&sec))
        return false;
    probe.SkipBlanks();
    if (probe.rest.empty() || probe.rest.front() != ':')
        return false;
    probe.rest.remove_prefix(1);
    if (!probe.Number(&fr))
        return false;
    // Range limits apply to the colon form only; a plain frame count may be any number that
    // Number() accepts.
    if (first > 65535 || sec > 59 || fr > 74)
        return false;
    rest = probe.rest;
    *frames = fr + 75 * sec + 4500 * first;
    return true;
}

// The colon decides the unit: a plain number is already in samples, while an address is converted
// with 588 samples per frame (44100 / 75). "44100" and "0:01:00" therefore give the same result.
bool TocTokens::SampleAddress(int64_t* samples)
{
    std::string_view before = rest;
    int64_t first = 0;
    if (!Number(&first))
        return false;
    TocTokens probe{rest};
    probe.SkipBlanks();
    if (!probe.rest.empty() && probe.rest.front() == ':') {
        // Number() has consumed the minutes, so the position goes back for CdAddress() to read the
        // address from its start.
        rest = before;
        int64_t frames = 0;
        if (!CdAddress(&frames))
            return false;
        *samples = frames * 588;
        return true;
    }
    *samples = first;
    return true;
}

bool TocTokens::Quoted(std::string* text)
{
    SkipBlanks();
    if (rest.empty() || rest.front() != '"')
        return false;
    std::string out;
    size_t i = 1;
    while (i < rest.size()) {
        // A doubled quote stands for one quote inside the text, a single one ends it: "a""b" in
        // quotes yields a"b. Without a closing quote the result is false and rest keeps the
        // opening one.
        if (rest[i] == '"') {
            if (i + 1 < rest.size() && rest[i + 1] == '"') {
                out += '"';
                i += 2;
                continue;
            }
            rest.remove_prefix(i + 1);
            if (out.size() > kTocLineChars)
                return false;
            *text = std::move(out);
            return true;
        }
        out += rest[i++];
    }
    return false;
}

bool TocTokens::BareWord(std::string* text)
{
    SkipBlanks();
    size_t i = 0;
    // Testing for a space is enough for lines from TocLineReader, which turns tabs and other
    // control characters into spaces. A ';' inside the word belongs to it.
    while (i < rest.size() && rest[i] != ' ')
        ++i;
    if (i == 0 || i > kTocLineChars)
        return false;
    text->assign(rest.substr(0, i));
    rest.remove_prefix(i);
    return true;
}

// A ';' after the last token starts a trailing comment, so the line counts as finished there.
bool TocTokens::AtEnd()
{
    SkipBlanks();
    return rest.empty() || rest.front() == ';';
}

std::string CdTimeAtRate(int64_t position, int32_t rate)
{
    if (rate <= 0)
        rate = 44100;
    // The half sample keeps rounding in the division from dropping an exact second to the one
    // before, and is too small to reach the next one early. At 44100 Hz, position 154350 gives
    // 3500 ms and frame 262 % 75 = 37, so "00:03:37".
    const int64_t ms = static_cast<int64_t>((static_cast<double>(position) + 0.5) * 1000.0 / rate);
    const int64_t frames = (position * 75 / rate) % 75;
    char text[48];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", static_cast<long>(ms / 60000),
                  static_cast<long>((ms / 1000) % 60), static_cast<long>(frames));
    return text;
}

std::string FramesToMsf(int64_t frames)
{
    if (frames < 0)
        frames = 0;
    const int64_t minutes = frames / 4500;
    const int64_t seconds = (frames % 4500) / 75;
    const int64_t rest = frames % 75;
    char text[48];
    // From 100 minutes on, a '+' and the last digit of the minutes keep the text eight characters
    // wide: 472500 frames, 105 minutes, give "+5:00:00".
    if (minutes >= 100)
        std::snprintf(text, sizeof text, "+%01ld:%02ld:%02ld", static_cast<long>(minutes % 10),
                      static_cast<long>(seconds), static_cast<long>(rest));
    else
        std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", static_cast<long>(minutes),
                      static_cast<long>(seconds), static_cast<long>(rest));
    return text;
}

// The Unicode form ---------------------------------------------------------------------------

namespace {

// Feedback taps of x^15 + x^14 + 1: a full-length sequence over the 15 bits.
constexpr uint16_t kTocTapMask = 0x6000;
constexpr uint16_t kTocFallbackSeed = 0x5A;

// Takes the first digest byte that is not zero. A zero seed must not occur: the register would
// stay zero at every step and Scramble() would change nothing.
uint16_t SeedFromDigest(const uint8_t digest[16])
{
    for (int i = 0; i < 16; ++i)
        if (digest[i])
            return digest[i];
    return kTocFallbackSeed;
}

// XORs each byte with the low eight bits of the register after seven steps. Running it again with
// the same seed restores the bytes, so sealing and checking share it; changing the step count
// would make existing files unreadable.
void Scramble(uint8_t* body, size_t count, uint16_t reg)
{
    for (size_t i = 0; i < count; ++i) {
        for (int s = 0; s < 7; ++s)
            reg = TocKeystreamStep(reg);
        body[i] ^= static_cast<uint8_t>(reg & 0xFF);
    }
}

void Digest(const uint8_t* body, size_t count, uint8_t out[16])
{
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, body, count);
    MD5Final(out, &ctx);
}

// Windows-1252 bytes 0x80..0x9F.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr int IdsTocTooLong = 61950;
constexpr int IdsTocSealBad = 61951;

} // namespace

uint16_t TocKeystreamStep(uint16_t reg)
{
    const uint16_t tapped = reg & kTocTapMask;
    const uint16_t parity = static_cast<uint16_t>(__builtin_parity(tapped));
    // Masking to 14 bits before the shift keeps the register at 15 bits, and the parity of the two
    // tapped bits enters at the bottom: 0x2000 becomes 0x4001, then 0x0003, then 0x0006.
    return static_cast<uint16_t>(((reg & 0x3FFF) << 1) | parity);
}

// The buffer must already include kTocSealBytes of room behind the text; those bytes are
// overwritten and not counted as body.
void SealTocBuffer(uint8_t* buffer, size_t length)
{
    if (!buffer || length < kTocSealBytes)
        return;
    const size_t body = length - kTocSealBytes;
    uint8_t digest[16];
    // The digest has to be taken before scrambling: it covers the plain body and also supplies the
    // seed. It is stored backwards, with digest[0] in the buffer's last byte.
    Digest(buffer, body, digest);
    for (int i = 0; i < 16; ++i)
        buffer[length - 1 - i] = digest[i];
    Scramble(buffer, body, SeedFromDigest(digest));
}

// Works in place: afterwards the body is unscrambled, and the caller reads the text from this same
// buffer. A second call on it would scramble the body again.
bool CheckTocSeal(uint8_t* buffer, size_t length)
{
    if (!buffer || length < kTocSealBytes)
        return false;
    const size_t body = length - kTocSealBytes;
    uint8_t stored[16];
    for (int i = 0; i < 16; ++i)
        stored[i] = buffer[length - 1 - i];
    Scramble(buffer, body, SeedFromDigest(stored));
    uint8_t digest[16];
    Digest(buffer, body, digest);
    return std::memcmp(digest, stored, 16) == 0;
}

// Produces little-endian UTF-16 without a byte order mark. Valid UTF-8 sequences are decoded; a
// byte that starts none is taken as Windows-1252, so both C3 A4 and a lone E4 give U+00E4.
std::vector<uint8_t> TextToUtf16(std::string_view text)
{
    std::vector<uint8_t> out;
    out.reserve(text.size() * 2);
    auto put = [&out](uint32_t u) {
        auto unit = [&out](uint16_t v) {
            out.push_back(static_cast<uint8_t>(v & 0xFF));
            out.push_back(static_cast<uint8_t>(v >> 8));
        };
        if (u >= 0x10000) {
            // Values above 0xFFFF become a surrogate pair: 0x1F600 leaves 0xF600, which splits
            // into 0xD83D and 0xDE00.
            u -= 0x10000;
            unit(static_cast<uint16_t>(0xD800 + (u >> 10)));
            unit(static_cast<uint16_t>(0xDC00 + (u & 0x3FF)));
        } else {
            unit(static_cast<uint16_t>(u));
        }
    };
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        if (c >= 0xF5)
            extra = 0;
        uint32_t u = extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : (c & 0x1F);
        // The sequence must end inside the text, so the loop below cannot read past it.
        bool ok = c >= 0x80 && extra > 0 && i + static_cast<size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80)
                ok = false;
            else
                u = (u << 6) | (d & 0x3F);
        }
        // Refuses overlong forms, values above 0x10FFFF and encoded surrogates; their bytes then
        // go through the single-byte path.
        if (ok && ((extra == 2 && u < 0x800) || (extra == 3 && (u < 0x10000 || u > 0x10FFFF)) ||
                   (u >= 0xD800 && u <= 0xDFFF)))
            ok = false;
        if (ok) {
            put(u);
            i += static_cast<size_t>(extra) + 1;
        } else {
            put(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
            // Only one byte is consumed, so decoding starts afresh at the very next one.
            ++i;
        }
    }
    return out;
}

std::string Utf16ToText(const uint8_t* bytes, size_t count)
{
    std::string out;
    auto put = [&out](uint32_t u) {
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    };
    // An odd last byte is ignored.
    const size_t units = count / 2;
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = bytes[2 * i] | (bytes[2 * i + 1] << 8);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            const uint32_t lo = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
            if (lo >= 0xDC00 && lo < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            } else {
                // Only the high surrogate is replaced; i does not advance, so the unit after it is
                // decoded on its own.
                u = 0xFFFD;
            }
        } else if (u >= 0xD800 && u < 0xE000) {
            u = 0xFFFD;
        }
        put(u);
    }
    return out;
}

bool TocArchiveStream::Attach(const std::string& path, bool storing)
{
    // Ends an earlier binding first; if that one was storing, its collected text is written out
    // now.
    Detach();
    m_path = path;
    m_storing = storing;
    m_overflow = false;
    m_position = 0;
    m_text.clear();
    if (storing) {
        // Only asks whether the file can be written: the old file stays until the new one is
        // complete.
        const uint32_t attributes = FileGetAttributes(path.c_str());
        if (attributes != FileAttrInvalid) {
            if (attributes & (FileAttrDirectory | FileAttrReadOnly))
                return false;
        } else {
            const std::string folder = std::filesystem::path(path).parent_path().string();
            if (!FileFolderWritable(folder.empty() ? "." : folder.c_str()))
                return false;
        }
        m_bound = true;
        return true;
    }
    std::string bytes;
    if (!FileReadWhole(path.c_str(), bytes, 2 * kTocTextBytes)) {
        m_load = Load::NoFile;
        return false;
    }
    std::vector<uint8_t> wide(bytes.begin(), bytes.end());
    const size_t got = wide.size();
    // The stream counts as bound even if the file is too short or its seal fails. Attach() then
    // returns true with empty text, so callers have to look at LoadResult() as well.
    m_bound = true;
    if (got < kTocSealBytes) {
        m_load = Load::Short;
        return true;
    }
    if (!CheckTocSeal(wide.data(), got)) {
        m_load = Load::BadSeal;
        return true;
    }
    m_text = Utf16ToText(wide.data(), got - kTocSealBytes);
    if (m_text.size() > kTocTextBytes)
        m_text.resize(kTocTextBytes);
    m_load = Load::Ok;
    return true;
}

size_t TocArchiveStream::Read(char* buffer, size_t n)
{
    if (!m_bound || m_storing || !buffer)
        return 0;
    // m_position never exceeds the text's size, so the subtraction cannot wrap; at the end the
    // count is 0.
    const size_t count = std::min(n, m_text.size() - m_position);
    std::memcpy(buffer, m_text.data() + m_position, count);
    m_position += count;
    return count;
}

// Only collects text in memory; the file is written in Detach(). What does not fit is cut off and
// sets m_overflow, which makes Detach() give up the whole save.
size_t TocArchiveStream::Write(const char* text, size_t n)
{
    if (!m_bound || !m_storing || !text)
        return 0;
    const size_t room = kTocMaxText - std::min(kTocMaxText, m_text.size());
    const size_t count = std::min(n, room);
    if (count < n)
        m_overflow = true;
    m_text.append(text, count);
    return count;
}

// For a storing stream this is the actual save, so its result tells whether the file was written.
// Empty text also gives false and leaves the file as it was.
bool TocArchiveStream::Detach()
{
    if (!m_bound)
        return false;
    m_bound = false;
    if (!m_storing) {
        m_text.clear();
        return true;
    }
    if (m_overflow) {
        // A cut TOC would burn a CD with tracks missing: nothing is written.
        MsgBoxId(IdsTocTooLong, MB_OK | MB_ICONEXCLAMATION);
        m_text.clear();
        return false;
    }
    std::vector<uint8_t> wide = TextToUtf16(m_text);
    m_text.clear();
    if (wide.empty())
        return false;
    // Adds the room that SealTocBuffer() expects behind the body and fills with the digest.
    wide.resize(wide.size() + kTocSealBytes, 0);
    SealTocBuffer(wide.data(), wide.size());
    return WriteTocFileWhole(m_path, wide.data(), wide.size());
}

bool WriteTocFileWhole(const std::string& path, const void* data, size_t size)
{
    SafeSave save;
    MMFile* file = BeginSafeSave(&save, path.c_str(), 0);
    if (!file)
        return false;
    // A short write is aborted, so only complete data gets as far as the commit. The size has to
    // fit into int32_t.
    if (size > 0 && MMWrite(file, data, int32_t(size)) != int32_t(size)) {
        AbortSafeSave(&save);
        return false;
    }
    return CommitSafeSave(&save, 0) == 1;
}

// The extension, in upper or lower case, selects the form: .tcx is unsealed and converted to
// UTF-8, anything else is handed over as its raw bytes. A sealed file that cannot be read fails
// without a message here, while a short or badly sealed one shows one.
bool LoadTocText(const std::string& path, std::string* text)
{
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (ext == ".TCX") {
        TocArchiveStream stream;
        if (!stream.Attach(path, false))
            return false;
        if (stream.LoadResult() != TocArchiveStream::Load::Ok) {
            MsgBoxId(IdsTocSealBad, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        *text = stream.Text();
        return true;
    }
    return FileReadWhole(path.c_str(), *text) == 1;
}
