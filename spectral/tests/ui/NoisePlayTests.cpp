// The noise dialogs' rendered previews played on the virtual output, and the dialogs used from the
// keyboard: the noise removal's "Test Offline" plays the processed first second of the range and
// plays it again unchanged while nothing changed, the noise reduction's "Vorschau" the same; each
// preview is what the offline run gives for that second; a changed setting renders anew. The
// keys of a user (arrows on the sliders and lists, numbers typed into the reduction's
// attenuation) set what the mouse would.
#include "spectral/ui/NoiseReductionDlg.h"
#include "spectral/ui/NoiseRemovalDlg.h"

#include "effects/EffectLauncher.h"
#include "effects/ui/EffectCommands.h"
#include "engine/EngineHooks.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/Units.h"
#include "engine/testing/PlaybackTesting.h"
#include "platform/Driver.h"
#include "platform/StringTable.h"
#include "platform/VirtualDevices.h"
#include "platform/testing/ui/ModalScript.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/noise/NoiseReduction.h"
#include "spectral/noise/NoiseRemoval.h"
#include "spectral/RealTimeTest.h"
#include "spectral/SpectralParams.h"
#include "spectral/tests/SpectralTestSupport.h"
#include "spectral/tests/ui/DialogInput.h"
#include "spectral/ui/SpectralEffects.h"
#include "spectral/ui/SpectralSettingsDlg.h"
#include "store/Dither.h"
#include "store/Lookup.h"
#include "store/Settings.h"
#include "store/testing/StoreFixture.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// Drives the noise removal and noise reduction dialogs on a virtual wave output and compares the
// captured sound, sample for sample, with an offline run. A test builds its noisy project with
// Noisy, queues a script for the dialog, and then calls ApplyFunction, inside which that script
// clicks, types and plays. PlayThrough returns what the device received; Played and Words bring
// stream and reference into the same form. The dialogs work on global settings that outlast them,
// so the fixture or the test saves and restores what it changes, and the offline runs made
// afterwards rely on the values the dialog left.
constexpr int32_t kNoisePlayFrames = 44100;

class NoisePlayTest : public StoreFixture {
protected:
    // The driver is restarted on virtual devices before the store fixture is set up. Hooks,
    // NoiseParams and NoiseState are copied before anything here or in a test changes them,
    // because TearDown writes these copies back.
    void SetUp() override
    {
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        StoreFixture::SetUp();
        SetDriverMessageHandler([](const DriverMessage& m, void*) { DispatchOutputMessage(m); }, nullptr);
        savedHooks = gEngineHooks;
        gEngineHooks.NoiseRemovalTestBuffer = &NoiseRemovalTestBuffer;
        enginetest::ResetPlaybackState();
        Settings.UndoFlags = 3;
        Settings.PhysicalUndoLevels = 100;
        Settings.BufferNumber = 4;
        Settings.RamBuffer = 2048;
        Settings.PlayDevice = 0;
        // One second of preview has to agree with kNoisePlayFrames, 44100 frames at 44100 Hz; the
        // tests cut and compare the streams at that length.
        Settings.PreViewTime = 1;
        // The played stream is compared for exact equality with an offline run, so no dither may
        // be added to either.
        Settings.DitherFlags = DITHER_NONE;
        // Clears the two named flags and the two lowest bits, and leaves the other bits of Flags
        // as they are.
        Settings.Flags &= ~(FLAG_PROFILING | FLAG_UNBUFFERED_PLAYBACK | 0x3u);
        VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
        // PlayThrough reads its result from this capture; without it there would be nothing to
        // compare.
        VirtualWaveOutConfig(0).capture = true;
        FftEngine() = FftEngineControl{};
        for (const EffectRegistration& effect : SpectralEffects())
            RegisterEffect(effect);
        savedParams = NoiseParams;
        savedState = NoiseState;
        NoiseRemovalFirstOpen = 1;
        ResetDenoiseSettings();
        // Registered here so that the tests can look for the exact text of message 207.
        RegisterString(207, "Es ist keine Rauschprobe selektiert!");
    }
    // Playback is stopped and the output units are closed before the buffers, profile and store
    // go. The driver is shut down only after that, and its message handler is removed last, once
    // the queue has been pumped.
    void TearDown() override
    {
        if (PlayActive)
            StopPreviewPlay();
        PlayToggleState = 0;
        SetPlayActive(0);
        CloseAllAOU();
        CurrentProjekt = nullptr;
        FreeNoiseRtBuffers();
        FreeFftFilterRt();
        FreeReductionProfile();
        EffectCopyOptions = 0;
        NoiseParams = savedParams;
        NoiseState = savedState;
        ResetDenoiseSettings();
        gEngineHooks = savedHooks;
        StoreFixture::TearDown();
        DriverShutdown();
        // Pumped while the handler is still set, so that messages left from the shutdown are
        // handled here and do not reach the next test.
        PumpDriverMessages();
        SetDriverMessageHandler(nullptr, nullptr);
        ResetVirtualDevices();
    }
    // Pumps at least once and tests the condition before the deadline, so a condition met by the
    // last pump still counts. Returns false after 30 seconds, which makes a hanging playback a
    // failed check and not an endless test. The steady clock keeps the limit independent of
    // changes to the system time.
    static bool PumpUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            PumpDriverMessages();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            WaitDriverMessages(2);
        }
    }
    // Plays with a click and returns what the device consumed once playback ended.
    static std::vector<int16_t> PlayThrough(CDialog* dlg, int button)
    {
        // Emptied before the click, so that the result holds this playback alone and not the one
        // before it.
        ClearVirtualWaveOutCapture(0);
        Click(dlg->GetDlgItem(button));
        // Both conditions are needed: playback must have ended and the device must have given back
        // its buffers before the units are closed. EXPECT is used because gtest's ASSERT macros
        // cannot stand in a function that returns a value.
        EXPECT_TRUE(PumpUntil([] { return !PlayActive && AllAOUBuffersBack(); }));
        CloseAllAOU();
        const std::vector<uint8_t> bytes = VirtualWaveOutCapture(0);
        // Two bytes make one 16-bit sample, so 88200 captured bytes give 44100 values. The copy
        // takes the bytes in the machine's own order.
        std::vector<int16_t> v(bytes.size() / 2);
        std::memcpy(v.data(), bytes.data(), v.size() * 2);
        return v;
    }
    // Two seconds of a tone over white noise, the whole of it chosen, and the noise alone as
    // "NoiseSample".
    static float Tone(int32_t i) { return 6000.0f * std::sin(2.0f * 3.14159265f * 440.0f * i / 44100.0f); }
    // One generator feeds both waves in turn, so "NoiseSample" has the same distribution as the
    // noise under the tone but not the same values. The tone's lambda ignores the channel and
    // draws noise at each call.
    ProjektInfo* Noisy(int channels)
    {
        // The fixed seed gives the same noise on each run with the same standard library.
        std::mt19937 rng(3);
        std::normal_distribution<float> g(0.0f, 400.0f);
        source.clear();
        ProjektInfo* p = MakeWave(2 * kNoisePlayFrames, channels, [&](int32_t i, int) {
            // With a tone of 6000 and a deviation of 400 the sum stays far inside 16 bits: the
            // noise would have to pass 26767, more than 66 deviations, to leave the range.
            const float v = std::round(Tone(i) + g(rng));
            return v;
        });
        // Read back from the project and not collected in the lambda, so later comparisons are
        // with what the store really holds.
        source = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));
        ProjektInfo* noise = MakeWave(30000, 1, [&](int32_t, int) { return std::round(g(rng)); });
        std::snprintf(noise->pi_Name, sizeof noise->pi_Name, "%s", "NoiseSample");
        p->pi_RangeInfo.ri_Left = 0;
        p->pi_RangeInfo.ri_Right = 2 * kNoisePlayFrames;
        return p;
    }
    // A project holding the first second of the source.
    ProjektInfo* FirstSecond(int channels)
    {
        // Noisy must have run before with the same channel count, since source is indexed as
        // interleaved frames: with two channels, frame 10 of channel 1 is element 21.
        return MakeWave(kNoisePlayFrames, channels, [&](int32_t i, int c) { return source[size_t(i * channels + c)]; });
    }
    // What is left beside the tone, as RMS, over the middle of a mono stream.
    static double NoiseLeft(const std::vector<float>& v, int32_t from, int32_t to)
    {
        // Fits the tone to the stream by least squares and measures what remains, so a mere change
        // of the tone's level does not count as noise: a stream of exactly half the tone gives a =
        // 0.5 and a result near 0. A shift in time would count, because Tone is taken at the same
        // index. The range must not be empty and must lie inside v.
        double tt = 0, tv = 0;
        for (int32_t i = from; i < to; ++i) {
            tt += double(Tone(i)) * Tone(i);
            tv += double(Tone(i)) * v[size_t(i)];
        }
        const double a = tv / tt;
        double e = 0;
        for (int32_t i = from; i < to; ++i)
            e += (v[size_t(i)] - a * Tone(i)) * (v[size_t(i)] - a * Tone(i));
        return std::sqrt(e / (to - from));
    }
    static std::vector<float> Floats(const std::vector<int16_t>& v, size_t n)
    {
        return std::vector<float>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size())));
    }
    // The played stream without the silence that fills up its last buffer.
    static std::vector<int16_t> Played(std::vector<int16_t> v, size_t n)
    {
        // Samples from n on must be zero. The cut below never lengthens the stream, so one that is
        // too short stays short and compares unequal instead of being filled up with zeros.
        for (size_t i = n; i < v.size(); ++i)
            EXPECT_EQ(v[i], 0) << i;
        v.resize(std::min(n, v.size()));
        return v;
    }
    static std::vector<int16_t> Words(const std::vector<float>& v)
    {
        // The cast cuts toward zero, 12.7 to 12 and -12.7 to -12; the values must fit into 16
        // bits.
        std::vector<int16_t> w;
        for (float f : v)
            w.push_back(static_cast<int16_t>(f));
        return w;
    }
    // Filled by Noisy; it serves as the proof that a preview left the project alone and as the
    // input of FirstSecond.
    std::vector<float> source;
    EngineHooks savedHooks;
    NoiseRemovalParams savedParams{};
    NoiseRemovalState savedState{};
};

TEST_F(NoisePlayTest, TestOfflinePlaysTheProcessedFirstSecondAgainUntilASettingChanges)
{
    ProjektInfo* p = Noisy(1);
    std::vector<int16_t> first, again, changed;
    int32_t fine = 0;
    // The locals are captured by reference and filled while ApplyFunction runs below, so they may
    // be checked only after it has returned. The step acts on the visible noise removal dialog
    // alone and returns false for anything else.
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CNoiseRemovalDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        first = PlayThrough(dlg, IDC_NR_TEST_OFFLINE);
        again = PlayThrough(dlg, IDC_NR_TEST_OFFLINE);
        // "Korrektur" up by five steps: a new preview is rendered.
        dlg->OnVScroll(SB_THUMBPOSITION, 25, static_cast<QAbstractSlider*>(dlg->GetDlgItem(IDC_NR_STRENGTH)));
        fine = NoiseState.StrengthFine;
        changed = PlayThrough(dlg, IDC_NR_TEST_OFFLINE);
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_NOISE_REMOVAL), 0);
    EXPECT_EQ(fine, 5);
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples)), source) << "a preview leaves the project";
    // ASSERT and not EXPECT, because NoiseLeft below reads by index up to frame 38099 and a
    // shorter stream would be read past its end.
    ASSERT_GE(first.size(), size_t(kNoisePlayFrames));
    const std::vector<int16_t> preview = Played(first, kNoisePlayFrames);
    EXPECT_EQ(Played(again, kNoisePlayFrames), preview) << "unchanged settings play the same preview again";
    EXPECT_NE(Played(changed, kNoisePlayFrames), preview);
    const std::vector<float> heard = Floats(preview, kNoisePlayFrames);
    // The first and last 6000 frames are left out so that the edges of the processed second do not
    // weigh in. The source has about 400 RMS of noise, so the preview must come below about 200.
    EXPECT_LT(NoiseLeft(heard, 6000, kNoisePlayFrames - 6000), 0.5 * NoiseLeft(source, 6000, kNoisePlayFrames - 6000));

    // The offline run over the first second with the settings of the changed preview (the
    // dialog left them) gives what the changed preview played.
    ProjektInfo* ref = FirstSecond(1);
    ProjektInfo* noise = FindProjektByName("NoiseSample", LOOKUP_WAVE);
    // This run is made without a dialog, so the test allocates the buffers and sets the two state
    // values itself before the call. TearDown frees the buffers.
    ASSERT_EQ(AllocNoiseRtBuffers(), 1);
    NoiseState.ProfileDirty = 1;
    FftEngine().realTime = 0;
    ASSERT_EQ(ApplyNoiseRemoval(ref, noise, 0, kNoisePlayFrames), 1);
    EXPECT_EQ(Played(changed, kNoisePlayFrames), Words(ReadSamples(ListFirst<SampleInfo>(&ref->pi_Samples))));
}

TEST_F(NoisePlayTest, VorschauPlaysTheReducedFirstSecondAgainUntilASettingChanges)
{
    ProjektInfo* p = Noisy(1);
    std::vector<int16_t> first, again, changed;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<NoiseReductionDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        first = PlayThrough(dlg, IDC_DN_PREVIEW);
        again = PlayThrough(dlg, IDC_DN_PREVIEW);
        // The only change between the second and third playback, so a different stream can come
        // only from this setting.
        Click(dlg->GetDlgItem(IDC_DN_STREN_HIGH));
        changed = PlayThrough(dlg, IDC_DN_PREVIEW);
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_NOISE_REDUCTION), 0);
    EXPECT_FALSE(ReductionProfile.present) << "cancel frees the profile";
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples)), source) << "a preview leaves the project";
    ASSERT_GE(first.size(), size_t(kNoisePlayFrames));
    const std::vector<int16_t> preview = Played(first, kNoisePlayFrames);
    EXPECT_EQ(Played(again, kNoisePlayFrames), preview);
    EXPECT_NE(Played(changed, kNoisePlayFrames), preview);
    EXPECT_LT(NoiseLeft(Floats(preview, kNoisePlayFrames), 9000, kNoisePlayFrames - 9000),
              0.5 * NoiseLeft(source, 9000, kNoisePlayFrames - 9000));

    // The offline run over the first second at "Hoch" attenuation gives the changed preview.
    ProjektInfo* ref = FirstSecond(1);
    ProjektInfo* noise = FindProjektByName("NoiseSample", LOOKUP_WAVE);
    // Cancel has freed the profile, as checked above, so this run cannot reuse the dialog's. The
    // attenuation chosen in the dialog is still set although it was cancelled, and the comparison
    // depends on that.
    UpdateRelearnFlag();
    ASSERT_EQ(ApplyNoiseReduction(ref, noise, 0, kNoisePlayFrames), 1);
    EXPECT_EQ(Played(changed, kNoisePlayFrames), Words(ReadSamples(ListFirst<SampleInfo>(&ref->pi_Samples))));
}

TEST_F(NoisePlayTest, VorschauWithoutNoiseSampleSaysSoAndPlaysNothing)
{
    ProjektInfo* p = Noisy(1);
    DeleteProjekt(FindProjektByName("NoiseSample", LOOKUP_WAVE));
    // Starts as true, so the test also fails if the script never gets to the dialog.
    bool played = true;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<NoiseReductionDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        Click(dlg->GetDlgItem(IDC_DN_PREVIEW));
        played = PlayActive != 0 || FindProjektByName("Preview", LOOKUP_WAVE) != nullptr;
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_NOISE_REDUCTION), 0);
    EXPECT_FALSE(played);
    EXPECT_TRUE(ui.Shown("Es ist keine Rauschprobe selektiert!")) << ::testing::PrintToString(ui.Texts());
}

// Command 1009 opens the advanced settings on the noise removal's own settings: OK of the dialog
// waits until the window closes; threshold and ranges are taken as typed, the precision groups set
// the noise removal's precisions crosswise as its template does, into the working set too.
TEST_F(NoisePlayTest, TheSettingsCommandOpensTheAdvancedSettingsOnTheNoiseRemovalsOwn)
{
    ProjektInfo* p = Noisy(1);
    // Each flag starts with the opposite of what is expected, so the early return for a settings
    // window that did not open fails the checks below.
    bool okWhileOpen = true, okAfter = false, secondOpenedAnother = true, closedByCancel = false;
    int16_t maxRange = 0, threshold = 0;
    int32_t precision = 0, precisionRt = 0, workingRt = 0, resolution = 0;
    const SpectralParams savedNoise = NoiseRemovalSpectralParams;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CNoiseRemovalDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        dlg->OnCmdMsg(IDC_NR_SETTINGS, CN_COMMAND, nullptr);
        NoiseSpectralSettingsDlg* settings = dlg->SettingsWindow();
        if (!settings)
            return true;
        dlg->OnCmdMsg(IDC_NR_SETTINGS, CN_COMMAND, nullptr);
        // The second command must leave the same window in place, hence the comparison of
        // pointers.
        secondOpenedAnother = dlg->SettingsWindow() != settings;
        okWhileOpen = dlg->GetDlgItem(IDOK)->isEnabled();
        Type(settings->GetDlgItem(IDC_SS_MAX_RANGE), "250");
        Type(settings->GetDlgItem(IDC_SS_THRESHOLD), "-300");
        Click(settings->GetDlgItem(IDC_SS_RT_NORMAL));
        Click(settings->GetDlgItem(IDC_SS_PREC_HIGH));
        QComboBox* res = settings->GetComboBox(IDC_SS_RESOLUTION);
        res->setFocus();
        QTest::keyClick(res, Qt::Key_Down);
        // Read while the settings window is still open and before Escape, which shows that the
        // values take effect at once and need no confirmation.
        maxRange = NoiseRemovalSpectralParams.p.Max_Range;
        threshold = NoiseRemovalSpectralParams.p.Threshold;
        precision = NoiseRemovalSpectralParams.p.Filter_Precision;
        precisionRt = NoiseRemovalSpectralParams.p.Filter_Precision_Realtime;
        workingRt = WorkingSpectralParams.p.Filter_Precision_Realtime;
        resolution = NoiseRemovalSpectralParams.p.Resolution;
        QTest::keyClick(settings, Qt::Key_Escape);
        closedByCancel = dlg->SettingsWindow() == nullptr;
        okAfter = dlg->GetDlgItem(IDOK)->isEnabled();
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_NOISE_REMOVAL), 0);
    EXPECT_FALSE(okWhileOpen);
    EXPECT_FALSE(secondOpenedAnother);
    EXPECT_EQ(maxRange, 250) << "taken as typed";
    EXPECT_EQ(threshold, -300);
    EXPECT_EQ(precision, 3) << "\"Normal\" of \"Präzision Echtzeit\"";
    EXPECT_EQ(precisionRt, 8) << "\"Hoch\" of \"Präzision\"";
    EXPECT_EQ(workingRt, 8);
    EXPECT_EQ(resolution, 8192) << "the entry after 4096";
    EXPECT_TRUE(closedByCancel);
    EXPECT_TRUE(okAfter);
    EXPECT_EQ(NoiseRemovalSpectralParams.s.SettingsWindowOpen, 0);
    // The dialog's Cancel does not take these settings back and TearDown does not cover them, so
    // they are restored here.
    NoiseRemovalSpectralParams.p = savedNoise.p;
}

// The hidden one-channel tests: the blank noise entry says so and plays nothing; "Links" arms the
// engine on one channel (layout 0, channel 1) and plays the range through the noise removal. The
// hidden zoom buttons step the graph's zoom factor.
TEST_F(NoisePlayTest, TheHiddenTestAndZoomButtonsFollowTheirRules)
{
    // Two channels, so that the single channel of the output unit checked below cannot simply come
    // from the project.
    ProjektInfo* p = Noisy(2);
    bool refused = false, started = false;
    int32_t layout = -1, channel = -1, unitChannels = 0;
    std::vector<int32_t> zooms;
    int16_t zoomx = -1;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CNoiseRemovalDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        EXPECT_FALSE(dlg->GetDlgItem(IDC_NR_TEST_LEFT)->isVisible());
        // The blank entry first.
        QComboBox* list = dlg->GetComboBox(IDC_NR_NOISE_LIST);
        list->addItem(" ");
        const int blank = list->count() - 1;
        const int chosen = list->currentIndex();
        list->setCurrentIndex(blank);
        // Drops earlier messages, so that the text found next can only come from this command.
        ui.ClearEvents();
        dlg->OnCmdMsg(IDC_NR_TEST_LEFT, CN_COMMAND, nullptr);
        refused = ui.Shown("Es ist keine Rauschprobe selektiert!") && !PlayActive;
        list->setCurrentIndex(chosen);
        dlg->OnCmdMsg(IDC_NR_TEST_LEFT, CN_COMMAND, nullptr);
        started = PlayActive != 0;
        layout = FftEngine().testLayout;
        channel = FftEngine().testChannel;
        unitChannels = AOUTable[0].pu_Channels;
        // Lets playback get well under way, so that the next command stops a running unit and not
        // one just started.
        PumpUntil([] { return AOUTable[0].pu_Position > 20000; });
        dlg->OnCmdMsg(IDC_NR_TEST_LEFT, CN_COMMAND, nullptr);  // the same button stops it
        PumpUntil([] { return !PlayActive && AllAOUBuffersBack(); });
        CloseAllAOU();
        // Traced from factor 0: in gives 1 and 2; max goes to 10 and, pressed again, back to 2;
        // all goes to 0 and back to 2; out gives 1, then 0, and stays at 0.
        for (int id : {IDC_NR_ZOOM_IN, IDC_NR_ZOOM_IN, IDC_NR_ZOOM_MAX, IDC_NR_ZOOM_MAX, IDC_NR_ZOOM_ALL,
                       IDC_NR_ZOOM_ALL, IDC_NR_ZOOM_OUT, IDC_NR_ZOOM_OUT, IDC_NR_ZOOM_OUT}) {
            dlg->OnCmdMsg(id, CN_COMMAND, nullptr);
            zooms.push_back(dlg->ZoomFactor());
        }
        zoomx = NoiseRemovalSpectralParams.p.Zoomx;
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    // The script has only been queued so far and runs inside ApplyFunction, so this still copies
    // the settings from before the dialog.
    const SpectralParams saved = NoiseRemovalSpectralParams;
    EXPECT_EQ(ApplyFunction(p, EFFECT_NOISE_REMOVAL), 0);
    NoiseRemovalSpectralParams.p = saved.p;
    EXPECT_TRUE(refused);
    EXPECT_TRUE(started);
    EXPECT_EQ(layout, 0);
    EXPECT_EQ(channel, 1);
    EXPECT_EQ(unitChannels, 1);
    EXPECT_EQ(zooms, (std::vector<int32_t>{1, 2, 10, 2, 0, 2, 1, 0, 0}));
    EXPECT_EQ(zoomx, 0);
}

// The keyboard: the removal's edits only show values (they are disabled), so a user moves its
// sliders and lists with the arrow keys; the reduction's attenuation is typed.
TEST_F(NoisePlayTest, TheDialogsTakeTheKeysOfAUser)
{
    ProjektInfo* p = Noisy(1);
    QString strength, mix;
    // 99 is a value the keys cannot give here, so a script that did not run is not taken for a
    // result.
    int32_t fine = 99, presnoise = 0;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CNoiseRemovalDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        QWidget* slider = dlg->GetDlgItem(IDC_NR_STRENGTH);
        slider->setFocus();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(slider, Qt::Key_Up);
        fine = NoiseState.StrengthFine;
        strength = dlg->GetDlgItemText(IDC_NR_STRENGTH_EDIT);
        QWidget* damping = dlg->GetDlgItem(IDC_NR_MIX);
        damping->setFocus();
        QTest::keyClick(damping, Qt::Key_End);
        mix = dlg->GetDlgItemText(IDC_NR_MIX_EDIT);
        QComboBox* type = dlg->GetComboBox(IDC_NR_NOISE_TYPE);
        type->setFocus();
        QTest::keyClick(type, Qt::Key_Down);
        presnoise = NoiseState.Presnoise;
        QTest::keyClick(dlg->GetDlgItem(IDCANCEL), Qt::Key_Space);
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_NOISE_REMOVAL), 0);
    // The sign is left open: only the distance of three steps is checked, not which way Up moves
    // the correction.
    EXPECT_EQ(std::abs(fine), 3) << "three arrow steps move the correction by three";
    // Compares the text shown in the dialog with the global value behind it, in the same
    // six-decimal format; the value is still there after Cancel.
    EXPECT_EQ(strength, QString::asprintf("%f", static_cast<double>(NoiseState.NoiseStrength)));
    EXPECT_TRUE(mix == "0" || mix == "100") << mix.toStdString() << ": End takes the slider to one end";
    EXPECT_EQ(presnoise, 4) << "Down takes the next noise type";

    QString shown;
    bool stayed = false;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<NoiseReductionDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        // An attenuation beyond 40 keeps the dialog open with the framework's range message.
        Type(dlg->GetDlgItem(IDC_DN_ATTEN_EDIT), "55");
        Click(dlg->GetDlgItem(IDOK));
        // Read right after OK: the refused value must neither close the dialog nor run the effect,
        // which is why ApplyFunction still returns 0 after the later Cancel.
        stayed = dlg->isVisible();
        Type(dlg->GetDlgItem(IDC_DN_ATTEN_EDIT), "7.5");
        shown = dlg->GetDlgItemText(IDC_DN_ATTEN_EDIT);
        QTest::keyClick(dlg->GetDlgItem(IDCANCEL), Qt::Key_Space);
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_NOISE_REDUCTION), 0);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(ui.ShownContaining("zwischen 0 und 40")) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(shown, "7.5");
}

} // namespace
