// Volume and pan curve points of VIP tracks, as the store copies them.

#include <cstring>

#include "edit/EditServices.h"
#include "store/Messages.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

namespace {

// A point keeps its value relative to the track's volume (or pan), so that the
// curve can follow a later change of the track's own setting.
double CurveFactor(const SampleInfo* track, int32_t value, int curve)
{
    if (curve == 0)
        return (value + 32768.1) / (track->si_Volume + 32768.1);
    return double(value) + track->si_Pan;
}

ListHeader* CurveList(SampleInfo* track, int curve, int32_t** count)
{
    if (curve == 0) {
        *count = &track->si_VolumeCurveCount;
        return &track->si_VolumeCurve;
    }
    *count = &track->si_PanCurveCount;
    return &track->si_PanCurve;
}

SampleInfo* TrackAt(ProjektInfo* vip, int32_t index) { return GetProjektSample(vip, index); }

} // namespace

PlayListEntry* InsertRubberBandPoint(SampleInfo* track, int32_t position, int32_t value,
                                     uint32_t flags, int curve, int force)
{
    if (!track || curve < 0 || curve >= 2)
        return nullptr;
    const uint32_t onBit = curve == 0 ? TF_VOLUMECURVE : TF_PANCURVE;
    if (!force && !(track->si_TrackFlags & onBit))
        return nullptr;
    PlayListEntry* point = CreatePlayListEntry(SourceFileName(__FILE__), __LINE__);
    if (!point)
        return nullptr;
    point->pl_Left = position;
    point->pl_Right = position;
    point->pl_Value = value;
    point->pl_Flags = flags;
    point->pl_Factor = CurveFactor(track, value, curve);

    int32_t* count = nullptr;
    ListHeader* list = CurveList(track, curve, &count);
    PlayListEntry* after = nullptr;
    for (PlayListEntry* p : ListItems<PlayListEntry>(*list)) {
        if (p->pl_Left > position)
            break;
        after = p;
    }
    InsertNode(list, ToNode(point), after ? ToNode(after) : nullptr);
    ++*count;
    return point;
}

void CopyRubberBandsInRange(ProjektInfo* fromVip, ProjektInfo* toVip, int32_t a, int32_t b,
                            int32_t firstFromTrack, int32_t firstToTrack, int32_t trackCount)
{
    if (!fromVip || !toVip || fromVip->pi_Kind != PK_VIP)
        return;
    for (int32_t i = 0; i < trackCount; ++i) {
        SampleInfo* from = TrackAt(fromVip, firstFromTrack + i);
        SampleInfo* to = TrackAt(toVip, firstToTrack + i);
        if (!from || !to)
            break;
        to->si_Volume = from->si_Volume;
        // Both curves on while the points go in, so that none is refused.
        to->si_TrackFlags = TF_VOLUMECURVE | TF_PANCURVE;
        for (int curve = 0; curve < 2; ++curve) {
            int32_t* count = nullptr;
            ListHeader* list = CurveList(from, curve, &count);
            for (PlayListEntry* p : ListItems<PlayListEntry>(*list)) {
                if (p->pl_Left < a || p->pl_Left > b)
                    continue;
                PlayListEntry* copy =
                    InsertRubberBandPoint(to, p->pl_Left - a, p->pl_Value, p->pl_Flags, curve, 1);
                if (copy) {
                    copy->pl_Right = p->pl_Right - a;
                    copy->pl_Factor = p->pl_Factor;
                }
            }
        }
        to->si_TrackFlags = from->si_TrackFlags;
        to->si_Volume = from->si_Volume;
        to->si_Pan = from->si_Pan;
        std::memcpy(to->si_ChannelLabel, from->si_ChannelLabel, sizeof to->si_ChannelLabel);
    }
}
