/*
 * Runs the equaliser over a stretch of a record in pieces of at most kChunk values. The kernel is
 * loaded once before the loops and its run states carry over from piece to piece, so the cuts
 * leave no trace in the filtered signal. A play buffer takes the test path, which ignores the
 * target; otherwise read and write pointers advance side by side through source and target.
 */
#include "effects/EqRange.h"

#include "effects/EqKernel.h"
#include "store/SampleInfo.h"
#include "store/ScopedVPointer.h"
#include "store/VPointer.h"

#include <algorithm>
#include <span>
#include <vector>

namespace {

// Values go through the kernel in pieces of this size, so a long range needs no long buffer.
constexpr int32_t kChunk = 4096;

} // namespace

int EqProcessRange(const EqParams& params, EqKernel& kernel, SampleInfo* source,
                   SampleInfo* target, int32_t start, int32_t end, int32_t targetStart,
                   int16_t* testBuffer, bool reset)
{
    // Comes before the early returns, so the kernel is loaded even when the range is empty.
    EqFilter(params, kernel, reset);
    if (!source || end <= start)
        return 1;
    const int32_t channels = source->si_Channels == 2 ? 2 : 1;
    const int32_t count = end - start;
    std::vector<float> in(static_cast<size_t>(std::min(count, kChunk)));

    if (testBuffer) {
        ScopedVPointer r(CreateSamplePointer(source, start, VP_READ, VP_HERE, 0));
        if (!r)
            return 0;
        std::vector<int16_t> out(in.size());
        for (int32_t done = 0; done < count;) {
            // A count of 10000 gives pieces of 4096, 4096 and 1808 values; `done` is also the
            // offset into the play buffer.
            const int32_t n = std::min(count - done, kChunk);
            GetNextSamples(r, in.data(), n);
            EqProcessTestValues(params, kernel, std::span<const float>(in.data(), n),
                                std::span<int16_t>(testBuffer + done, n), channels,
                                source->si_BytesPerSample, source->si_Bits);
            done += n;
        }
        return 1;
    }

    // Without sections only a volume change has anything to do.
    if (!target || (kernel.ek_Count == 0 && (params.ep_Bypass || params.ep_Volume == 1.0f)))
        return 1;
    ScopedVPointer r(CreateSamplePointer(source, start, VP_READ, VP_HERE, 0));
    if (!r)
        return 0;
    ScopedVPointer w(CreateSamplePointer(target, targetStart, VP_WRITE | VP_REBUILD, VP_HERE, 0));
    if (!w)
        return 0;
    StartProgress(r, start, end, kIdsFilteringProgress);
    std::vector<float> out(in.size());
    for (int32_t done = 0; done < count && ContinueFlag;) {
        // Whole frames per piece, so the pair's lanes stay on even and odd positions.
        const int32_t n = std::min(count - done, kChunk);
        GetNextSamples(r, in.data(), n);
        // ContinueFlag is passed down as well, so a cancel takes effect inside a piece and not
        // just between two.
        const int64_t made = EqProcessValues(params, kernel, std::span<const float>(in.data(), n),
                                             std::span<float>(out.data(), n), channels, &ContinueFlag);
        // Stores the `made` values that were really filtered; after a cancel the rest of `out`
        // holds nothing valid for this piece.
        PutNextSamplesDithered(w, out.data(), made);
        done += n;
        if (made < n)
            break;
    }
    return 1;
}
