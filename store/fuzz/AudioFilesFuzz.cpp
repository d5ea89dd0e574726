// Feeds arbitrary bytes to the readers of files that other programs wrote: detection,
// the WAV and AIFF readers with the import of their samples, the WAV metadata and the
// legacy headers, the in-place open of a WAV file, the AVI sound-track jobs, the TOC readers (the text form
// with its line store and grammar, the sealed Unicode form both as found and sealed
// afresh so the seal does not hide the text behind it), the keyboard shortcut files
// (*.ssc), the dehisser's presets (*.deh), the master filter's presets (*.dhf with their curve
// files), the equaliser presets (*.peq, *.geq), the declipping setups (*.dcl) and the tips of
// the day ("tips.txt", read from any stored position). Every input must end in a project, a TOC, a
// shortcut table, a preset the dehisser can run or a clean refusal,
// with no crash, no leak and no read outside the file; and the user's file must survive:
// an import or a read-only open leaves it as it was, and a WAV opened in place and closed
// without an edit is byte for byte the input (unless the open found a recording whose
// header it must finish). The input is also taken as the journal of an interrupted edit of
// a WAV opened in place, which the next open applies.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

#include "cd/media/AviJobs.h"
#include "cd/read/CdExtract.h"
#include "cd/toc/TocFile.h"
#include "cd/toc/TocImport.h"
#include "mixer/SkinBitmap.h"
#include "cd/toc/TocModel.h"
#include "cd/toc/TocWriters.h"
#include "platform/MidiFile.h"
#include "platform/VirtualInputWav.h"
#include "platform/UiBridge.h"
#include "store/OpenFiles.h"
#include "store/Overview.h"
#include "store/SampleFile.h"
#include "store/SampleInfo.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"
#include "store/WavJournal.h"
#include "shell/Accel.h"
#include "shell/TipsFile.h"
#include "spectral/noise/DehisserPreset.h"
#include "engine/master/MasterFilterPreset.h"
#include "spectral/noise/NoiseReduction.h"
#include "spectral/noise/NoiseRemoval.h"
#include "effects/Declip.h"
#include "effects/EqPresets.h"
#include "spectral/fft/FftFilterEffect.h"
#include "spectral/room/Convolution.h"
#include "spectral/room/Reverb.h"
#include "mixer/EnhancerPreset.h"
#include "store/Settings.h"

namespace {

// Answers every box as Escape would, silently.
class QuietBridge : public IUiBridge {
public:
    int MessageBox(std::string_view, std::string_view, int style, int) override
    {
        return (style & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    }
    int SetStatusText(int, std::string_view) override { return 1; }
};

QuietBridge gQuiet;
std::string gFolder;
std::string gPath;
std::string gShortcutPath[2];
int gShortcutTurn = 0;
std::string gPresetPath[2];
int gPresetTurn = 0;
std::string gSetupPath[2];
int gSetupTurn = 0;
std::string gEqPresetPath[2];
int gEqPresetTurn = 0;

bool KnownCommand(unsigned id)
{
    return id >= 32768 && id < 60000;
}

// The shortcut reader takes the same bytes as an INI file. Two names in turn, so the profile
// layer's cache of the last file read can never answer for a new input.
void FuzzShortcutFile(const uint8_t* data, size_t size)
{
    const std::string& path = gShortcutPath[gShortcutTurn ^= 1];
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::vector<AccelEntry> table;
    int skipped = 0;
    const int count = ReadAccelEntries(path.c_str(), table, KnownCommand, &skipped);
    if (count < 0 || count > kMaxAccelEntries || static_cast<int>(table.size()) + skipped != count)
        __builtin_trap();
    for (const AccelEntry& e : table)
        if ((e.fVirt & ~kAccelFlagMask) || e.cmd == 0 || !KnownCommand(e.cmd))
            __builtin_trap();
    // Every entry read prints as a shortcut text and writes back as it was read.
    for (const AccelEntry& e : table) {
        (void)AccelShortcutText(e);
        AccelEntry back;
        if (!ParseAccelValue(FormatAccelValue(e).c_str(), back) || !(back == e))
            __builtin_trap();
    }
}

// The dehisser's preset reader takes the same bytes as an INI file; two names in turn for the
// profile layer's cache, as above. A preset it accepts holds only values the dialog can set,
// and a refused one leaves the values it was given.
void FuzzDehisserPreset(const uint8_t* data, size_t size)
{
    const std::string& path = gPresetPath[gPresetTurn ^= 1];
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const DehisserPreset current{2048, 1, 1, 2, 3, 10, 15};
    DehisserPreset out{4096, 2, 2, 1, 7, 1, 2};
    const DehisserPreset before = out;
    if (!ReadDehisserPreset(path.c_str(), current, &out)) {
        if (std::memcmp(&out, &before, sizeof out) != 0)
            __builtin_trap();
        return;
    }
    const bool resolution = out.dh_Resolution == 1024 || out.dh_Resolution == 2048 || out.dh_Resolution == 4096;
    auto oneOrTwo = [](int32_t v) { return v == 1 || v == 2; };
    if (!resolution || !oneOrTwo(out.dh_Drawmode) || !oneOrTwo(out.dh_FreqLinVsLog) || !oneOrTwo(out.dh_DbLinVsLog) ||
        out.dh_FilterPrecisionRealtime < 3 || out.dh_FilterPrecisionRealtime == 8)
        __builtin_trap();
}

// The master filter's "*.dhf" presets: the same bytes as the INI file and, when the first byte
// is odd, also as its curve file (cut or padded to its 4096 bytes, so the values are what is
// tried; a short one every fourth input). An accepted preset holds only values the dialog can
// set and a finite curve; a refused one leaves the preset it was given.
void FuzzMasterFilterPreset(const uint8_t* data, size_t size)
{
    const std::string& path = gPresetPath[gPresetTurn ^= 1];
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const std::string curvePath = MasterCurveFileName(path.c_str());
    std::remove(curvePath.c_str());
    if (size > 0 && (data[0] & 1)) {
        std::vector<uint8_t> curve(data, data + size);
        curve.resize((data[0] & 2) ? curve.size() % 4096 : 4096);
        if (FILE* c = std::fopen(curvePath.c_str(), "wb")) {
            std::fwrite(curve.data(), 1, curve.size(), c);
            std::fclose(c);
        }
    }
    MasterFilterPreset out{};
    out.mp_Range = -7;
    if (ReadMasterFilterPreset(path.c_str(), &out) != MasterPresetRead::Read) {
        if (out.mp_Range != -7)
            __builtin_trap();
        return;
    }
    if (out.mp_Range < 1 || out.mp_Range > 3 || out.mp_Mix < 0 || out.mp_Mix > 30 || !(out.mp_LevelFigure >= -40.0) ||
        !(out.mp_LevelFigure <= 20.0) || !(out.mp_Vol2old > 0.0) || out.mp_BypDehiss < 0 || out.mp_BypDehiss > 1)
        __builtin_trap();
    if (out.mp_HasCurve)
        for (float v : out.mp_Curve.mc_Gain)
            if (!std::isfinite(v) || v < 0.0f)
                __builtin_trap();
}

// The noise removal's "*.nrd" and the noise reduction's "*.eff" presets: the same bytes as an
// INI file. An accepted preset holds only values their dialogs can set; a refused one leaves
// the values it was given.
void FuzzNoisePresets(const uint8_t* data, size_t size)
{
    const std::string& path = gPresetPath[gPresetTurn ^= 1];
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    NoiseRemovalPreset removal{};
    removal.nr_Res = -7;
    if (!ReadNoiseRemovalPreset(path.c_str(), &removal)) {
        if (removal.nr_Res != -7)
            __builtin_trap();
    } else if (removal.nr_Res < 1 || removal.nr_Res > 3 || removal.nr_Smooth < 0 || removal.nr_Smooth > 20 ||
               removal.nr_Mix < 0 || removal.nr_Mix > 100 || removal.nr_PrecisionRt < 3 || removal.nr_Precision < 3) {
        __builtin_trap();
    }
    DenoisePreset reduction{};
    reduction.dp_Res = -7;
    if (!ReadDenoisePreset(path.c_str(), &reduction)) {
        if (reduction.dp_Res != -7)
            __builtin_trap();
    } else if (reduction.dp_Res < 1 || reduction.dp_Res > 3 || reduction.dp_Precision < 0 || reduction.dp_Precision > 2 ||
               reduction.dp_StrengthFine < -20 || reduction.dp_StrengthFine > 20) {
        __builtin_trap();
    }
}

// The equaliser presets (*.peq, *.geq) and the declipping setups (*.dcl): the same bytes as
// an INI file. A preset read holds only values the dialogs can set; a refused one leaves the
// values it was given.
void FuzzRepairPresets(const uint8_t* data, size_t size)
{
    const std::string& path = gEqPresetPath[gEqPresetTurn ^= 1];
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (int bands : {3, 5}) {
        EqPreset p;
        p.ep_Bands = bands;
        p.ep_Volume = 99;
        if (!ReadEqPreset(path.c_str(), &p)) {
            if (p.ep_Volume != 99)
                __builtin_trap();
            continue;
        }
        if (p.ep_Volume < -20 || p.ep_Volume > 20)
            __builtin_trap();
        for (int b = 0; b < bands; ++b) {
            const EqPresetBand& band = p.ep_Band[b];
            if (!(band.pb_Frequency >= 10.0f && band.pb_Frequency <= 25000.0f) ||
                !(band.pb_Q >= 0.1f && band.pb_Q <= 10.0f) || !(band.pb_Gain >= -20.0f && band.pb_Gain <= 20.0f))
                __builtin_trap();
        }
    }
    DeclipSettings d{77, 77.0, 77, 77};
    if (!ReadDeclipSetup(path.c_str(), &d)) {
        if (d.ds_MinRun != 77)
            __builtin_trap();
    } else if (d.ds_Steady < 1 || d.ds_Steady > kDeclipMaxSteady || d.ds_MinRun < 0 || d.ds_MinRun > 30 ||
               !(d.ds_ClipLevel >= -100.0 && d.ds_ClipLevel <= 100.0)) {
        __builtin_trap();
    }
}

// The FFT filter's state files and setups: the same bytes as the INI file and as its curve
// file. A file read whole holds only settings the dialog, the graph and the engine take, and
// curves of the size its resolution asks, finite and not negative; a refused one leaves the
// image it was given.
void FuzzSpectralSetup(const uint8_t* data, size_t size)
{
    const std::string& path = gSetupPath[gSetupTurn ^= 1];
    for (const std::string& name : {path, path + "x"}) {
        FILE* f = std::fopen(name.c_str(), "wb");
        if (!f)
            return;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    SpectralParams current{};
    SetFftFilterDefaults(&current);
    current.s.Volold = 1.0f;
    SpectralSetupImage out;
    out.si_Volold = 7.0f;
    const int r = ReadSpectralSetupImage(path.c_str(), (path + "x").c_str(), current, &out);
    if (r != kSetupRead) {
        if (out.si_Volold != 7.0f || !out.si_Curves.empty())
            __builtin_trap();
        return;
    }
    const SpectralFilterParams& p = out.si_Params;
    if (!IsSpectralResolution(p.Resolution) || p.Mode < 1 || p.Mode > 3 || p.Edit_Mode < 1 || p.Edit_Mode > 3 ||
        !(out.si_Volold > 0.0f) || !(p.Vol >= -40.0f && p.Vol <= 20.0f))
        __builtin_trap();
    if (!out.si_Curves.empty() && out.si_Curves.size() != 3 * static_cast<size_t>(p.Resolution / 2))
        __builtin_trap();
    for (float v : out.si_Curves)
        if (!(v >= 0.0f) || !std::isfinite(v))
            __builtin_trap();
}

// The room effects' presets and the stereo enhancer's: the same bytes as a "*.cvl", a room type
// ("*.rms"), a parameter set ("*.rsp") and a "*.ste" file. Accepted values lie in the ranges the dialogs set; a refused file
// leaves the values it was given.
std::string gRoomPath[2];
int gRoomTurn = 0;
void FuzzRoomPresets(const uint8_t* data, size_t size)
{
    const std::string& path = gRoomPath[gRoomTurn ^= 1];
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    int16_t gain = 99;
    int32_t share = 999;
    if (ReadConvolutionPreset(path.c_str(), &gain, &share)) {
        if (gain < -40 || gain > 20 || share < 0 || share > 100)
            __builtin_trap();
    } else if (gain != 99 || share != 999) {
        __builtin_trap();
    }
    ReverbParams room;
    room.rv_Volume = 77;
    std::string file = "unchanged";
    if (ReadReverbPreset(path.c_str(), &room, &file)) {
        for (int32_t v : {room.rv_LateDecay, room.rv_HighDamping, room.rv_LowDamping, room.rv_EarlyLevel})
            if (v < 0 || v > 100)
                __builtin_trap();
        if (room.rv_Length < 5 || room.rv_Length > 100 || room.rv_Volume != 77 ||
            file.find_first_of("/\\") != std::string::npos)
            __builtin_trap();
    } else if (!(room == ReverbParams{77}) || file != "unchanged") {
        __builtin_trap();
    }
    // The same bytes as a parameter set ("*.rsp"), read without the impulse file.
    ReverbParams set;
    set.rv_Dry = 7;
    if (ReadReverbPreset(path.c_str(), &set, nullptr)) {
        if (set.rv_Length < 5 || set.rv_Length > 100 || set.rv_Dry != 7)
            __builtin_trap();
    } else if (!(set == ReverbParams{0, 7})) {
        __builtin_trap();
    }
    const EnhancerSettings current = DefaultEnhancerPreset();
    EnhancerSettings out{};
    out.en_Quality = 9;
    if (ReadEnhancerPreset(path.c_str(), current, &out)) {
        if (out.en_Quality < 1 || out.en_Quality > 4 || out.en_MuteChannel < 1 || out.en_MuteChannel > 3)
            __builtin_trap();
        for (float v : {out.en_Stereo1, out.en_Stereo2, out.en_Stereo3, out.en_Pan1, out.en_Pan2, out.en_Pan3})
            if (!(v >= 0.0f && v <= 200.0f))
                __builtin_trap();
    } else if (out.en_Quality != 9) {
        __builtin_trap();
    }
}

bool FileIs(const uint8_t* data, size_t size)
{
    std::ifstream in(gPath, std::ios::binary);
    const std::vector<char> now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return now.size() == size && (size == 0 || std::memcmp(now.data(), data, size) == 0);
}

// "tips.txt" is the user's to edit and its stored place comes from the settings: from the start,
// from a place inside the file, past its end and before its start, each read ends in a tip
// that is a whole line piece of the file after a place inside it, or in "no tip" or an error.
std::string gTipsPath;
void FuzzTipsFile(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(gTipsPath.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    f = std::fopen(gTipsPath.c_str(), "rb");
    if (!f)
        return;
    const int32_t n = static_cast<int32_t>(size);
    for (int32_t start : {0, n / 2, n + 17, -1}) {
        if (!SeekTipPosition(f, start)) {
            if (start >= 0)
                __builtin_trap();
            continue;
        }
        std::string tip = "unset";
        int32_t position = -5;
        for (int i = 0; i < 3; ++i) {
            const TipRead r = ReadNextTip(f, &tip, &position);
            if (r == TIP_READ_NONE) {
                if (tip != "unset" && i == 0)
                    __builtin_trap();
                break;
            }
            if (r != TIP_READ_OK)
                break;
            const int32_t len = static_cast<int32_t>(tip.size());
            // A line with a zero byte ends the tip there, so the tip is found before the place.
            const std::string_view before(reinterpret_cast<const char*>(data),
                                          static_cast<size_t>(std::clamp(position, 0, n)));
            if (len == 0 || len >= kTipLine || position < len || position > n ||
                before.find(tip) == std::string_view::npos || tip[0] == ' ' || tip[0] == '\t' ||
                tip[0] == ';' || tip[0] == '\n' || tip[0] == '\r')
                __builtin_trap();
        }
    }
    std::fclose(f);
}

// A virtual input's WAV file (the user's choice in "System..."): read whole or refused; what is
// read holds whole frames and no more values than the data's bytes can carry, and the samples
// the device decodes in place lie inside the file.
void FuzzVirtualInputWav(const uint8_t* data, size_t size)
{
    VirtualInputWavData found;
    if (FindVirtualInputWavData(data, size, found)) {
        const size_t bytes = found.frames * size_t(found.channels) * size_t(found.bits / 8);
        if (found.frames == 0 || found.data < data || bytes > size || found.data + bytes > data + size)
            __builtin_trap();
    }
    VirtualInputWav wav;
    if (!ReadVirtualInputWav(data, size, wav))
        return;
    if (wav.channels <= 0 || wav.samples.empty() || wav.samples.size() % size_t(wav.channels) != 0 ||
        wav.samples.size() > size)
        __builtin_trap();
}

void Damaged(const char* how)
{
    std::fprintf(stderr, "the input file was changed by %s\n", how);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUiBridge(&gQuiet);
    if (!InitPrim())
        return 1;
    gFolder = (std::filesystem::temp_directory_path() / ("zub_fuzz_" + std::to_string(::getpid()))).string() + "/";
    std::filesystem::create_directories(gFolder);
    gPath = gFolder + "in.wav";
    gShortcutPath[0] = gFolder + "a.ssc";
    gShortcutPath[1] = gFolder + "b.ssc";
    gPresetPath[0] = gFolder + "a.deh";
    gPresetPath[1] = gFolder + "b.deh";
    gSetupPath[0] = gFolder + "a.tfi";
    gSetupPath[1] = gFolder + "b.tfi";
    gRoomPath[0] = gFolder + "a.rms";
    gRoomPath[1] = gFolder + "b.rms";
    gEqPresetPath[0] = gFolder + "a.geq";
    gEqPresetPath[1] = gFolder + "b.geq";
    gTipsPath = gFolder + "tips.txt";
    std::snprintf(Settings.ImportDirectory, sizeof Settings.ImportDirectory, "%s", gFolder.c_str());
    std::snprintf(Settings.HDDirectory, sizeof Settings.HDDirectory, "%s", gFolder.c_str());
    std::snprintf(Settings.RamDirectory, sizeof Settings.RamDirectory, "%s", gFolder.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzShortcutFile(data, size);
    FuzzDehisserPreset(data, size);
    FuzzSpectralSetup(data, size);
    FuzzRoomPresets(data, size);
    FuzzNoisePresets(data, size);
    FuzzMasterFilterPreset(data, size);
    FuzzRepairPresets(data, size);
    FuzzTipsFile(data, size);
    FuzzVirtualInputWav(data, size);
    {
        // The mixer's skin bitmaps: decoded, then drawn plain, keyed and by parts.
        SBitmap bitmap;
        std::string warning;
        if (ReadSBitmapBytes(&bitmap, data, size, &warning)) {
            std::vector<uint32_t> pixels(64 * 64);
            SkinCanvas canvas = MakeSkinCanvas(pixels.data(), 64, 64, 64);
            DrawSBitmap(&bitmap, &canvas, -3, 5);
            DrawSBitmapRect(&bitmap, &canvas, 1, 1, SRect{2, 2, 40, 30});
            DrawSBitmapColumns(&bitmap, &canvas, 0, 0, 1, 20);
            bitmap.sb_Kind = SB_KEYED;
            DrawSBitmap(&bitmap, &canvas, 0, 0);
        }
    }
    FILE* f = std::fopen(gPath.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    ContinueFlag = 1;

    if (ProjektInfo* p = ImportAudioFile(gPath.c_str(), 0, 0, 0, 1))
        DeleteProjekt(p);
    if (!FileIs(data, size))
        Damaged("an import");
    bool repair = false;
    if (ProjektInfo* p = OpenWaveProjekt(gPath.c_str(), 0, OPEN_WAV_IN_PLACE, 0, nullptr)) {
        const SampleInfo* record = GetProjektSample(p, 0);
        repair = record && record->si_Extension && record->si_Extension->sf_Changed;
        DeleteProjekt(p);
    }
    if (!repair && !FileIs(data, size))
        Damaged("an open in place and a close without an edit");
    if (ProjektInfo* p = OpenWaveProjekt(gPath.c_str(), 0, OPEN_RAM_PROJEKT, 0, nullptr))
        DeleteProjekt(p);
    std::error_code ec;
    std::filesystem::remove(gFolder + "in.H0", ec);

    // The input as an AVI: its header, its sound taken out, and a copy with a new sound track
    // (the AVI is only read).
    {
        struct NoProgress : AviJobProgress {
            void SetRange(uint32_t, uint32_t) override {}
            void Advance(uint32_t) override {}
            bool IsCancelled() const override { return false; }
        } progress;
        bool noAudio = false;
        ProbeAviAudio(gPath.c_str(), &noAudio);
        AviExtractAudioJob(gPath.c_str(), {gFolder + "avi.wav"}, progress);
        AviExtractAudioJob(gPath.c_str(), {gFolder + "avl.wav", gFolder + "avr.wav"}, progress);
        if (std::filesystem::exists(gFolder + "avi.wav"))
            AviCopyWithAudioJob(gPath.c_str(), (gFolder + "copy.avi").c_str(), (gFolder + "avi.wav").c_str(), progress);
        if (!FileIs(data, size))
            Damaged("the AVI jobs");
        for (const char* name : {"avi.wav", "avl.wav", "avr.wav", "copy.avi"})
            std::filesystem::remove(gFolder + name, ec);
    }

    // The input as a standard MIDI file (a linked file that plays along): whatever it reads,
    // its events are in play order.
    {
        MidiFileSong song;
        if (ReadMidiFile(data, size, song))
            for (size_t i = 1; i < song.ms_Events.size(); ++i)
                if (song.ms_Events[i].me_Ms < song.ms_Events[i - 1].me_Ms)
                    __builtin_trap();
    }

    // TOC text as read from a ".TOC" file, and through the line store's walk.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TocContents toc = ReadTocContents(text);
    (void)toc;
    KeyedStringList lines;
    ReadTocText(text, &lines);
    for (KeyedStringList::Node* n = lines.First(); n; n = lines.Next())
        if (n->key % 3 == 0)
            lines.Remove(n->key);

    // The TOC model the CD writer builds from the same text (no files opened on the fly), and
    // the input as an audio file named in a TOC.
    {
        KeyedStringList modelLines;
        ReadTocText(text, &modelLines);
        const int32_t onTheFly = CdOnTheFly;
        CdOnTheFly = 1;
        CTocDisc disc;
        ParseToc(&disc, &modelLines, false);
        CdOnTheFly = onTheFly;
        AudioSourceInfo source;
        ProbeAudioMemory(data, size, &source);
    }

    // The input as a CUE sheet (its files looked for beside it) and as a drive set-up file.
    {
        std::string cueToc, cueError;
        if (CueToToc(std::string(text), gFolder, &cueToc, &cueError))
            ReadTocContents(cueToc);
        std::vector<CdDriveEntry> drives;
        ParseDriveSetup(data, size, &drives);
    }

    // The Unicode form: the input as a ".TCX" file, then the input sealed as one.
    const std::string tcx = gFolder + "in.tcx";
    if (FILE* t = std::fopen(tcx.c_str(), "wb")) {
        std::fwrite(data, 1, size, t);
        std::fclose(t);
        std::string loaded;
        if (LoadTocText(tcx, &loaded))
            ReadTocContents(loaded);
    }
    std::vector<uint8_t> sealed(data, data + size);
    sealed.resize(sealed.size() + kTocSealBytes);
    SealTocBuffer(sealed.data(), sealed.size());
    if (FILE* t = std::fopen(tcx.c_str(), "wb")) {
        std::fwrite(sealed.data(), 1, sealed.size(), t);
        std::fclose(t);
        TocArchiveStream stream;
        if (stream.Attach(tcx, false)) {
            std::vector<char> chunk(4096);
            std::string all;
            while (size_t got = stream.Read(chunk.data(), chunk.size()))
                all.append(chunk.data(), got);
            ReadTocContents(all);
        }
    }
    std::filesystem::remove(tcx, ec);

    // The input as the journal of an interrupted edit of a small WAV beside it: applied only
    // when whole and summed right, and never outside what its head names.
    WavJournalHead head;
    (void)ParseWavJournalHead(data, size, int64_t(size), &head);
    const std::string wav = gFolder + "j.wav";
    if (FILE* w = std::fopen(wav.c_str(), "wb")) {
        static const uint8_t kSmallWav[48] = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                              16, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0,
                                              2, 0, 16, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 0, 2, 0};
        std::fwrite(kSmallWav, 1, sizeof kSmallWav, w);
        std::fclose(w);
        if (FILE* j = std::fopen(WavJournalPath(wav.c_str()).c_str(), "wb")) {
            std::fwrite(data, 1, size, j);
            std::fclose(j);
            (void)RecoverWavJournal(wav.c_str());
        }
    }
    std::filesystem::remove(WavJournalPath(wav.c_str()), ec);
    std::filesystem::remove(wav, ec);
    return 0;
}
