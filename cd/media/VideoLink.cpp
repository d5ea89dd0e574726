/*
 * Turns project and record positions into video times in milliseconds, and opens a video for a
 * project. The time functions add an offset in samples, convert by the sample rate and add 1 ms.
 * Opening counts the file's streams, reports trouble in a message box and may lengthen the project
 * to the video. A project just read from disk takes the same path, but only once its linked AVI
 * file proves to open.
 */
#include "cd/media/VideoLink.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine/sync/Sync.h"
#include "platform/Files.h"
#include "platform/MediaDecoder.h"
#include "store/Messages.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"

namespace {

// The position a cue or seek starts from: the smaller range end, 0 at or beyond the end.
int32_t LinkPosition(const ProjektInfo* p)
{
    const int32_t position = std::min(p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right);
    return position >= p->pi_Length ? 0 : position;
}

int32_t ToMs(double samples, int32_t rate)
{
    // Floor rounds toward minus infinity, so a negative offset of one sample at 44100 gives -1,
    // not 0. A rate of 0 or less gives 0, which the callers turn into 1.
    return rate > 0 ? int32_t(std::floor(samples * 1000.0 / rate)) : 0;
}

} // namespace

bool IsAviFile(const char* name)
{
    const size_t n = name ? std::strlen(name) : 0;
    return n >= 4 && strcasecmp(name + n - 4, ".avi") == 0;
}

int32_t CueProjectVideoMs(const ProjektInfo* p)
{
    // The factor scales the position, not the offset. Position 44100 at rate 44100, factor 1 and
    // offset 0 gives 1001.
    const double position = p->pi_VideoFactor * LinkPosition(p) + p->pi_VideoOffset;
    return ToMs(position, p->pi_SampleRate) + 1;
}

int32_t SeekVideoToRangeMs(const ProjektInfo* p)
{
    // Unlike the cue, the seek applies the offset without the factor.
    return ToMs(double(LinkPosition(p)) + p->pi_VideoOffset, p->pi_SampleRate) + 1;
}

int32_t CueRecordVideoMs(int32_t rate, int32_t position)
{
    return ToMs(double(position) + GlobalVideoLink().vl_Offset, rate) + 1;
}

int32_t VideoFrameWidth(int32_t frameWidth, int32_t frameHeight, int32_t height)
{
    if (frameHeight <= 0)
        return 0;
    // The width keeps the frame's proportions, truncated after adding 1: 720 x 576 at height 288
    // gives 361.
    return int32_t(double(frameWidth) * (double(height) / double(frameHeight)) + 1.0);
}

int32_t CountProjectVideoStreams(const char* path, bool* tooMany)
{
    if (tooMany)
        *tooMany = false;
    const int32_t streams = MediaStreamCount(path ? path : "");
    if (streams < 0)
        return -1;
    // Three streams come back as 2 with *tooMany set; a negative count has already returned -1.
    if (streams > 2) {
        if (tooMany)
            *tooMany = true;
        return 2;
    }
    return streams;
}

int32_t OpenProjectVideo(ProjektInfo* project, const char* path)
{
    bool tooMany = false;
    const int32_t streams = CountProjectVideoStreams(path, &tooMany);
    if (streams < 0 || streams == 0) {
        MsgBoxText("LoadError");
        return 0;
    }
    // Only a notice: opening goes on with a count of 2.
    if (tooMany)
        MsgBoxText("Too many Streams!");
    // A video longer than the project makes the project as long.
    const int64_t ms = MediaVideoLengthMs(path);
    if (project && ms > 0) {
        // The duration is limited before it is narrowed to 32 bits. The project is only ever
        // lengthened, and only when IsVip holds.
        const int32_t length = MsToSamples(project, int32_t(std::min<int64_t>(ms, INT32_MAX / 2)));
        if (length > project->pi_Length && IsVip(project)) {
            project->pi_Length = length;
            ProjektViews().ProjektChanged(project);
        }
    }
    return streams;
}

int32_t OpenLinkedVideoOfReadProject(ProjektInfo* project)
{
    if (!project || !IsAviFile(project->pi_VideoFile))
        return 0;
    // Opened just to see whether it can be: a missing file returns 0 here, before OpenProjectVideo
    // would show its LoadError box.
    OsFile* file = FileOpen(project->pi_VideoFile, FileAccessRead);
    if (!file)
        return 0;
    FileClose(file);
    return OpenProjectVideo(project, project->pi_VideoFile);
}
