#pragma once
// TOC text: the line store, the line reader, the tokens of the grammar, and the two file forms
// (".TOC" plain text, ".TCX" UTF-16LE text scrambled and sealed with an MD5 digest).
//
// A TOC is a sequence of LF-ended lines (writers end them with CR LF). The reader folds blanks
// and controls, skips empty and comment lines and files every line under its line number in
// a KeyedStringList, from which the parser consumes them in several passes.
// GUI thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An ordered list of text lines under unique non-zero 16-bit keys, ascending; a cursor walks
// it with First/Next, and removing the current node keeps the walk going with the next one.
class KeyedStringList {
public:
    struct Node {
        std::string text;
        Node* prev;
        Node* next;
        uint16_t key;
    };
    KeyedStringList();
    ~KeyedStringList();
    KeyedStringList(const KeyedStringList&) = delete;
    KeyedStringList& operator=(const KeyedStringList&) = delete;

    // Key 0 is refused (0). An existing key gets the new text (0); otherwise a new node is
    // linked in order and 1 returned.
    int Put(std::string_view text, uint32_t key);
    // The node of the key's low 16 bits, or null.
    Node* Find(uint32_t key) const;
    // 1 when a node was removed.
    int Remove(uint32_t key);
    Node* First();
    Node* Next();
    uint16_t Count() const { return m_count; }
    void Clear();

private:
    Node m_head;
    Node* m_cursor = nullptr;
    uint16_t m_count = 0;
};

inline constexpr int kTocLineChars = 511;

// Reads TOC text line by line from a byte buffer.
class TocLineReader {
public:
    explicit TocLineReader(std::string_view text) : m_text(text) {}
    // The next logical line (folded, at most 511 characters), skipping empty and ";" lines;
    // false at the end of the text or at a NUL byte at the start of a line. lineNumber gets
    // the 16-bit number of the line's LF.
    bool ReadTocLine(std::string* line, uint16_t* lineNumber);

private:
    std::string_view m_text;
    size_t m_pos = 0;
    uint16_t m_lines = 0;
    bool m_ended = false;
};

// Files every line of the text under its line number. The number of lines filed.
int ReadTocText(std::string_view text, KeyedStringList* list);

// Tokens -----------------------------------------------------------------------------------
// A cursor over one folded line.
struct TocTokens {
    std::string_view rest;
    void SkipBlanks();
    // The keyword, matched without case at the start of the rest, with the blanks behind it.
    bool Keyword(std::string_view word);
    // m:s:f (blanks around the colons) or a plain number of CD frames.
    bool CdAddress(int64_t* frames);
    // The same in samples: m:s:f gives frames x 588, a plain number is samples.
    bool SampleAddress(int64_t* samples);
    bool Number(int64_t* value);
    // "..." with "" standing for one quote; at most 511 characters.
    bool Quoted(std::string* text);
    // Characters up to the next blank, at most 511.
    bool BareWord(std::string* text);
    // Only the end of the line or a comment may follow.
    bool AtEnd();
};

// The CD time of a sample position at a rate, "%02ld:%02ld:%02ld" (minutes not wrapped).
std::string CdTimeAtRate(int64_t position, int32_t rate);
// mm:ss:ff of a CD frame count; from 100 minutes on "+" and the last minute digit.
std::string FramesToMsf(int64_t frames);
// "%02ld:%02ld:%02ld" as the writers use it for positions of CD frames.

// The Unicode form -------------------------------------------------------------------------
inline constexpr size_t kTocTextBytes = 65536;
inline constexpr size_t kTocSealBytes = 16;
inline constexpr size_t kTocMaxText = kTocTextBytes - kTocSealBytes;  // 65520

// One step of the keystream register (15 bits used).
uint16_t TocKeystreamStep(uint16_t reg);
// Seals `length` bytes of which the last 16 are the room for the seal: digest, reversed, into
// the last 16, then the body scrambled.
void SealTocBuffer(uint8_t* buffer, size_t length);
// True when the seal matches; the body is left unscrambled either way.
bool CheckTocSeal(uint8_t* buffer, size_t length);

// UTF-16LE of text (UTF-8, bytes that are not valid UTF-8 taken as Windows-1252) and back.
std::vector<uint8_t> TextToUtf16(std::string_view text);
std::string Utf16ToText(const uint8_t* bytes, size_t count);

// Replaces the file by the bytes in one step (a temporary file renamed over it): a kill or a
// full disk leaves the old file or the new one. False when it could not be written.
bool WriteTocFileWhole(const std::string& path, const void* data, size_t size);

// Reads and writes the Unicode form of a TOC file; callers see plain text.
class TocArchiveStream {
public:
    enum class Load { Ok, Short, BadSeal, NoFile };
    TocArchiveStream() = default;
    ~TocArchiveStream() { Detach(); }
    TocArchiveStream(const TocArchiveStream&) = delete;
    TocArchiveStream& operator=(const TocArchiveStream&) = delete;

    // Binds the stream to a file for loading (reads and unseals it) or storing.
    // False when the file cannot be opened or created.
    bool Attach(const std::string& path, bool storing);
    // Loading: copies up to n bytes from the read position; 0 at the end.
    size_t Read(char* buffer, size_t n);
    // Storing: appends; text beyond 65520 bytes is not taken and marks the stream overflowed.
    size_t Write(const char* text, size_t n);
    size_t Write(std::string_view text) { return Write(text.data(), text.size()); }
    // Storing: seals and writes what was stored, in one replace of the file. False when nothing
    // could be written, the text overflowed or the write failed; the file is then as it was.
    bool Detach();
    // Storing: unbinds without writing anything.
    void Abandon() { m_bound = false; m_text.clear(); }

    bool Overflowed() const { return m_overflow; }
    Load LoadResult() const { return m_load; }
    const std::string& Text() const { return m_text; }

private:
    std::string m_path;
    std::string m_text;
    bool m_bound = false;
    bool m_storing = false;
    bool m_overflow = false;
    size_t m_position = 0;
    Load m_load = Load::NoFile;
};

// Loads a TOC file of either form into text: ".TCX" through the stream (a bad seal shows a
// message and gives false), anything else as plain bytes.
bool LoadTocText(const std::string& path, std::string* text);
