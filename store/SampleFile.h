#pragma once
// The channel file of a file-backed sample record (si_Extension).
//
// A channel file holds a record's samples as the page cache writes them: 8-bit
// data unsigned, 16-bit little-endian words, 24-bit data packed in 3 bytes,
// 32-bit float as IEEE floats; either raw (sf_DataOffset 0) or inside a RIFF
// WAVE file whose "data" chunk starts at sf_DataOffset. The WAV header is
// written with placeholder values when the file is created and completed by
// FinishWaveHeader whenever the record's pages are written back.

#include <cstdint>

#include "platform/Riff.h"
#include "store/SampleInfo.h"

struct OsFile;

// The 16 bytes of a PCM "fmt " chunk, as they stand in the file (little-endian).
struct PcmWaveFormat {
    uint16_t wf_FormatTag;       // 1 integer PCM, 3 IEEE float
    uint16_t wf_Channels;
    uint32_t wf_SamplesPerSec;
    uint32_t wf_AvgBytesPerSec;
    uint16_t wf_BlockAlign;
    uint16_t wf_BitsPerSample;
};
static_assert(sizeof(PcmWaveFormat) == 16, "the PCM format is a 16-byte image");

struct SampleFile {
    char sf_Path[kMaxPathChars];
    MMFile* sf_File;             // the buffered handle of the channel file
    int32_t sf_DataOffset;       // byte offset of the first sample
    ChunkInfo sf_RiffChunk;
    ChunkInfo sf_FmtChunk;
    ChunkInfo sf_DataChunk;
    PcmWaveFormat sf_Format;
    OsFile* sf_DirectFile;       // the engine's unbuffered handle for playback
    int32_t sf_SectorSize;       // 512 while sf_DirectFile is open
    // What stands behind the samples of a WAV file opened in place: the chunks that
    // follow its data chunk (markers, texts of this or other programs), from
    // sf_TailOffset to the end of the file. They stay in the file and move with the
    // end of the data when the record's length changes. 0 bytes: nothing behind.
    int64_t sf_TailOffset;
    int64_t sf_TailBytes;
    // The body of a "fact" chunk (frames in the file) that other programs write for
    // float data; kept in step with the record's length. 0: none.
    int64_t sf_FactOffset;
    // Set by every write to the file (samples, size, silence) and by an open that found
    // a header to repair (a recording whose data chunk was never closed). A file of
    // another program that was opened and closed without any of these stays untouched,
    // byte for byte, whatever its header says.
    int32_t sf_Changed;
    // An overview record's file: 1 while its values describe the whole channel (built
    // whole, or reused under a matching seal); a failed or aborted build clears it.
    int32_t sf_OverviewComplete;
    // 1 after a failed transfer of this file was reported: the pages that follow in the
    // same walk fail quietly instead of showing the same box once per page. The next
    // transfer that succeeds clears it.
    int32_t sf_FailShown;
    // 1 for a file the project found on the disk (MEM_EXISTING: a WAV opened in place, the
    // channel file a project file names), 0 for one the program made. The samples of a found
    // file are the user's and change only inside a WavTransaction of their project.
    int32_t sf_Found;
};
