// The mixer writes the records the render reads: a VIP rendered after moving a strip's fader,
// pan and EQ knobs with the mouse sounds exactly like a VIP whose records were set to what the
// value laws say, and differs from the untouched render.
#include "mixer/ui/MixerWindow.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cstring>

#include "BuildPaths.h"
#include "engine/kernels/EqBands.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayClock.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayLayouts.h"
#include "engine/mix/Render.h"
#include "engine/play/Units.h"
#include "mixer/testing/MixerFixture.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "store/Dither.h"
#include "store/OpenFiles.h"
#include "store/PlayList.h"
#include "store/testing/WavTestFiles.h"
#include "store/SampleOps.h"
#include "engine/testing/PlaybackTesting.h"

namespace {

using namespace wavtest;

// Length in frames. A stereo render therefore holds 2 * 6000 = 12000 16-bit values, and kLength
// itself is half that count, which the last check of the test uses as its threshold.
constexpr int32_t kLength = 6000;

// Builds the scene, drives the mixer by synthetic mouse events and reads renders back as plain
// samples. Each Render goes through the same file and returns its own copy, so several results can
// be compared in one test.
class MixerRenderTest : public MixerStoreFixture {
protected:
    void SetUp() override
    {
        // The driver is shut down before the virtual devices are reset, then started with virtual
        // devices alone, all ahead of the base fixture's own set-up.
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        MixerStoreFixture::SetUp();
        SetOpenMixerWindowQuery(&ShownMixerWindow); // as the program wires it
        SetDriverMessageHandler(&Handle, nullptr);
        enginetest::ResetPlaybackState();
        Settings.BufferNumber = 4;
        Settings.StudioBuffer = 1000;
        Settings.PlayDevice = 0;
        // The renders are compared sample for sample, so no dither may be mixed into them.
        Settings.DitherFlags = DITHER_NONE;
        Settings.Flags &= ~(FLAG_PROFILING | FLAG_UNBUFFERED_PLAYBACK | FLAG_LIVE_INPUT | 0x3u);
        VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
        VirtualWaveOutConfig(0).capture = true;
        InitSkinPath(ZUB_SOURCE_DIR "/resources/bitmaps/");
    }
    void TearDown() override
    {
        if (OpenMixerWindow())
            OpenMixerWindow()->close();
        QApplication::processEvents();
        // processEvents does not deliver deferred deletes when called outside an event loop, so
        // they are sent explicitly. A window waiting for deletion is gone before the fixture's
        // teardown and the release of the skin bitmaps.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetPlayActive(0);
        CloseAllAOU();
        ClearPlayEvents();
        // The globals let go of the test's VIP before the base fixture tears down.
        CurrentProjekt = nullptr;
        CurrentMixMaster = &NoProjectMixMaster;
        MixerStoreFixture::TearDown();
        SetOpenMixerWindowQuery(nullptr);
        FreeSkinBitmaps();
        DriverShutdown();
        // Messages left over from the shutdown are pumped while the handler is still set; it is
        // detached only afterwards.
        PumpDriverMessages();
        SetDriverMessageHandler(nullptr, nullptr);
        ResetVirtualDevices();
    }
    static void Handle(const DriverMessage& m, void*) { DispatchOutputMessage(m); }

    ProjektInfo* Source()
    {
        Bytes data;
        // A xorshift generator with a fixed start gives the same noise on every run. The start
        // must not be 0, because that state would stay 0 for ever.
        uint32_t x = 2463534242u;
        for (int32_t i = 0; i < 2 * kLength; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // The remainder is 0 to 16000, so the values run from -8000 to 8000, which leaves
            // headroom below 16-bit full scale. Left and right take turns in the stream.
            data.Le16(uint16_t(int32_t(x % 16001u) - 8000));
        }
        const std::string path = Put("noise.wav", PcmWav(2, 44100, 16, data).b);
        return OpenWaveProjekt(path.c_str(), 0, 32, 1, nullptr);
    }
    // A VIP of two stereo tracks, the first playing the source from its start.
    ProjektInfo* SceneVip(ProjektInfo* source)
    {
        NewProjektInfo r{};
        r.np_Length = kLength;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM | MEM_STEREO;
        r.np_Count = 2;
        r.np_Name = "Scene.VIP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_VIP;
        r.np_SampleRate = 44100;
        r.np_Template = 9;
        r.np_FirstFlaggedTrack = 1000;
        ProjektInfo* vip = CreateProjekt(&r);
        if (!vip)
            return nullptr;
        vip->pi_Length = kLength;
        SampleInfo* t = GetVipTrack(vip, 0);
        PlayListEntry* e = CreatePlayListEntry(__FILE__, __LINE__);
        // Each entry takes its own lock on the source's sample, since both VIPs of the test play
        // the same source.
        e->pl_Sample = LockSample(GetProjektSample(source, 0));
        e->pl_Projekt = source;
        e->pl_SrcStart = 0;
        e->pl_SrcEnd = kLength;
        e->pl_Start = 0;
        e->pl_End = kLength;
        e->pl_Volume = 65535;
        AddTail(&t->si_Objects, ToNode(e));
        // AddTail is given just the list and the node, so the track's object count is raised by
        // hand to match.
        ++t->si_ObjectCount;
        return vip;
    }
    std::vector<int16_t> Render(ProjektInfo* vip)
    {
        LoadProjectMixer(vip);
        // Cleared after the project's mixer is loaded, on the master that is current then, so that
        // the strip's settings are not masked by these master effects.
        CurrentMixMaster->mm_Flags &= ~(MM_LIMITER | MM_MULTIBAND | MM_ENHANCER | MM_DEHISSER);
        const std::string path = (dir / "bounce.wav").string();
        EXPECT_EQ(WriteProjectAsWave(vip, path.c_str(), kLength), 1);
        const std::vector<uint8_t> bytes = ReadFile(path);
        // Skips a 44-byte header: 24044 bytes give 12000 values. The size test keeps the unsigned
        // subtraction from wrapping on a short or empty file, which yields an empty vector
        // instead.
        std::vector<int16_t> out(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
        if (!out.empty())
            std::memcpy(out.data(), bytes.data() + 44, out.size() * 2);
        return out;
    }
    void Drag(QWidget* w, QPoint from, QPoint to)
    {
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // Multiplying before dividing makes the sixth step land exactly on the target. A drag of
        // 25 pixels passes 4, 8, 13, 17, 21 and 25, as QPoint rounds each quotient.
        for (int k = 1; k <= 6; ++k)
            send(QEvent::MouseMove, from + (to - from) * k / 6, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
};

TEST_F(MixerRenderTest, MovedStripSoundsAsItsRecordsSay)
{
    ProjektInfo* source = Source();
    ASSERT_NE(source, nullptr);
    ProjektInfo* moved = SceneVip(source);
    ProjektInfo* direct = SceneVip(source);
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(direct, nullptr);
    // The baseline is taken from the same VIP before its controls move.
    const std::vector<int16_t> untouched = Render(moved);
    ASSERT_EQ(untouched.size(), size_t(2 * kLength));

    AttachMixerWindow(moved);
    ToggleMixerWindow(moved, nullptr);
    MixerWindowWidget* window = OpenMixerWindow();
    ASSERT_NE(window, nullptr);
    MakeMixerCurrent(moved);
    SCtrl* root = &GetMixerRoot(moved)->mr_Ctrl;
    SCtrl* fader = FindSCtrl(root, ID_FADER, 0, 0);
    SCtrl* pan = FindSCtrl(root, ID_PAN, 0, 0);
    SCtrl* eq = FindSCtrl(root, ID_EQ, 0, 1);
    const QPoint grip(fader->sc_Left + 8, fader->sc_Top + 30);
    // Widget y grows downwards, so this pulls the fader down; the volume check below expects less
    // than 32767.
    Drag(window, grip, grip + QPoint(0, 25));
    const QPoint panCentre(pan->sc_Left + pan->sc_CentreX, pan->sc_Top + pan->sc_CentreY);
    Drag(window, panCentre, panCentre + QPoint(-30, -30));
    const QPoint eqCentre(eq->sc_Left + eq->sc_CentreX, eq->sc_Top + eq->sc_CentreY);
    Drag(window, eqCentre, eqCentre + QPoint(30, -30));

    // The records hold what the value laws give for the controls' positions.
    SampleInfo* t = GetVipTrack(moved, 0);
    EXPECT_EQ(t->si_Volume, GainToVolumeWord(FaderStepToGain(FaderStepOf(float(fader->sc_Value)))));
    EXPECT_LT(t->si_Volume, 32767);
    // The pan law maps 0 to -32768 and 1 to 32767. The centre, 0.5, gives -0.5, which the cast
    // truncates to 0, so a pan that never moved would fail the next check.
    EXPECT_EQ(t->si_Pan, int32_t(double(float(pan->sc_Value)) * 65535.0 - 32768.0));
    EXPECT_NE(t->si_Pan, 0);
    // The EQ law spans -20 to 20 with 0 at the middle: a knob at 0.75 gives (150 - 100) * 0.2 =
    // 10.
    EXPECT_FLOAT_EQ(t->si_MixTrack->mt_Eq.eq_Band[1].eb_Level, float((double(float(eq->sc_Value)) * 200.0 - 100.0) * 0.2));
    EXPECT_GT(t->si_MixTrack->mt_Eq.eq_Band[1].eb_Level, 0.0f);
    const std::vector<int16_t> mixed = Render(moved);

    // The second VIP gets the same records without the mixer.
    SampleInfo* d = GetVipTrack(direct, 0);
    d->si_Volume = t->si_Volume;
    d->si_Pan = t->si_Pan;
    d->si_MixTrack->mt_Eq.eq_Band[1].eb_Level = t->si_MixTrack->mt_Eq.eq_Band[1].eb_Level;
    // The level was written straight into the record, so the bands are set up again for the 44100
    // Hz rate before rendering.
    SetupTrackEqBands(d->si_MixTrack, 44100.0);
    const std::vector<int16_t> expected = Render(direct);

    ASSERT_EQ(mixed.size(), expected.size());
    EXPECT_EQ(mixed, expected);
    // Equality alone would also hold if neither render reacted to the records. More than 6000 of
    // the 12000 values must therefore differ from the baseline.
    int differing = 0;
    for (size_t k = 0; k < mixed.size(); ++k)
        differing += mixed[k] != untouched[k];
    EXPECT_GT(differing, kLength);
}

} // namespace
