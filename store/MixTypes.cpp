// Byte images of the mix records: the records without their pointers.

#include "store/MixTypes.h"

#include <cstring>

// The settings, derived and running words of a section come first and are all 32 bits wide,
// so they travel as one block; the curve pointer and the two words after it by name.
static_assert(offsetof(DynamicsSection, ds_DistCurve) == offsetof(DynamicsSectionImage, DistCurveSlot));
static_assert(offsetof(EchoSection, es_Line) == offsetof(EchoSectionImage, LineSlot));
// The nine words are copied as raw bytes from the start of the record, so the EQ has to begin
// right where they end, at byte 36.
static_assert(offsetof(MixTrack, mt_Eq) == sizeof(MixTrackWords));
static_assert(offsetof(MixMaster, mm_Eq) == sizeof(MixMasterWords));

// Copies the 26 words before the curve pointer (104 bytes) as one block and the rest by name: with
// 8-byte pointers ds_Volband lies at byte 112 of the record but at 108 of the image, so one longer
// memcpy would misplace it.
DynamicsSectionImage PackDynamicsSection(const DynamicsSection& section)
{
    DynamicsSectionImage image{};
    std::memcpy(&image, &section, offsetof(DynamicsSectionImage, DistCurveSlot));
    image.DistCurveSlot = 0;
    image.Volband = section.ds_Volband;
    image.MeterFlag = section.ds_MeterFlag;
    return image;
}

void UnpackDynamicsSection(const DynamicsSectionImage& image, DynamicsSection* section)
{
    std::memcpy(static_cast<void*>(section), &image, offsetof(DynamicsSectionImage, DistCurveSlot));
    // ds_Distortion may now be non-zero with no curve behind it, until the engine rebuilds one.
    section->ds_DistCurve = nullptr;
    section->ds_Volband = image.Volband;
    section->ds_MeterFlag = image.MeterFlag;
}

EchoSectionImage PackEchoSection(const EchoSection& echo)
{
    // The initialisers are positional and must follow the field order of EchoSectionImage; the
    // last one, 0, is LineSlot.
    return EchoSectionImage{echo.es_Delay,     echo.es_DelayLength, echo.es_Decay,
                            echo.es_Feedback,  echo.es_LineBytes,   echo.es_Position, 0};
}

void UnpackEchoSection(const EchoSectionImage& image, EchoSection* echo)
{
    echo->es_Delay = image.Delay;
    echo->es_DelayLength = image.DelayLength;
    echo->es_Decay = image.Decay;
    echo->es_Feedback = image.Feedback;
    // Size and position come back as stored although the line itself is null, so they describe no
    // usable memory until the line is rebuilt.
    echo->es_LineBytes = image.LineBytes;
    echo->es_Position = image.Position;
    echo->es_Line = nullptr;
}

MixTrackWords PackMixTrackWords(const MixTrack& track)
{
    MixTrackWords words;
    // Fills all 36 bytes, which is why words needs no initialiser.
    std::memcpy(&words, &track, sizeof words);
    return words;
}

void UnpackMixTrackWords(const MixTrackWords& words, MixTrack* track)
{
    // Writes only the first 36 bytes; the sections, filters and chain pointer of the track stay as
    // they were.
    std::memcpy(static_cast<void*>(track), &words, sizeof words);
}

MixTrackImage PackMixTrack(const MixTrack& track)
{
    MixTrackImage image{};
    image.Words = PackMixTrackWords(track);
    image.Eq = track.mt_Eq;
    image.Dynamics = PackDynamicsSection(track.mt_Dynamics);
    image.Echo = PackEchoSection(track.mt_Echo);
    // Flattens the pairs band by band: [1][0] goes to index 1 * 2 + 0 = 2, and the last one,
    // [2][1], to 5.
    for (int band = 0; band < 3; ++band)
        for (int copy = 0; copy < 2; ++copy)
            image.EqFilters[band * 2 + copy] = track.mt_EqFilters[band][copy];
    image.ChainSlot = 0;
    return image;
}

void UnpackMixTrack(const MixTrackImage& image, MixTrack* track)
{
    UnpackMixTrackWords(image.Words, track);
    track->mt_Eq = image.Eq;
    UnpackDynamicsSection(image.Dynamics, &track->mt_Dynamics);
    UnpackEchoSection(image.Echo, &track->mt_Echo);
    for (int band = 0; band < 3; ++band)
        for (int copy = 0; copy < 2; ++copy)
            track->mt_EqFilters[band][copy] = image.EqFilters[band * 2 + copy];
    track->mt_Chain = nullptr;
}

MixMasterWords PackMixMasterWords(const MixMaster& master)
{
    MixMasterWords words;
    std::memcpy(&words, &master, sizeof words);
    return words;
}

void UnpackMixMasterWords(const MixMasterWords& words, MixMaster* master)
{
    std::memcpy(static_cast<void*>(master), &words, sizeof words);
}

MixMasterImage PackMixMaster(const MixMaster& master)
{
    // The braces also zero ChainSlots, which no line below sets, so the three chain words are 0 in
    // the image.
    MixMasterImage image{};
    image.Words = PackMixMasterWords(master);
    image.Eq = master.mm_Eq;
    image.Dynamics = PackDynamicsSection(master.mm_Dynamics);
    image.Limiter = PackDynamicsSection(master.mm_Limiter);
    for (int i = 0; i < 4; ++i)
        image.Bands[i] = PackDynamicsSection(master.mm_Bands[i]);
    image.Multiband = master.mm_Multiband;
    image.Dehisser = master.mm_Dehisser;
    image.Enhancer = master.mm_Enhancer;
    for (int i = 0; i < 3; ++i)
        image.EqFilters[i] = master.mm_EqFilters[i];
    // The peaks travel with the settings, all kMaxPeakUnits of them, however many output units are
    // in use.
    for (int i = 0; i < kMaxPeakUnits; ++i) {
        image.PeaksL[i] = master.mm_PeaksL[i];
        image.PeaksR[i] = master.mm_PeaksR[i];
    }
    return image;
}

void UnpackMixMaster(const MixMasterImage& image, MixMaster* master)
{
    UnpackMixMasterWords(image.Words, master);
    master->mm_Eq = image.Eq;
    UnpackDynamicsSection(image.Dynamics, &master->mm_Dynamics);
    UnpackDynamicsSection(image.Limiter, &master->mm_Limiter);
    for (int i = 0; i < 4; ++i)
        UnpackDynamicsSection(image.Bands[i], &master->mm_Bands[i]);
    master->mm_Multiband = image.Multiband;
    master->mm_Dehisser = image.Dehisser;
    master->mm_Enhancer = image.Enhancer;
    for (int i = 0; i < 3; ++i)
        master->mm_EqFilters[i] = image.EqFilters[i];
    for (int i = 0; i < kMaxPeakUnits; ++i) {
        master->mm_PeaksL[i] = image.PeaksL[i];
        master->mm_PeaksR[i] = image.PeaksR[i];
    }
    // The image's ChainSlots are not read: a word from a file could not be a valid address in this
    // process.
    master->mm_MasterChain = nullptr;
    master->mm_BusChain1 = nullptr;
    master->mm_BusChain2 = nullptr;
}
