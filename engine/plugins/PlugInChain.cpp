// Effect chains: records, plug-in row, formats, running, real-time processing.

#include "engine/plugins/PlugInChain.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayCycle.h"
#include "platform/Lv2Host.h"
#include "platform/StringTable.h"
#include "store/Lists.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"

// Runs rows of LV2 plug-ins over audio blocks and keeps each row's format, play states and
// settings. A chain holds its plug-ins in order; ReconnectChain decides which of them take part,
// and RunPlugIns passes the planar work buffers through those. The mix enters through
// ProcessChainLane, which starts a stopped chain by itself. Edits to mute and solo pause the
// chain, reconnect the row and resume. Format changes rebuild the row through a snapshot, and
// DxHost registers chains and snapshots so that freeing one can clear pointers to it held
// elsewhere.
int32_t ChainsStarted = 0;

namespace {

// Borrowed pointer that may be null; RestoreChainSnapshot tests it before it reopens a property
// window.
DxWindowHost* WindowHost = nullptr;

// The frames the work buffers hold at least: one offline block.
constexpr int32_t kMinWorkFrames = 8192;

// Clears both pointers and the count together, because cf_Instances tells the other functions how
// many entries of cf_Instance may be used.
void ReleaseInstances(DxChainFilter* f)
{
    for (int k = 0; k < 2; ++k) {
        Lv2FreeInstance(f->cf_Instance[k]);
        f->cf_Instance[k] = nullptr;
    }
    f->cf_Instances = 0;
}

// How many instances a plug-in of ins/outs audio ports needs on a chain of `channels`; 0 when it
// fits neither way.
int32_t InstancesFor(int32_t ins, int32_t outs, int32_t channels)
{
    // A plug-in that matches the chain runs as one instance: 2 in and 2 out on a stereo chain, or
    // 1 and 1 on a mono chain.
    if (ins == channels && outs == channels)
        return 1;
    // A mono plug-in on a stereo chain gets one instance per channel. Other shapes, such as 1 in
    // and 2 out on stereo or 2 and 2 on mono, fall through to 0.
    if (ins == 1 && outs == 1 && channels == 2)
        return 2;
    return 0;
}

// Makes the filter's instances for the chain's format; false when the plug-in did not
// instantiate (its instances are then none). A type conflict is not a failure here.
bool MakeInstances(DxChain* chain, DxChainFilter* f, const std::string& uri)
{
    ReleaseInstances(f);
    Lv2Instance* first = Lv2Instantiate(uri, chain->dc_Format.wf_Rate > 0 ? chain->dc_Format.wf_Rate : 44100);
    if (!first)
        return false;
    const Lv2PlugInDesc& d = Lv2InstanceDesc(first);
    // The port counts are kept on the filter so that ReconnectChain can test the fit again without
    // asking the plug-in. A 2-in, 2-out plug-in on a mono chain leaves here with one instance
    // although InstancesFor gives 0, and that mismatch is what gets it removed later.
    f->cf_Ins = d.AudioIns;
    f->cf_Outs = d.AudioOuts;
    f->cf_Instance[0] = first;
    f->cf_Instances = 1;
    if (InstancesFor(f->cf_Ins, f->cf_Outs, chain->dc_Format.wf_Channels) == 2) {
        f->cf_Instance[1] = Lv2Instantiate(uri, chain->dc_Format.wf_Rate > 0 ? chain->dc_Format.wf_Rate : 44100);
        if (!f->cf_Instance[1]) {
            // Both channels must be processed alike, so failing to make the second instance gives
            // up the first one too.
            ReleaseInstances(f);
            return false;
        }
        f->cf_Instances = 2;
    }
    return true;
}

// Lookup results below 2 count as not found and give an empty string, which callers take as a
// plug-in that is not available. A result of 5 reads the URI with number 4.
std::string UriOfClsid(const uint8_t clsid[16])
{
    const int32_t v = FindPlugInByClsid(clsid);
    return v >= 2 ? GetPlugInUri(v - 1) : std::string();
}

// The persisted state of a plug-in: the first instance's image, and for a mono plug-in on a
// stereo chain the second instance's image right behind it (each channel may have been set
// apart). A reader that knows only one image takes the first for both channels.
std::vector<uint8_t> FilterState(DxChainFilter* f)
{
    // Needs at least one instance. InsertPlugInUri calls this only after MakeInstances succeeded,
    // and the functions that save or snapshot a chain skip filters without instances.
    std::vector<uint8_t> state = Lv2SaveState(f->cf_Instance[0]);
    if (f->cf_Instances == 2) {
        const std::vector<uint8_t> second = Lv2SaveState(f->cf_Instance[1]);
        state.insert(state.end(), second.begin(), second.end());
    }
    return state;
}

// Gives the stored state to every instance: the second takes the image behind the first when
// there is one; a state written with one image (or zeros behind it) goes to both.
bool LoadFilterState(DxChainFilter* f, const uint8_t* bytes, size_t size)
{
    // With no instance there is nothing to set, and this counts as success.
    if (f->cf_Instances == 0)
        return true;
    // The length of the first image is found from the bytes themselves, since the stored size
    // covers both images and any padding behind them.
    const size_t first = Lv2StateLength(bytes, size);
    if (first == 0 || !Lv2LoadState(f->cf_Instance[0], bytes, first))
        return false;
    if (f->cf_Instances < 2)
        return true;
    const size_t second = Lv2StateLength(bytes + first, size - first);
    if (second > 0)
        return Lv2LoadState(f->cf_Instance[1], bytes + first, second);
    return Lv2LoadState(f->cf_Instance[1], bytes, first);
}

// Reads the placement while the window still exists, so that a later snapshot can carry it. The
// filter's pointer is cleared before Close, so whatever Close sets off finds no window on this
// filter.
void ClosePropertyWindow(DxChainFilter* f)
{
    if (DxPropertyWindow* w = f->cf_PropertyWindow) {
        f->cf_Placement = w->Placement();
        f->cf_HasPlacement = true;
        f->cf_PropertyWindow = nullptr;
        w->Close();
    }
}

// Keeps cf_Position equal to the index in dc_PlugIns. It has to run after each insert or erase,
// because callers pass cf_Position back as a position.
void Renumber(DxChain* chain)
{
    for (size_t k = 0; k < chain->dc_PlugIns.size(); ++k)
        chain->dc_PlugIns[k]->cf_Position = static_cast<int32_t>(k);
}

// Sizes the planar buffers from the format, so it must follow SetChainWaveFormat. For stereo float
// with 65544 bytes and 8 bytes per frame this gives 65544 / 8 + 1 = 8194 frames; small real-time
// buffers are raised to 8192. The lower limit of 1 on the block size prevents a division by zero.
void AllocateWork(DxChain* chain)
{
    const int32_t align = std::max<int32_t>(chain->dc_Format.wf_BlockAlign, 1);
    chain->dc_WorkFrames = std::max(kMinWorkFrames, chain->dc_BufferBytes / align + 1);
    // Four planes: two for the input pair and two for the output pair that RunPlugIns alternates
    // between.
    chain->dc_Work.assign(static_cast<size_t>(4) * chain->dc_WorkFrames, 0.0f);
}

// The plug-ins on planes of `frames` (at most dc_WorkFrames) frames; the result is in the planes
// that *out points at on return. No allocation.
float* RunPlugIns(DxChain* chain, int32_t frames)
{
    const int32_t wf = chain->dc_WorkFrames;
    float* a = chain->dc_Work.data();
    float* b = a + 2 * static_cast<size_t>(wf);
    for (DxChainFilter* f : chain->dc_PlugIns) {
        // A muted plug-in is not connected, so it is passed over without a swap and the next one
        // reads the same planes.
        if (!f->cf_Connected || f->cf_Instances == 0)
            continue;
        if (f->cf_Instances == 2) {
            // Each channel has its own instance, so filter histories and delay lines of left and
            // right stay apart.
            for (int c = 0; c < 2; ++c) {
                const float* in[1] = {a + c * static_cast<size_t>(wf)};
                float* out[1] = {b + c * static_cast<size_t>(wf)};
                Lv2Run(f->cf_Instance[c], in, out, static_cast<uint32_t>(frames));
            }
        } else {
            // A mono plug-in on a mono chain has one port each way, so only the first pointer of
            // each pair matters to it.
            const float* in[2] = {a, a + wf};
            float* out[2] = {b, b + wf};
            Lv2Run(f->cf_Instance[0], in, out, static_cast<uint32_t>(frames));
        }
        // The output just written becomes the next input. After one connected plug-in the result
        // lies in the second pair, after two it is back in the first, which is why callers must
        // use the returned pointer and not dc_Work.
        std::swap(a, b);
    }
    return a;
}

} // namespace

void SetDxWindowHost(DxWindowHost* host)
{
    WindowHost = host;
}

DxWindowHost* GetDxWindowHost()
{
    return WindowHost;
}

// Gives null for a null chain or a position outside the row. The chain keeps ownership, and the
// pointer is valid only until that plug-in is removed or the row is rebuilt.
DxChainFilter* ChainPlugIn(DxChain* chain, int32_t position)
{
    if (!chain || position < 0 || static_cast<size_t>(position) >= chain->dc_PlugIns.size())
        return nullptr;
    return chain->dc_PlugIns[position];
}

int32_t ChainPlugInCount(const DxChain* chain)
{
    return chain ? static_cast<int32_t>(chain->dc_PlugIns.size()) : 0;
}

// Formats ------------------------------------------------------------------------------------

namespace {

// Looks for the track whose chain slot is this chain's slot; the address of the slot is compared,
// so it works while the chain is still being created. Failing that, the first track's channels are
// used, and 2 when there is no project or no track.
int32_t OwnerTrackChannels(DxChain* chain)
{
    ProjektInfo* p = chain->dc_Project;
    if (!p)
        return 2;
    int32_t first = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(p->pi_Samples)) {
        const int32_t c = track->si_Channels > 1 ? 2 : 1;
        if (!first)
            first = c;
        // The chain runs on its own track's signal, so it takes that track's channels (a VIP may
        // mix mono and stereo tracks).
        if (track->si_MixTrack && &track->si_MixTrack->mt_Chain == chain->dc_Slot)
            return c;
    }
    return first ? first : 2;
}

// Derives the dependent fields from tag, channels and rate, so that they can't disagree. Tag 3 is
// 32-bit float, other tags give 16-bit. Stereo float at 44100 has a block size of 2 * 32 / 8 = 8
// bytes and 352800 bytes per second.
void SetChainWaveFormat(DxChain* chain, int16_t tag, int16_t channels, int32_t rate, int32_t bytes)
{
    DxWaveFormat& w = chain->dc_Format;
    w.wf_Tag = tag;
    w.wf_Channels = channels;
    w.wf_Rate = rate;
    w.wf_Bits = tag == 3 ? 32 : 16;
    // Recorded in the same 1 or 2 coding that CurrentPrecision returns, so RefreshChainFormat can
    // compare the two directly.
    chain->dc_PrecisionSeen = tag == 3 ? 2 : 1;
    w.wf_BlockAlign = static_cast<int16_t>(channels * w.wf_Bits / 8);
    // Multiplied in 64 bits and then limited, because a very high rate could overflow 32 bits.
    w.wf_AvgBytes = int32_t(std::clamp<int64_t>(int64_t(rate) * w.wf_BlockAlign, 0, INT32_MAX));
    w.wf_Extra = 0;
    chain->dc_BufferBytes = bytes;
}

// Returns 2 for float and 1 for 16-bit. The defaults differ: a real-time chain is 16-bit unless
// OutputResolution is 2, while an offline chain is float unless InternalPrecision is 1.
int32_t CurrentPrecision(const DxChain* chain)
{
    // Real-time chains take the samples in the form the mix runs in.
    if (chain->dc_Mode == DX_REALTIME)
        return OutputResolution == 2 ? 2 : 1;
    return InternalPrecision == 1 ? 1 : 2;
}

SampleInfo* FirstRecord(ProjektInfo* p)
{
    if (p)
        for (SampleInfo* r : ListItems<SampleInfo>(p->pi_Samples))
            return r;
    return nullptr;
}

// The wave project an offline chain processes: the project itself, or for a VIP the source of
// its first selected object (none without one).
ProjektInfo* OfflineSource(ProjektInfo* p)
{
    if (!p || p->pi_Kind != PK_VIP)
        return p;
    // Searches track by track, so a selected object on an upper track wins over an earlier one on
    // a lower track. Selected objects without a project are passed over.
    for (SampleInfo* track : ListItems<SampleInfo>(p->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            if ((o->pl_ObjFlags & OBJ_SELECTED) && o->pl_Projekt)
                return o->pl_Projekt;
    return nullptr;
}

} // namespace

// Sets format, buffer size and work buffers from the project and the settings. It doesn't touch
// the plug-ins, so a caller that changes the channels of a filled row has to rebuild the row, as
// RefreshChainFormat does.
void ComputeChainFormat(DxChain* chain)
{
    // Remembers the setting this format was made for; RefreshChainFormat compares it to notice a
    // change.
    chain->dc_BufferSeen = Settings.StudioBuffer;
    const int32_t precision = CurrentPrecision(chain);
    const int32_t rate = chain->dc_Project && chain->dc_Project->pi_SampleRate > 0 ? chain->dc_Project->pi_SampleRate
                                                                                    : 44100;
    if (chain->dc_Mode == DX_REALTIME) {
        const int16_t channels = static_cast<int16_t>(chain->dc_OwnerKind == DX_OWNER_TRACK ? OwnerTrackChannels(chain) : 2);
        // At least 1, so the byte counts below stay positive.
        const int32_t sb = std::max<int32_t>(Settings.StudioBuffer, 1);
        // On a stereo chain both sizes come to 2 * sb + 1 frames. With a studio buffer of 1024,
        // float gives 16392 bytes at 8 per frame and 16-bit gives 8196 bytes at 4 per frame, 2049
        // frames each.
        if (precision == 2)
            SetChainWaveFormat(chain, 3, channels, rate, 16 * sb + 8);
        else
            SetChainWaveFormat(chain, 1, channels, rate, 8 * sb + 4);
    } else {
        ProjektInfo* source = OfflineSource(chain->dc_Project);
        SampleInfo* first = FirstRecord(source);
        int32_t records = 0;
        if (source)
            for (SampleInfo* r : ListItems<SampleInfo>(source->pi_Samples)) {
                (void)r;
                ++records;
            }
        // Exactly two records make a stereo chain whatever their own channel counts; otherwise the
        // first record decides, and without a source the chain is mono.
        const int16_t channels = static_cast<int16_t>(records == 2 ? 2 : (first && first->si_Channels > 1 ? 2 : 1));
        const int32_t bytesPerSample = first ? first->si_BytesPerSample : 2;
        chain->dc_SourceBits = static_cast<int16_t>(8 * bytesPerSample);
        if (precision == 2)
            SetChainWaveFormat(chain, 3, channels, rate, 65544);
        else
            SetChainWaveFormat(chain, 1, channels, rate, 32772);
        // True when source and chain differ in sample form: 2-byte samples on a float chain, or
        // 4-byte samples on a 16-bit chain. Four bytes on a float chain need no conversion.
        chain->dc_Convert = (bytesPerSample != 4 && precision == 2) || (bytesPerSample == 4 && precision == 1);
    }
    AllocateWork(chain);
}

// Compares what the chain was built for with the current precision, buffer setting and track
// channels, and returns without any work when they agree. Otherwise the row is torn down and made
// again, so filter pointers fetched before a rebuild are no longer valid.
void RefreshChainFormat(DxChain* chain)
{
    if (!chain)
        return;
    // A track chain also follows its track's channels (a track converted between mono and
    // stereo since the chain was made).
    const bool channelsKept = chain->dc_Mode != DX_REALTIME || chain->dc_OwnerKind != DX_OWNER_TRACK ||
                              chain->dc_Format.wf_Channels == OwnerTrackChannels(chain);
    if (chain->dc_PrecisionSeen == CurrentPrecision(chain) && chain->dc_BufferSeen == Settings.StudioBuffer &&
        channelsKept)
        return;
    // Rebuild for the new format: the plug-ins come back through a snapshot with their settings.
    TakeChainSnapshot(chain);
    const int16_t oldChannels = chain->dc_Format.wf_Channels;
    // Must come before the restore: it updates the values compared above. Restoring a muted or
    // soloed plug-in pauses the chain and so enters this function again, which then finds nothing
    // changed and returns.
    ComputeChainFormat(chain);
    // An empty row with the same channel count needs only the new format and work buffers, which
    // are already in place.
    if (chain->dc_PlugIns.empty() && oldChannels == chain->dc_Format.wf_Channels)
        return;
    // The settings travel through the host's second slot, so its previous content is replaced. The
    // instances are bound to the old rate and channel count, hence the removal before the restore.
    StoreHostSnapshot(chain, 2);
    RemoveAllPlugIns(chain);
    RestoreHostSnapshot(chain, 2);
}

// Creation and destruction ---------------------------------------------------------------------

DxChain* CreateEffectChain(DxChain** slot, ProjektInfo* project, int32_t mode, int32_t ownerKind)
{
    auto* chain = new DxChain{};
    chain->dc_Mode = mode;
    chain->dc_OwnerKind = ownerKind;
    chain->dc_Slot = slot;
    chain->dc_Project = project;
    chain->dc_MenuValue = 1;
    chain->dc_SoloMode = 1;
    chain->dc_StateTotal = 128;
    DxLog("Filtergraph CoGetClassObject");
    DxLogCode(1, 0);
    DxLog("Filtergraph instanciation");
    DxLogCode(1, 0);
    // Comes after mode, owner kind, slot and project are set, since the format is computed from
    // them.
    ComputeChainFormat(chain);
    // The slot may be null. A chain already in it is not destroyed here but simply overwritten.
    if (slot)
        *slot = chain;
    // Registered so that host-wide walks reach it, such as the one in FreeChainSnapshot;
    // DestroyEffectChain takes it out again.
    DxHost.Chains.push_back(chain);
    return chain;
}

// Takes the chain out of the registry and out of its owner's slot first, so that nothing called
// during the teardown can find it there. Does nothing for an empty slot, so a second call is
// harmless.
void DestroyEffectChain(DxChain** slot, int closeWindow)
{
    if (!slot || !*slot)
        return;
    DxChain* chain = *slot;
    auto& reg = DxHost.Chains;
    reg.erase(std::remove(reg.begin(), reg.end(), chain), reg.end());
    *slot = nullptr;
    if (chain->dc_Running)
        StopEffectChain(chain);
    // Goes through RemovePlugIn, which closes property windows and frees instances; deleting the
    // chain alone would leave them behind.
    RemoveAllPlugIns(chain);
    // A window must never keep a destroyed chain: with close window set it closes, otherwise it
    // is told to let go of the chain all the same.
    if (DxChainWindow* w = chain->dc_Window) {
        // Cleared before the window is told, so the chain no longer refers to it while it reacts.
        chain->dc_Window = nullptr;
        (void)closeWindow;
        w->ChainDestroyed();
    }
    // Also clears host slots that point to the same snapshot. Must precede the delete, because the
    // slot passed is a member of the chain.
    FreeChainSnapshot(&chain->dc_Snapshot);
    delete chain;
}

// The plug-in row ------------------------------------------------------------------------------

namespace {

int InsertPlugInUri(DxChain* chain, int32_t after, const char* name, const uint8_t clsid[16], const std::string& uri,
                    DxChainFilter** made)
{
    // Builds the filter completely before touching the row, so a plug-in that can't be made leaves
    // the chain as it was. Returns 0 when the row connected without a removal and 1 otherwise.
    auto* f = new DxChainFilter{};
    std::snprintf(f->cf_Name, sizeof f->cf_Name, "%s", name);
    std::memcpy(f->cf_Clsid, clsid, 16);
    f->cf_Position = after + 1;
    f->cf_Owner = chain;
    f->cf_PlayState = DX_PLAYING;
    f->cf_PageCount = f->cf_CurrentPage = 1;
    DxLog("filter CoGetClassObject");
    DxLogCode(!uri.empty(), 0);
    DxLog("filter instanciation");
    const bool ok = !uri.empty() && MakeInstances(chain, f, uri);
    DxLogCode(ok, ok ? 0 : 1);
    if (!ok) {
        DxError("Error instanciating the new filter!");
        delete f;
        return 1;
    }
    DxLog("add filter to graf");
    DxLogResult(1);
    // In a filled row, after must name an existing plug-in: with three of them, 2 appends and -1
    // is refused. In an empty row the value is not used and the plug-in lands at 0.
    if (!chain->dc_PlugIns.empty() && (after < 0 || static_cast<size_t>(after) >= chain->dc_PlugIns.size())) {
        ReleaseInstances(f);
        delete f;
        return 1;
    }
    // The size at entry is the least that SaveEffectChain writes for this plug-in. It is also
    // added to the running total, from which RemovePlugIn takes it off again.
    f->cf_StateSize = FilterState(f).size();
    chain->dc_StateTotal += f->cf_StateSize + 200;
    // While another plug-in is soloed a newcomer must stay silent, so it starts muted.
    if (chain->dc_SoloMode == 2)
        f->cf_PlayState = DX_MUTED;
    const size_t at = chain->dc_PlugIns.empty() ? 0 : static_cast<size_t>(after) + 1;
    chain->dc_PlugIns.insert(chain->dc_PlugIns.begin() + static_cast<std::ptrdiff_t>(at), f);
    Renumber(chain);
    // Handed out before the reconnect, which may delete this very filter. A caller may use the
    // pointer only when the return value is 0.
    if (made)
        *made = f;
    return ReconnectChain(chain);
}

} // namespace

int InsertPlugIn(DxChain* chain, int32_t after, int32_t index)
{
    if (!chain)
        return 1;
    char name[128] = {};
    uint8_t clsid[16] = {};
    // The index counts from 0 here, while the lookups of name, class id and URI take it one
    // higher.
    if (!GetPlugInName(index + 1, name, sizeof name) || !GetPlugInClsid(index + 1, clsid)) {
        DxError("Error instanciating the new filter!");
        return 1;
    }
    return InsertPlugInUri(chain, after, name, clsid, GetPlugInUri(index + 1), nullptr);
}

// Returns -1 for an invalid position and 0 otherwise. Loops that remove several plug-ins pass 0
// for reconnect and reconnect once at the end; ReconnectChain passes 0 as well, since it would
// otherwise call itself.
int RemovePlugIn(DxChain* chain, int32_t position, int reconnect)
{
    DxChainFilter* f = ChainPlugIn(chain, position);
    if (!f) {
        DxError("Invalid Index!");
        return -1;
    }
    // The total is unsigned, so no more than it holds is subtracted; otherwise it would wrap to a
    // huge value.
    chain->dc_StateTotal -= std::min<uint64_t>(f->cf_StateSize, chain->dc_StateTotal);
    // Before the instances go, so that no open window is left showing a plug-in that has been
    // freed.
    ClosePropertyWindow(f);
    // Without its soloed plug-in the chain leaves solo mode, so plug-ins inserted later start
    // playing and not muted.
    if (f->cf_PlayState == DX_SOLO)
        chain->dc_SoloMode = 1;
    ReleaseInstances(f);
    chain->dc_PlugIns.erase(chain->dc_PlugIns.begin() + position);
    Renumber(chain);
    delete f;
    if (reconnect)
        ReconnectChain(chain);
    return 0;
}

void RemoveAllPlugIns(DxChain* chain)
{
    // From the back, so no remaining plug-in has to move.
    while (chain && !chain->dc_PlugIns.empty())
        RemovePlugIn(chain, static_cast<int32_t>(chain->dc_PlugIns.size()) - 1, 0);
    if (chain)
        ReconnectChain(chain);
}

// Decides anew for each plug-in whether RunPlugIns uses it. Has to follow each change to the row,
// the play states or the channels. Returns 1 when at least one plug-in was removed.
int ReconnectChain(DxChain* chain)
{
    // One pass over the row: a plug-in that does not fit the chain's channels is removed where it
    // stands, so the walk ends after at most as many steps as there are plug-ins.
    int removed = 0;
    for (size_t k = 0; k < chain->dc_PlugIns.size();) {
        DxChainFilter* f = chain->dc_PlugIns[k];
        f->cf_Connected = false;
        // Tested before the fit, so a muted plug-in of the wrong shape stays in the row and is
        // judged only when it is to play again.
        if (f->cf_PlayState == DX_MUTED) {
            ++k;
            continue;
        }
        if (InstancesFor(f->cf_Ins, f->cf_Outs, chain->dc_Format.wf_Channels) != f->cf_Instances ||
            f->cf_Instances == 0) {
            DxError("Type conflict! The causing Plug-In will be removed!");
            RemovePlugIn(chain, static_cast<int32_t>(k), 0);
            removed = 1;
            // The position stays, because the erase moved the next plug-in into it.
            continue;
        }
        f->cf_Connected = true;
        ++k;
    }
    return removed;
}

// Switches solo on or off for one plug-in. Earlier mutes are not remembered: switching solo on
// mutes all others, and switching it off sets the whole row to playing.
void SoloPlugIn(DxChain* chain, int32_t position)
{
    DxChainFilter* f = ChainPlugIn(chain, position);
    if (!f)
        return;
    const int paused = PauseEffectChain(chain);
    if (f->cf_PlayState == DX_SOLO) {
        for (DxChainFilter* g : chain->dc_PlugIns)
            g->cf_PlayState = DX_PLAYING;
        chain->dc_SoloMode = 1;
    } else {
        for (DxChainFilter* g : chain->dc_PlugIns)
            g->cf_PlayState = g == f ? DX_SOLO : DX_MUTED;
        chain->dc_SoloMode = 2;
    }
    ReconnectChain(chain);
    (void)paused;
    ResumeEffectChain(chain);
}

void MutePlugIn(DxChain* chain, int32_t position)
{
    DxChainFilter* f = ChainPlugIn(chain, position);
    if (!f)
        return;
    // During solo the others are muted by the solo itself, so only the soloed plug-in can be
    // changed here.
    if (chain->dc_SoloMode == 2 && f->cf_PlayState != DX_SOLO)
        return;
    PauseEffectChain(chain);
    f->cf_PlayState = f->cf_PlayState == DX_MUTED ? DX_PLAYING : DX_MUTED;
    // Muting the soloed plug-in ends solo mode.
    chain->dc_SoloMode = 1;
    ReconnectChain(chain);
    ResumeEffectChain(chain);
}

// Passes on to functions that toggle, so it doesn't set an absolute state: outside solo mode
// DX_MUTED on a muted plug-in makes it play. Any other state, including DX_PLAYING, has no effect.
void SetPlugInPlayState(DxChain* chain, int32_t position, int32_t state)
{
    if (state == DX_MUTED)
        MutePlugIn(chain, position);
    else if (state == DX_SOLO)
        SoloPlugIn(chain, position);
}

// Running ----------------------------------------------------------------------------------------

int RunEffectChain(DxChain* chain)
{
    // A paused chain refuses to start and returns 1; ResumeEffectChain is the way out of a pause.
    if (!chain || chain->dc_Paused)
        return 1;
    DxLog("run filter graf");
    // Starts from a reset, so that tails and histories of the last run don't sound at the new
    // start. Muted plug-ins are reset too.
    for (DxChainFilter* f : chain->dc_PlugIns)
        for (int k = 0; k < f->cf_Instances; ++k)
            Lv2Reset(f->cf_Instance[k]);
    chain->dc_Running = 1;
    if (chain->dc_Mode == DX_REALTIME) {
        // The priming delivery: 1000 bytes of silence pass the plug-ins and reach no destination.
        const int32_t frames = std::min(1000 / std::max<int32_t>(chain->dc_Format.wf_BlockAlign, 1), chain->dc_WorkFrames);
        // Stereo float has 8 bytes per frame, so 1000 bytes are 125 frames; 16-bit stereo gives
        // 250. The limit to dc_WorkFrames keeps the run inside the planes.
        std::fill(chain->dc_Work.begin(), chain->dc_Work.end(), 0.0f);
        RunPlugIns(chain, frames);
        chain->dc_Expected = 1000;
        chain->dc_Sync = 1;
    }
    DxLogCode(1, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(chain)));
    return 0;
}

// Only clears the running flag. Plug-ins, instances and buffers stay, and a later ProcessChainLane
// call on a chain that is not paused starts it again.
void StopEffectChain(DxChain* chain)
{
    if (!chain)
        return;
    DxLog("stop filter graf");
    chain->dc_Running = 0;
    DxLogCode(1, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(chain)));
}

int PauseEffectChain(DxChain* chain)
{
    if (!chain)
        return 0;
    // The pause mark is set only on a chain that was running, so the matching resume doesn't start
    // one that stood still before.
    if (chain->dc_Running) {
        StopEffectChain(chain);
        chain->dc_Paused = 1;
    }
    // The chain stands still at this point, so its row may be rebuilt if the settings changed.
    RefreshChainFormat(chain);
    return 1;
}

void ResumeEffectChain(DxChain* chain)
{
    if (!chain || !chain->dc_Paused)
        return;
    // Cleared first, because RunEffectChain turns away a paused chain. An offline chain only loses
    // the mark and isn't started here.
    chain->dc_Paused = 0;
    if (chain->dc_Mode == DX_OFFLINE)
        return;
    RunEffectChain(chain);
}

int CopyEffectChain(ProjektInfo* project, DxChain* source, DxChain** target)
{
    if (!source || !target)
        return 0;
    // For a source with plug-ins this renews its own snapshot. SnapshotChain copies an existing
    // snapshot and doesn't read the row, so without this step older settings would be copied.
    TakeChainSnapshot(source);
    StoreHostSnapshot(source, 2);
    for (DxChain* c : DxHost.Chains)
        if (c->dc_Window)
            c->dc_Window->EnablePaste(DxHost.Slot1 != nullptr);
    // An empty target slot gets a new real-time track chain; an existing chain is kept, and only
    // its plug-ins are replaced.
    if (!*target)
        CreateEffectChain(target, project, DX_REALTIME, DX_OWNER_TRACK);
    PauseEffectChain(*target);
    RemoveAllPlugIns(*target);
    RestoreHostSnapshot(*target, 2);
    ResumeEffectChain(*target);
    return 1;
}

void DeleteTrackChain(SampleInfo* track)
{
    MixTrack* mt = GetMixTrackPtr(track);
    if (!mt || !mt->mt_Chain)
        return;
    // Hands over the address of the slot, not the chain, so the track's pointer is null
    // afterwards.
    PauseEffectChain(mt->mt_Chain);
    DestroyEffectChain(&mt->mt_Chain, 1);
}

// Processing ------------------------------------------------------------------------------------

void ProcessChainFloats(DxChain* chain, float* interleaved, int32_t frames)
{
    if (!chain || frames <= 0)
        return;
    const int32_t channels = chain->dc_Format.wf_Channels;
    const int32_t wf = chain->dc_WorkFrames;
    // Works in place on interleaved samples whose channel count must equal the chain's format.
    // Blocks longer than the planes are split: 20000 frames with 8192 work frames run as 8192,
    // 8192 and 3616.
    for (int32_t done = 0; done < frames;) {
        const int32_t n = std::min(frames - done, wf);
        float* a = chain->dc_Work.data();
        float* src = interleaved + static_cast<size_t>(done) * channels;
        for (int c = 0; c < channels; ++c)
            for (int32_t j = 0; j < n; ++j)
                a[c * static_cast<size_t>(wf) + j] = src[j * channels + c];
        // The result may lie in either pair of planes, so it is read from the returned pointer.
        const float* out = RunPlugIns(chain, n);
        for (int c = 0; c < channels; ++c)
            for (int32_t j = 0; j < n; ++j)
                src[j * channels + c] = out[c * static_cast<size_t>(wf) + j];
        done += n;
    }
}

// Plug-ins run one after another, so their latencies add up. The two instances of a mono plug-in
// run side by side and count once. Muted plug-ins add nothing.
int32_t ChainLatency(const DxChain* chain)
{
    if (!chain)
        return 0;
    int64_t frames = 0;
    for (const DxChainFilter* f : chain->dc_PlugIns)
        if (f->cf_Connected && f->cf_Instances > 0)
            frames += Lv2Latency(f->cf_Instance[0]);
    // Summed in 64 bits and capped well below the 32-bit limit, which leaves callers room to add
    // to the result.
    return static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX / 4));
}

// Finds the latency by running a temporary copy of each connected plug-in for one frame, so the
// chain's own instances process nothing for it. It makes and frees instances and is therefore much
// heavier than ChainLatency.
int32_t ProbeChainLatency(const DxChain* chain)
{
    if (!chain)
        return 0;
    const double rate = chain->dc_Format.wf_Rate > 0 ? chain->dc_Format.wf_Rate : 44100;
    int64_t frames = 0;
    for (const DxChainFilter* f : chain->dc_PlugIns) {
        if (!f->cf_Connected || f->cf_Instances <= 0)
            continue;
        Lv2Instance* own = f->cf_Instance[0];
        const Lv2PlugInDesc& desc = Lv2InstanceDesc(own);
        // Without a latency port there is nothing to read, so no copy is made.
        if (desc.LatencyPort < 0)
            continue;
        Lv2Instance* probe = Lv2Instantiate(desc.Uri, rate);
        if (!probe)
            continue;
        const std::vector<uint8_t> state = Lv2SaveState(own);
        // The copy gets the current settings first, since the reported latency can depend on them.
        Lv2LoadState(probe, state.data(), state.size());
        // One float per port is enough for a run of one frame. The minimum of 1 keeps the vectors
        // from being empty for a plug-in without audio ports on that side.
        std::vector<float> silence(size_t(std::max(desc.AudioIns, 1)), 0.0f);
        std::vector<float> sink(size_t(std::max(desc.AudioOuts, 1)), 0.0f);
        std::vector<const float*> in(size_t(desc.AudioIns));
        std::vector<float*> out(size_t(desc.AudioOuts));
        for (size_t k = 0; k < in.size(); ++k)
            in[k] = &silence[k];
        for (size_t k = 0; k < out.size(); ++k)
            out[k] = &sink[k];
        Lv2Run(probe, in.data(), out.data(), 1);
        frames += Lv2Latency(probe);
        Lv2FreeInstance(probe);
    }
    return static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX / 4));
}

namespace {

// The delays AlignProjectChains gives the tracks: per track a ring of `frames` frames of its
// lane's values, read and written where `pos` stands.
struct TrackDelay {
    // Serves only as the key DelayLane searches by; the track is not owned.
    const MixTrack* track;
    // At least 1, as only tracks with less than the largest latency get an entry. The wrap in
    // DelayLane relies on it.
    int32_t frames;
    int32_t channels;
    int32_t pos;
    // Interleaved with d.channels values per frame and filled with zeros, so a track starts with
    // silence for the length of its delay.
    std::vector<float> ring;
};
// One set for the whole program: aligning a project replaces the delays of the one before.
std::vector<TrackDelay> TrackDelays;

// Delays a lane in place by swapping each value with the one stored a full ring earlier. With 3
// frames, the value written at position 0 comes back out three frames later. A track without an
// entry passes unchanged. The position persists between calls, so consecutive blocks join without
// a gap.
template <typename S>
void DelayLane(const MixTrack* track, S* lane, int32_t n, int32_t channels)
{
    for (TrackDelay& d : TrackDelays) {
        if (d.track != track)
            continue;
        // The smaller count protects the ring when the lane has more channels than the track had
        // at alignment.
        const int32_t c = std::min(channels, d.channels);
        for (int32_t j = 0; j < n; ++j) {
            float* slot = d.ring.data() + static_cast<size_t>(d.pos) * d.channels;
            for (int32_t k = 0; k < c; ++k) {
                // The lane holds two values per frame even for a mono track, hence the fixed step
                // of 2.
                S& v = lane[2 * static_cast<size_t>(j) + k];
                const float kept = slot[k];
                // A float holds any 16-bit integer exactly, so the 16-bit lane comes back bit for
                // bit.
                slot[k] = static_cast<float>(v);
                v = static_cast<S>(kept);
            }
            if (++d.pos == d.frames)
                d.pos = 0;
        }
        return;
    }
}

} // namespace

// Delays the faster tracks so that all meet the slowest one, and returns the total latency in
// frames. Latencies of 0, 100 and 64 give delays of 100, none and 36. Old delays are dropped
// first, even when the project is null or no VIP. It counts only running chains, so the chains
// should be started before.
int32_t AlignProjectChains(ProjektInfo* project)
{
    ReleaseChainDelays();
    if (!project || project->pi_Kind != PK_VIP)
        return 0;
    // Every track with its chain's latency when the chain plays (the track strip's rule; the
    // strips do nothing while the master mutes the effects).
    const MixMaster* master = project->pi_MixMaster;
    const bool stripsOff = master && (master->mm_Flags & MM_MUTE_FX);
    std::vector<std::pair<SampleInfo*, int32_t>> tracks;
    int32_t latest = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples)) {
        const MixTrack* mt = track->si_MixTrack;
        if (!mt)
            continue;
        const int32_t channels = track->si_Channels < 2 ? 1 : 2;
        const DxChain* chain = mt->mt_Chain;
        // The chain counts only if it will really process the track: effects not muted by the
        // master, chain switched on, running and with the track's channel count. Otherwise the
        // track has no latency and is delayed like a track without plug-ins.
        const bool plays = !stripsOff && (mt->mt_Flags & MT_CHAIN_ON) && chain && chain->dc_Running &&
                           chain->dc_Format.wf_Channels == channels;
        const int32_t latency = plays ? ChainLatency(chain) : 0;
        tracks.emplace_back(track, latency);
        latest = std::max(latest, latency);
    }
    for (const auto& [track, latency] : tracks)
        if (latency < latest) {
            // The same rule as in the loop above, so the ring matches the channels the latency was
            // measured for.
            const int32_t channels = track->si_Channels < 2 ? 1 : 2;
            TrackDelays.push_back(TrackDelay{track->si_MixTrack, latest - latency, channels, 0,
                                             std::vector<float>(static_cast<size_t>(latest - latency) * channels)});
        }
    // The master chain delays the sum of the tracks equally, so it needs no ring and enters only
    // the returned total.
    int32_t late = 0;
    if (master && (master->mm_Flags & MM_CHAIN_ON) && master->mm_MasterChain && master->mm_MasterChain->dc_Running)
        late = ChainLatency(master->mm_MasterChain);
    return static_cast<int32_t>(std::min<int64_t>(int64_t{latest} + late, INT32_MAX / 4));
}

void ReleaseChainDelays()
{
    TrackDelays.clear();
}

bool TrackDelaysActive()
{
    return !TrackDelays.empty();
}

// Overload for float lanes; the one below takes 16-bit lanes. Both share the rings, so a track's
// blocks must reach only one of them between two alignments.
void DelayTrackLane(const MixTrack* track, float* lane, int32_t n, int32_t channels)
{
    DelayLane(track, lane, n, channels);
}

void DelayTrackLane(const MixTrack* track, int16_t* lane, int32_t n, int32_t channels)
{
    DelayLane(track, lane, n, channels);
}

void ProcessChainLane(void* buffer, int32_t bytes, int32_t stride, DxChain* chain)
{
    // Processes a block in place, in the sample form of the chain's format. The buffer has to be
    // in that form already, as only wf_Tag decides how its bytes are read.
    if (!chain || bytes <= 0 || !buffer)
        return;
    if (!chain->dc_Running) {
        // A chain made or changed while playing starts here; this buffer passes unprocessed.
        RefreshChainFormat(chain);
        // Refused for a paused chain, whose buffers therefore keep passing unprocessed until it
        // resumes.
        RunEffectChain(chain);
        return;
    }
    const bool isFloat = chain->dc_Format.wf_Tag == 3;
    const int32_t channels = chain->dc_Format.wf_Channels;
    // The mix hands over stereo frames: 4 bytes (16-bit) or 8 (float) per frame.
    const int32_t frames = bytes / (isFloat ? 8 : 4);
    chain->dc_Expected = bytes;
    const int32_t wf = chain->dc_WorkFrames;
    // A mono chain steps by the caller's stride; with 2 it changes one value per frame and leaves
    // the other alone. A stereo chain takes the buffer as interleaved pairs whatever the stride.
    const int32_t step = channels == 1 ? stride : 2;
    for (int32_t done = 0; done < frames;) {
        const int32_t n = std::min(frames - done, wf);
        float* a = chain->dc_Work.data();
        for (int c = 0; c < channels; ++c) {
            float* plane = a + c * static_cast<size_t>(wf);
            if (isFloat) {
                const float* s = static_cast<const float*>(buffer) + static_cast<size_t>(done) * step + c;
                for (int32_t j = 0; j < n; ++j)
                    plane[j] = s[j * step];
            } else {
                // Scaled so that -32768 becomes -1.0. On the way back a full 1.0 would be 32768,
                // one more than 16 bits hold, and is limited to 32767.
                const int16_t* s = static_cast<const int16_t*>(buffer) + static_cast<size_t>(done) * step + c;
                for (int32_t j = 0; j < n; ++j)
                    plane[j] = s[j * step] * (1.0f / 32768.0f);
            }
        }
        // The input has been copied to the planes completely before this, so writing back over the
        // same buffer can't disturb values still to be read.
        const float* out = RunPlugIns(chain, n);
        for (int c = 0; c < channels; ++c) {
            const float* plane = out + c * static_cast<size_t>(wf);
            if (isFloat) {
                float* d = static_cast<float*>(buffer) + static_cast<size_t>(done) * step + c;
                for (int32_t j = 0; j < n; ++j)
                    d[j * step] = plane[j];
            } else {
                int16_t* d = static_cast<int16_t*>(buffer) + static_cast<size_t>(done) * step + c;
                for (int32_t j = 0; j < n; ++j) {
                    // Clipped: a plug-in may return more than full scale.
                    const float v = std::clamp(plane[j] * 32768.0f, -32768.0f, 32767.0f);
                    d[j * step] = static_cast<int16_t>(v);
                }
            }
        }
        done += n;
    }
    chain->dc_Sync = 1;
    CheckChainSync(chain);
}

// Entry for a plain stereo buffer: the stride of 2 makes a mono chain treat the first value of
// each frame.
void ProcessChainBuffer(void* buffer, int32_t bytes, DxChain* chain)
{
    ProcessChainLane(buffer, bytes, 2, chain);
}

// A sync value of 1 means in step and returns at once. Any other value requests the end of
// playback and shows an error, with 2 selecting the message about the buffer size.
void CheckChainSync(DxChain* chain)
{
    if (!chain || chain->dc_Sync == 1)
        return;
    PlayStopRequest = 1;
    DxError(chain->dc_Sync == 2 ? "Used Plug-Ins changed buffer size!" : "Used Plug-Ins do not support synced operation!");
}

// A VIP's chains around playback -------------------------------------------------------------

namespace {

// Calls f with the address of each slot that holds a chain, so f may destroy the chain and have
// the slot cleared. With onlyActiveBuses a bus chain is left out while its bit in the master flags
// is set. The master may be null; then only the tracks are visited.
template <typename F>
void ForEachChain(ProjektInfo* project, MixMaster* master, bool onlyActiveBuses, F&& f)
{
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        if (track->si_MixTrack && track->si_MixTrack->mt_Chain)
            f(&track->si_MixTrack->mt_Chain);
    if (!master)
        return;
    if (master->mm_MasterChain)
        f(&master->mm_MasterChain);
    if (master->mm_BusChain1 && (!onlyActiveBuses || !(master->mm_Flags & 0x4000)))
        f(&master->mm_BusChain1);
    if (master->mm_BusChain2 && (!onlyActiveBuses || !(master->mm_Flags & 0x8000)))
        f(&master->mm_BusChain2);
}

} // namespace

void StartProjectChains(ProjektInfo* project)
{
    if (!project || project->pi_Kind != PK_VIP)
        return;
    // The VIP's own master: the chains of the VIP that plays, not of whichever mixer is current.
    ForEachChain(project, project->pi_MixMaster, true, [](DxChain** slot) {
        // Refreshed before the start, so changes to settings made while stopped take effect and
        // the row isn't rebuilt in the middle of playback.
        RefreshChainFormat(*slot);
        RunEffectChain(*slot);
    });
    ChainsStarted = 1;
}

// Does nothing unless StartProjectChains ran before, so it may be called repeatedly.
void StopProjectChains(ProjektInfo* project)
{
    if (!project || project->pi_Kind != PK_VIP || !ChainsStarted)
        return;
    ForEachChain(project, project->pi_MixMaster, true, [](DxChain** slot) { StopEffectChain(*slot); });
    ChainsStarted = 0;
}

// Visits the bus chains whatever their flags, since an inactive bus still owns its chain.
void DestroyProjectChains(ProjektInfo* project)
{
    if (!project || project->pi_Kind != PK_VIP)
        return;
    ForEachChain(project, project->pi_MixMaster, false, [](DxChain** slot) { DestroyEffectChain(slot, 1); });
}

// Offline chains alone don't bring up the message; one real-time chain in the registry is enough,
// whichever project it belongs to.
void WarnPlugInsOnPrecisionChange()
{
    bool any = false;
    for (DxChain* c : DxHost.Chains)
        if (c->dc_Mode == DX_REALTIME)
            any = true;
    if (any)
        MsgBoxText(GetResString(IdsPlugInPrecisionWarning));
}

// Chain records ------------------------------------------------------------------------------

namespace {

// Appends the bytes as they lie in memory, so numbers written this way have the byte order of the
// machine.
void Put(std::vector<uint8_t>& out, const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

// The snapshot's end marker.
constexpr uint8_t kSnapshotEnd[16] = {0xC0, 0xE9, 0xC5, 0x5F, 0x3F, 0x68, 0xD2, 0x11,
                                      0x9A, 0x34, 0xE5, 0x3A, 0xE9, 0x12, 0x6B, 0x0A};

} // namespace

// Writes one record per plug-in: 128 bytes of name, 16 of class id, 8 of state size, then the
// state. A closing block of 128 bytes holds the end text. A single plug-in with 100 bytes of state
// makes 252 + 128 = 380 bytes. A null chain gives just the closing block.
std::vector<uint8_t> SaveEffectChain(DxChain* chain)
{
    std::vector<uint8_t> out;
    if (chain)
        for (DxChainFilter* f : chain->dc_PlugIns) {
            if (f->cf_Instances == 0)
                continue;
            std::vector<uint8_t> state = FilterState(f);
            // The size the plug-in had when it entered the chain, unless its state grew since:
            // a state is never cut to fit.
            if (state.size() > f->cf_StateSize) {
                // The total grows by the same amount as the filter's size, because RemovePlugIn
                // later subtracts the new size.
                chain->dc_StateTotal += state.size() - f->cf_StateSize;
                f->cf_StateSize = state.size();
            }
            // A state that has shrunk is filled up with zeros to the recorded size;
            // LoadFilterState copes with such zeros behind an image.
            state.resize(f->cf_StateSize, 0);
            char name[128] = {};
            std::memcpy(name, f->cf_Name, sizeof name);
            Put(out, name, 128);
            Put(out, f->cf_Clsid, 16);
            const uint64_t s = state.size();
            Put(out, &s, 8);
            Put(out, state.data(), state.size());
        }
    char end[128] = {};
    std::memcpy(end, kChainEndText, sizeof kChainEndText);
    Put(out, end, 128);
    return out;
}

int LoadEffectChain(const uint8_t* bytes, size_t size, ProjektInfo* project, DxChain** slot, int32_t mode,
                    int32_t ownerKind, int32_t* skipped)
{
    // The chain is created before anything is read and stays in the slot even when the record
    // turns out damaged. Returns 1 only if the end text was reached; plug-ins loaded up to a break
    // remain.
    DxChain* chain = CreateEffectChain(slot, project, mode, ownerKind);
    size_t at = 0;
    int32_t lost = 0;
    int result = 0;
    while (true) {
        // The position never passes size, so this unsigned difference can't wrap.
        if (size - at < 128)
            break;
        // One byte longer than the field, so a name that fills all 128 bytes is still terminated.
        char name[129] = {};
        std::memcpy(name, bytes + at, 128);
        at += 128;
        if (std::strcmp(name, kChainEndText) == 0) {
            result = 1;
            break;
        }
        if (size - at < 24)
            break;
        uint8_t clsid[16];
        std::memcpy(clsid, bytes + at, 16);
        uint64_t s = 0;
        std::memcpy(&s, bytes + at + 16, 8);
        at += 24;
        // The stated size is checked against what the record still holds before anything is made.
        if (s > size - at)
            break;
        const uint8_t* state = bytes + at;
        // Moved past the state before any continue, so a plug-in that is skipped doesn't shift the
        // reading of the next record.
        at += static_cast<size_t>(s);
        const std::string uri = UriOfClsid(clsid);
        if (uri.empty()) {
            ++lost;
            continue;
        }
        DxChainFilter* f = nullptr;
        // The last position, so plug-ins are appended in stored order; on an empty row it is -1,
        // which the insert accepts there.
        const int32_t after = static_cast<int32_t>(chain->dc_PlugIns.size()) - 1;
        if (InsertPlugInUri(chain, after, name, clsid, uri, &f) != 0 || !f) {
            ++lost;
            continue;
        }
        if (!LoadFilterState(f, state, static_cast<size_t>(s))) {
            // A state this host cannot read (another host's, or damaged): the plug-in goes.
            RemovePlugIn(chain, f->cf_Position, 1);
            ++lost;
            continue;
        }
        chain->dc_MenuValue = FindPlugInByClsid(clsid);
    }
    // Added to the caller's counter, not assigned, so one counter can collect the losses of
    // several chains. The caller has to set it to zero first.
    if (skipped)
        *skipped += lost;
    return result;
}

// Copies the chain's own snapshot if it has one and reads the live plug-ins only if not. Whoever
// needs current settings must call TakeChainSnapshot before. The result is registered with the
// host and is to be released through FreeChainSnapshot.
DxSnapshot* SnapshotChain(DxChain* chain)
{
    auto* snap = new DxSnapshot{};
    snap->sn_Project = chain ? chain->dc_Project : nullptr;
    if (chain && chain->dc_Snapshot) {
        snap->sn_Memory = chain->dc_Snapshot->sn_Memory;
    } else if (chain) {
        for (DxChainFilter* f : chain->dc_PlugIns) {
            if (f->cf_Instances == 0)
                continue;
            // One entry is 16 bytes of class id, 44 of placement, 4 of play state and 8 of state
            // size, 72 in all, followed by the state. RestoreChainSnapshot reads in exactly this
            // order, so both must change together.
            Put(snap->sn_Memory, f->cf_Clsid, 16);
            // The show command (third field) is 1 only for a window that is open now; a closed
            // window's last placement travels with 2, so it is used but nothing opens.
            std::array<int32_t, 11> placement = {};
            if (f->cf_PropertyWindow) {
                placement = f->cf_PropertyWindow->Placement();
                placement[2] = 1;
            } else if (f->cf_HasPlacement) {
                placement = f->cf_Placement;
                placement[2] = 2;
            }
            Put(snap->sn_Memory, placement.data(), 44);
            Put(snap->sn_Memory, &f->cf_PlayState, 4);
            const std::vector<uint8_t> state = FilterState(f);
            const uint64_t s = state.size();
            Put(snap->sn_Memory, &s, 8);
            Put(snap->sn_Memory, state.data(), state.size());
        }
    }
    // A copied snapshot already ends with the marker, so it is added only to one built from the
    // row.
    if (chain && !chain->dc_Snapshot)
        Put(snap->sn_Memory, kSnapshotEnd, 16);
    DxHost.Snapshots.push_back(snap);
    return snap;
}

void FreeChainSnapshot(DxSnapshot** slot)
{
    if (!slot || !*slot)
        return;
    // Kept in a local, because the slot itself may be one of the pointers cleared below.
    DxSnapshot* snap = *slot;
    auto& list = DxHost.Snapshots;
    list.erase(std::remove(list.begin(), list.end(), snap), list.end());
    if (DxHost.Slot1 == snap)
        DxHost.Slot1 = nullptr;
    if (DxHost.Slot2 == snap)
        DxHost.Slot2 = nullptr;
    if (DxHost.LastOffline == snap)
        DxHost.LastOffline = nullptr;
    // Several owners can refer to one snapshot, so each chain still holding it loses its pointer
    // before the memory goes.
    for (DxChain* c : DxHost.Chains)
        if (c->dc_Snapshot == snap)
            c->dc_Snapshot = nullptr;
    *slot = nullptr;
    delete snap;
}

// Appends the stored plug-ins to the row; it doesn't clear the row, so callers that want an exact
// copy empty it first. Reading ends at the marker or where an entry doesn't fit into the remaining
// bytes, and what was inserted until then stays.
void RestoreChainSnapshot(const DxSnapshot* snapshot, DxChain* chain)
{
    if (!snapshot || !chain)
        return;
    const std::vector<uint8_t>& m = snapshot->sn_Memory;
    size_t at = 0;
    while (m.size() - at >= 16) {
        if (std::memcmp(m.data() + at, kSnapshotEnd, 16) == 0)
            break;
        uint8_t clsid[16];
        std::memcpy(clsid, m.data() + at, 16);
        at += 16;
        // The fixed part behind the class id: 44 + 4 + 8 = 56 bytes.
        if (m.size() - at < 56)
            break;
        std::array<int32_t, 11> placement;
        std::memcpy(placement.data(), m.data() + at, 44);
        int32_t play = 0;
        std::memcpy(&play, m.data() + at + 44, 4);
        uint64_t s = 0;
        std::memcpy(&s, m.data() + at + 48, 8);
        at += 56;
        if (s > m.size() - at)
            break;
        const uint8_t* state = m.data() + at;
        at += static_cast<size_t>(s);
        const int32_t v = FindPlugInByClsid(clsid);
        DxChainFilter* f = nullptr;
        char name[128] = {};
        GetPlugInName(v - 1, name, sizeof name);
        const int32_t after = static_cast<int32_t>(chain->dc_PlugIns.size()) - 1;
        // A plug-in that is not found or can't be inserted is left out, and reading goes on with
        // the next entry, since the position is already behind its state.
        if (v < 2 || InsertPlugInUri(chain, after, name, clsid, GetPlugInUri(v - 1), &f) != 0 || !f)
            continue;
        // All zeros is what SnapshotChain writes when no placement was known, so the filter then
        // stays without one.
        const bool anyPlacement = std::any_of(placement.begin(), placement.end(), [](int32_t x) { return x != 0; });
        if (anyPlacement) {
            f->cf_Placement = placement;
            f->cf_HasPlacement = true;
        }
        // The result is not used: a plug-in that rejects its state stays in the row, whereas
        // LoadEffectChain removes it.
        LoadFilterState(f, state, static_cast<size_t>(s));
        // A new plug-in starts as playing, so the toggle mutes it. If an earlier entry was soloed,
        // the insert has already muted it and the mute request changes nothing.
        if (play == DX_MUTED || play == DX_SOLO)
            SetPlugInPlayState(chain, f->cf_Position, play);
        if (placement[2] == 1 && WindowHost)
            WindowHost->OpenPropertyWindow(chain, f->cf_Position);
    }
}

// An empty row leaves the chain's earlier snapshot untouched. Otherwise the old one is freed
// first, because SnapshotChain would copy it and not read the plug-ins.
void TakeChainSnapshot(DxChain* chain)
{
    if (!chain || chain->dc_PlugIns.empty())
        return;
    FreeChainSnapshot(&chain->dc_Snapshot);
    chain->dc_Snapshot = SnapshotChain(chain);
}

// Replaces the first host slot for a value of 1 and the second for any other. The earlier snapshot
// is freed, which also clears other pointers to it.
void StoreHostSnapshot(DxChain* chain, int which)
{
    DxSnapshot** slot = which == 1 ? &DxHost.Slot1 : &DxHost.Slot2;
    FreeChainSnapshot(slot);
    DxSnapshot* snap = SnapshotChain(chain);
    *slot = snap;
}

// An empty slot restores nothing. The slot keeps its snapshot, so the same one can be restored to
// several chains.
void RestoreHostSnapshot(DxChain* chain, int which)
{
    RestoreChainSnapshot(which == 1 ? DxHost.Slot1 : DxHost.Slot2, chain);
}
