#pragma once
// The model of a TOC the CD-R writer works on.
//
// A CTocDisc heads a ring of entries in disc order: tracks (whose length is their pause),
// subindexes and audio files, each with its start and length in bytes of CD audio (2352 bytes a
// frame, 4 bytes a 44.1 kHz 16-bit stereo sample). ParseToc builds the ring from the lines of a
// TOC (TocFile.h); the entries write themselves back as TOC lines and write themselves to a
// recorder (CdWrite.h). The disc owns every entry of its ring. GUI thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "cd/toc/TocWriters.h"

class KeyedStringList;
class CTocDisc;
class CTocTrack;
struct CdWriteState;

// Set while the CD's audio comes from the render stream: the parser then opens no files, and
// the write pass reads and skips render-stream bytes instead.
extern int32_t CdOnTheFly;

class CTocEntry : public TocEntry {
public:
    enum Kind : int32_t { kDisc = 0, kTrack = 1, kSubIndex = 2, kFile = 3 };
    CTocEntry(CTocDisc* disc, Kind kind, CTocEntry* after = nullptr);
    ~CTocEntry() override;
    CTocEntry(const CTocEntry&) = delete;
    CTocEntry& operator=(const CTocEntry&) = delete;

    // The entry's TOC line (CR LF ended); the base writes nothing.
    virtual bool WriteToc(TocSink& sink) const { (void)sink; return true; }
    bool WriteLine(TocSink& sink) const override { return WriteToc(sink); }
    // Reads the entry from a TOC line and places it in the ring; 1 on success (after its
    // message on failure).
    virtual int Parse(const std::string& line, uint16_t lineNumber);
    // The entry after which an entry starting at x belongs, splitting this one when x lies
    // inside it; null when that cannot be.
    virtual CTocEntry* SplitAt(int64_t x);
    // Writes the entry to the recorder of the disc's write state; 1 on success.
    virtual int Burn();

    void LinkAfter(CTocEntry* entry);
    void Unlink();
    int64_t End() const { return start + length; }

    CTocEntry* previous = nullptr;
    CTocEntry* next = nullptr;
    CTocDisc* disc = nullptr;
    Kind kind = kDisc;
    int64_t length = 0;
    int64_t start = 0;
};

class CTocTrack : public CTocEntry {
public:
    explicit CTocTrack(CTocDisc* disc, CTocEntry* after = nullptr) : CTocEntry(disc, kTrack, after) {}
    ~CTocTrack() override;
    bool WriteToc(TocSink& sink) const override;
    int Parse(const std::string& line, uint16_t lineNumber) override;
    int ParsePause(const std::string& line, uint16_t lineNumber);
    CTocEntry* SplitAt(int64_t x) override;
    int Burn() override;

    bool copyProtection = false;
    bool secondGeneration = false;
    bool preEmphasis = false;
    char isrc[13] = "";
    std::string title;
    CTocTrack* previousTrack = nullptr;
    CTocTrack* nextTrack = nullptr;
};

class CTocSubIndex : public CTocEntry {
public:
    explicit CTocSubIndex(CTocDisc* disc, CTocEntry* after = nullptr) : CTocEntry(disc, kSubIndex, after) {}
    bool WriteToc(TocSink& sink) const override;
    int Parse(const std::string& line, uint16_t lineNumber) override;
    CTocEntry* SplitAt(int64_t x) override;
    std::string name;
};

class CTocFile : public CTocEntry {
public:
    explicit CTocFile(CTocDisc* disc, CTocEntry* after = nullptr) : CTocEntry(disc, kFile, after) {}
    bool WriteToc(TocSink& sink) const override;
    int Parse(const std::string& line, uint16_t lineNumber) override;
    CTocEntry* SplitAt(int64_t x) override;
    int Burn() override;

    std::string path;
    int64_t dataEnd = 0;
    int64_t dataOffset = 0;
    bool header = false;
    bool bigEndian = false;
    int64_t from = 0;   // samples
    int64_t to = 0;     // samples
};

class CTocDisc : public CTocEntry {
public:
    CTocDisc();
    ~CTocDisc() override;
    // Destroys every entry of the ring.
    void Clear();
    CTocEntry* First() const { return next == this ? nullptr : next; }
    CTocEntry* Last() const { return previous == this ? nullptr : previous; }
    int EntryCount() const;
    // Threads the track chain through the tracks in ring order.
    void RelinkTracks();
    // The byte end of the last entry (the disc's length).
    int64_t EndBytes() const;

    std::string title;
    void* owner = nullptr;
    uint16_t firstTrack = 1;
    char catalog[14] = "";
    CTocTrack* firstTrackEntry = nullptr;
    CdWriteState* write = nullptr;
};

// Builds the model from the lines (consumed as the passes take them). 1 on success; a failure
// shows its message and then 8132, and leaves the entries built so far in the disc.
int ParseToc(CTocDisc* disc, KeyedStringList* lines, bool headerRequired);
// The model as TOC text: the disc lines, then each entry's line.
bool SaveTocModel(const CTocDisc& disc, TocSink& sink, bool header);

// What the probe finds in an audio file named in a TOC.
struct AudioSourceInfo {
    int64_t length = 0;      // bytes of sample data
    int64_t offset = 0;      // bytes from the file's start
    bool bigEndian = false;
    bool header = false;
};
enum class ProbeResult { Ok, ReadError, CorruptRiff, CorruptAiff, WrongFormat };
// The probe over any byte source: read(position, buffer, bytes) gives the bytes read.
using ProbeReader = std::function<int64_t(int64_t position, void* buffer, int64_t bytes)>;
ProbeResult ProbeAudioBytes(const ProbeReader& read, int64_t fileSize, AudioSourceInfo* info);
ProbeResult ProbeAudioMemory(const uint8_t* bytes, size_t size, AudioSourceInfo* info);
// Probes the file: 1, or 0 after its message (3024, 8682, 8684, 8680).
int ProbeAudioSource(const std::string& path, AudioSourceInfo* info);

inline constexpr int IdsTocNotValid = 8132;
