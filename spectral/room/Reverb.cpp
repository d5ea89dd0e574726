// The reverb: a shaped room impulse response convolved with the range by overlap-add.

#include "spectral/room/Reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "effects/EffectLauncher.h"
#include "platform/Fft.h"
#include "platform/Profile.h"
#include "platform/Riff.h"
#include "spectral/ChannelStream.h"
#include "platform/ProfileNumbers.h"
#include "store/FileType.h"
#include "store/Lists.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Overview.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/VPointer.h"

// Shapes a room impulse response, convolves a range of a wave project with it, and reads and
// writes the presets that carry the shaping values. A run starts in ReverbEngine, which takes its
// parameters and the impulse project's name from the global settings below; ApplyReverb then has
// RunChannelPasses call ReverbRange through ReverbPassOf. ReverbRange holds the whole signal path:
// the envelope acts on the impulse samples before their transform, the damping weights act on the
// spectrum of each block. The preset and impulse file functions leave the global settings alone
// and hand their results to the caller.
ReverbSettings Reverb;

namespace {

constexpr const char* kSection = "Reverb";
constexpr float kProductScale = 0.000002f;
constexpr int32_t kMaxRoomTypes = 3;

// The work memory of one pass, released on every way out of ReverbRange. m holds the impulse
// response and then its spectrum, x the current block and its spectrum, o the output with the
// overlap, and d the unprocessed samples, which stays null without a dry share.
struct Buffers {
    float* m = nullptr;
    float* x = nullptr;
    float* o = nullptr;
    float* d = nullptr;
    ~Buffers()
    {
        FreeFftBuffer(m);
        FreeFftBuffer(x);
        FreeFftBuffer(o);
        FreeFftBuffer(d);
    }
};

// Carries the arguments of ReverbRange through the untyped context pointer of RunChannelPasses.
struct ReverbPass {
    int32_t start;
    int32_t count;
    ReverbParams params;
};

int ReverbPassOf(const ChannelWalk& target, const ChannelWalk& impulse, int32_t, void* context)
{
    const auto* r = static_cast<const ReverbPass*>(context);
    // si_Length counts the samples of all channels while ReverbRange wants frames: an interleaved
    // stereo record of 96000 samples gives 48000.
    const int32_t n = impulse.cw_Record->si_Length / impulse.cw_Record->si_Channels;
    return ReverbRange(target, impulse, r->start, r->count, n, r->params);
}

std::string FileNameOf(const std::string& path)
{
    // Room types written elsewhere may name the file with a backslashed folder.
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

// The rise covers a tenth of c, not of the used part, so cutting the response does not move its
// peak. With c = 48000, n = 24000 and np = 12000, the tenth is 4800 samples, or d = 2400 at the
// processing rate. An early level of 50 then gives 0.5^6 = 0.016 at k = 0, 0.5^3 = 0.125 at k =
// 1200 and 1 at k = 2400.
float ReverbEnvelope(int32_t c, int32_t n, int32_t np, int32_t k, int32_t earlyLevel, int32_t lateDecay)
{
    if (n <= 0 || np <= 0)
        return 1.0f;
    // The early part is a tenth of the whole impulse length, in processing samples.
    const int64_t tenth = static_cast<int64_t>(static_cast<float>(c) * 10.0f * 0.01f);
    const int32_t d = static_cast<int32_t>(tenth * np / n);
    if (k < d) {
        const float e = static_cast<float>(earlyLevel) * 0.01f;
        return std::pow(e, 6.0f * static_cast<float>(d - k) / static_cast<float>(d));
    }
    // When the used part is no longer than the rise, k stays below d and the rise simply ends
    // unfinished. This test keeps the division below from a zero or negative span.
    if (np <= d)
        return 1.0f;
    // The offset of 15 keeps the base above zero: a late decay of 0 still ends near 0.15^6, and
    // 100 gives a constant 1.
    const float late = (0.85f * static_cast<float>(lateDecay) + 15.0f) * 0.01f;
    return std::pow(late, 6.0f * static_cast<float>(k - d) / static_cast<float>(np - d));
}

std::vector<float> ReverbDampingWeights(int32_t size, int32_t lowDamping, int32_t highDamping)
{
    // The empty vector tells ReverbRange to use the plain product scale for every bin.
    if (lowDamping >= 100 && highDamping >= 100)
        return {};
    const int32_t half = size / 2;
    std::vector<float> w(static_cast<size_t>(half) + 1, 1.0f);
    // Maps the low damping 0..100 to 96.67..100, so y runs only from 0.033 down to 0; the large
    // exponent below makes up for the small base change.
    const float a = static_cast<float>(lowDamping + 2900) * 0.033333335f;
    const float y = (100.0f - a) * 0.01f;
    const float z = static_cast<float>(100 - highDamping) * 0.01f;
    for (int32_t j = 0; j <= half; ++j) {
        const float f = static_cast<float>(j) / static_cast<float>(size) * 0.5f;
        // Filled from the top bin downwards, so that f, which grows to 0.25, weakens the low bins
        // most. At a low damping of 0, bin 0 gets (1 - 0.25 x 0.0333)^450, about 0.023, and the
        // top bin keeps 1.
        w[static_cast<size_t>(half - j)] = std::pow(1.0f - f * y, 450.0f);
    }
    for (int32_t j = 0; j <= half; ++j) {
        const float f = static_cast<float>(j) / static_cast<float>(size) * 0.5f;
        // Multiplies onto the low damping weights, this time weakening the high bins: at a high
        // damping of 0 the top bin is scaled by 0.75^16, about 0.01. Bins are relative to the
        // processing rate, so at quality 1 the top bin lies at a quarter of the project's sample
        // rate.
        w[static_cast<size_t>(j)] *= std::pow(1.0f - f * z, 16.0f);
    }
    return w;
}

// Works in place: a block is read completely before its result is written, so the reader is never
// behind the writer and no processed sample is read again. Returning 1 without a change lets
// RunChannelPasses go on to the next channel.
int ReverbRange(const ChannelWalk& target, const ChannelWalk& impulse, int32_t start, int32_t count,
                int32_t impulseLength, const ReverbParams& p)
{
    if (!target.cw_Record || !impulse.cw_Record)
        return 1;
    // Quality 1 works on pairs of samples; any other quality at the full rate.
    const int32_t r = p.rv_Quality == 1 ? 2 : 1;
    // At half rate an odd last frame is left as it is: 10001 frames make 5000 pairs, and the
    // reader and writer cover 10000 frames.
    const int32_t processing = count / r;
    const int32_t c = std::min(impulseLength, kImpulseLimit);
    const int32_t n = static_cast<int32_t>(static_cast<int64_t>(std::min(p.rv_Length, 100)) * c / 100);
    const int32_t np = n / r;
    if (processing <= 0 || np <= 0)
        return 1;
    // With n = 48000, f becomes 65536. At half rate the transform has 65536 points, with blocks of
    // 32768 and np = 24000; at full rate it has 131072 points, with blocks of 65536 and np =
    // 48000. In both cases np fits in one block, which is why a single overlap half is enough.
    int32_t f = 2;
    while (f < n)
        f *= 2;
    // The transform holds a block and the whole processed impulse response, so nothing wraps
    // around (at full rate twice the impulse's power of two, at half rate that power itself).
    int32_t size = r == 1 ? 2 * f : f;
    size = std::max(size, kFftMinSize);
    const int32_t block = size / 2;
    const float g = static_cast<float>(std::pow(10.0, p.rv_Volume * 0.05));
    const float dry = static_cast<float>(p.rv_Dry) * 0.01f;

    Buffers b;
    // A spectrum takes size / 2 + 1 complex pairs, that is size + 2 floats, so m and x must be
    // longer than the transform. The steps below count on zeroed buffers: the impulse fills only
    // the first np samples of m, and the first block is added onto o.
    b.m = AllocFftBuffer(size + 4);
    b.x = AllocFftBuffer(size + 4);
    b.o = AllocFftBuffer(block + 4);
    if (p.rv_Dry)
        b.d = AllocFftBuffer(static_cast<int64_t>(block) * r + 4);
    if (!b.m || !b.x || !b.o || (p.rv_Dry && !b.d))
        return 1;
    const std::vector<float> weights = ReverbDampingWeights(size, p.rv_LowDamping, p.rv_HighDamping);

    {
        // Reads np x r frames, which never exceeds n. The stream ends with this scope, before the
        // streams on the target are opened.
        ChannelStream in(impulse.cw_Record, impulse.cw_Step, impulse.cw_Offset, 0, np * r, VP_READ);
        if (!in.Ok())
            return 0;
        for (int32_t i = 0; i < np; ++i) {
            float v = in.Read();
            // At half rate the mean of two neighbouring frames becomes one processing sample, the
            // same reduction the target gets in readBlock.
            if (r == 2)
                v = (v + in.Read()) * 0.5f;
            b.m[i] = g * v * ReverbEnvelope(c, n, np, i, p.rv_EarlyLevel, p.rv_LateDecay);
        }
    }
    if (!RealFftForward(b.m, size))
        return 1;

    const int32_t full = processing * r;
    ChannelStream reader(target.cw_Record, target.cw_Step, target.cw_Offset, start, full, VP_READ);
    ChannelStream writer(target.cw_Record, target.cw_Step, target.cw_Offset, start, full,
                         VP_READ | VP_WRITE | VP_REBUILD);
    if (!reader.Ok() || !writer.Ok())
        return 0;
    StartProgressGlobal(0, full, IdsReverbProgress);
    int32_t read = 0, written = 0;
    // Loads the next block into x and keeps the full-rate originals in d, because the transform
    // overwrites x.
    auto readBlock = [&] {
        const int32_t len = std::min(block, processing - read);
        for (int32_t k = 0; k < len; ++k) {
            const float a = reader.Read();
            if (r == 2) {
                const float a2 = reader.Read();
                if (b.d) {
                    b.d[2 * k] = a;
                    b.d[2 * k + 1] = a2;
                }
                b.x[k] = (a + a2) * 0.5f;
            } else {
                if (b.d)
                    b.d[k] = a;
                b.x[k] = a;
            }
        }
        // Clears the upper half, which takes the tail of the convolution, and the rest of a short
        // last block. It runs to size + 2 because the previous spectrum also filled the extra
        // pair.
        std::fill(b.x + len, b.x + size + 2, 0.0f);
        read += len;
    };
    readBlock();
    float last = 0.0f;
    // ContinueFlag is tested only here, so a block once begun is written completely and an abort
    // leaves the rest of the range unprocessed. The function still returns 1 then.
    while (written < processing && ContinueFlag) {
        SetProgress(written * r);
        RealFftForward(b.x, size);
        CheckUserAbort(writer.Pointer());
        for (int32_t k = 0; k <= block; ++k) {
            // Both parts of x are copied first because the product replaces them in place. For
            // example (1 + 2i)(3 + 4i) gives -5 + 10i before scaling.
            const float xr = b.x[2 * k], xi = b.x[2 * k + 1];
            const float hr = b.m[2 * k], hi = b.m[2 * k + 1];
            const float w = weights.empty() ? kProductScale : weights[static_cast<size_t>(k)] * kProductScale;
            b.x[2 * k] = (xr * hr - xi * hi) * w;
            b.x[2 * k + 1] = (xr * hi + xi * hr) * w;
        }
        CcsFftInverse(b.x, size);
        // o is shifted by one: o[0] is the last value of the block before, and o[1..block] is its
        // tail plus the first half of the new result. This lets the interpolation run across the
        // block boundary without a jump.
        b.o[0] = last;
        for (int32_t k = 0; k < block; ++k)
            b.o[1 + k] += b.x[k];
        const int32_t len = std::min(block, processing - written);
        for (int32_t k = 0; k < len; ++k) {
            if (r == 2) {
                // A linear interpolation between the processing samples, with gain 2 for the
                // half rate.
                writer.Write((b.d ? dry * b.d[2 * k] : 0.0f) + (b.o[k] + b.o[k + 1]));
                // With o[k] = 10 and o[k + 1] = 14 the pair gets 24 and 28, and the next pair
                // starts from 14. The factor 2 offsets the impulse response having only half as
                // many samples to sum.
                writer.Write((b.d ? dry * b.d[2 * k + 1] : 0.0f) + 2.0f * b.o[k + 1]);
            } else {
                writer.Write((b.d ? dry * b.d[k] : 0.0f) + b.o[k + 1]);
            }
        }
        written += len;
        // The interpolation of the next block starts from the last value written.
        last = b.o[block];
        // The second half of the result becomes the overlap for the next block. It may overwrite o
        // only after o[block] has been saved in last; after the final block it is dropped, so the
        // tail ends with the range.
        std::memcpy(b.o + 1, b.x + block, sizeof(float) * static_cast<size_t>(block));
        if (written < processing)
            readBlock();
    }
    EndProgress();
    return 1;
}

int ApplyReverb(ProjektInfo* target, ProjektInfo* impulse, int32_t start, int32_t end)
{
    if (!target || !impulse)
        return 0;
    const ReverbParams& p = Reverb.rs_Params;
    const int64_t used = static_cast<int64_t>(static_cast<float>(p.rv_Length) *
                                              static_cast<float>(std::min(impulse->pi_Length, kImpulseLimit)) * 0.01f);
    if (used > kImpulseLimit)
        MsgBoxId(IdsReverbImpulseTooLong, MB_OK);
    // Copies the parameters, so all passes of the run use the same values.
    ReverbPass pass{start, end - start, p};
    const int passes = RunChannelPasses(target, impulse, ReverbPassOf, &pass);
    // The overview is rebuilt before the windows are told, and also after an abort, since blocks
    // may already have been written.
    BuildAllSubSamples(target, 0);
    ProjektViews().ProjektChanged(target);
    RedrawVipsUsingProjekt(target, 0);
    return passes > 0 ? 1 : 0;
}

int ReverbEngine(const EffectRun& run)
{
    // A run on a copy processes the destination project in place, otherwise the source itself.
    ProjektInfo* p = run.er_OnCopy ? run.er_Dst : run.er_Src;
    ProjektInfo* impulse = FindImpulseProjekt(Reverb.rs_ImpulseName);
    if (!impulse) {
        MsgBoxId(IdsNoImpulseSelected, MB_OK);
        return 0;
    }
    return ApplyReverb(p, impulse, run.er_Left, run.er_Right);
}

namespace {

// The extension must be passed in lower case with its dot, as only the file's own is lowered
// before the comparison. A folder that cannot be opened gives an empty list. Sorting is needed
// because directory order is unspecified.
std::vector<std::string> FilesWithExtension(const std::string& folder, const char* extension)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::filesystem::path& path = e.path();
        std::string ext = path.extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
        if (ext == extension && e.is_regular_file(ec))
            names.push_back(path.stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::vector<std::string> ListParameterSets(const std::string& folder)
{
    return FilesWithExtension(folder, ".rsp");
}

std::vector<std::string> ListRoomTypes(const std::string& folder)
{
    std::vector<std::string> names = FilesWithExtension(folder, ".rms");
    // Cut after sorting, so the names kept do not depend on the directory order.
    if (names.size() > static_cast<size_t>(kMaxRoomTypes))
        names.resize(kMaxRoomTypes);
    return names;
}

bool ReadReverbPreset(const char* path, ReverbParams* params, std::string* impulseFile)
{
    if (!path || !*path || !params)
        return false;
    // Ties a key of the file to its field and lowest permitted value; the upper limit is 100 for
    // each.
    struct Key {
        const char* name;
        int32_t ReverbParams::*field;
        int32_t low;
    };
    // The key names, including the spelling "lenght", must match those in WriteReverbPreset, or
    // saved values would be read back as missing.
    static constexpr Key kKeys[] = {
        {"diffusdamp", &ReverbParams::rv_LateDecay, 0},
        {"highfreqdamp", &ReverbParams::rv_HighDamping, 0},
        {"lowfreqdamp", &ReverbParams::rv_LowDamping, 0},
        {"lenght", &ReverbParams::rv_Length, 5},
        {"frefl", &ReverbParams::rv_EarlyLevel, 0},
    };
    // Values collect in a copy, so a bad value at a later key leaves the caller's parameters as
    // they were.
    ReverbParams out = *params;
    int found = 0;
    for (const Key& k : kKeys) {
        const std::string text = ProfileGetString(kSection, k.name, "", path);
        int32_t v = 100;
        if (!text.empty()) {
            if (!ParseWholeValue(text, &v) || v < k.low || v > 100)
                return false;
            ++found;
        }
        out.*k.field = v;
    }
    const std::string file = ProfileGetString(kSection, "ImpulseResponseFile", "", path);
    // A file naming only an impulse response is still accepted, with all five values at 100.
    if (found == 0 && file.empty())
        return false;
    *params = out;
    // "0" stands for no file, and FindRoomImpulse answers it with null.
    if (impulseFile)
        *impulseFile = file.empty() ? std::string("0") : FileNameOf(file);
    return true;
}

int WriteReverbPreset(const char* path, const ReverbParams& p, const std::string& impulseFile)
{
    if (!path || !*path)
        return 0;
    // The writes are grouped between begin and end, so no return may be added in between. A failed
    // write clears ok but does not stop the ones after it.
    ProfileBeginBatch(path);
    int ok = ProfileWriteInt(kSection, "db", p.rv_Volume, path);
    ok &= ProfileWriteInt(kSection, "orig", p.rv_Dry, path);
    ok &= ProfileWriteInt(kSection, "diffusdamp", p.rv_LateDecay, path);
    ok &= ProfileWriteInt(kSection, "highfreqdamp", p.rv_HighDamping, path);
    ok &= ProfileWriteInt(kSection, "lowfreqdamp", p.rv_LowDamping, path);
    ok &= ProfileWriteInt(kSection, "lenght", p.rv_Length, path);
    ok &= ProfileWriteInt(kSection, "frefl", p.rv_EarlyLevel, path);
    ok &= ProfileWriteInt(kSection, "Quality", p.rv_Quality, path);
    ok &= ProfileWriteInt(kSection, "dBlinvslog", p.rv_ScaleMode, path);
    // With an empty name the key is not written at all, rather than written empty.
    if (!impulseFile.empty())
        ok &= ProfileWriteString(kSection, "ImpulseResponseFile", impulseFile.c_str(), path);
    ok &= ProfileEndBatch();
    return ok;
}

ProjektInfo* LoadImpulseFile(const std::string& path, bool* opened)
{
    if (opened)
        *opened = false;
    const std::string name = FileNameOf(path);
    // An open project of the same name wins whatever its folder, and *opened stays false, so the
    // caller can tell it from one opened here.
    if (ProjektInfo* open = FindImpulseProjekt(name))
        return open;
    // Opened only to detect the type, and closed again before the file is opened as a project or
    // imported.
    MMFile* file = MMOpen(path.c_str(), MM_READ);
    if (!file)
        return nullptr;
    const FileTypeInfo info = DetectFileType(file, path.c_str());
    MMClose(file);
    ProjektInfo* project = nullptr;
    switch (info.ft_Type) {
    case FT_HDPFILE:
    case FT_OLDHDWAVE:
        project = OpenWaveProjekt(path.c_str(), 1, OPEN_HD_PROJEKT, 1, nullptr);
        break;
    case FT_RAPFILE:
    case FT_OLDRAMWAVE:
        project = OpenWaveProjekt(path.c_str(), 1, OPEN_RAM_PROJEKT, 1, nullptr);
        break;
    case FT_WAV:
    case FT_AIFF:
        project = ImportAudioFile(path.c_str(), 0, 0, 1, 1);
        break;
    default:
        MsgBoxId(IdsWrongFileFormat, MB_OK);
        return nullptr;
    }
    // Only wave projects can serve as an impulse response, so another kind counts as a failure and
    // *opened stays false.
    if (project && project->pi_Kind != PK_WAVE)
        project = nullptr;
    if (project && opened)
        *opened = true;
    return project;
}

ProjektInfo* FindRoomImpulse(const std::string& programFolder, const std::string& fileName, bool* opened)
{
    if (opened)
        *opened = false;
    const std::string name = FileNameOf(fileName);
    if (name.empty() || name == "0")
        return nullptr;
    if (ProjektInfo* open = FindImpulseProjekt(name))
        return open;
    std::string folder = programFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // For the folder "app" and the name "rev_1.wav" this tries app/rev_1.wav, then
    // app/fx-preset/rev_1.wav. The first file that exists decides: if it cannot be loaded the
    // result is null and the second is not tried.
    for (const std::string& candidate : {folder + name, folder + "fx-preset/" + name})
        if (MMExists(candidate.c_str()))
            return LoadImpulseFile(candidate, opened);
    return nullptr;
}
