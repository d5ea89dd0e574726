// The dehisser dialog driven offscreen as a user would: the correction and attenuation typed
// into their edits, the resolution chosen and OK pressed with the mouse; the effect launcher
// then processes the range, and undo gives the range back to the byte. "Vorschau" and
// "Play Orig." play into the capturing virtual output, which must hear the offline result of
// the first seconds and the untouched range; a preset saved and loaded through the dialog's
// buttons gives back every setting, and a damaged one is refused with a box; the test buttons
// play the range through the dehisser in real time and stop again.
#include "spectral/ui/DehisserDlg.h"

#include "effects/EffectLauncher.h"
#include "effects/ui/EffectCommands.h"
#include "engine/EngineHooks.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "spectral/RealTimeTest.h"
#include "store/Dither.h"
#include "store/Lookup.h"
#include "store/PlayList.h"
#include "store/RecordCopy.h"
#include "platform/testing/ui/ModalScript.h"
#include "spectral/noise/Dehisser.h"
#include "spectral/fft/FftFilter.h"
#include "spectral/fft/FftFilterApply.h"
#include "spectral/SpectralParams.h"
#include "spectral/tests/SpectralTestSupport.h"
#include "spectral/tests/ui/DialogInput.h"
#include "spectral/ui/SpectralEffects.h"
#include "store/Settings.h"
#include "store/WaveUndo.h"
#include "store/testing/StoreFixture.h"
#include "store/SampleOps.h"
#include "engine/testing/PlaybackTesting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractSlider>
#include <QScrollBar>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int32_t kDehissDlgFrames = 44100;

class DehisserDlgTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        Settings.UndoFlags = 3;
        Settings.PhysicalUndoLevels = 100;
        FftEngine() = FftEngineControl{};
        for (const EffectRegistration& effect : SpectralEffects())
            RegisterEffect(effect);
    }
    void TearDown() override
    {
        FreeFftFilterRt();
        EffectCopyOptions = 0;
        StoreFixture::TearDown();
    }
};


TEST_F(DehisserDlgTest, TypedSettingsAndOkProcessTheRangeWithUndo)
{
    ASSERT_TRUE(IsEffectAvailable(EFFECT_DEHISSER));
    ASSERT_EQ(FindEffectTypeByCommand(33322)->et_Code, EFFECT_DEHISSER);
    // Left: a 1 kHz tone over noise; right: the noise alone.
    ProjektInfo* p = MakeWave(kDehissDlgFrames, 2, [](int32_t i, int ch) {
        const double tone = ch == 0 ? 12000.0 * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0) : 0.0;
        const uint32_t x = static_cast<uint32_t>(i) * 2654435761u + static_cast<uint32_t>(ch) * 97u;
        return static_cast<float>(std::lround(tone + static_cast<double>((x >> 16) % 81) - 40.0));
    });
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = kDehissDlgFrames;
    const std::vector<float> before = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));

    int32_t peakBin = -1;
    int sliderAfterTyping = -1;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDehisserDialog*>(w);
        if (!dlg || !dlg->isVisible() || !dlg->Graph())
            return false;
        Type(dlg->GetDlgItem(IDC_DH_ABSORPTION_EDIT), "100");
        sliderAfterTyping = static_cast<QAbstractSlider*>(dlg->GetDlgItem(IDC_DH_ABSORPTION))->value();
        Type(dlg->GetDlgItem(IDC_DH_MIX_EDIT), "12");
        Click(dlg->GetDlgItem(IDC_DH_RES_HIGH));
        // The range was analysed again at 4096 points: the spectrum peaks at the tone's bin.
        const SpectralParams& sp = WorkingSpectralParams;
        if (sp.s.CurvesValid && sp.s.ResolutionInUse == 4096) {
            const float* c = sp.s.Curves[kCurveStatic].SpectrumCurve;
            peakBin = static_cast<int32_t>(std::max_element(c + 1, c + 2048) - c);
        }
        dlg->Graph()->repaint();
        Click(dlg->GetDlgItem(IDOK));
        return true;
    }});
    ASSERT_EQ(ApplyFunction(p, EFFECT_DEHISSER), 1);

    EXPECT_EQ(sliderAfterTyping, 100);
    EXPECT_NEAR(peakBin, 1000.0 * 4096 / 44100, 1.0);
    EXPECT_EQ(DehisserSpectralParams.p.Vol, 100.0f);
    EXPECT_EQ(DehisserSpectralParams.p.Resolution, 4096);
    EXPECT_EQ(WorkingSpectralParams.p.Mix, 12.0f);
    // The noise alone came down by about the attenuation (12 dB: a factor of 0.25).
    const std::vector<float> after = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));
    double in = 0, out = 0;
    for (int32_t i = 8192; i < kDehissDlgFrames - 8192; ++i) {
        in += double(before[static_cast<size_t>(2 * i + 1)]) * before[static_cast<size_t>(2 * i + 1)];
        out += double(after[static_cast<size_t>(2 * i + 1)]) * after[static_cast<size_t>(2 * i + 1)];
    }
    EXPECT_NEAR(std::sqrt(out / in), 0.25, 0.07);

    ASSERT_EQ(UndoLastEdit(p), 1);
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples)), before);
}

TEST_F(DehisserDlgTest, CancelLeavesTheProjectAndKeepsTheSettings)
{
    ProjektInfo* p = MakeWave(kDehissDlgFrames, 1, [](int32_t i, int) { return static_cast<float>((i * 37) % 201 - 100); });
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = kDehissDlgFrames;
    const std::vector<float> before = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDehisserDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        dlg->OnVScroll(SB_THUMBPOSITION, 42, static_cast<QAbstractSlider*>(dlg->GetDlgItem(IDC_DH_ABSORPTION)));
        EXPECT_EQ(dlg->GetDlgItemText(IDC_DH_ABSORPTION_EDIT), "42");
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_DEHISSER), 0);
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples)), before);
    EXPECT_EQ(DehisserSpectralParams.p.Vol, 42.0f);
}

// The dialog with the virtual devices only, the first output capturing what it consumes as fast
// as it can, and the spectral test fillers installed.
class DehisserPlayTest : public DehisserDlgTest {
protected:
    void SetUp() override
    {
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        DehisserDlgTest::SetUp();
        SetDriverMessageHandler([](const DriverMessage& m, void*) { DispatchOutputMessage(m); }, nullptr);
        savedHooks = gEngineHooks;
        gEngineHooks.DehisserTestBuffer = &DehisserTestBuffer;
        enginetest::ResetPlaybackState();
        Settings.BufferNumber = 4;
        Settings.RamBuffer = 2048;
        Settings.PlayDevice = 0;
        Settings.PreViewTime = 1;
        Settings.DitherFlags = DITHER_NONE;
        Settings.Flags &= ~(FLAG_PROFILING | FLAG_UNBUFFERED_PLAYBACK | 0x3u);
        VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
        VirtualWaveOutConfig(0).capture = true;
    }
    void TearDown() override
    {
        if (PlayActive)
            StopPreviewPlay();
        PlayToggleState = 0;
        SetPlayActive(0);
        CloseAllAOU();
        CurrentProjekt = nullptr;
        PlaySpeed = 1.0;
        gEngineHooks = savedHooks;
        DehisserDlgTest::TearDown();
        DriverShutdown();
        PumpDriverMessages();
        SetDriverMessageHandler(nullptr, nullptr);
        ResetVirtualDevices();
    }
    static bool PumpUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            PumpDriverMessages();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            WaitDriverMessages(2);
        }
    }
    static std::vector<int16_t> Captured()
    {
        const std::vector<uint8_t> bytes = VirtualWaveOutCapture(0);
        std::vector<int16_t> v(bytes.size() / 2);
        std::memcpy(v.data(), bytes.data(), v.size() * 2);
        return v;
    }
    // Plays with a click and returns what the device consumed once playback ended.
    static std::vector<int16_t> PlayThrough(CDehisserDialog* dlg, int button)
    {
        ClearVirtualWaveOutCapture(0);
        Click(dlg->GetDlgItem(button));
        EXPECT_TRUE(PumpUntil([] { return !PlayActive && AllAOUBuffersBack(); }));
        CloseAllAOU();
        return Captured();
    }
    EngineHooks savedHooks;
};

// Tone over noise on the left, noise alone on the right: two seconds, the whole range chosen.
float Source(int32_t i, int ch)
{
    const double tone = ch == 0 ? 9000.0 * std::sin(2.0 * M_PI * 700.0 * i / 44100.0) : 0.0;
    uint32_t x = static_cast<uint32_t>(i) * 2654435761u + static_cast<uint32_t>(ch) * 40503u;
    x ^= x >> 15;
    return static_cast<float>(std::lround(tone + static_cast<double>(x % 301) - 150.0));
}

std::vector<int16_t> Words(const std::vector<float>& v)
{
    std::vector<int16_t> w;
    for (float f : v)
        w.push_back(static_cast<int16_t>(f));
    return w;
}

TEST_F(DehisserPlayTest, VorschauPlaysTheProcessedFirstSecondAndPlayOrigTheRange)
{
    ProjektInfo* p = MakeWave(2 * kDehissDlgFrames, 2, Source);
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = 2 * kDehissDlgFrames;
    const std::vector<float> source = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));
    std::vector<int16_t> preview, again, original;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDehisserDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        Type(dlg->GetDlgItem(IDC_DH_ABSORPTION_EDIT), "60");
        Type(dlg->GetDlgItem(IDC_DH_MIX_EDIT), "24");
        preview = PlayThrough(dlg, IDC_DH_PREVIEW);
        // The same settings play the same preview again.
        again = PlayThrough(dlg, IDC_DH_PREVIEW);
        original = PlayThrough(dlg, IDC_DH_PLAY_ORIG);
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_DEHISSER), 0);

    // The offline dehisser over a project holding the first second, with the dialog's settings.
    ProjektInfo* ref = MakeWave(kDehissDlgFrames, 2, Source);
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(ApplyFftFilter(ref, ref, 0, kDehissDlgFrames, kFxDehisser), 1);
    const std::vector<int16_t> expect = Words(ReadSamples(ListFirst<SampleInfo>(&ref->pi_Samples)));
    // The last buffer is filled up with silence.
    auto played = [](std::vector<int16_t> v, size_t n) {
        for (size_t i = n; i < v.size(); ++i)
            EXPECT_EQ(v[i], 0) << i;
        v.resize(n);
        return v;
    };
    ASSERT_GE(preview.size(), expect.size());
    EXPECT_EQ(played(preview, expect.size()), expect);
    EXPECT_EQ(played(again, expect.size()), expect);
    // The dehisser did work: the preview is not the source.
    EXPECT_NE(expect, Words(std::vector<float>(source.begin(), source.begin() + 2 * kDehissDlgFrames)));
    ASSERT_GE(original.size(), source.size());
    EXPECT_EQ(played(original, source.size()), Words(source));
    // The source and its range were left alone.
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples)), source);
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, 2 * kDehissDlgFrames);
}

TEST_F(DehisserPlayTest, TestButtonsPlayTheRangeThroughTheDehisserAndStop)
{
    ProjektInfo* p = MakeWave(kDehissDlgFrames, 2, Source);
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = kDehissDlgFrames;
    struct Seen {
        bool started = false;
        int32_t mode = 0, channels = 0, layout = -1, channel = -1;
        bool sound = false, refilled = false;
        int32_t stateAfterStop = -1;
    };
    Seen stereo, right;
    auto run = [](CDehisserDialog* dlg, int button, Seen* seen) {
        ClearVirtualWaveOutCapture(0);
        Click(dlg->GetDlgItem(button));
        seen->started = PlayToggleState == 1 && PlayActive;
        seen->mode = AOUTable[0].pu_Mode;
        seen->channels = AOUTable[0].pu_Channels;
        seen->layout = FftEngine().testLayout;
        seen->channel = FftEngine().testChannel;
        // Buffers come back from the device and are refilled through the dehisser; the test
        // loops over the range, so the device's appetite tells how far it went.
        const size_t bytes = static_cast<size_t>(AOUTable[0].pu_Bytes);
        seen->refilled = PumpUntil([&] { return VirtualWaveOutCapture(0).size() >= 8 * bytes; });
        for (int16_t v : Captured())
            seen->sound = seen->sound || std::abs(v) > 1000;
        Click(dlg->GetDlgItem(button));
        seen->stateAfterStop = PlayToggleState;
        PumpUntil([] { return AllAOUBuffersBack(); });
        CloseAllAOU();
    };
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDehisserDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        run(dlg, IDC_DH_TEST_STEREO, &stereo);
        run(dlg, IDC_DH_TEST_RIGHT, &right);
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_DEHISSER), 0);
    EXPECT_TRUE(stereo.started);
    EXPECT_EQ(stereo.mode, UNIT_DEHISSER_TEST);
    EXPECT_EQ(stereo.channels, 2);
    EXPECT_EQ(stereo.layout, 2);
    EXPECT_TRUE(stereo.refilled);
    EXPECT_TRUE(stereo.sound);  // the tone of the left channel
    EXPECT_EQ(stereo.stateAfterStop, 0);
    EXPECT_TRUE(right.started);
    EXPECT_EQ(right.channels, 1);
    EXPECT_EQ(right.layout, 0);
    EXPECT_EQ(right.channel, 1);
    EXPECT_TRUE(right.refilled);
    EXPECT_FALSE(right.sound);  // the right channel holds low noise only
    EXPECT_EQ(right.stateAfterStop, 0);
}

TEST_F(DehisserPlayTest, TestStereoOnAMonoProjectTestsInMono)
{
    ProjektInfo* p = MakeWave(kDehissDlgFrames, 1, [](int32_t i, int) { return Source(i, 0); });
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = kDehissDlgFrames;
    int32_t channels = 0, layout = -1;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDehisserDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        Click(dlg->GetDlgItem(IDC_DH_TEST_STEREO));
        channels = AOUTable[0].pu_Channels;
        layout = FftEngine().testLayout;
        Click(dlg->GetDlgItem(IDC_DH_TEST_STEREO));
        PumpUntil([] { return AllAOUBuffersBack(); });
        CloseAllAOU();
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_DEHISSER), 0);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(layout, 1);
}

// What the dialog shows of the seven preset values.
struct Shown {
    QString absorption, mix;
    bool low, high, smooth, bars, freqLog, dbLin;
    bool operator==(const Shown&) const = default;
};
Shown Controls(CDehisserDialog* dlg)
{
    auto on = [&](int id) { return dlg->IsDlgButtonChecked(id) != 0; };
    return {dlg->GetDlgItemText(IDC_DH_ABSORPTION_EDIT), dlg->GetDlgItemText(IDC_DH_MIX_EDIT), on(IDC_DH_RES_LOW),
            on(IDC_DH_RES_HIGH), on(IDC_DH_OVERLAP_SMOOTH), on(IDC_DH_DRAW_BARS), on(IDC_DH_FREQ_LOG), on(IDC_DH_DB_LIN)};
}

TEST_F(DehisserDlgTest, APresetSavedAndLoadedGivesBackEverySetting)
{
    ProjektInfo* p = MakeWave(kDehissDlgFrames, 2, Source);
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = kDehissDlgFrames;
    const std::string path = folder + "leise";  // the extension comes with the save
    Shown saved{}, changed{}, loaded{};
    SpectralFilterParams afterLoad{};
    int32_t analysedAt = 0;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDehisserDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        Type(dlg->GetDlgItem(IDC_DH_ABSORPTION_EDIT), "37");
        Type(dlg->GetDlgItem(IDC_DH_MIX_EDIT), "9");
        for (int id : {IDC_DH_RES_LOW, IDC_DH_OVERLAP_SMOOTH, IDC_DH_DRAW_BARS, IDC_DH_FREQ_LOG, IDC_DH_DB_LIN})
            Click(dlg->GetDlgItem(id));
        saved = Controls(dlg);
        ui.QueueFileAnswer(path);
        Click(dlg->GetDlgItem(IDC_DH_SAVE));
        Type(dlg->GetDlgItem(IDC_DH_ABSORPTION_EDIT), "80");
        Type(dlg->GetDlgItem(IDC_DH_MIX_EDIT), "2");
        for (int id : {IDC_DH_RES_HIGH, IDC_DH_OVERLAP_NORMAL, IDC_DH_DRAW_LINES, IDC_DH_FREQ_LIN, IDC_DH_DB_LOG})
            Click(dlg->GetDlgItem(id));
        changed = Controls(dlg);
        ui.QueueFileAnswer(path + ".deh");
        Click(dlg->GetDlgItem(IDC_DH_LOAD));
        loaded = Controls(dlg);
        afterLoad = WorkingSpectralParams.p;
        analysedAt = WorkingSpectralParams.s.ResolutionInUse;
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_DEHISSER), 0);
    EXPECT_EQ(saved, (Shown{"37", "9", true, false, true, true, true, true}));
    EXPECT_FALSE(changed == saved);
    EXPECT_EQ(loaded, saved);
    EXPECT_EQ(afterLoad.Resolution, 1024);
    EXPECT_EQ(analysedAt, 1024);
    EXPECT_EQ(afterLoad.Filter_Precision_Realtime, 7);
    EXPECT_EQ(afterLoad.Drawmode, 2);
    EXPECT_EQ(afterLoad.Freq_lin_vs_log, 2);
    EXPECT_EQ(afterLoad.dB_lin_vs_log, 1);
    EXPECT_EQ(afterLoad.Vol, 37.0f);
    EXPECT_EQ(afterLoad.Mix, 9.0f);
    EXPECT_TRUE(std::filesystem::exists(path + ".deh"));
}

TEST_F(DehisserDlgTest, ADamagedPresetIsRefusedWithABoxAndChangesNothing)
{
    ProjektInfo* p = MakeWave(kDehissDlgFrames, 1, [](int32_t i, int) { return Source(i, 0); });
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = kDehissDlgFrames;
    // A preset cut short in the middle of its first value.
    const std::string text = "[Dehisser]\nResolution=40";
    const std::string path = Put("kaputt.deh", std::vector<uint8_t>(text.begin(), text.end()));
    Shown before{}, after{};
    SpectralFilterParams paramsBefore{}, paramsAfter{};
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDehisserDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        Type(dlg->GetDlgItem(IDC_DH_MIX_EDIT), "21");
        before = Controls(dlg);
        paramsBefore = WorkingSpectralParams.p;
        ui.QueueFileAnswer(path);
        Click(dlg->GetDlgItem(IDC_DH_LOAD));
        after = Controls(dlg);
        paramsAfter = WorkingSpectralParams.p;
        // A cancelled file dialog changes nothing either.
        Click(dlg->GetDlgItem(IDC_DH_LOAD));
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_DEHISSER), 0);
    EXPECT_TRUE(ui.Shown("Falsches Datei-Format!"));
    EXPECT_EQ(after, before);
    EXPECT_EQ(std::memcmp(&paramsAfter, &paramsBefore, sizeof paramsBefore), 0);
    EXPECT_EQ(paramsAfter.Mix, 21.0f);
}

// The controls the template hides still follow their rules: note names only on the logarithmic
// axis, the choice of them remembered across a switch to the linear axis; the horizontal scroll
// bar's position read backwards into Scrollx; the zoom steps into Zoomx.
TEST_F(DehisserDlgTest, HiddenAxisControlsFollowTheirRules)
{
    ProjektInfo* p = MakeWave(kDehissDlgFrames, 1, [](int32_t i, int) { return Source(i, 0); });
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = kDehissDlgFrames;
    std::vector<int> notes;
    bool notesOffOnLinear = false;
    float scrollTop = -1, scrollBottom = -1;
    int16_t zoomx = -1;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDehisserDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        auto press = [&](int id) { qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id))->click(); };
        Click(dlg->GetDlgItem(IDC_DH_FREQ_LOG));
        press(IDC_DH_NOTES);
        notes.push_back(WorkingSpectralParams.p.Notes_vs_kHz);
        dlg->Graph()->repaint();  // draws the note names
        Click(dlg->GetDlgItem(IDC_DH_FREQ_LIN));
        notes.push_back(WorkingSpectralParams.p.Notes_vs_kHz);
        notesOffOnLinear = !dlg->GetDlgItem(IDC_DH_NOTES)->isEnabled() && dlg->IsDlgButtonChecked(IDC_DH_KHZ);
        Click(dlg->GetDlgItem(IDC_DH_FREQ_LOG));
        notes.push_back(WorkingSpectralParams.p.Notes_vs_kHz);
        QScrollBar* bar = dlg->GetScrollBar(IDC_DH_SCROLLX);
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        scrollTop = WorkingSpectralParams.p.Scrollx;
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        scrollBottom = WorkingSpectralParams.p.Scrollx;
        for (int i = 0; i < 3; ++i)
            press(IDC_DH_ZOOM_IN);
        zoomx = WorkingSpectralParams.p.Zoomx;
        press(IDC_DH_ZOOM_ALL);  // back to the whole spectrum for the next test
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_DEHISSER), 0);
    EXPECT_EQ(notes, (std::vector<int>{2, 1, 2}));
    EXPECT_TRUE(notesOffOnLinear);
    EXPECT_EQ(scrollTop, 1000.0f);
    EXPECT_EQ(scrollBottom, 0.0f);
    EXPECT_EQ(zoomx, 8);  // 2^3 on the logarithmic axis
}

// Escape typed into the dialog cancels it, but only once the key is up again: the press must not
// read as an abort to whatever runs next.
TEST_F(DehisserDlgTest, EscapeCancelsOnceTheKeyIsReleased)
{
    ProjektInfo* p = MakeWave(kDehissDlgFrames, 1, [](int32_t i, int) { return Source(i, 0); });
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = kDehissDlgFrames;
    const std::vector<float> before = ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples));
    int waitsWhileOpen = -1;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDehisserDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        QWidget* edit = dlg->GetDlgItem(IDC_DH_ABSORPTION_EDIT);
        Type(edit, "23");
        waitsWhileOpen = ui.EscapeReleaseWaits();
        ui.escapeDown = true;  // the user holds Escape down
        QTest::keyPress(edit, Qt::Key_Escape);
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_DEHISSER), 0);
    EXPECT_EQ(waitsWhileOpen, 0);
    EXPECT_EQ(ui.EscapeReleaseWaits(), 1);
    EXPECT_FALSE(ui.escapeDown);
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&p->pi_Samples)), before);
    EXPECT_EQ(DehisserSpectralParams.p.Vol, 23.0f);
}

// Counts the drawings of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A setting no drawing shows, or a preset that leaves every drawn setting as it was drawn, neither
// draws the graph again nor analyses the range again; a changed drawn setting redraws, and a
// preset that changes one also analyses again.
TEST_F(DehisserDlgTest, OnlyAChangedSettingRedrawsOrAnalysesAgain)
{
    ProjektInfo* p = MakeWave(kDehissDlgFrames, 2, Source);
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = kDehissDlgFrames;
    const std::string path = folder + "gleich.deh";
    struct Step {
        int paints;
        bool analysed;
    };
    std::vector<Step> steps;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDehisserDialog*>(w);
        if (!dlg || !dlg->isVisible() || !dlg->Graph())
            return false;
        PaintCounter counter;
        dlg->Graph()->installEventFilter(&counter);
        float* spectrum = WorkingSpectralParams.s.Curves[kCurveStatic].SpectrumCurve;
        auto step = [&](const std::function<void()>& act) {
            QTest::qWait(50);  // what the last click left to draw is drawn
            dlg->Graph()->repaint();  // what is drawn now is the reference
            counter.paints = 0;
            spectrum[5] = -7.0f;  // an analysis overwrites it
            act();
            QApplication::processEvents();
            steps.push_back({counter.paints, spectrum[5] != -7.0f});
        };
        auto press = [&](int id) { qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id))->click(); };
        const int bars = WorkingSpectralParams.p.Drawmode == 2 ? IDC_DH_DRAW_LINES : IDC_DH_DRAW_BARS;
        ui.QueueFileAnswer(path);
        Click(dlg->GetDlgItem(IDC_DH_SAVE));
        step([] {});  // settles whatever the save left to draw
        steps.clear();
        step([&] { Type(dlg->GetDlgItem(IDC_DH_MIX_EDIT), "4"); });  // the attenuation is not drawn
        step([&] {
            ui.QueueFileAnswer(path);
            Click(dlg->GetDlgItem(IDC_DH_LOAD));  // the settings shown
        });
        step([&] { press(bars); });
        step([&] {
            ui.QueueFileAnswer(path);
            Click(dlg->GetDlgItem(IDC_DH_LOAD));  // the drawing mode differs from the graph's
        });
        dlg->Graph()->removeEventFilter(&counter);
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_DEHISSER), 0);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].paints, 0);
    EXPECT_FALSE(steps[0].analysed);
    EXPECT_EQ(steps[1].paints, 0);
    EXPECT_FALSE(steps[1].analysed);
    EXPECT_GE(steps[2].paints, 1);
    EXPECT_FALSE(steps[2].analysed);
    EXPECT_GE(steps[3].paints, 1);
    EXPECT_TRUE(steps[3].analysed);
}

// The template's hidden gain control moves the output gain and rescales the static filter curve
// from the factor it holds to the new one: 10^(dB/20) above 0 dB, one dB lower at and below it,
// the gain held within -40..+20 dB.
TEST_F(DehisserDlgTest, TheHiddenGainRescalesTheFilterCurve)
{
    ProjektInfo* p = MakeWave(kDehissDlgFrames, 1, [](int32_t i, int) { return Source(i, 0); });
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = kDehissDlgFrames;
    struct Seen {
        float level;
        std::vector<float> curve;
    };
    std::vector<float> base;  // the curve without any gain
    std::vector<Seen> seen;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDehisserDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        const SpectralParams& sp = WorkingSpectralParams;
        const float* c = sp.s.Curves[kCurveStatic].FilterCurve;
        const int32_t half = sp.s.ResolutionInUse / 2;
        for (int32_t k = 0; k < half; ++k)
            base.push_back(c[k] / DehissCurveVol2old);
        auto note = [&] { seen.push_back({sp.p.LevelFigure, std::vector<float>(c, c + half)}); };
        dlg->OnVScroll(SB_THUMBPOSITION, 26, static_cast<QAbstractSlider*>(dlg->GetDlgItem(IDC_DH_GAIN)));
        note();
        Type(dlg->GetDlgItem(IDC_DH_GAIN_EDIT), "-40");
        note();
        Type(dlg->GetDlgItem(IDC_DH_GAIN_EDIT), "-90");
        note();
        dlg->OnVScroll(SB_THUMBPOSITION, 20, static_cast<QAbstractSlider*>(dlg->GetDlgItem(IDC_DH_GAIN)));
        note();
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_DEHISSER), 0);
    ASSERT_EQ(seen.size(), 4u);
    ASSERT_FALSE(base.empty());
    const float expectLevel[] = {6.0f, -40.0f, -40.0f, 0.0f};
    const double expectDb[] = {6.0, -41.0, -41.0, -1.0};
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].level, expectLevel[i]);
        const double factor = std::pow(10.0, expectDb[i] / 20.0);
        ASSERT_EQ(seen[i].curve.size(), base.size());
        for (size_t k = 0; k < base.size(); k += 97)
            EXPECT_NEAR(seen[i].curve[k], base[k] * factor, 1e-5 * base[k] * factor + 1e-9);
    }
}

// On a VIP the dialog plays the source of the first selected object: "Play Orig." plays the
// stretch the object shows, and the source's range is that stretch.
TEST_F(DehisserPlayTest, PlayOrigOnAVipPlaysTheSelectedObjectsStretchOfItsSource)
{
    ProjektInfo* source = MakeWave(2 * kDehissDlgFrames, 2, Source);
    ASSERT_NE(source, nullptr);
    NewProjektInfo r{};
    r.np_Length = 4 * kDehissDlgFrames;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 1;
    r.np_Name = "Dehiss.VIP";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_VIP;
    r.np_SampleRate = 44100;
    r.np_FirstFlaggedTrack = 1000;
    ProjektInfo* vip = CreateProjekt(&r);
    ASSERT_NE(vip, nullptr);
    const int32_t from = 10000, length = 20000;
    PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
    o->pl_Sample = LockSample(ListFirst<SampleInfo>(&source->pi_Samples));
    o->pl_Projekt = source;
    o->pl_SrcStart = from;
    o->pl_SrcEnd = from + length;
    o->pl_Start = 5000;
    o->pl_End = 5000 + length;
    o->pl_OrigPos = 5000;
    o->pl_ObjFlags = OBJ_SELECTED;
    InsertObjectSorted(o, ListFirst<SampleInfo>(&vip->pi_Samples));
    const std::vector<float> samples = ReadSamples(ListFirst<SampleInfo>(&source->pi_Samples));
    std::vector<int16_t> original;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDehisserDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        original = PlayThrough(dlg, IDC_DH_PLAY_ORIG);
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(vip, EFFECT_DEHISSER), 0);
    const std::vector<int16_t> expect =
        Words(std::vector<float>(samples.begin() + 2 * from, samples.begin() + 2 * (from + length)));
    ASSERT_GE(original.size(), expect.size());
    original.resize(expect.size());
    EXPECT_EQ(original, expect);
}

} // namespace
