// The changed mark of a saved VIP, reached by every road a user has to what its file stores:
// each change shows " *" in the title, makes the close ask, and is in the file after a save.

#include "BuildPaths.h"
#include "cd/CDMarkers.h"
#include "edit/Curves.h"
#include "edit/RangesMarkers.h"
#include "edit/testing/TestEditWindows.h"
#include "effects/PlugInChains.h"
#include "effects/ui/PlugInDialog.h"
#include "edit/ui/EntryManagerDlgs.h"
#include "edit/ui/RangeEditDlg.h"
#include "edit/ui/TakeManagerDlg.h"
#include "engine/EngineParticipant.h"
#include "engine/plugins/PlugInChain.h"
#include "mixer/SCtrl.h"
#include "mixer/StripControls.h"
#include "mixer/MixSetup.h"
#include "mixer/VipMixer.h"
#include "mixer/ui/MixerWindow.h"
#include "platform/Lv2Host.h"
#include "platform/testing/TestUiBridge.h"
#include "platform/testing/ui/ModalScript.h"
#include "shell/ProjektDoc.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/tests/ui/ProjektWindowTesting.h"
#include "shell/tests/ui/WholeRedrawCompare.h"
#include "shell/WindowButtons.h"
#include "shell/Zoom.h"
#include "shell/ui/Zub4Doc.h"
#include "shell/ui/Zub4View.h"
#include "shell/ui/dialogs/TrackSettingsDlg.h"
#include "shell/ui/commands/WaveEditCommands.h"
#include "shell/ui/draw/ViewDraw.h"
#include "platform/ui/CmdTarget.h"
#include "store/ChangeMarks.h"
#include "store/Export.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektChangeBatch.h"
#include "store/ProjektFile.h"
#include "store/ProjektOps.h"
#include "store/ProjektParticipants.h"
#include "store/StoredRecords.h"
#include "store/VipChunks.h"
#include "store/RecordCopy.h"
#include "store/SampleInfo.h"
#include "store/SampleOps.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/TrackView.h"
#include "store/WaveUndo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>

namespace {

// The title's " *" and Datei > Schließen's question (answered with Escape, which keeps the
// project open) both tell the project is changed, or neither does.
void ExpectProjektMarked(ProjektInfo* p, bool changed, const std::string& what)
{
    EXPECT_EQ(p->pi_Changes != 0, changed) << what;
    EXPECT_EQ(std::string(p->pi_Title).find(" *") != std::string::npos, changed) << what << ": " << p->pi_Title;
    TestUiBridge ui;
    ScopedUiBridge use(ui);
    EXPECT_EQ(CanCloseProjekt(p), changed ? 0 : 1) << what;
    bool asked = false;
    for (const UiEvent& e : ui.Events())
        asked |= e.kind == UiEvent::Kind::Question3;
    EXPECT_EQ(asked, changed) << what;
}

class ChangeMarkTest : public ProjektWindowFixture {
public:
    // The mix records, their plug-in chains and the mixer take part in every VIP's life, as in
    // the program (the effects' one before the engine's).
    ScopedProjektParticipant effects{&EffectsProjektParticipant()};
    ScopedProjektParticipant engine{&EngineProjektParticipant()};
    ScopedProjektParticipant mixer{&MixerProjektParticipant()};
    ProjektInfo* wave = nullptr;
    ProjektInfo* vip = nullptr;
    std::string path;

    void ChooseSettings() override
    {
        Settings.ObjectDef1 = 0x1653 | 0x40;
        Settings.ObjectDef2 = 0x1002;
        Settings.MouseModeOld = 0;
        Settings.MouseMode = 2;
        Settings.UndoFlags = 0;
    }
    void ResetState() override { ClearMouseState(); }

    static void SetUpTestSuite() { StartPlugInHost(); }
    static void TearDownTestSuite() { StopPlugInHost(); }
    static constexpr const char* kAmp = "http://plugin.org.uk/swh-plugins/amp";
    static int32_t NumberOf(const char* uri)
    {
        for (int32_t n = 1; n < GetPlugInCount(); ++n)
            if (GetPlugInUri(n) == uri)
                return n;
        return 0;
    }

    void TearDown() override
    {
        if (mixerShown) {
            if (MixerWindowWidget* w = OpenMixerWindow())
                w->close();
            QApplication::processEvents();
            SetOpenMixerWindowQuery(nullptr);
            FreeSkinBitmaps();
        }
        for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
            DestroyProjectChains(p);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProjektWindowFixture::TearDown();
    }

    void SetUp() override
    {
        ProjektWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The skins before any VIP: a VIP's mixer controls point into them from when it is made.
        InitSkinPath(ZUB_SOURCE_DIR "/resources/bitmaps/");
        wave = OpenTestWindow(folder, "source.rap", PK_WAVE, 200000, 1, MEM_RAM, false);
        ASSERT_NE(wave, nullptr);
        ASSERT_EQ(SaveProjektFile(wave, (folder + "source.rap").c_str(), 0, 1), 1);
        ProjektInfo* made = OpenTestWindow(folder, "song.vip", PK_VIP, 400000, 2, MEM_RAM, true);
        ASSERT_NE(made, nullptr);
        AddObject(made, 0, 100000, 50000);
        AddObject(made, 1, 250000, 50000);
        // The curve of track 1 is on, so a click can set a point.
        GetProjektSample(made, 0)->si_TrackFlags |= TF_VOLUMECURVE;
        path = folder + "song.vip";
        ASSERT_EQ(SaveProjektFile(made, path.c_str(), 0, 1), 1);
        made->pi_Changes = 0;
        ProjektViews().CloseProjekt(made);
        QApplication::processEvents();
        vip = Reopen();
        ASSERT_NE(vip, nullptr);
    }

    void AddObject(ProjektInfo* p, int track, int32_t start, int32_t length)
    {
        PlayListEntry* o = CreatePlayListEntry(__FILE__, __LINE__);
        o->pl_Sample = LockSample(GetProjektSample(wave, 0));
        o->pl_Projekt = wave;
        o->pl_SrcStart = 1000;
        o->pl_SrcEnd = 1000 + length;
        o->pl_Start = start;
        o->pl_End = start + length;
        o->pl_OrigPos = start;
        InsertObjectSorted(o, GetProjektSample(p, track));
    }

    // The saved VIP opened in its window, maximised, every track showing the whole VIP.
    ProjektInfo* Reopen()
    {
        ProjektInfo* p = nullptr;
        {
            ProjektChangeBatch step;
            p = OpenProjektFile(path.c_str(), 1);
        }
        QApplication::processEvents();
        if (!p)
            return nullptr;
        if (auto* child = dynamic_cast<QMdiSubWindow*>(static_cast<CFrameWnd*>(p->pi_Window)))
            child->showMaximized();
        for (SampleInfo* t : ListItems<SampleInfo>(p->pi_Samples))
            for (TrackSectionView& v : t->si_DisplayViews) {
                v.tsv_FirstSample = 0;
                v.tsv_LastSample = p->pi_Length;
                v.tsv_TopValue = 32767;
                v.tsv_BottomValue = -32768;
            }
        RedrawProjektWindow(p);
        QApplication::processEvents();
        return p;
    }
    // Saves and closes the VIP and opens its file again.
    ProjektInfo* SaveAndReopen()
    {
        if (SaveProjektFile(vip, path.c_str(), 0, 1) != 1)
            return nullptr;
        vip->pi_Changes = 0;
        ProjektViews().CloseProjekt(vip);
        QApplication::processEvents();
        vip = Reopen();
        return vip;
    }

    void ExpectMarked(bool changed, const char* what) { ExpectProjektMarked(vip, changed, what); }

    CZub4View* View() { return GetProjektView(vip); }
    TrackSectionView* Section(int track) { return &GetProjektSample(vip, track)->si_DisplayViews[0]; }
    void Drag(QPoint from, QPoint to)
    {
        QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(View(), (from + to) / 2);
        QTest::mouseMove(View(), to);
        QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, to);
        QApplication::processEvents();
    }
    // A command as the main frame routes it: one step.
    void Command(const std::function<void()>& run)
    {
        {
            ProjektChangeBatch step;
            run();
        }
        QApplication::processEvents();
    }
    // A mixer control changed as the mixer window's mouse changes it: one step.
    void Turn(int32_t id, int32_t index, int32_t sub, double value)
    {
        ProjektChangeBatch step;
        MakeMixerCurrent(vip);
        SCtrl* c = FindSCtrl(&GetMixerRoot(vip)->mr_Ctrl, id, index, sub);
        ASSERT_NE(c, nullptr);
        if (c->sc_Type == SC_SWITCH)
            c->sc_State = value > 0.5 ? 1 : 0;
        else
            c->sc_Value = value;
        SCtrlChanged(c);
    }
    // A manager's button that asks for a name: the name dialog answered with `name`, the manager
    // closed with OK, all inside the command that opened it.
    void NewEntryByName(const char* name, int newButton, const std::function<void()>& openManager)
    {
        TestEditWindows windows;
        windows.askName = [name](int, char* text, int size) {
            std::snprintf(text, size_t(size), "%s", name);
            return 1;
        };
        ScopedEditWindows use{windows};
        bool shown = false;
        Script({[&](QWidget* w) {
            auto* dlg = dynamic_cast<CDialog*>(w);
            if (!dlg || !dlg->GetDlgItem(newButton))
                return false;
            shown = true;
            Click(dlg, newButton);
            dlg->EndDialog(IDOK);
            return true;
        }});
        Command(openManager);
        EXPECT_TRUE(shown);
    }
    // The track settings dialog, opened by `open`, renames the track "Gitarre" by typing.
    void RenameInTrackSettings(const std::function<void()>& open)
    {
        bool shown = false;
        Script({[&](QWidget* w) {
            auto* dlg = dynamic_cast<CTrackSettingsDlg*>(w);
            if (!dlg)
                return false;
            shown = true;
            auto* edit = qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_TRK_NAME));
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("Gitarre"));
            Click(dlg, IDOK);
            return true;
        }});
        open();
        EXPECT_TRUE(shown) << "the track settings did not open";
    }
    // The mixer window of the VIP, as the program shows it (closed by TearDown).
    MixerWindowWidget* OpenTheMixerWindow()
    {
        mixerShown = true;
        SetOpenMixerWindowQuery(&ShownMixerWindow);
        AttachMixerWindow(vip);
        ToggleMixerWindow(vip, nullptr);
        QApplication::processEvents();
        return OpenMixerWindow();
    }
    // A fader of the mixer window dragged by the mouse: press, two moves, release.
    void DragFader(MixerWindowWidget* window, int track, int dy)
    {
        MakeMixerCurrent(vip);
        SCtrl* f = FindSCtrl(&GetMixerRoot(vip)->mr_Ctrl, ID_FADER, track, 0);
        ASSERT_NE(f, nullptr);
        const int x = (f->sc_Left + f->sc_Right) / 2;
        const int y = int(f->sc_Bottom - f->sc_CapHeight / 2 - f->sc_Value * (f->sc_Height - f->sc_CapHeight));
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        QTest::mouseMove(window, QPoint(x, y + dy / 2));
        QTest::mouseMove(window, QPoint(x, y + dy));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(x, y + dy));
        QApplication::processEvents();
    }
    bool mixerShown = false;
    const std::string& Folder() const { return folder; }

    static void Click(CDialog* dlg, int id)
    {
        auto* b = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id));
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(4, b->height() / 2));
    }
};

struct Road {
    const char* name;
    std::function<void(ChangeMarkTest&)> change;
    // What the reopened file must hold.
    std::function<bool(ProjektInfo*)> kept;
    // The road needs the installed plug-in set (skipped without it).
    bool plugIns = false;
};

int32_t MarkersWith(ProjektInfo* p, uint32_t flags)
{
    int32_t n = 0;
    for (PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers))
        n += (m->pl_Flags & flags) ? 1 : 0;
    return n;
}

bool RenamedGitarre(ProjektInfo* p)
{
    return std::strcmp(GetProjektSample(p, 1)->si_TrackName, "Gitarre") == 0;
}

const Road kRoads[] = {
    {"a named range (range manager)",
     [](ChangeMarkTest& t) {
         t.Command([&] {
             RangeInfo r = t.vip->pi_RangeInfo;
             r.ri_Left = 20000;
             r.ri_Right = 60000;
             ChangeProjektRange(t.vip, r, 0);
             StoreRange(t.vip, 1);
         });
     },
     [](ProjektInfo* p) {
         PlayListEntry* r = FindRangeByName(p, "F1");
         return r && r->pl_Left == 20000 && r->pl_Right == 60000;
     }},
    {"a marker (marker manager)",
     [](ChangeMarkTest& t) {
         t.Command([&] {
             RangeInfo r = t.vip->pi_RangeInfo;
             r.ri_Left = r.ri_Right = 30000;
             ChangeProjektRange(t.vip, r, 0);
             StoreMarker(t.vip, 2, 0);
         });
     },
     [](ProjektInfo* p) {
         for (PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers))
             if (std::strcmp(m->pl_Name, "2") == 0 && m->pl_Left == 30000)
                 return true;
         return false;
     }},
    {"CD indices at the object edges",
     [](ChangeMarkTest& t) { t.Command([&] { SetTrackMarkersAtObjects(t.vip); }); },
     [](ProjektInfo* p) { return MarkersWith(p, CURSOR_CDTRACK | CURSOR_CDSUBINDEX) > 0; }},
    {"a track header's volume slider dragged",
     [](ChangeMarkTest& t) {
         WindowButton& s = GetProjektSample(t.vip, 1)->si_VolumeSlider;
         const QPoint grab((s.wb_KnobLeft + s.wb_KnobRight) / 2, s.wb_Y + s.wb_Height / 2);
         t.Drag(grab, grab + QPoint(-20, 0));
     },
     [](ProjektInfo* p) { return GetProjektSample(p, 1)->si_Volume < 32767; }},
    {"an object dragged",
     [](ChangeMarkTest& t) {
         const int x = SampleToPixel(t.Section(1), 260000);
         const int y = t.Section(1)->tsv_Top + t.Section(1)->tsv_Height * 3 / 4;
         t.Drag(QPoint(x, y), QPoint(x + 30, y));
     },
     [](ProjektInfo* p) {
         PlayListEntry* o = ListFirst<PlayListEntry>(&GetProjektSample(p, 1)->si_Objects);
         return o && o->pl_Start > 250000;
     }},
    {"a curve point set",
     [](ChangeMarkTest& t) {
         t.Command([&] {
             TrackSectionView* v = t.Section(0);
             ToggleCurvePointAt(t.vip, GetProjektSample(t.vip, 0), v, SampleToPixel(v, 150000), v->tsv_Top + 5, 0);
         });
     },
     [](ProjektInfo* p) { return GetProjektSample(p, 0)->si_VolumeCurveCount > 0; }},
    {"a mixer fader",
     [](ChangeMarkTest& t) { t.Turn(ID_FADER, 1, 0, 0.5); },
     [](ProjektInfo* p) { return VolumeToFaderStep(GetProjektSample(p, 1)->si_Volume) == 55; }},
    {"a mixer pan knob",
     [](ChangeMarkTest& t) { t.Turn(ID_PAN, 0, 0, 0.25); },
     [](ProjektInfo* p) { return GetProjektSample(p, 0)->si_Pan == int32_t(0.25f * 65535.0 - 32768.0); }},
    {"a mixer EQ knob",
     [](ChangeMarkTest& t) { t.Turn(ID_EQ, 0, 2, 0.75); },
     [](ProjektInfo* p) { return GetProjektSample(p, 0)->si_MixTrack->mt_Eq.eq_Band[2].eb_Level == 10.0f; }},
    {"a mixer AUX knob",
     [](ChangeMarkTest& t) { t.Turn(ID_AUX, 1, 1, 0.5); },
     [](ProjektInfo* p) { return GetProjektSample(p, 1)->si_MixTrack->mt_Aux2Send == 1.0f; }},
    {"a mixer mute switch",
     [](ChangeMarkTest& t) { t.Turn(ID_MUTE, 0, 0, 1.0); },
     [](ProjektInfo* p) { return (GetProjektSample(p, 0)->si_TrackFlags & 0x1) != 0; }},
    {"a range stored in the range manager",
     [](ChangeMarkTest& t) {
         RangeInfo r = t.vip->pi_RangeInfo;
         r.ri_Left = 20000;
         r.ri_Right = 60000;
         ChangeProjektRange(t.vip, r, 0);
         t.NewEntryByName("Strophe", IDC_EM_NEW, [&] { RangeManagerDialog(t.vip, nullptr); });
     },
     [](ProjektInfo* p) {
         PlayListEntry* r = FindRangeByName(p, "Strophe");
         return r && r->pl_Left == 20000 && r->pl_Right == 60000;
     }},
    {"a marker stored in the marker manager",
     [](ChangeMarkTest& t) {
         RangeInfo r = t.vip->pi_RangeInfo;
         r.ri_Left = r.ri_Right = 30000;
         ChangeProjektRange(t.vip, r, 0);
         t.NewEntryByName("Refrain", IDC_EM_NEW, [&] { MarkerManagerDialog(t.vip, nullptr, nullptr); });
     },
     [](ProjektInfo* p) {
         for (PlayListEntry* m : ListItems<PlayListEntry>(p->pi_Markers))
             if (std::strcmp(m->pl_Name, "Refrain") == 0 && m->pl_Left == 30000)
                 return true;
         return false;
     }},
    {"a track renamed in the track settings",
     [](ChangeMarkTest& t) {
         t.RenameInTrackSettings(
             [&] { t.Command([&] { EXPECT_EQ(TrackSettingsDialog(t.vip, GetProjektSample(t.vip, 1)), IDOK); }); });
     },
     RenamedGitarre},
    {"a track renamed in the settings opened by its header's question mark",
     [](ChangeMarkTest& t) {
         t.RenameInTrackSettings([&] {
             constexpr int kSettingsButton = 0;
             const WindowButton& b = GetProjektSample(t.vip, 1)->si_HeaderElements[kSettingsButton];
             QTest::mouseClick(t.View(), Qt::LeftButton, Qt::NoModifier,
                               QPoint(b.wb_X + b.wb_Width / 2, b.wb_Y + b.wb_Height / 2));
             QApplication::processEvents();
         });
     },
     RenamedGitarre},
    {"a track renamed in the settings opened by its mixer strip's name",
     [](ChangeMarkTest& t) {
         MixerWindowWidget* window = t.OpenTheMixerWindow();
         ASSERT_NE(window, nullptr);
         MakeMixerCurrent(t.vip);
         const SCtrl* name = FindSCtrl(&GetMixerRoot(t.vip)->mr_Ctrl, ID_NAME, 1, 0);
         ASSERT_NE(name, nullptr);
         t.RenameInTrackSettings([&] {
             QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(name->sc_Left + 3, name->sc_Top + 3));
             QApplication::processEvents();
         });
     },
     RenamedGitarre},
    {"a take chosen in the take manager",
     [](ChangeMarkTest& t) {
         // A take of the source recorded at the object's place: the object then plays it.
         const RangeEntryDesc take{50000, 150000, 0, 0, "Take 2"};
         PlayListEntry* r = NewRangeEntry(t.wave, &take);
         r->pl_OrigPos = 100000;
         r->pl_OrigTrack = 0;
         Settings.ObjectReplaceFlags = 0;
         ListFirst<PlayListEntry>(&GetProjektSample(t.vip, 0)->si_Objects)->pl_ObjFlags |= OBJ_SELECTED;
         Script({[&](QWidget* w) {
             auto* dlg = dynamic_cast<CTakeManagerDlg*>(w);
             if (!dlg)
                 return false;
             dlg->ChooseRow(0);
             ChangeMarkTest::Click(dlg, IDC_TAKE_REPLACE);
             QTest::keyClick(dlg, Qt::Key_Return);
             return true;
         }});
         t.Command([&] { EXPECT_EQ(OpenTakeManager(t.vip), IDOK); });
     },
     [](ProjektInfo* p) {
         PlayListEntry* o = ListFirst<PlayListEntry>(&GetProjektSample(p, 0)->si_Objects);
         return o && o->pl_SrcStart == 50000;
     }},
    {"a plug-in put into a track's chain",
     [](ChangeMarkTest& t) {
         // The chain window is modeless: its double-click is no command of the frame's.
         SampleInfo* track = GetProjektSample(t.vip, 1);
         ShowChainProperties(&track->si_MixTrack->mt_Chain, 1, t.vip);
         QApplication::processEvents();
         DxChain* chain = track->si_MixTrack->mt_Chain;
         ASSERT_NE(chain, nullptr);
         auto* dlg = dynamic_cast<CDxPlugInDialog*>(chain->dc_Window);
         ASSERT_NE(dlg, nullptr);
         QListWidget* installed = dlg->GetListBox(IDC_DX_INSTALLED);
         QListWidgetItem* item = installed->item(ChangeMarkTest::NumberOf(ChangeMarkTest::kAmp) - 1);
         ASSERT_NE(item, nullptr);
         installed->scrollToItem(item);
         const QPoint row = installed->visualItemRect(item).center();
         QTest::mouseClick(installed->viewport(), Qt::LeftButton, {}, row);
         QTest::mouseDClick(installed->viewport(), Qt::LeftButton, {}, row);
         QTest::mouseClick(dlg->GetDlgItem(IDOK), Qt::LeftButton);
         QApplication::processEvents();
     },
     [](ProjektInfo* p) {
         DxChain* chain = GetProjektSample(p, 1)->si_MixTrack->mt_Chain;
         char name[128] = {};
         GetPlugInName(ChangeMarkTest::NumberOf(ChangeMarkTest::kAmp), name, sizeof name);
         return chain && ChainPlugInCount(chain) == 1 && std::strcmp(ChainPlugIn(chain, 0)->cf_Name, name) == 0;
     },
     true},
};

class ChangeMarkRoads : public ChangeMarkTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ChangeMarkRoads, MarkAskAndKeep)
{
    const Road& road = kRoads[GetParam()];
    if (road.plugIns && NumberOf(kAmp) == 0)
        GTEST_SKIP() << "the swh LV2 set is not installed";
    ASSERT_EQ(vip->pi_Changes, 0) << "reopened unchanged";
    ASSERT_EQ(std::string(vip->pi_Title).find(" *"), std::string::npos) << vip->pi_Title;

    road.change(*this);
    ExpectMarked(true, road.name);
    ProjektInfo* reopened = SaveAndReopen();
    ASSERT_NE(reopened, nullptr) << road.name;
    EXPECT_TRUE(road.kept(reopened)) << road.name;
    EXPECT_EQ(reopened->pi_Changes, 0) << road.name;
}

INSTANTIATE_TEST_SUITE_P(Roads, ChangeMarkRoads, ::testing::Range(size_t(0), std::size(kRoads)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name;
                             for (const char* c = kRoads[info.param].name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// Reading the file, showing it and looking at it (a range drawn, objects selected, the view
// zoomed) change nothing it stores: no mark.
TEST_F(ChangeMarkTest, ViewingMarksNothing)
{
    const int x = SampleToPixel(Section(1), 120000);
    const int y = Section(1)->tsv_Top + Section(1)->tsv_Height / 4;
    QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, QPoint(SampleToPixel(Section(1), 260000),
                                                                       Section(1)->tsv_Top + Section(1)->tsv_Height * 3 / 4));
    Drag(QPoint(x, y), QPoint(x + 40, y));
    Command([&] {});
    // The range editor ("Bereichs-Editor") moves the range only: the file keeps no range.
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CRangeEditDlg*>(w);
        if (!dlg)
            return false;
        qobject_cast<QLineEdit*>(dlg->GetDlgItem(217))->setText(QStringLiteral("300000"));
        dlg->DispatchOwnMap(217u, EN_CHANGE, nullptr, false);
        dlg->DispatchOwnMap(217u, EN_KILLFOCUS, nullptr, false);
        dlg->EndDialog(IDOK);
        return true;
    }});
    Command([&] { RunRangeEditor(vip, nullptr); });
    EXPECT_EQ(vip->pi_RangeInfo.ri_Right, 300000);
    EXPECT_EQ(vip->pi_Changes, 0);
    EXPECT_EQ(std::string(vip->pi_Title).find(" *"), std::string::npos) << vip->pi_Title;
}

// The mouse passing over the window with no button held compares nothing (a whole comparison on
// every move cost a large VIP a third of a millisecond a move): a stored field changed with no
// window told of it, as no road of the program changes one, is found by the next press, and the
// close compares before it asks.
TEST_F(ChangeMarkTest, TheMousePassingOverTheWindowComparesNothingAndThePressOrTheCloseDoes)
{
    const int y = Section(1)->tsv_Top + Section(1)->tsv_Height / 2;
    PlayListEntry* o = ListFirst<PlayListEntry>(&GetProjektSample(vip, 1)->si_Objects);
    o->pl_Volume = 30000;
    for (int x = 20; x < 200; x += 30)
        QTest::mouseMove(View(), QPoint(x, y));
    QApplication::processEvents();
    EXPECT_EQ(vip->pi_Changes, 0) << "the passes compared";
    {
        TestUiBridge ui;
        ScopedUiBridge use(ui);
        EXPECT_EQ(CanCloseProjekt(vip), 0) << "the close found nothing to ask about";
        EXPECT_TRUE(std::any_of(ui.Events().begin(), ui.Events().end(),
                                [](const UiEvent& e) { return e.kind == UiEvent::Kind::Question3; }));
    }
    EXPECT_NE(vip->pi_Changes, 0);

    // Back to the file's value by the same silent road, then changed again: a press compares.
    o->pl_Volume = 65535;
    Command([&] {});
    EXPECT_EQ(vip->pi_Changes, 0);
    o->pl_Volume = 30000;
    QTest::mouseMove(View(), QPoint(40, y));
    EXPECT_EQ(vip->pi_Changes, 0);
    QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, QPoint(SampleToPixel(Section(0), 20000), y));
    QApplication::processEvents();
    EXPECT_NE(vip->pi_Changes, 0) << "the press compared nothing";
}

} // namespace

namespace {

// A mixer fader dragged between two steps: its text, the track header's label and the file all
// read the level the step set (the fader read -24.1 while the header said -25, and -26.0 after
// a save and reopen).
TEST_F(ChangeMarkTest, TheFaderAndTheHeaderReadOneLevelThroughASave)
{
    Turn(ID_FADER, 1, 0, 45.9 / 110.0);
    QApplication::processEvents();
    SampleInfo* t = GetProjektSample(vip, 1);
    const int32_t volume = t->si_Volume;
    auto expectOneLevel = [&](const char* when) {
        SampleInfo* track = GetProjektSample(vip, 1);
        MakeMixerCurrent(vip);
        SCtrl* f = FindSCtrl(&GetMixerRoot(vip)->mr_Ctrl, ID_FADER, 1, 0);
        ASSERT_NE(f, nullptr);
        FormatSCtrlText(f);
        EXPECT_STREQ(f->sc_Text, " -25.0") << when;
        EXPECT_STREQ(track->si_VolumeSlider.wb_Label, "V -25.0 dB") << when;
        EXPECT_EQ(track->si_Volume, volume) << when;
    };
    expectOneLevel("dragged");
    ASSERT_NE(SaveAndReopen(), nullptr);
    expectOneLevel("saved and reopened");
}

// The track header's volume slider dragged with the mouse: the header and the mixer's fader
// show the same level to the same tenth (the header read "V -2 dB" beside a fader at -2.7).
TEST_F(ChangeMarkTest, AHeaderDragReadsTheSameLevelInTheHeaderAndTheFader)
{
    for (int dx : {-7, -20, -45}) {
        SCOPED_TRACE(dx);
        WindowButton& s = GetProjektSample(vip, 1)->si_VolumeSlider;
        const QPoint grab((s.wb_KnobLeft + s.wb_KnobRight) / 2, s.wb_Y + s.wb_Height / 2);
        Drag(grab, grab + QPoint(dx, 0));
        SampleInfo* track = GetProjektSample(vip, 1);
        ASSERT_LT(track->si_Volume, 32767);
        MakeMixerCurrent(vip);
        SCtrl* f = FindSCtrl(&GetMixerRoot(vip)->mr_Ctrl, ID_FADER, 1, 0);
        ASSERT_NE(f, nullptr);
        FormatSCtrlText(f);
        char level[16];
        std::snprintf(level, sizeof level, "%.1f", 20.0 * std::log10((track->si_Volume + 32768.0) / 65535.0));
        EXPECT_STREQ(f->sc_Text, (std::string(" ") + level).c_str());
        EXPECT_STREQ(track->si_VolumeSlider.wb_Label, (std::string("V ") + level + " dB").c_str());
    }
}

// A track header's volume slider held and moved: each move compares what it changed, the level
// of its track and that track's objects and curves, with the file (it read every object of the
// VIP after each move, a millisecond at 16,000 objects), and the mark is exact at every move:
// away from the saved level the VIP is marked, back at it clean, while the button is still held;
// with the track's volume curve on, whose points follow the level, too.
TEST_F(ChangeMarkTest, AHeaderSliderMoveComparesItsTrackAndMarksExactlyWhileHeld)
{
    Command([&] { InsertCurvePoint(GetProjektSample(vip, 0), 0, 200000, -10000, 0); });
    ASSERT_NE(SaveAndReopen(), nullptr);
    ExpectMarked(false, "reopened with the curve's point");
    // What the window shows while the button is held; the close question would compare anew.
    auto shown = [&](bool changed, const char* what) {
        EXPECT_EQ(vip->pi_Changes != 0, changed) << what;
        EXPECT_EQ(std::string(vip->pi_Title).find(" *") != std::string::npos, changed) << what << ": " << vip->pi_Title;
    };
    for (int track : {1, 0}) {
        SCOPED_TRACE(track);
        SampleInfo* t = GetProjektSample(vip, track);
        const int32_t saved = t->si_Volume;
        const PlayListEntry* point = ListFirst<PlayListEntry>(&t->si_VolumeCurve);
        const int32_t pointSaved = point ? point->pl_Value : 0;
        const WindowButton& s = t->si_VolumeSlider;
        const QPoint grab((s.wb_KnobLeft + s.wb_KnobRight) / 2, s.wb_Y + s.wb_Height / 2);
        QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, grab);
        const int64_t read = StoredObjectsRead();
        QTest::mouseMove(View(), grab - QPoint(20, 0));
        QApplication::processEvents();
        ASSERT_NE(t->si_Volume, saved);
        EXPECT_EQ(StoredObjectsRead() - read, 1) << "the move read the objects of other tracks";
        if (point)
            EXPECT_NE(point->pl_Value, pointSaved) << "the curve did not follow the level";
        shown(true, "moved away, held");
        QTest::mouseMove(View(), grab);
        QApplication::processEvents();
        ASSERT_EQ(t->si_Volume, saved);
        if (point)
            EXPECT_EQ(point->pl_Value, pointSaved);
        shown(false, "moved back to the saved level, held");
        QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, grab);
        QApplication::processEvents();
        ExpectMarked(false, "let go at the saved level");
    }

    // A move let go and saved: clean, and the file holds the level; the saved level is the new one.
    WindowButton& s = GetProjektSample(vip, 1)->si_VolumeSlider;
    const QPoint grab((s.wb_KnobLeft + s.wb_KnobRight) / 2, s.wb_Y + s.wb_Height / 2);
    Drag(grab, grab - QPoint(20, 0));
    const int32_t moved = GetProjektSample(vip, 1)->si_Volume;
    ExpectMarked(true, "moved and let go");
    Command([&] { ASSERT_EQ(SaveProjektByKind(vip, 0, 0, 1), 1); });
    ExpectMarked(false, "saved after the move");
    WindowButton& again = GetProjektSample(vip, 1)->si_VolumeSlider;
    const QPoint knob((again.wb_KnobLeft + again.wb_KnobRight) / 2, again.wb_Y + again.wb_Height / 2);
    QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, knob);
    QTest::mouseMove(View(), knob + QPoint(20, 0));
    QApplication::processEvents();
    shown(true, "moved away from the newly saved level");
    QTest::mouseMove(View(), knob);
    QApplication::processEvents();
    shown(false, "back at the newly saved level");
    QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, knob);
    QApplication::processEvents();
    ASSERT_NE(SaveAndReopen(), nullptr);
    EXPECT_EQ(GetProjektSample(vip, 1)->si_Volume, moved);
}

// A fader of the mixer window dragged: the track's header draws its volume slider and level text
// anew, and nothing the track's view shows is drawn again (each move drew the whole track with all
// its objects). A patch painted over the track's object shows what is drawn: it stays.
TEST_F(ChangeMarkTest, AFaderMoveDrawsTheHeaderSliderAndNotTheTrack)
{
    MixerWindowWidget* window = OpenTheMixerWindow();
    ASSERT_NE(window, nullptr);
    CZub4View* view = View();
    ASSERT_NE(view, nullptr);
    SampleInfo* track = GetProjektSample(vip, 1);
    const int32_t level = track->si_Volume;
    const QImage before = view->BackBuffer().convertToFormat(QImage::Format_RGB32);
    const TrackSectionView* s = Section(1);
    const PlayListEntry* o = ListFirst<PlayListEntry>(&track->si_Objects);
    const QRect patch(SampleToPixel(s, o->pl_Start) + 2, s->tsv_Top + 2, 16, std::max(4, s->tsv_Height - 4));
    ASSERT_LT(patch.right(), SampleToPixel(s, o->pl_End));
    const QColor magenta(255, 0, 255);
    {
        ViewDC dc(vip);
        ASSERT_TRUE(dc);
        dc->GetPainter()->fillRect(patch, magenta);
    }
    DragFader(window, 1, 30);
    ASSERT_NE(track->si_Volume, level);
    const QImage after = view->BackBuffer().convertToFormat(QImage::Format_RGB32);
    int drawnOver = 0;
    for (int y = patch.top(); y <= patch.bottom(); ++y)
        for (int x = patch.left(); x <= patch.right(); ++x)
            drawnOver += after.pixel(x, y) != magenta.rgb();
    EXPECT_EQ(drawnOver, 0) << "pixels of the track's view drawn again";
    const WindowButton& slider = track->si_VolumeSlider;
    const QRect header(slider.wb_X, slider.wb_Y, slider.wb_Width, slider.wb_Height);
    QPoint first;
    QRect box;
    EXPECT_GT(DifferingPixels(before.copy(header), after.copy(header), &first, &box), 0)
        << "the header's slider still shows the old level";
    // With the patch taken away the window shows what a whole redraw shows.
    {
        ViewDC dc(vip);
        ASSERT_TRUE(dc);
        dc->GetPainter()->drawImage(patch.topLeft(), before.copy(patch));
    }
    EXPECT_EQ(DifferenceFromWholeRedraw(vip, view), "");
}

// A mixer fader or pan knob held and moved over a track whose volume or pan curve is on: while
// the mouse still holds it, the curve runs at the new level where it meets its base (from the
// start to its first point, from its last point to the end), as a whole redraw draws it (it
// stayed at the old level). Its stretch between the points, the other track and the rest of the
// window are not drawn again: patches painted there stay.
TEST_F(ChangeMarkTest, AFaderOrPanMoveDrawsTheTracksCurveAtItsNewBaseAndNothingElse)
{
    struct Case {
        const char* what;
        int32_t control;
        uint32_t curveFlag;
        int curve;
        QPoint move;
    };
    const Case cases[] = {
        {"the fader over a volume curve", ID_FADER, TF_VOLUMECURVE, 0, QPoint(0, 30)},
        {"the pan knob over a pan curve", ID_PAN, TF_PANCURVE, 1, QPoint(30, 0)},
    };
    MixerWindowWidget* window = OpenTheMixerWindow();
    ASSERT_NE(window, nullptr);
    CZub4View* view = View();
    ASSERT_NE(view, nullptr);
    const QColor magenta(255, 0, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleInfo* track = GetProjektSample(vip, 1);
        track->si_TrackFlags = (track->si_TrackFlags & ~(TF_VOLUMECURVE | TF_PANCURVE)) | c.curveFlag;
        Command([&] {
            ProjektInfo* p = vip;
            InsertCurvePoint(track, c.curve, p->pi_Length / 4, c.curve == 0 ? -20000 : 20000, 0);
            InsertCurvePoint(track, c.curve, p->pi_Length * 3 / 4, c.curve == 0 ? -10000 : -20000, 0);
            RedrawProjektWindow(p);
        });
        const int32_t volume = track->si_Volume, pan = track->si_Pan;
        const QImage before = view->BackBuffer().convertToFormat(QImage::Format_RGB32);
        // Between the points, and over the other track.
        const TrackSectionView* s = Section(1);
        const TrackSectionView* other = Section(0);
        const int32_t middle = SampleToPixel(s, vip->pi_Length / 2);
        const QRect patches[] = {QRect(middle - 8, s->tsv_Top, 16, s->tsv_Height),
                                 QRect(other->tsv_Left + 4, other->tsv_Top, other->tsv_Width - 8, other->tsv_Height)};
        {
            ViewDC dc(vip);
            ASSERT_TRUE(dc);
            for (const QRect& patch : patches)
                dc->GetPainter()->fillRect(patch, magenta);
        }
        MakeMixerCurrent(vip);
        SCtrl* control = FindSCtrl(&GetMixerRoot(vip)->mr_Ctrl, c.control, 1, 0);
        ASSERT_NE(control, nullptr);
        const QPoint grip = c.control == ID_FADER
                                ? QPoint((control->sc_Left + control->sc_Right) / 2,
                                         int(control->sc_Bottom - control->sc_CapHeight / 2
                                             - control->sc_Value * (control->sc_Height - control->sc_CapHeight)))
                                : QPoint(control->sc_Left + control->sc_CentreX, control->sc_Top + control->sc_CentreY);
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, grip);
        QTest::mouseMove(window, grip + c.move / 2);
        QTest::mouseMove(window, grip + c.move);
        QApplication::processEvents();
        EXPECT_TRUE(c.curve == 0 ? track->si_Volume != volume : track->si_Pan != pan) << "the control moved nothing";
        const QImage held = view->BackBuffer().convertToFormat(QImage::Format_RGB32);
        for (const QRect& patch : patches) {
            int drawnOver = 0;
            for (int y = patch.top(); y <= patch.bottom(); ++y)
                for (int x = patch.left(); x <= patch.right(); ++x)
                    drawnOver += held.pixel(x, y) != magenta.rgb();
            EXPECT_EQ(drawnOver, 0) << "pixels drawn again beside what moved, in " << patch.x() << "," << patch.y();
        }
        {
            ViewDC dc(vip);
            ASSERT_TRUE(dc);
            for (const QRect& patch : patches)
                dc->GetPainter()->drawImage(patch.topLeft(), before.copy(patch));
        }
        EXPECT_EQ(DifferenceFromWholeRedraw(vip, view), "") << "while the control is held";
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, grip + c.move);
        QApplication::processEvents();
        EXPECT_EQ(DifferenceFromWholeRedraw(vip, view), "") << "after the release";
    }
}

} // namespace

namespace {

// A chain's contents are in the file: a plug-in's control changed through the chain itself
// (as a preset, a partner or any road without the property window's own mark does) marks the
// VIP, and the saved file holds the new value; for a track's chain, the master's and each FX
// bus's.
TEST_F(ChangeMarkTest, AChainControlChangedBesideItsWindowMarks)
{
    const int32_t amp = NumberOf(kAmp);
    if (amp == 0)
        GTEST_SKIP() << "the swh LV2 set is not installed";
    struct Slot {
        const char* name;
        int32_t owner;
        DxChain** (*of)(ProjektInfo*);
    };
    const Slot places[] = {
        {"track 2", DX_OWNER_TRACK, [](ProjektInfo* p) { return &GetProjektSample(p, 1)->si_MixTrack->mt_Chain; }},
        {"master", DX_OWNER_MASTER, [](ProjektInfo* p) { return &p->pi_MixMaster->mm_MasterChain; }},
        {"FX bus 1", DX_OWNER_BUS, [](ProjektInfo* p) { return &p->pi_MixMaster->mm_BusChain1; }},
        {"FX bus 2", DX_OWNER_BUS, [](ProjektInfo* p) { return &p->pi_MixMaster->mm_BusChain2; }},
    };
    for (const Slot& slot : places) {
        SCOPED_TRACE(slot.name);
        CreateEffectChain(slot.of(vip), vip, DX_REALTIME, slot.owner);
        ASSERT_EQ(InsertPlugIn(*slot.of(vip), -1, amp - 1), 0);
        ASSERT_NE(SaveAndReopen(), nullptr);
        DxChain* chain = *slot.of(vip);
        ASSERT_NE(chain, nullptr);
        ASSERT_EQ(ChainPlugInCount(chain), 1);
        ExpectMarked(false, "reopened with its chain");

        Lv2Instance* instance = ChainPlugIn(chain, 0)->cf_Instance[0];
        const Lv2ControlPort& gain = Lv2InstanceDesc(instance).Controls.at(0);
        const float value = Lv2ControlValues(instance)[0] == gain.Min ? gain.Max : gain.Min;
        Command([&] { Lv2ControlValues(instance)[0] = value; });
        ExpectMarked(true, "a control set");

        ASSERT_NE(SaveAndReopen(), nullptr);
        chain = *slot.of(vip);
        ASSERT_NE(chain, nullptr);
        ASSERT_EQ(ChainPlugInCount(chain), 1);
        EXPECT_EQ(Lv2ControlValues(ChainPlugIn(chain, 0)->cf_Instance[0])[0], value);
        ExpectMarked(false, "saved and reopened");
    }
}

} // namespace

namespace {

// Opening a track's chain window ("Effekt-Kette..." in the track menu) makes an empty chain
// for it, which holds nothing the file keeps: the VIP is not changed while the window is
// open, a save writes no chain for it, and closing the window leaves the VIP as it was.
TEST_F(ChangeMarkTest, AChainWindowOpenedAndClosedMarksNothing)
{
    constexpr unsigned kChainCommand = 33437;
    Command([&] {
        vip->pi_TrackMenuTrack = 1;
        frame->SendCommand(kChainCommand);
    });
    DxChain* chain = GetProjektSample(vip, 1)->si_MixTrack->mt_Chain;
    ASSERT_NE(chain, nullptr) << "the track's chain window did not open";
    auto* dlg = dynamic_cast<CDxPlugInDialog*>(chain->dc_Window);
    ASSERT_NE(dlg, nullptr);
    ExpectMarked(false, "the chain window open");

    QTest::mouseClick(dlg->GetDlgItem(IDCANCEL), Qt::LeftButton);
    QApplication::processEvents();
    Command([] {});
    EXPECT_EQ(GetProjektSample(vip, 1)->si_MixTrack->mt_Chain, nullptr);
    ExpectMarked(false, "the chain window closed");

    // An empty chain left in a slot is no chain in the file either.
    CreateEffectChain(&GetProjektSample(vip, 1)->si_MixTrack->mt_Chain, vip, DX_REALTIME, DX_OWNER_TRACK);
    Command([] {});
    ExpectMarked(false, "an empty chain made");
    const std::string copy = folder + "copy.vip";
    ASSERT_EQ(SaveProjektFile(vip, copy.c_str(), 1, 1), 1);
    FILE* f = std::fopen(copy.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, n);
    std::fclose(f);
    EXPECT_EQ(bytes.find("tdrx"), std::string::npos) << "an empty chain was written";
}

} // namespace

namespace {

// A mixer plug-in slot (a strip's, the master's, an FX bus's): its menu opened and closed
// without a choice leaves the VIP as it was (the slot's switch goes back off with no chain
// behind it).
TEST_F(ChangeMarkTest, ASlotMenuClosedWithoutAChoiceMarksNothing)
{
    MixerWindowWidget* window = OpenTheMixerWindow();
    ASSERT_NE(window, nullptr);
    struct Case {
        const char* name;
        int32_t id, index, sub;
    };
    const Case cases[] = {{"track 2", ID_PLUGIN, 1, 0},
                          {"master", ID_MASTER_PLUGIN, kMasterIndex, 0},
                          {"FX bus 1", ID_BUS_PLUGIN, kMasterIndex, 0},
                          {"FX bus 2", ID_BUS_PLUGIN, kMasterIndex, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeMixerCurrent(vip);
        const SCtrl* sw = FindSCtrl(&GetMixerRoot(vip)->mr_Ctrl, c.id, c.index, c.sub);
        ASSERT_NE(sw, nullptr);
        bool shown = false;
        QTimer::singleShot(0, [&shown] {
            if (QWidget* menu = QApplication::activePopupWidget()) {
                shown = qobject_cast<QMenu*>(menu) != nullptr;
                menu->close();
            }
        });
        QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, QPoint(sw->sc_Left + 5, sw->sc_Top + 5));
        QApplication::processEvents();
        Command([] {});
        EXPECT_TRUE(shown);
        ExpectMarked(false, "the slot menu closed");
    }
    EXPECT_FALSE(GetProjektSample(vip, 1)->si_MixTrack->mt_Flags & MT_CHAIN_ON);
    EXPECT_FALSE(vip->pi_MixMaster->mm_Flags & (MM_CHAIN_ON | MM_AUX1_RETURN | MM_AUX2_RETURN));
}

} // namespace

namespace {

// Undo and redo over steps and over changes that take no step of their own: the mark is set
// exactly when the VIP differs from its file, whatever the undo gives back (the undo copied the
// counter its snapshot held, so an undo dropped the mark of a level it left changed).
class UndoMarkTest : public ChangeMarkTest {
public:
    void ChooseSettings() override
    {
        ChangeMarkTest::ChooseSettings();
        Settings.UndoFlags |= kUndoFlagVip;
        Settings.UndoLevels = 20;
    }
    void SetUp() override
    {
        ChangeMarkTest::SetUp();
        if (!HasFatalFailure())
            CreateUndoProjekt(vip, 0);
    }
    void Undo() { Command([&] { ASSERT_TRUE(ExecuteRoutedCommand(frame, ID_UNDO)); }); }
    void Redo() { Command([&] { ASSERT_TRUE(ExecuteRoutedCommand(frame, ID_REDO)); }); }
    // The object of track 2 dragged by the mouse: one step.
    void DragObject(int dx)
    {
        PlayListEntry* o = ListFirst<PlayListEntry>(&GetProjektSample(vip, 1)->si_Objects);
        const int x = SampleToPixel(Section(1), o->pl_Start + 10000);
        const int y = Section(1)->tsv_Top + Section(1)->tsv_Height * 3 / 4;
        const int32_t steps = vip->pi_UndoCount;
        Drag(QPoint(x, y), QPoint(x + dx, y));
        ASSERT_EQ(vip->pi_UndoCount, steps + 1) << "an object drag is a step";
    }
    int32_t ObjectStart() { return ListFirst<PlayListEntry>(&GetProjektSample(vip, 1)->si_Objects)->pl_Start; }
    void DragHeaderVolume(int track, int dx)
    {
        WindowButton& s = GetProjektSample(vip, track)->si_VolumeSlider;
        const QPoint grab((s.wb_KnobLeft + s.wb_KnobRight) / 2, s.wb_Y + s.wb_Height / 2);
        Drag(grab, grab + QPoint(dx, 0));
    }
    void PressHeaderV(int track)
    {
        constexpr int kVolumeSwitch = 5;
        const WindowButton& b = GetProjektSample(vip, track)->si_HeaderElements[kVolumeSwitch];
        QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, QPoint(b.wb_X + b.wb_Width / 2, b.wb_Y + b.wb_Height / 2));
        QApplication::processEvents();
    }
};

struct Unstepped {
    const char* name;
    std::function<void(UndoMarkTest&)> change;
};

const Unstepped kUnstepped[] = {
    {"header volume", [](UndoMarkTest& t) { t.DragHeaderVolume(1, -20); }},
    {"mixer fader", [](UndoMarkTest& t) { t.Turn(ID_FADER, 1, 0, 0.5); }},
    {"mixer EQ knob", [](UndoMarkTest& t) { t.Turn(ID_EQ, 1, 2, 0.75); }},
    {"header V switch", [](UndoMarkTest& t) { t.PressHeaderV(1); }},
};

class UndoOverUnstepped : public UndoMarkTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(UndoOverUnstepped, TheChangeWithoutAStepKeepsTheMarkThroughUndoAndRedo)
{
    const Unstepped& c = kUnstepped[GetParam()];
    const int32_t saved = ObjectStart();
    DragObject(30);
    const int32_t moved = ObjectStart();
    ASSERT_NE(moved, saved);
    ExpectMarked(true, "the drag");
    const uint32_t before = StoredStateSum(vip);
    c.change(*this);
    ASSERT_NE(StoredStateSum(vip), before) << c.name << " changed nothing the file stores";
    ExpectMarked(true, c.name);
    Undo();
    EXPECT_EQ(ObjectStart(), saved);
    ExpectMarked(true, "the undo left the change without a step");
    Redo();
    EXPECT_EQ(ObjectStart(), moved);
    ExpectMarked(true, "the redo");
    Undo();
    ExpectMarked(true, "the second undo");
}

INSTANTIATE_TEST_SUITE_P(Changes, UndoOverUnstepped, ::testing::Range(size_t(0), std::size(kUnstepped)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name;
                             for (const char* c = kUnstepped[info.param].name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// Saved between two drags: the undo back to the saved arrangement unmarks, the one behind it and
// the redo past it mark again; a change without a step made on the way stays through them all.
TEST_F(UndoMarkTest, TheMarkFollowsTheSavedStateThroughUndoAndRedo)
{
    DragObject(30);
    Command([&] { ASSERT_EQ(SaveProjektByKind(vip, 0, 0, 1), 1); });
    ExpectMarked(false, "saved");
    DragObject(20);
    ExpectMarked(true, "dragged after the save");
    Undo();
    ExpectMarked(false, "undone to the saved state");
    Undo();
    ExpectMarked(true, "undone behind the saved state");
    Redo();
    ExpectMarked(false, "redone to the saved state");
    Redo();
    ExpectMarked(true, "redone past the saved state");
    Undo();
    ExpectMarked(false, "undone to the saved state again");
    DragHeaderVolume(0, -20);
    ExpectMarked(true, "a header volume without a step");
    Redo();
    Undo();
    ExpectMarked(true, "the header volume stays through a redo and an undo");
}

// A header volume moved after a step and the step undone: the VIP stays marked by the level; the
// level moved back to the saved one leaves it clean, as the objects the undo gave back are
// the saved ones (each header move compares its own track).
TEST_F(UndoMarkTest, AHeaderMoveOverAnUndoneStepIsCleanBackAtTheSavedLevel)
{
    const int32_t level = GetProjektSample(vip, 1)->si_Volume;
    DragObject(30);
    DragHeaderVolume(1, -20);
    ASSERT_NE(GetProjektSample(vip, 1)->si_Volume, level);
    Undo();
    ExpectMarked(true, "the undo left the level");
    DragHeaderVolume(1, 20);
    ASSERT_EQ(GetProjektSample(vip, 1)->si_Volume, level);
    ExpectMarked(false, "the level back at the saved one");
}

// "V" pressed without a step, then a fader drag it automates (a step of its own): the undo of the
// drag gives the level back and leaves "V" pressed, so the VIP stays marked, and a save keeps it.
TEST_F(UndoMarkTest, TheUndoOfAnAutomatedFaderDragLeavesTheSwitchMarked)
{
    MixerWindowWidget* window = OpenTheMixerWindow();
    ASSERT_NE(window, nullptr);
    SampleInfo* track = GetProjektSample(vip, 1);
    const int32_t level = track->si_Volume;
    PressHeaderV(1);
    ASSERT_TRUE(track->si_TrackFlags & TF_VOLUMECURVE);
    ExpectMarked(true, "V pressed");
    const int32_t steps = vip->pi_UndoCount;
    DragFader(window, 1, 40);
    ASSERT_EQ(vip->pi_UndoCount, steps + 1) << "the automated drag is a step";
    ASSERT_NE(track->si_Volume, level);
    Undo();
    EXPECT_EQ(track->si_Volume, level);
    EXPECT_TRUE(track->si_TrackFlags & TF_VOLUMECURVE) << "the undo took back the switch";
    ExpectMarked(true, "V stays pressed after the undo");
    ProjektInfo* reopened = SaveAndReopen();
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(GetProjektSample(reopened, 1)->si_TrackFlags & TF_VOLUMECURVE);
}

// The mixer's fader of a track shows its level twice: the cap stands at the level's step and the
// readout says the level, and the header's label says it too.
void ExpectFaderShows(ProjektInfo* vip, int track, int32_t volume, const std::string& when)
{
    SCOPED_TRACE(when + ", track " + std::to_string(track));
    SampleInfo* t = GetProjektSample(vip, track);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->si_Volume, volume);
    MakeMixerCurrent(vip);
    SCtrl* f = FindSCtrl(&GetMixerRoot(vip)->mr_Ctrl, ID_FADER, track, 0);
    ASSERT_NE(f, nullptr);
    FormatSCtrlText(f);
    const std::string level = VolumeWordText(volume);
    EXPECT_EQ(std::string(f->sc_Text), " " + level) << "the readout";
    EXPECT_NEAR(f->sc_Value * 110.0, DbToFaderStep(VolumeWordDb(volume)), 0.5) << "the cap";
    FormatTrackVolumeLabel(vip, t);
    EXPECT_EQ(std::string(t->si_VolumeSlider.wb_Label), "V " + level + " dB") << "the header";
}

// A range bounced onto a track through its command sets every track to the neutral level as
// part of its step: its undo gives the levels the tracks had back with the objects, its redo
// takes them again, and the mixer's caps, its readouts and the headers show each one; the levels
// were set by a fader and a header slider, each without a step of its own (the undo gave the
// objects back and left both tracks at 0.0 dB, also in the file, with the caps at the old levels).
TEST_F(UndoMarkTest, TheUndoOfARangeBounceGivesBackTheLevelsItReset)
{
    MixerWindowWidget* window = OpenTheMixerWindow();
    ASSERT_NE(window, nullptr);
    constexpr int32_t kNeutral = 32767;
    const int32_t steps = vip->pi_UndoCount;
    DragHeaderVolume(0, -60);
    DragFader(window, 1, 25);
    ASSERT_EQ(vip->pi_UndoCount, steps) << "the levels were set without a step";
    const int32_t level0 = GetProjektSample(vip, 0)->si_Volume, level1 = GetProjektSample(vip, 1)->si_Volume;
    ASSERT_LT(level0, kNeutral);
    ASSERT_LT(level1, kNeutral);
    ASSERT_NE(level0, level1);
    Command([&] {
        RangeInfo r = vip->pi_RangeInfo;
        r.ri_Left = 90000;
        r.ri_Right = 320000;
        ChangeProjektRange(vip, r, 0);
    });
    ui.QueueFileAnswer(Folder() + "bounce.hdp");
    Command([&] { ASSERT_TRUE(ExecuteRoutedCommand(frame, 33172)); });
    ASSERT_EQ(vip->pi_UndoCount, steps + 1) << ::testing::PrintToString(ui.Texts());
    auto expectBounced = [&](const char* when) {
        EXPECT_EQ(ListFirst<PlayListEntry>(&GetProjektSample(vip, 0)->si_Objects)->pl_Start, 90000) << when;
        EXPECT_EQ(ListFirst<PlayListEntry>(&GetProjektSample(vip, 1)->si_Objects), nullptr) << when;
        ExpectFaderShows(vip, 0, kNeutral, when);
        ExpectFaderShows(vip, 1, kNeutral, when);
    };
    auto expectBefore = [&](const char* when) {
        EXPECT_EQ(ListFirst<PlayListEntry>(&GetProjektSample(vip, 0)->si_Objects)->pl_Start, 100000) << when;
        EXPECT_EQ(ObjectStart(), 250000) << when;
        ExpectFaderShows(vip, 0, level0, when);
        ExpectFaderShows(vip, 1, level1, when);
    };
    expectBounced("bounced");
    // A switch pressed without a step after the bounce stays through its undo and redo.
    PressHeaderV(1);
    ASSERT_EQ(vip->pi_UndoCount, steps + 1);
    auto expectPressed = [&](const char* when) {
        EXPECT_TRUE(GetProjektSample(vip, 1)->si_TrackFlags & TF_VOLUMECURVE) << when;
    };
    Undo();
    expectBefore("undone");
    expectPressed("undone");
    Redo();
    expectBounced("redone");
    expectPressed("redone");
    Undo();
    expectBefore("undone again");
    ASSERT_NE(SaveAndReopen(), nullptr);
    expectBefore("saved and reopened");
    expectPressed("saved and reopened");
}

} // namespace

namespace {

// The file of a project as its writer puts it, without what it writes of the view or the mix's
// running state (MaskViewAndRunningState) and without the view memories. Leaf chunks in file
// order, each as its id and bytes.
std::vector<std::pair<std::string, std::string>> StoredChunks(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::pair<std::string, std::string>> out;
    auto le32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | uint8_t(bytes[at + size_t(i)]);
        return v;
    };
    std::function<void(size_t, size_t)> walk = [&](size_t at, size_t end) {
        while (at + 8 <= end) {
            const std::string id = bytes.substr(at, 4);
            const size_t size = le32(at + 4);
            const size_t data = at + 8;
            if (data + size > end)
                break;
            if (id == "RIFF" || id == "LIST") {
                out.push_back({id, bytes.substr(data, 4)});
                walk(data + 4, data + size);
            } else if (id != "stve") {
                std::string body = bytes.substr(data, size);
                MaskViewAndRunningState(MakeFourCC(id[0], id[1], id[2], id[3]), reinterpret_cast<uint8_t*>(body.data()), body.size());
                out.push_back({id, body});
            }
            at = data + size + (size & 1);
        }
    };
    walk(0, bytes.size());
    return out;
}

struct Field {
    const char* name;
    std::function<void(ChangeMarkTest&)> change;
    bool stored;  // false: the view alone
};

PlayListEntry* FirstObject(ProjektInfo* vip, int track)
{
    return ListFirst<PlayListEntry>(&GetProjektSample(vip, track)->si_Objects);
}

// Every record the VIP writer writes, a field of each changed through the program's own setter or
// road where it has one; and changes of the view alone.
const Field kFields[] = {
    {"VIP header: the length (SetVipLength, as the view lengthens the VIP)",
     [](ChangeMarkTest& t) { t.Command([&] { SetVipLength(t.vip, t.vip->pi_Length + 100000); }); }, true},
    {"file list: a used wave project renamed",
     [](ChangeMarkTest& t) {
         t.Command([&] { ASSERT_EQ(RenameProjektTo(t.wave, (t.Folder() + "renamed.rap").c_str(), 0), 1); });
     },
     true},
    {"master: a multiband band's volume (Mix laden)",
     [](ChangeMarkTest& t) {
         const std::string mix = t.Folder() + "bands.mix";
         DynamicsSection& band = t.vip->pi_MixMaster->mm_Bands[1];
         const float before = band.ds_Volband;
         band.ds_Volband = before + 6.0f;
         ASSERT_GT(SaveVipMixFileTo(t.vip, mix.c_str()), 0);
         band.ds_Volband = before;
         t.Command([&] { LoadVipMixFileFrom(t.vip, mix.c_str()); });
         ASSERT_EQ(t.vip->pi_MixMaster->mm_Bands[1].ds_Volband, before + 6.0f);
     },
     true},
    {"master: the limiter's threshold",
     [](ChangeMarkTest& t) { t.Command([&] { t.vip->pi_MixMaster->mm_Limiter.ds_Thres -= 3.0f; }); }, true},
    {"master: the filter curve", [](ChangeMarkTest& t) { t.Command([&] { t.vip->pi_MasterCurve[5] += 1.0f; }); },
     true},
    {"track: the mixer echo's delay", [](ChangeMarkTest& t) { t.Turn(ID_ECHO, 0, 0, 0.5); }, true},
    {"track: the pan word",
     [](ChangeMarkTest& t) { t.Command([&] { GetProjektSample(t.vip, 1)->si_Pan = 1200; }); }, true},
    {"track: its name",
     [](ChangeMarkTest& t) {
         t.Command([&] { std::snprintf(GetProjektSample(t.vip, 0)->si_TrackName, 8, "%s", "Bass"); });
     },
     true},
    {"curve: a point", [](ChangeMarkTest& t) { t.Command([&] { InsertCurvePoint(GetProjektSample(t.vip, 0), 0, 5000, 20000, 0); }); },
     true},
    {"object: its place", [](ChangeMarkTest& t) { t.Command([&] { FirstObject(t.vip, 0)->pl_Pos += 700; }); }, true},
    {"object: its fade-in curve",
     [](ChangeMarkTest& t) { t.Command([&] { FirstObject(t.vip, 0)->pl_FadeInCurve = 2; }); }, true},
    {"object: an EQ band",
     [](ChangeMarkTest& t) { t.Command([&] { FirstObject(t.vip, 1)->pl_EQ.eq_Band[1].eb_Level = 4.0f; }); }, true},
    {"named range",
     [](ChangeMarkTest& t) { t.Command([&] { AppendRangeEntry(t.vip, 1000, 9000, 0, 1, "Intro"); }); }, true},
    {"marker", [](ChangeMarkTest& t) { t.Command([&] { InsertMarkerEntry(t.vip, 4000, "Hook"); }); }, true},
    {"project record: the tempo", [](ChangeMarkTest& t) { t.Command([&] { t.vip->pi_Tempo = 97.0; }); }, true},
    {"project record: the CD title",
     [](ChangeMarkTest& t) { t.Command([&] { std::snprintf(t.vip->pi_CDTitle, 8, "%s", "Album"); }); }, true},
    {"INFO: a text",
     [](ChangeMarkTest& t) {
         t.Command([&] {
             std::free(t.vip->pi_InfoTexts[0]);
             t.vip->pi_InfoTexts[0] = strdup("Kommentar");
         });
     },
     true},
    {"view: an object selected",
     [](ChangeMarkTest& t) { t.Command([&] { FirstObject(t.vip, 0)->pl_ObjFlags |= OBJ_SELECTED; }); }, false},
    {"view: zoomed and scrolled",
     [](ChangeMarkTest& t) {
         t.Command([&] {
             for (SampleInfo* track : ListItems<SampleInfo>(t.vip->pi_Samples)) {
                 track->si_DisplayViews[0].tsv_FirstSample = 5000;
                 track->si_DisplayViews[0].tsv_LastSample = 90000;
             }
         });
     },
     false},
    {"view: two sections", [](ChangeMarkTest& t) { t.Command([&] { t.vip->pi_Displays = 2; }); }, false},
    {"view: the grid shown", [](ChangeMarkTest& t) { t.Command([&] { t.vip->pi_GridShown = !t.vip->pi_GridShown; }); },
     false},
};

class StoredFields : public ChangeMarkTest, public ::testing::WithParamInterface<size_t> {};

// A field the writer writes differs in the file and marks the VIP; the view alone does neither.
TEST_P(StoredFields, TheFileDiffersExactlyWhenTheVipIsMarked)
{
    const Field& f = kFields[GetParam()];
    ASSERT_NE(vip->pi_MixMaster, nullptr);
    const std::string before = folder + "before.vip", after = folder + "after.vip";
    ASSERT_EQ(SaveProjektFile(vip, before.c_str(), 0, 1), 1);
    ASSERT_EQ(vip->pi_Changes, 0);
    f.change(*this);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(SaveProjektFile(vip, after.c_str(), 0, 1), 1);
    EXPECT_EQ(StoredChunks(before) != StoredChunks(after), f.stored) << f.name << ": the file";
    ExpectMarked(f.stored, f.name);
}

INSTANTIATE_TEST_SUITE_P(Records, StoredFields, ::testing::Range(size_t(0), std::size(kFields)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name;
                             for (const char* c = kFields[info.param].name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

} // namespace

namespace {

// Undo and redo of sample edits in a saved RAM wave project: the mark follows the samples the
// step leaves, so an undo back to the saved samples unmarks and a redo away from them marks
// (the samples' generation only grew, so every undo left the project marked).
struct WaveEditRoad {
    const char* name;
    unsigned command;
};
const WaveEditRoad kWaveEdits[] = {
    {"Delete", ID_DELETE_RANGE_OR_OBJECTS},
    {"Zero", ID_ZERO_RANGE},
};

// Each letter a step as the user takes it: e the edit, u undo, r redo, s save, x the edit with
// wave undo off (no undo copy); `marks` whether the project is marked after each (1) or not (0).
struct WaveUndoSequence {
    const char* name;
    const char* steps;
    const char* marks;
};
const WaveUndoSequence kWaveUndoSequences[] = {
    {"EditUndo", "eu", "10"},
    {"EditUndoRedo", "eur", "101"},
    {"TwoEditsTwoUndos", "eeuu", "1110"},
    {"SavedAfterTheEdit", "esuru", "10101"},
    {"SavedAfterTheUndo", "eusru", "10010"},
    {"UndoBeyondTheSaved", "eesuurr", "1101110"},
    {"EditAfterAnUndo", "eueu", "1010"},
    {"EditWithoutACopyBetween", "exuru", "11111"},
};

class WaveUndoMarks : public ProjektWindowFixture,
                      public ::testing::WithParamInterface<std::tuple<size_t, size_t>> {
public:
    ProjektInfo* wave = nullptr;

    void ChooseSettings() override
    {
        Settings.UndoFlags = kUndoFlagWave;
        Settings.PhysicalUndoLevels = 20;
    }
    void SetUp() override
    {
        ProjektWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        wave = OpenTestWindow(folder, "take.rap", PK_WAVE, 200000, 1, MEM_RAM, false);
        ASSERT_NE(wave, nullptr);
        SetRange();
        Save();
        ExpectProjektMarked(wave, false, "saved");
    }
    // The range each edit works on, made afresh before each (a delete leaves none).
    void SetRange()
    {
        wave->pi_RangeInfo.ri_Left = 40000;
        wave->pi_RangeInfo.ri_Right = 60000;
    }
    void Command(unsigned id)
    {
        {
            ProjektChangeBatch step;
            CZub4Doc* doc = GetProjektDocument(wave);
            ASSERT_NE(doc, nullptr);
            ASSERT_TRUE(doc->DispatchOwnMap(id, CN_COMMAND, nullptr, false)) << id;
        }
        QApplication::processEvents();
    }
    void Save()
    {
        {
            ProjektChangeBatch step;
            ASSERT_EQ(SaveProjektByKind(wave, 0, 0, 1), 1);
        }
        QApplication::processEvents();
    }
};

TEST_P(WaveUndoMarks, TheMarkFollowsTheSamplesTheStepLeaves)
{
    const WaveEditRoad& edit = kWaveEdits[std::get<0>(GetParam())];
    const WaveUndoSequence& seq = kWaveUndoSequences[std::get<1>(GetParam())];
    ASSERT_EQ(std::strlen(seq.steps), std::strlen(seq.marks));
    for (size_t i = 0; seq.steps[i]; ++i) {
        const char step = seq.steps[i];
        const int32_t undos = wave->pi_UndoHistoryCount;
        switch (step) {
        case 'e':
        case 'x':
            Settings.UndoFlags = step == 'x' ? 0 : kUndoFlagWave;
            SetRange();
            Command(edit.command);
            Settings.UndoFlags = kUndoFlagWave;
            if (step == 'x')
                EXPECT_EQ(wave->pi_UndoHistoryCount, undos) << "an undo copy with wave undo off";
            else
                EXPECT_TRUE(wave->pi_UndoHistoryCount > 0 && wave->pi_LastUndoAction == UA_EDIT) << "no undo copy";
            break;
        case 'u':
            Command(ID_UNDO);
            break;
        case 'r':
            Command(ID_REDO);
            break;
        case 's':
            Save();
            break;
        }
        const std::string what = std::string(edit.name) + " " + std::string(seq.steps, i + 1);
        ExpectProjektMarked(wave, seq.marks[i] == '1', what);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, WaveUndoMarks,
                         ::testing::Combine(::testing::Range(size_t(0), std::size(kWaveEdits)),
                                            ::testing::Range(size_t(0), std::size(kWaveUndoSequences))),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, size_t>>& info) {
                             return std::string(kWaveEdits[std::get<0>(info.param)].name) +
                                    kWaveUndoSequences[std::get<1>(info.param)].name;
                         });

} // namespace
