#include "store/ChangeMarks.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "store/Crc32c.h"
#include "store/Lists.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektChunks.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/StoredRecords.h"
#include "store/SystemBase.h"
#include "store/VipChunks.h"

static_assert(kObjectViewFlags == (OBJ_SELECTED | OBJ_SELECTDRAWN | OBJ_LOCKDRAWN), "the view bits of an object");

namespace {

// The bytes a sum was last taken of, and the sum.
struct KeptImage {
    std::vector<unsigned char> bytes;
    uint32_t sum = 0;
    bool summed = false;
};

// A group of records as they came when last summed (ids, sizes and bytes, nothing masked), with
// the image of their sum. Records that come as they came give the same masked bytes: their sum
// stands without a copy, a mask or a sum.
struct KeptGroup {
    std::vector<unsigned char> raw;
    KeptImage image;
};

// The objects and curves of one track: most of a large VIP, summed again only when a step may
// have touched them. Each object's records are summed again only when the word kept of the bytes
// of its entry its records read (StoredPrint) differs: an object move at a few thousand objects
// reads those bytes, it does not build their records. What an object's records take from outside
// its entry (the name of its wave project, the track's record file, a channel's storage) is the
// track's context; another context sums every object again. The track's own records (its
// settings) are a KeptGroup: compared as they come, and summed again only when they differ.
struct TrackSums {
    const SampleInfo* track = nullptr;
    uint32_t sum = 0;
    uint32_t context = 0;
    std::vector<const ProjektInfo*> waves;  // the wave projects its objects play
    std::vector<const PlayListEntry*> objects;
    std::vector<uint32_t> objectSums;
    std::vector<uint64_t> prints;  // each object's StoredPrint as summed
    KeptImage image;  // of the curves' records and the objects' sums
    KeptGroup settings;  // of the track's own records (EmitTrackRecords)
};

struct Noted {
    bool known = false;     // the first sum was taken
    bool hasSaved = false;  // a file holds the state whose sum is `saved`
    uint32_t saved = 0;
    uint32_t last = 0;      // the sum of the last comparison
    int32_t lastCounter = 0;
    uint32_t generation = 0;  // of the samples
    bool maybe = true;        // something of the project may have changed since the last comparison
    bool objectsMaybe = true; // its objects or curves may have
    std::vector<const SampleInfo*> objectTracks;  // the tracks whose objects or curves may have
    std::vector<TrackSums> tracks;
    KeptGroup own;     // the project's own records: header, ranges, markers, project record, INFO
    KeptGroup master;  // a VIP's master and its chains
    // A write of the file after a step failed and was told: the sum it would have stored.
    bool writeFailed = false;
    uint32_t failedSum = 0;
};

std::unordered_map<const ProjektInfo*, Noted> gNoted;
// The last generation given to a sample write, of any project: each write gets a value no state
// had before, so a step taken back and a new write after it never meet on one value.
uint32_t gLastGeneration = 0;
bool gComparing = true;
bool gAllMaybe = false;
bool gAllObjectsMaybe = false;
int64_t gObjectsRead = 0;

// A run of bytes compared, as they come, with the run kept from last time; from the first that
// differs on, they are kept in its place.
class KeptRun {
public:
    explicit KeptRun(std::vector<unsigned char>* kept) : m_kept(*kept) {}
    void Bytes(const void* data, size_t size)
    {
        if (size == 0)
            return; // an empty run (its data may be null) changes nothing
        if (m_same && m_at + size <= m_kept.size() && std::memcmp(m_kept.data() + m_at, data, size) == 0) {
            m_at += size;
            return;
        }
        m_same = false;
        if (m_kept.size() < m_at + size)
            m_kept.resize(m_at + size);
        std::memcpy(m_kept.data() + m_at, data, size);
        m_at += size;
    }
    // Whether the run came as kept; the kept run is this one from now on.
    bool End()
    {
        const bool same = m_same && m_at == m_kept.size();
        m_kept.resize(m_at);
        m_same = true;
        m_at = 0;
        return same;
    }

private:
    std::vector<unsigned char>& m_kept;
    size_t m_at = 0;
    bool m_same = true;
};

// Values and texts as bytes, for the sinks below.
template <typename Sink>
class ValueSink : public RecordSink {
public:
    template <typename T>
    void Add(const T& value)
    {
        static_cast<Sink*>(this)->Bytes(&value, sizeof value);
    }
    void Text(const char* text)
    {
        const size_t n = text ? std::strlen(text) : 0;
        Add(n);
        static_cast<Sink*>(this)->Bytes(text, n);
    }

protected:
    ~ValueSink() = default;
};

// A check sum of a run of bytes, taken as they come; or, given the image of the last sum of the
// same things, a comparison with it, which keeps the bytes that differ and sums again only then.
// Both give the same sum of the same bytes.
class Sum final : public ValueSink<Sum> {
public:
    Sum() = default;
    explicit Sum(KeptImage* image) : m_image(image), m_run(&image->bytes) {}

    void Bytes(const void* data, size_t size)
    {
        if (m_run)
            m_run->Bytes(data, size);
        else
            m_crc = Crc32c(m_crc, data, size);
    }
    // A record without what it holds of the view or the mix's running state.
    bool Record(FOURCC id, const void* bytes, size_t size) override
    {
        struct Head {
            FOURCC id;
            uint32_t pad;
            uint64_t size;
        };
        static_assert(sizeof(Head) == 16);
        alignas(8) uint8_t copy[sizeof(Head) + kProiBytes];
        const Head head{id, 0, size};
        std::memcpy(copy, &head, sizeof head);
        if (size > kProiBytes) {
            Bytes(copy, sizeof head);
            Bytes(bytes, size);  // a plug-in chain: the host's record, all state
            return true;
        }
        std::memcpy(copy + sizeof head, bytes, size);
        MaskViewAndRunningState(id, copy + sizeof head, size);
        Bytes(copy, sizeof head + size);
        return true;
    }
    uint32_t Value()
    {
        if (!m_image)
            return m_crc;
        if (!m_run->End() || !m_image->summed) {
            m_image->sum = Crc32c(0, m_image->bytes.data(), m_image->bytes.size());
            m_image->summed = true;
        }
        return m_image->sum;
    }

private:
    KeptImage* m_image = nullptr;
    std::optional<KeptRun> m_run;
    uint32_t m_crc = 0;
};

// An object's records. The object record numbers its wave project by the file list a save counts
// afresh: the sum takes the project itself, and the file list its records.
class ObjectSum final : public RecordSink {
public:
    explicit ObjectSum(Sum& sum) : m_sum(sum) {}
    const PlayListEntry* object = nullptr;
    bool Record(FOURCC id, const void* bytes, size_t size) override
    {
        if (id != FourCC("objc") || size < 4)
            return m_sum.Record(id, bytes, size);
        uint8_t copy[kObjectRecordBytes];
        const size_t n = std::min(size, sizeof copy);
        std::memcpy(copy, bytes, n);
        std::memset(copy, 0, 4);
        m_sum.Add(object ? object->pl_Projekt : nullptr);
        return m_sum.Record(id, copy, n);
    }

private:
    Sum& m_sum;
};

// What an object's records read beside its entry: of the wave projects (WaveContext) and of the
// track (TrackContext).
uint32_t WaveContext()
{
    Sum sum;
    if (SysBase)
        for (const ProjektInfo* wave : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
            sum.Add(wave);
            sum.Text(wave->pi_Name);
            sum.Add(wave->pi_Mode);
            for (const SampleInfo* channel : ListItems<SampleInfo>(wave->pi_Samples)) {
                sum.Add(channel);
                sum.Add(channel->si_Flags);
                sum.Add(channel->si_Channels);
            }
        }
    return sum.Value();
}

uint32_t TrackContext(const SampleInfo* track, uint32_t waves)
{
    Sum sum;
    sum.Add(waves);
    sum.Text(TrackRecordName(track));
    return sum.Value();
}

uint64_t Word(const unsigned char* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// A word for the bytes of an object's entry its records read (kObjectRecordEntrySpans), so that
// the kept state of 2,000 objects is 16 KB, not a copy of their bytes: each 64-bit word is taken
// into one of four lanes by a step that is one to one both in the word and in the lane before it
// (an exclusive or, then a product with an odd number), and the lanes are joined the same way. A
// change of one word therefore always changes it; changes of several words cancel out as rarely
// as chance has it, once in 2^64 (the project's own sum, 32 bits, is the weaker link).
uint64_t StoredPrint(const PlayListEntry* object)
{
    constexpr uint64_t kOdd = 0x9E3779B97F4A7C15ull;
    const auto* entry = reinterpret_cast<const unsigned char*>(object);
    uint64_t a = 1, b = 2, c = 3, d = 4;
    for (const ByteSpan& span : kObjectRecordEntrySpans.spans) {
        size_t at = span.from;
        for (; at + 32 <= span.to; at += 32) {
            a = (a ^ Word(entry + at)) * kOdd;
            b = (b ^ Word(entry + at + 8)) * kOdd;
            c = (c ^ Word(entry + at + 16)) * kOdd;
            d = (d ^ Word(entry + at + 24)) * kOdd;
        }
        for (; at < span.to; at += 8)
            a = (a ^ Word(entry + at)) * kOdd;
    }
    auto join = [](uint64_t print, uint64_t lane) { return (((print << 23) | (print >> 41)) ^ lane) * kOdd; };
    return join(join(join(a, b), c), d);
}

// The records of a group as they come, unmasked, one after another, compared with those a
// KeptGroup keeps.
class RawRecords final : public ValueSink<RawRecords> {
public:
    explicit RawRecords(std::vector<unsigned char>& kept) : m_run(&kept) {}
    void Bytes(const void* data, size_t size) { m_run.Bytes(data, size); }
    bool Record(FOURCC id, const void* bytes, size_t size) override
    {
        const uint64_t head[2] = {id, size};
        Bytes(head, sizeof head);
        Bytes(bytes, size);
        return true;
    }
    // Whether the records came as kept; the kept ones are these from now on.
    bool Same() { return m_run.End(); }

private:
    KeptRun m_run;
};

// The sum of a group of records that `emit` gives a sink (a Sum or RawRecords): summed again only
// when the records came other than they came last time (the mix's running state while a sound
// plays, or a change). Without a kept group, summed as they come.
template <typename Emit>
uint32_t GroupSum(KeptGroup* kept, Emit&& emit)
{
    if (!kept) {
        Sum sum;
        emit(sum);
        return sum.Value();
    }
    RawRecords raw(kept->raw);
    emit(raw);
    if (raw.Same() && kept->image.summed)
        return kept->image.sum;
    Sum sum(&kept->image);
    emit(sum);
    return sum.Value();
}

void SumTrackObjects(SampleInfo* track, TrackSums& out, uint32_t context)
{
    Sum sum(&out.image);
    EmitCurveRecords(track, sum);
    const bool same = out.track == track && out.context == context;
    const size_t kept = same ? out.objects.size() : 0;
    out.waves.clear();
    const ProjektInfo* lastWave = nullptr;
    size_t i = 0;
    for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
        if (i >= out.objects.size()) {
            out.objects.push_back(nullptr);
            out.objectSums.push_back(0);
            out.prints.push_back(0);
        }
        const uint64_t print = StoredPrint(o);
        ++gObjectsRead;
        const bool known = i < kept && out.objects[i] == o && out.prints[i] == print;
        out.prints[i] = print;
        if (!known) {
            Sum one;
            ObjectSum objects(one);
            objects.object = o;
            EmitObjectRecords(track, o, objects);
            out.objects[i] = o;
            out.objectSums[i] = one.Value();
        }
        if (o->pl_Projekt && o->pl_Projekt != lastWave) {
            lastWave = o->pl_Projekt;
            if (std::find(out.waves.begin(), out.waves.end(), lastWave) == out.waves.end())
                out.waves.push_back(lastWave);
        }
        ++i;
    }
    out.objects.resize(i);
    out.objectSums.resize(i);
    out.prints.resize(i);
    sum.Bytes(out.objectSums.data(), i * sizeof(uint32_t));
    out.track = track;
    out.context = context;
    out.sum = sum.Value();
}

// The sum of what the project's file stores. Without `objects` the objects and curves of a track
// are summed again only when the track is new here or among the noted tracks whose objects may
// have changed.
uint32_t ComputeSum(ProjektInfo* project, Noted* noted, bool objects)
{
    Sum sum;
    sum.Add(GroupSum(noted ? &noted->own : nullptr, [project](auto& records) {
        records.Add(project->pi_Kind);
        EmitHeaderRecords(project, records);
        EmitRangeRecords(project, records);
        EmitMarkerRecords(project, records);
        EmitProjectRecord(project, records);
        for (const char* text : project->pi_InfoTexts)
            records.Text(text);
    }));
    if (project->pi_Kind != PK_VIP) {
        sum.Add(noted ? noted->generation : 0u);
        return sum.Value();
    }
    const uint32_t waves = WaveContext();
    std::vector<TrackSums> scratch;
    std::vector<TrackSums>& tracks = noted ? noted->tracks : scratch;
    size_t i = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        if (i >= tracks.size())
            tracks.emplace_back();
        TrackSums& t = tracks[i++];
        sum.Add(GroupSum(noted ? &t.settings : nullptr,
                         [project, track](auto& records) { EmitTrackRecords(project, track, records); }));
        if (objects || t.track != track
            || (noted && std::find(noted->objectTracks.begin(), noted->objectTracks.end(), track)
                             != noted->objectTracks.end()))
            SumTrackObjects(track, t, TrackContext(track, waves));
        sum.Add(t.sum);
    }
    tracks.resize(i);
    // The file list: every wave project an object plays, in the order a save lists them.
    if (SysBase)
        for (ProjektInfo* wave : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
            const bool used = std::any_of(tracks.begin(), tracks.end(), [&](const TrackSums& t) {
                return std::find(t.waves.begin(), t.waves.end(), wave) != t.waves.end();
            });
            if (used)
                EmitFileRecord(wave, sum);
        }
    sum.Add(GroupSum(noted ? &noted->master : nullptr, [project](auto& records) { EmitMasterRecords(project, records); }));
    return sum.Value();
}

bool Marked(const ProjektInfo* project)
{
    return (project->pi_Kind == PK_VIP || project->pi_Kind == PK_WAVE) && !(project->pi_TempFlags & TMP_TEMPORARY);
}

void SetCounter(ProjektInfo* project, int32_t counter)
{
    const bool before = project->pi_Changes != 0;
    project->pi_Changes = counter;
    if (before != (counter != 0))
        ProjektViews().TitleChanged(project);
}

void Compare(ProjektInfo* project, bool objects)
{
    Noted& n = gNoted[project];
    const uint32_t sum = ComputeSum(project, &n, objects || !n.known);
    n.maybe = n.objectsMaybe = false;
    n.objectTracks.clear();
    if (!n.known) {
        n.known = true;
        n.hasSaved = project->pi_Changes == 0;
        n.saved = n.last = sum;
        n.lastCounter = project->pi_Changes;
        return;
    }
    int32_t counter = project->pi_Changes;
    if (n.hasSaved && sum == n.saved) {
        counter = 0;
    } else {
        if (sum != n.last && counter == n.lastCounter)
            ++counter;
        counter = std::max(counter, 1);
    }
    // A road that raised the counter itself left the title without its " *": the title follows
    // the mark as the last comparison left it, too.
    if ((n.lastCounter != 0) != (counter != 0) && (project->pi_Changes != 0) == (counter != 0))
        ProjektViews().TitleChanged(project);
    SetCounter(project, counter);
    n.last = sum;
    n.lastCounter = counter;
}

} // namespace

void MarkStoredChanges(ProjektInfo* project)
{
    if (project && Marked(project))
        Compare(project, true);
}

void MarkStoredChanges()
{
    if (!SysBase || !gComparing)
        return;
    const bool all = gAllMaybe;
    const bool allObjects = gAllObjectsMaybe;
    gAllMaybe = gAllObjectsMaybe = false;
    for (ListHeader* list : {&SysBase->sb_Projekts, &SysBase->sb_PLProjekts})
        for (ProjektInfo* p : ListItems<ProjektInfo>(*list)) {
            if (!Marked(p))
                continue;
            auto it = gNoted.find(p);
            if (it == gNoted.end() || !it->second.known)
                Compare(p, true);
            else if (all || it->second.maybe)
                Compare(p, allObjects || it->second.objectsMaybe);
        }
}

void NoteMaybeChanged(ProjektInfo* project, bool objects)
{
    if (!project) {
        gAllMaybe = true;
        gAllObjectsMaybe |= objects;
        return;
    }
    auto it = gNoted.find(project);
    if (it == gNoted.end())
        return;  // met for the first time at the next comparison
    it->second.maybe = true;
    it->second.objectsMaybe |= objects;
}

void NoteTrackMaybeChanged(ProjektInfo* project, const SampleInfo* track, bool objects)
{
    auto it = gNoted.find(project);
    if (it == gNoted.end() || !track)
        return;  // met for the first time at the next comparison
    Noted& n = it->second;
    n.maybe = true;
    if (objects && !n.objectsMaybe && std::find(n.objectTracks.begin(), n.objectTracks.end(), track) == n.objectTracks.end())
        n.objectTracks.push_back(track);
}

void NoteSavedState(ProjektInfo* project)
{
    if (!project || !Marked(project))
        return;
    Noted& n = gNoted[project];
    const uint32_t sum = ComputeSum(project, &n, true);
    // The title shows the mark the last comparison left (a sample write raises the counter
    // without telling it): it is told only when that was a mark.
    const bool shown = n.known ? n.lastCounter != 0 : project->pi_Changes != 0;
    n.known = n.hasSaved = true;
    n.writeFailed = false;
    n.saved = n.last = sum;
    n.maybe = n.objectsMaybe = false;
    n.objectTracks.clear();
    n.lastCounter = 0;
    project->pi_Changes = 0;
    if (shown)
        ProjektViews().TitleChanged(project);
}

void NoteReadState(ProjektInfo* project)
{
    if (project && project->pi_Changes)
        MarkUnsaved(project);
    else
        NoteSavedState(project);
}

void MarkUnsaved(ProjektInfo* project)
{
    if (!project || !Marked(project))
        return;
    Noted& n = gNoted[project];
    n.last = ComputeSum(project, &n, true);
    n.known = true;
    n.hasSaved = false;
    n.maybe = n.objectsMaybe = false;
    n.objectTracks.clear();
    SetCounter(project, std::max(project->pi_Changes, 1));
    n.lastCounter = project->pi_Changes;
}

void NoteSampleWrite(ProjektInfo* project)
{
    if (!project || !Marked(project))
        return;
    // The state before the write is the one a first comparison notes.
    if (!gNoted[project].known)
        Compare(project, true);
    Noted& n = gNoted[project];
    n.generation = ++gLastGeneration;
    n.maybe = true;
    // The write's step tells the window; a comparison that finds the title behind tells it too.
    if (project->pi_Changes == 0)
        project->pi_Changes = 1;
}

uint32_t SampleGeneration(const ProjektInfo* project)
{
    auto it = gNoted.find(project);
    return it == gNoted.end() ? 0 : it->second.generation;
}

void SetSampleGeneration(ProjektInfo* project, uint32_t generation)
{
    if (!project || !Marked(project))
        return;
    Noted& n = gNoted[project];
    n.generation = generation;
    n.maybe = true;
}

uint32_t StoredStateSum(ProjektInfo* project)
{
    if (!project)
        return 0;
    auto it = gNoted.find(project);
    return ComputeSum(project, it == gNoted.end() ? nullptr : &it->second, true);
}

int64_t StoredObjectsRead()
{
    return gObjectsRead;
}

void SetStoredChangeComparison(bool on)
{
    gComparing = on;
}

void NoteFailedWrite(ProjektInfo* project)
{
    if (!project)
        return;
    const uint32_t sum = StoredStateSum(project);
    Noted& n = gNoted[project];
    n.writeFailed = true;
    n.failedSum = sum;
}

bool FailedWriteTold(const ProjektInfo* project, bool* unchanged)
{
    const auto it = gNoted.find(project);
    const bool told = it != gNoted.end() && it->second.writeFailed;
    if (unchanged)
        *unchanged = told && StoredStateSum(const_cast<ProjektInfo*>(project)) == it->second.failedSum;
    return told;
}

void ForgetStoredState(const ProjektInfo* project)
{
    gNoted.erase(project);
}
