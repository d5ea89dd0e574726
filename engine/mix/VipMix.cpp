/*
 * Turns the tracks of a VIP into device buffers, one buffer per call. FillVipBuffer snapshots the
 * unit and project into a VipPlayFrame, and MixVipAtSpeed picks the direction and the number of
 * source frames. The forward or reverse mixer then lays stretches of the VIP into the mix through
 * MixTracks. The same call finishes the buffer mixed before it: master stage, conversion,
 * resampling, append to file. The link between calls is the unit's pu_Prev* fields with
 * pu_SpeedFrames, so these may be overwritten only after the older buffer has been finished. The
 * buffers are swapped last, which keeps the new mix intact for the next call.
 */
#include "engine/mix/VipMix.h"

#include "engine/record/RecordWrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "engine/EngineWindows.h"
#include "engine/play/FillBuffers.h"
#include "engine/kernels/Kernels.h"
#include "engine/master/MasterSection.h"
#include "engine/kernels/MixKernels.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayClock.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/play/Units.h"
#include "store/Dither.h"
#include "store/FilePrim.h"
#include "store/OpenFiles.h"
#include "store/Projekt.h"
#include "store/SampleBlocks.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/SystemBase.h"

// -100 dB is the floor of the hold; ProcessMasterStage only raises it, so a lower value comes back
// only through ResetMasterPeakHold.
float MasterPeakHoldDb[2] = {-100.0f, -100.0f};

namespace {

// Compares addresses only and never reads through the argument, so it can be asked about a project
// that has been closed in the meantime.
bool IsOpenProjekt(const ProjektInfo* project)
{
    if (!project || !SysBase)
        return false;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        if (p == project)
            return true;
    return false;
}

uint8_t* FrameAt(void* buffer, int32_t frame)
{
    // The frame number is widened before the multiplication, so the byte offset cannot overflow 32
    // bits. Frame 100 is byte 400 in 16-bit mixing and byte 800 in float mixing.
    return static_cast<uint8_t*>(buffer) + int64_t{frame} * MixFrameBytes();
}

void ClearFrames(void* buffer, int32_t frame, int32_t n)
{
    // A null buffer is accepted because GetAuxSendBuffer gives null for an AUX without a unit.
    if (buffer && n > 0)
        std::memset(FrameAt(buffer, frame), 0, static_cast<size_t>(n) * MixFrameBytes());
}

// The AUX send buffers of this ring index start silent.
void ClearAuxSendBuffers(int32_t frames, int32_t index)
{
    for (int which = 0; which < 2; ++which)
        ClearFrames(GetAuxSendBuffer(which, index), 0, frames);
}

// Repeats the `loop` frames at `from` over the next `count` frames (an overlapping forward copy,
// so the loop repeats sample for sample).
void RepeatLoopFrames(void* mix, int32_t from, int32_t loop, int32_t count)
{
    const int32_t fb = MixFrameBytes();
    uint8_t* b = FrameAt(mix, from);
    // The copy has to go frame by frame in rising order, because the source runs into frames this
    // loop has just written. With a loop of 3 and a count of 7, frames 3 to 9 come from frames 0
    // to 6, and 3 to 6 are copies themselves by then. A single block copy would not repeat the
    // loop.
    for (int32_t j = 0; j < count; ++j)
        std::memcpy(b + int64_t{loop + j} * fb, b + int64_t{j} * fb, static_cast<size_t>(fb));
}

void ReverseMixFrames(void* mix, int32_t n)
{
    // A stereo frame is moved as one 64-bit or 32-bit unit, so the order of frames turns round
    // while left and right keep their places.
    if (FloatMixing()) {
        auto* b = static_cast<uint64_t*>(mix);
        std::reverse(b, b + n);
    } else {
        auto* b = static_cast<uint32_t*>(mix);
        std::reverse(b, b + n);
    }
}

// "Mix in Datei": the finished master mix appended to the target in its own format.
int AppendMixToFile(PU* unit, const void* mix, int32_t frames)
{
    ProjektInfo* target = unit->pu_MixFile;
    SampleInfo* record = target ? GetProjektSample(target, 0) : nullptr;
    // Nothing to append counts as success as long as the target has a record; a missing record is
    // a failure.
    if (!record || frames <= 0)
        return record != nullptr;
    const int32_t memBytes = std::max(record->si_BytesPerSample, 1);
    const bool floatTarget = memBytes == 4;
    if (floatTarget != FloatMixing())
        return 0; // the target was made for the other mixing mode
    // si_Length counts sample values, two per stereo frame, while pi_Length further down counts
    // frames.
    const int32_t oldValues = record->si_Length;
    // The record is enlarged first, then the new part is written behind the old end. With 1000
    // values of 2 bytes already there, 512 frames grow it to 2024 values and are written from byte
    // 2000.
    if (!SetSampleSize(record, oldValues + 2 * frames))
        return 0;
    if (!WritePosition(record, const_cast<void*>(mix), 2 * frames * memBytes, int64_t{oldValues} * memBytes, 1))
        return 0;
    // The project length follows only after the write has succeeded: (1000 + 2 * 512) / 2 = 1012
    // frames.
    target->pi_Length = (oldValues + 2 * frames) / 2;
    return 1;
}

} // namespace

void ResetMasterPeakHold()
{
    MasterPeakHoldDb[0] = MasterPeakHoldDb[1] = -100.0f;
}

bool IsNormalSpeed(double speed)
{
    // 0.99999 itself quantises to just below the band in 16.16, yet counts as normal speed.
    const double a = std::fabs(speed);
    // The upper edge needs the unrounded test as well: 1.00001 rounds to 65537 / 65536, about
    // 1.000015, which is outside the band. Both tests use magnitudes, so -1.0 is normal speed too.
    const double q = std::fabs(std::round(speed * 65536.0) / 65536.0);
    return (q >= 0.99999 && q <= 1.00001) || (a >= 0.99999 && a <= 1.00001);
}

// The carried fraction keeps the long-run frame count exact. At speed 0.75 (step 49152) with 3
// frames per call, the totals are 2.25, 2.5, 2.75 and 3.0, giving 2, 2, 2 and 3 frames: 9 for 12
// output frames. Without the carry every call would give 2. The caller must keep one fraction
// alive from buffer to buffer.
int32_t CountSourceFrames(int32_t frames, double* fraction, double speed)
{
    const int64_t step = static_cast<int64_t>(std::floor(speed * 65536.0));
    const double total = static_cast<double>(step) * frames + *fraction;
    const double whole = std::floor(total / 65536.0);
    *fraction = total - whole * 65536.0;
    return static_cast<int32_t>(whole);
}

void QueueBufferPeaks(const PeakRequest& r)
{
    if (r.frames < 5 || !r.buffer)
        return;
    const int32_t blocks = r.frames < 100 ? 1 : 16;
    // 1000 frames give 16 blocks of 62, so 992 are measured and the last 8 are not.
    const int32_t block = r.frames < 100 ? r.frames : r.frames / 16;
    const auto* p = static_cast<const uint8_t*>(r.buffer);
    // Each event is stamped with the output time its block plays at, so the meters move with
    // what is heard: from the buffer's start (backdated for the master's one-buffer look-ahead),
    // a block's frames apart at the play speed.
    double time = static_cast<double>((r.unit ? r.unit->pu_TotalFrames : 0) - r.backdate);
    const double speed = std::fabs(PlaySpeed);
    for (int32_t i = 0; i < blocks; ++i) {
        int32_t l = 0, rr = 0;
        // The holds are only raised here, so the caller must zero them at the start of a buffer.
        // They are updated even at speed 0, when no event is queued.
        PeakPair(p, block, &l, &rr, 0);
        *r.holdL = std::max(*r.holdL, l);
        *r.holdR = std::max(*r.holdR, rr);
        p += int64_t{block} * MixFrameBytes();
        if (speed != 0.0) {
            // Time advances before the event is queued, so an event carries the end of its block.
            // At speed 2 a block of 62 source frames lasts 31 output frames. The sum stays a
            // double, so truncating it for an event does not add up over the blocks.
            time += block / speed;
            QueuePeakEvent(static_cast<int64_t>(time), *r.holdL, *r.holdR, r.track);
        }
    }
}

// ComputePlayRange works on the unit, so the frame's position is lent to the unit for the call and
// read back afterwards, since the call may move it. The mixers call this again whenever they
// change pu_PlayMode, because the stretch depends on the mode.
int ComputeVipPlayBounds(PU* unit, VipPlayFrame* frame)
{
    // The VIP's play modes are those of a wave project's play range.
    unit->pu_Position = frame->vf_Position;
    const int ok = ComputePlayRange(unit);
    // The range is copied back even when the result is 0, so callers must test the result before
    // using it.
    frame->vf_Start = unit->pu_RangeStart;
    frame->vf_End = unit->pu_RangeEnd;
    frame->vf_Position = unit->pu_Position;
    return ok;
}

void ConvertMixToOutput(const PU* unit, void* out, const void* mix, int32_t frames)
{
    if (!out || !mix || frames <= 0)
        return;
    if (unit->pu_Channels == 1) {
        // A mono output takes the middle of the stereo mix, folded in the track buffer (free
        // once the tracks are mixed) so that the mix itself stays as it is.
        if (FloatMixing()) {
            const float* m = static_cast<const float*>(mix);
            // Without a scratch buffer the fold runs in place in the mix. That works because value
            // j is written only after values 2j and 2j + 1 have been read, and no later step reads
            // index j again.
            float* tmp = unit->pu_Scratch ? reinterpret_cast<float*>(unit->pu_Scratch) : const_cast<float*>(m);
            for (int32_t j = 0; j < frames; ++j)
                tmp[j] = 0.5f * (m[2 * j] + m[2 * j + 1]);
            switch (unit->pu_Kernel) {
            case KERNEL_PACKED24:
                FloatToPcm24(static_cast<uint8_t*>(out), tmp, frames, Settings.DitherFlags != DITHER_NONE);
                break;
            case KERNEL_32:
                FloatToPcm32(static_cast<int32_t*>(out), tmp, frames, Settings.DitherFlags != DITHER_NONE);
                break;
            default:
                FloatToPcm16(static_cast<int16_t*>(out), tmp, frames);
                break;
            }
        } else {
            const int16_t* m = static_cast<const int16_t*>(mix);
            int16_t* o = static_cast<int16_t*>(out);
            // The sum is formed in int, so two full-scale samples do not overflow. The shift
            // rounds downwards: -3 and 0 give -2.
            for (int32_t j = 0; j < frames; ++j)
                o[j] = static_cast<int16_t>((m[2 * j] + m[2 * j + 1]) >> 1);
        }
        return;
    }
    // 16-bit mixing ignores pu_Kernel: the frames are already in the output form, 4 bytes each,
    // and are copied as they are.
    if (!FloatMixing()) {
        if (out != mix)
            std::memcpy(out, mix, static_cast<size_t>(frames) * 4);
        return;
    }
    const float* m = static_cast<const float*>(mix);
    // The kernels count sample values rather than frames, hence 2 * frames for stereo where the
    // mono fold passes frames.
    switch (unit->pu_Kernel) {
    case KERNEL_PACKED24:
        FloatToPcm24(static_cast<uint8_t*>(out), m, 2 * frames, Settings.DitherFlags != DITHER_NONE);
        break;
    case KERNEL_32:
        FloatToPcm32(static_cast<int32_t*>(out), m, 2 * frames, Settings.DitherFlags != DITHER_NONE);
        break;
    default:
        FloatToPcm16(static_cast<int16_t*>(out), m, 2 * frames);
        break;
    }
}

// Works in place on `previous`; `current` is only read, as the look-ahead. It must therefore run
// after the new mix is complete and before `previous` is converted or appended to a file.
int ProcessMasterStage(PU* unit, VipPlayFrame* frame, void* previous, void* current, int32_t frames, int32_t index)
{
    MixMaster* m = CurrentMixMaster;
    // The bypass skips the processing alone; the metering below still runs.
    if (!(m->mm_Flags & MM_BYPASS_MASTER)) {
        if (FloatMixing())
            ProcessMasterSectionFloat(frame->vf_Projekt, static_cast<float*>(previous),
                                      static_cast<const float*>(current), frames, index, frame->vf_Speed);
        else
            ProcessMasterSection16(frame->vf_Projekt, static_cast<int16_t*>(previous),
                                   static_cast<const int16_t*>(current), frames, index, frame->vf_Speed);
    }
    // Rendering passes index -1, which has no slot in the peak arrays, so nothing is metered.
    if (index < 0 || index >= kMaxPeakUnits)
        return 1;
    m = CurrentMixMaster;
    // With both channels clipped the result is already known, so the buffer is not measured.
    if (OverloadLeft && OverloadRight) {
        m->mm_PeaksL[index] = m->mm_PeaksR[index] = kClippedPeak;
        QueuePeakEvent(unit->pu_TotalFrames, kClippedPeak, kClippedPeak, -1);
        return 1;
    }
    if (OverloadLeft)
        QueuePeakEvent(unit->pu_TotalFrames, kClippedPeak, 0, -1);
    else if (OverloadRight)
        QueuePeakEvent(unit->pu_TotalFrames, 0, kClippedPeak, -1);
    // The measured buffer is one call old, so its events are backdated by its own length.
    QueueBufferPeaks(PeakRequest{unit, previous, frames, &m->mm_PeaksL[index], &m->mm_PeaksR[index], -1, frames});
    // The clip mark is set after the measurement, because QueueBufferPeaks has just written the
    // measured maximum into the same slot.
    if (OverloadLeft)
        m->mm_PeaksL[index] = kClippedPeak;
    if (OverloadRight)
        m->mm_PeaksR[index] = kClippedPeak;
    for (int c = 0; c < 2; ++c) {
        const int32_t peak = c == 0 ? m->mm_PeaksL[index] : m->mm_PeaksR[index];
        // The added 0.1 keeps the logarithm finite for silence: a peak of 0 gives about -110 dB,
        // which lies below the -100 floor and leaves the hold unchanged.
        const float d = static_cast<float>(20.0 * std::log10((peak + 0.1) * (1.0 / 32767.0)));
        MasterPeakHoldDb[c] = std::max(MasterPeakHoldDb[c], d);
    }
    return 1;
}

// Fills the mix from front to back, crossing range ends and loop points inside one buffer. `n` is
// the length of the new mix and `carry` the length of the previous one handed to the master stage.
// A 0 leaves before the pu_Prev* fields change.
int MixVipForward(PU* unit, VipPlayFrame* f, void* out, void* mix, void* trackBuffer, void* objectBuffer,
                  int32_t n, int32_t carry, int32_t index)
{
    ResetTrackPeaks(f->vf_Projekt, f->vf_Device, index);
    // Tracks are added into the mix, so it has to start at zero. Whatever the loop below does not
    // reach stays silent.
    ClearFrames(mix, 0, n);
    ClearAuxSendBuffers(n, index);
    if (!ComputeVipPlayBounds(unit, f))
        return 0;
    int result = 1;
    auto mixAt = [&](int32_t from, int32_t count, int32_t offset) {
        return MixTracks(unit, f, mix, trackBuffer, objectBuffer, from, count, offset, index);
    };
    // In any other end state the new mix stays silent, yet the previous buffer is still finished
    // at the bottom. This is how the last audible buffer gets out.
    if (unit->pu_EndState == END_PLAYING) {
        int32_t filled = 0;
        for (;;) {
            const int32_t r = f->vf_End - f->vf_Position;
            // The comparison is strict: a stretch that ends exactly with the buffer goes on to the
            // end handling below, so the mode change or stop happens in this call.
            if (r > n - filled) {
                QueueScrubPositions(unit, f->vf_Position, n - filled);
                if (!mixAt(f->vf_Position, n - filled, filled))
                    return 0;
                f->vf_Position += n - filled;
                // 2 tells MixVipAtSpeed that the position moved in a straight line, so it may
                // correct it for the extra interpolation frame.
                result = 2;
                break;
            }
            if (r > 0) {
                QueueScrubPositions(unit, f->vf_Position, r);
                if (!mixAt(f->vf_Position, r, filled))
                    return 0;
                filled += r;
                f->vf_Position += r;
            }
            if (unit->pu_PlayMode & PM_OUTSIDE) {
                // The flag holds for one pass only; once that stretch is played, the bounds are
                // worked out again for the remaining mode.
                unit->pu_PlayMode &= ~PM_OUTSIDE;
                if (!ComputeVipPlayBounds(unit, f))
                    return 0;
            }
            if (unit->pu_PlayMode & PM_SKIP_RANGE) {
                // The stretch before the range has played: on from the range's end.
                f->vf_Position = -1;
                // All other mode bits are dropped and only the direction survives, so this branch
                // is not taken a second time.
                unit->pu_PlayMode = PM_POSTLISTEN | (unit->pu_PlayMode & PM_REVERSE);
                if (!ComputeVipPlayBounds(unit, f))
                    return 0;
                // The rest of this buffer is filled from the new stretch; a full buffer leaves the
                // new position for the next call.
                if (filled < n)
                    continue;
                break;
            }
            if (unit->pu_PlayMode & PM_STOP_MODES) {
                PlayEndReached = 1;
                // The frames after the end keep their zeros, and later calls skip the mixing.
                unit->pu_EndState = END_SILENCE;
                break;
            }
            PlayEndReached = 0;
            const int32_t loop = f->vf_End - f->vf_Start;
            const int32_t rest = n - filled;
            if (loop <= 0 || rest <= 0)
                break;
            // With n 512, position 900 and a stretch of 0 to 1200, 300 frames are mixed at offset
            // 0, then 212 from the start at offset 300, and play goes on from 212.
            if (rest < loop) {
                QueueScrubPositions(unit, f->vf_Start, rest);
                if (!mixAt(f->vf_Start, rest, filled))
                    return 0;
                f->vf_Position = f->vf_Start + rest;
            } else {
                if (!mixAt(f->vf_Start, loop, filled))
                    return 0;
                // The loop is mixed once and then copied. With rest 900 and loop 400, 400 frames
                // are mixed and 500 copied. The scrub display gets two full loops and 100 frames,
                // and the position ends at start + 100.
                RepeatLoopFrames(mix, filled, loop, rest - loop);
                for (int32_t k = 0; k < rest / loop; ++k)
                    QueueScrubPositions(unit, f->vf_Start, loop);
                QueueScrubPositions(unit, f->vf_Start, rest % loop);
                f->vf_Position = f->vf_Start + rest % loop;
            }
            break;
        }
    }
    // The first buffer of a play has no predecessor, so that call delivers no output.
    if (unit->pu_PrevMix) {
        ProcessMasterStage(unit, f, unit->pu_PrevMix, mix, carry, index);
        ConvertMixToOutput(unit, unit->pu_PrevOut, unit->pu_PrevMix, unit->pu_PrevFrames);
    }
    // `out` and `mix` are only noted here and used in the next call, so both must stay valid and
    // unwritten until then.
    unit->pu_PrevOut = out;
    unit->pu_PrevFrames = n;
    unit->pu_PrevMix = mix;
    return result;
}

// Here the position is the end of what plays next: stretches are taken from below it, mixed
// forwards, and turned round as a whole at the end.
int MixVipReverse(PU* unit, VipPlayFrame* f, void* out, void* mix, void* trackBuffer, void* objectBuffer,
                  int32_t n, int32_t carry, int32_t index)
{
    ResetTrackPeaks(f->vf_Projekt, f->vf_Device, index);
    ClearFrames(mix, 0, n);
    ClearAuxSendBuffers(n, index);
    if (!ComputeVipPlayBounds(unit, f))
        return 0;
    int result = 1;
    auto mixAt = [&](int32_t from, int32_t count, int32_t offset) {
        return MixTracks(unit, f, mix, trackBuffer, objectBuffer, from, count, offset, index);
    };
    if (unit->pu_EndState == END_PLAYING) {
        const int32_t r = f->vf_Position - f->vf_Start;
        if (r >= n) {
            QueueScrubPositions(unit, f->vf_Position, n);
            if (!mixAt(f->vf_Position - n, n, 0))
                return 0;
            f->vf_Position -= n;
            result = 2;
        } else {
            if (r > 0) {
                QueueScrubPositions(unit, f->vf_Position, r);
                // The frames nearest the position go to the end of the buffer, since turning it
                // puts them first. With n 512 and r 200 they sit at 312 to 511 and play as the
                // first 200.
                if (!mixAt(f->vf_Start, r, n - r))
                    return 0;
            }
            if (unit->pu_PlayMode & PM_ONCE) {
                unit->pu_EndState = END_SILENCE;
                f->vf_Position = f->vf_Start;
            } else {
                const int32_t rest = n - r;
                const int32_t loop = f->vf_End - f->vf_Start;
                if (loop > 0) {
                    if (rest < loop) {
                        // The top of the loop goes in front of the part already mixed, so after
                        // the turn it follows that part without a gap.
                        if (!mixAt(f->vf_End - rest, rest, 0))
                            return 0;
                        f->vf_Position = f->vf_End - rest;
                    } else {
                        if (!mixAt(f->vf_End - loop, loop, n - loop - r))
                            return 0;
                        f->vf_Position = f->vf_End + (rest / loop) * loop - rest;
                    }
                }
            }
        }
        if (unit->pu_PlayMode & PM_OUTSIDE) {
            unit->pu_PlayMode &= ~PM_OUTSIDE;
            if (!ComputeVipPlayBounds(unit, f))
                return 0;
        }
    }
    // The tracks were mixed forwards; the buffer plays backwards, and so do the AUX sends the
    // tracks wrote for it, which leave through their own units in step with it.
    ReverseMixFrames(mix, n);
    void* bus1 = GetAuxSendBuffer(0, index);
    void* bus2 = GetAuxSendBuffer(1, index);
    if (bus1)
        ReverseMixFrames(bus1, n);
    // Both AUXes may share one buffer; turning it twice would undo the first turn.
    if (bus2 && bus2 != bus1)
        ReverseMixFrames(bus2, n);
    // The master stage comes after the turn because its look-ahead must be the new mix in playing
    // order.
    if (unit->pu_PrevMix) {
        ProcessMasterStage(unit, f, unit->pu_PrevMix, mix, carry, index);
        ConvertMixToOutput(unit, unit->pu_PrevOut, unit->pu_PrevMix, unit->pu_PrevFrames);
    }
    unit->pu_PrevOut = out;
    unit->pu_PrevFrames = n;
    unit->pu_PrevMix = mix;
    return result;
}

int MixVipAtSpeed(VipPlayFrame* f, PU* unit, void* out, void* speedBuffer, void* mix, void* trackBuffer,
                  void* objectBuffer, int32_t frames, int32_t index)
{
    // Rounded to 16.16, the speed gives CountSourceFrames a whole step, so its floor does not drop
    // another unit.
    const double q = std::round(f->vf_Speed * 65536.0) / 65536.0;
    const bool normal = IsNormalSpeed(f->vf_Speed);
    const bool reverse = f->vf_Speed < 0;
    // Taken now because the mixers replace pu_PrevMix with the new mix, while the steps below
    // still need the finished one.
    void* const prevMix = unit->pu_PrevMix;
    const int32_t prevFrames = unit->pu_SpeedFrames;
    int result;
    int32_t mixed = frames;
    if (normal) {
        result = reverse ? MixVipReverse(unit, f, out, mix, trackBuffer, objectBuffer, frames, unit->pu_SpeedFrames, index)
                         : MixVipForward(unit, f, out, mix, trackBuffer, objectBuffer, frames, unit->pu_SpeedFrames, index);
    } else {
        double* fraction = unit->pu_Kernel == KERNEL_16 ? &unit->pu_SpeedFraction16 : &unit->pu_SpeedFraction24;
        const int32_t start = f->vf_Position;
        // At speed 1.5, 512 output frames need 768 source frames; 769 are mixed and the position
        // moves by 768. The direction is left out of the count, hence the magnitude.
        mixed = CountSourceFrames(frames, fraction, std::fabs(q));
        result = reverse ? MixVipReverse(unit, f, speedBuffer, mix, trackBuffer, objectBuffer, mixed + 1,
                                         unit->pu_SpeedFrames + 1, index)
                         : MixVipForward(unit, f, speedBuffer, mix, trackBuffer, objectBuffer, mixed + 1,
                                         unit->pu_SpeedFrames + 1, index);
        // The extra frame only feeds the interpolation: the position moves by the source frames.
        if (result == 2)
            f->vf_Position = reverse ? start - mixed : start + mixed;
    }
    if (!result)
        return 0;
    // Stored without the extra frame, so the next call appends exactly the counted source frames
    // to the file.
    unit->pu_SpeedFrames = mixed;
    // The previous buffer was mixed away from normal speed: its finished source frames are now
    // resampled into its device buffer.
    if (prevMix && !IsNormalSpeed(unit->pu_PrevSpeed) && unit->pu_PrevDeviceBuffer && unit->pu_PrevSourceBuffer) {
        // Uses the speed that buffer was mixed at, since PlaySpeed may have changed between the
        // two calls.
        const double step = std::fabs(std::round(unit->pu_PrevSpeed * 65536.0) / 65536.0);
        // Has to follow the mixer call, which only now has converted the previous mix into this
        // source buffer.
        ResampleInterp(unit, unit->pu_PrevDeviceBuffer, unit->pu_PrevSourceBuffer,
                       unit->pu_Frames * unit->pu_Channels, step, unit->pu_Channels);
    }
    // The target may be closed while playing, so it is looked up among the open projects before it
    // is touched. The file gets the mix after the master stage and before resampling, in source
    // frames.
    if (prevMix && IsMixToFileOn(f->vf_Projekt) && unit->pu_MixFile && IsOpenProjekt(unit->pu_MixFile) &&
        !(CurrentMixMaster->mm_Flags & MM_NO_MIXFILE)) {
        if (!AppendMixToFile(unit, prevMix, prevFrames)) {
            // A failed append ends the play rather than leaving a gap in the file.
            PlayStopRequest = 1;
            return 0;
        }
    }
    unit->pu_PrevDeviceBuffer = out;
    unit->pu_PrevSourceBuffer = speedBuffer;
    unit->pu_PrevSpeed = f->vf_Speed;
    return result;
}

int FillVipBuffer(PU* unit, int32_t index)
{
    ProjektInfo* project = unit ? unit->pu_Projekt : nullptr;
    if (!project)
        return 0;
    VipPlayFrame f{};
    f.vf_Position = unit->pu_Position;
    f.vf_Projekt = project;
    f.vf_Left = project->pi_RangeInfo.ri_Left;
    f.vf_Right = project->pi_RangeInfo.ri_Right;
    // Limits the source frames of a buffer to twice its output frames in either direction.
    f.vf_Speed = std::clamp(PlaySpeed, -2.0, 2.0);
    f.vf_FirstChannel = unit->pu_FirstChannel;
    f.vf_EndChannel = unit->pu_EndChannel;
    f.vf_Layout = unit->pu_Kernel;
    f.vf_Device = unit->pu_Device;
    // An AUX-send unit is filled by the sends of the unit that mixes the VIP.
    if (unit->pu_Device >= 0 && AuxSendOfDevice(unit->pu_Device))
        return 1;
    // The peaks are running maxima, so the slot is zeroed before its ring index is used again.
    if (index >= 0 && index < kMaxPeakUnits) {
        CurrentMixMaster->mm_PeaksL[index] = 0;
        CurrentMixMaster->mm_PeaksR[index] = 0;
    }
    AdvanceLiveInput(project, unit->pu_Device);
    // No previous mix means the first buffer of a play, which is when failed reads may be reported
    // afresh.
    if (!unit->pu_PrevMix)
        ResetObjectReadReports();
    void* out = unit->pu_Data[unit->pu_Current];
    if (!out || !unit->pu_MixBuffer || !unit->pu_Scratch || !unit->pu_ChannelBuffers[0])
        return 0;
    const int r = MixVipAtSpeed(&f, unit, out, unit->pu_SpeedBuffer, unit->pu_MixBuffer, unit->pu_Scratch,
                                unit->pu_ChannelBuffers[0], unit->pu_ReadFrames, index);
    if (!r)
        return 0;
    // The bounds calculation left the unit at this buffer's position; this line moves it on for
    // the next call.
    unit->pu_Position = f.vf_Position;
    // The mix just made becomes the spare and waits there to be finished, while the next call
    // clears and fills the other one. Without the swap the next call would wipe it first.
    std::swap(unit->pu_MixBuffer, unit->pu_SpareMixBuffer);
    std::swap(unit->pu_SpeedBuffer, unit->pu_WorkBuffer);
    // The allocation fields move together with their buffers, so each pair still belongs together.
    std::swap(unit->pu_SpeedAlloc, unit->pu_WorkAlloc);
    return 1;
}

void ConvertUnitBuffer(PU* unit, void* buffer)
{
    if (!unit || !buffer || !FloatMixing() || !unit->pu_SpeedBuffer)
        return;
    // Copied out first because the conversion changes the sample size and needs a source apart
    // from its target. A float stereo frame is 8 bytes. What the varispeed buffer held is lost.
    std::memcpy(unit->pu_SpeedBuffer, buffer, static_cast<size_t>(unit->pu_Frames) * 8);
    ConvertMixToOutput(unit, buffer, unit->pu_SpeedBuffer, unit->pu_Frames);
}

void ResetLevelMeters(ProjektInfo* project, int clearPeak)
{
    ResetMasterPeakHold();
    // The master values are reset for any project, even a null one; only the window meters below
    // need a VIP.
    if (CurrentMixMaster) {
        std::fill(std::begin(CurrentMixMaster->mm_PeaksL), std::end(CurrentMixMaster->mm_PeaksL), 0);
        std::fill(std::begin(CurrentMixMaster->mm_PeaksR), std::end(CurrentMixMaster->mm_PeaksR), 0);
    }
    if (!project || project->pi_Kind != PK_VIP)
        return;
    EngineWindows().ResetLevelMeters(project, clearPeak);
    EngineWindows().DrawTrackMeters(project);
}
