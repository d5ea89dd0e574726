// The plug-in chain dialog and property window driven offscreen: a plug-in inserted in the
// offline dialog, its gain set in its property window, and OK applying exactly that to the
// range; a real-time chain window left empty removes its chain; the slot menu's entries, check
// mark and choices.
#include "effects/ui/PlugInDialog.h"

#include "effects/EffectLauncher.h"
#include "effects/PlugInChains.h"
#include "effects/PlugInOffline.h"
#include "effects/tests/EffectFixture.h"
#include "effects/ui/EffectCommands.h"
#include "edit/testing/PlugInVipFixture.h"
#include "engine/mix/MixRecords.h"
#include "platform/ui/Help.h"
#include "engine/play/PlayControl.h"
#include "engine/plugins/PlugInChain.h"
#include "engine/mix/Render.h"
#include "platform/Lv2Host.h"
#include "platform/StringTable.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/Lookup.h"
#include "store/MixTypes.h"
#include "store/OpenFiles.h"
#include "store/ProjektFile.h"
#include "store/ProjektParticipants.h"
#include "store/Settings.h"
#include "store/testing/WavTestFiles.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The float wave files lv2apply reads and writes: 44.1 kHz, interleaved.
using wavtest::ReadFloatWav;
using wavtest::WriteFloatWav;

const char* const kAmp = "http://plugin.org.uk/swh-plugins/amp";

int32_t NumberOf(const char* uri)
{
    for (int32_t n = 1; n < GetPlugInCount(); ++n)
        if (GetPlugInUri(n) == uri)
            return n;
    return 0;
}

// Records the titles of the windows Qt blocks behind a modal one.
class BlockedWindows : public QObject {
public:
    BlockedWindows() { qApp->installEventFilter(this); }
    ~BlockedWindows() override { qApp->removeEventFilter(this); }
    bool Saw(const QString& title) const { return titles.contains(title); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::WindowBlocked)
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow())
                titles << w->windowTitle();
        return false;
    }

private:
    QStringList titles;
};

class PlugInDialogTest : public EffectFixture {
protected:
    static void SetUpTestSuite() { StartPlugInHost(); }
    static void TearDownTestSuite() { StopPlugInHost(); }
    void SetUp() override
    {
        EffectFixture::SetUp();
        checkedMemTypes.clear();
        if (NumberOf(kAmp) == 0)
            GTEST_SKIP() << "the swh LV2 set is not installed";
    }
    void TearDown() override
    {
        FreeChainSnapshot(&DxHost.LastOffline);
        DestroyEffectChain(&DxOfflineChain, 0);
        // Closed property windows go with deleteLater, which processEvents does not carry out:
        // they are deleted here, so no later test finds them open or blocked by its dialog.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EffectFixture::TearDown();
    }
};

TEST_F(PlugInDialogTest, AGainSetInThePropertyWindowIsWhatOkAppliesToTheRange)
{
    ProjektInfo* p = Make("Float.RAP", Layout::Mono, 30000, 32);
    ASSERT_NE(p, nullptr);
    Model m{Channel(30000)};
    for (int32_t i = 0; i < 30000; ++i)
        m[0][i] = 0.5f * std::sin(0.01f * i);
    Write(p, m);
    SetRange(p, 1000, 21000);
    bool sawWindow = false, dragged = false;
    // The property window must take the mouse while the chain dialog runs modally: Qt tells a
    // window it blocks with a WindowBlocked event.
    BlockedWindows blocked;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDxPlugInDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        dlg->InsertInstalled(NumberOf(kAmp) - 1);
        DxChainFilter* f = ChainPlugIn(dlg->Chain(), 0);
        auto* prop = f ? dynamic_cast<CDxFilterPropDialog*>(f->cf_PropertyWindow) : nullptr;
        sawWindow = prop && prop->isVisible() && prop->windowTitle() == "Simple amplifier";
        if (prop) {
            auto* slider = qobject_cast<QAbstractSlider*>(prop->GetDlgItem(IDC_DXPROP_FIRST + 1));
            // The knob dragged with the mouse stays where it is dropped, and the value follows.
            const int before = slider->value();
            const QPoint knob(slider->width() / 2, slider->height() / 2);
            QTest::mousePress(slider, Qt::LeftButton, {}, knob);
            QTest::mouseMove(slider, knob + QPoint(20, 0));
            QTest::mouseRelease(slider, Qt::LeftButton, {}, knob + QPoint(20, 0));
            dragged = slider->value() > before;
            // The slider as the user moves it: -6 dB on the -70..70 scale is step 457 of 1000.
            slider->setValue(457);
            prop->OnHScroll(0, 457, slider);
        }
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
        return true;
    }});
    ASSERT_EQ(ApplyFunction(p, EFFECT_PLUGINS), 1);
    EXPECT_TRUE(sawWindow);
    EXPECT_FALSE(blocked.Saw("Simple amplifier"));
    EXPECT_TRUE(dragged);
    ASSERT_NE(DxOfflineChain, nullptr);
    const float applied = Lv2ControlValues(ChainPlugIn(DxOfflineChain, 0)->cf_Instance[0])[0];
    EXPECT_NEAR(applied, -70.0f + 140.0f * 0.457f, 1e-4);
    const double g = std::pow(10.0, applied * 0.05);
    const Model after = Read(p);
    for (int32_t i = 0; i < 30000; i += 37) {
        const double want = i >= 1000 && i < 21000 ? m[0][i] * g : m[0][i];
        ASSERT_NEAR(after[0][i], want, 1e-6) << i;
    }
    // The next opening offers the chain the dialog was left with.
    ASSERT_NE(DxHost.LastOffline, nullptr);
    int32_t offered = 0;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDxPlugInDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        offered = dlg->GetListBox(IDC_DX_ACTIVE)->count();
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDCANCEL)), &QAbstractButton::click);
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_PLUGINS), 0);
    EXPECT_EQ(offered, 1);
}

// The offline dialog used from the keyboard wherever keys act in it: the gain paged down on its
// slider, the plug-in muted and played again with M in the chain list, Return for OK; and
// Escape for Abbruch, which leaves the range alone.
TEST_F(PlugInDialogTest, TypedKeysSetTheGainToggleMuteAndReturnApplies)
{
    ProjektInfo* p = Make("Keys.RAP", Layout::Mono, 20000, 32);
    ASSERT_NE(p, nullptr);
    Model m{Channel(20000)};
    for (int32_t i = 0; i < 20000; ++i)
        m[0][i] = 0.6f * std::sin(0.017f * i);
    Write(p, m);
    SetRange(p, 500, 15500);
    QStringList shown;
    int sliderAfter = -1;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDxPlugInDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        // Inserting is a double click: no key inserts a plug-in.
        QListWidget* installed = dlg->GetListBox(IDC_DX_INSTALLED);
        const auto found = installed->findItems("Simple amplifier", Qt::MatchExactly);
        if (found.isEmpty())
            return true;
        installed->scrollToItem(found[0]);
        const QPoint at = installed->visualItemRect(found[0]).center();
        QTest::mouseClick(installed->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(installed->viewport(), Qt::LeftButton, {}, at);
        DxChainFilter* f = ChainPlugIn(dlg->Chain(), 0);
        auto* prop = f ? dynamic_cast<CDxFilterPropDialog*>(f->cf_PropertyWindow) : nullptr;
        if (prop) {
            auto* slider = prop->GetDlgItem(IDC_DXPROP_FIRST + 1);
            for (int k = 0; k < 3; ++k)
                QTest::keyClick(slider, Qt::Key_PageDown);
            QTest::keyClick(slider, Qt::Key_Left);
            sliderAfter = qobject_cast<QAbstractSlider*>(slider)->value();
        }
        QListWidget* active = dlg->GetListBox(IDC_DX_ACTIVE);
        for (int k = 0; k < 2 && active->count() == 1; ++k) {
            QTest::keyClick(active, Qt::Key_M);
            shown << active->item(0)->text();
        }
        QTimer::singleShot(0, active, [active] { QTest::keyClick(active, Qt::Key_Return); });
        return true;
    }});
    ASSERT_EQ(ApplyFunction(p, EFFECT_PLUGINS), 1);
    // Three pages of 10 and one step down from the middle: step 469 of 1000 on -70..70 dB.
    EXPECT_EQ(sliderAfter, 469);
    EXPECT_EQ(shown, QStringList({"M Simple amplifier", "    Simple amplifier"}));
    const double g = std::pow(10.0, (-70.0 + 140.0 * 0.469) / 20.0);
    Model after = Read(p);
    for (int32_t i = 0; i < 20000; i += 23) {
        const double want = i >= 500 && i < 15500 ? m[0][i] * g : m[0][i];
        ASSERT_NEAR(after[0][i], want, 1e-5) << i;
    }

    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDxPlugInDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        QListWidget* active = dlg->GetListBox(IDC_DX_ACTIVE);
        QTimer::singleShot(0, active, [active] { QTest::keyClick(active, Qt::Key_Escape); });
        return true;
    }});
    EXPECT_EQ(ApplyFunction(p, EFFECT_PLUGINS), 0);
    const Model again = Read(p);
    EXPECT_EQ(again, after);
}

// "Vorschau" in the offline dialog renders the first seconds of the range through the chain
// into "Preview" and plays it: no message box, and the preview holds the amplified range.
TEST_F(PlugInDialogTest, PreviewRendersTheRangeThroughTheChainWithoutABox)
{
    // A WAV opened in place, as a user opens one.
    constexpr int32_t kFrames = 60000;
    wavtest::Bytes data;
    for (int32_t i = 0; i < kFrames; ++i)
        data.Le16(uint16_t(int16_t(std::lround(8000.0 * std::sin(0.01 * i)))))
            .Le16(uint16_t(int16_t(std::lround(-6000.0 * std::sin(0.017 * i)))));
    const std::string path = Put("Preview.wav", wavtest::PcmWav(2, 44100, 16, data));
    ProjektInfo* p = OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr);
    const Model m = Read(p);
    SetRange(p, 5000, 55000);
    Settings.PreViewTime = 1;
    ProjektInfo* preview = nullptr;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDxPlugInDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        dlg->InsertInstalled(NumberOf(kAmp) - 1);
        // A mono plug-in on a stereo chain: one instance per channel.
        DxChainFilter* f = ChainPlugIn(dlg->Chain(), 0);
        for (int32_t k = 0; k < f->cf_Instances; ++k)
            Lv2ControlValues(f->cf_Instance[k])[0] = -6.0f;
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_DX_PREVIEW))->click();
        preview = FindPreviewProjekt();
        StopPlay();
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDCANCEL)), &QAbstractButton::click);
        return true;
    }});
    ApplyFunction(p, EFFECT_PLUGINS);
    EXPECT_TRUE(ui.BoxTexts().empty()) << ::testing::PrintToString(ui.BoxTexts());
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(preview->pi_Length, 44100);
    const Model heard = Read(preview);
    ASSERT_EQ(heard.size(), m.size());
    const double g = std::pow(10.0, -6.0 / 20.0);
    for (size_t r = 0; r < m.size(); ++r) {
        const size_t perFrame = m[r].size() / kFrames;
        ASSERT_EQ(heard[r].size(), 44100 * perFrame);
        for (size_t v = 0; v < heard[r].size(); v += 11)
            ASSERT_NEAR(heard[r][v], m[r][5000 * perFrame + v] * g, 1.5) << "record " << r << " value " << v;
    }
    EXPECT_EQ(Read(p), m) << "the source stays as it was";
}

// Runs the offline chain of one plug-in with control `symbol` at `value` over [from, to) of p.
void ApplyOne(ProjektInfo* p, const char* uri, const char* symbol, float value, int32_t from, int32_t to)
{
    BeginOfflineEdit(p);
    ASSERT_EQ(InsertPlugIn(DxOfflineChain, -1, NumberOf(uri) - 1), 0);
    Lv2Instance* inst = ChainPlugIn(DxOfflineChain, 0)->cf_Instance[0];
    const auto& controls = Lv2InstanceDesc(inst).Controls;
    for (size_t k = 0; k < controls.size(); ++k)
        if (symbol && controls[k].Symbol == symbol)
            Lv2ControlValues(inst)[k] = value;
    ASSERT_EQ(DxProcessRange(p, from, to, from), 1);
}

// What lv2apply makes of the mono or stereo frames with one control set; empty when it fails.
std::vector<float> Lv2Apply(const std::string& dir, const char* uri, const std::vector<float>& in, int channels,
                            const char* symbol, float value)
{
    WriteFloatWav(dir + "/apply_in.wav", in, channels);
    std::string cmd = "lv2apply -i " + dir + "/apply_in.wav -o " + dir + "/apply_out.wav";
    if (symbol)
        cmd += std::string(" -c ") + symbol + " " + std::to_string(value);
    cmd += std::string(" ") + uri + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return {};
    return ReadFloatWav(dir + "/apply_out.wav");
}

// LV2 gives the low-pass's cut-off bounds as fractions of the rate: the property window, the
// stored values and the plug-in take frequencies, so 1000 Hz filters as lv2apply does at 1000.
// A value stored while the bounds were taken unscaled (a fraction) comes back as its frequency.
TEST_F(PlugInDialogTest, ControlsGivenInFractionsOfTheRateAreFrequencies)
{
    const char* uri = "http://plugin.org.uk/swh-plugins/lowpass_iir";
    if (NumberOf(uri) == 0)
        GTEST_SKIP() << "the swh low-pass is not installed";
    Lv2Instance* inst = Lv2Instantiate(uri, 44100);
    ASSERT_NE(inst, nullptr);
    const Lv2ControlPort& cutoff = Lv2InstanceDesc(inst).Controls[0];
    EXPECT_TRUE(cutoff.SampleRate);
    EXPECT_NEAR(cutoff.Min, 4.41f, 1e-3f);
    EXPECT_NEAR(cutoff.Max, 19845.0f, 0.1f);
    EXPECT_NEAR(Lv2ControlValues(inst)[0], 0.337525f * 44100.0f, 0.5f);
    Lv2ControlValues(inst)[0] = 0.1f;
    std::vector<uint8_t> old = Lv2SaveState(inst);
    Lv2ControlValues(inst)[0] = 2000.0f;
    ASSERT_TRUE(Lv2LoadState(inst, old.data(), old.size()));
    EXPECT_NEAR(Lv2ControlValues(inst)[0], 4410.0f, 0.01f);
    Lv2ControlValues(inst)[0] = 300.0f;
    old = Lv2SaveState(inst);
    ASSERT_TRUE(Lv2LoadState(inst, old.data(), old.size()));
    EXPECT_FLOAT_EQ(Lv2ControlValues(inst)[0], 300.0f) << "a frequency stays as it is";
    Lv2FreeInstance(inst);

    if (std::system("command -v lv2apply >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "lv2apply (lilv-utils) is not installed";
    constexpr int32_t kFrames = 20000;
    ProjektInfo* p = Make("Lowpass.RAP", Layout::Mono, kFrames, 32);
    ASSERT_NE(p, nullptr);
    Model m{Channel(kFrames)};
    for (int32_t i = 0; i < kFrames; ++i)
        m[0][i] = 0.3f * std::sin(2.0f * 3.14159265f * 200.0f * i / 44100.0f) +
                  0.3f * std::sin(2.0f * 3.14159265f * 8000.0f * i / 44100.0f);
    Write(p, m);
    ApplyOne(p, uri, "cutoff", 1000.0f, 0, kFrames);
    const std::vector<float> want = Lv2Apply(folder, uri, m[0], 1, "cutoff", 1000.0f);
    ASSERT_EQ(want.size(), size_t(kFrames));
    const Model got = Read(p);
    double tone = 0.0;
    for (int32_t i = 0; i < kFrames; ++i) {
        ASSERT_NEAR(got[0][i], want[size_t(i)], 1e-4) << i;
        tone = std::max(tone, std::fabs(double(got[0][i])));
    }
    EXPECT_GT(tone, 0.2) << "200 Hz passes a 1000 Hz low-pass";
}

// A plug-in that reports a delay (the look-ahead limiter, 5 ms) comes out of an offline apply on
// the original's time: the result is lv2apply's output moved back by the reported frames.
TEST_F(PlugInDialogTest, TheDelayAPlugInReportsIsTakenOutOfAnApply)
{
    const char* uri = "http://plugin.org.uk/swh-plugins/fastLookaheadLimiter";
    if (NumberOf(uri) == 0)
        GTEST_SKIP() << "the swh look-ahead limiter is not installed";
    if (std::system("command -v lv2apply >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "lv2apply (lilv-utils) is not installed";
    constexpr int32_t kFrames = 20000, kDelay = 220;  // 0.005 s at 44.1 kHz
    ProjektInfo* p = Make("Limit.RAP", Layout::TwoRecords, kFrames, 32);
    ASSERT_NE(p, nullptr);
    Model m{Channel(kFrames), Channel(kFrames)};
    std::vector<float> in(size_t(kFrames) * 2);
    for (int32_t i = 0; i < kFrames; ++i) {
        m[0][i] = 0.1f * std::sin(0.013f * i);
        m[1][i] = 0.1f * std::sin(0.029f * i);
        in[2 * size_t(i)] = m[0][i];
        in[2 * size_t(i) + 1] = m[1][i];
    }
    Write(p, m);
    ApplyOne(p, uri, nullptr, 0.0f, 0, kFrames);
    EXPECT_EQ(ChainLatency(DxOfflineChain), kDelay);
    const std::vector<float> late = Lv2Apply(folder, uri, in, 2, nullptr, 0.0f);
    ASSERT_EQ(late.size(), in.size());
    const Model got = Read(p);
    for (int32_t i = 0; i + kDelay < kFrames; i += 7)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_NEAR(got[ch][i], late[2 * size_t(i + kDelay) + ch], 1e-4) << "channel " << ch << " frame " << i;
}

// Plug-ins that keep state from frame to frame (a compressor's envelope, delay lines, a
// resonant filter, a low-pass into a compressor) come out of an offline apply exactly as
// lv2apply gives them from a fresh instance: asking the chain for its delay does not run the
// instances that then process the range.
TEST_F(PlugInDialogTest, StatefulPlugInsApplyAsAFreshInstanceDoes)
{
    if (std::system("command -v lv2apply >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "lv2apply (lilv-utils) is not installed";
    using Controls = std::vector<std::pair<const char*, float>>;
    struct Stage {
        const char* uri;
        Controls controls;
    };
    struct Case {
        const char* what;
        std::vector<Stage> chain;
    };
    const char* const sc4 = "http://plugin.org.uk/swh-plugins/sc4";
    const Case cases[] = {
        {"swh sc4", {{sc4, {{"threshold", -20.0f}, {"ratio", 4.0f}, {"attack", 5.0f}}}}},
        {"mda Stereo", {{"http://drobilla.net/plugins/mda/Stereo", {}}}},
        {"mda RezFilter", {{"http://drobilla.net/plugins/mda/RezFilter", {}}}},
        {"mda Delay", {{"http://drobilla.net/plugins/mda/Delay", {{"l_delay", 0.01f}, {"r_delay", 0.02f}}}}},
        {"low-pass into sc4",
         {{"http://plugin.org.uk/swh-plugins/lowpass_iir", {{"cutoff", 3000.0f}}},
          {sc4, {{"threshold", -20.0f}, {"ratio", 4.0f}}}}},
    };
    constexpr int32_t kFrames = 12000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool installed = true;
        for (const Stage& st : c.chain)
            installed = installed && NumberOf(st.uri) != 0;
        if (!installed)
            continue;
        ProjektInfo* p = Make("State.RAP", Layout::TwoRecords, kFrames, 32);
        ASSERT_NE(p, nullptr);
        Model m{Channel(kFrames), Channel(kFrames)};
        std::vector<float> in(size_t(kFrames) * 2);
        for (int32_t i = 0; i < kFrames; ++i) {
            // Loud from the first frame, then quieter, so envelopes and delay lines all have work.
            const float level = i < 4000 ? 0.6f : 0.15f;
            m[0][i] = level * std::sin(0.031f * i);
            m[1][i] = level * std::sin(0.017f * i + 0.4f);
            in[2 * size_t(i)] = m[0][i];
            in[2 * size_t(i) + 1] = m[1][i];
        }
        Write(p, m);
        BeginOfflineEdit(p);
        for (size_t k = 0; k < c.chain.size(); ++k) {
            ASSERT_EQ(InsertPlugIn(DxOfflineChain, int32_t(k) - 1, NumberOf(c.chain[k].uri) - 1), 0);
            // A mono plug-in has an instance per channel: each takes the controls.
            DxChainFilter* f = ChainPlugIn(DxOfflineChain, int32_t(k));
            for (int32_t n = 0; n < f->cf_Instances; ++n) {
                Lv2Instance* inst = f->cf_Instance[n];
                const auto& ports = Lv2InstanceDesc(inst).Controls;
                for (size_t j = 0; j < ports.size(); ++j)
                    for (const auto& [symbol, value] : c.chain[k].controls)
                        if (ports[j].Symbol == symbol)
                            Lv2ControlValues(inst)[j] = value;
            }
        }
        ASSERT_EQ(DxProcessRange(p, 0, kFrames, 0), 1);
        // lv2apply, one plug-in after the other; a mono plug-in on each channel alone, as the
        // chain gives it one instance a channel.
        std::vector<float> want = in;
        for (size_t k = 0; k < c.chain.size(); ++k) {
            const Stage& st = c.chain[k];
            const int32_t ins = Lv2InstanceDesc(ChainPlugIn(DxOfflineChain, int32_t(k))->cf_Instance[0]).AudioIns;
            auto apply = [&](const std::vector<float>& v, int channels) {
                WriteFloatWav(folder + "/state_in.wav", v, channels);
                std::string cmd = "lv2apply -i " + folder + "/state_in.wav -o " + folder + "/state_out.wav";
                for (const auto& [symbol, value] : st.controls)
                    cmd += std::string(" -c ") + symbol + " " + std::to_string(value);
                cmd += std::string(" ") + st.uri + " >/dev/null 2>&1";
                EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
                std::vector<float> out = ReadFloatWav(folder + "/state_out.wav");
                out.resize(v.size());
                return out;
            };
            if (ins == 2) {
                want = apply(want, 2);
                continue;
            }
            for (int ch = 0; ch < 2; ++ch) {
                std::vector<float> lane(static_cast<size_t>(kFrames), 0.0f);
                for (int32_t i = 0; i < kFrames; ++i)
                    lane[size_t(i)] = want[2 * size_t(i) + ch];
                lane = apply(lane, 1);
                for (int32_t i = 0; i < kFrames; ++i)
                    want[2 * size_t(i) + ch] = lane[size_t(i)];
            }
        }
        const Model got = Read(p);
        double moved = 0.0;
        for (int32_t i = 0; i < kFrames; ++i)
            for (int ch = 0; ch < 2; ++ch) {
                ASSERT_NEAR(got[ch][i], want[2 * size_t(i) + ch], 1e-4) << "channel " << ch << " frame " << i;
                moved = std::max(moved, std::fabs(double(got[ch][i]) - m[ch][i]));
            }
        EXPECT_GT(moved, 0.01) << "the plug-in changed the range";
        DeleteProjekt(p);
    }
}

// The chain dialog used with the mouse only, as a user does it: the plug-in inserted by a double
// click in the installed list, its Output knob dragged to the left end in the property window
// that opens, OK clicked. The range must come out as the plug-in gives it at Output 0.
struct MouseCase {
    const char* uri;
    const char* name;
    // lv2apply runs a plug-in one frame per call. MDA Degrade clears its filter state after every
    // run whose output stays under 1e-10, so it gives silence there for any setting and cannot
    // serve as its reference: its reference is a bare instance run in the offline blocks instead.
    bool lv2apply;
};

class PlugInMouseTest : public PlugInDialogTest, public ::testing::WithParamInterface<MouseCase> {};

// The stereo range through the plug-in with one control set, interleaved.
std::vector<float> Reference(const MouseCase& c, const Model& m, int32_t from, int32_t to, const char* symbol,
                             float value, const std::string& dir)
{
    const int32_t frames = to - from;
    std::vector<float> v(static_cast<size_t>(frames) * 2);
    for (int32_t j = 0; j < frames; ++j)
        for (int ch = 0; ch < 2; ++ch)
            v[2 * static_cast<size_t>(j) + ch] = m[ch][from + j];
    if (c.lv2apply) {
        WriteFloatWav(dir + "/mouse_in.wav", v, 2);
        const std::string cmd = "lv2apply -i " + dir + "/mouse_in.wav -o " + dir + "/mouse_out.wav -c " + symbol +
                                " " + std::to_string(value) + " " + c.uri + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0)
            return {};
        return ReadFloatWav(dir + "/mouse_out.wav");
    }
    Lv2Instance* inst = Lv2Instantiate(c.uri, 44100);
    if (!inst)
        return {};
    const auto& controls = Lv2InstanceDesc(inst).Controls;
    for (size_t k = 0; k < controls.size(); ++k)
        if (controls[k].Symbol == symbol)
            Lv2ControlValues(inst)[k] = value;
    std::vector<float> in[2], out[2];
    for (int32_t at = 0; at < frames; at += kDxBlockFrames) {
        const int32_t n = std::min(kDxBlockFrames, frames - at);
        for (int ch = 0; ch < 2; ++ch) {
            in[ch].assign(m[ch].begin() + from + at, m[ch].begin() + from + at + n);
            out[ch].assign(n, 0.0f);
        }
        const float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        Lv2Run(inst, ins, outs, static_cast<uint32_t>(n));
        for (int32_t j = 0; j < n; ++j)
            for (int ch = 0; ch < 2; ++ch)
                v[2 * static_cast<size_t>(at + j) + ch] = out[ch][j];
    }
    Lv2FreeInstance(inst);
    return v;
}

TEST_P(PlugInMouseTest, OutputDraggedToZeroWithTheMouseIsWhatOkApplies)
{
    const MouseCase c = GetParam();
    if (NumberOf(c.uri) == 0)
        GTEST_SKIP() << c.name << " is not installed";
    if (c.lv2apply && std::system("command -v lv2apply >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "lv2apply (lilv-utils) is not installed";
    constexpr int32_t kFrames = 40000, kLeft = 2000, kRight = 31000;
    ProjektInfo* p = Make("Mouse.RAP", Layout::TwoRecords, kFrames, 32);
    ASSERT_NE(p, nullptr);
    Model m{Channel(kFrames), Channel(kFrames)};
    for (int32_t i = 0; i < kFrames; ++i) {
        m[0][i] = 0.5f * std::sin(0.013f * i) + 0.2f * std::sin(0.29f * i);
        m[1][i] = 0.4f * std::sin(0.021f * i + 1.0f);
    }
    Write(p, m);
    SetRange(p, kLeft, kRight);

    int outputRow = -1;
    int sliderAfter = -1;
    float portAfter = -1.0f;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CDxPlugInDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        QListWidget* installed = dlg->GetListBox(IDC_DX_INSTALLED);
        const auto found = installed->findItems(QString::fromUtf8(c.name), Qt::MatchExactly);
        if (found.isEmpty())
            return true;
        installed->scrollToItem(found[0]);
        const QPoint at = installed->visualItemRect(found[0]).center();
        QTest::mouseClick(installed->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(installed->viewport(), Qt::LeftButton, {}, at);
        DxChainFilter* f = ChainPlugIn(dlg->Chain(), 0);
        auto* prop = f ? dynamic_cast<CDxFilterPropDialog*>(f->cf_PropertyWindow) : nullptr;
        if (prop) {
            const auto& controls = Lv2InstanceDesc(f->cf_Instance[0]).Controls;
            for (size_t k = 0; k < controls.size(); ++k)
                if (controls[k].Symbol == "output")
                    outputRow = static_cast<int>(k);
        }
        if (outputRow >= 0) {
            auto* slider = qobject_cast<QAbstractSlider*>(prop->GetDlgItem(IDC_DXPROP_FIRST + 3 * outputRow + 1));
            // Output starts in the middle, where the knob sits; it is dragged past the left end.
            const QPoint knob(slider->width() / 2, slider->height() / 2);
            QTest::mousePress(slider, Qt::LeftButton, {}, knob);
            for (int x = knob.x() - 10; x > -40; x -= 10)
                QTest::mouseMove(slider, QPoint(x, knob.y()));
            QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(-40, knob.y()));
            sliderAfter = slider->value();
            portAfter = Lv2ControlValues(f->cf_Instance[0])[outputRow];
        }
        auto* ok = dlg->GetDlgItem(IDOK);
        QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
        return true;
    }});
    ASSERT_EQ(ApplyFunction(p, EFFECT_PLUGINS), 1);
    ASSERT_GE(outputRow, 0) << c.name << " was not inserted or has no Output control";
    EXPECT_EQ(sliderAfter, 0);
    EXPECT_EQ(portAfter, 0.0f);

    const std::vector<float> want = Reference(c, m, kLeft, kRight, "output", 0.0f, folder);
    ASSERT_EQ(want.size(), 2u * (kRight - kLeft));
    const Model after = Read(p);
    double energy = 0;
    for (int32_t i = 0; i < kFrames; ++i)
        for (int ch = 0; ch < 2; ++ch) {
            const bool inRange = i >= kLeft && i < kRight;
            const float expect = inRange ? want[2 * static_cast<size_t>(i - kLeft) + ch] : m[ch][i];
            ASSERT_NEAR(after[ch][i], expect, 1e-6) << c.name << " frame " << i << " channel " << ch;
            if (inRange)
                energy += std::fabs(expect);
        }
    EXPECT_GT(energy, 1.0) << "the reference is silent and shows nothing";
}

INSTANTIATE_TEST_SUITE_P(Mda, PlugInMouseTest,
                         ::testing::Values(MouseCase{"http://drobilla.net/plugins/mda/Degrade", "MDA Degrade", false},
                                           MouseCase{"http://drobilla.net/plugins/mda/Overdrive", "MDA Overdrive",
                                                     true}),
                         [](const auto& info) { return std::string(info.param.lv2apply ? "Overdrive" : "Degrade"); });

class PlugInWindowTest : public PlugInVipFixture {
protected:
    void TearDown() override
    {
        if (vip)
            DestroyProjectChains(vip);
        // Closed property windows go with deleteLater, which processEvents does not carry out:
        // they are deleted here, so no later test finds them open or blocked by its dialog.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PlugInVipFixture::TearDown();
    }
    MixTrack* FirstTrack() { return ListFirst<SampleInfo>(&vip->pi_Samples)->si_MixTrack; }
};

TEST_F(PlugInWindowTest, AnEmptyChainWindowLeftWithOkRemovesTheChainAndItsSwitch)
{
    MixTrack* t = FirstTrack();
    t->mt_Flags |= MT_CHAIN_ON;
    ShowChainProperties(&t->mt_Chain, DX_OWNER_TRACK, vip);
    ASSERT_NE(t->mt_Chain, nullptr);
    auto* dlg = dynamic_cast<CDxPlugInDialog*>(t->mt_Chain->dc_Window);
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->GetDlgItem(IDC_DX_TEST)->isEnabled());
    EXPECT_GT(dlg->GetListBox(IDC_DX_INSTALLED)->count(), 0);
    dlg->OnOK();
    QApplication::processEvents();
    EXPECT_EQ(t->mt_Chain, nullptr);
    EXPECT_EQ(t->mt_Flags & MT_CHAIN_ON, 0u);
}

// A gain dragged with the mouse in the property window of a plug-in in a real-time chain is
// what the VIP sounds with: the track's chain, and the master's.
struct RealTimeCase {
    const char* name;
    int32_t ownerKind;
};

class PlugInRealTimeTest : public PlugInWindowTest, public ::testing::WithParamInterface<RealTimeCase> {
protected:
    // The VIP's first `frames` frames as 16-bit samples.
    std::vector<int16_t> Render(int32_t frames)
    {
        const std::string path = folder + "render.wav";
        EXPECT_EQ(WriteProjectAsWave(vip, path.c_str(), frames), 1);
        std::ifstream in(path, std::ios::binary);
        std::vector<char> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> out;
        if (all.size() > 44) {
            out.resize((all.size() - 44) / 2);
            std::memcpy(out.data(), all.data() + 44, out.size() * 2);
        }
        return out;
    }
};

TEST_P(PlugInRealTimeTest, AGainDraggedInThePropertyWindowIsWhatTheVipSoundsWith)
{
    constexpr int32_t kFrames = 20000;
    Channel tone(kWaveLength);
    for (int32_t i = 0; i < kWaveLength; ++i)
        tone[i] = std::round(12000.0f * std::sin(0.02f * i));
    EffectFixture::WriteChannel(Source(), tone);
    Object(Track(0), 0, kFrames, 0);
    // The VIP's mixer is the current one, as when its window is active: the master section plays
    // the current master's chain.
    LoadProjectMixer(vip);
    const std::vector<int16_t> dry = Render(kFrames);
    ASSERT_GE(dry.size(), static_cast<size_t>(kFrames));

    DxChain** slot = GetParam().ownerKind == DX_OWNER_MASTER ? &vip->pi_MixMaster->mm_MasterChain
                                                              : &FirstTrack()->mt_Chain;
    if (GetParam().ownerKind == DX_OWNER_MASTER)
        vip->pi_MixMaster->mm_Flags |= MM_CHAIN_ON;
    else
        FirstTrack()->mt_Flags |= MT_CHAIN_ON;
    ShowChainProperties(slot, GetParam().ownerKind, vip);
    auto* dlg = dynamic_cast<CDxPlugInDialog*>((*slot)->dc_Window);
    ASSERT_NE(dlg, nullptr);
    dlg->InsertInstalled(NumberOf(kAmp) - 1);
    DxChainFilter* f = ChainPlugIn(*slot, 0);
    ASSERT_NE(f, nullptr);
    auto* prop = dynamic_cast<CDxFilterPropDialog*>(f->cf_PropertyWindow);
    ASSERT_NE(prop, nullptr);
    auto* slider = qobject_cast<QAbstractSlider*>(prop->GetDlgItem(IDC_DXPROP_FIRST + 1));
    // From 0 dB in the middle some way to the left.
    const QPoint knob(slider->width() / 2, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, knob);
    QTest::mouseMove(slider, knob - QPoint(15, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, knob - QPoint(15, 0));
    ASSERT_LT(slider->value(), 500);
    // Every instance holds what the slider shows (the master's stereo chain runs the mono
    // plug-in twice).
    const float db = -70.0f + 140.0f * slider->value() / 1000.0f;
    ASSERT_EQ(f->cf_Instances, (*slot)->dc_Format.wf_Channels);
    for (int k = 0; k < f->cf_Instances; ++k)
        EXPECT_NEAR(Lv2ControlValues(f->cf_Instance[k])[0], db, 1e-4) << "instance " << k;

    const std::vector<int16_t> wet = Render(kFrames);
    ASSERT_EQ(wet.size(), dry.size());
    const double g = std::pow(10.0, db / 20.0);
    double loud = 0;
    for (size_t i = 0; i < dry.size(); ++i) {
        ASSERT_NEAR(wet[i], dry[i] * g, 2.0 + 1e-3 * std::fabs(dry[i])) << GetParam().name << " sample " << i;
        loud = std::max(loud, std::fabs(static_cast<double>(dry[i])));
    }
    EXPECT_GT(loud, 1000.0) << "the render is silent and shows nothing";
}

INSTANTIATE_TEST_SUITE_P(Slots, PlugInRealTimeTest,
                         ::testing::Values(RealTimeCase{"Track", DX_OWNER_TRACK}, RealTimeCase{"Master", DX_OWNER_MASTER}),
                         [](const auto& info) { return std::string(info.param.name); });

// Help is usable exactly when the program's help book is there (greyed, not a button that does
// nothing, without it), and the other buttons work.
TEST_F(PlugInWindowTest, HelpFollowsTheHelpBookWhileTheOtherButtonsWork)
{
    MixTrack* t = FirstTrack();
    ShowChainProperties(&t->mt_Chain, DX_OWNER_TRACK, vip);
    ASSERT_NE(t->mt_Chain, nullptr);
    auto* dlg = dynamic_cast<CDxPlugInDialog*>(t->mt_Chain->dc_Window);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetDlgItem(IDC_DX_HELP)->isEnabled(), HelpAvailable());
    for (int id : {IDOK, IDCANCEL, IDC_DX_SOLO, IDC_DX_MUTE, IDC_DX_COPY, IDC_DX_DELETE})
        EXPECT_TRUE(dlg->GetDlgItem(id)->isEnabled()) << id;
    dlg->OnOK();
    QApplication::processEvents();
}

TEST_F(PlugInWindowTest, SlotMenuListsColumnsChecksAndReplacesTheChain)
{
    MixTrack* t = FirstTrack();
    QMenu menu;
    BuildPlugInMenu(menu, &t->mt_Chain, DX_OWNER_TRACK, vip, 768);
    const auto actions = menu.actions();
    ASSERT_EQ(actions.size(), GetPlugInCount());
    EXPECT_EQ(actions[0]->text(), "No Effect");
    EXPECT_TRUE(actions[0]->isChecked());
    // 768 / 17 = 45 rows: "No Effect" and 44 plug-ins in the first column.
    if (actions.size() > 46) {
        EXPECT_FALSE(actions[44]->property("menuBarBreak").toBool());
        EXPECT_TRUE(actions[45]->property("menuBarBreak").toBool());
    }

    HandlePlugInMenu(1001u + static_cast<unsigned>(NumberOf(kAmp)));
    ASSERT_NE(t->mt_Chain, nullptr);
    EXPECT_EQ(ChainPlugInCount(t->mt_Chain), 1);
    EXPECT_EQ(t->mt_Chain->dc_MenuValue, NumberOf(kAmp) + 1);
    DxChain* chain = t->mt_Chain;
    // The checked entry again: the same chain, its property window.
    HandlePlugInMenu(1001u + static_cast<unsigned>(NumberOf(kAmp)));
    EXPECT_EQ(t->mt_Chain, chain);
    EXPECT_NE(ChainPlugIn(chain, 0)->cf_PropertyWindow, nullptr);
    HandlePlugInMenu(1001u);
    EXPECT_EQ(t->mt_Chain, nullptr);
}

TEST_F(PlugInWindowTest, ADroppedPlainFileIsNeitherCopiedNorRun)
{
    const std::string file = folder + "plain.txt";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a plug-in", f);
    std::fclose(f);
    EXPECT_EQ(RegisterDroppedPlugIns(file.c_str(), 0), 0);
    EXPECT_TRUE(ui.Events().empty());
}

// A bundle of one plug-in description (its library is never loaded: the lists read only the
// description). HOME points into the test folder, so the user's LV2 folder is the test's own.
class DroppedBundle {
public:
    explicit DroppedBundle(const std::string& folder)
        : m_home(folder + "home"), m_bundle(folder + "drop/zubtest-drop.lv2")
    {
        const char* home = std::getenv("HOME");
        m_savedHome = home ? home : "";
        ::setenv("HOME", m_home.c_str(), 1);
        std::filesystem::create_directories(m_bundle);
        std::ofstream(m_bundle + "/manifest.ttl")
            << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
               "<" << kUri << "> a lv2:Plugin ; lv2:binary <nothing.so> ; rdfs:seeAlso <plugin.ttl> .\n";
        std::ofstream(m_bundle + "/plugin.ttl")
            << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
               "<" << kUri << "> a lv2:Plugin ; doap:name \"Dropped test gain\" ;\n"
               "  lv2:port [ a lv2:AudioPort, lv2:InputPort ; lv2:index 0 ; lv2:symbol \"in\" ; lv2:name \"In\" ] ,\n"
               "           [ a lv2:AudioPort, lv2:OutputPort ; lv2:index 1 ; lv2:symbol \"out\" ; lv2:name \"Out\" ] .\n";
    }
    ~DroppedBundle() { ::setenv("HOME", m_savedHome.c_str(), 1); }
    const std::string& Path() const { return m_bundle; }
    std::string Installed() const { return m_home + "/.lv2/zubtest-drop.lv2"; }
    static constexpr const char* kUri = "urn:zubrano:test:dropped-gain";

private:
    std::string m_home, m_bundle, m_savedHome;
};

TEST_F(PlugInWindowTest, ADroppedBundleIsCopiedAndListedAndAShiftDropTakesItOutAgain)
{
    DroppedBundle bundle(folder);
    ASSERT_EQ(NumberOf(DroppedBundle::kUri), 0);
    // Declined: nothing copied.
    ui.QueueAnswer(2);
    EXPECT_EQ(RegisterDroppedPlugIns(bundle.Path().c_str(), 0), 0);
    EXPECT_FALSE(std::filesystem::exists(bundle.Installed()));
    // A Shift-drop of a bundle that is not in the user's folder asks nothing and does nothing.
    ui.ClearEvents();
    EXPECT_EQ(RegisterDroppedPlugIns(bundle.Path().c_str(), 1), 0);
    EXPECT_TRUE(ui.Events().empty());

    ui.QueueAnswer(1);
    ASSERT_EQ(RegisterDroppedPlugIns(bundle.Path().c_str(), 0), 1);
    EXPECT_TRUE(std::filesystem::exists(bundle.Installed() + "/plugin.ttl"));
    EXPECT_GT(NumberOf(DroppedBundle::kUri), 0);
    EXPECT_TRUE(ui.Shown(GetStringById(IdsPlugInRegistered)));

    ui.QueueAnswer(1);
    ASSERT_EQ(RegisterDroppedPlugIns(bundle.Path().c_str(), 1), 1);
    EXPECT_FALSE(std::filesystem::exists(bundle.Installed()));
    EXPECT_EQ(NumberOf(DroppedBundle::kUri), 0);
    EXPECT_TRUE(ui.Shown(GetStringById(IdsPlugInUnregistered)));
    // The dropped folder itself is left as it was.
    EXPECT_TRUE(std::filesystem::exists(bundle.Path() + "/manifest.ttl"));
}

// A plug-in with many controls pages its property window; a closed window opens again where it
// was left.
TEST_F(PlugInWindowTest, PropertyPagesStepWithTheButtonsAndTheWindowKeepsItsPlace)
{
    const int32_t gong = NumberOf("http://plugin.org.uk/swh-plugins/gong");
    if (gong == 0)
        GTEST_SKIP() << "swh gong is not installed";
    MixTrack* t = FirstTrack();
    DxChain* chain = CreateEffectChain(&t->mt_Chain, vip, DX_REALTIME, DX_OWNER_TRACK);
    ASSERT_EQ(InsertPlugIn(chain, -1, gong - 1), 0);
    ShowPlugInProperties(chain, 0);
    DxChainFilter* f = ChainPlugIn(chain, 0);
    auto* w = dynamic_cast<CDxFilterPropDialog*>(f->cf_PropertyWindow);
    ASSERT_NE(w, nullptr);
    const int pages = w->PageCount();
    ASSERT_GE(pages, 3);
    EXPECT_EQ(w->CurrentPage(), 1);
    EXPECT_FALSE(w->GetDlgItem(IDC_DXPROP_BACK)->isEnabled());
    EXPECT_TRUE(w->GetDlgItem(IDC_DXPROP_NEXT)->isEnabled());
    EXPECT_TRUE(w->GetDlgItem(IDC_DXPROP_FIRST + 1)->isVisibleTo(w));
    for (int k = 1; k < pages; ++k)
        qobject_cast<QAbstractButton*>(w->GetDlgItem(IDC_DXPROP_NEXT))->click();
    EXPECT_EQ(w->CurrentPage(), pages);
    EXPECT_FALSE(w->GetDlgItem(IDC_DXPROP_NEXT)->isEnabled());
    EXPECT_TRUE(w->GetDlgItem(IDC_DXPROP_BACK)->isEnabled());
    EXPECT_FALSE(w->GetDlgItem(IDC_DXPROP_FIRST + 1)->isVisibleTo(w));

    w->move(120, 90);
    const QPoint where = w->pos();
    w->OnCancel();
    QApplication::processEvents();
    EXPECT_EQ(f->cf_PropertyWindow, nullptr);
    ShowPlugInProperties(chain, 0);
    auto* again = dynamic_cast<CDxFilterPropDialog*>(f->cf_PropertyWindow);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->pos(), where);
    EXPECT_EQ(again->CurrentPage(), 1);
}

// Copy in one chain window enables paste in every open one; paste brings the plug-ins, their
// play states and values.
TEST_F(PlugInWindowTest, CopyInOneChainWindowPastesIntoAnother)
{
    SampleInfo* first = ListFirst<SampleInfo>(&vip->pi_Samples);
    MixTrack* a = first->si_MixTrack;
    MixTrack* b = ListNext(first)->si_MixTrack;
    ShowChainProperties(&a->mt_Chain, DX_OWNER_TRACK, vip);
    ShowChainProperties(&b->mt_Chain, DX_OWNER_TRACK, vip);
    auto* wa = dynamic_cast<CDxPlugInDialog*>(a->mt_Chain->dc_Window);
    auto* wb = dynamic_cast<CDxPlugInDialog*>(b->mt_Chain->dc_Window);
    ASSERT_TRUE(wa && wb);
    EXPECT_FALSE(wb->GetDlgItem(IDC_DX_PASTE)->isEnabled());
    wa->InsertInstalled(NumberOf(kAmp) - 1);
    ASSERT_EQ(ChainPlugInCount(a->mt_Chain), 1);
    Lv2ControlValues(ChainPlugIn(a->mt_Chain, 0)->cf_Instance[0])[0] = -9.0f;
    wa->GetListBox(IDC_DX_ACTIVE)->setCurrentRow(0);
    wa->MuteSelected();
    EXPECT_EQ(wa->GetListBox(IDC_DX_ACTIVE)->item(0)->text(), "M Simple amplifier");
    wa->CopyChain();
    EXPECT_TRUE(wa->GetDlgItem(IDC_DX_PASTE)->isEnabled());
    EXPECT_TRUE(wb->GetDlgItem(IDC_DX_PASTE)->isEnabled());
    wb->PasteChain();
    ASSERT_EQ(ChainPlugInCount(b->mt_Chain), 1);
    EXPECT_EQ(ChainPlugIn(b->mt_Chain, 0)->cf_PlayState, DX_MUTED);
    EXPECT_FLOAT_EQ(Lv2ControlValues(ChainPlugIn(b->mt_Chain, 0)->cf_Instance[0])[0], -9.0f);
    EXPECT_EQ(wb->GetListBox(IDC_DX_ACTIVE)->count(), 1);
    FreeChainSnapshot(&DxHost.Slot1);
}

// Every change of a track's real-time chain made by the user counts as a change of the VIP, whose
// file holds the chain: the slot menu's plug-in, an insert and a delete in the chain window, a
// paste, a value moved in the property window. Each raises the change count the title and the
// close question go by; the saved VIP gives the chain back.
class PlugInChainSaveTest : public PlugInWindowTest {
protected:
    // Registered before the engine's participant (the fixture's SetUp adds that one): the chains
    // go before the mix records that hold them.
    ScopedProjektParticipant effects{&EffectsProjektParticipant()};
};

TEST_F(PlugInChainSaveTest, ChainEditsMarkTheVipChangedAndAreSavedWithIt)
{
    MixTrack* t = FirstTrack();
    vip->pi_Changes = 0;
    int32_t changes = 0;
    auto changed = [&](const char* what) {
        EXPECT_GT(vip->pi_Changes, changes) << what;
        changes = vip->pi_Changes;
    };

    // The slot menu as the strip opens it, a plug-in chosen with the keys.
    QWidget owner;
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (int k = 0; k < NumberOf(kAmp); ++k)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    ShowPlugInMenu(&owner, 100, 100, &t->mt_Chain, DX_OWNER_TRACK, vip);
    ASSERT_NE(t->mt_Chain, nullptr);
    ASSERT_EQ(ChainPlugInCount(t->mt_Chain), 1);
    const std::string chosen = ChainPlugIn(t->mt_Chain, 0)->cf_Name;
    changed("slot menu");

    ShowChainProperties(&t->mt_Chain, DX_OWNER_TRACK, vip);
    auto* dlg = dynamic_cast<CDxPlugInDialog*>(t->mt_Chain->dc_Window);
    ASSERT_NE(dlg, nullptr);
    dlg->InsertInstalled(NumberOf(kLowPass) - 1);
    ASSERT_EQ(ChainPlugInCount(t->mt_Chain), 2);
    changed("insert");

    auto* prop = dynamic_cast<CDxFilterPropDialog*>(ChainPlugIn(t->mt_Chain, 0)->cf_PropertyWindow);
    if (!prop) {
        ShowPlugInProperties(t->mt_Chain, 0);
        prop = dynamic_cast<CDxFilterPropDialog*>(ChainPlugIn(t->mt_Chain, 0)->cf_PropertyWindow);
    }
    ASSERT_NE(prop, nullptr);
    auto* slider = qobject_cast<QAbstractSlider*>(prop->GetDlgItem(IDC_DXPROP_FIRST + 1));
    ASSERT_NE(slider, nullptr);
    const QPoint knob(slider->width() / 2, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, knob);
    QTest::mouseMove(slider, knob - QPoint(15, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, knob - QPoint(15, 0));
    changed("property value");
    const float gain = Lv2ControlValues(ChainPlugIn(t->mt_Chain, 0)->cf_Instance[0])[0];

    dlg->GetListBox(IDC_DX_ACTIVE)->setCurrentRow(1);
    QTest::mouseClick(qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_DX_DELETE)), Qt::LeftButton);
    ASSERT_EQ(ChainPlugInCount(t->mt_Chain), 1);
    changed("delete");

    dlg->CopyChain();
    QTest::mouseClick(qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_DX_PASTE)), Qt::LeftButton);
    changed("paste");
    FreeChainSnapshot(&DxHost.Slot1);

    const std::string path = folder + "chain.vip";
    ASSERT_EQ(SaveProjektFile(vip, path.c_str(), 1, 1), 1);
    DeleteProjekt(vip);
    vip = OpenProjektFile(path.c_str(), 0);
    ASSERT_NE(vip, nullptr);
    DxChain* back = ListFirst<SampleInfo>(&vip->pi_Samples)->si_MixTrack->mt_Chain;
    ASSERT_EQ(ChainPlugInCount(back), 1);
    EXPECT_EQ(std::string(ChainPlugIn(back, 0)->cf_Name), chosen);
    EXPECT_FLOAT_EQ(Lv2ControlValues(ChainPlugIn(back, 0)->cf_Instance[0])[0], gain);
}

} // namespace
