// Every effect, a plug-in run, a conversion and an edit on a WAV opened in place, killed at each
// of its file changes: the next open finds the file byte for byte as it was before the step or
// as the finished step left it, opens it without loss (the project holds every frame of the
// file), and leaves no journal behind. One table over (operation x kill point).
//
// And the offline plug-in apply on its own: the file on the disk and the overview the window
// draws from show the result as soon as the apply returns, without closing the project.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>

#include "edit/EditHooks.h"
#include "edit/WaveEdits.h"
#include "effects/ClassicRange.h"
#include "effects/DynamicsEffect.h"
#include "effects/DynamicsParams.h"
#include "effects/EffectLauncher.h"
#include "effects/EqEffect.h"
#include "effects/EqKernel.h"
#include "effects/Filters.h"
#include "effects/Normalize.h"
#include "effects/PlugInOffline.h"
#include "effects/RangeOps.h"
#include "engine/plugins/PlugInChain.h"
#include "platform/Lv2Host.h"
#include "store/Internal.h"
#include "store/OpenFiles.h"
#include "store/PageCache.h"
#include "store/Projekt.h"
#include "store/WavJournal.h"
#include "store/WaveUndo.h"
#include "edit/testing/InPlaceSong.h"
#include "store/testing/KillPoints.h"
#include "store/testing/StoreFixture.h"
#include "store/testing/WavTestFiles.h"

using namespace wavtest;

namespace {

constexpr int32_t kL = 3000, kR = 15000;

// The swh amplifier's index in the host's list (0: not installed). The host is started for the
// test that asks and stopped by the fixture, as the other plug-in tests leave it.
bool gHostStarted = false;

int32_t AmpPlugIn()
{
    if (!gHostStarted) {
        StartPlugInHost();
        gHostStarted = true;
    }
    for (int32_t n = 1; n < GetPlugInCount(); ++n)
        if (GetPlugInUri(n) == "http://plugin.org.uk/swh-plugins/amp")
            return n;
    return 0;
}

// The offline chain of the project with the amplifier at -6 dB, as the plug-in dialog leaves it.
bool PrepareAmp(ProjektInfo* p)
{
    BeginOfflineEdit(p);
    if (!DxOfflineChain || InsertPlugIn(DxOfflineChain, -1, AmpPlugIn() - 1) != 0)
        return false;
    // A mono plug-in runs once per channel of a stereo chain.
    DxChainFilter* amp = ChainPlugIn(DxOfflineChain, 0);
    for (int32_t i = 0; i < amp->cf_Instances; ++i)
        Lv2ControlValues(amp->cf_Instance[i])[0] = -6.0f;
    return true;
}

int RunLauncher(ProjektInfo* p, int32_t code, void* dialogResult = nullptr)
{
    const EffectTypeInfo* info = FindEffectType(code);
    return info ? RunEffectSteps(p, *info, dialogResult) : 0;
}

DynamicsParams Limiter()
{
    DynamicsParams d;
    d.dp_Type = DYN_LIMITER;
    d.dp_Threshold = -12.0f;
    d.dp_Ratio = 10.0f;
    d.dp_Attack = d.dp_Release = 1.0f;
    d.dp_Reset = 1;
    return d;
}

struct KillCase {
    const char* name;
    Fmt format;
    std::function<void(ProjektInfo*)> prepare;  // unarmed, in the child before the step
    std::function<int(ProjektInfo*)> step;
    bool needsAmp = false;
};

void PrintTo(const KillCase& c, std::ostream* out)
{
    *out << c.name;
}

ProjektInfo* OpenSong(const std::string& path)
{
    return inplacesong::OpenSong(path, kL, kR);
}

class EffectKillTest : public inplacesong::InPlaceSongFixture {
protected:
    void TearDown() override
    {
        if (DxOfflineChain)
            DestroyEffectChain(&DxOfflineChain, 0);
        if (gHostStarted)
            StopPlugInHost();
        gHostStarted = false;
        InPlaceSongFixture::TearDown();
    }

    void PutSong(Fmt format) { inplacesong::PutSong(path, format); }

    int64_t RunChild(const KillCase& c, int64_t killAt, bool withStep = true)
    {
        const std::string song = path;
        return killpoints::RunInChild({[song] { return OpenSong(song); }, c.prepare, c.step}, killAt, withStep);
    }

    // The frames the project holds when the file is opened now; the project is closed again.
    int32_t OpenedFrames()
    {
        ProjektInfo* p = OpenWaveProjekt(path.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
        if (!p)
            return -1;
        const int32_t frames = int32_t(RecordValues(GetProjektSample(p, 0)).size() / 2);
        DeleteProjekt(p);
        return frames;
    }
};

class EffectKillTableTest : public EffectKillTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(EffectKillTableTest, KillAtEveryWriteLeavesTheOldOrTheNewFileAndItOpensWhole)
{
    const KillCase& c = GetParam();
    if (c.needsAmp && AmpPlugIn() == 0)
        GTEST_SKIP() << "the swh LV2 set is not installed";
    PutSong(c.format);
    ASSERT_EQ(RunChild(c, 0, false), 0);
    const std::vector<uint8_t> before = ReadFile(path);
    const int32_t framesBefore = OpenedFrames();
    ASSERT_EQ(ReadFile(path), before) << "an open without a step changes nothing";
    const int64_t changes = RunChild(c, 0);
    ASSERT_GT(changes, 0) << "the step failed in the child";
    const std::vector<uint8_t> after = ReadFile(path);
    ASSERT_NE(before, after) << "the step changed nothing";
    EXPECT_FALSE(fs::exists(WavJournalPath(path.c_str())));
    const int32_t framesAfter = OpenedFrames();

    int oldFiles = 0;
    for (int64_t n = 1; n <= changes; ++n) {
        SCOPED_TRACE("killed at change " + std::to_string(n) + " of " + std::to_string(changes));
        PutSong(c.format);
        ASSERT_EQ(RunChild(c, n), -1);
        ui.ClearEvents();
        // The open puts back what a journal holds.
        const int32_t frames = OpenedFrames();
        const std::vector<uint8_t> now = ReadFile(path);
        const bool isOld = now == before, isNew = now == after;
        EXPECT_TRUE(isOld || isNew) << now.size() << " bytes, before " << before.size() << ", after "
                                    << after.size();
        EXPECT_EQ(frames, isOld ? framesBefore : framesAfter);
        EXPECT_FALSE(fs::exists(WavJournalPath(path.c_str())));
        EXPECT_LE(ui.BoxTexts().size(), 1u);
        oldFiles += isOld;
    }
    EXPECT_GT(oldFiles, 0) << "no kill point came before the file changed";
}

FilterSettings LowPass()
{
    FilterSettings f;
    f.fi_PassSelect = kPassLow;
    f.fi_LowPassCenter = 500.0;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Operations, EffectKillTableTest,
    ::testing::Values(
        KillCase{"Normalize", Fmt::S16, [](ProjektInfo* p) { NormalizePercent = 50.0f; PrepareNormalize(p); },
                 [](ProjektInfo* p) { return RunLauncher(p, EFFECT_NORMALIZE); }},
        KillCase{"DcRemoval", Fmt::S16, nullptr, [](ProjektInfo* p) { return RunLauncher(p, EFFECT_DC_REMOVAL); }},
        KillCase{"ChannelSwap", Fmt::S16, nullptr,
                 [](ProjektInfo* p) { return RunLauncher(p, EFFECT_CHANNEL_SWAP); }},
        KillCase{"Equalizer", Fmt::S16,
                 [](ProjektInfo*) {
                     gEqParams = EqParams{};
                     AddEqSection(gEqParams, 1000.0f, 1.0f, 12.0f);
                     ComputeEqResponse(gEqParams, inplacesong::kRate);
                 },
                 [](ProjektInfo* p) { return RunLauncher(p, EFFECT_PARA_EQ); }},
        KillCase{"Dynamics", Fmt::S16, nullptr,
                 [](ProjektInfo* p) {
                     DynamicsParams d = Limiter();
                     return RunLauncher(p, EFFECT_DYNAMICS, &d);
                 }},
        KillCase{"PlugInRun", Fmt::S16, [](ProjektInfo* p) { PrepareAmp(p); },
                 [](ProjektInfo* p) { return RunLauncher(p, EFFECT_PLUGINS); }, true},
        KillCase{"Fade", Fmt::S16, nullptr, [](ProjektInfo* p) { return FadeProjektRange(p, 100, 0, 1); }},
        KillCase{"Echo", Fmt::S16, nullptr, [](ProjektInfo* p) { return EchoProjektRange(p, 20, 50); }},
        KillCase{"Filter", Fmt::S16, nullptr, [](ProjektInfo* p) { return FilterProjektRange(p, LowPass()); }},
        KillCase{"AmplitudeTimesTwo", Fmt::S16, nullptr, [](ProjektInfo* p) { return ScaleAmplitude2(p, +1); }},
        KillCase{"InvertLeft", Fmt::S16, nullptr, [](ProjektInfo* p) { return InvertPhase(p, 1); }},
        KillCase{"Reverse", Fmt::S16, nullptr, ReverseRange},
        KillCase{"Difference", Fmt::S16, nullptr, DifferentiateRange},
        KillCase{"HalveSampleCount", Fmt::S16, nullptr, HalveSampleCount},
        KillCase{"DoubleSampleCount", Fmt::S16, nullptr, DoubleSampleCount},
        KillCase{"FloatRescale", Fmt::F32, nullptr, FloatScalingCommand},
        KillCase{"Delete", Fmt::S16, nullptr, [](ProjektInfo* p) { return DeleteWaveRange(p, 61378); }}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

// The apply is a whole step: the file is the result (header and samples) and the overview the
// window draws from shows it when the apply returns, with the project still open.
TEST_F(EffectKillTest, AnOfflinePlugInApplyIsOnTheDiskAndDrawnWhenItReturns)
{
    if (AmpPlugIn() == 0)
        GTEST_SKIP() << "the swh LV2 set is not installed";
    PutSong(Fmt::S16);
    ProjektInfo* p = OpenSong(path);
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = inplacesong::kFrames;
    SampleInfo* record = GetProjektSample(p, 0);
    ASSERT_NE(record->si_SubSample, nullptr);
    const std::vector<float> overviewBefore = RecordValues(record->si_SubSample);
    const std::vector<float> shownBefore = RecordValues(record);
    ASSERT_TRUE(PrepareAmp(p));
    ASSERT_EQ(RunLauncher(p, EFFECT_PLUGINS), 1);

    const std::vector<float> shown = RecordValues(record);
    ASSERT_EQ(shown.size(), shownBefore.size());
    const double g = std::pow(10.0, -6.0 / 20.0);
    for (size_t i = 0; i < shown.size(); i += 97)
        ASSERT_NEAR(shown[i], shownBefore[i] * g, 1.5) << i;
    // On the disk now, not when the window closes: every value of the file is the project's.
    EXPECT_FALSE(fs::exists(WavJournalPath(path.c_str())));
    const std::vector<uint8_t> file = ReadFile(path);
    ASSERT_GE(file.size(), 44 + shown.size() * 2);
    for (size_t i = 0; i < shown.size(); ++i) {
        const int16_t v = int16_t(uint16_t(file[44 + 2 * i]) | uint16_t(file[45 + 2 * i]) << 8);
        ASSERT_EQ(float(v), shown[i]) << "value " << i;
    }
    // The overview levels follow: their peaks shrink with the samples.
    const std::vector<float> overview = RecordValues(record->si_SubSample);
    ASSERT_EQ(overview.size(), overviewBefore.size());
    float peakBefore = 0, peak = 0;
    for (size_t i = 0; i < overview.size(); ++i) {
        peakBefore = std::max(peakBefore, std::fabs(overviewBefore[i]));
        peak = std::max(peak, std::fabs(overview[i]));
    }
    ASSERT_GT(peakBefore, 0.0f);
    EXPECT_NEAR(peak, peakBefore * g, peakBefore * 0.02);
    DestroyEffectChain(&DxOfflineChain, 0);
    DeleteProjekt(p);
}

}  // namespace

namespace {

std::string gSongPath;
int64_t gFailAt = 0, gSongWrites = 0;

int FullAtNthSongWrite(const char* operation, const char* file)
{
    return std::string(operation) == "write" && file && strcasecmp(file, gSongPath.c_str()) == 0 &&
           ++gSongWrites == gFailAt;
}

} // namespace

// Halving and doubling change the project's rate with its samples: a write that fails half way
// takes the rate back with the file and the length, so the project plays as before.
TEST_F(EffectKillTest, AFailedHalvingOrDoublingKeepsTheRateWithTheFile)
{
    for (auto* step : {&HalveSampleCount, &DoubleSampleCount})
        for (int64_t failAt : {1, 3}) {
            SCOPED_TRACE(failAt);
            PutSong(Fmt::S16);
            ProjektInfo* p = OpenSong(path);
            ASSERT_NE(p, nullptr);
            const std::vector<uint8_t> before = ReadFile(path);
            const int32_t length = p->pi_Length, rate = p->pi_SampleRate;
            gSongPath = path;
            gFailAt = failAt;
            gSongWrites = 0;
            SetFileFaultHook(&FullAtNthSongWrite);
            const int done = step(p);
            SetFileFaultHook(nullptr);
            ASSERT_GE(gSongWrites, failAt) << "the step wrote the file fewer times";
            EXPECT_EQ(done, 0);
            EXPECT_EQ(ReadFile(path), before);
            EXPECT_EQ(p->pi_Length, length);
            EXPECT_EQ(p->pi_SampleRate, rate);
            EXPECT_EQ(GetProjektSample(p, 0)->si_SampleRate, rate);
            DeleteProjekt(p);
        }
}

namespace {

KillCase NormalizeCase()
{
    return KillCase{"Normalize", Fmt::S16, [](ProjektInfo* p) { NormalizePercent = 50.0f; PrepareNormalize(p); },
                    [](ProjektInfo* p) { return RunLauncher(p, EFFECT_NORMALIZE); }};
}

// A child that stops at its n-th file change without ending: a program still at work on its step.
int gPauseAt = 0;
int gPauseChanges = 0;
int gPausePipe = -1;

int PauseHook(const char*, const char*)
{
    if (++gPauseChanges == gPauseAt) {
        const char ready = 1;
        (void)!write(gPausePipe, &ready, 1);
        for (;;)
            pause();
    }
    return 0;
}

} // namespace

// A normalize of a WAV opened in place, killed at each of its file changes: the next start puts
// the WAV back from its journal before anything else, byte for byte as before the step, without
// a box of its own (the start tells it in its one notice) and before any window or open.
TEST_F(EffectKillTest, TheStartPutsBackAWavWhoseEditAKillCutShort)
{
    const KillCase c = NormalizeCase();
    PutSong(c.format);
    ASSERT_EQ(RunChild(c, 0, false), 0);
    const std::vector<uint8_t> before = ReadFile(path);
    const int64_t changes = RunChild(c, 0);
    ASSERT_GT(changes, 0);
    const std::vector<uint8_t> after = ReadFile(path);
    ASSERT_NE(before, after);
    TakeWavsPutBackAtStart();
    const std::string listed = fs::canonical(path).string();

    int damaged = 0;
    for (int64_t n = 1; n <= changes; ++n) {
        SCOPED_TRACE("killed at change " + std::to_string(n) + " of " + std::to_string(changes));
        PutSong(c.format);
        ASSERT_EQ(RunChild(c, n), -1);
        const std::vector<uint8_t> killed = ReadFile(path);
        const bool journal = fs::exists(WavJournalPath(path.c_str()));
        damaged += killed != before && killed != after;
        ui.ClearEvents();
        CleanUpAfterCrash(nullptr);
        const std::vector<uint8_t> now = ReadFile(path);
        EXPECT_TRUE(now == before || now == after);
        if (killed != before && killed != after)
            EXPECT_TRUE(now == before) << "a half-normalized WAV is put back";
        EXPECT_FALSE(fs::exists(WavJournalPath(path.c_str())));
        EXPECT_TRUE(ui.BoxTexts().empty()) << ui.BoxTexts().front();
        const auto told = TakeWavsPutBackAtStart();
        if (journal && killed != before) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].first, listed);
            EXPECT_EQ(told[0].second, 1);
        } else {
            EXPECT_LE(told.size(), 1u);
        }
    }
    EXPECT_GT(damaged, 0) << "no kill left the WAV half normalized";
}

// A journal beside a WAV that a running program is normalizing is that program's: a start in the
// meantime leaves file and journal alone. Once that program is killed, the next start puts the
// WAV back.
TEST_F(EffectKillTest, TheStartLeavesTheJournalOfARunningProgramAlone)
{
    const KillCase c = NormalizeCase();
    PutSong(c.format);
    ASSERT_EQ(RunChild(c, 0, false), 0);
    const std::vector<uint8_t> before = ReadFile(path);
    const int64_t changes = RunChild(c, 0);
    ASSERT_GT(changes, 2);
    PutSong(c.format);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string song = path;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        alarm(60);
        ProjektInfo* p = OpenSong(song);
        if (!p)
            _exit(3);
        c.prepare(p);
        gPausePipe = fds[1];
        gPauseChanges = 0;
        gPauseAt = int(changes - 1);
        SetFileFaultHook(&PauseHook);
        c.step(p);
        _exit(4);
    }
    close(fds[1]);
    char ready = 0;
    const bool paused = read(fds[0], &ready, 1) == 1;
    close(fds[0]);
    std::vector<uint8_t> during;
    bool journal = false;
    if (paused) {
        during = ReadFile(path);
        journal = fs::exists(WavJournalPath(path.c_str()));
        ui.ClearEvents();
        CleanUpAfterCrash(nullptr);
        EXPECT_EQ(ReadFile(path), during) << "a running program's step was taken back";
        EXPECT_EQ(fs::exists(WavJournalPath(path.c_str())), journal);
        EXPECT_TRUE(TakeWavsPutBackAtStart().empty());
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(paused) << "the child did not reach its pause";
    ASSERT_TRUE(journal) << "no journal stood while the step was under way";
    ASSERT_NE(during, before);

    CleanUpAfterCrash(nullptr);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_FALSE(fs::exists(WavJournalPath(path.c_str())));
    EXPECT_EQ(TakeWavsPutBackAtStart().size(), 1u);
}

// A step the next start could not put back (its list of edited files cannot be written: the
// state folder is full) is not done, as one whose journal cannot be written: one box, the WAV as
// it was.
TEST_F(EffectKillTest, ANormalizeWhoseStartListCannotBeWrittenIsNotDone)
{
    path = folder + "unlisted.wav";
    PutSong(Fmt::S16);
    const std::vector<uint8_t> before = ReadFile(path);
    ProjektInfo* p = OpenSong(path);
    ASSERT_NE(p, nullptr);
    NormalizeCase().prepare(p);
    ui.ClearEvents();
    FileSimulateFullFolder(ProgramStateFolder().c_str());
    const int done = NormalizeCase().step(p);
    FileSimulateFullFolder(nullptr);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_FALSE(fs::exists(WavJournalPath(path.c_str())));
    ASSERT_EQ(ui.BoxTexts().size(), 1u);
    EXPECT_NE(ui.BoxTexts()[0].find("unlisted."), std::string::npos) << ui.BoxTexts()[0];
    DeleteProjekt(p);
}

// A journal the start cannot apply (its saved bytes damaged) is told, stays beside the WAV, and
// this program lists the WAV in its turn, so that the start after it tries again.
TEST_F(EffectKillTest, AJournalTheStartCannotApplyIsToldAndKeptForTheNextStart)
{
    const KillCase c = NormalizeCase();
    PutSong(c.format);
    const int64_t changes = RunChild(c, 0);
    ASSERT_GT(changes, 2);
    PutSong(c.format);
    ASSERT_EQ(RunChild(c, changes - 1), -1);
    const std::string journal = WavJournalPath(path.c_str());
    ASSERT_TRUE(fs::exists(journal));
    std::vector<uint8_t> bytes = ReadFile(journal);
    ASSERT_GT(bytes.size(), sizeof(WavJournalHead) + 100);
    bytes[sizeof(WavJournalHead) + 50] ^= 0xFF;
    WriteFile(journal, bytes);
    const std::vector<uint8_t> killed = ReadFile(path);
    TakeWavsPutBackAtStart();

    ui.ClearEvents();
    CleanUpAfterCrash(nullptr);
    EXPECT_TRUE(ui.BoxTexts().empty());
    const auto told = TakeWavsPutBackAtStart();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].second, -1);
    EXPECT_TRUE(fs::exists(journal));
    EXPECT_EQ(ReadFile(path), killed);
    std::string list;
    ASSERT_EQ(FileReadWhole((GetOwnStateFolder() + "edited.lst").c_str(), list), 1);
    const std::vector<std::string> listed = ParseEditedFilesList(list);
    EXPECT_NE(std::find(listed.begin(), listed.end(), fs::canonical(path).string()), listed.end()) << list;
    fs::remove(journal);
}
