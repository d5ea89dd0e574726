#pragma once
// Runs of sample values between channel records, page by page: the copies, the zero fill and the
// width conversion that the wave-range edits move their data with.
//
// Positions and counts are sample values (frames times the record's channel count). A run walks
// a reading and a writing virtual pointer one page at a time and moves the largest stretch that
// fits in both current pages in one block move. While AbortCheckOn is 1 a page change may ask
// the user to abort; the run then stops at the next page with ContinueFlag 0 and says how far it
// got, so the caller can finish or undo the rest. A page that cannot be taken (a read error of a
// channel file) stops the run and is reported with the internal-error box, for every width.
//
// CopySampleRange (store/RecordCopy.h) is the forward member of the family. GUI thread only.

#include <cstdint>

struct SampleInfo;
struct VPointer;

// What a run did: the values moved, and whether it stopped on a failure (a page that could not
// be taken, a pointer that could not be made). A run stopped by the user has failed false and
// done below the count.
struct SampleRunResult {
    int32_t done = 0;
    bool failed = false;
};

// Copies count values, cut so that neither run passes its record's end; both records must have
// the same width in memory (1, 2 or 4 bytes). Forwards for moves to lower positions or between
// records, backwards (from the last value down) for moves to higher positions within one record.
// The target's overview follows. When AbortCheckOn is 0, ContinueFlag is set to 1 first.
SampleRunResult CopySampleRun(SampleInfo* from, SampleInfo* to, int32_t fromPos, int32_t toPos,
                              int32_t count, int textId);
SampleRunResult CopySampleRunBackward(SampleInfo* from, SampleInfo* to, int32_t fromPos,
                                      int32_t toPos, int32_t count, int textId);
// 1 when every value was copied, else 0.
int CopySampleRangeBackward(SampleInfo* from, SampleInfo* to, int32_t fromPos, int32_t toPos,
                            int32_t count, int textId);

// The page steps of every run (NextPage, PrevPage); a test puts in one that fails.
extern int (*SampleRunNextPage)(VPointer* pointer);
extern int (*SampleRunPrevPage)(VPointer* pointer);

// Zero-fills count values from position (cut to the record), with progress text 61304; the
// channel index and count name the channel in the progress display.
SampleRunResult ZeroSampleRun(SampleInfo* channel, int32_t position, int32_t count,
                              int32_t channelIndex, int32_t channelCount);
int ZeroSampleRange(SampleInfo* channel, int32_t position, int32_t count, int32_t channelIndex,
                    int32_t channelCount);

// Copies count values from position 0 of the source into the target at targetPos, converting
// between the two records' sample formats: equal widths shift by the difference in bits, a wider
// integer target shifts left, a narrower one right, integers become floats by 1/128 or 1/32768,
// floats become integers by 128 or 32768 truncated toward zero and limited to the range.
SampleRunResult ConvertSampleRun(SampleInfo* source, SampleInfo* target, int32_t targetPos,
                                 int32_t count, int32_t channelIndex, int32_t channelCount);
int ConvertSampleRangeToWidth(SampleInfo* source, SampleInfo* target, int32_t targetPos,
                              int32_t count, int32_t channelIndex, int32_t channelCount);

// Adds count values of the source from sourcePos into the target from targetPos (8- and 16-bit
// sums limited to the format), with progress text 61323; both records of one width.
SampleRunResult MixSampleRun(SampleInfo* source, SampleInfo* target, int32_t sourcePos,
                             int32_t targetPos, int32_t count);

// Crossfades count values of the target from position into the source's values from its start:
// the target's own data fades out, the source's fades in. 8- and 16-bit data use 32-bit integer
// gains (step 2^31 / count, the target's gain falling from 2^31, products of the top 16 bits
// shifted down by 15); float data float gains stepping by 1 / count.
SampleRunResult CrossfadeSampleRun(SampleInfo* source, SampleInfo* target, int32_t position,
                                   int32_t count);

// Sample-width conversion ---------------------------------------------------------------------
// What a width conversion turns into what: the bits and the bytes per value in memory of the
// target and the source (1 for up to 8 bits, 2 for 9 to 16, 4 for 24 bits and the float format).
struct SampleFormatSpec {
    int32_t sfs_TargetBits;
    int32_t sfs_SourceBits;
    int32_t sfs_TargetWidth;
    int32_t sfs_SourceWidth;
};
static_assert(sizeof(SampleFormatSpec) == 16, "a format spec is four words");

// Converts count values from sourcePos of the source into the target from targetPos (or into the
// source itself when both are the same record, where the positions must be equal) by the width
// rules: equal widths shift by the difference in bits (right arithmetically), a wider integer
// target shifts left, a narrower one right, integers become floats by 1/128 or 1/32768, floats
// become integers by 128 or 32768 truncated toward zero and limited to the range; float to float
// is a copy. The count is cut to what both records hold. The target's overview levels follow.
// Progress text 61305 "Beim Konvertieren"; the channel index and count only name the channel.
SampleRunResult ConvertPages(SampleInfo* source, SampleInfo* target, int32_t sourcePos, int32_t targetPos,
                             int32_t count, const SampleFormatSpec& spec, int32_t channelIndex,
                             int32_t channelCount);

// Channel-layout transfers between records of one width (1, 2 or 4 bytes), frames at a time from
// frame 0 of every record:
//   Average     two mono sources -> one mono target: (L + R) / 2 (integers shifted right by one)
//   Interleave  two mono sources -> one interleaved stereo target
//   StereoMono  one stereo source -> one mono target, the average of each pair
//   Split       one stereo source -> two mono targets
//   Duplicate   one mono source -> two mono targets, each value into both
//   Double      one mono source -> one stereo target, each value twice
// The targets' overviews follow; progress text 61303. A run stopped by the user ends with
// ContinueFlag 0 and `done` (in frames) below the count.
enum class LayoutTransfer { Average, Interleave, StereoMono, Split, Duplicate, Double };
SampleRunResult TransferLayoutRun(LayoutTransfer kind, SampleInfo* sourceA, SampleInfo* sourceB,
                                  SampleInfo* targetA, SampleInfo* targetB, int32_t frames);
