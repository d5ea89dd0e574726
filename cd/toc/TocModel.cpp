// The TOC model: its entries, the parser that builds it, its writer and the audio probe.
#include "cd/toc/TocModel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cd/burn/CdWrite.h"
#include "cd/burn/EngineMessages.h"
#include "cd/toc/TocFile.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "store/FilePrim.h"
#include "store/Messages.h"
#include "store/SampleInfo.h"

// Turns TOC text into an ordered ring of disc entries, writes that ring back, and finds where the
// audio lies in a source file. The disc object is the ring's end marker; starts and lengths are
// bytes of 16-bit stereo audio. ParseToc reads the header fields, then links files, tracks, pauses
// and subindexes in separate passes, because later passes split or swallow what earlier ones
// placed; cleaning up and relinking the tracks come last. A FILE line goes through the audio probe
// to learn its range, unless a non-zero CdOnTheFly makes the line itself supply it.
int32_t CdOnTheFly = 0;

namespace {

// One CD audio frame is 588 stereo samples of 4 bytes. Track, pause and subindex positions are
// multiples of it, while a file may start at any multiple of 4.
constexpr int64_t kFrameBytes = 2352;

constexpr int IdsTrailingTokens = 8104;
constexpr int IdsBadSampleFrame = 8112;
constexpr int IdsFileNameExpected = 8114;
constexpr int IdsFileOverlaps = 8116;
constexpr int IdsTokenMissing = 8118;
constexpr int IdsBadPause = 8120;
constexpr int IdsBadCatalog = 8124;
constexpr int IdsBadIsrc = 8126;
constexpr int IdsNoFirstIndex = 8706;
constexpr int IdsReadError = 3024;
constexpr int IdsWrongFormat = 8680;
constexpr int IdsCorruptRiff = 8682;
constexpr int IdsCorruptAiff = 8684;

// Returns 0 so that a parser can report and fail in a single return statement.
int LineFail(int id, uint16_t line, const char* token = "")
{
    EngineMessageBox(nullptr, MB_ICONSTOP, IdsEngineError, id, 2, {static_cast<int>(line), token});
    return 0;
}

// The last entry starting at or before x (the disc itself when none does).
CTocEntry* LastAtOrBefore(CTocDisc* disc, int64_t x)
{
    // Walking back from the tail relies on the ring being ordered by start. Where several entries
    // share a start, the last of them in the ring is returned, so a file is found rather than the
    // zero-length track in front of it.
    for (CTocEntry* e = disc->previous; e != disc; e = e->previous)
        if (e->start <= x)
            return e;
    return disc;
}

// The entry after which an entry starting at x is linked; null when the entry at x cannot be
// split there.
CTocEntry* PlaceFor(CTocDisc* disc, int64_t x)
{
    CTocEntry* e = LastAtOrBefore(disc, x);
    if (e == disc)
        return disc;
    // x lies inside e, so e is cut and the new entry goes between the halves. With a file covering
    // bytes 0 to 10000 and x = 2352, the file keeps 0 to 2352 and a second entry holds the rest.
    if (x > e->start && x < e->End())
        return e->SplitAt(x);
    // Linking in front of e keeps a marker ahead of the audio that starts at the same position.
    if (x == e->start)
        return e->previous;
    // x is at or past the end of e, so it falls in a gap or behind the last entry and nothing has
    // to be split.
    return e;
}

// Five characters that are digits or capital letters, then seven digits. Lower-case letters,
// hyphens and other lengths are refused.
bool ValidIsrc(const std::string& code)
{
    if (code.size() != 12)
        return false;
    for (size_t i = 0; i < 12; ++i) {
        const unsigned char c = static_cast<unsigned char>(code[i]);
        const bool ok = i < 5 ? (std::isdigit(c) || std::isupper(c)) : std::isdigit(c);
        if (!ok)
            return false;
    }
    return true;
}

bool Put(TocSink& sink, const std::string& text)
{
    return sink.Put(text);
}

} // namespace

// Entries -------------------------------------------------------------------------------------

CTocEntry::CTocEntry(CTocDisc* owner, Kind k, CTocEntry* after) : disc(owner), kind(k)
{
    // The entry must point at itself before LinkAfter runs, because LinkAfter starts with Unlink,
    // which reads both links.
    previous = next = this;
    if (after)
        LinkAfter(after);
}

CTocEntry::~CTocEntry()
{
    Unlink();
}

void CTocEntry::LinkAfter(CTocEntry* entry)
{
    // Unlinking first lets an entry that is already in a ring be moved, and entry->next is read
    // only after that, when it can no longer be this entry.
    Unlink();
    previous = entry;
    next = entry->next;
    entry->next->previous = this;
    entry->next = this;
}

void CTocEntry::Unlink()
{
    if (next && next != this) {
        previous->next = next;
        next->previous = previous;
    }
    // An entry pointing at itself can be unlinked again without effect. The destructor depends on
    // this for entries that were never linked.
    previous = next = this;
}

int CTocEntry::Parse(const std::string&, uint16_t)
{
    return 0;
}

CTocEntry* CTocEntry::SplitAt(int64_t)
{
    return nullptr;
}

CTocTrack::~CTocTrack()
{
    // The chain of tracks is separate from the ring: it is mended here, and the base destructor
    // then takes the entry out of the ring.
    if (previousTrack)
        previousTrack->nextTrack = nextTrack;
    if (nextTrack)
        nextTrack->previousTrack = previousTrack;
    if (disc && disc->firstTrackEntry == this)
        disc->firstTrackEntry = nextTrack;
}

CTocDisc::CTocDisc() : CTocEntry(this, kDisc) {}

CTocDisc::~CTocDisc()
{
    Clear();
    delete write;
}

void CTocDisc::Clear()
{
    // Deleting an entry unlinks it, so next moves on by itself until the disc is alone in the
    // ring.
    while (next != this)
        delete next;
    firstTrackEntry = nullptr;
}

int CTocDisc::EntryCount() const
{
    int n = 0;
    for (CTocEntry* e = next; e != this; e = e->next)
        ++n;
    return n;
}

// Rebuilds the chain of tracks from the ring's order. Linking into the ring does not touch the
// chain, so this must run after tracks were added and before previousTrack, nextTrack or
// firstTrackEntry are used.
void CTocDisc::RelinkTracks()
{
    CTocTrack* last = nullptr;
    firstTrackEntry = nullptr;
    for (CTocEntry* e = next; e != this; e = e->next) {
        if (e->kind != kTrack)
            continue;
        auto* t = static_cast<CTocTrack*>(e);
        t->previousTrack = last;
        t->nextTrack = nullptr;
        if (last)
            last->nextTrack = t;
        else
            firstTrackEntry = t;
        last = t;
    }
}

int64_t CTocDisc::EndBytes() const
{
    // The last entry's end counts as the disc's end, and an empty disc gives 0. A FILE line
    // without AT starts here.
    return previous == this ? 0 : previous->End();
}

// Tracks --------------------------------------------------------------------------------------

bool CTocTrack::WriteToc(TocSink& sink) const
{
    std::string line;
    // A track's start is where its pause begins, and start + length is its index point. A start of
    // 600 frames with a length of 150 gives PAUSE at 600 and INDEX at 750; without a pause, just
    // the INDEX line is written.
    if (length != 0)
        line = "PAUSE AT " + FramesToMsf(start / kFrameBytes) + " \r\n";
    line += "INDEX AT " + FramesToMsf((start + length) / kFrameBytes) + " ";
    if (copyProtection)
        line += " COPYPROT";
    if (secondGeneration)
        line += " COPYGEN";
    if (preEmphasis)
        line += " PREEMPHASIS";
    if (isrc[0])
        line += std::string(" ISRC ") + isrc;
    if (!title.empty())
        line += " " + QuoteTocText(title);
    return Put(sink, line + "\r\n");
}

int CTocTrack::Parse(const std::string& line, uint16_t lineNumber)
{
    TocTokens t{line};
    t.Keyword("INDEX");
    if (!t.Keyword("AT"))
        return LineFail(IdsTokenMissing, lineNumber, "AT");
    int64_t frames = 0;
    if (!t.CdAddress(&frames))
        return LineFail(IdsBadSampleFrame, lineNumber, "AT");
    start = frames * kFrameBytes;
    // The attributes may come in any order. The loop stops at the first text it does not know, and
    // the AtEnd check below then refuses the line.
    for (;;) {
        if (t.Keyword("COPYPROT")) {
            copyProtection = true;
        } else if (t.Keyword("COPYGEN")) {
            secondGeneration = true;
        } else if (t.Keyword("PREEMPHASIS")) {
            preEmphasis = true;
        } else if (t.Keyword("ISRC")) {
            std::string code;
            if (!t.BareWord(&code) || !ValidIsrc(code))
                return LineFail(IdsBadIsrc, lineNumber);
            std::snprintf(isrc, sizeof isrc, "%s", code.c_str());
        } else {
            t.SkipBlanks();
            if (!t.rest.empty() && t.rest.front() == '"') {
                if (!t.Quoted(&title))
                    return LineFail(8128, lineNumber);
                continue;
            }
            break;
        }
    }
    if (!t.AtEnd())
        return LineFail(IdsTrailingTokens, lineNumber);
    // Placing waits until the whole line has been read, because PlaceFor may split an entry. A
    // line with a syntax error therefore leaves the ring as it was.
    CTocEntry* after = PlaceFor(disc, start);
    if (!after)
        return LineFail(IdsBadSampleFrame, lineNumber, "AT");
    LinkAfter(after);
    return 1;
}

int CTocTrack::ParsePause(const std::string& line, uint16_t lineNumber)
{
    // Shows the particular reason, if there is one, and then the general message for a bad PAUSE
    // line.
    auto fail = [&](int id, const char* token) {
        if (id)
            LineFail(id, lineNumber, token);
        return LineFail(IdsBadPause, lineNumber, "PAUSE");
    };
    TocTokens t{line};
    t.Keyword("PAUSE");
    if (!t.Keyword("AT"))
        return fail(IdsTokenMissing, "AT");
    int64_t frames = 0;
    if (!t.CdAddress(&frames))
        return fail(IdsBadSampleFrame, "AT");
    if (!t.AtEnd())
        return fail(IdsTrailingTokens, "");
    const int64_t p = frames * kFrameBytes;
    CTocEntry* e = LastAtOrBefore(disc, p);
    if (e != disc && e->kind == kTrack && p >= e->start && p < e->End())
        return 1;  // inside a track's pause already
    CTocEntry* after = e;
    if (e != disc && p > e->start && p < e->End()) {
        after = e->SplitAt(p);
        if (!after)
            return fail(0, "");
        // The split-off part starts at p and is dropped below with everything up to the track.
    } else if (e != disc && p == e->start) {
        after = e->previous;
    }
    // The pause belongs to the next track after p, so the INDEX lines must have been linked
    // before. A pause with no track behind it is refused.
    CTocEntry* track = after->next;
    while (track != disc && track->kind != kTrack)
        track = track->next;
    if (track == disc)
        return fail(0, "");
    // Everything between p and the track is deleted, so file audio placed there leaves the model
    // and its time becomes pause.
    while (after->next != track)
        delete after->next;
    // The length has to be worked out while start still holds the old value. A track at frame 750
    // with a pause from frame 600 gets a length of 150 frames and a start of 600, so its index
    // point stays at 750.
    track->length = track->start - p + track->length;
    track->start = p;
    return 1;
}

CTocEntry* CTocTrack::SplitAt(int64_t x)
{
    // Tracks can be divided at whole CD frames only, since their positions are written as frame
    // addresses.
    if (x % kFrameBytes != 0)
        return nullptr;
    if (x == start)
        return previous;
    if (x > start && x < End()) {
        auto* rest = new CTocTrack(disc, this);
        rest->start = x;
        // End() depends on this track's own length, so the remainder is measured before that
        // length is cut below.
        rest->length = End() - x;
        length = x - start;
        // The new track is in the ring but not yet in the chain of tracks, which is rebuilt for
        // that reason.
        disc->RelinkTracks();
        return this;
    }
    return nullptr;
}

// Subindexes ----------------------------------------------------------------------------------

bool CTocSubIndex::WriteToc(TocSink& sink) const
{
    std::string line = "SUBINDEX AT " + FramesToMsf(start / kFrameBytes) + " ";
    if (!name.empty())
        line += " " + QuoteTocText(name);
    return Put(sink, line + "\r\n");
}

int CTocSubIndex::Parse(const std::string& line, uint16_t lineNumber)
{
    TocTokens t{line};
    if (!t.Keyword("SUBINDEX"))
        t.Keyword("SUB-INDEX");
    if (!t.Keyword("AT"))
        return LineFail(IdsTokenMissing, lineNumber, "AT");
    int64_t frames = 0;
    if (!t.CdAddress(&frames))
        return LineFail(IdsBadSampleFrame, lineNumber, "AT");
    start = frames * kFrameBytes;
    t.SkipBlanks();
    if (!t.rest.empty() && t.rest.front() == '"' && !t.Quoted(&name))
        return LineFail(8128, lineNumber);
    if (!t.AtEnd())
        return LineFail(IdsTrailingTokens, lineNumber);
    CTocEntry* after = PlaceFor(disc, start);
    if (!after)
        return LineFail(IdsBadSampleFrame, lineNumber, "AT");
    LinkAfter(after);
    return 1;
}

CTocEntry* CTocSubIndex::SplitAt(int64_t)
{
    // A marker has nothing to divide, so whatever x is, the caller is told to link in front of it.
    return previous;
}

// Files ---------------------------------------------------------------------------------------

bool CTocFile::WriteToc(TocSink& sink) const
{
    char text[64];
    std::string line = "FILE " + QuoteTocText(path);
    std::snprintf(text, sizeof text, " AT %lld", static_cast<long long>(start / 4));
    line += text;
    // The offset is written for files without a header; for the others the probe finds it again
    // when the TOC is read.
    if (dataOffset != 0 && !header) {
        std::snprintf(text, sizeof text, " OFFSET %lld", static_cast<long long>(dataOffset));
        line += text;
    }
    // The range is left out when the entry uses the whole file. With dataOffset 44 and dataEnd 444
    // there are 100 samples, so from 0 and to 100 write nothing, while to 80 writes both values.
    if (from != 0 || to != (dataEnd - dataOffset) / 4) {
        std::snprintf(text, sizeof text, " FROM %lld TO %lld", static_cast<long long>(from), static_cast<long long>(to));
        line += text;
    }
    if (bigEndian)
        line += " MSBFIRST";
    return Put(sink, line + "\r\n");
}

int CTocFile::Parse(const std::string& line, uint16_t lineNumber)
{
    TocTokens t{line};
    if (!t.Keyword("FILENAME"))
        t.Keyword("FILE");
    t.SkipBlanks();
    const bool quoted = !t.rest.empty() && t.rest.front() == '"';
    if (!(quoted ? t.Quoted(&path) : t.BareWord(&path)) || path.empty())
        return LineFail(IdsFileNameExpected, lineNumber, "FILE");
    // The probe opens the file and shows its own message on failure, so no line message is added.
    // On the fly the file is not touched, and the range comes from FROM and TO.
    if (!CdOnTheFly) {
        AudioSourceInfo info;
        if (!ProbeAudioSource(path, &info))
            return 0;
        dataOffset = info.offset;
        dataEnd = info.offset + info.length;
        header = info.header;
        bigEndian = info.bigEndian;
        from = 0;
        to = info.length / 4;
    }
    bool at = false;
    if (t.Keyword("AT")) {
        int64_t a = 0;
        if (!t.SampleAddress(&a))
            return LineFail(IdsBadSampleFrame, lineNumber, "AT");
        // Addresses on the line count stereo samples, and the model counts bytes, hence the factor
        // 4.
        start = a * 4;
        at = true;
    } else {
        start = disc->EndBytes();
    }
    if (t.Keyword("OFFSET")) {
        int64_t n = 0;
        if (!t.Number(&n))
            return LineFail(IdsBadSampleFrame, lineNumber, "OFFSET");
        dataOffset = n;
    }
    if (t.Keyword("FROM")) {
        int64_t a = 0;
        // The upper limit is known only after a probe, so on the fly FROM is not compared with it
        // here; the check of to against from further down still applies.
        if (!t.SampleAddress(&a) || (!CdOnTheFly && a > to))
            return LineFail(IdsBadSampleFrame, lineNumber, "FROM");
        from = a;
    }
    if (t.Keyword("TO")) {
        int64_t a = 0;
        if (!t.SampleAddress(&a))
            return LineFail(IdsBadSampleFrame, lineNumber, "TO");
        to = a;
        if (CdOnTheFly)
            dataEnd = a * 4;
        // The range must end inside the audio data. With data from byte 44 to byte 444, TO 100
        // ends exactly at 444 and passes, while TO 101 would need byte 448 and is refused. On the
        // fly dataEnd was just set from TO, so this comes down to TO not lying before FROM.
        if (to < from || dataEnd < to * 4 + (CdOnTheFly ? 0 : dataOffset) - (CdOnTheFly ? 0 : 0))
            return LineFail(IdsBadSampleFrame, lineNumber, "TO");
    }
    if (to < from)
        return LineFail(IdsBadSampleFrame, lineNumber, "TO");
    if (t.Keyword("MSBFIRST"))
        bigEndian = true;
    if (!t.AtEnd())
        return LineFail(IdsTrailingTokens, lineNumber);
    length = (to - from) * 4;
    // Without AT the file goes behind the last entry, where it cannot overlap anything. The checks
    // below are for files with a given position.
    CTocEntry* after = disc->previous;
    if (at) {
        after = LastAtOrBefore(disc, start);
        CTocEntry* following = after->next;
        // A file reaching into the next one is shortened to end where that one starts. The user
        // gets a notice, but the parse goes on.
        if (following != disc && following->start < start + length) {
            EngineMessageBox(nullptr, MB_ICONINFORMATION, IdsEngineNotice, IdsFileOverlaps, 2,
                             {static_cast<int>(lineNumber), path});
            length = following->start - start;
            to = from + length / 4;
        }
        if (after != disc && after->End() > start) {
            EngineMessageBox(nullptr, MB_ICONINFORMATION, IdsEngineNotice, IdsFileOverlaps, 2,
                             {static_cast<int>(lineNumber), path});
            // The part covered by the entry before is cut off at the front. If that entry ends at
            // 4000 and the new file covers 3000 to 5000, c is 1000: from grows by 250 samples, the
            // length drops to 1000 and the start moves to 4000. A file that is covered entirely
            // stays in the ring with length 0.
            const int64_t c = after->End() - start;
            if (c >= length) {
                length = from = to = 0;
            } else {
                from += c / 4;
                length -= c;
            }
            start += c;
        }
    }
    LinkAfter(after);
    return 1;
}

CTocEntry* CTocFile::SplitAt(int64_t x)
{
    if (x == start)
        return previous;
    if (x > start && x < End()) {
        auto* rest = new CTocFile(disc, this);
        rest->start = x;
        rest->length = End() - x;
        rest->path = path;
        rest->dataEnd = dataEnd;
        rest->dataOffset = dataOffset;
        rest->header = header;
        rest->bigEndian = bigEndian;
        rest->to = to;
        // The second half goes on in the source where the first one stops. Splitting samples 0 to
        // 1000 at 2352 bytes past the start gives 0 to 588 and 588 to 1000. rest->to must be
        // copied before to is cut.
        rest->from = from + (x - start) / 4;
        to = rest->from;
        length = x - start;
        return this;
    }
    return nullptr;
}

// The parser ----------------------------------------------------------------------------------

namespace {

// The general closing message of a failed parse; it follows the more particular one where there is
// one.
int NotValid()
{
    EngineMessageBox(nullptr, MB_ICONINFORMATION, IdsEngineNotice, IdsTocNotValid, 2);
    return 0;
}

// Runs `parse` on every remaining line the keyword test accepts, removing it from the list.
template <class Accept, class Make>
bool ParsePass(KeyedStringList* lines, Accept accept, Make make)
{
    // Lines the test does not accept stay in the list for later passes, and lines no pass accepts
    // are left there without an error. A failing line ends the pass at once and is not removed.
    for (KeyedStringList::Node* n = lines->First(); n;) {
        TocTokens t{n->text};
        if (!accept(t)) {
            n = lines->Next();
            continue;
        }
        // Text and key are copied so that neither depends on the node once Remove has taken it out
        // of the list.
        const std::string text = n->text;
        const uint16_t key = n->key;
        if (!make(text, key))
            return false;
        lines->Remove(key);
        n = lines->Next();
    }
    return true;
}

// Removes markers that have no audio of their own and joins those that meet. After a deletion it
// looks at the neighbours again, because removing one entry can make the one before it removable
// too.
void CleanUp(CTocDisc* disc)
{
    CTocEntry* e = disc->next;
    while (e != disc) {
        CTocEntry* n = e->next;
        if (e->kind == CTocEntry::kTrack) {
            // A track with nothing behind it is dropped, and the new last entry is then examined,
            // so several empty tracks at the end disappear one after another.
            if (n == disc) {
                delete e;
                e = disc->previous == disc ? disc : disc->previous;
                if (e == disc)
                    break;
                continue;
            }
            // The second track starts exactly at the first one's index point, so no audio lies
            // between them. The first keeps its attributes and takes over the second one's pause.
            if (n->kind == CTocEntry::kTrack && n->start == e->End()) {
                e->length += n->length;
                delete n;
                continue;
            }
        } else if (e->kind == CTocEntry::kSubIndex) {
            CTocEntry* p = e->previous;
            // A subindex is dropped when it coincides with the index point of the track before it,
            // or when no audio follows it before the next track or the end of the disc.
            if ((p != disc && p->kind == CTocEntry::kTrack && e->start == p->End()) ||
                (n != disc && n->kind == CTocEntry::kTrack) || n == disc) {
                CTocEntry* back = p;
                delete e;
                e = back == disc ? disc->next : back;
                continue;
            }
            if (n->kind == CTocEntry::kSubIndex && n->start == e->start) {
                e->length += n->length;
                delete n;
                continue;
            }
        }
        e = n;
    }
}

} // namespace

// Fills the disc from the lines and returns 1, or shows messages and returns 0. The disc is not
// cleared at the start, and after a failure it keeps what was linked up to then. The list loses
// the lines that were taken.
int ParseToc(CTocDisc* disc, KeyedStringList* lines, bool headerRequired)
{
    if (!disc || !lines)
        return 0;
    bool header = false;
    for (KeyedStringList::Node* n = lines->First(); n; n = lines->Next()) {
        TocTokens t{n->text};
        if (t.Keyword("TABLE OF CONTENTS (TOC) FILE") || t.Keyword("COPYRIGHT POINT SOFTWARE & SYSTEMS GMBH")) {
            header = true;
        } else if (t.Keyword("STARTINDEX")) {
            // The value must fit the 16-bit firstTrack, so 65535 is the highest accepted. The
            // comma expression shows the line's message first and then returns the result of
            // NotValid.
            int64_t v = 0;
            if (!t.Number(&v) || v < 0 || v > 65535)
                return LineFail(IdsBadSampleFrame, n->key, "STARTINDEX"), NotValid();
            disc->firstTrack = static_cast<uint16_t>(v);
        } else if (t.Keyword("CATALOG")) {
            t.SkipBlanks();
            size_t digits = 0;
            while (digits < t.rest.size() && std::isdigit(static_cast<unsigned char>(t.rest[digits])))
                ++digits;
            if (digits == 0 || digits > 13)
                return LineFail(IdsBadCatalog, n->key), NotValid();
            const std::string code(t.rest.substr(0, digits));
            t.rest.remove_prefix(digits);
            if (!t.AtEnd())
                return LineFail(IdsTrailingTokens, n->key), NotValid();
            // Shorter numbers are filled with zeros on the left to 13 digits: 123 becomes
            // 0000000000123.
            const std::string padded = std::string(13 - digits, '0') + code;
            std::memcpy(disc->catalog, padded.data(), 13);
            disc->catalog[13] = '\0';
        } else if (t.Keyword("TITLE")) {
            std::string title;
            if (!t.Quoted(&title))
                return LineFail(8128, n->key), NotValid();
            disc->title = title;
        }
    }
    if (headerRequired && !header)
        return NotValid();

    // Builds the keyword test for a pass. The lambda's copy of words still refers to the caller's
    // array, which lives until the end of the full expression, so the result must be used inside
    // the statement that calls is and not stored for later.
    auto is = [](std::initializer_list<const char*> words) {
        return [words](TocTokens& t) {
            for (const char* w : words) {
                // The keyword is tried on a copy, so a word that does not match leaves t unchanged
                // for the next one.
                TocTokens probe = t;
                if (probe.Keyword(w)) {
                    // "INDEX" must not take "INDEXES"; a keyword ends at a blank or the line's end.
                    if (probe.rest.size() == t.rest.size() - std::strlen(w) && !probe.rest.empty() &&
                        !std::isspace(static_cast<unsigned char>(probe.rest.front())))
                        continue;
                    return true;
                }
            }
            return false;
        };
    };
    // The order matters: INDEX lines split the files already linked, a pause needs its track, and
    // subindexes come after the pauses have removed the audio they cover. The && chain stops at
    // the first pass that fails.
    const bool ok =
        ParsePass(lines, is({"FILENAME", "FILE"}),
                  [&](const std::string& text, uint16_t key) {
                      auto* f = new CTocFile(disc);
                      if (f->Parse(text, key))
                          return true;
                      delete f;
                      return false;
                  }) &&
        ParsePass(lines, is({"INDEX"}),
                  [&](const std::string& text, uint16_t key) {
                      auto* tr = new CTocTrack(disc);
                      if (tr->Parse(text, key))
                          return true;
                      delete tr;
                      return false;
                  }) &&
        ParsePass(lines, is({"PAUSE"}),
                  [&](const std::string& text, uint16_t key) {
                      // This track is never linked. It merely gives access to ParsePause, which
                      // changes the entries of the disc and not the object it is called on.
                      CTocTrack probe(disc);
                      return probe.ParsePause(text, key) != 0;
                  }) &&
        ParsePass(lines, is({"SUBINDEX", "SUB-INDEX"}), [&](const std::string& text, uint16_t key) {
            auto* s = new CTocSubIndex(disc);
            if (s->Parse(text, key))
                return true;
            delete s;
            return false;
        });
    if (!ok)
        return NotValid();
    CleanUp(disc);
    disc->RelinkTracks();
    CTocEntry* first = disc->First();
    // A TOC without tracks gets one in front of its first entry, rounded down to a whole frame: a
    // file at byte 5000 gives a track at 4704.
    if (!disc->firstTrackEntry) {
        auto* t = new CTocTrack(disc, disc);
        t->start = first ? first->start / kFrameBytes * kFrameBytes : 0;
        t->length = 0;
        disc->RelinkTracks();
    } else if (first->kind != CTocEntry::kTrack) {
        // There are tracks, but audio lies before the first of them and would belong to none.
        EngineMessageBox(nullptr, MB_ICONSTOP, IdsEngineError, IdsNoFirstIndex, 2);
        return NotValid();
    }
    first = disc->First();
    // The disc has to begin at 0, so the gap before the first track is added to its pause. Its
    // index point stays where it was.
    if (first->start != 0) {
        first->length += first->start;
        first->start = 0;
    }
    return 1;
}

bool SaveTocModel(const CTocDisc& disc, TocSink& sink, bool header)
{
    TocDiscRecord record;
    record.startIndex = disc.firstTrack;
    record.catalog = disc.catalog;
    record.title = disc.title;
    // These pointers are borrowed from the ring, in disc order and without the disc itself, so the
    // disc must not change while SaveToc runs.
    std::vector<const TocEntry*> entries;
    for (CTocEntry* e = disc.next; e != &disc; e = e->next)
        entries.push_back(e);
    return SaveToc(record, entries, sink, header);
}

// The audio probe -----------------------------------------------------------------------------

namespace {

uint32_t Le32(const uint8_t* p)
{
    // The top byte is widened to unsigned before the shift, because a value of 0x80 or more
    // shifted by 24 would not fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t Be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// The 80-bit extended value of an AIFF rate.
double Extended(const uint8_t* p)
{
    // Sign bit, 15-bit exponent with a bias of 16383, and a 64-bit mantissa whose top bit is the
    // integer part, hence the further 63. The bytes 40 0E AC 44 followed by zeros give exponent
    // -48 and mantissa 44100 * 2^48, which is exactly 44100.
    const int exponent = ((p[0] & 0x7F) << 8 | p[1]) - 16383 - 63;
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = mantissa << 8 | p[2 + i];
    const double v = std::ldexp(static_cast<double>(mantissa), exponent);
    return (p[0] & 0x80) ? -v : v;
}

enum class Riff { NotRiff, Ok, Corrupt, Wrong, ReadError };

Riff ProbeRiff(const ProbeReader& read, int64_t size, AudioSourceInfo* info)
{
    uint8_t h[12];
    if (size < 12)
        return Riff::NotRiff;
    if (read(0, h, 12) != 12)
        return Riff::ReadError;
    const bool rifx = std::memcmp(h, "RIFX", 4) == 0;
    if ((!rifx && std::memcmp(h, "RIFF", 4) != 0) || size == 12)
        return Riff::NotRiff;
    // RIFX is the same layout with big-endian numbers, so both readers choose the byte order here,
    // and the samples are later marked the same way.
    auto u32 = [&](const uint8_t* p) { return rifx ? Be32(p) : Le32(p); };
    auto u16 = [&](const uint8_t* p) { return rifx ? Be16(p) : Le16(p); };
    if (std::memcmp(h + 8, "WAVE", 4) != 0)
        return Riff::Corrupt;
    const int64_t end = static_cast<int64_t>(u32(h + 4)) + 12;
    int64_t at = 12;
    bool fmt = false;
    while (at + 8 + 16 <= end) {
        uint8_t c[24];
        if (read(at, c, 24) != 24)
            return Riff::ReadError;
        const int64_t chunk = u32(c + 4);
        if (std::memcmp(c, "fmt ", 4) == 0) {
            // Accepts uncompressed PCM with two channels, 44100 Hz and 16 bits; nothing is
            // converted, so other formats are refused as Wrong and not as Corrupt.
            if (u16(c + 8) != 1 || u16(c + 10) != 2 || u32(c + 12) != 44100 || u16(c + 22) != 16)
                return Riff::Wrong;
            fmt = true;
            // Chunks are padded to an even length: one of 17 bytes takes up 8 + 17 + 1 = 26.
            at += 8 + chunk + (chunk & 1);
            break;
        }
        // The format has to be known before the samples, so a data chunk ahead of fmt makes the
        // file corrupt.
        if (std::memcmp(c, "data", 4) == 0)
            return Riff::Corrupt;
        at += 8 + chunk + (chunk & 1);
    }
    if (!fmt)
        return Riff::Corrupt;
    while (at + 8 <= end) {
        uint8_t c[8];
        if (read(at, c, 8) != 8)
            return Riff::ReadError;
        const int64_t chunk = u32(c + 4);
        if (std::memcmp(c, "fmt ", 4) == 0)
            return Riff::Corrupt;
        if (std::memcmp(c, "data", 4) == 0) {
            if (chunk > end)
                return Riff::Corrupt;
            info->offset = at + 8;
            info->length = chunk;
            info->bigEndian = rifx;
            info->header = true;
            return Riff::Ok;
        }
        at += 8 + chunk + (chunk & 1);
    }
    return Riff::Corrupt;
}

Riff ProbeAiff(const ProbeReader& read, int64_t size, AudioSourceInfo* info)
{
    uint8_t h[12];
    if (size < 12)
        return Riff::NotRiff;
    if (read(0, h, 12) != 12)
        return Riff::ReadError;
    if (std::memcmp(h, "FORM", 4) != 0 || std::memcmp(h + 8, "AIFF", 4) != 0)
        return Riff::NotRiff;
    const int64_t end = std::min<int64_t>(size, static_cast<int64_t>(Be32(h + 4)) + 8);
    int64_t at = 12;
    bool comm = false, ssnd = false;
    int64_t frames = 0, dataAt = 0;
    int channels = 0, bits = 0;
    double rate = 0;
    while (at + 8 <= end) {
        uint8_t c[26];
        // 26 bytes hold the chunk header and the 18 bytes of COMM. Near the end fewer are read, so
        // that a short last chunk of another kind is not taken for a read error.
        const int64_t want = std::min<int64_t>(26, end - at);
        if (read(at, c, want) != want)
            return Riff::ReadError;
        const int64_t chunk = Be32(c + 4);
        if (std::memcmp(c, "COMM", 4) == 0) {
            if (comm || want < 26)
                return Riff::Corrupt;
            comm = true;
            channels = Be16(c + 8);
            frames = Be32(c + 10);
            bits = Be16(c + 14);
            rate = Extended(c + 16);
        } else if (std::memcmp(c, "SSND", 4) == 0) {
            if (ssnd || want < 16)
                return Riff::Corrupt;
            ssnd = true;
            // The samples follow the 8-byte chunk header, the offset and block size fields of 4
            // bytes each, and as many bytes as the offset field gives.
            dataAt = at + 16 + Be32(c + 8);
        }
        at += 8 + chunk + (chunk & 1);
    }
    // COMM and SSND may come in either order, so format and size are judged after the loop, when
    // both are known.
    if (!comm || !ssnd)
        return Riff::Corrupt;
    if (channels != 2 || bits != 16 || rate != 44100.0)
        return Riff::Wrong;
    if (frames == 0) {
        info->offset = 0;
        info->length = 0;
    } else {
        // The length comes from the frame count in COMM, not from the size of the SSND chunk, and
        // must fit into the file.
        if (dataAt + frames * 4 > size)
            return Riff::Corrupt;
        info->offset = dataAt;
        info->length = frames * 4;
    }
    info->bigEndian = true;
    info->header = true;
    return Riff::Ok;
}

} // namespace

ProbeResult ProbeAudioBytes(const ProbeReader& read, int64_t fileSize, AudioSourceInfo* info)
{
    *info = AudioSourceInfo{};
    // A result other than NotRiff is final: a damaged RIFF file is reported and not tried as AIFF
    // or taken as raw audio.
    switch (ProbeRiff(read, fileSize, info)) {
    case Riff::Ok: return ProbeResult::Ok;
    case Riff::Corrupt: return ProbeResult::CorruptRiff;
    case Riff::Wrong: return ProbeResult::WrongFormat;
    case Riff::ReadError: return ProbeResult::ReadError;
    case Riff::NotRiff: break;
    }
    switch (ProbeAiff(read, fileSize, info)) {
    case Riff::Ok: return ProbeResult::Ok;
    case Riff::Corrupt: return ProbeResult::CorruptAiff;
    case Riff::Wrong: return ProbeResult::WrongFormat;
    case Riff::ReadError: return ProbeResult::ReadError;
    case Riff::NotRiff: break;
    }
    *info = AudioSourceInfo{};
    // Neither signature was found, so the whole file counts as raw audio. That is no error,
    // whatever the file contains.
    info->length = fileSize;
    return ProbeResult::Ok;
}

ProbeResult ProbeAudioMemory(const uint8_t* bytes, size_t size, AudioSourceInfo* info)
{
    return ProbeAudioBytes(
        [&](int64_t position, void* buffer, int64_t n) -> int64_t {
            // Reads past the end return fewer bytes or 0, which the probes compare with the number
            // they asked for and report as a read error.
            if (position < 0 || static_cast<size_t>(position) >= size)
                return 0;
            const int64_t take = std::min<int64_t>(n, static_cast<int64_t>(size) - position);
            std::memcpy(buffer, bytes + position, static_cast<size_t>(take));
            return take;
        },
        static_cast<int64_t>(size), info);
}

int ProbeAudioSource(const std::string& path, AudioSourceInfo* info)
{
    OsFile* in = FileOpen(path.c_str(), FileAccessRead);
    if (!in) {
        // The program's own message for a file that does not open, as every other open says it.
        char text[kMaxPathChars + 200];
        std::snprintf(text, sizeof text, GetStringById(IdsFileOpenFailed), path.c_str());
        MsgBoxText(text);
        return 0;
    }
    const int64_t size = FileGetSize(in);
    const ProbeResult r = ProbeAudioBytes(
        [&](int64_t position, void* buffer, int64_t n) -> int64_t {
            // A negative result of the read becomes 0, which again differs from the requested
            // count. A negative file size is likewise passed on as 0.
            return std::max<int64_t>(0, FileReadAt(in, position, buffer, n));
        },
        size < 0 ? 0 : size, info);
    // The reader above uses this handle, so the file is closed only after the probe has finished,
    // but before a message box can wait for the user.
    FileClose(in);
    int id = 0;
    switch (r) {
    case ProbeResult::Ok: return 1;
    case ProbeResult::ReadError: id = IdsReadError; break;
    case ProbeResult::CorruptRiff: id = IdsCorruptRiff; break;
    case ProbeResult::CorruptAiff: id = IdsCorruptAiff; break;
    case ProbeResult::WrongFormat: id = IdsWrongFormat; break;
    }
    EngineMessageBox(nullptr, MB_ICONSTOP, IdsEngineError, id, 2, {path});
    return 0;
}
