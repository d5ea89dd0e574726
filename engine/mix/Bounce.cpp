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
#include "platform/Text.h"
#include "platform/UiBridge.h"
#include "store/RecordCopy.h"
#include "store/Conv.h"
#include "store/FilePrim.h"
#include "store/Internal.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Overview.h"
#include "store/PageCache.h"
#include "store/Paths.h"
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
    char freeText[32], needText[32];
    FormatSampleCount64(static_cast<int64_t>(std::min<uint64_t>(free, INT64_MAX)), freeText);
    FormatSampleCount64(bytes, needText);
    const std::string text = LowDiskSpaceText(folder, freeText, needText);
    return AskUserText(text.c_str(), IdsDiskSpaceGoOn, IdsDiskSpaceStop) == 1 ? 1 : 0;
}

namespace {

// One bounce: what it was asked for, the rates it mixes and writes at, and what it changes of the
// VIP (its range, the play speed and mode) to put back when it ends.
struct BounceJob {
    ProjektInfo* project = nullptr;
    int whole = 0;
    int twoMono = 0;
    int kind = 0;
    int recordFlag = 0;
    int bits24 = 0;
    int32_t templateNumber = 0;
    int32_t buffer = 1;  // frames a mix buffer
    bool measure = false;
    RangeInfo savedRange{};
    double savedSpeed = 1.0;
    int32_t savedMode = 0;
    int32_t length = 0;  // frames of the VIP to mix
    int32_t mixRate = 0;
    int32_t rate = 0;    // the new project's
    bool convert = false;
    bool polyphase = false;
    double ratio = 1.0;
    int32_t latency = 0;
    std::string folder;
    std::string file;
    ProjektInfo* target = nullptr;
};

// The VIP's range becomes what is mixed (with one buffer more, which the mix needs to play out);
// the frames to mix.
void SetBounceRange(BounceJob& job)
{
    ProjektInfo* project = job.project;
    RangeInfo& range = project->pi_RangeInfo;
    const int32_t B = job.buffer;
    if (job.whole) {
        job.length = project->pi_Length;
        range.ri_Left = 0;
        range.ri_Right = job.length + B;
    } else if (job.kind == 1) {
        if (range.ri_Left == range.ri_Right) {
            if (range.ri_Left >= project->pi_Length)
                range.ri_Left = 0;
            range.ri_Right = project->pi_Length + B;
            job.length = project->pi_Length - range.ri_Left;
        } else {
            if (range.ri_Left > range.ri_Right)
                std::swap(range.ri_Left, range.ri_Right);
            job.length = range.ri_Right - range.ri_Left;
            range.ri_Right += B;
        }
    } else {
        range.ri_Left = 0;
        job.length = GetVipEnd(project);
        range.ri_Right = job.length + B;
    }
}

void ChooseBounceRates(BounceJob& job)
{
    job.rate = GetProjectRate(job.project);
    // The CD mixdown of a VIP at another rate is mixed at its own rate and converted to 44.1 kHz
    // on its way into the file.
    job.mixRate = job.rate;
    job.convert = job.kind == 2 && job.rate != 44100 && job.rate > 0;
    // The program converts through the polyphase stream converter of the effects library; a
    // build without it (the engine's tests) through the engine's own.
    job.polyphase = job.convert && gEngineHooks.InitStreamResampler && gEngineHooks.ResampleStreamBlock &&
                    gEngineHooks.FreeStreamResampler;
    job.ratio = job.convert ? 44100.0 / job.mixRate : 1.0;
    if (job.kind == 2) {
        PlaySpeed = 1.0;
        job.rate = 44100;
    }
}

ProjektInfo* GiveUpBounce(const BounceJob& job)
{
    job.project->pi_RangeInfo = job.savedRange;
    PlaySpeed = job.savedSpeed;
    return nullptr;
}

// The new project's record, without its name.
NewProjektInfo BounceRequest(const BounceJob& job)
{
    const ProjektInfo* project = job.project;
    const VipTemplate* tpl = project->pi_TemplateRecord ? project->pi_TemplateRecord : GetVipTemplate(project->pi_Template);
    NewProjektInfo request{};
    request.np_Length = job.polyphase ? static_cast<int32_t>(std::llround(job.length * job.ratio))
                        : job.convert ? static_cast<int32_t>(StreamRateConverter::OutputFrames(job.length, job.mixRate, 44100))
                                      : job.length;
    request.np_Bits = job.bits24 ? 24 : 16;
    request.np_Flags = tpl ? tpl->vt_RecordFlags : (MEM_HD | MEM_WAVEHEADER);
    request.np_Count = tpl ? tpl->vt_RecordChannels : 2;
    request.np_Kind = PK_WAVE;
    request.np_ShowWindow = job.recordFlag;
    request.np_SampleRate = job.rate;
    request.np_Tempo = project->pi_Tempo;
    request.np_PPQ = project->pi_PPQ;
    if (StereoTemplate(job.templateNumber) && !job.twoMono) {
        request.np_Flags |= MEM_STEREO;
        request.np_Count = 1;
    }
    return request;
}

// Asks for the new project's file; its folder (with the slash) and name go into the job. A
// name typed with an audio file's extension names the project as any other.
bool AskBounceName(BounceJob& job)
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    CopyText(folder, sizeof folder, job.project->pi_Directory);
    CopyText(name, sizeof name, job.project->pi_Name);
    if (!TakeProjektName(name, ".hdp") ||
        !ProjektNameDialog(IdsBounceName, folder, name, IdsBounceFilter, ".HDP") || !*name)
        return false;
    job.folder = folder;
    job.file = name;
    return true;
}

// Makes the new project once its drive has room for it (or the user goes on without).
bool CreateBounceTarget(BounceJob& job, NewProjektInfo& request)
{
    request.np_Name = job.file.c_str();
    request.np_Directory = job.folder.c_str();
    // The new project's channel files: frames x every channel of every record x sample bytes.
    const int64_t channels = int64_t{request.np_Count} * ((request.np_Flags & MEM_STEREO) ? 2 : 1);
    const int64_t size = int64_t{request.np_Length} * channels * (request.np_Bits / 8);
    if (!CheckDiskSpaceForProject(job.folder.empty() ? "." : job.folder.c_str(), size))
        return false;
    job.target = ProjektViews().CreateProjektWindow(&request);
    if (!job.target)
        return false;
    std::string wav = job.folder + job.file;
    if (const size_t dot = wav.rfind('.'); dot != std::string::npos && dot > wav.rfind('/') + 1)
        wav.erase(dot);
    std::snprintf(LastBounceFile, sizeof LastBounceFile, "%s.WAV", wav.c_str());
    return true;
}

// Writes the mix into the new project's channel files in their layout: a pair of mono files gets
// the left and right channels, a 24-bit target its samples packed in three bytes (16-bit ones
// widened); a mix at another rate goes through a rate converter on its way.
class BounceWriter {
public:
    BounceWriter(const BounceJob& job, SampleInfo* first, SampleInfo* second)
        : m_job(job), m_first(first), m_second(second), m_f1(ChannelFile(first)),
          m_f2(second ? ChannelFile(second) : nullptr)
    {
    }
    ~BounceWriter() { Close(); }
    BounceWriter(const BounceWriter&) = delete;
    BounceWriter& operator=(const BounceWriter&) = delete;

    bool HasFiles() const { return m_f1 && (!m_second || m_f2); }

    // The 24-bit mixdown of a template that mixes in float takes the float mix; through the
    // engine's own converter (a build without the effects library) it takes the 16-bit mix.
    bool FloatSource() const
    {
        return m_job.bits24 && WideTemplate(m_job.templateNumber) && FloatMixing() &&
               (!m_job.convert || (m_job.polyphase && gEngineHooks.ResampleStreamBlockFloat));
    }

    // Sets up the converter for a mix of that many channels a frame.
    bool Start(int frameChannels)
    {
        m_frameChannels = frameChannels;
        if (m_job.convert && !m_job.polyphase)
            m_converter = std::make_unique<StreamRateConverter>(m_job.mixRate, 44100, frameChannels);
        if (m_job.polyphase)
            return StartStream();
        return true;
    }

    // count frames of the mix: the float mix when there is one, else the 16-bit one.
    bool WriteMix(const int16_t* mix16, const float* mixFloat, int32_t count)
    {
        if (m_streaming)
            return mixFloat ? WriteStreamFloat(mixFloat, count) : WriteStream(mix16, count);
        if (m_converter)
            return WriteConverted(mix16, count, false);
        return mixFloat ? EmitFloat(mixFloat, count) : Emit16(mix16, count, m_frameChannels);
    }

    // Writes what the converter still holds (or the silence a short stream lacks).
    bool Finish()
    {
        if (m_converter && !WriteConverted(nullptr, 0, true))
            return false;
        return !m_streaming || FinishStream();
    }

    void Close()
    {
        if (m_streaming)
            gEngineHooks.FreeStreamResampler();
        m_streaming = false;
    }

private:
    bool WriteSamples16(MMFile* f, const SampleInfo* record, const int16_t* v, int32_t count)
    {
        if (!m_job.bits24)
            return Write(f, v, 2 * count, record);
        m_packed.resize(size_t(3) * size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            m_packed[size_t(3 * i)] = 0;
            m_packed[size_t(3 * i + 1)] = uint8_t(v[i]);
            m_packed[size_t(3 * i + 2)] = uint8_t(uint16_t(v[i]) >> 8);
        }
        return Write(f, m_packed.data(), 3 * count, record);
    }

    bool Emit16(const int16_t* frames, int32_t n, int channels)
    {
        if (n <= 0)
            return true;
        if (m_job.twoMono && m_f2 && channels == 2) {
            m_splitLeft.resize(size_t(n));
            m_splitRight.resize(size_t(n));
            SplitStereo16(frames, m_splitLeft.data(), m_splitRight.data(), 2 * n);
            return WriteSamples16(m_f1, m_first, m_splitLeft.data(), n) &&
                   WriteSamples16(m_f2, m_second, m_splitRight.data(), n);
        }
        return WriteSamples16(m_f1, m_first, frames, n * channels);
    }

    bool EmitFloat(const float* frames, int32_t n)
    {
        m_packed.resize(size_t(6) * size_t(n));
        MixToPacked24(frames, m_packed.data(), 2 * n);
        return Write(m_f1, m_packed.data(), 6 * n, m_first);
    }

    // The polyphase stream: a conversion buffer of 2 x (B x ratio x 4 + 10) bytes, and the
    // converter set up for that many frames a block (more than one mix buffer brings). Its
    // first block drops the filter's delay, and ratio x 64 more frames of the mix flush its
    // end; what it gives beyond the new project's length is not written, and a stream that
    // comes out short of it (rates far above 88.2 kHz) is filled up with silence.
    bool StartStream()
    {
        const auto streamBytes = static_cast<int32_t>(2 * std::llround(m_job.buffer * m_job.ratio * 4 + 10));
        m_streamOut.assign(size_t(streamBytes / 2), 0);
        if (FloatSource())
            m_streamOutFloat.assign(size_t(streamBytes / 2), 0.0f);
        m_streaming = gEngineHooks.InitStreamResampler(m_job.mixRate, 44100, streamBytes) != 0;
        return m_streaming;
    }

    // The frames of the stream still wanted, of the n it gave.
    int32_t StreamTake(int32_t n)
    {
        n = static_cast<int32_t>(std::min<int64_t>(n, m_job.target->pi_Length - m_streamWritten));
        if (n > 0)
            m_streamWritten += n;
        return n;
    }

    bool WriteStream(const int16_t* frames, int32_t count)
    {
        const int16_t* pairs = frames;
        if (m_frameChannels == 1) {
            // The converter takes stereo: a mono mix goes in as two equal channels.
            m_streamIn.resize(size_t(count) * 2);
            for (int32_t i = 0; i < count; ++i)
                m_streamIn[size_t(2 * i)] = m_streamIn[size_t(2 * i + 1)] = frames[i];
            pairs = m_streamIn.data();
        }
        const int32_t n = StreamTake(gEngineHooks.ResampleStreamBlock(pairs, 2 * count, m_streamOut.data()) / 4);
        if (n <= 0)
            return true;
        if (m_frameChannels == 1)
            for (int32_t i = 0; i < n; ++i)
                m_streamOut[size_t(i)] = m_streamOut[size_t(2 * i)];
        return Emit16(m_streamOut.data(), n, m_frameChannels);
    }

    bool WriteStreamFloat(const float* frames, int32_t count)
    {
        const int32_t n =
            StreamTake(gEngineHooks.ResampleStreamBlockFloat(frames, 2 * count, m_streamOutFloat.data()) / 8);
        return n <= 0 || EmitFloat(m_streamOutFloat.data(), n);
    }

    bool FinishStream()
    {
        std::fill(m_streamOut.begin(), m_streamOut.end(), int16_t{0});
        const auto room = static_cast<int32_t>(m_streamOut.size() / 2);
        while (m_streamWritten < m_job.target->pi_Length) {
            const auto n = static_cast<int32_t>(std::min<int64_t>(room, m_job.target->pi_Length - m_streamWritten));
            if (!Emit16(m_streamOut.data(), n, m_frameChannels))
                return false;
            m_streamWritten += n;
        }
        return true;
    }

    // Writes what the converter gives for the 16-bit frames (all that is left at the end).
    bool WriteConverted(const int16_t* frames, int32_t count, bool last)
    {
        if (frames)
            m_converter->Push(frames, count);
        if (last)
            m_converter->Finish();
        m_converted.resize(size_t(m_job.buffer + 2 * StreamRateConverter::kHalfTaps + 16) * m_frameChannels);
        const auto room = static_cast<int32_t>(m_converted.size() / m_frameChannels);
        for (;;) {
            const int32_t n = m_converter->Pull(m_converted.data(), room);
            if (n == 0)
                return true;
            if (!Emit16(m_converted.data(), n, m_frameChannels))
                return false;
        }
    }

    const BounceJob& m_job;
    SampleInfo* m_first;
    SampleInfo* m_second;
    MMFile* m_f1;
    MMFile* m_f2;
    int m_frameChannels = 2;
    std::vector<uint8_t> m_packed;
    std::vector<int16_t> m_splitLeft, m_splitRight;
    std::unique_ptr<StreamRateConverter> m_converter;
    std::vector<int16_t> m_converted;
    bool m_streaming = false;
    std::vector<int16_t> m_streamOut, m_streamIn;
    std::vector<float> m_streamOutFloat;
    int64_t m_streamWritten = 0;
};

// How a mixing run ended.
struct BounceMixResult {
    bool ok = true;
    bool cancelled = false;
    int32_t peak = 0;
};

// Mixes the VIP buffer by buffer through the output unit into the writer.
BounceMixResult MixBounce(const BounceJob& job, PU* unit, BounceWriter& writer)
{
    BounceMixResult result;
    const int32_t B = job.buffer;
    const int frameChannels = unit->pu_Channels == 1 ? 1 : 2;
    const bool floatSource = writer.FloatSource();
    unit->pu_Frames = unit->pu_ReadFrames = B;
    unit->pu_Current = 100;
    unit->pu_Position = 0;
    PlayStopRequest = 0;
    StartProgressGlobal(0, std::max(1, static_cast<int32_t>(job.target->pi_Length / B / job.ratio)), IdsBouncing);
    if (!ComputePlayRange(unit) || !FillOutputBuffer(unit, 1, -1, 0))
        PlayStopRequest = 1;
    int32_t G = (job.polyphase ? static_cast<int32_t>(job.target->pi_Length / job.ratio + std::llround(job.ratio * 64))
                               : job.length) +
                job.latency;
    int32_t step = 0;
    int32_t late = job.latency;  // frames of the mix still to drop: the plug-ins' delay
    while (G > 0 && !PlayStopRequest) {
        const int32_t mixed = std::min(G, B);
        SetProgress(++step);
        if (StopAsked()) {
            result.cancelled = true;
            break;
        }
        if (!ComputePlayRange(unit) || !FillOutputBuffer(unit, 1, -1, 0)) {
            PlayStopRequest = 1;
            result.ok = false;
            break;
        }
        // The finished 16-bit output of the mix is the ring's previous buffer; a 24-bit
        // mixdown of a float-mixing template takes the mix buffer (after the fill it holds
        // the buffer whose master stage has just run), in 16-bit mixing its 16-bit values.
        // The frames that are still the plug-ins' delay are left out.
        const int32_t from = std::min(late, mixed);
        late -= from;
        const int32_t H = mixed - from;
        const auto* s16 = reinterpret_cast<const int16_t*>(unit->pu_PrevData[unit->pu_Current]) + frameChannels * from;
        const int16_t* mix16 = job.bits24 && WideTemplate(job.templateNumber) && !FloatMixing()
                                   ? reinterpret_cast<const int16_t*>(unit->pu_MixBuffer) + frameChannels * from
                                   : s16;
        const float* mixFloat = floatSource ? unit->pu_MixBuffer + frameChannels * from : nullptr;
        // A buffer that is all delay writes nothing.
        if (H > 0) {
            if (!writer.WriteMix(mix16, mixFloat, H)) {
                PlayStopRequest = 1;
                result.ok = false;
            }
            if (job.measure)
                result.peak = PeakOfSamples16(s16, H * frameChannels, result.peak);
        }
        G -= B;
    }
    if (result.ok && !result.cancelled && !writer.Finish())
        result.ok = false;
    EndProgress();
    return result;
}

// The mixed project takes the VIP's ranges and markers (those of the range bounced, or its
// cursor positions) and is saved.
bool CompleteBounceTarget(const BounceJob& job, SampleInfo* first, SampleInfo* second)
{
    ProjektInfo* project = job.project;
    ProjektInfo* target = job.target;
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
    const RangeInfo& saved = job.savedRange;
    if (job.kind == 1 && saved.ri_Left != saved.ri_Right)
        CopyMarkersAt(project, target, 0, std::min(saved.ri_Left, saved.ri_Right),
                      std::max(saved.ri_Left, saved.ri_Right));
    else
        CopyCursorEntries(project, target, 0, project->pi_Length);
    if (job.convert) {
        // Markers and ranges keep their times, so their positions follow the new rate.
        auto scale = [&](int32_t v) { return static_cast<int32_t>(int64_t(v) * 44100 / job.mixRate); };
        for (ListHeader* list : {&target->pi_Markers, &target->pi_Ranges})
            for (PlayListEntry* e : ListItems<PlayListEntry>(*list)) {
                e->pl_Left = scale(e->pl_Left);
                e->pl_Right = scale(e->pl_Right);
            }
    }
    const std::string hdp = job.folder + job.file;
    return SaveProjektFile(target, hdp.c_str(), 1, 1) != 0;
}

void ReportBouncePeak(int32_t peak)
{
    char text[200];
    std::snprintf(text, sizeof text, GetResString(IdsMaxLevel), 20.0 * std::log10(peak / 32768.0));
    MsgBoxText(text);
}

// Renders the VIP into the new project between BeginRender and EndRender; true when the whole
// mix was written and saved.
bool RenderBounce(BounceJob& job)
{
    ProjektInfo* project = job.project;
    ProjektInfo* target = job.target;
    RangeInfo& range = project->pi_RangeInfo;
    // Plug-ins that report a delay: the mix comes out that many frames late. They are dropped
    // at the start and mixed on at the end, so the bounce lies on the VIP's time.
    job.latency = AlignProjectChains(project);
    range.ri_Right += job.latency;
    target->pi_Displays = 1;
    MarkActiveDisplaySection(target);
    ResetViewRanges(target);

    SampleInfo* first = GetProjektSample(target, 0);
    SampleInfo* second = target->pi_Mode > 1 ? GetProjektSample(target, 1) : nullptr;
    BounceWriter writer(job, first, second);
    CurrentProjekt = project;
    FlushProjectPages(project);
    PU* unit = GetActiveAOU(project);
    BounceMixResult mix;
    mix.ok = unit && writer.HasFiles() && writer.Start(unit->pu_Channels == 1 ? 1 : 2);
    if (mix.ok)
        mix = MixBounce(job, unit, writer);
    range.ri_Right -= job.latency;
    if (!job.whole)
        project->pi_RangeInfo = job.savedRange;
    if (mix.ok && !mix.cancelled && !CompleteBounceTarget(job, first, second))
        mix.ok = false;
    project->pi_PlayMode = job.savedMode;
    writer.Close();
    if (mix.ok && !mix.cancelled && job.measure && mix.peak != 0)
        ReportBouncePeak(mix.peak);
    return mix.ok && !mix.cancelled;
}

} // namespace

ProjektInfo* TrackBounce(ProjektInfo* project, int whole, int twoMono, int kind, int recordFlag, int bits24)
{
    if (!project)
        return nullptr;
    CloseAllAOU();
    BounceJob job;
    job.project = project;
    job.whole = whole;
    job.twoMono = twoMono;
    job.kind = kind;
    job.recordFlag = recordFlag;
    job.bits24 = bits24;
    job.templateNumber = project->pi_Template;
    job.buffer = std::max(Settings.StudioBuffer, 1);
    job.measure = (Settings.Flags & FlagBounceMaxLevel) && kind != 2;
    job.savedRange = project->pi_RangeInfo;
    job.savedSpeed = PlaySpeed;
    SetBounceRange(job);
    ChooseBounceRates(job);
    if (job.length <= 0)
        return GiveUpBounce(job);
    NewProjektInfo request = BounceRequest(job);
    if (!AskBounceName(job) || !CreateBounceTarget(job, request))
        return GiveUpBounce(job);

    job.savedMode = project->pi_PlayMode;
    project->pi_PlayMode = PM_ONCE;
    // A bounce that did not finish (a full disk, a stop) leaves no file: its header would give
    // the whole length over the part that was written.
    if (!BeginRender(project)) {
        project->pi_PlayMode = job.savedMode;
        CloseAndDeleteProjekt(job.target);
        return GiveUpBounce(job);
    }
    const bool done = RenderBounce(job);
    ReleaseChainDelays();
    EndRender(project);
    PlaySpeed = job.savedSpeed;
    if (!done) {
        CloseAndDeleteProjekt(job.target);
        return nullptr;
    }
    // Its window was drawn when the project was made, before a sample was mixed.
    ProjektViews().ProjektChanged(job.target);
    return job.target;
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
