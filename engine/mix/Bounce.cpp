#include "engine/mix/Bounce.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/EngineHooks.h"
#include "engine/play/FillBuffers.h"
#include "engine/kernels/Kernels.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/plugins/PlugInChain.h"
#include "engine/display/PositionText.h"
#include "engine/kernels/RateConvert.h"
#include "engine/mix/Render.h"
#include "engine/mix/TrackMix.h"
#include "engine/play/Units.h"
#include "platform/Drives.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "store/RecordCopy.h"
#include "store/Conv.h"
#include "store/FilePrim.h"
#include "store/Internal.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Overview.h"
#include "store/PageCache.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektFile.h"
#include "store/ProjektViews.h"
#include "store/SampleFile.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/TrackView.h"
#include "store/VPointer.h"
#include "store/VipTemplates.h"

char LastBounceFile[260] = {};

namespace {

constexpr uint32_t FlagBounceMaxLevel = 0x10;

// The float mix to packed 24 bits as the mixdown writes it: x x 8388607 truncated toward zero,
// limited to the 24-bit range. The store's own packing rounds on 2^23 so that its files read
// back exactly; the mixdown instead keeps within one step of what the device plays (which rounds
// on 8388607), where the store's rule would be up to two steps away.
void MixToPacked24(const float* in, uint8_t* out, int32_t samples)
{
    for (int32_t i = 0; i < samples; ++i) {
        double v = std::trunc(static_cast<double>(in[i]) * 8388607.0);
        if (std::isnan(v))
            v = 0.0;
        const auto n = static_cast<int32_t>(std::clamp(v, -8388608.0, 8388607.0));
        out[3 * i] = uint8_t(n);
        out[3 * i + 1] = uint8_t(n >> 8);
        out[3 * i + 2] = uint8_t(n >> 16);
    }
}

bool StereoTemplate(int32_t t)
{
    return t == 1 || t == 2 || t == 3 || t == 8 || t == 10;
}

bool WideTemplate(int32_t t)
{
    return t == 4 || t == 5 || t == 6 || t == 7 || t == 9;
}

// The channel file of a target record, positioned at its data.
MMFile* ChannelFile(SampleInfo* record)
{
    if (!record || !record->si_Extension || !record->si_Extension->sf_File)
        return nullptr;
    MMFile* f = record->si_Extension->sf_File;
    return SeekFile(f, record->si_Extension->sf_DataOffset, SeekFromStart) < 0 ? nullptr : f;
}

bool Write(MMFile* file, const void* data, int32_t bytes, const SampleInfo* record)
{
    return WriteFileChecked(file, data, bytes, record->si_Extension->sf_Path, 1) == bytes;
}

// Escape with a window of the program in front asks whether to stop; true: stop.
bool StopAsked()
{
    IUiBridge& ui = GetUiBridge();
    if (!ui.IsProgramWindowInFront() || !ui.IsEscapeDown())
        return false;
    const std::string text = GetResString(IdsAskStopBounce);
    const std::string stop = GetResString(IdsStopBounce);
    const std::string goOn = GetResString(IdsGoOnBounce);
    const int answer = ui.AskQuestion2(text, stop, goOn);
    ui.WaitForEscapeRelease();
    return answer == 1;
}

} // namespace

bool TemplateOffersTwoMono(int32_t t)
{
    return t == 1 || t == 2 || t == 3 || t == 8;
}

int32_t PeakOfSamples16(const int16_t* samples, int32_t count, int32_t previous)
{
    int32_t hi = previous, lo = previous;
    for (int32_t i = 0; i < count; ++i) {
        hi = std::max<int32_t>(hi, samples[i]);
        lo = std::min<int32_t>(lo, samples[i]);
    }
    return std::max(hi, -lo);
}

int CheckDiskSpaceForProject(const char* folder, int64_t bytes)
{
    const uint64_t free = GetDriveFreeBytes(folder);
    if (free == DriveFreeUnknown || bytes < 0 || uint64_t(bytes) + 1000 <= free)
        return 1;
    char freeText[32], needText[32], text[512];
    FormatSampleCount64(static_cast<int64_t>(std::min<uint64_t>(free, INT64_MAX)), freeText);
    FormatSampleCount64(bytes, needText);
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(folder && *folder ? *folder : '/')));
    std::snprintf(text, sizeof text, GetResString(IdsDiskSpaceWarning), letter, freeText, needText);
    return AskUserText(text, IdsDiskSpaceGoOn, IdsDiskSpaceStop) == 1 ? 1 : 0;
}

ProjektInfo* TrackBounce(ProjektInfo* project, int whole, int twoMono, int kind, int recordFlag, int bits24)
{
    if (!project)
        return nullptr;
    CloseAllAOU();
    const bool measure = (Settings.Flags & FlagBounceMaxLevel) && kind != 2;
    const RangeInfo savedRange = project->pi_RangeInfo;
    const double savedSpeed = PlaySpeed;
    const int32_t B = std::max(Settings.StudioBuffer, 1);
    RangeInfo& range = project->pi_RangeInfo;
    int32_t length;
    auto vipEnd = [&] {
        return GetVipEnd(project);
    };
    if (whole) {
        length = project->pi_Length;
        range.ri_Left = 0;
        range.ri_Right = length + B;
    } else if (kind == 1) {
        if (range.ri_Left == range.ri_Right) {
            if (range.ri_Left >= project->pi_Length)
                range.ri_Left = 0;
            range.ri_Right = project->pi_Length + B;
            length = project->pi_Length - range.ri_Left;
        } else {
            if (range.ri_Left > range.ri_Right)
                std::swap(range.ri_Left, range.ri_Right);
            length = range.ri_Right - range.ri_Left;
            range.ri_Right += B;
        }
    } else {
        range.ri_Left = 0;
        length = vipEnd();
        range.ri_Right = length + B;
    }
    int32_t rate = GetProjectRate(project);
    // The CD mixdown of a VIP at another rate is mixed at its own rate and converted to 44.1 kHz
    // on its way into the file.
    const int32_t mixRate = rate;
    const bool convert = kind == 2 && rate != 44100 && rate > 0;
    // The program converts through the polyphase stream converter of the effects library; a
    // build without it (the engine's tests) through the engine's own.
    const bool polyphase = convert && gEngineHooks.InitStreamResampler && gEngineHooks.ResampleStreamBlock &&
                           gEngineHooks.FreeStreamResampler;
    const double ratio = convert ? 44100.0 / mixRate : 1.0;
    if (kind == 2) {
        PlaySpeed = 1.0;
        rate = 44100;
    }
    auto giveUp = [&]() -> ProjektInfo* {
        project->pi_RangeInfo = savedRange;
        PlaySpeed = savedSpeed;
        return nullptr;
    };
    if (length <= 0)
        return giveUp();

    // The new project's record.
    const VipTemplate* tpl = project->pi_TemplateRecord ? project->pi_TemplateRecord : GetVipTemplate(project->pi_Template);
    const int32_t t = project->pi_Template;
    NewProjektInfo request{};
    request.np_Length = polyphase ? static_cast<int32_t>(std::llround(length * ratio))
                        : convert ? static_cast<int32_t>(StreamRateConverter::OutputFrames(length, mixRate, 44100))
                                  : length;
    request.np_Bits = bits24 ? 24 : 16;
    request.np_Flags = tpl ? tpl->vt_RecordFlags : (MEM_HD | MEM_WAVEHEADER);
    request.np_Count = tpl ? tpl->vt_RecordChannels : 2;
    request.np_Kind = PK_WAVE;
    request.np_ShowWindow = recordFlag;
    request.np_SampleRate = rate;
    request.np_Tempo = project->pi_Tempo;
    request.np_PPQ = project->pi_PPQ;
    if (StereoTemplate(t) && !twoMono) {
        request.np_Flags |= MEM_STEREO;
        request.np_Count = 1;
    }

    // The name.
    FileDialogRequest dialog;
    dialog.save = true;
    dialog.title = GetResString(IdsBounceName);
    dialog.titleId = IdsBounceName;
    dialog.filter = GetResString(IdsBounceFilter);
    dialog.folder = project->pi_Directory;
    std::string name = project->pi_Name;
    if (const size_t dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    dialog.fileName = name + ".hdp";
    dialog.defaultExt = "hdp";
    if (!GetUiBridge().RunFileDialog(dialog) || dialog.fileName.empty())
        return giveUp();
    std::string folder = dialog.fileName;
    std::string file = dialog.fileName;
    if (const size_t slash = folder.rfind('/'); slash != std::string::npos) {
        file = folder.substr(slash + 1);
        folder.erase(slash + 1);
    } else {
        folder.clear();
    }
    request.np_Name = file.c_str();
    request.np_Directory = folder.c_str();
    // The new project's channel files: frames x every channel of every record x sample bytes.
    const int64_t channels = int64_t{request.np_Count} * ((request.np_Flags & MEM_STEREO) ? 2 : 1);
    const int64_t size = int64_t{request.np_Length} * channels * (request.np_Bits / 8);
    if (!CheckDiskSpaceForProject(folder.empty() ? "." : folder.c_str(), size))
        return giveUp();
    ProjektInfo* target = ProjektViews().CreateProjektWindow(&request);
    if (!target)
        return giveUp();
    std::string wav = folder + file;
    if (const size_t dot = wav.rfind('.'); dot != std::string::npos && dot > wav.rfind('/') + 1)
        wav.erase(dot);
    std::snprintf(LastBounceFile, sizeof LastBounceFile, "%s.WAV", wav.c_str());

    const int32_t savedMode = project->pi_PlayMode;
    project->pi_PlayMode = PM_ONCE;
    // A bounce that did not finish (a full disk, a stop) leaves no file: its header would give
    // the whole length over the part that was written.
    auto closeTarget = [&] {
        CloseAndDeleteProjekt(target);
    };
    if (!BeginRender(project)) {
        project->pi_PlayMode = savedMode;
        closeTarget();
        return giveUp();
    }
    // Plug-ins that report a delay: the mix comes out that many frames late. They are dropped
    // at the start and mixed on at the end, so the bounce lies on the VIP's time.
    const int32_t latency = AlignProjectChains(project);
    range.ri_Right += latency;
    target->pi_Displays = 1;
    MarkActiveDisplaySection(target);
    ResetViewRanges(target);

    SampleInfo* first = GetProjektSample(target, 0);
    SampleInfo* second = target->pi_Mode > 1 ? GetProjektSample(target, 1) : nullptr;
    MMFile* f1 = ChannelFile(first);
    MMFile* f2 = second ? ChannelFile(second) : nullptr;
    CurrentProjekt = project;
    FlushProjectPages(project);
    PU* unit = GetActiveAOU(project);
    bool cancelled = false;
    bool ok = unit && f1 && (!second || f2);
    int32_t peak = 0;
    std::unique_ptr<StreamRateConverter> converter;
    std::vector<int16_t> converted;
    const int frameChannels = unit && unit->pu_Channels == 1 ? 1 : 2;
    if (ok && convert && !polyphase)
        converter = std::make_unique<StreamRateConverter>(mixRate, 44100, frameChannels);
    // The 24-bit mixdown of a template that mixes in float takes the float mix; through the
    // engine's own converter (a build without the effects library) it takes the 16-bit mix.
    const bool floatSource = bits24 && WideTemplate(t) && FloatMixing() &&
                             (!convert || (polyphase && gEngineHooks.ResampleStreamBlockFloat));

    // Writes frames in the target's layout: a pair of mono files gets the left and right
    // channels, a 24-bit target its samples packed in three bytes (16-bit ones widened).
    std::vector<uint8_t> packed;
    std::vector<int16_t> splitLeft, splitRight;
    auto writeSamples16 = [&](MMFile* f, const SampleInfo* record, const int16_t* v, int32_t count) {
        if (!bits24)
            return Write(f, v, 2 * count, record);
        packed.resize(size_t(3) * size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            packed[size_t(3 * i)] = 0;
            packed[size_t(3 * i + 1)] = uint8_t(v[i]);
            packed[size_t(3 * i + 2)] = uint8_t(uint16_t(v[i]) >> 8);
        }
        return Write(f, packed.data(), 3 * count, record);
    };
    auto emit16 = [&](const int16_t* frames, int32_t n, int channels) {
        if (n <= 0)
            return true;
        if (twoMono && f2 && channels == 2) {
            splitLeft.resize(size_t(n));
            splitRight.resize(size_t(n));
            SplitStereo16(frames, splitLeft.data(), splitRight.data(), 2 * n);
            return writeSamples16(f1, first, splitLeft.data(), n) && writeSamples16(f2, second, splitRight.data(), n);
        }
        return writeSamples16(f1, first, frames, n * channels);
    };
    auto emitFloat = [&](const float* frames, int32_t n) {
        packed.resize(size_t(6) * size_t(n));
        MixToPacked24(frames, packed.data(), 2 * n);
        return Write(f1, packed.data(), 6 * n, first);
    };

    // The polyphase stream: a conversion buffer of 2 x (B x ratio x 4 + 10) bytes, and the
    // converter set up for that many frames a block (more than one mix buffer brings). Its
    // first block drops the filter's delay, and ratio x 64 more frames of the mix flush its
    // end; what it gives beyond the new project's length is not written, and a stream that
    // comes out short of it (rates far above 88.2 kHz) is filled up with silence.
    bool streaming = false;
    std::vector<int16_t> streamOut, streamIn;
    std::vector<float> streamOutFloat;
    int64_t streamWritten = 0;
    const int32_t streamBytes = polyphase ? static_cast<int32_t>(2 * std::llround(B * ratio * 4 + 10)) : 0;
    if (ok && polyphase) {
        streamOut.assign(size_t(streamBytes / 2), 0);
        if (floatSource)
            streamOutFloat.assign(size_t(streamBytes / 2), 0.0f);
        streaming = gEngineHooks.InitStreamResampler(mixRate, 44100, streamBytes) != 0;
        ok = streaming;
    }
    // The frames of the stream still wanted, of the n it gave.
    auto streamTake = [&](int32_t n) {
        n = static_cast<int32_t>(std::min<int64_t>(n, target->pi_Length - streamWritten));
        if (n > 0)
            streamWritten += n;
        return n;
    };
    auto writeStream = [&](const int16_t* frames, int32_t count) {
        const int16_t* pairs = frames;
        if (frameChannels == 1) {
            // The converter takes stereo: a mono mix goes in as two equal channels.
            streamIn.resize(size_t(count) * 2);
            for (int32_t i = 0; i < count; ++i)
                streamIn[size_t(2 * i)] = streamIn[size_t(2 * i + 1)] = frames[i];
            pairs = streamIn.data();
        }
        const int32_t n = streamTake(gEngineHooks.ResampleStreamBlock(pairs, 2 * count, streamOut.data()) / 4);
        if (n <= 0)
            return true;
        if (frameChannels == 1)
            for (int32_t i = 0; i < n; ++i)
                streamOut[size_t(i)] = streamOut[size_t(2 * i)];
        return emit16(streamOut.data(), n, frameChannels);
    };
    auto writeStreamFloat = [&](const float* frames, int32_t count) {
        const int32_t n =
            streamTake(gEngineHooks.ResampleStreamBlockFloat(frames, 2 * count, streamOutFloat.data()) / 8);
        return n <= 0 || emitFloat(streamOutFloat.data(), n);
    };
    auto finishStream = [&] {
        std::fill(streamOut.begin(), streamOut.end(), int16_t{0});
        const int32_t room = static_cast<int32_t>(streamOut.size() / 2);
        while (streamWritten < target->pi_Length) {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(room, target->pi_Length - streamWritten));
            if (!emit16(streamOut.data(), n, frameChannels))
                return false;
            streamWritten += n;
        }
        return true;
    };
    // Writes what the converter gives for the 16-bit frames (all that is left at the end).
    auto writeConverted = [&](const int16_t* frames, int32_t count, bool last) {
        if (frames)
            converter->Push(frames, count);
        if (last)
            converter->Finish();
        converted.resize(size_t(B + 2 * StreamRateConverter::kHalfTaps + 16) * frameChannels);
        const int32_t room = static_cast<int32_t>(converted.size() / frameChannels);
        for (;;) {
            const int32_t n = converter->Pull(converted.data(), room);
            if (n == 0)
                return true;
            if (!emit16(converted.data(), n, frameChannels))
                return false;
        }
    };
    if (ok) {
        unit->pu_Frames = unit->pu_ReadFrames = B;
        unit->pu_Current = 100;
        unit->pu_Position = 0;
        PlayStopRequest = 0;
        StartProgressGlobal(0, std::max(1, static_cast<int32_t>(target->pi_Length / B / ratio)), IdsBouncing);
        if (!ComputePlayRange(unit) || !FillOutputBuffer(unit, 1, -1, 0))
            PlayStopRequest = 1;
        int32_t G = (polyphase ? static_cast<int32_t>(target->pi_Length / ratio + std::llround(ratio * 64)) : length) +
                    latency;
        int32_t step = 0;
        int32_t late = latency;  // frames of the mix still to drop: the plug-ins' delay
        while (G > 0 && !PlayStopRequest) {
            const int32_t mixed = std::min(G, B);
            SetProgress(++step);
            if (StopAsked()) {
                cancelled = true;
                break;
            }
            if (!ComputePlayRange(unit) || !FillOutputBuffer(unit, 1, -1, 0)) {
                PlayStopRequest = 1;
                ok = false;
                break;
            }
            // The finished 16-bit output of the mix is the ring's previous buffer; a 24-bit
            // mixdown of a float-mixing template takes the mix buffer (after the fill it holds
            // the buffer whose master stage has just run), in 16-bit mixing its 16-bit values.
            // The frames that are still the plug-ins' delay are left out.
            const int32_t from = std::min(late, mixed);
            late -= from;
            const int32_t H = mixed - from;
            const auto* s16 =
                reinterpret_cast<const int16_t*>(unit->pu_PrevData[unit->pu_Current]) + frameChannels * from;
            const int16_t* mix16 = bits24 && WideTemplate(t) && !FloatMixing()
                                       ? reinterpret_cast<const int16_t*>(unit->pu_MixBuffer) + frameChannels * from
                                       : s16;
            const float* mixFloat = floatSource ? unit->pu_MixBuffer + frameChannels * from : nullptr;
            // A buffer that is all delay writes nothing.
            bool written = true;
            if (H > 0) {
                if (streaming)
                    written = mixFloat ? writeStreamFloat(mixFloat, H) : writeStream(mix16, H);
                else if (converter)
                    written = writeConverted(mix16, H, false);
                else
                    written = mixFloat ? emitFloat(mixFloat, H) : emit16(mix16, H, frameChannels);
                if (measure)
                    peak = PeakOfSamples16(s16, H * frameChannels, peak);
            }
            if (!written) {
                PlayStopRequest = 1;
                ok = false;
            }
            G -= B;
        }
        if (ok && !cancelled && converter && !writeConverted(nullptr, 0, true))
            ok = false;
        if (ok && !cancelled && streaming && !finishStream())
            ok = false;
        EndProgress();
    }
    range.ri_Right -= latency;
    if (!whole)
        project->pi_RangeInfo = savedRange;
    if (ok && !cancelled) {
        // The mix went straight into the channel files: pages the new window took of them while
        // they were still silence (or half written) must neither be drawn from nor written back.
        for (SampleInfo* record : {first, second})
            if (record) {
                DropDirtyPagesForSI(record);
                FreeAllPagesForSI(record);
            }
        // Both overview levels: the first is kept by the store's pointers, which the direct
        // writes went around.
        BuildSubSamplesForRange(target, 0, target->pi_Length);
        CopyRangeEntries(project, target, 0, project->pi_Length);
        if (kind == 1 && savedRange.ri_Left != savedRange.ri_Right)
            CopyMarkersAt(project, target, 0, std::min(savedRange.ri_Left, savedRange.ri_Right),
                          std::max(savedRange.ri_Left, savedRange.ri_Right));
        else
            CopyCursorEntries(project, target, 0, project->pi_Length);
        if (convert) {
            // Markers and ranges keep their times, so their positions follow the new rate.
            auto scale = [&](int32_t v) { return static_cast<int32_t>(int64_t(v) * 44100 / mixRate); };
            for (ListHeader* list : {&target->pi_Markers, &target->pi_Ranges})
                for (PlayListEntry* e : ListItems<PlayListEntry>(*list)) {
                    e->pl_Left = scale(e->pl_Left);
                    e->pl_Right = scale(e->pl_Right);
                }
        }
        const std::string hdp = folder + file;
        if (!SaveProjektFile(target, hdp.c_str(), 1, 1))
            ok = false;
    }
    project->pi_PlayMode = savedMode;
    if (streaming)
        gEngineHooks.FreeStreamResampler();
    if (ok && !cancelled && measure && peak != 0) {
        char text[200];
        std::snprintf(text, sizeof text, GetResString(IdsMaxLevel), 20.0 * std::log10(peak / 32768.0));
        MsgBoxText(text);
    }
    ReleaseChainDelays();
    EndRender(project);
    PlaySpeed = savedSpeed;
    if (cancelled || !ok) {
        closeTarget();
        return nullptr;
    }
    // Its window was drawn when the project was made, before a sample was mixed.
    ProjektViews().ProjektChanged(target);
    return target;
}

int HasWideObjectsInRange(ProjektInfo* project, int32_t from, int32_t to)
{
    if (!project)
        return 0;
    for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            if (o->pl_Start < to && o->pl_End > from && o->pl_Sample && o->pl_Sample->si_Bits > 16)
                return 1;
    return 0;
}

ProjektInfo* DoTrackBounce(ProjektInfo* project, int whole, int twoMono, int kind, int recordFlag, int bits24)
{
    return TrackBounce(project, whole, twoMono, kind, recordFlag, bits24);
}
