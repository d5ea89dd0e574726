/*
 * Describes the tracks of a new VIP from two sources. InitVipTemplates copies constant rows into a
 * static table, whose records GetVipTemplate hands out by pointer. Track flags and pan come from
 * the template number alone, through two group tests, so they work before the table is filled,
 * while a record fetched that early is all zeros.
 */
#include "store/VipTemplates.h"

#include "store/SampleInfo.h"

namespace {

VipTemplate Templates[kVipTemplateCount];

constexpr uint32_t kStereoTrackFlags = MEM_RAM | MEM_STEREO;
constexpr uint32_t kLeftTrackFlags = MEM_RAM | MEM_LEFT;
constexpr uint32_t kRightTrackFlags = MEM_RAM | MEM_RIGHT;
// Record files: a pair records into one two-channel WAV file, a stereo or mono track into an
// interleaved or a mono one.
constexpr uint32_t kPairRecordFlags = MEM_HD | MEM_WAVEHEADER;
constexpr uint32_t kStereoRecordFlags = MEM_HD | MEM_WAVEHEADER | MEM_STEREO;
constexpr uint32_t kMonoRecordFlags = MEM_HD | MEM_WAVEHEADER | MEM_MONO;

// Template 0 belongs here although it has one track: that track, index 0, gets the left flags and
// pan -32768. Template 11 is in neither group.
bool IsPairTemplate(int32_t n)
{
    switch (n) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 8:
    case 10:
        return true;
    default:
        return false;
    }
}

} // namespace

int InitVipTemplates()
{
    struct Row {
        int32_t tracks;
        int32_t outputs;
        int32_t recordChannels;
        uint32_t recordFlags;
    };
    // A row's position becomes its template number, so reordering rows would renumber the
    // templates.
    static constexpr Row kRows[kVipTemplateCount] = {
        {1, 1, 1, kMonoRecordFlags},    {2, 2, 2, kPairRecordFlags},    {4, 2, 2, kPairRecordFlags},
        {8, 2, 2, kPairRecordFlags},    {1, 2, 1, kStereoRecordFlags},  {2, 2, 1, kStereoRecordFlags},
        {4, 2, 1, kStereoRecordFlags},  {8, 2, 1, kStereoRecordFlags},  {16, 2, 2, kPairRecordFlags},
        {8, 2, 1, kStereoRecordFlags},  {16, 2, 2, kPairRecordFlags},   {0, 2, 0, 0},
    };
    // Stops the build when a changed MEM_ value would alter these flags.
    static_assert(kMonoRecordFlags == 0x222 && kPairRecordFlags == 0x22 && kStereoRecordFlags == 0xA2);
    for (int32_t n = 0; n < kVipTemplateCount; ++n)
        Templates[n] = {n, kRows[n].tracks, kRows[n].outputs, kRows[n].recordChannels, kRows[n].recordFlags};
    return 1;
}

const VipTemplate* GetVipTemplate(int32_t n)
{
    if (n < 0 || n >= kVipTemplateCount)
        return nullptr;
    return &Templates[n];
}

bool IsStereoTemplate(int32_t n)
{
    return n == 4 || n == 5 || n == 6 || n == 7 || n == 9;
}

uint32_t TemplateTrackFlags(int32_t n, int32_t index)
{
    if (IsStereoTemplate(n))
        return kStereoTrackFlags;
    // Parity alone picks the side, without a check against the track count: index 2 is left, 3
    // right.
    if (IsPairTemplate(n))
        return (index & 1) ? kRightTrackFlags : kLeftTrackFlags;
    return 0;
}

int32_t TemplateTrackPan(int32_t n, int32_t index)
{
    if (IsPairTemplate(n))
        return (index & 1) ? 32767 : -32768;
    return 0;
}

int GetTemplateTrack(int32_t n, int32_t index, uint32_t* flags, int32_t* pan)
{
    // Either pointer may be null when the caller wants one value.
    if (flags)
        *flags = TemplateTrackFlags(n, index);
    if (pan)
        *pan = TemplateTrackPan(n, index);
    return 1;
}
