#include "store/OldFormats.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <strings.h>

#include "platform/Files.h"
#include "platform/UiBridge.h"
#include "store/FilePrim.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Paths.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektChunks.h"
#include "store/ProjektFile.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/RiffWalk.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"
#include "store/VipChunks.h"
#include "store/WavMeta.h"
#include "store/VipUndoBase.h"

namespace {

using OldInfoImage = ChunkImage<kOldProjectInfoBytes>;
using PlayListObjectImage = ChunkImage<kPlayListObjectBytes>;
using OldVipHeaderImage = ChunkImage<kOldVipHeaderBytes>;
using OldVipObjectImage = ChunkImage<kOldVipObjectBytes>;
using OldTrackImage = ChunkImage<62>;      // the largest track record read before the mixer block
using OldCurvePointImage = ChunkImage<12>; // the part of a curve point that is used
static_assert(sizeof(OldInfoImage) == 9476 && sizeof(PlayListObjectImage) == 344, "old record sizes");
static_assert(sizeof(OldVipHeaderImage) == 36 && sizeof(OldVipObjectImage) == 106, "old VIP record sizes");
static_assert(sizeof(OldTrackImage) == 62 && sizeof(OldCurvePointImage) == 12, "old track record sizes");

constexpr int32_t kMaxTracks = 64;        // the editing code's track limit
constexpr int32_t kMaxFileRecords = 4096; // far beyond any VIP's sources
constexpr int32_t kMaxRecordBytes = 1 << 20;
constexpr int32_t kMixerBlockBytes = kOldTrackMixBytes;
constexpr uint32_t kSourceHd = 0x8000;
constexpr uint32_t kSourceLooped = 0x4000;
constexpr uint32_t kObjectLooped = 0x40;
constexpr uint32_t kObjectTake = 0x1000;
constexpr int IdsVipLoaded = 562;  // "VIP laden"

bool ReadWhole(MMFile* file, void* buffer, int32_t count, const char* path)
{
    return count == 0 || ReadFileChecked(file, buffer, count, path, 1) == count;
}

// Reads and drops count bytes.
bool Skip(MMFile* file, int64_t count, const char* path)
{
    uint8_t buffer[4096];
    while (count > 0) {
        const int32_t n = int32_t(std::min<int64_t>(count, sizeof buffer));
        if (!ReadWhole(file, buffer, n, path))
            return false;
        count -= n;
    }
    return true;
}

bool ReadI32(MMFile* file, int32_t* value, const char* path)
{
    ChunkImage<4> w;
    if (!ReadWhole(file, w.b, 4, path))
        return false;
    *value = w.I32(0);
    return true;
}

ProjektInfo* CreateVip(const char* path, int32_t length, int32_t tracks, int32_t rate, int32_t templateNumber,
                       int showWindow)
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    SplitFolderAndName(path, folder, name);
    SetExtVIP(name, 1);
    NewProjektInfo r{};
    r.np_Length = std::max(length, 1);
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = tracks;
    r.np_FirstFlaggedTrack = tracks;
    r.np_Name = name;
    r.np_Directory = folder;
    r.np_Kind = PK_VIP;
    r.np_ShowWindow = showWindow;
    r.np_SampleRate = rate;
    r.np_Template = templateNumber;
    r.np_Tempo = 120.0;
    r.np_PPQ = 384;
    ProjektInfo* vip = ProjektViews().CreateProjektWindow(&r);
    if (!vip)
        return nullptr;
    vip->pi_Displays = 1;
    vip->pi_ActiveDisplay = 0;
    vip->pi_GridShown = 0;
    vip->pi_SampleRate = rate;
    MarkActiveDisplaySection(vip);
    ResetViewRanges(vip);
    return vip;
}

// The end of a reader that made its VIP: saved, its first undo snapshot waiting, on top.
ProjektInfo* Finish(ProjektInfo* vip, bool redraw)
{
    vip->pi_Saved = 1;
    DeferUndoBase(vip, IdsVipLoaded);
    // The window was made before the tracks and objects were read into it (and again when a
    // source was asked for).
    (void)redraw;
    ProjektViews().ProjektChanged(vip);
    NotifyProjektFileRead(vip);
    ProjektViews().BringToTop(vip);
    return vip;
}

// Fade lengths that are negative or do not fit the object become 0.
int32_t FadeLength(int32_t fade, int64_t span)
{
    return fade < 0 || fade > span ? 0 : fade;
}

// The stretches an object names lie inside its source and in the VIP's positive positions.
bool PlacesFit(int32_t from, int32_t to, int32_t pos, int32_t end)
{
    return from >= 0 && to >= from && pos >= 0 && end >= pos;
}

void AppendObject(SampleInfo* track, PlayListEntry* o, SampleInfo* channel)
{
    o->pl_Sample = LockSample(channel);
    const int64_t span = int64_t(o->pl_PosEnd) - o->pl_Pos;
    o->pl_FadeIn = FadeLength(o->pl_FadeIn, span);
    o->pl_FadeOut = FadeLength(o->pl_FadeOut, span);
    o->pl_EffEnd = o->pl_PosEnd;
    o->pl_EffFadeIn = o->pl_FadeIn;
    o->pl_EffFadeOut = o->pl_FadeOut;
    InsertObjectByPosition(track, o);
}

// The wave project a play-list record names: an open one of that name, else its file in the
// record's folder, opened as an HD or RAM project.
ProjektInfo* PlayListSource(const char* folder, const char* name, bool hd)
{
    if (!*name || std::strchr(name, '/'))
        return nullptr;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        if (IsWave(p) && strcasecmp(p->pi_Name, name) == 0)
            return p;
    char path[kMaxPathChars];
    if (!MakeFullPathTo(folder, name, path))
        return nullptr;
    std::error_code ec;
    const std::string file = FileResolveCase(path);
    if (!std::filesystem::is_regular_file(file, ec))
        return nullptr;
    return OpenWaveProjekt(file.c_str(), 0, hd ? OPEN_HD_PROJEKT : OPEN_RAM_PROJEKT, 1, nullptr);
}

// The records an old VIP's header announces. The track record's size decides which of its
// parts are read: pan and pan curve above 50 bytes, devices and the mixer block above 54.
struct OldVipLayout {
    int32_t trackBytes, pointBytes, objectBytes, tracks, length, files, rate;
    bool WithPan() const { return trackBytes > 50; }
    bool WithDevices() const { return trackBytes > 54; }
    int32_t TrackHead() const { return WithDevices() ? 62 : WithPan() ? 54 : 50; }
    bool ReadsObjects() const { return objectBytes >= kOldVipObjectBytes; }
};

OldVipLayout LayoutOf(const OldVipHeaderImage& h)
{
    return {h.I32(4), h.I32(8), h.I32(12), h.I32(20), h.I32(24), h.I32(28), h.I32(32)};
}

// A rate outside what any file holds is damage: the mix and the plug-ins multiply it by frame
// sizes.
bool RateUsable(int32_t rate)
{
    return rate >= kLowestFileRate && rate <= kHighestFileRate;
}

bool LayoutUsable(const OldVipLayout& l)
{
    return l.tracks >= 1 && l.tracks <= kMaxTracks && l.length >= 0 && l.files >= 0 && l.files <= kMaxFileRecords &&
           RateUsable(l.rate) && l.trackBytes >= 0 && l.trackBytes <= kMaxRecordBytes && l.pointBytes >= 12 &&
           l.pointBytes <= kMaxRecordBytes && l.objectBytes >= 0 && l.objectBytes <= kMaxRecordBytes;
}

// Walks a file's records by their sizes and counts without taking anything in: false when one
// of them would end past the file. The position stays where it was.
class RecordWalk {
public:
    explicit RecordWalk(MMFile* file) : m_file(file), m_start(MMTell(file)), m_at(m_start), m_size(MMGetSize(file)) {}
    ~RecordWalk() { MMSeek(m_file, m_start, FileBegin); }
    RecordWalk(const RecordWalk&) = delete;
    RecordWalk& operator=(const RecordWalk&) = delete;
    // Steps over count records of size bytes.
    bool Over(int64_t count, int64_t size)
    {
        if (count < 0 || size < 0 || (size > 0 && count > (m_size - m_at) / size))
            return false;
        m_at += count * size;
        return true;
    }
    // Reads a record's first bytes (for its counts) and steps over them.
    bool Take(void* buffer, int32_t bytes)
    {
        if (m_size - m_at < bytes || ReadAt(m_file, m_at, buffer, bytes) != bytes)
            return false;
        m_at += bytes;
        return true;
    }

private:
    MMFile* m_file;
    int64_t m_start;
    int64_t m_at;
    int64_t m_size;
};

// What a play list's stored rate is, looked at before anything opens. A rate no file holds is
// damage the mix would multiply by frame sizes: the list is refused whole. A list cut before its
// rate is read as far as it goes, at 22,050 Hz.
enum class StoredRate { Usable, Unusable, Cut };

StoredRate PlayListRate(MMFile* file, int32_t tracks)
{
    RecordWalk walk(file);
    for (int32_t t = 0; t < tracks; ++t) {
        ChunkImage<4> count;
        if (!walk.Take(count.b, 4) || !walk.Over(std::max(count.I32(0), 0), kPlayListObjectBytes))
            return StoredRate::Cut;
    }
    ChunkImage<4> rate;
    if (!walk.Take(rate.b, 4))
        return StoredRate::Cut;
    return RateUsable(rate.I32(0)) ? StoredRate::Usable : StoredRate::Unusable;
}

} // namespace

int32_t PlayListTemplate(int32_t tracks)
{
    switch (tracks) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return 9;
    }
}

int ReadProjectInfo(ProjektInfo* p, MMFile* file, const char* path, ProjektInfo* target)
{
    OldInfoImage r;
    if (!p || !ReadWhole(file, r.b, r.Size(), path))
        return 0;
    if (target) {
        target->pi_ProjektFlags = r.U32(200);
        target->pi_Created[0] = r.I32(348);
        target->pi_Created[1] = r.I32(352);
        return 1;
    }
    ApplyProjectViewFields(p, r.b);
    p->pi_ProjektFlags = r.U32(200) & ~0x800u;
    for (SampleInfo* s : ListItems<SampleInfo>(p->pi_Samples)) {
        for (int d = 0; d < 3; ++d) {
            const size_t at = 88 + 36 * size_t(d);
            TrackSectionView& v = s->si_DisplayViews[d];
            v.tsv_TopValue = float(r.I32(at));
            v.tsv_BottomValue = float(r.I32(at + 4));
            v.tsv_FirstSample = r.I32(at + 8);
            v.tsv_LastSample = r.I32(at + 12);
        }
        if (p->pi_ProjektFlags & (PF_READONLY | PF_READONLY2))
            s->si_TrackFlags |= TF_READONLY;
    }
    p->pi_CarriedWord = r.I32(208);
    FileTextToUtf8(r.b + 212, 120, p->pi_VideoFile, int32_t(sizeof p->pi_VideoFile));
    p->pi_VideoFlags = r.U32(332);
    p->pi_VideoOffset = r.I32(336);
    p->pi_VideoFactor = 1.0;
    if (p->pi_VideoFlags & 0x1)
        p->pi_PlayMode |= 0x8;
    p->pi_Created[0] = r.I32(348);
    p->pi_Created[1] = r.I32(352);
    const int32_t selector = r.I32(356);
    p->pi_MixAttenuation = selector >= 0 && selector <= 3 ? selector : 0;
    const int32_t outputs = r.I32(360);
    p->pi_OutputCount = IsVip(p) && outputs >= 1 && outputs <= 64 ? outputs : 1;
    if (IsVip(p)) {
        ApplyOldMasterMix(p, r.b);
        NotifyMixRecordsRead(p);
    }
    NotifyMarkersChanged(p);
    return 1;
}

ProjektInfo* ReadOldPlayList(const char* path, MMFile* file, int showWindow)
{
    if (!path || !file || !SysBase)
        return nullptr;
    int32_t tracks = 0;
    int32_t length = 0;
    if (!ReadI32(file, &tracks, path) || !ReadI32(file, &length, path))
        return nullptr;
    // Counts and a rate no list holds are refused before anything opens; a list cut short
    // keeps its VIP open with what was read before the cut.
    if (tracks < 1 || tracks > kMaxTracks || length < 0 || PlayListRate(file, tracks) == StoredRate::Unusable) {
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        return nullptr;
    }
    ProjektInfo* vip = CreateVip(path, length, tracks, 22050, PlayListTemplate(tracks), showWindow);
    if (!vip)
        return nullptr;
    int32_t t = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        if (t++ >= tracks)
            break;
        int32_t count = 0;
        if (!ReadI32(file, &count, path))
            return nullptr;
        for (int32_t i = 0; i < count; ++i) {
            PlayListObjectImage r;
            if (!ReadWhole(file, r.b, r.Size(), path))
                return nullptr;
            char folder[kMaxPathChars];
            char name[kMaxPathChars];
            FileTextToUtf8(r.b + 84, 130, folder, int32_t(sizeof folder));
            FileTextToUtf8(r.b + 214, 130, name, int32_t(sizeof name));
            const uint32_t sourceFlags = r.U32(16);
            ProjektInfo* source = PlayListSource(folder, name, (sourceFlags & kSourceHd) != 0);
            if (!source)
                continue;
            const int32_t from = r.I32(0), to = r.I32(4), pos = r.I32(8), end = r.I32(12);
            if (from > source->pi_Length || (!(sourceFlags & kSourceLooped) && to > source->pi_Length)) {
                MsgBoxId(IdsObjectTooLong, MB_OK);
                continue;
            }
            SampleInfo* channel = GetProjektSample(source, r.U16(52));
            if (!channel || !PlacesFit(from, to, pos, end))
                continue;
            PlayListEntry* o = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
            if (!o)
                continue;
            o->pl_Projekt = source;
            o->pl_From = from;
            o->pl_To = to;
            o->pl_Pos = pos;
            o->pl_PosEnd = end;
            o->pl_Hotspot = r.I32(20);
            o->pl_ObjFlags = r.U32(24);
            o->pl_ForeColor = r.I32(28);
            o->pl_Group = r.U16(32);
            o->pl_SavedGroup = r.U16(34);
            o->pl_Colour = r.U32(36);
            o->pl_FadeIn = r.I32(40);
            o->pl_FadeOut = r.I32(44);
            o->pl_Volume = r.I32(48);
            FileTextToUtf8(r.b + 54, 30, o->pl_Name, int32_t(sizeof o->pl_Name));
            AppendObject(track, o, channel);
        }
    }
    int32_t rate = 0;
    if (!ReadI32(file, &rate, path) || !RateUsable(rate))
        return nullptr;
    vip->pi_SampleRate = rate;
    if (ReadOldRangeList(vip, file, path) && ReadOldCursorList(vip, file, path))
        ReadProjectInfo(vip, file, path, nullptr);
    return Finish(vip, false);
}

namespace {

enum class BodyRead { Whole, Failed, Stopped };

// One track of an old VIP: its record, mixer settings, objects and curve points.
BodyRead ReadOldVipTrack(ProjektInfo* vip, SampleInfo* track, MMFile* file, const char* path, const OldVipLayout& l)
{
    OldTrackImage r;
    if (!ReadWhole(file, r.b, l.TrackHead(), path))
        return BodyRead::Failed;
    // The mixer settings in the older layout; what lies past them is read past.
    if (l.WithDevices()) {
        uint8_t mix[kMixerBlockBytes] = {};
        const int32_t mixBytes = std::clamp(l.trackBytes - 62, 0, kMixerBlockBytes);
        if (!ReadWhole(file, mix, mixBytes, path) || !Skip(file, int64_t(l.trackBytes) - 62 - mixBytes, path))
            return BodyRead::Failed;
        ApplyOldTrackMix(vip, track, mix, mixBytes);
    }
    const uint32_t flags = r.U32(12);
    track->si_TrackFlags = flags;
    track->si_Volume = r.I32(8);
    FileTextToUtf8(r.b + 16, 30, track->si_TrackName, int32_t(sizeof track->si_TrackName));
    if (l.WithPan())
        track->si_Pan = std::clamp(r.I32(46), -32768, 32767);
    if (l.WithDevices()) {
        track->si_RecordDevice = std::clamp(r.I32(54), 0, 31);
        track->si_OutputDevice = std::clamp(r.I32(58), 0, 31);
    }
    // Both curves are on while their points go in; the record's flags come back after.
    track->si_TrackFlags |= TF_VOLUMECURVE | TF_PANCURVE;
    bool ok = true;
    const int32_t objects = std::max(r.I32(0), 0);
    for (int32_t i = 0; ok && l.ReadsObjects() && i < objects; ++i) {
        OldVipObjectImage o;
        if (!ReadWhole(file, o.b, o.Size(), path) || !Skip(file, l.objectBytes - kOldVipObjectBytes, path)) {
            ok = false;
            break;
        }
        const int32_t from = o.I32(34), to = o.I32(38), pos = o.I32(42), end = o.I32(46);
        const uint32_t objectFlags = o.U32(56);
        for (ProjektInfo* source : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
            if (!IsWave(source) || source->pi_SourceIndex != int32_t(o.U16(30)))
                continue;
            if (!(objectFlags & kObjectLooped) && (from > source->pi_Length || to > source->pi_Length)) {
                if (AskUserId(IdsObjectTooLong, IdsWeiter, IdsAbbruch) != 1) {
                    track->si_TrackFlags = flags;
                    ProjektViews().ProjektChanged(vip);
                    return BodyRead::Stopped;
                }
                continue;
            }
            SampleInfo* channel = GetProjektSample(source, o.U16(32));
            if (!channel || !PlacesFit(from, to, pos, end))
                continue;
            PlayListEntry* e = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
            if (!e)
                continue;
            FileTextToUtf8(o.b, 30, e->pl_Name, int32_t(sizeof e->pl_Name));
            e->pl_Projekt = source;
            e->pl_From = from;
            e->pl_To = to;
            e->pl_Pos = pos;
            e->pl_PosEnd = end;
            e->pl_Hotspot = o.I32(52);
            e->pl_ObjFlags = objectFlags & ~kObjectTake;
            e->pl_ForeColor = o.I32(60);
            e->pl_Colour = o.U32(64);
            e->pl_Group = o.U16(68);
            e->pl_SavedGroup = o.U16(70);
            e->pl_FadeIn = o.I32(72);
            e->pl_FadeOut = o.I32(76);
            e->pl_Volume = o.I32(80);
            e->pl_LoopStart = o.I32(88);
            e->pl_LoopEnd = o.I32(92);
            e->pl_XfadeWord = o.I32(100);
            e->pl_FadeInCurve = int8_t(o.b[104]);
            e->pl_FadeOutCurve = int8_t(o.b[105]);
            AppendObject(track, e, channel);
            if (objectFlags & kObjectTake)
                SetTrackTakeName(e, track);
        }
    }
    for (int curve = 0; ok && curve < (l.WithPan() ? 2 : 1); ++curve) {
        const int32_t points = std::max(r.I32(curve == 0 ? 4 : 50), 0);
        for (int32_t i = 0; i < points; ++i) {
            OldCurvePointImage c;
            if (!ReadWhole(file, c.b, c.Size(), path) || !Skip(file, l.pointBytes - 12, path)) {
                ok = false;
                break;
            }
            InsertCurvePoint(track, curve, c.I32(0), c.I32(4), c.U32(8));
        }
    }
    track->si_TrackFlags = flags;
    return ok ? BodyRead::Whole : BodyRead::Failed;
}

// The file list and the tracks of an old VIP.
BodyRead ReadOldVipBody(ProjektInfo* vip, MMFile* file, const char* path, const OldVipLayout& l, int32_t* missing)
{
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        p->pi_SourceIndex = -1;
    for (int32_t i = 0; i < l.files; ++i) {
        FileRecordImage f;
        if (!ReadWhole(file, f.b, f.Size(), path))
            return BodyRead::Failed;
        ResolveSourceFile(vip, f.b, path, i, missing, false);
    }
    int32_t t = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        if (t++ >= l.tracks)
            break;
        if (const BodyRead read = ReadOldVipTrack(vip, track, file, path, l); read != BodyRead::Whole)
            return read;
    }
    return BodyRead::Whole;
}

} // namespace

ProjektInfo* ReadOldVip(const char* path, MMFile* file, int showWindow)
{
    if (!path || !file || !SysBase)
        return nullptr;
    int32_t reserved = 0;
    OldVipHeaderImage h;
    if (!ReadI32(file, &reserved, path) || !ReadWhole(file, h.b, h.Size(), path))
        return nullptr;
    // A rate or record size no file holds is refused before anything opens: no VIP, no source,
    // no question. Damage further on ends the read there, and the VIP keeps what came before.
    const OldVipLayout layout = LayoutOf(h);
    if (!LayoutUsable(layout)) {
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        return nullptr;
    }
    ProjektInfo* vip = CreateVip(path, layout.length, layout.tracks, layout.rate, 9, showWindow);
    if (!vip)
        return nullptr;
    int32_t missing = 0;
    switch (ReadOldVipBody(vip, file, path, layout, &missing)) {
    case BodyRead::Whole:
        break;
    case BodyRead::Failed:
    case BodyRead::Stopped:
        // A short read, or the user stopped at an object longer than its source: the VIP stays
        // with what was read.
        return nullptr;
    }
    if (ReadOldRangeList(vip, file, path) && ReadOldCursorList(vip, file, path))
        ReadProjectInfo(vip, file, path, nullptr);
    return Finish(vip, missing > 0);
}
