// The track, object and master chunks of VIP and object files.

#include "store/ProjektViews.h"
#include "store/VipChunks.h"

#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <vector>

#include "platform/StringTable.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/ProjektChunks.h"
#include "store/ProjektFile.h"
#include "store/ProjektFileIo.h"
#include "store/ProjektParticipants.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/StoredRecords.h"
#include "store/WavMeta.h"

using namespace projektio;

namespace {

// Turns the tracks, objects, curves and mix settings of a VIP into fixed-layout byte records and
// back. On saving, the Emit functions build records and hand them to a RecordSink; ChunkWriter
// puts each one into the file, and the Write functions nest them in track and object lists. On
// loading, the Read functions walk those lists, fill an image per chunk and pass it to the
// matching Apply, Create or Set function. Loading attaches to what already exists: the VIP's
// tracks must be in place, and source projects must be in the SysBase list with their source index
// set.
constexpr uint32_t kTakeFlag = 0x1000;
constexpr int kNameChars = 29; // names of ranges and markers as the editing code keeps them

constexpr FOURCC kIdTrci = FourCC("trci");
constexpr FOURCC kIdTrcn = FourCC("trcn");
constexpr FOURCC kIdCntr = FourCC("cntr");
constexpr FOURCC kIdRubb = FourCC("rubb");
constexpr FOURCC kIdObjc = FourCC("objc");
constexpr FOURCC kIdOequ = FourCC("oequ");
constexpr FOURCC kIdOcmp = FourCC("ocmp");
constexpr FOURCC kIdTcmp = FourCC("tcmp");
constexpr FOURCC kIdTeco = FourCC("teco");
constexpr FOURCC kTeq[3] = {FourCC("teq1"), FourCC("teq2"), FourCC("teq3")};
constexpr FOURCC kTpq[6] = {FourCC("tpq1"), FourCC("tpq2"), FourCC("tpq3"),
                            FourCC("tpq4"), FourCC("tpq5"), FourCC("tpq6")};
constexpr FOURCC kIdComp = FourCC("comp");
constexpr FOURCC kIdLimi = FourCC("limi");
constexpr FOURCC kCom[4] = {FourCC("com1"), FourCC("com2"), FourCC("com3"), FourCC("com4")};
constexpr FOURCC kIdMufi = FourCC("mufi");
constexpr FOURCC kIdFffi = FourCC("fffi");
constexpr FOURCC kIdDhss = FourCC("dhss");
constexpr FOURCC kIdSter = FourCC("ster");

// An entry that exists but is empty counts as missing too, so the caller gets its fallback in both
// cases.
const char* TextOf(int id, const char* fallback)
{
    const char* text = FindStringById(id);
    return text && *text ? text : fallback;
}

void SetEntryName(PlayListEntry* entry, const char* name)
{
    // The precision limits the copy to kNameChars bytes and the size argument to the field; a null
    // name becomes an empty one.
    std::snprintf(entry->pl_Name, sizeof entry->pl_Name, "%.*s", kNameChars, name ? name : "");
    // A cut must not leave half a character behind.
    size_t n = std::strlen(entry->pl_Name);
    if (name && n < std::strlen(name))
        while (n > 0 && (uint8_t(entry->pl_Name[n]) & 0xC0) == 0x80)
            entry->pl_Name[--n] = '\0';
}

// The name without its extension, in out (kMaxPathChars).
void StemOf(const char* name, char* out)
{
    CopyText(out, kMaxPathChars, name);
    // Only the last dot counts, and a dot in first place is part of the name: "a.b.wav" becomes
    // "a.b", while ".wav" stays as it is.
    char* dot = std::strrchr(out, '.');
    if (dot && dot != out)
        *dot = '\0';
}

// An object without a source project or without a sample is simply not a mono take; the pointers
// are tested before they are read.
bool IsMonoTake(const PlayListEntry* object)
{
    return object->pl_Projekt && object->pl_Projekt->pi_Mode == 1 && object->pl_Sample &&
           object->pl_Sample->si_Channels == 1;
}

// The source project's name as the take name: without its extension and, for a mono take,
// without a trailing "M".
void TakeStem(const PlayListEntry* object, char* out)
{
    // The object must have a source project, which both callers check first. For a mono take
    // "Git3M.wav" becomes "Git3"; for any other object it becomes "Git3M".
    StemOf(object->pl_Projekt->pi_Name, out);
    const size_t n = std::strlen(out);
    if (IsMonoTake(object) && n > 0 && (out[n - 1] == 'M' || out[n - 1] == 'm'))
        out[n - 1] = '\0';
}

// Gives the zero-based place of a channel in its source's list, the form in which an object record
// names its channel. The channel is only compared by address, so a null or foreign one yields -1
// without being read.
int32_t ChannelPosition(const ProjektInfo* source, const SampleInfo* channel)
{
    int32_t index = 0;
    for (const SampleInfo* s : ListItems<SampleInfo>(source->pi_Samples)) {
        if (s == channel)
            return index;
        ++index;
    }
    return -1;
}

// The parts of a track's or the master's mix record that stand in chunks of their own. Each
// is taken from the engine's record when the track or VIP has one and otherwise from the
// image the store keeps (store/MixImages.h), so a file read without the engine loses nothing.
// On reading, the words that only mean something while the program runs (the curve and delay
// line addresses, the delay line's size and position) stay as the record has them.
enum class PartKind { TrackEq, TrackParam, TrackDynamics, TrackEcho, MasterEq, MasterParam, MasterDynamics,
                      MasterLimiter, MasterBand, Crossover, Dehisser, Enhancer };

// One entry ties a chunk id to the place where its bytes live. Writing runs through the tables in
// order, so the order of the entries is the order of the chunks in the file.
struct MixPart {
    FOURCC id;
    PartKind kind;
    // Selects the band or filter within the kind. The fffi entry has -1 because its data is the
    // VIP's master curve, which is written and read apart from GetPart and SetPart.
    int index;
    // Length of the chunk in bytes. GetPart callers fill a buffer of kDynamicsBytes, so a part
    // that goes through them must not be longer than that.
    int32_t size;
};

constexpr MixPart kTrackParts[] = {
    {FourCC("teq1"), PartKind::TrackEq, 0, kEqBandBytes},         {FourCC("teq2"), PartKind::TrackEq, 1, kEqBandBytes},
    {FourCC("teq3"), PartKind::TrackEq, 2, kEqBandBytes},         {FourCC("tpq1"), PartKind::TrackParam, 0, kParamBandBytes},
    {FourCC("tpq2"), PartKind::TrackParam, 1, kParamBandBytes},   {FourCC("tpq3"), PartKind::TrackParam, 2, kParamBandBytes},
    {FourCC("tpq4"), PartKind::TrackParam, 3, kParamBandBytes},   {FourCC("tpq5"), PartKind::TrackParam, 4, kParamBandBytes},
    {FourCC("tpq6"), PartKind::TrackParam, 5, kParamBandBytes},   {FourCC("tcmp"), PartKind::TrackDynamics, 0, kDynamicsBytes},
    {FourCC("teco"), PartKind::TrackEcho, 0, kEchoBytes},
};

// The same teq and tpq ids also occur in the track table. Which record they mean depends on where
// the chunk stands: inside a track list or outside of one.
constexpr MixPart kMasterParts[] = {
    {FourCC("teq1"), PartKind::MasterEq, 0, kEqBandBytes},        {FourCC("teq2"), PartKind::MasterEq, 1, kEqBandBytes},
    {FourCC("teq3"), PartKind::MasterEq, 2, kEqBandBytes},        {FourCC("tpq1"), PartKind::MasterParam, 0, kParamBandBytes},
    {FourCC("tpq2"), PartKind::MasterParam, 1, kParamBandBytes},  {FourCC("tpq3"), PartKind::MasterParam, 2, kParamBandBytes},
    {FourCC("comp"), PartKind::MasterDynamics, 0, kDynamicsBytes}, {FourCC("limi"), PartKind::MasterLimiter, 0, kDynamicsBytes},
    {FourCC("com1"), PartKind::MasterBand, 0, kDynamicsBytes},    {FourCC("com2"), PartKind::MasterBand, 1, kDynamicsBytes},
    {FourCC("com3"), PartKind::MasterBand, 2, kDynamicsBytes},    {FourCC("com4"), PartKind::MasterBand, 3, kDynamicsBytes},
    {FourCC("mufi"), PartKind::Crossover, 0, kCrossoverBytes},    {FourCC("fffi"), PartKind::Crossover, -1, kMasterCurveBytes},
    {FourCC("dhss"), PartKind::Dehisser, 0, kDehisserBytes},      {FourCC("ster"), PartKind::Enhancer, 0, kEnhancerBytes},
};

// These structures are copied byte for byte between memory and file, so a change of their size
// would change the file format. The build stops here instead.
static_assert(sizeof(MixEqBand) == kEqBandBytes && sizeof(EqBandFilter) == kParamBandBytes);
static_assert(sizeof(DynamicsSectionImage) == kDynamicsBytes && sizeof(EchoSectionImage) == kEchoBytes);
static_assert(sizeof(MultibandSettings) == kCrossoverBytes && sizeof(DehisserSettings) == kDehisserBytes &&
              sizeof(EnhancerSettings) == kEnhancerBytes);

// The image bytes of a part kept by the store.
uint8_t* KeptBytes(const MixPart& part, SampleInfo* track, ProjektInfo* vip)
{
    // Track kinds read only the track and master kinds only the VIP, so the caller must pass the
    // one that fits the part. The pointer leads into that owner's own image, and writing through
    // it changes the kept state.
    switch (part.kind) {
    case PartKind::TrackEq: return track->si_MixImage.tm_Eq[part.index];
    case PartKind::TrackParam: return track->si_MixImage.tm_Param[part.index];
    case PartKind::TrackDynamics: return track->si_MixImage.tm_Dynamics;
    case PartKind::TrackEcho: return track->si_MixImage.tm_Echo;
    case PartKind::MasterEq: return vip->pi_MasterImage.mi_Eq[part.index];
    case PartKind::MasterParam: return vip->pi_MasterImage.mi_Param[part.index];
    case PartKind::MasterDynamics: return vip->pi_MasterImage.mi_Compressor;
    case PartKind::MasterLimiter: return vip->pi_MasterImage.mi_Limiter;
    case PartKind::MasterBand: return vip->pi_MasterImage.mi_Bands[part.index];
    case PartKind::Crossover: return vip->pi_MasterImage.mi_Crossover;
    case PartKind::Dehisser: return vip->pi_MasterImage.mi_Dehisser;
    case PartKind::Enhancer: return vip->pi_MasterImage.mi_Enhancer;
    }
    return nullptr;
}

// The bytes of a part as the file stores them.
void GetPart(const MixPart& part, SampleInfo* track, ProjektInfo* vip, uint8_t* out)
{
    MixTrack* t = track ? track->si_MixTrack : nullptr;
    MixMaster* m = vip ? vip->pi_MixMaster : nullptr;
    // A given track decides alone, even when a VIP is passed along with it; the master's record is
    // looked at only when the track is null.
    const bool engine = track ? t != nullptr : m != nullptr;
    if (!engine) {
        std::memcpy(out, KeptBytes(part, track, vip), size_t(part.size));
        return;
    }
    switch (part.kind) {
    case PartKind::TrackEq: std::memcpy(out, &t->mt_Eq.eq_Band[part.index], kEqBandBytes); break;
    // The six filters lie in pairs: index 3 is found at [1][1] and index 5 at [2][1]. SetPart must
    // use the same split.
    case PartKind::TrackParam: std::memcpy(out, &t->mt_EqFilters[part.index / 2][part.index % 2], kParamBandBytes); break;
    case PartKind::TrackDynamics: {
        // The section in memory holds a pointer, so it is not copied as it stands; packing turns
        // it into the fixed image the file carries.
        const DynamicsSectionImage image = PackDynamicsSection(t->mt_Dynamics);
        std::memcpy(out, &image, kDynamicsBytes);
        break;
    }
    case PartKind::TrackEcho: {
        const EchoSectionImage image = PackEchoSection(t->mt_Echo);
        std::memcpy(out, &image, kEchoBytes);
        break;
    }
    case PartKind::MasterEq: std::memcpy(out, &m->mm_Eq.eq_Band[part.index], kEqBandBytes); break;
    case PartKind::MasterParam: std::memcpy(out, &m->mm_EqFilters[part.index], kParamBandBytes); break;
    case PartKind::MasterDynamics:
    case PartKind::MasterLimiter:
    case PartKind::MasterBand: {
        const DynamicsSection& d = part.kind == PartKind::MasterDynamics ? m->mm_Dynamics
                                   : part.kind == PartKind::MasterLimiter ? m->mm_Limiter
                                                                          : m->mm_Bands[part.index];
        // The three master dynamics kinds differ only in the section they choose; from here on
        // they share one image layout with the tracks' tcmp chunk.
        const DynamicsSectionImage image = PackDynamicsSection(d);
        std::memcpy(out, &image, kDynamicsBytes);
        break;
    }
    case PartKind::Crossover: std::memcpy(out, &m->mm_Multiband, kCrossoverBytes); break;
    case PartKind::Dehisser: std::memcpy(out, &m->mm_Dehisser, kDehisserBytes); break;
    case PartKind::Enhancer: std::memcpy(out, &m->mm_Enhancer, kEnhancerBytes); break;
    }
}

void SetDynamics(DynamicsSection* d, const uint8_t* bytes)
{
    DynamicsSectionImage image;
    // The bytes may come from any offset within a larger block, so they are copied into an aligned
    // image before they are used as one.
    std::memcpy(&image, bytes, kDynamicsBytes);
    // The curve belongs to the running section. Its address is saved across the unpacking, so
    // nothing from the file can end up as a pointer.
    int16_t* curve = d->ds_DistCurve;
    UnpackDynamicsSection(image, d);
    d->ds_DistCurve = curve;
}

// Takes the bytes of a part into the engine's record (or the kept image).
void SetPart(const MixPart& part, SampleInfo* track, ProjektInfo* vip, const uint8_t* bytes)
{
    // The kept image is brought up to date in every case, also when an engine record exists and
    // takes the values below. Both copies therefore describe the same part after a read.
    std::memcpy(KeptBytes(part, track, vip), bytes, size_t(part.size));
    MixTrack* t = track ? track->si_MixTrack : nullptr;
    MixMaster* m = vip ? vip->pi_MixMaster : nullptr;
    // Without an engine record the kept image is all there is to set. As in GetPart, the track
    // decides if there is one.
    if (track ? !t : !m)
        return;
    switch (part.kind) {
    case PartKind::TrackEq: std::memcpy(&t->mt_Eq.eq_Band[part.index], bytes, kEqBandBytes); break;
    case PartKind::TrackParam: std::memcpy(&t->mt_EqFilters[part.index / 2][part.index % 2], bytes, kParamBandBytes); break;
    case PartKind::TrackDynamics: SetDynamics(&t->mt_Dynamics, bytes); break;
    case PartKind::TrackEcho: {
        EchoSectionImage image;
        std::memcpy(&image, bytes, kEchoBytes);
        EchoSection& e = t->mt_Echo;
        // The line's address, size and position belong to memory that is already allocated. They
        // are saved before the unpacking and put back after it.
        void* line = e.es_Line;
        const int32_t lineBytes = e.es_LineBytes;
        const int32_t position = e.es_Position;
        UnpackEchoSection(image, &e);
        // The delay line's size follows the delay: a damaged or hostile one would ask for
        // gigabytes per track.
        e.es_Delay = std::clamp(e.es_Delay, 0, kMaxEchoDelayMs);
        // The delay line is the one this program allocated: its size is not the file's to say.
        e.es_Line = line;
        e.es_LineBytes = lineBytes;
        e.es_Position = position;
        break;
    }
    case PartKind::MasterEq: std::memcpy(&m->mm_Eq.eq_Band[part.index], bytes, kEqBandBytes); break;
    case PartKind::MasterParam: std::memcpy(&m->mm_EqFilters[part.index], bytes, kParamBandBytes); break;
    case PartKind::MasterDynamics: SetDynamics(&m->mm_Dynamics, bytes); break;
    case PartKind::MasterLimiter: SetDynamics(&m->mm_Limiter, bytes); break;
    case PartKind::MasterBand: SetDynamics(&m->mm_Bands[part.index], bytes); break;
    case PartKind::Crossover: std::memcpy(&m->mm_Multiband, bytes, kCrossoverBytes); break;
    case PartKind::Dehisser: std::memcpy(&m->mm_Dehisser, bytes, kDehisserBytes); break;
    case PartKind::Enhancer: std::memcpy(&m->mm_Enhancer, bytes, kEnhancerBytes); break;
    }
}

// The chain chunks: a track's inside its LIST "trck", the master's and the buses' in the form.
constexpr FOURCC kChainIds[4] = {FourCC("tdrx"), FourCC("mdrx"), FourCC("q1dx"), FourCC("q2dx")};
// A chain record is a few plug-in states; anything beyond this is not one.
constexpr uint32_t kMaxChainRecordBytes = 64u << 20;

// The number selects the id in kChainIds: 0 is a track's chain and needs the track, 1 to 3 are the
// chains of the form and go with a null track.
bool EmitChainRecord(ProjektInfo* vip, SampleInfo* track, int which, RecordSink& sink)
{
    std::vector<uint8_t> bytes;
    // No record to collect is not an error: no chunk is written and saving goes on.
    if (!CollectChainRecord(vip, track, which, bytes))
        return true;
    // The limit is the one ReadChainChunk cuts at. A record beyond 64 * 1048576 = 67108864 bytes
    // makes the save fail instead of being written and later read back short.
    if (bytes.size() > kMaxChainRecordBytes)
        return false;
    return sink.Record(kChainIds[which], bytes.data(), bytes.size());
}

// Hands a chain chunk to the plug-in host. Only the bytes the file holds are read: a chunk
// whose declared size runs past the file is cut there (the record then ends early and the host
// keeps what it could read).
bool ReadChainChunk(ProjektInfo* vip, SampleInfo* track, int which, const char* path, MMFile* file,
                    const RiffChunkPos& c)
{
    // The smallest of three lengths wins. A chunk that declares 500 bytes with 300 left in the
    // file is read as 300; a negative remainder becomes 0 in the next line.
    const int64_t n = std::min<int64_t>(std::min<int64_t>(c.rc_Size, c.rc_Avail), kMaxChainRecordBytes);
    std::vector<uint8_t> bytes(size_t(std::max<int64_t>(n, 0)));
    RiffChunkPos cut = c;
    // The read gets a copy of the chunk position with the reduced size, so that position and
    // buffer agree on the length.
    cut.rc_Size = uint32_t(bytes.size());
    if (!bytes.empty() && !ReadChunkBytes(file, path, cut, bytes.data(), int32_t(bytes.size())))
        return false;
    // The host is told about an empty chunk as well, with a length of zero.
    NotifyChainRecordRead(vip, track, which, bytes.data(), bytes.size());
    return true;
}

// Reads one mix chunk over the part's present bytes and hands the result to SetPart only after the
// read has succeeded, so a failed read changes nothing.
bool ReadMixPart(const MixPart& part, SampleInfo* track, ProjektInfo* vip, const char* path, MMFile* file,
                 const RiffChunkPos& c)
{
    // A short chunk keeps the part's current bytes for its missing tail.
    uint8_t bytes[kDynamicsBytes];
    GetPart(part, track, vip, bytes);
    if (!ReadChunkBytes(file, path, c, bytes, part.size))
        return false;
    SetPart(part, track, vip, bytes);
    return true;
}

// Whether a text is a channel label as SetChannelLabel makes it ("S:  1", "Igitt:  0").
bool IsChannelLabelText(const char* text)
{
    // After the head come further spaces, then digits up to the end. "S:  1" is a label; "S: "
    // alone and "M: Drums" are not and stay usable as names.
    for (const char* head : {"S: ", "M: ", "L: ", "R: ", "Igitt: "}) {
        const size_t n = std::strlen(head);
        if (std::strncmp(text, head, n) != 0)
            continue;
        const char* p = text + n;
        while (*p == ' ')
            ++p;
        // The head without a number behind it is taken for a name, not for a label.
        if (!*p)
            return false;
        while (*p >= '0' && *p <= '9')
            ++p;
        return !*p;
    }
    return false;
}

bool ApplyTrackInfo(const TrackInfoImage& t, SampleInfo* track)
{
    // As with the mix parts, the kept words are set first and the engine's record, if there is
    // one, takes the same words in addition.
    t.GetBytes(0, track->si_MixImage.tm_Words, kMixWordsBytes);
    if (track->si_MixTrack) {
        MixTrackWords words;
        t.GetBytes(0, &words, sizeof words);
        UnpackMixTrackWords(words, track->si_MixTrack);
    }
    track->si_Volume = t.I32(36);
    track->si_TrackFlags = t.U32(40);
    char name[kMaxPathChars];
    FileTextToUtf8(t.b + 44, 32, name, int32_t(sizeof name));
    // Earlier files of this program carry the channel label there, which names no track. A
    // track without a record file of its own records under its name.
    if (name[0] && !IsChannelLabelText(name)) {
        // This test compares with the track's old name and so must run before the new name is
        // copied. If the record name equalled the old name, or there was none, it follows the new
        // one; a differing name such as "take7" stays.
        if (!OwnTrackRecordName(track))
            SetTrackRecordName(track, name);
        CopyText(track->si_TrackName, sizeof track->si_TrackName, name);
    }
    track->si_Pan = t.I32(76);
    track->si_RecordDevice = t.I32(84);
    track->si_OutputDevice = t.I32(88);
    track->si_RecordInput = t.I32(92);
    return true;
}

// The first eight words of an older dynamics record over the part's current bytes.
void SetOldDynamics(const MixPart& part, SampleInfo* track, ProjektInfo* vip, const uint8_t* words)
{
    // Starting from the current bytes keeps everything behind the first 32, which an older record
    // does not supply in this layout.
    uint8_t bytes[kDynamicsBytes];
    GetPart(part, track, vip, bytes);
    std::memcpy(bytes, words, 32);
    SetPart(part, track, vip, bytes);
}

// The offset need not be aligned for an integer, hence the copy instead of a cast.
int32_t WordAt(const uint8_t* bytes, int32_t at)
{
    int32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;
}

} // namespace

// Takes a track's mix from one block with fixed offsets, as opposed to a chunk per part. Parts the
// block does not reach keep their values, so shorter blocks are accepted.
void ApplyOldTrackMix(ProjektInfo* vip, SampleInfo* track, const uint8_t* block, int32_t size)
{
    if (!track || !block)
        return;
    // Tells whether a piece lies wholly inside the block. With a size of 100 the dynamics at 72
    // are refused, as their 32 bytes end at 104.
    auto reaches = [size](int32_t at, int32_t bytes) { return at + bytes <= size; };
    if (reaches(0, kMixWordsBytes)) {
        std::memcpy(track->si_MixImage.tm_Words, block, kMixWordsBytes);
        if (track->si_MixTrack) {
            MixTrackWords words;
            std::memcpy(&words, block, sizeof words);
            UnpackMixTrackWords(words, track->si_MixTrack);
        }
    }
    for (const MixPart& part : kTrackParts) {
        int32_t at = -1;
        switch (part.kind) {
        case PartKind::TrackEq: at = 36 + kEqBandBytes * part.index; break;
        case PartKind::TrackDynamics: at = 72; break;
        case PartKind::TrackEcho: at = 176; break;
        case PartKind::TrackParam: at = 204 + kParamBandBytes * part.index; break;
        default: break;
        }
        // Dynamics have their own path because only eight words are taken over. If the eighth, at
        // 72 + 28 = 100, is not positive, the part stays as it is.
        if (part.kind == PartKind::TrackDynamics) {
            if (reaches(at, 32) && WordAt(block, at + 28) > 0)
                SetOldDynamics(part, track, vip, block + at);
        } else if (at >= 0 && reaches(at, part.size)) {
            SetPart(part, track, vip, block + at);
        }
    }
    const uint8_t none = 0;
    // The block carries no chain, and the host is told so with a record of length zero. The dummy
    // byte only provides a valid address and is not part of the record.
    NotifyChainRecordRead(vip, track, 0, &none, 0);
}

// There is no size argument, so the caller must guarantee a record that reaches through the third
// filter band, that is 588 + 3 * kParamBandBytes bytes.
void ApplyOldMasterMix(ProjektInfo* vip, const uint8_t* record)
{
    if (!vip || !record)
        return;
    // Words 0 to 4: the flags, both volumes and both fader positions; the returns stay.
    std::memcpy(vip->pi_MasterImage.mi_Words, record + 408, 20);
    if (vip->pi_MixMaster) {
        // The engine's words are packed first and only the leading 20 bytes replaced. Unpacking
        // then writes the remaining words back with the values they had.
        MixMasterWords words = PackMixMasterWords(*vip->pi_MixMaster);
        std::memcpy(&words, record + 408, 20);
        UnpackMixMasterWords(words, vip->pi_MixMaster);
    }
    // Only the three equalizer bands, the three filters and the dynamics have a place in this
    // record; the other master parts are left untouched. The dynamics test reads 484 + 28 = 512,
    // the same eighth word as for a track.
    for (const MixPart& part : kMasterParts) {
        if (part.kind == PartKind::MasterEq)
            SetPart(part, nullptr, vip, record + 448 + kEqBandBytes * part.index);
        else if (part.kind == PartKind::MasterParam)
            SetPart(part, nullptr, vip, record + 588 + kParamBandBytes * part.index);
        else if (part.kind == PartKind::MasterDynamics && WordAt(record, 512) > 0)
            SetOldDynamics(part, nullptr, vip, record + 484);
    }
    const uint8_t none = 0;
    // The master and both buses each get an empty chain record, as the track does in
    // ApplyOldTrackMix.
    for (int which = 1; which <= 3; ++which)
        NotifyChainRecordRead(vip, nullptr, which, &none, 0);
}

// List entries ---------------------------------------------------------------------------------

PlayListEntry* AppendRangeEntry(ProjektInfo* project, int32_t from, int32_t to, int32_t low, int32_t high,
                                const char* name)
{
    // If no entry can be made, the list, the count and the current range stay as they were.
    PlayListEntry* e = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
    if (!e)
        return nullptr;
    // Ranges keep the order in which they were added; unlike markers they are not sorted by
    // position.
    AddTail(&project->pi_Ranges, ToNode(e));
    ++project->pi_RangeCount;
    e->pl_Left = from;
    e->pl_Right = to;
    e->pl_Bottom = low;
    e->pl_Top = high;
    e->pl_Projekt = project;
    SetEntryName(e, name);
    // The newest range becomes the current one, so after several calls the last one added is
    // current.
    project->pi_CurrentRange = e;
    return e;
}

// Keeps the marker list sorted by position and makes the new marker the current one. Returns null,
// with the project unchanged, if no entry can be made.
PlayListEntry* InsertMarkerEntry(ProjektInfo* project, int32_t position, const char* name)
{
    PlayListEntry* e = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
    if (!e)
        return nullptr;
    e->pl_Left = e->pl_Right = position;
    // From the end backwards: a new marker goes in front of every marker at its position.
    Node* after = nullptr;
    // The strict comparison passes over markers at the same position: with markers at 100, 200 and
    // 200, a new one at 200 goes right behind 100. A node without a predecessor ends the walk and
    // is not read as a marker; the insertion point then stays null, for the front of the list.
    for (Node* n = ListTailPred(&project->pi_Markers); n && n->ln_Pred; n = n->ln_Pred)
        if (FromNode<PlayListEntry>(n)->pl_Left < position) {
            after = n;
            break;
        }
    InsertNode(&project->pi_Markers, ToNode(e), after);
    ++project->pi_MarkerCount;
    SetEntryName(e, name);
    project->pi_CurrentMarker = e;
    return e;
}

// Curve 0 is the volume and 1 the pan; any other number makes no point. The track's volume and pan
// must already hold their final values, since the point's factor is worked out from them. For the
// volume, a value equal to the track's own gives a factor of 1.
PlayListEntry* InsertCurvePoint(SampleInfo* track, int curve, int32_t position, int32_t value, uint32_t flags)
{
    if (curve != 0 && curve != 1)
        return nullptr;
    PlayListEntry* point = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
    if (!point)
        return nullptr;
    point->pl_Left = point->pl_Right = position;
    point->pl_Value = value;
    point->pl_Flags = flags;
    // A point keeps its value relative to the track's own volume or pan as well.
    point->pl_Factor = curve == 0 ? (value + 32768.1) / (track->si_Volume + 32768.1) : double(value) + track->si_Pan;
    // List and count are chosen by the same test, so the count always belongs to the list that
    // receives the point.
    ListHeader& list = curve == 0 ? track->si_VolumeCurve : track->si_PanCurve;
    int32_t& count = curve == 0 ? track->si_VolumeCurveCount : track->si_PanCurveCount;
    // Points come in order: look from the end.
    Node* after = nullptr;
    // Here equal positions count as lying before the new point, the opposite of the markers.
    // Points that share a position therefore keep the order in which they are inserted, which is
    // their order in the file.
    for (Node* n = ListTailPred(&list); n && n->ln_Pred; n = n->ln_Pred)
        if (FromNode<PlayListEntry>(n)->pl_Left <= position) {
            after = n;
            break;
        }
    InsertNode(&list, ToNode(point), after);
    ++count;
    return point;
}

void InsertObjectByPosition(SampleInfo* track, PlayListEntry* object)
{
    // Objects of a file come in order: look from the end.
    Node* after = nullptr;
    // For objects in ascending order the first comparison already ends the search, so loading a
    // long track does not walk the list for each one. Objects with the same start stay in the
    // order they came.
    for (Node* n = ListTailPred(&track->si_Objects); n && n->ln_Pred; n = n->ln_Pred)
        if (FromNode<PlayListEntry>(n)->pl_Start <= object->pl_Start) {
            after = n;
            break;
        }
    InsertNode(&track->si_Objects, ToNode(object), after);
    ++track->si_ObjectCount;
}

// Object records -------------------------------------------------------------------------------

namespace {

// The record files of the tracks that have one of their own, by track record.
std::unordered_map<const SampleInfo*, std::string>& RecordNames()
{
    // The key is the track's address, so an entry must be removed when its track goes away;
    // otherwise a later track at the same address would take over its name.
    static std::unordered_map<const SampleInfo*, std::string> names;
    return names;
}

} // namespace

// Answers with the separate record name or, failing that, with the track's own name. The pointer
// leads into the map or the track and holds only until that name is changed or removed.
const char* TrackRecordName(const SampleInfo* track)
{
    if (!track)
        return "";
    const auto found = RecordNames().find(track);
    return found != RecordNames().end() ? found->second.c_str() : track->si_TrackName;
}

// A null or empty name removes the entry, and TrackRecordName falls back to the track's name.
// Longer names are cut to kMaxPathChars - 1 bytes, so they fit the path buffers used here.
void SetTrackRecordName(const SampleInfo* track, const char* name)
{
    if (!track)
        return;
    if (!name || !*name)
        RecordNames().erase(track);
    else
        RecordNames()[track] = std::string(name).substr(0, kMaxPathChars - 1);
}

void ForgetTrackRecordName(const SampleInfo* track)
{
    RecordNames().erase(track);
}

// Returns a name only if it differs from the track's name. An equal one needs no chunk of its own,
// as ApplyTrackInfo restores it from the track information.
const char* OwnTrackRecordName(const SampleInfo* track)
{
    if (!track)
        return nullptr;
    const auto found = RecordNames().find(track);
    if (found == RecordNames().end() || found->second.empty() || found->second == track->si_TrackName)
        return nullptr;
    return found->second.c_str();
}

void ApplyTrackRecordName(const TrackRecordNameImage& image, SampleInfo* track)
{
    // A name and extension only: a field without its terminator, an empty name or one that
    // reaches into a folder (a damaged or hand-made file) leaves the track's name as it is.
    const auto* text = reinterpret_cast<const char*>(image.b);
    // The length is searched within the field only, since nothing guarantees a terminator; a
    // result equal to the field's size means there was none.
    const size_t n = strnlen(text, kTrackRecordNameBytes);
    if (!track || n == 0 || n == kTrackRecordNameBytes)
        return;
    const std::string name(text, n);
    if (name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..")
        return;
    SetTrackRecordName(track, name.c_str());
}

// Compares names, not pointers: an object is a take if its source's stem equals that of the
// track's record name, ignoring case. A mono take from "Git3M.wav" fits a track recording to
// "git3.wav".
int IsTrackTakeObject(const PlayListEntry* object, const SampleInfo* track)
{
    if (!object || !track || !object->pl_Projekt || !TrackRecordName(track)[0])
        return 0;
    char take[kMaxPathChars];
    char record[kMaxPathChars];
    TakeStem(object, take);
    StemOf(TrackRecordName(track), record);
    return strcasecmp(take, record) == 0 ? 1 : 0;
}

// Names the track after the take but keeps the source's extension: a mono take from "Git3M.wav"
// gives "Git3.wav". A source name without an extension gives the bare stem.
void SetTrackTakeName(const PlayListEntry* object, SampleInfo* track)
{
    if (!object || !track || !object->pl_Projekt)
        return;
    char take[kMaxPathChars];
    TakeStem(object, take);
    const char* dot = std::strrchr(object->pl_Projekt->pi_Name, '.');
    std::snprintf(track->si_TrackName, sizeof track->si_TrackName, "%s%s", take,
                  dot && dot != object->pl_Projekt->pi_Name ? dot : "");
    // The name is taken from the track's field, after a possible cut, so both names are equal and
    // OwnTrackRecordName finds nothing separate to report.
    SetTrackRecordName(track, track->si_TrackName);
}

// Lays the object out at fixed offsets, which CreateObjectFromRecord reads back. An offset changed
// here must be changed there too, and existing files would no longer fit.
void BuildObjectRecord(const PlayListEntry* o, const SampleInfo* track, uint8_t out[176])
{
    ObjectRecordImage r;
    // Sources are named by their index because pointers mean nothing in a file. An object without
    // a source gets -1, which ReadObjectList skips.
    r.PutI32(0, o->pl_Projekt ? o->pl_Projekt->pi_SourceIndex : -1);
    r.PutI32(4, o->pl_Projekt ? ChannelPosition(o->pl_Projekt, o->pl_Sample) : -1);
    r.PutI32(8, o->pl_From);
    r.PutI32(12, o->pl_To);
    r.PutI64(16, o->pl_Pos);
    r.PutI64(24, o->pl_PosEnd);
    // This word is worked out from the sample at each save; CreateObjectFromRecord does not read
    // it back.
    r.PutI32(36, o->pl_Sample && (o->pl_Sample->si_Flags & MEM_HD) ? 0x80 : 0);
    r.PutI64(40, o->pl_Hotspot);
    // The take flag is not kept in the object. It is worked out anew at each save from the names,
    // and reading strips it again, so renaming a track changes it without touching the object.
    r.Put32(48, o->pl_ObjFlags | (IsTrackTakeObject(o, track) ? kTakeFlag : 0));
    r.PutI32(52, o->pl_ForeColor);
    r.Put32(56, o->pl_Colour);
    r.Put32(60, o->pl_Group);
    r.Put32(64, o->pl_SavedGroup);
    r.PutI64(72, o->pl_FadeIn);
    r.PutI64(80, o->pl_FadeOut);
    r.PutI32(88, o->pl_Volume);
    r.PutI32(92, o->pl_KeptWord);
    r.PutI32(96, o->pl_LoopStart);
    r.PutI32(100, o->pl_LoopEnd);
    r.PutI32(108, o->pl_XfadeWord);
    r.PutI32(112, o->pl_FadeInCurve);
    r.PutI32(116, o->pl_FadeOutCurve);
    // The object's name may fill its field without a terminator, so a copy one byte longer gets
    // one before it is treated as text.
    char name[kPlNameChars + 1];
    std::memcpy(name, o->pl_Name, kPlNameChars);
    name[kPlNameChars] = '\0';
    r.PutText(120, 32, name);
    r.Put32(152, o->pl_EffectWords[0]);
    r.Put32(160, o->pl_EffectWords[1]);
    r.PutI32(164, o->pl_OrigTrack);
    r.Put64(168, uint64_t(o->pl_OrigPos));
    std::memcpy(out, r.b, kObjectRecordBytes);
}

// Makes an object from a record and puts it into the track. Null means either that the source
// lacks the channel or that no entry could be made; nothing has been added in either case.
// Positions are taken over as they are, so the caller checks them first.
PlayListEntry* CreateObjectFromRecord(SampleInfo* track, const uint8_t record[176], ProjektInfo* source)
{
    ObjectRecordImage r;
    std::memcpy(r.b, record, kObjectRecordBytes);
    SampleInfo* channel = GetProjektSample(source, r.I32(4));
    if (!channel)
        return nullptr;
    PlayListEntry* o = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
    if (!o)
        return nullptr;
    o->pl_Sample = channel;
    o->pl_Projekt = source;
    o->pl_From = r.I32(8);
    o->pl_To = r.I32(12);
    // The record holds 64-bit positions and the object 32-bit ones. Taking the low word loses
    // nothing when the value lies between 0 and INT32_MAX, which ReadObjectList makes sure of.
    o->pl_Pos = int32_t(r.U32(16));
    o->pl_PosEnd = int32_t(r.U32(24));
    o->pl_Hotspot = int32_t(r.U32(40));
    o->pl_LoopStart = r.I32(96);
    o->pl_LoopEnd = r.I32(100);
    o->pl_ForeColor = r.I32(52);
    o->pl_Colour = r.U32(56);
    o->pl_Group = uint16_t(r.U32(60));
    o->pl_SavedGroup = uint16_t(r.U32(64));
    o->pl_Volume = r.I32(88);
    o->pl_KeptWord = r.I32(92);
    o->pl_XfadeWord = r.I32(108);
    o->pl_FadeInCurve = int8_t(r.U32(112));
    o->pl_FadeOutCurve = int8_t(r.U32(116));
    o->pl_EffectWords[0] = r.U32(152);
    o->pl_EffectWords[1] = r.U32(160);
    o->pl_OrigTrack = r.I32(164);
    o->pl_OrigPos = r.I64(168);
    FileTextToUtf8(r.b + 120, 32, o->pl_Name, int32_t(sizeof o->pl_Name));
    // Widened before subtracting, so the span cannot overflow whatever the two positions are.
    const int64_t span = int64_t(o->pl_PosEnd) - o->pl_Pos;
    const int32_t fadeIn = int32_t(r.U32(72));
    const int32_t fadeOut = int32_t(r.U32(80));
    // A fade longer than the object, or a negative one, is dropped and not shortened: with a span
    // of 1000, a fade of 1000 stays and one of 1200 becomes 0.
    o->pl_FadeIn = fadeIn < 0 || fadeIn > span ? 0 : fadeIn;
    o->pl_FadeOut = fadeOut < 0 || fadeOut > span ? 0 : fadeOut;
    // The record has no effective end and fades of its own; they start out equal to the stored
    // values, so this must follow the checks above.
    o->pl_EffEnd = o->pl_PosEnd;
    o->pl_EffFadeIn = o->pl_FadeIn;
    o->pl_EffFadeOut = o->pl_FadeOut;
    const uint32_t flags = r.U32(48);
    o->pl_ObjFlags = flags & ~kTakeFlag;
    // Renaming the track reads the object's source and sample, so both must be set before this
    // point.
    if (flags & kTakeFlag)
        SetTrackTakeName(o, track);
    // The lock is taken once per object, after the last step that can fail, so the early returns
    // have nothing to undo.
    LockSample(channel);
    InsertObjectByPosition(track, o);
    return o;
}

// The band must be 0 to 2, as it indexes the arrays unchecked. The record names its band itself,
// so bands can be left out of the file.
void BuildObjectEqRecord(const PlayListEntry* object, int band, uint8_t out[72])
{
    ObjectEqImage r;
    r.PutI32(0, band);
    const MixEqBand& b = object->pl_EQ.eq_Band[band];
    r.PutF32(4, b.eb_Level);
    r.PutF32(8, b.eb_Freq);
    r.PutF32(12, b.eb_Q);
    const EqBandFilter& f = object->pl_EqFilters[band];
    // The order of these words is the file format and must match the list in ApplyObjectEqRecord.
    // Fourteen words from offset 16 put the last at 68 and fill the 72 bytes exactly.
    const float words[14] = {f.ef_Gain, f.ef_Cos, f.ef_K2, f.ef_K1, f.ef_Sum, f.ef_Diff, f.ef_LeftX1,
                             f.ef_LeftX2, f.ef_RightX1, f.ef_RightX2, f.ef_LeftY1, f.ef_LeftY2,
                             f.ef_RightY1, f.ef_RightY2};
    for (int i = 0; i < 14; ++i)
        r.PutF32(16 + 4 * size_t(i), words[i]);
    std::memcpy(out, r.b, kObjectEqBytes);
}

void ApplyObjectEqRecord(PlayListEntry* object, const uint8_t record[72])
{
    ObjectEqImage r;
    std::memcpy(r.b, record, kObjectEqBytes);
    const int32_t band = r.I32(0);
    // The band comes from the file and is used as an index; a record with any other value is
    // ignored.
    if (band < 0 || band > 2)
        return;
    MixEqBand& b = object->pl_EQ.eq_Band[band];
    b.eb_Level = r.F32(4);
    b.eb_Freq = r.F32(8);
    b.eb_Q = r.F32(12);
    EqBandFilter& f = object->pl_EqFilters[band];
    float* words[14] = {&f.ef_Gain, &f.ef_Cos, &f.ef_K2, &f.ef_K1, &f.ef_Sum, &f.ef_Diff, &f.ef_LeftX1,
                        &f.ef_LeftX2, &f.ef_RightX1, &f.ef_RightX2, &f.ef_LeftY1, &f.ef_LeftY2,
                        &f.ef_RightY1, &f.ef_RightY2};
    for (int i = 0; i < 14; ++i)
        *words[i] = r.F32(16 + 4 * size_t(i));
}

// Decides whether a band gets a record at all. Only the three settings count, compared exactly;
// the filter's words do not. A band left out reads back right only if a new entry starts with the
// same defaults.
int ObjectEqBandChanged(const PlayListEntry* object, int band)
{
    const MixEqBand d = DefaultObjectEq().eq_Band[band];
    const MixEqBand& b = object->pl_EQ.eq_Band[band];
    return b.eb_Level != d.eb_Level || b.eb_Freq != d.eb_Freq || b.eb_Q != d.eb_Q;
}

namespace {

// The 26 words of a dynamics record the files carry, in record order.
template <class F>
void ForEachDynamicsWord(DynamicsSection& d, F f)
{
    // Calls f once per word with exactly one of its two pointers set. 5 + 3 + 16 + 2 = 26 words
    // make the 104 bytes of the record. Building and applying both run through here, so their
    // order cannot drift apart; the first eight words are the settings.
    float* floats1[5] = {&d.ds_Attack, &d.ds_Release, &d.ds_Thres, &d.ds_Ratio, &d.ds_Gate};
    for (float* p : floats1)
        f(p, nullptr);
    int32_t* ints1[3] = {&d.ds_Distortion, &d.ds_DistDB, &d.ds_Typ};
    for (int32_t* p : ints1)
        f(nullptr, p);
    float* floats2[16] = {&d.ds_AttackLength, &d.ds_ReleaseLength, &d.ds_ThresLevel, &d.ds_GateLevel,
                          &d.ds_LowGain, &d.ds_KneeOut, &d.ds_KneeIn, &d.ds_Slope,
                          &d.ds_Intercept, &d.ds_Peak, &d.ds_LastPeak, &d.ds_FirstBlock,
                          &d.ds_Level, &d.ds_MakeUp, &d.ds_Gain, &d.ds_GainStep};
    for (float* p : floats2)
        f(p, nullptr);
    f(nullptr, &d.ds_BlockLength);
    f(nullptr, &d.ds_BlockCountdown);
}

uint32_t WordOf(const float* fl, const int32_t* in)
{
    // A float goes into the record bit for bit and is not converted to an integer: 1.0f becomes
    // 0x3F800000.
    if (fl) {
        uint32_t bits;
        std::memcpy(&bits, fl, 4);
        return bits;
    }
    return uint32_t(*in);
}

} // namespace

void BuildObjectDynamicsRecord(const PlayListEntry* object, uint8_t out[104])
{
    ObjectDynamicsImage r;
    // Works on a copy because the visitor takes a section it may change, while the object here is
    // constant.
    DynamicsSection d = object->pl_Dynamics;
    size_t at = 0;
    ForEachDynamicsWord(d, [&](float* fl, int32_t* in) {
        r.Put32(at, WordOf(fl, in));
        at += 4;
    });
    std::memcpy(out, r.b, kObjectDynamicsBytes);
}

void ApplyObjectDynamicsRecord(PlayListEntry* object, const uint8_t record[104])
{
    ObjectDynamicsImage r;
    std::memcpy(r.b, record, kObjectDynamicsBytes);
    size_t at = 0;
    ForEachDynamicsWord(object->pl_Dynamics, [&](float* fl, int32_t* in) {
        // The same visit that built the record now writes through the pointers, straight into the
        // object's section, with the offset moving on by one word per call.
        const uint32_t w = r.U32(at);
        if (fl)
            std::memcpy(fl, &w, 4);
        else
            *in = int32_t(w);
        at += 4;
    });
}

int ObjectDynamicsChanged(const PlayListEntry* object)
{
    // Built once, at the first call, by sending the default dynamics through the same function as
    // the object. Both sides of the comparison then have the same layout.
    static const ObjectDynamicsImage neutral = [] {
        ObjectDynamicsImage b;
        PlayListEntry entry{};
        entry.pl_Dynamics = DefaultObjectDynamics();
        BuildObjectDynamicsRecord(&entry, b.b);
        return b;
    }();
    ObjectDynamicsImage a;
    BuildObjectDynamicsRecord(object, a.b);
    // Only the first 32 bytes, the eight settings, are compared. The levels and counters behind
    // them may differ from the defaults without causing a record.
    return std::memcmp(a.b, neutral.b, 32) != 0 ? 1 : 0;
}

// What a record holds beside the project's state ------------------------------------------------

namespace {

void Clear(uint8_t* bytes, size_t size, size_t from, size_t to)
{
    // Clears from the first offset up to, but not including, the second, limited to the record:
    // with a size of 40, the span 32 to 108 clears bytes 32 to 39. A span that starts behind the
    // end does nothing.
    if (from < size)
        std::memset(bytes + from, 0, std::min(to, size) - from);
}

bool IsDynamicsPart(FOURCC id)
{
    for (FOURCC part : {FourCC("tcmp"), FourCC("comp"), FourCC("limi"), FourCC("com1"), FourCC("com2"),
                        FourCC("com3"), FourCC("com4")})
        if (id == part)
            return true;
    return false;
}

bool IsEqFilterPart(FOURCC id)
{
    for (FOURCC part : {FourCC("tpq1"), FourCC("tpq2"), FourCC("tpq3"), FourCC("tpq4"), FourCC("tpq5"),
                        FourCC("tpq6")})
        if (id == part)
            return true;
    return false;
}

} // namespace

// Zeroes in place what can differ although the project's own state is the same, so that two
// records can be compared for real changes. Ids not named here pass unchanged, and short records
// are handled within their length.
void MaskViewAndRunningState(FOURCC id, uint8_t* bytes, size_t size)
{
    if (id == kIdPROI) {
        for (const ByteSpan& span : kProjectRecordViewSpans)
            Clear(bytes, size, span.from, span.to);
    } else if (id == kIdObjc) {
        // The flags word is masked byte by byte, lowest byte first, so the buffer needs no
        // alignment. Bit 8 of the mask, for example, clears bit 0 of the second byte.
        if (size >= kObjectFlagsOffset + 4)
            for (size_t b = 0; b < 4; ++b)
                bytes[kObjectFlagsOffset + b] &= uint8_t(~(kObjectViewFlags >> (8 * b)));
    } else if (id == kIdTrci) {
        // The mixer words: the audible flag follows mute and solo; gain and fader step follow
        // the track's volume (at 36), which the record holds as well.
        static_assert(offsetof(MixTrackWords, Gain) == 4 && offsetof(MixTrackWords, PanFactor) == 12 &&
                      offsetof(MixTrackWords, Aux1Send) == 20);
        // Only the first byte is touched, which suffices as long as the audible flag lies in the
        // lowest eight bits.
        if (size >= 4)
            bytes[0] &= uint8_t(~MT_AUDIBLE);
        Clear(bytes, size, 4, 12);
        // The four bytes from 12 to 16, the pan factor, stay between the two cleared spans, as do
        // the sends from 20 on.
        Clear(bytes, size, 16, 20);
    } else if (id == kIdOequ) {
        Clear(bytes, size, 16, size);  // the band's filter: coefficients and history
    } else if (id == kIdOcmp) {
        Clear(bytes, size, 32, size);  // past the eight settings: levels and counters of the run
    } else if (IsEqFilterPart(id)) {
        // Nothing is left of a filter record, so two of the same size always come out equal.
        Clear(bytes, size, 0, size);
    } else if (IsDynamicsPart(id)) {
        static_assert(offsetof(DynamicsSectionImage, AttackLength) == 32 &&
                      offsetof(DynamicsSectionImage, Volband) == 108);
        // The word at 108 lies among running values but is a setting, so the clearing stops before
        // it and goes on at 112.
        Clear(bytes, size, 32, 108);
        Clear(bytes, size, 112, size);
    } else if (id == FourCC("teco")) {
        static_assert(offsetof(EchoSectionImage, DelayLength) == 4 && offsetof(EchoSectionImage, LineBytes) == 16);
        // The first word and the eight bytes from 8 to 16 are kept. The delay length at 4 and
        // everything from the line's size on are cleared.
        Clear(bytes, size, 4, 8);
        Clear(bytes, size, 16, size);
    }
}

// Writing ----------------------------------------------------------------------------------------

namespace {

// Puts each record into the file as a chunk of its own.
class ChunkWriter final : public RecordSink {
public:
    // File and path are only borrowed and must outlive the writer.
    ChunkWriter(MMFile* file, const char* path) : m_file(file), m_path(path) {}
    bool Record(FOURCC id, const void* bytes, size_t size) override
    {
        if (id == kIdTrci) {
            ChunkInfo info;
            // Created with the size of the record's first form; the ascent sets the size written.
            return Create(m_file, info, kIdTrci, kTrackInfoCreateBytes) &&
                   Put(m_file, bytes, int32_t(size), m_path) && Ascend(m_file, info);
        }
        return PutBytesChunk(m_file, m_path, id, bytes, int32_t(size));
    }

private:
    MMFile* m_file;
    const char* m_path;
};

} // namespace

// The object record has to come first: ReadObjectList applies equalizer and dynamics records to
// the object it made last.
bool EmitObjectRecords(SampleInfo* track, PlayListEntry* object, RecordSink& sink)
{
    ObjectRecordImage r;
    BuildObjectRecord(object, track, r.b);
    if (!sink.Record(kIdObjc, r.b, sizeof r.b))
        return false;
    for (int band = 0; band < 3; ++band)
        if (ObjectEqBandChanged(object, band)) {
            ObjectEqImage e;
            BuildObjectEqRecord(object, band, e.b);
            if (!sink.Record(kIdOequ, e.b, sizeof e.b))
                return false;
        }
    // Unchanged dynamics are left out, like unchanged bands, so a plain object consists of a
    // single record.
    if (ObjectDynamicsChanged(object)) {
        ObjectDynamicsImage d;
        BuildObjectDynamicsRecord(object, d.b);
        if (!sink.Record(kIdOcmp, d.b, sizeof d.b))
            return false;
    }
    return true;
}

bool EmitCurveRecords(SampleInfo* track, RecordSink& sink)
{
    for (int curve = 0; curve < 2; ++curve) {
        // The curve's header record is written even if the curve has no points. Each point repeats
        // the curve number at offset 16, and that is the one the reader uses.
        ChunkImage<4> index;
        index.PutI32(0, curve);
        if (!sink.Record(kIdCntr, index.b, sizeof index.b))
            return false;
        const ListHeader& list = curve == 0 ? track->si_VolumeCurve : track->si_PanCurve;
        for (PlayListEntry* p : ListItems<PlayListEntry>(list)) {
            CurvePointImage r;
            r.PutI64(0, p->pl_Left);
            r.PutI32(8, p->pl_Value);
            r.Put32(12, p->pl_Flags);
            r.PutI32(16, curve);
            if (!sink.Record(kIdRubb, r.b, sizeof r.b))
                return false;
        }
    }
    return true;
}

// The track information goes first. It brings the volume and pan from which InsertCurvePoint works
// out its factors, so it must be read before any point.
bool EmitTrackRecords(ProjektInfo* vip, SampleInfo* track, RecordSink& sink)
{
    TrackInfoImage t;
    // The engine's record holds the current state if there is one; otherwise the kept words are
    // written back as they were read.
    if (track->si_MixTrack) {
        const MixTrackWords words = PackMixTrackWords(*track->si_MixTrack);
        t.PutBytes(0, &words, sizeof words);
    } else {
        t.PutBytes(0, track->si_MixImage.tm_Words, kMixWordsBytes);
    }
    t.PutI32(36, track->si_Volume);
    t.Put32(40, track->si_TrackFlags);
    t.PutText(44, 32, track->si_TrackName);
    t.PutI32(76, track->si_Pan);
    t.PutI32(84, track->si_RecordDevice);
    t.PutI32(88, track->si_OutputDevice);
    t.PutI32(92, track->si_RecordInput);
    if (!sink.Record(kIdTrci, t.b, kTrackInfoBytes))
        return false;
    // A record file the user named (controls 123 and 448 of the track settings) has no place in
    // the track information: it travels in a chunk of its own, which older readers skip. Only
    // take objects carried it before, so a name without a take was lost on reopening.
    if (const char* own = OwnTrackRecordName(track)) {
        TrackRecordNameImage n;
        n.PutText(0, kTrackRecordNameBytes, own);
        if (!sink.Record(kIdTrcn, n.b, sizeof n.b))
            return false;
    }
    for (const MixPart& part : kTrackParts) {
        uint8_t bytes[kDynamicsBytes];
        GetPart(part, track, nullptr, bytes);
        if (!sink.Record(part.id, bytes, size_t(part.size)))
            return false;
    }
    // The chain is the last record given to the sink. WriteTrackChunks relies on its id to hold it
    // back until the objects are written.
    return EmitChainRecord(vip, track, 0, sink);
}

bool EmitMasterRecords(ProjektInfo* vip, RecordSink& sink)
{
    for (const MixPart& part : kMasterParts) {
        // The curve comes from the VIP itself, not from an engine record or a kept image, so it is
        // taken out of the GetPart path.
        if (part.id == kIdFffi) {
            ChunkImage<kMasterCurveBytes> curve;
            for (int k = 0; k < kMasterCurvePoints; ++k)
                curve.PutF32(4 * size_t(k), vip->pi_MasterCurve[k]);
            if (!sink.Record(kIdFffi, curve.b, sizeof curve.b))
                return false;
        } else {
            uint8_t bytes[kDynamicsBytes];
            GetPart(part, nullptr, vip, bytes);
            if (!sink.Record(part.id, bytes, size_t(part.size)))
                return false;
        }
    }
    for (int which = 1; which <= 3; ++which)
        if (!EmitChainRecord(vip, nullptr, which, sink))
            return false;
    return true;
}

// Writes one object as a list of its own. If a step fails the list is left without its Ascend; the
// callers in this file pass the failure up and end the save.
int WriteObjectChunks(ProjektInfo* vip, SampleInfo* track, PlayListEntry* object, const char* path, MMFile* file)
{
    (void)vip;
    // An object whose source or channel cannot be found would be written with an index of -1 and
    // be lost on reading. The save stops with a message instead.
    if (!object->pl_Projekt || ChannelPosition(object->pl_Projekt, object->pl_Sample) < 0) {
        MsgBoxText(TroubleSaveObjectText);
        return 0;
    }
    ChunkInfo list;
    if (!Create(file, list, kListObjs, 0, MM_CREATELIST))
        return 0;
    ChunkWriter writer(file, path);
    if (!EmitObjectRecords(track, object, writer))
        return 0;
    return Ascend(file, list) ? 1 : 0;
}

int WriteTrackChunks(ProjektInfo* vip, SampleInfo* track, const char* path, MMFile* file)
{
    ChunkInfo list;
    if (!Create(file, list, kListTrck, 0, MM_CREATELIST))
        return 0;
    ChunkWriter writer(file, path);
    // The chain chunk stands behind the objects.
    class BeforeChain final : public RecordSink {
    public:
        explicit BeforeChain(RecordSink& to) : m_to(to) {}
        bool Record(FOURCC id, const void* bytes, size_t size) override
        {
            // The chain is emitted with the track's other records but belongs behind the objects,
            // so it is kept back here. The bytes are copied because the buffer they come from ends
            // with the emitting call.
            if (id == kChainIds[0]) {
                m_chain.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
                // Tells a chain record of length zero from none at all; the vector is empty in
                // both cases.
                m_hasChain = true;
                return true;
            }
            return m_to.Record(id, bytes, size);
        }
        std::vector<uint8_t> m_chain;
        bool m_hasChain = false;

    private:
        RecordSink& m_to;
    } head(writer);
    // The curves go straight to the writer, since only the track's records can contain the chain
    // that has to wait.
    if (!EmitTrackRecords(vip, track, head) || !EmitCurveRecords(track, writer))
        return 0;
    for (PlayListEntry* object : ListItems<PlayListEntry>(track->si_Objects))
        if (!WriteObjectChunks(vip, track, object, path, file))
            return 0;
    if (head.m_hasChain && !writer.Record(kChainIds[0], head.m_chain.data(), head.m_chain.size()))
        return 0;
    return Ascend(file, list) ? 1 : 0;
}

// The lists carry no track number. ReadTrackList matches them to tracks by their order alone, so
// each track gets a list, even an empty one.
int WriteTrackList(ProjektInfo* vip, const char* path, MMFile* file)
{
    ChunkInfo list;
    if (!Create(file, list, kListTrks, 0, MM_CREATELIST))
        return 0;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        if (!WriteTrackChunks(vip, track, path, file))
            return 0;
    return Ascend(file, list) ? 1 : 0;
}

int WriteMasterChunks(ProjektInfo* vip, MMFile* file, const char* path)
{
    ChunkWriter writer(file, path);
    return EmitMasterRecords(vip, writer) ? 1 : 0;
}

// Reading ----------------------------------------------------------------------------------------

bool ReadObjectList(const char* path, MMFile* file, RiffWalker& walk, SampleInfo* track, ProjektInfo* vip,
                    int32_t position, PlayListEntry** last)
{
    // Null until the first object is made; equalizer and dynamics chunks that come before it are
    // passed over.
    PlayListEntry* current = nullptr;
    RiffChunkPos c;
    while (NextRiffChunk(walk, c)) {
        if (c.rc_Id == kIdObjc) {
            ObjectRecordImage r;
            // Set before the read, so a record that ends before this word leaves the original
            // track at -1 instead of naming track 0.
            r.PutI32(164, -1);
            if (!ReadChunk(file, path, c, r))
                return false;
            const int32_t index = r.I32(0);
            if (index < 0)
                continue;
            // The first project with the record's source index is used. If none has it, the object
            // is left out and reading goes on.
            for (ProjektInfo* wave : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
                if (wave->pi_SourceIndex != index)
                    continue;
                // A position of -1 keeps the recorded places. Otherwise start and end move
                // together: with position 5000, an object from 2000 to 3500 shifts by 3000 and
                // lies from 5000 to 6500.
                if (position != -1) {
                    const int64_t shift = int64_t(position) - r.I64(16);
                    r.PutI64(24, r.I64(24) + shift);
                    r.PutI64(16, position);
                }
                const int32_t from = r.I32(8);
                const int32_t to = r.I32(12);
                const int64_t pos = r.I64(16);
                const int64_t end = r.I64(24);
                // Records that no editing could make (inverted or outside the timeline) are
                // left out: the mixer would read outside the source.
                if (from < 0 || to < from || pos < 0 || end < pos || end > INT32_MAX)
                    break;
                // A looped object may run past the end of its source. For others the user is
                // asked: answer 1 leaves out this object only, any other ends the reading.
                if (!(r.U32(48) & OBJ_LOOP) && (from > wave->pi_Length || to > wave->pi_Length)) {
                    // The text is registered only if the string table has none for this id, so a
                    // translated one is not replaced.
                    if (!FindStringById(IdsObjectTooLong))
                        RegisterString(IdsObjectTooLong, "Objekt-Eintrag ist länger als das Wave-Projekt!");
                    if (AskUserText(TextOf(IdsObjectTooLong, ""), IdsWeiter, IdsAbbruch) == 1)
                        break;
                    // Objects made before the break stay in the track, so the views are told
                    // before the failure is returned.
                    ProjektViews().ProjektChanged(vip);
                    return false;
                }
                PlayListEntry* made = CreateObjectFromRecord(track, r.b, wave);
                if (!made) {
                    // CreateObjectFromRecord returns null for two reasons. Asking for the channel
                    // again tells them apart: a missing channel skips the object, anything else
                    // ends the reading.
                    if (!GetProjektSample(wave, r.I32(4)))
                        break; // a channel the source does not have makes no object
                    return false;
                }
                current = made;
                break;
            }
        } else if (c.rc_Id == kIdOequ && current) {
            ObjectEqImage e;
            if (!ReadChunk(file, path, c, e))
                return false;
            ApplyObjectEqRecord(current, e.b);
        } else if (c.rc_Id == kIdOcmp && current) {
            ObjectDynamicsImage d;
            // The image starts with the object's current values, so a shorter chunk changes only
            // the words it contains.
            BuildObjectDynamicsRecord(current, d.b);
            if (!ReadChunk(file, path, c, d))
                return false;
            ApplyObjectDynamicsRecord(current, d.b);
        }
    }
    // Optional for the caller; it receives the last object made, or null if there was none.
    if (last)
        *last = current;
    return true;
}

bool ReadTrackChunks(const char* path, MMFile* file, RiffWalker& walk, SampleInfo* track, ProjektInfo* vip)
{
    RiffChunkPos c;
    while (NextRiffChunk(walk, c)) {
        if (c.rc_Id == kIdTrci) {
            TrackInfoImage t;
            // Shorter track information ends before this word; presetting it keeps the track's
            // record input in that case.
            t.PutI32(92, track->si_RecordInput);
            if (!ReadChunk(file, path, c, t))
                return false;
            ApplyTrackInfo(t, track);
            continue;
        }
        if (c.rc_Id == kIdTrcn) {
            TrackRecordNameImage n;
            if (!ReadChunk(file, path, c, n))
                return false;
            ApplyTrackRecordName(n, track);
            continue;
        }
        if (c.rc_Id == kIdRubb) {
            CurvePointImage p;
            if (!ReadChunk(file, path, c, p))
                return false;
            const uint32_t old = track->si_TrackFlags;
            track->si_TrackFlags |= TF_VOLUMECURVE | TF_PANCURVE;
            // The curve number comes from the file. InsertCurvePoint makes no point for one other
            // than 0 or 1, and reading simply continues.
            InsertCurvePoint(track, p.I32(16), int32_t(p.U32(0)), p.I32(8), p.U32(12));
            track->si_TrackFlags = old;
            continue;
        }
        if (c.rc_Id == FOURCC_LIST) {
            FOURCC type = 0;
            RiffWalker inner;
            // Lists that cannot be opened or have another type are passed over; only a failure
            // inside an object list ends the track. The -1 leaves the objects at their recorded
            // positions.
            if (OpenList(file, c, &type, &inner) && type == kListObjs &&
                !ReadObjectList(path, file, inner, track, vip, -1, nullptr))
                return false;
            continue;
        }
        if (c.rc_Id == kChainIds[0]) {
            if (!ReadChainChunk(vip, track, 0, path, file, c))
                return false;
            continue;
        }
        for (const MixPart& part : kTrackParts)
            if (c.rc_Id == part.id) {
                if (!ReadMixPart(part, track, nullptr, path, file, c))
                    return false;
                break;
            }
        // "cntr" and unknown ids: the point records name their curve themselves.
    }
    return true;
}

// Pairs the track lists with the VIP's tracks in order, the first with the first. The tracks must
// exist beforehand: surplus lists are ignored, and surplus tracks keep what they have.
bool ReadTrackList(const char* path, MMFile* file, RiffWalker& walk, ProjektInfo* vip)
{
    SampleInfo* track = ListFirst<SampleInfo>(&vip->pi_Samples);
    RiffChunkPos c;
    while (track && NextRiffChunk(walk, c)) {
        // Other chunks and lists do not use up a track, so they cannot shift the pairing.
        if (c.rc_Id != FOURCC_LIST)
            continue;
        FOURCC type = 0;
        RiffWalker inner;
        if (!OpenList(file, c, &type, &inner) || type != kListTrck)
            continue;
        if (!ReadTrackChunks(path, file, inner, track, vip))
            return false;
        track = ListNext(track);
    }
    return true;
}

bool ReadObjectFileList(const char* path, MMFile* file, RiffWalker& walk, ProjektInfo* vip)
{
    const RangeInfo& range = vip->pi_RangeInfo;
    int32_t trackIndex = range.ri_StartChannel;
    // The start channel counts only with a range of some length; otherwise the objects go into the
    // first track.
    if (range.ri_Left == range.ri_Right || trackIndex < 0)
        trackIndex = 0;
    SampleInfo* track = GetProjektSample(vip, trackIndex);
    // If the channel lies beyond the tracks, the first one is used. A VIP without tracks reads
    // nothing, and that is not a failure.
    if (!track)
        track = ListFirst<SampleInfo>(&vip->pi_Samples);
    if (!track)
        return true;
    // The left edge of the range is passed as the position, so each object read is placed there
    // and not at its recorded place.
    const bool ok = ReadObjectList(path, file, walk, track, vip, range.ri_Left, nullptr);
    // The views are told even after a failure, because objects may have been inserted before it.
    ProjektViews().ProjektChanged(vip);
    return ok;
}

// Lets a caller pick out the chunks that ReadMasterChunk handles. A part added to kMasterParts
// needs its id here as well.
bool IsMasterChunk(FOURCC id)
{
    for (FOURCC t : kTeq)
        if (id == t)
            return true;
    // The master has three of these filters and a track six, so tpq4 to tpq6 are not master
    // chunks.
    for (int i = 0; i < 3; ++i)
        if (id == kTpq[i])
            return true;
    for (FOURCC t : kCom)
        if (id == t)
            return true;
    return id == kIdComp || id == kIdLimi || id == kIdMufi || id == kIdFffi || id == kIdDhss || id == kIdSter ||
           id == kChainIds[1] || id == kChainIds[2] || id == kChainIds[3];
}

bool ReadMasterChunk(const char* path, MMFile* file, const RiffChunkPos& chunk, ProjektInfo* vip)
{
    for (int which = 1; which <= 3; ++which)
        if (chunk.rc_Id == kChainIds[which])
            return ReadChainChunk(vip, nullptr, which, path, file, chunk);
    // This must come before the table search: the table lists this id too, but its entry does not
    // lead to the curve.
    if (chunk.rc_Id == kIdFffi) {
        ChunkImage<kMasterCurveBytes> curve;
        // The image starts with the present curve, so a shorter chunk replaces only the leading
        // points.
        for (int k = 0; k < kMasterCurvePoints; ++k)
            curve.PutF32(4 * size_t(k), vip->pi_MasterCurve[k]);
        if (!ReadChunk(file, path, chunk, curve))
            return false;
        for (int k = 0; k < kMasterCurvePoints; ++k) {
            const float v = curve.F32(4 * size_t(k));
            // Gain factors: anything not finite would poison the whole master output.
            vip->pi_MasterCurve[k] = std::isfinite(v) ? v : 1.0f;
        }
        return true;
    }
    for (const MixPart& part : kMasterParts)
        if (part.id == chunk.rc_Id) {
            if (!ReadMixPart(part, nullptr, vip, path, file, chunk))
                return false;
            return true;
        }
    // An id nobody knows is not an error; the chunk is skipped and the VIP stays as it is.
    return true;
}
