// The help book (contents, topics of dialogs, commands and messages, index and search), the
// help window, and the ways to it: a dialog's "&Hilfe" and F1, a message box's "Hilfe", WinHelp's
// commands and the context help.
#include "platform/UiBridge.h"
#include "platform/testing/ui/ModalScript.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Help.h"
#include "platform/ui/HelpWindow.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QGuiApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The indent of a line sets its level in the contents: "page menu-datei.html" under "chapter
// Menüs" has level 1. After the contents come the tables that lead from a menu, command, dialog or
// message to a topic, which is a file name with an optional #anchor.
const char* const kBookText = R"(# a small book
page start.html Willkommen
chapter Menüs
  page menu-datei.html Menü Datei
  page menu-hilfe.html Menü Hilfe
chapter Dialoge
  page dlg.html Dialoge
using hilfe.html
window fenster.html
menu &Datei menu-datei.html
command 33195 extern.html
dialog 202 extern.html#dialog
dialog 156 dlg.html#raw
message 61223 dlg.html#offen
)";

// Parse supplies the contents and the tables, and AddPage supplies the texts from which titles,
// index and search are made. hilfe.html and fenster.html are named in the tables but get no page
// here; the check of MissingPages relies on that.
HelpBook SmallBook()
{
    HelpBook book;
    QStringList errors;
    // EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(book.Parse(QString::fromUtf8(kBookText), &errors)) << errors.join('\n').toStdString();
    // The keywords meta tag is split at its semicolons, so this page adds two index entries
    // besides its title.
    book.AddPage("start.html", "<html><head><title>Willkommen</title>"
                               "<meta name=\"keywords\" content=\"Übersicht; Erste Schritte\"></head>"
                               "<body>Wave-Projekte und virtuelle Projekte</body></html>");
    book.AddPage("menu-datei.html", "<html><head><title>Menü Datei</title></head><body>Öffnen, Speichern "
                                    "und Exportieren von Projekten</body></html>");
    book.AddPage("menu-hilfe.html", "<html><head><title>Menü Hilfe</title></head><body>F1 und Kontexthilfe</body></html>");
    book.AddPage("dlg.html", "<html><head><title>Dialoge</title>"
                             "<meta name=\"keywords\" content=\"Import-Format; Raw\"></head>"
                             "<body>Das <b>Import-Format</b> der Rohdaten; Projekte speichern</body></html>");
    book.AddPage("extern.html", "<html><head><title>Externe Programme</title></head><body>/REGION</body></html>");
    return book;
}

// An id without a line leads to the contents page, so a caller gets a topic to show for any of
// these kinds.
TEST(HelpBook, FindsTheTopicOfEachKindAndFallsBackToTheContents)
{
    const HelpBook book = SmallBook();
    struct Case {
        const char* what;
        QString topic;
        const char* expected;
    };
    // A context number is a base plus an id, and the base tells the kind: HID_BASE_RESOURCE + 156
    // must give the same topic as asking for dialog 156.
    const Case cases[] = {
        {"dialog with a line", book.TopicForDialog(202), "extern.html#dialog"},
        {"dialog without a line: a new dialog opens the contents", book.TopicForDialog(4711), "start.html"},
        {"command with a line", book.TopicForCommand(33195), "extern.html"},
        {"message with a line", book.TopicForMessage(61223), "dlg.html#offen"},
        {"message without a line", book.TopicForMessage(1), "start.html"},
        {"context of a dialog", book.TopicForContext(HID_BASE_RESOURCE + 156), "dlg.html#raw"},
        {"context of a command", book.TopicForContext(HID_BASE_COMMAND + 33195), "extern.html"},
        {"context of a message", book.TopicForContext(HID_BASE_PROMPT + 61223), "dlg.html#offen"},
        {"help on help", book.UsingTopic(), "hilfe.html"},
        {"project window", book.WindowTopic(), "fenster.html"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.topic.toStdString(), c.expected) << c.what;
    // The contents keep their order and levels; chapters have no page.
    ASSERT_EQ(book.Contents().size(), 6u);
    // Entry 0 is the start page, so the first chapter is entry 1 and its first page is entry 2.
    EXPECT_EQ(book.Contents()[1].title, QString::fromUtf8("Menüs"));
    EXPECT_TRUE(book.Contents()[1].file.isEmpty());
    EXPECT_EQ(book.Contents()[2].level, 1);
    // Pages the tables name but the book lacks are found.
    EXPECT_EQ(book.MissingPages(), QStringList({"hilfe.html", "fenster.html"}));
}

// Parse returns false as soon as one line is bad, yet it reads on to the end and the good lines
// count.
TEST(HelpBook, MalformedLinesAreNamedAndTheRestIsKept)
{
    HelpBook book;
    QStringList errors;
    EXPECT_FALSE(book.Parse("page start.html Start\ndialog x a.html\ndialog 5\nmenu nur\nwhat is this\npage\n"
                            "dialog 7 a.html b\ncommand 9 b.html\n",
                            &errors));
    // The six are the dialog with the id "x", the dialog and the menu without a topic, the unknown
    // word "what", the page without a file, and the topic "a.html b". The lines for start.html and
    // command 9 are good.
    EXPECT_EQ(errors.size(), 6) << errors.join('\n').toStdString();
    EXPECT_EQ(book.ContentsTopic(), "start.html");
    EXPECT_EQ(book.TopicForCommand(9), "b.html");
    EXPECT_EQ(book.TopicForDialog(7), "start.html") << "a topic with a blank is refused";
}

TEST(HelpBook, IndexAndSearch)
{
    // extern.html has a text and a title but no line in the contents, and "Externe Programme" is
    // not among the keywords expected below.
    const HelpBook book = SmallBook();
    QStringList keywords;
    for (const HelpIndexEntry& e : book.Index())
        keywords << e.keyword;
    // Titles and keywords, sorted without regard to case.
    EXPECT_EQ(keywords, QStringList({"Dialoge", "Erste Schritte", "Import-Format", "Menü Datei", "Menü Hilfe", "Raw",
                                     QString::fromUtf8("Übersicht"), "Willkommen"}));
    struct Case {
        const char* query;
        std::vector<QString> pages;
    };
    // Hits come in the order of the contents, not by rank. A page must hold all the words, so
    // "projekte trompete" finds nothing although three pages have the first word. A query of
    // blanks gives an empty result, not the whole book.
    const Case cases[] = {
        {"projekte", {"start.html", "menu-datei.html", "dlg.html"}},
        {"PROJEKTE speichern", {"menu-datei.html", "dlg.html"}},   // every word, any case
        {"import-format rohdaten", {"dlg.html"}},                  // the text without its tags
        {"öffnen", {"menu-datei.html"}},
        {"projekte trompete", {}},
        {"   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(book.Search(QString::fromUtf8(c.query)), c.pages) << c.query;
}

// A command is looked up in steps: its own line in the book, then the page of the menu it sits in,
// then the contents. The middle step needs the program's menus, which is why the resources are
// loaded first.
TEST(HelpBook, CommandsWithoutALineGetTheirMenusPage)
{
    // 32898 sits in "Datei" of the program's own menus; 57666 in "Hilfe", which has no line.
    ASSERT_TRUE(InitResources());
    const HelpBook book = SmallBook();
    EXPECT_EQ(book.TopicForCommand(32898), "menu-datei.html");
    EXPECT_EQ(book.TopicForCommand(57666), "start.html");
    EXPECT_EQ(book.TopicForCommand(1), "start.html");
}

// Checks the shipped book in both directions: the pages that the tables name must exist, and the
// pages in the folder must be listed in the contents.
TEST(HelpBook, TheProgramsBookIsCompleteAndClean)
{
    ASSERT_TRUE(InitResources());
    const QString folder = GetResourceFolder() + "/de/help";
    HelpBook book;
    QStringList errors;
    ASSERT_TRUE(book.Load(folder, &errors));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(book.MissingPages().isEmpty()) << book.MissingPages().join(' ').toStdString();
    // Every page of the folder is in the contents, with a title; no page is only reachable by
    // chance.
    QStringList inContents;
    // Chapters are entries without a file and have nothing to compare with the folder.
    for (const HelpContentsEntry& e : book.Contents())
        if (!e.file.isEmpty())
            inContents << e.file;
    for (const QString& page : QDir(folder).entryList({"*.html"}, QDir::Files)) {
        EXPECT_TRUE(inContents.contains(page)) << page.toStdString();
        EXPECT_FALSE(book.PageTitle(page).isEmpty()) << page.toStdString();
    }
    // Every anchor a table names exists on its page.
    for (unsigned id : {202u, 156u, 2105u, 1668u, 241u, 1553u}) {
        const QString topic = book.TopicForDialog(id);
        // TopicForDialog answers start.html for an unknown id, which would pass as a topic without
        // an anchor. HasDialogTopic tells a real line from that fallback.
        ASSERT_TRUE(book.HasDialogTopic(id)) << id;
        // For "extern.html#dialog" this gives "dialog", and the section before the '#' gives the
        // file. A topic without '#' gives an empty text and is skipped, as there is no anchor to
        // find.
        const QString anchor = topic.section('#', 1);
        if (anchor.isEmpty())
            continue;
        QFile f(folder + "/" + topic.section('#', 0, 0));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The anchor has to be written as a name attribute; an id attribute alone would not
        // satisfy this test.
        EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains("name=\"" + anchor + "\"")) << topic.toStdString();
    }
    EXPECT_EQ(book.TopicForCommand(33204), "extern.html");
    EXPECT_EQ(book.TopicForCommand(32898), "menu-datei.html") << "its menu's page";
}

// A dialog with a Help button, as the program's dialogs have it.
const DialogTemplate kHelpTemplate = {
    202, "Sende WAV-Datei", 150, 60,
    {
        {DlgControl::Edit, 101, "", 7, 7, 100, 12, 0},
        {DlgControl::DefPushButton, IDOK, "OK", 7, 40, 40, 14, 0},
        {DlgControl::PushButton, IDCANCEL, "Abbruch", 50, 40, 40, 14, 0},
        {DlgControl::PushButton, 57670, "&Hilfe", 100, 40, 40, 14, 0},
    },
};

// The help topic follows from the template's id, so the same set of controls can stand for any
// dialog of the program.
struct HelpDlg : CDialog {
    explicit HelpDlg(unsigned id) : CDialog(WithId(id))
    {
        // An old dialog's empty entry does not swallow the button.
        AddEmptyCommand(57670);
    }
    // Static because it runs to build the base class's argument, before the object exists. It
    // works on a copy, so the shared template keeps its id 202.
    static DialogTemplate WithId(unsigned id)
    {
        DialogTemplate t = kHelpTemplate;
        t.id = id;
        return t;
    }
};

// The help window and the context help mode are global and outlive a single test. TearDown clears
// both, even when an assertion ended the test halfway, so that each test starts without a window
// and outside the mode.
class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitResources()); }
    void TearDown() override
    {
        // Deleted at once and not with deleteLater, which would need an event loop to run before
        // the next test begins.
        if (CHelpWindow* w = GetHelpWindow())
            delete w;
        LeaveContextHelpMode();
    }
};

TEST_F(HelpWindowTest, TheHelpButtonOfAModalDialogOpensItsTopicAboveIt)
{
    struct Case {
        unsigned id;
        const char* topic;
    };
    // 202 has a line in the book; 4711 has none and must open the contents.
    for (const Case& c : {Case{202, "extern.html#dialog"}, Case{4711, "start.html"}}) {
        HelpDlg dlg(c.id);
        QString shown;
        bool usable = false;
        // The steps have to be in place before DoModal, which blocks until the dialog ends. A step
        // returns false while the thing it needs is not there yet, and true once it has acted.
        Script({
            [](QWidget* w) {
                auto* b = static_cast<CDialog*>(w)->GetDlgItem(57670);
                if (!b || !b->isEnabled())
                    return false;
                QTest::mouseClick(static_cast<QPushButton*>(b), Qt::LeftButton);
                return true;
            },
            [&](QWidget* w) {
                CHelpWindow* help = GetHelpWindow();
                if (!help || !help->isVisible())
                    return false;
                shown = help->CurrentTopic();
                // The window belongs to the dialog, so the dialog's modality does not block it.
                usable = help->parentWidget() == w;
                // Ends the modal loop from inside; until then DoModal below does not return. The
                // topic and the parent are read before this, while the dialog still exists.
                static_cast<CDialog*>(w)->EndDialog(IDCANCEL);
                return true;
            },
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(shown.toStdString(), c.topic) << c.id;
        EXPECT_TRUE(usable) << c.id;
    }
}

// An older template gives its help button an id of its own and greys it: with the help book
// there, the button is usable and opens the dialog's page all the same.
TEST_F(HelpWindowTest, AGreyedHelpButtonWithItsOwnIdOpensTheTopic)
{
    DialogTemplate t = kHelpTemplate;
    // The help button is the last item of the template, so back() replaces that one. The
    // template's id stays 202, and the topic is found by it and not by the button's id 1561.
    t.items.back() = {DlgControl::PushButton, 1561, "&Hilfe", 100, 40, 40, 14, DS_DISABLED};
    CDialog dlg(t);
    dlg.Create();
    dlg.show();
    QWidget* button = dlg.GetDlgItem(1561);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(static_cast<QPushButton*>(button), Qt::LeftButton);
    ASSERT_NE(GetHelpWindow(), nullptr);
    EXPECT_EQ(GetHelpWindow()->CurrentTopic(), "extern.html#dialog");
    dlg.DestroyWindow();
}

TEST_F(HelpWindowTest, F1InADialogOpensItsTopic)
{
    HelpDlg dlg(202);
    dlg.Create();
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    // The key goes to the edit, not to the dialog itself: F1 must work while a control inside has
    // the focus.
    QTest::keyClick(dlg.GetDlgItem(101), Qt::Key_F1);
    ASSERT_NE(GetHelpWindow(), nullptr);
    EXPECT_EQ(GetHelpWindow()->CurrentTopic(), "extern.html#dialog");
    dlg.DestroyWindow();
}

// The first step presses "Hilfe", and the second must meet the same kind of box again with the
// help window open. Had the button closed the box, the second step would have nothing to act on.
TEST_F(HelpWindowTest, AMessageBoxWithAHelpIdGetsAHelpButtonThatKeepsItOpen)
{
    QString shown;
    bool stillOpen = false;
    Script({
        [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            for (QAbstractButton* b : box->buttons())
                if (b->text() == "Hilfe")
                    b->click();
            return true;
        },
        [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !GetHelpWindow())
                return false;
            // Topic and visibility are read before OK is pressed, because the box closes with that
            // click.
            shown = GetHelpWindow()->CurrentTopic();
            stillOpen = box->isVisible();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == "OK")
                    b->click();
            return true;
        },
    });
    // The result is IDOK although "Hilfe" was pressed first: asking for help is not an answer to
    // the box. This topic comes from the program's own book, not from the small one above.
    EXPECT_EQ(ShowMessageBoxQt(nullptr, "DOS-Fehler: Datei\nx\n kann nicht geöffnet werden!", "", MB_OK, 61223), IDOK);
    EXPECT_EQ(shown.toStdString(), "meldungen.html#dateioeffnen");
    EXPECT_TRUE(stillOpen);
}

TEST_F(HelpWindowTest, ABoxWithoutAHelpIdHasNoHelpButton)
{
    // Starts at -1 so that a script that never ran cannot be taken for a box without buttons.
    int buttons = -1;
    Script({[&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return false;
        buttons = static_cast<int>(box->buttons().size());
        box->buttons().front()->click();
        return true;
    }});
    ShowMessageBoxQt(nullptr, "Hallo", "", MB_OK, 0);
    EXPECT_EQ(buttons, 1);
}

// The commands run in sequence on one window, and the later checks depend on the earlier ones: the
// tab that HELP_FINDER selects must be left again by HELP_CONTENTS, and going back needs the pages
// shown before.
TEST_F(HelpWindowTest, WinHelpCommands)
{
    ASSERT_TRUE(WinHelp(HID_BASE_RESOURCE + 202, HELP_CONTEXT));
    CHelpWindow* w = GetHelpWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->CurrentTopic(), "extern.html#dialog");
    // The topic name alone would not prove that the page was loaded, so a piece of its text is
    // looked for too.
    EXPECT_TRUE(w->Browser()->toPlainText().contains("/REGION:1000,3000"));
    ASSERT_TRUE(WinHelp(0, HELP_HELPONHELP));
    EXPECT_EQ(GetHelpWindow()->CurrentTopic(), "hilfe.html");
    ASSERT_TRUE(WinHelp(0, HELP_FINDER));
    EXPECT_EQ(GetHelpWindow()->Tabs()->currentIndex(), 1) << "the index";
    ASSERT_TRUE(WinHelp(0, HELP_CONTENTS));
    EXPECT_EQ(GetHelpWindow()->CurrentTopic(), "start.html");
    EXPECT_EQ(GetHelpWindow()->Tabs()->currentIndex(), 0);
    // Back goes to the page before.
    GetHelpWindow()->Browser()->backward();
    EXPECT_EQ(GetHelpWindow()->CurrentTopic(), "hilfe.html");
    // QPointer turns null when its object is deleted, so the check below can be made whether the
    // window was deleted or merely hidden.
    QPointer<CHelpWindow> alive(GetHelpWindow());
    EXPECT_TRUE(WinHelp(0, HELP_QUIT));
    // No event loop runs in the test, so a deletion requested with deleteLater has to be carried
    // out by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
}

// At the size it opens with, the help window shows every tab's title and every entry of the
// contents whole; Escape closes it wherever in it the focus is (a key press as the window
// system delivers it).
TEST_F(HelpWindowTest, OpensWithEveryTabAndEntryWholeAndEscapeClosesIt)
{
    ASSERT_TRUE(WinHelp(0, HELP_CONTENTS));
    CHelpWindow* w = GetHelpWindow();
    ASSERT_NE(w, nullptr);
    // Lets the pending show and layout events run; the widths measured below are not final before
    // that.
    QApplication::processEvents();
    const QTabBar* bar = w->Tabs()->tabBar();
    EXPECT_GE(bar->width(), bar->sizeHint().width()) << "tabs cut off: " << bar->width() << " for "
                                                      << bar->sizeHint().width();
    for (int i = 0; i < bar->count(); ++i)
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << bar->tabText(i).toStdString();
    const QAbstractItemView* tree = w->ContentsTree();
    EXPECT_GE(tree->viewport()->width(), tree->sizeHintForColumn(0))
        << "the widest entry of the contents does not fit";
    // The contents need room for their widest entry but may take no more than about half of the
    // window; the 8 pixels are slack.
    EXPECT_LE(w->Tabs()->width(), w->width() / 2 + 8) << "the page keeps most of the room";

    // Picks the widget that is to have the focus. The index edit sits on a tab of its own and
    // cannot take the focus while that tab is hidden, so ShowIndex comes first.
    auto focusOf = [](CHelpWindow* h, int which) -> QWidget* {
        switch (which) {
        case 0: return h->ContentsTree();
        case 1: h->ShowIndex(); return h->IndexEdit();
        default: return h->Browser();
        }
    };
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        // Escape closed the window in the round before, so each round opens it again and takes a
        // new pointer.
        ASSERT_TRUE(WinHelp(0, HELP_CONTENTS));
        QPointer<CHelpWindow> alive(GetHelpWindow());
        ASSERT_FALSE(alive.isNull());
        QApplication::setActiveWindow(alive);
        QWidget* focus = focusOf(alive, which);
        focus->setFocus();
        QApplication::processEvents();
        // Stops if the focus went elsewhere; otherwise the round would test Escape in the wrong
        // widget and still pass.
        ASSERT_EQ(QApplication::focusWidget(), focus);
        // Sent to the QWindow and not to the widget, so Qt itself passes the key on to the focus
        // widget, with shortcuts handled on the way. A key sent straight to a widget could miss a
        // control that swallows Escape.
        QTest::keyClick(alive->windowHandle(), Qt::Key_Escape);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull() || !alive->isVisible());
    }
}

TEST_F(HelpWindowTest, IndexSearchAndContentsOpenPages)
{
    ASSERT_TRUE(ShowHelpTopic("start.html"));
    CHelpWindow* w = GetHelpWindow();
    // Typed into the index: the list narrows to the keywords that start so, Enter opens one.
    QTest::keyClicks(w->IndexEdit(), "Extern");
    // An empty list would let the loop below pass without checking anything.
    ASSERT_GT(w->IndexList()->count(), 0);
    for (int i = 0; i < w->IndexList()->count(); ++i)
        EXPECT_TRUE(w->IndexList()->item(i)->text().startsWith("Extern", Qt::CaseInsensitive));
    QTest::keyClick(w->IndexEdit(), Qt::Key_Return);
    EXPECT_EQ(w->CurrentTopic(), "extern.html");
    // The search lists the pages with every word.
    EXPECT_GE(w->RunSearch("REGION shell"), 1);
    bool found = false;
    // The list shows the titles of the pages, not their file names.
    for (int i = 0; i < w->SearchList()->count(); ++i)
        found |= w->SearchList()->item(i)->text() == "Externe Programme";
    EXPECT_TRUE(found);
    EXPECT_EQ(w->RunSearch("trompetenkäfer"), 0);
    // A click in the contents shows the page.
    QTreeWidgetItem* drucken = nullptr;
    // The iterator also walks the items below the chapters, which a loop over the top level would
    // miss.
    for (QTreeWidgetItemIterator it(w->ContentsTree()); *it; ++it)
        if ((*it)->text(0) == "Drucken")
            drucken = *it;
    ASSERT_NE(drucken, nullptr);
    // The signal is emitted directly, so the item need not be expanded or scrolled into view as it
    // would for a real mouse click.
    emit w->ContentsTree()->itemClicked(drucken, 0);
    EXPECT_EQ(w->CurrentTopic(), "drucken.html");
}

// In the mode the next command is taken and not run: the call returns true, shows the command's
// topic and leaves the mode. The same command a moment later gets false and would run as usual.
TEST_F(HelpWindowTest, ContextHelpTakesTheNextCommandOnly)
{
    EXPECT_FALSE(TakeContextHelpCommand(33195)) << "not in the mode: the command runs";
    EnterContextHelpMode();
    EXPECT_TRUE(InContextHelpMode());
    EXPECT_TRUE(TakeContextHelpCommand(33195));
    EXPECT_FALSE(InContextHelpMode());
    ASSERT_NE(GetHelpWindow(), nullptr);
    EXPECT_EQ(GetHelpWindow()->CurrentTopic(), "extern.html");
    EXPECT_FALSE(TakeContextHelpCommand(33195));
    // A click on a dialog in the mode shows the dialog's page; Escape leaves the mode.
    HelpDlg dlg(156);
    dlg.Create();
    dlg.show();
    EnterContextHelpMode();
    // The click lands on the edit, yet the topic is that of the whole dialog, found by its
    // template id 156.
    QTest::mouseClick(dlg.GetDlgItem(101), Qt::LeftButton);
    EXPECT_FALSE(InContextHelpMode());
    EXPECT_EQ(GetHelpWindow()->CurrentTopic(), "dlg-dateien.html#rawimport");
    EnterContextHelpMode();
    // Two things could react to this key, the mode and the dialog; the mode must come first and
    // use it up.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(InContextHelpMode());
    EXPECT_TRUE(dlg.isVisible()) << "the Escape ended the mode, not the dialog";
    dlg.DestroyWindow();
}

} // namespace

// Writes a rectangle for the failure messages as position and size: x 10, y 20, width 300 and
// height 200 give "10,20 300x200".
std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
           + std::to_string(r.height());
}

// The help window opens whole on the screen it is asked from, over the window that asked, even
// where the window manager would put it lower than the screen is high: on its own, and from a
// dialog pushed to the screen's bottom right corner.
TEST_F(HelpWindowTest, OpensWholeOnTheScreenOverTheWindowThatAsked)
{
    // The available geometry leaves out task bars and docks, so a window inside it is not covered
    // by them.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(WinHelp(HID_BASE_RESOURCE + 202, HELP_CONTEXT));
    CHelpWindow* w = GetHelpWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(screen.contains(w->frameGeometry())) << "alone: " << Text(w->frameGeometry()) << " on " << Text(screen);
    // Removed so that the second half gets a new window, placed from the dialog, and not the one
    // already standing in a good position.
    delete w;

    HelpDlg dlg(202);
    dlg.Create();
    // QRect::right() is the last pixel inside, x + width - 1, hence the + 1. On a screen from 0 to
    // 1919, a dialog 300 wide starts at 1919 - 300 + 1 = 1620 and ends exactly at 1919.
    dlg.move(screen.right() - dlg.width() + 1, screen.bottom() - dlg.height() + 1);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    QTest::keyClick(dlg.GetDlgItem(101), Qt::Key_F1);
    w = GetHelpWindow();
    ASSERT_NE(w, nullptr);
    // frameGeometry includes the title bar and borders, which have to be on the screen as well.
    EXPECT_TRUE(screen.contains(w->frameGeometry())) << "from the dialog: " << Text(w->frameGeometry()) << " on " << Text(screen);
    EXPECT_TRUE(w->frameGeometry().intersects(dlg.frameGeometry())) << "over the dialog";
    dlg.DestroyWindow();
}
