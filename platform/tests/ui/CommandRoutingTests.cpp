// Command routing through view, document, template, child frame, application and main frame,
// and the update pass that enables, checks and renames menu items and tool-bar buttons.
#include "platform/CommandIds.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Resources.h"
#include "platform/ui/ToolPlacement.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/Wnd.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QShortcut>
#include <QDialog>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_log;

// Command ids: id kBase + level is answered by that level and by every level after it on the
// route, so the first match tells where routing stopped.
constexpr unsigned kBase = 40000;
enum Level { LView, LDoc, LTemplate, LChild, LApp, LMain, LevelCount };
const char* kNames[LevelCount] = {"view", "doc", "template", "child", "app", "main"};

void MapLevel(CCmdTarget& t, int level)
{
    for (int first = 0; first <= level; ++first) {
        const unsigned id = kBase + static_cast<unsigned>(first);
        t.AddCommand(id, [level] { g_log.push_back(kNames[level]); });
    }
}

struct TestView : CView {
    TestView() { MapLevel(*this, LView); }
};
struct TestDoc : CDocument {
    TestDoc() { MapLevel(*this, LDoc); }
};
struct TestTemplate : CMultiDocTemplate {
    TestTemplate()
        : CMultiDocTemplate(3, [] { return new TestDoc; },
                            [] {
                                auto* c = new CMDIChildWnd;
                                MapLevel(*c, LChild);
                                return c;
                            },
                            [] { return new TestView; })
    {
        MapLevel(*this, LTemplate);
    }
};
struct TestApp : CWinApp {
    TestApp() { MapLevel(*this, LApp); }
};
struct TestFrame : CMDIFrameWnd {
    TestFrame() { MapLevel(*this, LMain); }
};

const char* kMenus = R"(menu 179
  popup &Datei
    item 40005 Main only
    item 41000 No handler
menu 3
  popup &Projekt
    item 40000 View first
    item 41000 No handler
    item 41001 Checked
    item 41002 Renamed
    item 41003 Passes on
  popup &Fenster
    item 57651 &Nebeneinander
)";

class RoutingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto set = std::make_unique<ResourceSet>();
        set->m_name = "de";
        ASSERT_TRUE(set->ParseMenus(kMenus));
        ASSERT_TRUE(set->ParseToolBars("toolbar 180\n41001 checked\n"));
        set->ParseStrings("3\t\\nProjekt\\nTest\n");
        InstallDefaultResourceSet(std::move(set));
        g_log.clear();
        app = std::make_unique<TestApp>();
        frame = new TestFrame;
        AfxSetMainWnd(frame);
        ASSERT_TRUE(frame->LoadFrame(179));
        frame->resize(800, 600);
        tmpl = new TestTemplate;
        app->AddDocTemplate(tmpl);
        app->m_pMainWnd = frame;
    }
    void TearDown() override
    {
        // Documents still open close first, newest first, as at the program's end (closing one
        // destroys its frames); the template does not own them.
        while (!tmpl->GetDocuments().empty())
            tmpl->GetDocuments().back()->OnCloseDocument();
        delete frame;
        delete tmpl;
        app.reset();
        AfxSetMainWnd(nullptr);
    }
    CDocument* NewDoc() { return app->OnFileNew(); }

    std::unique_ptr<TestApp> app;
    TestFrame* frame = nullptr;
    TestTemplate* tmpl = nullptr;
};

TEST_F(RoutingTest, FirstMatchFollowsViewDocTemplateChildAppMain)
{
    ASSERT_NE(NewDoc(), nullptr);
    ASSERT_NE(frame->MDIGetActive(), nullptr);
    for (int level = 0; level < LevelCount; ++level) {
        g_log.clear();
        EXPECT_TRUE(frame->SendCommand(kBase + static_cast<unsigned>(level)));
        ASSERT_EQ(g_log.size(), 1u) << "exactly one handler runs";
        EXPECT_EQ(g_log[0], kNames[level]) << "id answered from level " << level << " on";
    }
}

TEST_F(RoutingTest, WithoutProjectWindowMainFrameComesBeforeApplication)
{
    // The app answers kBase + 0..4 and the frame kBase + 0..5: the frame must win everywhere.
    for (int level = 0; level < LevelCount; ++level) {
        g_log.clear();
        EXPECT_TRUE(frame->SendCommand(kBase + static_cast<unsigned>(level)));
        ASSERT_EQ(g_log.size(), 1u);
        EXPECT_EQ(g_log[0], "main");
    }
    // An id only the application knows still reaches it.
    app->AddCommand(40100, [] { g_log.push_back("app-only"); });
    g_log.clear();
    EXPECT_TRUE(frame->SendCommand(40100));
    EXPECT_EQ(g_log, std::vector<std::string>{"app-only"});
}

TEST_F(RoutingTest, UpdatePassEnablesHandledDisablesUnhandledAndAppliesChecksAndTexts)
{
    auto* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    doc->AddCommand(41001, [] {});
    doc->AddUpdate(41001, [](CCmdUI* ui) { ui->SetCheck(1); });
    doc->AddCommand(41002, [] {});
    doc->AddUpdate(41002, [](CCmdUI* ui) { ui->SetText("Neuer Text"); });
    // An update handler that passes the decision on lets the next target decide.
    doc->AddUpdate(41003, [](CCmdUI* ui) { ui->ContinueRouting(); });
    frame->AddUpdate(41003, [](CCmdUI* ui) { ui->Enable(false); });
    frame->AddCommand(41003, [] { g_log.push_back("41003"); });

    EXPECT_EQ(frame->GetShownMenu(), 3u) << "a project window shows its template's menu";
    QAction* viewFirst = frame->FindMenuAction(40000);
    QAction* none = frame->FindMenuAction(41000);
    QAction* checked = frame->FindMenuAction(41001);
    QAction* renamed = frame->FindMenuAction(41002);
    QAction* passed = frame->FindMenuAction(41003);
    ASSERT_TRUE(viewFirst && none && checked && renamed && passed);
    frame->UpdateMenuCmdUI(qobject_cast<QMenu*>(viewFirst->parent()));
    EXPECT_TRUE(viewFirst->isEnabled());
    EXPECT_FALSE(none->isEnabled()) << "a command with no handler is disabled";
    EXPECT_TRUE(checked->isChecked());
    EXPECT_EQ(renamed->text(), "Neuer Text");
    EXPECT_FALSE(passed->isEnabled());

    // A disabled command is not run, even when sent directly (an accelerator).
    g_log.clear();
    EXPECT_FALSE(frame->SendCommand(41003));
    EXPECT_TRUE(g_log.empty());
}

// The tool bar's update pass runs on the timer only once something may have changed what the
// handlers read: an idle program runs none, input or a told change runs one at the next tick.
TEST_F(RoutingTest, TheToolBarIsUpdatedAfterInputOrAToldChangeAndNeverWhileIdle)
{
    auto* bar = new CToolBar;
    ASSERT_TRUE(bar->CreateEx(frame, 0, 180));
    ASSERT_TRUE(bar->LoadToolBar(180));
    int passes = 0;
    frame->AddCommand(41001, [] {});
    frame->AddUpdate(41001, [&passes](CCmdUI* ui) {
        ++passes;
        ui->Enable(true);
    });
    frame->show();
    // One pass follows within a few of the timer's ticks; none after it.
    auto onePass = [&passes] {
        EXPECT_TRUE(QTest::qWaitFor([&passes] { return passes > 0; }, 20000));
        QTest::qWait(800);
        return passes;
    };
    onePass();
    // Whatever the start left to do is done; from here on nothing happens.
    passes = 0;
    QTest::qWait(1200);
    EXPECT_EQ(passes, 0) << "an idle program runs no update handler";

    QTest::keyClick(frame, Qt::Key_Shift);
    EXPECT_EQ(onePass(), 1) << "a key press is followed by one pass";

    // The mouse passing over the window: nothing; moved with a button held: one pass.
    passes = 0;
    for (int x = 10; x < 200; x += 20)
        QTest::mouseMove(frame, QPoint(x, 100));
    QTest::qWait(800);
    EXPECT_EQ(passes, 0) << "the mouse passing over the window ran the handlers";
    QMouseEvent held(QEvent::MouseMove, QPointF(60, 100), QPointF(frame->mapToGlobal(QPoint(60, 100))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &held);
    EXPECT_EQ(onePass(), 1) << "a move with a button held is followed by one pass";

    // A button released over a tool window whose handler tells no one: the release holds no
    // button any more, and is input all the same.
    QWidget tool(nullptr, Qt::Tool);
    tool.resize(120, 80);
    tool.show();
    QTest::qWait(800);
    passes = 0;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(30, 30), QPointF(tool.mapToGlobal(QPoint(30, 30))),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&tool, &release);
    EXPECT_EQ(onePass(), 1) << "a button's release is followed by one pass";

    passes = 0;
    frame->InvalidateCmdUI();
    EXPECT_EQ(onePass(), 1) << "a change told to the frame is followed by one pass";

    // A command (its handler asked first whether it is enabled) is followed by its pass at
    // once, and the timer has nothing left to do.
    passes = 0;
    EXPECT_TRUE(frame->SendCommand(41001));
    EXPECT_GE(passes, 1);
    passes = 0;
    QTest::qWait(800);
    EXPECT_EQ(passes, 0);
}

// The window menu lists the open windows below its own items, the active one checked, each
// choosing its window, each title as it reads.
TEST_F(RoutingTest, TheWindowMenuChecksTheActiveWindow)
{
    ASSERT_NE(NewDoc(), nullptr);
    ASSERT_NE(NewDoc(), nullptr);
    QApplication::processEvents();
    QAction* tile = frame->FindMenuAction(ID_WINDOW_TILE_HORZ);
    ASSERT_NE(tile, nullptr);
    auto* menu = qobject_cast<QMenu*>(tile->parent());
    ASSERT_NE(menu, nullptr);
    auto listed = [&] {
        emit menu->aboutToShow();
        std::vector<QAction*> entries;
        for (QAction* a : menu->actions())
            if (a->data().toUInt() >= AFX_IDM_FIRST_MDICHILD && a->data().toUInt() <= AFX_IDM_FIRST_MDICHILD + 0xFF)
                entries.push_back(a);
        return entries;
    };
    std::vector<QAction*> entries = listed();
    ASSERT_EQ(entries.size(), 2u);
    const auto children = frame->GetMDIChildren();
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(entries[i]->isChecked(), children[i] == frame->MDIGetActive()) << i;
        EXPECT_TRUE(entries[i]->isEnabled()) << i;
    }
    // Choosing the other window activates it, and the list follows.
    const size_t other = children[0] == frame->MDIGetActive() ? 1 : 0;
    entries[other]->trigger();
    QApplication::processEvents();
    EXPECT_EQ(frame->MDIGetActive(), children[other]);
    entries = listed();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[other]->isChecked());
    EXPECT_FALSE(entries[1 - other]->isChecked());

    // A title with an "&" of its own is listed as it reads, not with a key underlined.
    children[0]->setWindowTitle(QStringLiteral("Duo.WAV L & R"));
    entries = listed();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("&1 Duo.WAV L && R"));
}

// Eleven windows, one of them an internal project's: the menu names nine of the user's windows
// and offers "Weitere Fenster...", whose list of all ten activates the one chosen there; the
// internal window is in no list.
TEST_F(RoutingTest, TheWindowMenuLeavesInternalWindowsOutAndReachesAllOthers)
{
    for (int i = 0; i < 11; ++i)
        ASSERT_NE(NewDoc(), nullptr);
    QApplication::processEvents();
    const auto children = frame->GetMDIChildren();
    ASSERT_EQ(children.size(), 11u);
    children[3]->setProperty("zubUnlistedWindow", true);
    QAction* tile = frame->FindMenuAction(ID_WINDOW_TILE_HORZ);
    auto* menu = qobject_cast<QMenu*>(tile->parent());
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    std::vector<QAction*> entries;
    for (QAction* a : menu->actions())
        if (a->data().toUInt() >= AFX_IDM_FIRST_MDICHILD && a->data().toUInt() <= AFX_IDM_FIRST_MDICHILD + 0xFF)
            entries.push_back(a);
    ASSERT_EQ(entries.size(), 10u);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_TRUE(entries[i]->text().endsWith(children[i < 3 ? i : i + 1]->windowTitle())) << i;
    EXPECT_EQ(entries[9]->text(), QString::fromUtf8("&Weitere Fenster..."));

    // The list holds the ten user windows; the last one is chosen with the keys.
    int listed = 0;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        auto* list = dlg->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        listed = list->count();
        QTest::keyClick(list, Qt::Key_End);
        QTest::keyClick(list, Qt::Key_Return);
        if (dlg->isVisible())
            dlg->accept();
    });
    entries[9]->trigger();
    QApplication::processEvents();
    EXPECT_EQ(listed, 10);
    EXPECT_EQ(frame->MDIGetActive(), children[10]);
}

// A tool window whose stored place lies over the main frame's menus and tool bars (the first
// places of the settings, near the screen's top left) opens beside the client area instead, whole
// on the screen; a stored place over the client area is kept.
TEST_F(RoutingTest, AToolWindowNeverOpensOverTheMenus)
{
    frame->move(0, 0);
    frame->show();
    QApplication::processEvents();
    QWidget* client = frame->GetMDIClient();
    ASSERT_NE(client, nullptr);
    const QRect area(client->mapToGlobal(QPoint(0, 0)), client->size());
    ASSERT_GT(area.top(), frame->frameGeometry().top()) << "the frame has menus above its client area";
    QWidget tool;
    tool.setWindowFlag(Qt::Tool);
    tool.resize(200, 80);
    const QPoint overMenus = frame->frameGeometry().topLeft() + QPoint(10, 10);
    ShowToolWindow(&tool, &overMenus);
    EXPECT_GE(tool.frameGeometry().top(), area.top());
    EXPECT_LE(tool.frameGeometry().right(), area.right());
    tool.hide();
    const QPoint inside = area.topLeft() + QPoint(40, 60);
    ShowToolWindow(&tool, &inside);
    EXPECT_EQ(tool.frameGeometry().topLeft(), inside);
}

TEST_F(RoutingTest, ProgramEntryOverridesFrameworkDefault)
{
    ASSERT_NE(NewDoc(), nullptr);
    ASSERT_NE(NewDoc(), nullptr);
    // The framework tiles on 57651 unless the program maps it itself.
    frame->AddCommand(57651, [] { g_log.push_back("program tile"); });
    g_log.clear();
    EXPECT_TRUE(frame->SendCommand(ID_WINDOW_TILE_HORZ));
    EXPECT_EQ(g_log, std::vector<std::string>{"program tile"});
}

TEST_F(RoutingTest, ClosingLastProjectWindowRestoresFrameMenuAndRouting)
{
    CDocument* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(frame->GetShownMenu(), 3u);
    doc->OnFileClose();
    QApplication::processEvents();
    EXPECT_EQ(frame->MDIGetActive(), nullptr);
    EXPECT_EQ(frame->GetShownMenu(), 179u);
    EXPECT_TRUE(tmpl->GetDocuments().empty());
    g_log.clear();
    frame->SendCommand(kBase + LView);
    EXPECT_EQ(g_log, std::vector<std::string>{"main"});
}

TEST_F(RoutingTest, FailedNewDocumentLeavesNoWindow)
{
    struct FailingDoc : CDocument {
        bool OnNewDocument() override { return false; }
    };
    TestTemplate failing;
    failing.m_pDocClass = [] { return new FailingDoc; };
    EXPECT_EQ(failing.OpenDocumentFile(QString()), nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(frame->GetMDIChildren().empty());
    EXPECT_TRUE(failing.GetDocuments().empty());
}

TEST(CmdUi, DoUpdateWithoutAnyEntryDisablesAndWithCommandEnables)
{
    CCmdTarget t;
    CCmdUI ui;
    ui.m_nID = 5;
    ui.DoUpdate(&t, true);
    EXPECT_FALSE(ui.m_bEnabled);
    t.AddCommand(5, [] {});
    CCmdUI ui2;
    ui2.m_nID = 5;
    ui2.DoUpdate(&t, true);
    EXPECT_TRUE(ui2.m_bEnabled);
    // Ranges hand the id to the handler.
    unsigned got = 0;
    t.AddCommandRange(100, 110, [&](unsigned id) { got = id; });
    EXPECT_TRUE(ExecuteRoutedCommand(&t, 107));
    EXPECT_EQ(got, 107u);
}

// The map is looked up by id, yet the first entry in table order still decides, whatever mix
// of single ids, ranges, update entries and notification codes covers the id, and an entry added
// later (even by a handler while it runs) is found.
TEST(CmdUi, LookupByIdKeepsTableOrderAndSeesNewEntries)
{
    CCmdTarget t;
    std::vector<std::string> log;
    t.AddUpdateRange(10, 20, [](CCmdUI* ui) { ui->Enable(false); });
    t.AddNotify(15, 7, [&] { log.push_back("notify"); });
    t.AddCommandRange(10, 20, [&](unsigned id) { log.push_back("range " + std::to_string(id)); });
    t.AddCommand(15, [&] { log.push_back("single"); });
    t.AddUpdate(15, [](CCmdUI* ui) { ui->Enable(true); });
    EXPECT_TRUE(t.DispatchOwnMap(15, CN_COMMAND, nullptr, false));
    EXPECT_TRUE(t.DispatchOwnMap(15, 7, nullptr, false));
    EXPECT_FALSE(t.DispatchOwnMap(16, 7, nullptr, false));
    EXPECT_EQ(log, (std::vector<std::string>{"range 15", "notify"}));
    CCmdUI ui;
    ui.m_nID = 15;
    ui.DoUpdate(&t, true);
    EXPECT_FALSE(ui.m_bEnabled);

    // A handler that maps a new id while it runs; the new entry answers afterwards.
    t.AddCommand(30, [&] { t.AddCommand(31, [&] { log.push_back("added"); }); });
    EXPECT_FALSE(t.DispatchOwnMap(31, CN_COMMAND, nullptr, true));
    EXPECT_TRUE(t.DispatchOwnMap(30, CN_COMMAND, nullptr, false));
    EXPECT_TRUE(t.DispatchOwnMap(31, CN_COMMAND, nullptr, false));
    EXPECT_EQ(log.back(), "added");
}

} // namespace

namespace {

TEST_F(RoutingTest, AcceleratorsRouteLikeMenusAndEnterCoversTheKeypad)
{
    frame->SetAccelerators({{Qt::Key_Return, 0, 40005}, {'M', ACCEL_SHIFT, 41003}, {Qt::Key_Return, 0, 40004}});
    const auto shortcuts = frame->findChildren<QShortcut*>();
    QList<QKeySequence> keys;
    for (QShortcut* s : shortcuts)
        keys << s->key();
    EXPECT_TRUE(keys.contains(QKeySequence(Qt::Key_Return)));
    EXPECT_TRUE(keys.contains(QKeySequence(Qt::Key_Enter)));
    EXPECT_EQ(shortcuts.size(), 3) << "a key is bound once: the first entry wins";
    frame->AddUpdate(41003, [](CCmdUI* ui) { ui->Enable(false); });
    frame->AddCommand(41003, [] { g_log.push_back("41003"); });
    g_log.clear();
    for (QShortcut* s : shortcuts)
        emit s->activated();
    // Return and Enter both ran the main frame's 40005; the disabled 41003 did not run.
    EXPECT_EQ(g_log, (std::vector<std::string>{"main", "main"}));
}

} // namespace
