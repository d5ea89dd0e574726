// The object panel's edits and its copy to the other selected objects.

#include "edit/ObjectPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "edit/ObjectOps.h"
#include "engine/kernels/Dynamics.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"

namespace {

// The settings of a dynamics section (the rest is derived from them or running state).
bool DynamicsSettingsDiffer(const DynamicsSection& a, const DynamicsSection& b)
{
    return a.ds_Attack != b.ds_Attack || a.ds_Release != b.ds_Release || a.ds_Thres != b.ds_Thres ||
           a.ds_Ratio != b.ds_Ratio || a.ds_Gate != b.ds_Gate || a.ds_Distortion != b.ds_Distortion ||
           a.ds_DistDB != b.ds_DistDB || a.ds_Typ != b.ds_Typ || a.ds_Volband != b.ds_Volband;
}

// Exact comparison is enough, because one side is an earlier copy of the same record: an untouched
// band compares equal.
bool BandDiffers(const MixEqBand& a, const MixEqBand& b)
{
    return a.eb_Level != b.eb_Level || a.eb_Freq != b.eb_Freq || a.eb_Q != b.eb_Q;
}

// The longest the object may be from its start: its source's end, unless it loops.
int64_t LongestLength(const PlayListEntry* o)
{
    // A looping object can run past its source's end, so INT32_MAX stands for no limit.
    if (o->pl_ObjFlags & OBJ_LOOP)
        return INT32_MAX;
    // Counted from where the object begins in its source: 48000 frames with pl_SrcStart 8000 leave
    // 40000.
    return int64_t(ObjectSourceLength(o)) - o->pl_SrcStart;
}

// The object's end at start + length within its source, and no shorter than the given fades.
void PlaceEnd(PlayListEntry* o, int64_t length, int32_t fadeIn, int32_t fadeOut)
{
    // The fades passed in count here, not the stored ones, so CopyObjectChanges can place the end
    // before it stores new fades. Without fades one frame remains.
    const int64_t shortest = std::max<int64_t>(1, int64_t(fadeIn) + fadeOut);
    length = std::min(length, LongestLength(o));
    length = std::max(length, shortest);
    length = std::min<int64_t>(length, INT32_MAX - int64_t(o->pl_Start));
    const int32_t end = int32_t(o->pl_Start + length);
    // The source end shifts by as much as the timeline end, so this must run before pl_End is
    // overwritten. With start 1000, end 5000 and a new length of 6000, the end becomes 7000 and
    // pl_SrcEnd grows by 2000.
    o->pl_SrcEnd += end - o->pl_End;
    o->pl_End = end;
}

// Fades cut to the length: the fade-in first, then the fade-out.
void FitFades(PlayListEntry* o)
{
    const int32_t length = o->pl_End - o->pl_Start;
    // The fade-in is clamped first because the room for the fade-out depends on it: length 100
    // with fades 80 and 50 gives 80 and 20.
    o->pl_FadeIn = std::clamp(o->pl_FadeIn, 0, length);
    o->pl_FadeOut = std::clamp(o->pl_FadeOut, 0, length - o->pl_FadeIn);
}

} // namespace

int32_t ObjectVolumeOfDb(double db)
{
    db = std::clamp(db, -200.0, 200.0);
    const double word = std::pow(10.0, db * 0.05) * 65535.0;
    // 0 dB gives 65535, but +200 dB gives about 6.6e14. The limit is applied while the value is
    // still a double, since converting one that does not fit int32_t is undefined.
    return int32_t(std::min(word, double(INT32_MAX)));
}

double ObjectVolumeDb(int32_t volume)
{
    // The logarithm has no finite value here. The next word up, 1, gives about -96.3 dB.
    if (volume <= 0)
        return -200.0;
    return std::max(-200.0, 20.0 * std::log10(double(volume) / 65535.0));
}

double VolumeKnobOfDb(double db)
{
    return db > -10.0 ? db * 3.3333 + 90.0 : db + 70.0;
}

double DbOfVolumeKnob(double position)
{
    return position < 63.0 ? position - 70.0 : (position - 90.0) / 3.3333;
}

float PanOfKnob(int32_t position)
{
    return float(position * 0.01 - 1.0);
}

int32_t KnobOfPan(float value)
{
    // Rounded, not truncated, since a float can come back slightly below the whole position it was
    // made from.
    return int32_t(std::lround((double(value) + 1.0) * 100.0));
}

float EqGainOfKnob(int32_t position)
{
    return float((position - 100) * 0.2);
}

int32_t KnobOfEqGain(float db)
{
    return int32_t(std::lround(double(db) / 0.2 + 100.0));
}

std::string BalanceText(float balance)
{
    char text[32];
    // The side leant to plays fully; the text gives what is left of the other side.
    const bool right = balance >= 0.0f;
    const double other = 1.0 - std::fabs(double(balance));
    // This also catches a balance beyond -1 or +1, where the logarithm below would have no real
    // value.
    if (other <= 0.0)
        return right ? "r:off" : "l:off";
    std::snprintf(text, sizeof text, right ? "r:%.1f" : "l:%.1f", 20.0 * std::log10(other));
    return text;
}

std::string WidthText(float width)
{
    if (width < 0.0f)
        return "Mono";
    if (width == 0.0f)
        return "Stereo";
    return "Enhan.";
}

int32_t ObjectSourceLength(const PlayListEntry* o)
{
    if (o->pl_Projekt)
        return o->pl_Projekt->pi_Length;
    if (o->pl_Sample)
        return o->pl_Sample->si_Length / RecordChannels(o->pl_Sample);
    // With neither project nor sample, the present source end is the limit, so an object that does
    // not loop cannot be lengthened.
    return o->pl_SrcEnd;
}

void SetObjectStart(PlayListEntry* o, int32_t start)
{
    start = std::max(start, 0);
    // The length must be read before pl_Start changes. The source positions stay, so the object
    // plays the same stretch at its new place.
    const int32_t length = o->pl_End - o->pl_Start;
    o->pl_Start = start;
    o->pl_End = int32_t(std::min<int64_t>(int64_t(start) + length, INT32_MAX));
}

void SetObjectLength(PlayListEntry* o, int32_t length)
{
    PlaceEnd(o, length, o->pl_FadeIn, o->pl_FadeOut);
}

void SetObjectFadeIn(PlayListEntry* o, int32_t length)
{
    // The other fade must already fit in the object, or the upper bound would fall below 0. With
    // length 1000 and fade-out 300, a request for 900 gives 700.
    o->pl_FadeIn = std::clamp(length, 0, o->pl_End - o->pl_Start - o->pl_FadeOut);
}

void SetObjectFadeOut(PlayListEntry* o, int32_t length)
{
    o->pl_FadeOut = std::clamp(length, 0, o->pl_End - o->pl_Start - o->pl_FadeIn);
}

int32_t CopyObjectChanges(ProjektInfo* vip, const PlayListEntry* edited, const PlayListEntry& before)
{
    if (!vip || !edited)
        return 0;
    const PlayListEntry& e = *edited;
    // Start and length travel as amounts, not values: an edited start going from 1000 to 1500
    // moves another object from 4000 to 4500.
    const int32_t moved = e.pl_Start - before.pl_Start;
    // A start typed moves the end along, so the end changed only when the length did.
    const int32_t lengthened = (e.pl_End - e.pl_Start) - (before.pl_End - before.pl_Start);
    const bool fadeIn = e.pl_FadeIn != before.pl_FadeIn;
    const bool fadeOut = e.pl_FadeOut != before.pl_FadeOut;
    const bool bands[3] = {BandDiffers(e.pl_EQ.eq_Band[0], before.pl_EQ.eq_Band[0]),
                           BandDiffers(e.pl_EQ.eq_Band[1], before.pl_EQ.eq_Band[1]),
                           BandDiffers(e.pl_EQ.eq_Band[2], before.pl_EQ.eq_Band[2])};
    const bool dynamics = DynamicsSettingsDiffer(e.pl_Dynamics, before.pl_Dynamics);
    const bool name = std::strncmp(e.pl_Name, before.pl_Name, kPlNameChars) != 0;
    // The mask leaves out the selection bit, so copying never changes which objects are selected.
    const uint32_t flips = (e.pl_ObjFlags ^ before.pl_ObjFlags) & kPanelCopiedFlags;

    int32_t count = 0;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples)) {
        bool touched = false;
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
            if (o == edited || !(o->pl_ObjFlags & OBJ_SELECTED))
                continue;
            PlayListEntry was;
            // A raw byte copy takes the padding along too, which the memcmp at the end of the loop
            // also compares.
            std::memcpy(static_cast<void*>(&was), o, sizeof(PlayListEntry));
            // The move comes before the length change, because PlaceEnd works out the end from
            // pl_Start.
            if (moved)
                SetObjectStart(o, o->pl_Start + moved);
            const int32_t in = fadeIn ? e.pl_FadeIn : o->pl_FadeIn;
            const int32_t out = fadeOut ? e.pl_FadeOut : o->pl_FadeOut;
            if (lengthened)
                PlaceEnd(o, int64_t(o->pl_End - o->pl_Start) + lengthened, in, out);
            o->pl_FadeIn = in;
            o->pl_FadeOut = out;
            // Fades taken over from the edited object may be too long for this one, even when no
            // length changed.
            FitFades(o);
            if (e.pl_Volume != before.pl_Volume)
                o->pl_Volume = e.pl_Volume;
            if (e.pl_FadeInKind != before.pl_FadeInKind)
                o->pl_FadeInKind = e.pl_FadeInKind;
            if (e.pl_FadeOutKind != before.pl_FadeOutKind)
                o->pl_FadeOutKind = e.pl_FadeOutKind;
            if (e.pl_ForeColor != before.pl_ForeColor)
                o->pl_ForeColor = e.pl_ForeColor;
            if (e.pl_BackColor != before.pl_BackColor)
                o->pl_BackColor = e.pl_BackColor;
            if (name)
                std::memcpy(o->pl_Name, e.pl_Name, kPlNameChars);
            for (int b = 0; b < 3; ++b)
                if (bands[b]) {
                    o->pl_EQ.eq_Band[b] = e.pl_EQ.eq_Band[b];
                    // The filter goes along with its band so that it matches the settings just
                    // copied.
                    o->pl_EqFilters[b] = e.pl_EqFilters[b];
                }
            if (dynamics) {
                // Each object owns its distortion table: the settings travel, the table is
                // built anew for this object.
                int16_t* own = o->pl_Dynamics.ds_DistCurve;
                o->pl_Dynamics = e.pl_Dynamics;
                o->pl_Dynamics.ds_DistCurve = own;
                UpdateDynamicsState(&o->pl_Dynamics);
            }
            if (e.pl_Balance != before.pl_Balance)
                o->pl_Balance = e.pl_Balance;
            if (e.pl_Width != before.pl_Width)
                o->pl_Width = e.pl_Width;
            // Changed bits take the edited object's value and are not toggled: if 0x80 was
            // switched on there, an object that already has it keeps it.
            o->pl_ObjFlags = (o->pl_ObjFlags & ~flips) | (e.pl_ObjFlags & flips);
            if (std::memcmp(&was, o, sizeof(PlayListEntry)) != 0) {
                ++count;
                touched = true;
            }
        }
        // Moved objects may have passed unselected ones. Sorting waits until the walk over this
        // track's list is done.
        if (touched && moved)
            SortTrackObjects(track);
    }
    // Runs even with a count of 0, for instance when the edited object is the only selected one.
    ProjektViews().ProjektChanged(vip);
    return count;
}
