#pragma once
// The TOC writers: a project's CD layout (CD markers, disc options and the audio files) as
// TOC text in the Unicode (".TCX") or the ASCII (".TOC") form, and a reader of the lines the
// track writers produce, which gives the markers and disc options back.
//
// Every writer returns 0 when one of its checks refuses or the file cannot be created or
// written completely, and 1 when the whole file was written. Names and paths are written so
// that the reader gets them back: double quotes inside quoted text are doubled, and an ASCII
// path with a blank is quoted. GUI thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ProjektInfo;

enum class TocForm { Ascii, Unicode };
// The form the settings word "Flags" selects (bit 0x40000000: Unicode).
TocForm CurrentTocForm();

// Where text lines go.
class TocSink {
public:
    virtual ~TocSink() = default;
    // False when the text could not be written whole.
    virtual bool Put(std::string_view text) = 0;
};
// Collects the text in memory (tests, the printable TOC).
class TocStringSink : public TocSink {
public:
    bool Put(std::string_view text) override
    {
        text_.append(text);
        return true;
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// The TOC file of a project: its folder and name with ".TCX" or ".TOC".
std::string TocPathOf(const ProjektInfo* project, TocForm form);

// "..." with inner quotes doubled.
std::string QuoteTocText(std::string_view text);

// The track lines of the project's markers: INDEX lines with attributes, ISRC and name, then
// SUBINDEX, then PAUSE lines, each at its position plus the start pause.
bool WriteTocTracks(ProjektInfo* project, TocSink& sink);
// Header and disc lines (Unicode form only).
bool WriteTocHeader(ProjektInfo* project, TocSink& sink);

// The TOC for writing on the fly (the pseudo file line) or the printable one (a LENGTH line).
// ASCII: the file lines of the objects and the track lines only.
int WriteTocFile(ProjektInfo* project, int onTheFly, TocForm form);
int WriteTocFileTo(ProjektInfo* project, int onTheFly, TocForm form, TocSink& sink);
// The TOC that burns the objects' own files, after its checks (323, 295, 291, 193, 61434 and
// the CD track checks 194 to 197).
int WriteOriginalFilesToc(ProjektInfo* project, TocForm form);
int WriteOriginalFilesTocTo(ProjektInfo* project, TocForm form, TocSink& sink);
// The TOC of a stereo wave project's own file (61434 without a track marker).
int WriteWaveProjectToc(ProjektInfo* project, TocForm form);
int WriteWaveProjectTocTo(ProjektInfo* project, TocForm form, TocSink& sink);
// Bounces the whole VIP into a new wave project and writes the TOC of its file.
// The mixdown project of the last successful WriteMixdownTocFile (its TOC is that project's).
int WriteMixdownTocFile(ProjektInfo* project, TocForm form);
extern ProjektInfo* LastMixdownProjekt;

// The disc part of a TOC model, as SaveToc writes it before the model's own entries.
struct TocDiscRecord {
    uint32_t startIndex = 1;
    std::string catalog;
    std::string title;
};
// One entry of a model writes its own line; false stops the writing.
class TocEntry {
public:
    virtual ~TocEntry() = default;
    virtual bool WriteLine(TocSink& sink) const = 0;
};
bool SaveToc(const TocDiscRecord& disc, const std::vector<const TocEntry*>& entries, TocSink& sink, bool header);

// What a TOC's disc and track lines say (the reading side of the writers above).
struct TocMarkerLine {
    enum Kind { Track, SubIndex, Pause } kind = Track;
    int64_t frames = 0;        // CD address
    uint32_t attributes = 0;   // CURSOR_COPYPROT, CURSOR_COPYGEN, CURSOR_PREEMPHASIS
    std::string isrc;
    std::string name;
};
struct TocFileLine {
    std::string path;
    int64_t at = -1, from = -1, to = -1, offset = -1;
    bool msbFirst = false;
};
struct TocContents {
    bool header = false;
    uint32_t startIndex = 1;
    std::string catalog;       // padded to 13 digits
    std::string title;
    std::vector<TocFileLine> files;
    std::vector<TocMarkerLine> markers;
    std::vector<uint16_t> badLines;  // lines that did not parse
};
// Reads the disc, file, INDEX, SUBINDEX and PAUSE lines of TOC text; lines with other
// keywords ("LENGTH" among them) are ignored, lines that do not parse are listed.
TocContents ReadTocContents(std::string_view text);
// Sets the project's CD markers and disc options from them: each address less the start pause
// P, in samples at the project's rate. The number of markers set.
int ApplyTocMarkers(ProjektInfo* project, const TocContents& toc);
