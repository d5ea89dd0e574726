// The live shortcut table: key texts in the menus, the frame's keys, assigning and replacing,
// shortcut files loaded back, the list text, and the key mapping between the toolkit and the
// virtual keys the files hold.
#include "platform/testing/TestUiBridge.h"
#include "platform/testing/ui/DialogDriving.h"
#include "shell/ui/commands/DocCommandMap.h"
#include "platform/CommandIds.h"
#include "platform/ui/WinApp.h"
#include "store/AppProfile.h"
#include "store/Settings.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/Shortcuts.h"

#include <QAction>
#include <QListWidget>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace {

struct App : CWinApp {};

// Gives each test a settings file of its own in a temporary folder, a frame on menu bar 3 and the
// default shortcut table. The table and the settings path are process-wide, so SetUp brings both
// to a known state and TearDown undoes them.
class ShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitResources());
        // The path in use is kept before it is redirected, and the redirection comes before the
        // first shortcut call, because assigning and loading shortcuts write the table to the file
        // this path names.
        savedSettings = GetSettingsPath();
        folder = std::filesystem::path(::testing::TempDir()) / "shortcuts";
        std::filesystem::create_directories(folder);
        settings = (folder / "settings.ini").string();
        // A settings file left by an aborted run would still hold that run's accelerators, so it
        // goes before the path is set.
        std::filesystem::remove(settings);
        SetSettingsPath(settings.c_str());
        app = std::make_unique<App>();
        frame = new CMainFrame;
        AfxSetMainWnd(frame);
        app->m_pMainWnd = frame;
        ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
        // The frame takes its keys and menu texts from the live table. Without the reset, entries
        // an earlier test assigned would show up in the counts and texts expected here.
        ResetShortcutsToDefault();
        frame->ShowMenuOf(3);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The reset runs while the frame still exists and the settings path still names the
        // temporary file; the former path comes back after that.
        ResetShortcutsToDefault();
        delete frame;
        app.reset();
        AfxSetMainWnd(nullptr);
        SetSettingsPath(savedSettings.c_str());
        // With an error code the removal reports a failure instead of throwing, so a folder that
        // cannot be deleted does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    QString MenuText(unsigned id) const
    {
        // The lookup also finds items of menus that were not opened yet, since it creates them on
        // demand. An unknown command gives an empty string, so a comparison fails with a readable
        // text instead of a crash.
        QAction* a = frame->FindMenuAction(id);
        return a ? a->text() : QString();
    }

    TestUiBridge ui;
    // Declared after `ui` and therefore destroyed before it, so the bridge is taken out of use
    // while the object it refers to is still alive.
    ScopedUiBridge use{ui};
    std::string savedSettings;
    std::filesystem::path folder;
    std::string settings;
    std::unique_ptr<App> app;
    // Owned by the fixture through a plain pointer; TearDown deletes it before the application
    // object goes.
    CMainFrame* frame = nullptr;
};

} // namespace

TEST_F(ShortcutsTest, MenusShowEveryShortcutInTableOrder)
{
    EXPECT_EQ(MenuText(57634), QString::fromUtf8("&Kopieren\tC, Ctrl+C, Ctrl+Insert"));
    EXPECT_EQ(MenuText(32772), QString::fromUtf8("Auschnitt vergrößern\tCtrl+Cursor Left"));
    EXPECT_EQ(GetMenuPathText(32772), QString::fromUtf8("Ansicht -> Horizontal -> Auschnitt vergrößern"));
    // Command 1 has no menu item, and the path of such a command is empty. The path of 32772 above
    // also shows that the key text behind the tab is not part of it.
    EXPECT_TRUE(GetMenuPathText(1).isEmpty());
    // A rebuilt menu bar gets its texts again.
    frame->ShowMenuOf(IDR_MAINFRAME);
    frame->ShowMenuOf(3);
    EXPECT_EQ(MenuText(57634), QString::fromUtf8("&Kopieren\tC, Ctrl+C, Ctrl+Insert"));
}

TEST_F(ShortcutsTest, FrameKeysKeepTheNumericPadApart)
{
    // The two pad flags are overwritten by each entry of their command, so its last entry decides.
    // `mainKeyMinus` can only rise, so a single minus without the pad flag is enough to fail the
    // test.
    bool padPlus = false, padMinus = false, mainKeyMinus = false;
    for (const Accelerator& a : frame->GetAccelerators()) {
        if (a.command == 33179)
            padPlus = a.key == Qt::Key_Plus && (a.modifiers & ACCEL_KEYPAD);
        if (a.command == 33178)
            padMinus = a.key == Qt::Key_Minus && (a.modifiers & ACCEL_KEYPAD);
        if (a.key == Qt::Key_Minus && !(a.modifiers & ACCEL_KEYPAD))
            mainKeyMinus = true;
    }
    EXPECT_TRUE(padPlus);
    EXPECT_TRUE(padMinus);
    EXPECT_FALSE(mainKeyMinus);
    // Equal counts show that no default entry is dropped or merged when the table is turned into
    // the frame's keys.
    EXPECT_EQ(frame->GetAccelerators().size(), static_cast<size_t>(kDefaultAccelCount));
}

TEST_F(ShortcutsTest, AssignAppendsOrReplacesTheFirstMatchInPlaceAndSaves)
{
    // The caller passes just the modifier; the stored entry gets FVIRTKEY and FNOINVERT added. A
    // free key returns 1 without asking and goes to the end of the table, so its text also comes
    // last in the menu.
    ASSERT_EQ(AssignShortcut(FCONTROL, 'K', 32772, false), 1);
    EXPECT_EQ(LiveAccelTable().back(), (AccelEntry{FVIRTKEY | FNOINVERT | FCONTROL, 'K', 32772}));
    EXPECT_EQ(MenuText(32772), QString::fromUtf8("Auschnitt vergrößern\tCtrl+Cursor Left, Ctrl+K"));
    std::vector<AccelEntry> saved;
    int skipped = 0;
    // A null file name reads from the current settings path. The result is the number of entries
    // read, here the defaults plus Ctrl+K, which proves that assigning has already saved the
    // table.
    EXPECT_EQ(ReadAccelEntries(nullptr, saved, nullptr, &skipped), kDefaultAccelCount + 1);
    EXPECT_EQ(saved, LiveAccelTable());

    // Ctrl+Left is taken: nothing changes without the user's yes; with it the entry is replaced
    // where it stands.
    const auto before = LiveAccelTable();
    EXPECT_EQ(AssignShortcut(FCONTROL, vk::Left, 32774, false), 0);
    EXPECT_EQ(LiveAccelTable(), before);
    ASSERT_EQ(AssignShortcut(FCONTROL, vk::Left, 32774, true), 1);
    ASSERT_EQ(LiveAccelTable().size(), before.size());
    // Comparing by index with the earlier copy shows that the command changed at the same
    // position. An implementation that deleted the old entry and appended a new one would keep the
    // size but fail here.
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i].key == vk::Left && before[i].fVirt == (FVIRTKEY | FNOINVERT | FCONTROL)) {
            EXPECT_EQ(LiveAccelTable()[i].cmd, 32774) << i;
        }
    }
    EXPECT_EQ(MenuText(32772), QString::fromUtf8("Auschnitt vergrößern\tCtrl+K"));

    // Left and Ctrl+Left are different entries; deleting removes exactly one.
    const size_t n = LiveAccelTable().size();
    // Because the replacement stayed in place, Ctrl+K is still the last entry, at index n - 1.
    // Deleting it takes the last key from 32772, whose text then has no tab part at all.
    DeleteShortcutEntry(static_cast<int>(n - 1));
    EXPECT_EQ(LiveAccelTable().size(), n - 1);
    EXPECT_EQ(MenuText(32772), QString::fromUtf8("Auschnitt vergrößern"));
}

TEST_F(ShortcutsTest, ShortcutFileLoadsBackAndLandsInTheSettings)
{
    // F1 + 4 is F5, which the menu later shows as "Alt+Shft+F 5".
    ASSERT_EQ(AssignShortcut(FALT | FSHIFT, vk::F1 + 4, 32775, false), 1);
    const auto table = LiveAccelTable();
    const std::string file = (folder / "mine.ssc").string();
    std::filesystem::remove(file);
    ASSERT_EQ(SaveAccelTable(table.data(), static_cast<int>(table.size()), file.c_str()), 1);
    ResetShortcutsToDefault();
    // With the settings file gone, the entries read from it further down can come from nowhere but
    // LoadAccelTable.
    std::filesystem::remove(settings);
    ASSERT_EQ(LoadAccelTable(file.c_str()), 1);
    // Names each entry that was lost; the comparison of the whole tables below then checks the
    // order as well.
    for (const AccelEntry& e : table)
        EXPECT_NE(std::find(LiveAccelTable().begin(), LiveAccelTable().end(), e), LiveAccelTable().end())
            << FormatAccelValue(e);
    EXPECT_EQ(LiveAccelTable(), table);
    EXPECT_EQ(MenuText(32775).section('\t', 1), QString::fromUtf8("Alt+Shft+F 5"));
    std::vector<AccelEntry> saved;
    ReadAccelEntries(nullptr, saved, nullptr, nullptr);
    EXPECT_EQ(saved, table);
    EXPECT_TRUE(ui.BoxTexts().empty()) << (ui.BoxTexts().empty() ? std::string() : ui.BoxTexts().front());
    EXPECT_EQ(LiveAccelTable().size(), table.size());
}

TEST_F(ShortcutsTest, UnknownCommandsAreSkippedWithOneMessage)
{
    const std::string file = (folder / "odd.ssc").string();
    // Each value holds flags, key and command in hexadecimal. "b 7a 809c" means flags 3 plus
    // FCONTROL (8), key 0x7a and command 0x809c = 32924. Commands 1 and fff0 are unknown and
    // "nonsense" cannot be parsed, so three of the six entries are skipped.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << "[Accelerators]\nAccelNumbers=6\nAcc000=3 25 8010\nAcc001=3 26 1\nAcc002=3 27 fff0\n"
           "Acc003=nonsense\nAcc004=3 4b 8004\nAcc005=b 7a 809c\n";
    ASSERT_EQ(LoadAccelTable(file.c_str()), 1);
    // 32924 (the range manager) has no menu entry, button or text, but the document handles it.
    EXPECT_EQ(LiveAccelTable(),
              (std::vector<AccelEntry>{{3, 0x25, 32784}, {3, 0x4b, 32772}, {0xb, 0x7a, 32924}}));
    // The three skipped entries share one box that gives their number, rather than one box each.
    ASSERT_EQ(ui.BoxTexts().size(), 1u);
    EXPECT_NE(ui.BoxTexts().front().find(" 3 "), std::string::npos);
    // A file with nothing usable leaves the table alone.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[Accelerators]\nAccelNumbers=1\nAcc000=3 25 1\n";
    // The return value 0 reports that nothing was loaded. The three entries counted next are those
    // of the first file.
    EXPECT_EQ(LoadAccelTable(file.c_str()), 0);
    EXPECT_EQ(LiveAccelTable().size(), 3u);
}

TEST_F(ShortcutsTest, ListTextPutsASingleShortcutBehindItsName)
{
    const QString text = BuildShortcutListText(frame->menuBar(), LiveAccelTable());
    // Several shortcuts go on lines of their own below the name, while a single one follows on the
    // name's line.
    EXPECT_TRUE(text.contains(QString::fromUtf8("\tKopieren\r\n\t\t\tC\r\n\t\t\tCtrl+C\r\n\t\t\tCtrl+Insert\r\n")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("\t\tAuschnitt vergrößern\t\t\t\tCtrl+Cursor Left\r\n")));
    EXPECT_LT(text.size(), 33000);
}

TEST(ShortcutKeys, ToolkitKeysMapToVirtualKeysAndBack)
{
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_Minus, Qt::KeypadModifier), vk::Subtract);
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_Minus, Qt::NoModifier), vk::OemMinus);
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_Period, Qt::NoModifier), vk::OemPeriod);
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_0, Qt::KeypadModifier), vk::Numpad0);
    // Insert on the pad maps to the same virtual key as the main Insert, unlike the digits and
    // operators, which have pad codes of their own.
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_Insert, Qt::KeypadModifier), vk::Insert);
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_K, Qt::ShiftModifier), 'K');
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_F12, Qt::NoModifier), vk::F12);
    // The toolkit reports Shift+Tab as Backtab, so it has to map back to Tab or such a shortcut
    // could not be stored.
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_Backtab, Qt::ShiftModifier), vk::Tab);
    for (uint16_t key : {uint16_t('A'), uint16_t('0'), vk::Left, vk::Clear, vk::F1, vk::Delete, vk::Return}) {
        // Starts with the opposite of the expected value, so the check also fails if the function
        // leaves the flag untouched. The loop for the pad keys does the same with false.
        bool pad = true;
        const int qt = VirtualKeyToQt(key, &pad);
        EXPECT_FALSE(pad);
        EXPECT_EQ(QtKeyToVirtualKey(qt, Qt::NoModifier), key) << key;
    }
    for (uint16_t key : {vk::Add, vk::Subtract, vk::Multiply, vk::Divide, vk::Decimal, vk::Numpad9}) {
        bool pad = false;
        const int qt = VirtualKeyToQt(key, &pad);
        EXPECT_TRUE(pad);
        EXPECT_EQ(QtKeyToVirtualKey(qt, Qt::KeypadModifier), key) << key;
    }
}

// The editor lists every command the document handles, also those no menu line carries (the
// silence markers, the nudge steps), and a key typed for one of them is assigned to it.
TEST_F(ShortcutsTest, TheEditorListsEveryCommandTheDocumentHandles)
{
    std::set<int> listed;
    QString silenceText;
    // The step is set up before the command that shows the dialog; what it collects in `listed`
    // and `silenceText` is read after the command has returned.
    WhenShown<CDialog>([&](CDialog* dlg) {
        auto* list = qobject_cast<QListWidget*>(dlg->GetDlgItem(112));
        ASSERT_NE(list, nullptr);
        for (int row = 0; row < list->count(); ++row) {
            const int id = list->item(row)->data(Qt::UserRole).toInt();
            listed.insert(id);
            if (id == 33209) {
                // The later rows are just read, so this row stays current and the key typed below
                // is assigned to its command.
                list->setCurrentRow(row);
                silenceText = list->item(row)->text().trimmed();
            }
        }
        // The key field can take the focus only in an active window, so the activation is awaited
        // before the key is typed.
        dlg->activateWindow();
        (void)QTest::qWaitForWindowActive(dlg, 2000);
        auto* key = dlg->GetDlgItem(449)->findChild<QLineEdit*>();
        ASSERT_NE(key, nullptr);
        key->setFocus();
        QTest::keyClick(key, Qt::Key_F7, Qt::ControlModifier);
        ClickNow(dlg, 3);
        Click(dlg, 1);
    });
    EditShortcutsCommand();

    for (const DocMapEntry& e : DocumentCommandMap()) {
        // Other kinds of entries and other notification codes are not commands a key could
        // trigger.
        if ((e.kind != DocEntryKind::Command && e.kind != DocEntryKind::Range) || e.code != CN_COMMAND)
            continue;
        // For a single command whose `last` is below `first`, the maximum makes the loop run
        // exactly once, with `first`.
        for (unsigned id = e.first; id <= std::max(e.first, e.last); ++id)
            if (IsAssignableCommand(id))
                EXPECT_TRUE(listed.count(static_cast<int>(id))) << id;
    }
    EXPECT_EQ(silenceText, QString::fromUtf8("Enfernt Stille"));
    const auto& table = LiveAccelTable();
    // 0x76 is the virtual key of F7: F1 is 0x70, plus six.
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [](const AccelEntry& e) {
        return e.cmd == 33209 && (e.fVirt & FCONTROL) && e.key == 0x76;
    })) << "Ctrl+F7 for the silence markers";
}

// Features that only a key could reach are in the menus where a user looks for them, under the
// command's own name.
TEST_F(ShortcutsTest, BuiltFeaturesHaveMenuItemsUnderTheirOwnNames)
{
    const std::pair<unsigned, const char*> items[] = {
        {33322, "Effekte -> Dehisser..."},
        {226, "Effekte -> FFT-Filter..."},
        {33276, "Effekte -> Faltung..."},
        {1562, "Effekte -> DSP 7..."},
        {32924, "Bereich -> Bereichs-Manager..."},
        {32923, "Bereich -> Marker-Manager..."},
        {33503, "Datei -> Exportieren -> VIP als Schnittliste (EDL) speichern..."},
        {33504, "Datei -> VIP aus Schnittliste (EDL) laden..."},
    };
    for (const auto& [id, path] : items)
        EXPECT_EQ(GetMenuPathText(id), QString::fromUtf8(path)) << id;
}

namespace {

// The actions of the frame's menus that carry a command (the bar's titles carry none).
std::set<unsigned> MenuCommandsBuilt(CMainFrame* frame)
{
    std::set<unsigned> ids;
    // The search goes down through all levels, so items of submenus count too. Submenu titles and
    // separators drop out because their data is 0, and actions outside a menu because of their
    // parent.
    for (QAction* a : frame->findChildren<QAction*>())
        if (qobject_cast<QMenu*>(a->parent()) && a->data().toUInt() != 0)
            ids.insert(a->data().toUInt());
    return ids;
}

// Compares a menu as it opens with its items in the resource: texts (with the live key texts),
// commands, separators, submenus, status texts and the update pass's state of every command.
// Every submenu is opened on the way down.
void ExpectMenuAsResource(CMainFrame* frame, QMenu* menu, const std::vector<MenuItem>& items,
                          const QString& where)
{
    // Emitting the signal fills the menu and updates its items without showing it on the screen.
    emit menu->aboutToShow();
    QList<QAction*> actions = menu->actions();
    // The loop below indexes the actions by the resource's items, so a different count has to end
    // this call first.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(items.size())) << where.toStdString();
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        QAction* a = actions[static_cast<qsizetype>(i)];
        const std::string at = (where + " / " + item.text).toStdString();
        EXPECT_EQ(a->isSeparator(), item.separator) << at;
        if (item.separator)
            continue;
        if (item.IsPopup()) {
            ASSERT_NE(a->menu(), nullptr) << at;
            EXPECT_EQ(a->text(), item.text) << at;
            ExpectMenuAsResource(frame, a->menu(), item.children, where + " / " + item.text);
            continue;
        }
        EXPECT_EQ(a->data().toUInt(), item.id) << at;
        EXPECT_EQ(a->text().section('\t', 0, 0), item.text.section('\t', 0, 0)) << at;
        EXPECT_EQ(a->statusTip(), CommandPrompt(item.id)) << at;
        // The expected text is built on a scratch action: the resource text up to the tab, with
        // the live table's keys added by the same function the menus rely on. A key text written
        // in the resource would be out of date once a shortcut changes.
        QAction copy(item.text.section('\t', 0, 0));
        copy.setData(item.id);
        SetMenuItemAccelText(&copy, LiveAccelTable().data(), static_cast<int>(LiveAccelTable().size()));
        EXPECT_EQ(a->text(), copy.text()) << at;
        // Runs the update pass a second time, independent of the action, as the reference. A
        // command whose handler never sets a check mark counts as unchecked.
        CCmdUI ui;
        ui.m_nID = item.id;
        ui.DoUpdate(frame, true);
        EXPECT_EQ(a->isEnabled(), ui.m_bEnabled) << at;
        EXPECT_EQ(a->isChecked(), ui.m_bCheckChanged && ui.m_nCheck != 0) << at;
    }
}

} // namespace

// The menus' items are made as each menu first opens; the keys are the frame's and need none of
// them.
TEST_F(ShortcutsTest, AKeyRunsItsCommandBeforeAnyMenuWasOpened)
{
    // Ctrl+K for "V8-Kanäle 1 und 2 von der CardD", whose item sits in a submenu.
    std::vector<AccelEntry> table = LiveAccelTable();
    table.push_back({FVIRTKEY | FNOINVERT | FCONTROL, 'K', ID_V8_ON_CARDD});
    ApplyAccelTable(nullptr, table.data(), static_cast<int>(table.size()));
    frame->ShowMenuOf(IDR_MAINFRAME);
    // Without this precondition the test would prove nothing, as a menu item already built could
    // have run the key itself.
    ASSERT_FALSE(MenuCommandsBuilt(frame).count(ID_V8_ON_CARDD)) << "built before it opened";

    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame, 5000));
    const int32_t before = Settings.V8OnCardD;
    // Starting from 0 makes the switch to 1 visible whatever the settings held before; the former
    // value is put back at the end.
    Settings.V8OnCardD = 0;
    QTest::keyClick(frame, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(Settings.V8OnCardD, 1);
    EXPECT_FALSE(MenuCommandsBuilt(frame).count(ID_V8_ON_CARDD));

    // Opened later, the item shows the key and the state the command left.
    QAction* item = frame->FindMenuAction(ID_V8_ON_CARDD);
    // The lookup has just created the item, and the signal below then runs the update that sets
    // its check mark.
    ASSERT_NE(item, nullptr);
    emit qobject_cast<QMenu*>(item->parent())->aboutToShow();
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(item->text(), QString::fromUtf8("V8-Kanäle 1 und 2 von der CardD\tCtrl+K"));
    Settings.V8OnCardD = before;
}

TEST_F(ShortcutsTest, AMenuOpenedTheFirstTimeShowsItsItemsWithTheirKeysAndStates)
{
    struct Case {
        unsigned menu;
        int32_t v8;
    };
    const int32_t before = Settings.V8OnCardD;
    // Bar 3 is taken with the setting off and on, so the check mark of the V8 item is compared in
    // both states.
    for (const Case& c : {Case{IDR_MAINFRAME, 1}, Case{3, 0}, Case{3, 1}}) {
        Settings.V8OnCardD = c.v8;
        // Showing the other bar first forces the wanted one to be built anew, with none of its
        // menus opened yet.
        frame->ShowMenuOf(c.menu == 3 ? IDR_MAINFRAME : 3);
        frame->ShowMenuOf(c.menu);
        // Menus of the replaced bar stay children of the frame until their deferred deletion runs.
        // Without this line their commands would still be found below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const MenuResource* res = FindMenuResource(c.menu);
        ASSERT_NE(res, nullptr);
        EXPECT_TRUE(MenuCommandsBuilt(frame).empty()) << c.menu;
        QList<QAction*> titles = frame->menuBar()->actions();
        ASSERT_EQ(titles.size(), static_cast<qsizetype>(res->items.size()));
        for (size_t i = 0; i < res->items.size(); ++i) {
            QMenu* menu = titles[static_cast<qsizetype>(i)]->menu();
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(titles[static_cast<qsizetype>(i)]->text(), res->items[i].text);
            ExpectMenuAsResource(frame, menu, res->items[i].children,
                                 QString::number(c.menu) + " " + res->items[i].text);
        }
    }
    Settings.V8OnCardD = before;

    // Switching bars keeps no menus of the bars shown before.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The count is taken on bar 3 and the loop ends on bar 3, so both counts are for the same bar.
    // Its menus were all opened before the first count but not before the second, which may
    // therefore be smaller.
    const qsizetype menus = frame->findChildren<QMenu*>().size();
    for (int i = 0; i < 3; ++i) {
        frame->ShowMenuOf(IDR_MAINFRAME);
        frame->ShowMenuOf(3);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_LE(frame->findChildren<QMenu*>().size(), menus);

    // Shown for real, a menu filled as it opens is laid out with all its items.
    QMenu* first = frame->menuBar()->actions().value(0)->menu();
    ASSERT_NE(first, nullptr);
    // The menu has to be empty here, or its size could not show whether the layout took in items
    // added while opening.
    ASSERT_TRUE(first->actions().isEmpty());
    first->popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first, 5000));
    ASSERT_FALSE(first->actions().isEmpty());
    // The last item lies furthest down. If the size had been worked out before the menu was
    // filled, its rectangle would fall outside the menu.
    const QRect last = first->actionGeometry(first->actions().last());
    EXPECT_FALSE(last.isEmpty());
    EXPECT_TRUE(first->rect().contains(last)) << "the menu kept the size of an empty one";
    first->hide();
}
