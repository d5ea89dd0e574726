// Samples between file layouts and sample records.

#include "store/ScopedVPointer.h"
#include "store/WavSamples.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "store/Conv.h"
#include "store/FilePrim.h"
#include "store/PageCache.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

namespace {

// Bytes moved per file read or write.
constexpr int32_t kIoBytes = 1 << 16;

constexpr double kScale24 = 8388608.0;   // 2^23: full scale of 24-bit data
constexpr double kScale32 = 2147483648.0; // 2^31

// One file sample as the value a pointer of the record stores: integers for 8- and
// 16-bit records, floats with full scale 1.0 for 24- and 32-bit records.
float DecodeSample(const uint8_t* p, const FileLayout& l, int32_t recordBytes)
{
    switch (l.fl_Bytes) {
    case 1: {
        // Unsigned data has its midpoint at 128, so byte 192 gives 64. The record's width then
        // sets the scale: 64 becomes 0.5 in a float record, 16384 in a 16-bit one and stays 64 in
        // an 8-bit one.
        const int32_t v = l.fl_Unsigned ? int32_t(p[0]) - 128 : int32_t(int8_t(p[0]));
        return recordBytes == 4 ? float(v / 128.0) : recordBytes == 2 ? float(v * 256) : float(v);
    }
    case 2: {
        // The cast to int16_t brings the sign back: big-endian bytes FF FE join to 65534 and come
        // out as -2.
        const int16_t v = int16_t(l.fl_BigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
        return recordBytes == 4 ? float(v / 32768.0) : float(v);
    }
    case 3: {
        // The three bytes go into the top of the word so that their sign bit lands in bit 31; the
        // shift right by 8 then extends it. Little-endian 00 00 80 becomes -8388608, which is -1.0
        // after the division.
        int32_t v = l.fl_BigEndian ? int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8)
                                   : int32_t(uint32_t(p[2]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 8);
        v >>= 8;
        // Times 16 lifts 20-bit values to the 24-bit scale, so -524288 becomes -8388608 and reads
        // as -1.0. This relies on the top four bits of the three bytes repeating the sign.
        if (l.fl_Twenty)
            v *= 16;
        return float(v / kScale24);
    }
    case 4: {
        uint32_t bits = l.fl_BigEndian ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                                       : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        // The division runs in double and only the result is narrowed to float, so 2147483647
        // rounds to exactly 1.0.
        if (l.fl_Int32)
            return float(int32_t(bits) / kScale32);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        // A NaN or infinity would poison every effect and meter downstream.
        return std::isfinite(f) ? f : 0.0f;
    }
    default:
        return 0.0f;
    }
}

// One record value (as a pointer reads it) into the file layout.
void EncodeSample(uint8_t* p, float x, const FileLayout& l, int32_t recordBytes)
{
    switch (l.fl_Bytes) {
    case 1: {
        // A float record must be scaled up to the integer range, while an integer record already
        // holds integer steps and is only rounded within the bounds.
        const int32_t v = recordBytes == 4 ? FloatToIntSample(x, 8) : RoundToIntSample(x, -128, 127);
        // Adding 128 maps -128..127 to 0..255. Without it the cast keeps the two's complement
        // byte, so -1 is stored as 255.
        p[0] = uint8_t(l.fl_Unsigned ? v + 128 : v);
        break;
    }
    case 2: {
        const int32_t v = recordBytes == 4 ? FloatToIntSample(x, 16) : RoundToIntSample(x, -32768, 32767);
        if (l.fl_BigEndian) {
            p[0] = uint8_t(v >> 8);
            p[1] = uint8_t(v);
        } else {
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
        }
        break;
    }
    case 3: {
        // The exact inverse of the 24-bit reading, as the channel files use it, so a
        // file read and written back is unchanged; computed values round like every
        // other writer's.
        const int32_t v = l.fl_Twenty ? FloatToIntSample(x, 20) : FloatToInt24(x);
        // Only the low 24 bits are stored. For a negative 20-bit value the upper bits are copies
        // of the sign, which DecodeSample needs: -1 goes out as FF FF FF.
        if (l.fl_BigEndian) {
            p[0] = uint8_t(v >> 16);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v);
        } else {
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v >> 16);
        }
        break;
    }
    case 4: {
        // The float's bits go out as they are, with no rounding and no limit at full scale.
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        if (l.fl_BigEndian) {
            p[0] = uint8_t(bits >> 24);
            p[1] = uint8_t(bits >> 16);
            p[2] = uint8_t(bits >> 8);
            p[3] = uint8_t(bits);
        } else {
            p[0] = uint8_t(bits);
            p[1] = uint8_t(bits >> 8);
            p[2] = uint8_t(bits >> 16);
            p[3] = uint8_t(bits >> 24);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

FileLayout LayoutOfMode(int32_t mode)
{
    FileLayout l;
    const bool stereo = mode == SLM_STEREO16 || mode == SLM_STEREO8 || mode == SLM_STEREO16BE ||
                        mode == SLM_STEREO8U || mode == SLM_STEREOFLOAT || mode == SLM_STEREO16BE_AIFF ||
                        mode == SLM_STEREO24 || mode == SLM_STEREO20;
    l.fl_Channels = stereo ? 2 : 1;
    switch (mode) {
    case SLM_STEREO16: case SLM_MONO16: l.fl_Bytes = 2; break;
    case SLM_STEREO8: case SLM_MONO8: l.fl_Bytes = 1; break;
    case SLM_STEREO16BE: case SLM_MONO16BE: case SLM_STEREO16BE_AIFF:
        l.fl_Bytes = 2;
        l.fl_BigEndian = true;
        break;
    case SLM_STEREO8U: case SLM_MONO8U:
        l.fl_Bytes = 1;
        l.fl_Unsigned = true;
        break;
    case SLM_STEREOFLOAT: case SLM_MONOFLOAT:
        l.fl_Bytes = 4;
        l.fl_Float = true;
        break;
    case SLM_STEREO24: case SLM_MONO24: l.fl_Bytes = 3; break;
    case SLM_STEREO20: case SLM_MONO20:
        l.fl_Bytes = 3;
        l.fl_Twenty = true;
        break;
    default:
        // A width of 0 marks the mode as unknown; ReadRecordSamples and WriteRecordSamples both
        // refuse such a layout by returning 0.
        l.fl_Bytes = 0;
        break;
    }
    return l;
}

FileLayout MemoryLayout(const SampleInfo* record)
{
    FileLayout l;
    l.fl_Channels = RecordChannels(record);
    l.fl_Bytes = record->si_BytesPerSample;
    if (l.fl_Bytes == 4)
        l.fl_Float = true;
    return l;
}

int ReadRecordSamples(SampleInfo* record, MMFile* file, const FileLayout& layout, int64_t values)
{
    if (!record || !file || layout.fl_Bytes <= 0)
        return 0;
    // A count beyond the record is cut here, before the narrowing to int32_t below and before the
    // pointer could run past the record's end.
    if (values > record->si_Length)
        values = record->si_Length;
    if (values <= 0)
        return 1;
    const int32_t recordBytes = record->si_BytesPerSample;
    // Every block of a channel file is overwritten as a whole: the page cache need
    // not read it first.
    if (!(record->si_Flags & MEM_RAM))
        MarkBlocksDirty(record, 0, int32_t(values));
    ScopedVPointer vp(CreateSamplePointer(record, 0, VP_WRITE, VP_HERE, 0));
    if (!vp)
        return 0;
    // The size is cut to whole frames because decoding restarts at the buffer's first byte after
    // each read. For 24-bit stereo, 65536 leaves a remainder of 4 over 6-byte frames, so 65532
    // bytes are used and no sample is split between two reads.
    std::vector<uint8_t> buffer(size_t(kIoBytes - kIoBytes % (layout.fl_Bytes * layout.fl_Channels)));
    int64_t left = values;
    int ok = 1;
    while (left > 0) {
        // The stop is looked at once per buffer; samples stored before it stay in the record.
        if (ContinueFlag != 1) {
            ok = 0;
            break;
        }
        const int64_t want = left * layout.fl_Bytes < int64_t(buffer.size()) ? left * layout.fl_Bytes
                                                                            : int64_t(buffer.size());
        // A failed read counts as no samples, and an incomplete sample at the end is dropped: 7
        // bytes of 24-bit data give 2 samples.
        const int32_t got = MMRead(file, buffer.data(), int32_t(want));
        const int32_t samples = got > 0 ? got / layout.fl_Bytes : 0;
        for (int32_t i = 0; i < samples; ++i)
            PutNextSample(vp, DecodeSample(buffer.data() + size_t(i) * layout.fl_Bytes, layout, recordBytes));
        left -= samples;
        // A short read leaves ok at 1, so the result does not tell a caller that the file held
        // fewer samples than asked for.
        if (got < want)
            break; // the file ends early: the rest stays silent
    }
    return ok;
}

int WriteRecordSamples(SampleInfo* const* records, int count, MMFile* file, const FileLayout& layout,
                       const char* path)
{
    if (!records || count < 1 || count > 2 || !file || layout.fl_Bytes <= 0)
        return 0;
    // The first record sets the length for both. A shorter second record is refused, since its
    // pointer would run past its end; a longer one is written only up to this length.
    const int32_t length = records[0]->si_Length;
    if (count == 2 && records[1]->si_Length < length)
        return 0;
    if (length <= 0)
        return 1;
    ScopedVPointer vp[2];
    // Every pointer is made before the first write, so a failure here leaves the file untouched.
    for (int r = 0; r < count; ++r) {
        vp[r].Reset(CreateSamplePointer(records[r], 0, VP_READ, VP_HERE, 0));
        if (!vp[r])
            return 0;
    }
    // The frame size follows the number of records, not fl_Channels. One record is written in its
    // stored order, whatever channel count the layout names.
    const int32_t frameBytes = layout.fl_Bytes * count;
    std::vector<uint8_t> buffer(size_t(kIoBytes - kIoBytes % frameBytes));
    const int32_t framesPerBuffer = int32_t(buffer.size()) / frameBytes;
    int ok = 1;
    for (int32_t done = 0; done < length;) {
        if (ContinueFlag != 1) {
            ok = 0;
            break;
        }
        const int32_t frames = length - done < framesPerBuffer ? length - done : framesPerBuffer;
        uint8_t* p = buffer.data();
        // The inner loop takes one value from each record in turn, which interleaves them. The
        // pointers keep their positions from one buffer to the next, and each value is converted
        // by its own record's width.
        for (int32_t f = 0; f < frames; ++f)
            for (int r = 0; r < count; ++r, p += layout.fl_Bytes)
                EncodeSample(p, GetNextSample(vp[r]), layout, records[r]->si_BytesPerSample);
        const int32_t bytes = frames * frameBytes;
        // A short write ends the copy with 0, but what was already written stays in the file.
        if (WriteFileChecked(file, buffer.data(), bytes, path, 1) != bytes) {
            ok = 0;
            break;
        }
        done += frames;
    }
    return ok;
}
