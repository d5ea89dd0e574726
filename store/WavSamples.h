#pragma once
// Samples between a file layout and a sample record.
//
// The WAV, AIFF, raw and legacy readers copy samples from a file into the records of
// a new project, and the WAV writer copies them back out. A layout says how one
// sample lies in the file (width, byte order, signedness, integer or float); the
// record's memory form is fixed by the store (8-bit signed, 16-bit, floats with full
// scale 1.0 for 24 and 32 bits). Both directions go through virtual sample pointers,
// so RAM and hard-disk records are handled alike and a long copy shows progress and
// stops on Escape (ContinueFlag).
//
// The sample layout modes (SampleLayoutMode, store/Conv.h) name the layouts of whole
// files; LayoutOfMode spells one out.

#include <cstdint>

#include "platform/Riff.h"
#include "store/Conv.h"

struct SampleInfo;


// How one sample lies in a file.
struct FileLayout {
    int32_t fl_Bytes = 0;       // 1, 2, 3 or 4; 0: no such layout
    int32_t fl_Channels = 1;    // interleaved channels in the file
    bool fl_BigEndian = false;
    bool fl_Unsigned = false;   // 8-bit data with offset 128
    bool fl_Float = false;      // 4-byte IEEE float
    bool fl_Int32 = false;      // 4-byte integer PCM (read into a float record)
    bool fl_Twenty = false;     // 20-bit data right-justified in 3 bytes
};

// The layout of a mode (fl_Bytes 0 for a number that names none).
FileLayout LayoutOfMode(int32_t mode);
// The memory form of a record's samples, as the legacy RAM project stores them.
FileLayout MemoryLayout(const SampleInfo* record);

// Reads `values` samples (both channels of a frame count as two) from the file's
// position into the record from sample 0 on, converting to the record's memory form.
// A file that ends early leaves the rest silent. 1, or 0 when the record cannot be
// written or the user stopped (ContinueFlag 0).
int ReadRecordSamples(SampleInfo* record, MMFile* file, const FileLayout& layout, int64_t values);
// Writes the samples of `count` records (1, or 2 to interleave two mono records) at
// the file's position in the layout. 1, 0 on a short write (after the message) or
// when the user stopped.
int WriteRecordSamples(SampleInfo* const* records, int count, MMFile* file, const FileLayout& layout,
                       const char* path);
