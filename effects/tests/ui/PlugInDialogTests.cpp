// The plug-in chain dialog and property window driven offscreen: a plug-in inserted in the
// offline dialog, its gain set in its property window, and OK applying exactly that to the
// range; a real-time chain window left empty removes its chain; the slot menu's entries, check
// mark and choices.
#include "effects/ui/PlugInDialog.h"

#include "effects/EffectLauncher.h"
#include "effects/PlugInOffline.h"
#include "effects/tests/EffectFixture.h"
#include "effects/ui/EffectCommands.h"
#include "edit/testing/VipFixture.h"
#include "engine/EngineParticipant.h"
#include "platform/Lv2Host.h"
#include "platform/StringTable.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/MixTypes.h"
#include "store/ProjektParticipants.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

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
        QApplication::processEvents();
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

class PlugInWindowTest : public VipFixture {
protected:
    ScopedProjektParticipant engine{&EngineProjektParticipant()};
    static void SetUpTestSuite() { StartPlugInHost(); }
    static void TearDownTestSuite() { StopPlugInHost(); }
    void SetUp() override
    {
        VipFixture::SetUp();
        if (NumberOf(kAmp) == 0)
            GTEST_SKIP() << "the swh LV2 set is not installed";
    }
    void TearDown() override
    {
        if (vip)
            DestroyProjectChains(vip);
        QApplication::processEvents();
        VipFixture::TearDown();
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

} // namespace
