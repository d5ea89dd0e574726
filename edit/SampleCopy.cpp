// Copying runs of samples between channel records, page by page.

#include <algorithm>
#include <cstring>

#include "edit/EditServices.h"
#include "store/SampleInfo.h"
#include "store/StoreHooks.h"
#include "store/VPointer.h"

// Positions and count are in values of the records, not frames, and the count is cut to what both
// hold: 500 asked from position 900 of a 1000-value source leaves 100. The result is 1 even when
// nothing remains to copy, the widths differ or ContinueFlag stopped the loop, so a caller that
// needs the whole run must look at ContinueFlag too. 0 means a bad argument, or a pointer or page
// that could not be had.
int CopySampleRange(SampleInfo* from, SampleInfo* to, int32_t fromPos, int32_t toPos,
                    int32_t count, int textId)
{
    if (!from || !to || fromPos < 0 || toPos < 0)
        return 0;
    if (!AbortCheckOn)
        ContinueFlag = 1;
    const int32_t elem = from->si_BytesPerSample;
    count = std::min({count, from->si_Length - fromPos, to->si_Length - toPos});
    int result = 1;
    if (count > 0 && (elem == 1 || elem == 2 || elem == 4) && to->si_BytesPerSample == elem) {
        VPointer* src = CreateVPointer(from, fromPos, VP_READ, elem, VP_HERE, 0);
        VPointer* dst = src ? CreateVPointer(to, toPos, VP_WRITE | VP_REBUILD, elem, VP_HERE, 0) : nullptr;
        if (!src || !dst) {
            result = 0;
        } else {
            StartProgress(dst, toPos, toPos + count, textId);
            int32_t left = count;
            while (left > 0 && ContinueFlag) {
                const int32_t inSrc = int32_t((src->vp_BlockEnd - src->vp_Pos) / elem);
                const int32_t inDst = int32_t((dst->vp_BlockEnd - dst->vp_Pos) / elem);
                // Each pass ends at the nearer of the two page ends, since the source and target
                // pages need not line up.
                const int32_t n = std::min({left, inSrc, inDst});
                // Within one record the two runs may share a page.
                std::memmove(dst->vp_Pos, src->vp_Pos, size_t(n) * size_t(elem));
                src->vp_Pos += n * elem;
                dst->vp_Pos += n * elem;
                left -= n;
                // Leaving before the paging below means a run that ends exactly at a record's end
                // asks for no page behind it.
                if (left == 0)
                    break;
                if ((src->vp_Pos >= src->vp_BlockEnd && !NextPage(src)) ||
                    (dst->vp_Pos >= dst->vp_BlockEnd && !NextPage(dst))) {
                    result = 0;
                    break;
                }
            }
        }
        FreeVPointer(dst, VP_HERE);
        FreeVPointer(src, VP_HERE);
    }
    // The pages left by the writing pointer rebuilt level 1; level 2 follows it.
    if (to->si_SubSample && gStoreHooks.BuildSubSample)
        gStoreHooks.BuildSubSample(to->si_SubSample, 0, to->si_SubSample->si_Length, 0);
    return result;
}
