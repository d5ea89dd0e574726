// A store with a VIP and a wave project whose channel the VIP's objects play, for the tests of
// the object, curve, range and marker operations.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "edit/EditHooks.h"
#include "store/RecordCopy.h"
#include "edit/TrackObjects.h"
#include "engine/mix/MixRecords.h"
#include "platform/testing/TestUiBridge.h"
#include "store/Settings.h"
#include "store/PlayList.h"
#include "store/Lookup.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/SystemBase.h"
#include "store/testing/StoreFixture.h"

// The shared store fixture with the editing services the store calls installed.
class VipFixture : public StoreFixture {
protected:
    // Borrowed pointers: TearDown deletes whatever is still in the store's lists and doesn't use
    // these two, so a test may delete either project itself.
    ProjektInfo* vip = nullptr;
    ProjektInfo* wave = nullptr;
    IEditWindows* savedEditWindows = nullptr;

    // Long enough for Object()'s default source start of 1000 as long as the object is no longer
    // than 199000; past that CheckVipInvariants reports it as outside its source.
    static constexpr int32_t kWaveLength = 200000;

    void SetUp() override
    {
        // The base comes first because the projects below are created in the store it sets up.
        StoreFixture::SetUp();
        checkedMemTypes.clear();
        savedEditWindows = InstalledEditWindows();
        // Or-ed in, so undo flags that are already set stay on.
        Settings.UndoFlags |= kUndoFlagVip;
        Settings.UndoLevels = 20;
        vip = MakeVip("Edit.VIP", 4);
        wave = MakeWave("Src", kWaveLength);
        ASSERT_NE(vip, nullptr);
        ASSERT_NE(wave, nullptr);
    }
    void TearDown() override
    {
        // Takes the head again each time, since deleting a project ends its use as a list node.
        // VIPs go before the waves because their objects hold locks on the wave channels.
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
            DeleteProjekt(p);
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(p);
        SetEditWindows(savedEditWindows);
        StoreFixture::TearDown();
    }

    static ProjektInfo* MakeVip(const char* name, int32_t tracks, int32_t length = 1000000)
    {
        // Value-initialised, so every field not assigned below reaches CreateProjekt as zero or
        // null.
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = tracks;
        r.np_Name = name;
        r.np_Directory = "/tmp";
        r.np_Kind = PK_VIP;
        r.np_SampleRate = 44100;
        r.np_FirstFlaggedTrack = 1000;
        return CreateProjekt(&r);
    }
    static ProjektInfo* MakeWave(const char* name, int32_t length)
    {
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        // A single channel, the one Source() returns and every Object() plays.
        r.np_Count = 1;
        r.np_Name = name;
        r.np_Directory = "/tmp";
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        return CreateProjekt(&r);
    }

    SampleInfo* Track(int32_t i) { return GetProjektSample(vip, i); }
    SampleInfo* Source() { return GetProjektSample(wave, 0); }

    // An object at [start, end) of the VIP playing the source from srcStart.
    PlayListEntry* Object(SampleInfo* track, int32_t start, int32_t end, int32_t srcStart = 1000,
                          uint32_t flags = 0)
    {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        // Each object takes its own lock on the channel; CheckVipInvariants expects si_Users to
        // equal the number of objects playing it.
        o->pl_Sample = LockSample(Source());
        o->pl_Projekt = wave;
        o->pl_SrcStart = srcStart;
        // Keeps source and VIP lengths equal: an object at [5000, 8000) with srcStart 1000 plays
        // [1000, 4000). The caller must pass end greater than start.
        o->pl_SrcEnd = srcStart + (end - start);
        o->pl_Start = start;
        o->pl_End = end;
        o->pl_ObjFlags = flags;
        o->pl_OrigPos = start;
        // Sorted insertion lets a test create objects in any order, and At() then counts them by
        // start position.
        InsertObjectSorted(o, track);
        return o;
    }
    PlayListEntry* At(SampleInfo* track, int32_t index)
    {
        // The index counts down to the wanted object: for 2 the comparisons see 2, 1, 0 and the
        // third object is returned. An index past the end gives null.
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            if (index-- == 0)
                return o;
        return nullptr;
    }
    void SetRange(ProjektInfo* p, int32_t left, int32_t right, int32_t firstTrack = -1, int32_t lastTrack = -1)
    {
        // All four fields are written, so no track limits of an earlier range survive a call that
        // leaves them out.
        p->pi_RangeInfo.ri_Left = left;
        p->pi_RangeInfo.ri_Right = right;
        p->pi_RangeInfo.ri_StartChannel = firstTrack;
        p->pi_RangeInfo.ri_EndChannel = lastTrack;
    }
};

// Every invariant of the VIP objects of all open VIPs, and of the lists of ranges and markers.
// Empty when all hold, else a description of the first broken one.
inline std::string CheckVipInvariants()
{
    // Objects found per source channel, gathered over VIPs and undo snapshots and compared with
    // the channels' lock counts at the very end.
    std::map<const SampleInfo*, int32_t> locks;
    std::map<int32_t, const ProjektInfo*> groupOwner;
    // Checks one project and adds its objects to locks. A snapshot is held to the same rules
    // except two: its objects may still be marked new, and its group numbers are not compared.
    auto checkTracks = [&](ProjektInfo* p, bool snapshot) -> std::string {
        for (SampleInfo* track : ListItems<SampleInfo>(p->pi_Samples)) {
            int32_t count = 0;
            int32_t lastStart = INT32_MIN;
            for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
                ++count;
                const std::string at = std::string(p->pi_Name) + " object at " + std::to_string(o->pl_Start);
                if (!o->pl_Sample)
                    return at + ": no source";
                ++locks[o->pl_Sample];
                // Equal starts are allowed; only a step backwards breaks the order.
                if (o->pl_Start < lastStart)
                    return at + ": not sorted by start";
                lastStart = o->pl_Start;
                const int32_t length = o->pl_End - o->pl_Start;
                if (length <= 0 || length != o->pl_SrcEnd - o->pl_SrcStart)
                    return at + ": lengths " + std::to_string(length) + " and " +
                           std::to_string(o->pl_SrcEnd - o->pl_SrcStart);
                // The fades may meet but not overlap: in an object of length 3000, fades of 1000
                // and 2000 pass, 1000 and 2001 fail.
                if (o->pl_FadeIn < 0 || o->pl_FadeOut < 0 || o->pl_FadeIn + o->pl_FadeOut > length)
                    return at + ": fades do not fit";
                // Looped objects are exempt, and without a source project only the lower bound can
                // be checked.
                if (!(o->pl_ObjFlags & OBJ_LOOP) &&
                    (o->pl_SrcStart < 0 || (o->pl_Projekt && o->pl_SrcEnd > o->pl_Projekt->pi_Length)))
                    return at + ": outside its source";
                if (o->pl_Start < 0)
                    return at + ": before the VIP's start";
                if (!snapshot && (o->pl_ObjFlags & OBJ_NEW))
                    return at + ": still marked new";
                for (int32_t g : {int32_t(o->pl_Group), int32_t(o->pl_SavedGroup)}) {
                    // The clipboard shares the numbers of what was copied or pasted last; every
                    // paste renumbers it first.
                    if (g == 0 || snapshot || p == FindClipProjekt(PK_VIP))
                        continue;
                    // emplace keeps an existing entry, so the first VIP seen with a number stays
                    // its owner. Repeats within that VIP pass; the same number in a second VIP
                    // fails.
                    auto [it, added] = groupOwner.emplace(g, p);
                    if (!added && it->second != p)
                        return at + ": group " + std::to_string(g) + " used by two VIPs";
                }
            }
            // The stored count must match the list just walked, so code that links or unlinks an
            // object has to keep both in step.
            if (count != track->si_ObjectCount)
                return std::string(p->pi_Name) + ": object count " + std::to_string(track->si_ObjectCount) +
                       " for " + std::to_string(count) + " objects";
        }
        int32_t markers = 0;
        int32_t last = INT32_MIN;
        for (PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers)) {
            ++markers;
            if (m->pl_Left < last)
                return std::string(p->pi_Name) + ": markers not sorted";
            // A marker is a range entry of zero width, so both ends must move together.
            if (m->pl_Left != m->pl_Right)
                return std::string(p->pi_Name) + ": a marker with two positions";
            last = m->pl_Left;
        }
        if (markers != p->pi_MarkerCount)
            return std::string(p->pi_Name) + ": marker count";
        int32_t ranges = 0;
        // Ranges are only counted; their order and bounds are not checked.
        for (PlayListEntry* r : ListItems<PlayListEntry>(p->pi_Ranges)) {
            (void)r;
            ++ranges;
        }
        if (ranges != p->pi_RangeCount)
            return std::string(p->pi_Name) + ": range count";
        return {};
    };
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_PLProjekts)) {
        if (std::string e = checkTracks(p, false); !e.empty())
            return e;
        // Snapshot objects hold locks too, so they must be counted before the channels are
        // compared below.
        for (ProjektInfo* s : ListItems<ProjektInfo>(p->pi_UndoProjekts))
            if (std::string e = checkTracks(s, true); !e.empty())
                return "snapshot: " + e;
    }
    for (ProjektInfo* w : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        for (SampleInfo* channel : ListItems<SampleInfo>(w->pi_Samples)) {
            // Two objects on a channel plus one snapshot holding both make 4 expected locks. A
            // channel no object plays must have none, which catches a lock left behind by a
            // deleted object.
            const int32_t expected = locks.count(channel) ? locks[channel] : 0;
            if (channel->si_Users != expected)
                return std::string(w->pi_Name) + ": " + std::to_string(channel->si_Users) +
                       " locks for " + std::to_string(expected) + " objects";
        }
    return {};
}
