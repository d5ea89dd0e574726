/*
 * Reads a folder's help.txt and HTML pages into lookup tables, picks the page that answers a help
 * request and brings it up in the help window. Load fills the tables through Parse and AddPage;
 * the TopicFor lookups read them and fall back to the first contents page. One shared state holds
 * the loaded book, the window and the context help mode. CurrentHelpBook refreshes the book after
 * a change of resource set and has to run before OpenWindow, which uses the book unchecked.
 * WinHelp, a click caught by the event filter and a command taken in context help end in
 * ShowHelpTopic.
 */
#include "platform/ui/Help.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/DocView.h"
#include "platform/ui/HelpWindow.h"
#include "platform/ui/Resources.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QToolBar>

#include <algorithm>
#include <memory>

namespace {

// The pages are keyed by file name alone, so the anchor is cut off before a lookup: "a.html#b"
// gives "a.html", and a topic without '#' comes back whole.
QString PageOf(const QString& topic)
{
    return topic.section('#', 0, 0);
}

bool ReadUtf8(const QString& path, QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromUtf8(f.readAll());
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// HelpBook

bool HelpBook::Parse(const QString& text, QStringList* errors)
{
    // A bad line clears ok and is reported with its number, but parsing goes on and the good lines
    // still count. Nothing is cleared first: a second call adds to the contents and tables.
    bool ok = true;
    int lineNo = 0;
    for (const QString& raw : text.split('\n')) {
        ++lineNo;
        QString line = raw;
        line.remove('\r');
        if (line.trimmed().isEmpty() || line.trimmed().startsWith('#'))
            continue;
        // Only blanks count as indentation. Two make a level and an odd one is dropped, so 5
        // blanks give level 2. A leading tab stays part of the word and makes the line bad.
        int indent = 0;
        while (indent < line.size() && line[indent] == ' ')
            ++indent;
        const QString body = line.mid(indent);
        const QString word = body.section(' ', 0, 0);
        const QString rest = body.section(' ', 1).trimmed();
        auto bad = [&] {
            ok = false;
            if (errors)
                *errors << QStringLiteral("help.txt:%1: %2").arg(lineNo).arg(raw);
        };
        // Shared by the three id tables: "dialog 100 a.html#b" stores "a.html#b" under 100. The id
        // must be a decimal number, a blank inside the topic makes the line bad, and a repeated id
        // keeps its last topic.
        auto idAndTopic = [&](std::map<unsigned, QString>& table) {
            bool isNumber = false;
            const unsigned id = rest.section(' ', 0, 0).toUInt(&isNumber);
            const QString topic = rest.section(' ', 1).trimmed();
            if (!isNumber || topic.isEmpty() || topic.contains(' '))
                return bad();
            table[id] = topic;
        };
        if (word == QLatin1String("page")) {
            const QString file = rest.section(' ', 0, 0);
            const QString title = rest.section(' ', 1).trimmed();
            if (file.isEmpty() || title.isEmpty())
                bad();
            else
                m_contents.push_back({indent / 2, file, title});
        } else if (word == QLatin1String("chapter")) {
            if (rest.isEmpty())
                bad();
            else
                m_contents.push_back({indent / 2, QString(), rest});
        } else if (word == QLatin1String("using")) {
            m_using = rest;
        } else if (word == QLatin1String("window")) {
            m_window = rest;
        } else if (word == QLatin1String("dialog")) {
            idAndTopic(m_dialogs);
        } else if (word == QLatin1String("command")) {
            idAndTopic(m_commands);
        } else if (word == QLatin1String("message")) {
            idAndTopic(m_messages);
        } else if (word == QLatin1String("menu")) {
            // The popup text may hold blanks: the topic is the last word.
            const int cut = rest.lastIndexOf(' ');
            // For "&Datei neu a.html" the last blank is at 10, which gives the text "Datei neu"
            // and the topic "a.html". Without a blank cut is -1 and the line is bad. The '&' goes
            // because TopicForCommand compares whole texts.
            if (cut <= 0)
                bad();
            else
                m_menus.emplace_back(rest.left(cut).trimmed().remove('&'), rest.mid(cut + 1));
        } else {
            bad();
        }
    }
    return ok;
}

// Title and keywords are cut from the raw HTML and then run through fromHtml, which resolves
// entities: "&Uuml;bersicht" becomes "Übersicht". A page without these tags keeps them empty;
// adding a file again replaces its page.
void HelpBook::AddPage(const QString& file, const QString& html)
{
    Page page;
    static const QRegularExpression titleRe(QStringLiteral("<title>(.*?)</title>"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    // Matches only when name stands before content and both use double quotes.
    static const QRegularExpression keywordsRe(
        QStringLiteral("<meta\\s+name=\"keywords\"\\s+content=\"([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    if (const auto m = titleRe.match(html); m.hasMatch())
        page.title = QTextDocumentFragment::fromHtml(m.captured(1)).toPlainText().simplified();
    if (const auto m = keywordsRe.match(html); m.hasMatch())
        for (const QString& k : m.captured(1).split(';'))
            if (!k.trimmed().isEmpty())
                page.keywords << QTextDocumentFragment::fromHtml(k.trimmed()).toPlainText();
    // Lowered once here, so that Search can make do with plain substring tests.
    page.text = QTextDocumentFragment::fromHtml(html).toPlainText().toLower();
    m_pages[file] = std::move(page);
}

// Only an unreadable help.txt makes this fail. Bad lines go to errors, and a page that can't be
// read is left out, so topics naming it show up in MissingPages.
bool HelpBook::Load(const QString& folder, QStringList* errors)
{
    QString text;
    if (!ReadUtf8(folder + QStringLiteral("/help.txt"), text))
        return false;
    m_folder = folder;
    Parse(text, errors);
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
        QString html;
        if (ReadUtf8(dir.filePath(name), html))
            AddPage(name, html);
    }
    return true;
}

QString HelpBook::ContentsTopic() const
{
    for (const HelpContentsEntry& e : m_contents)
        if (!e.file.isEmpty())
            return e.file;
    return QString();
}

QString HelpBook::TopicForDialog(unsigned id) const
{
    auto it = m_dialogs.find(id);
    return it != m_dialogs.end() ? it->second : ContentsTopic();
}

// Three steps, the most specific first: the command's own entry, the first menu line whose text
// equals the popup's exactly, then the contents page.
QString HelpBook::TopicForCommand(unsigned id) const
{
    if (auto it = m_commands.find(id); it != m_commands.end())
        return it->second;
    // Else the page of the menu that holds the command (the program's own menus).
    const QString popup = CommandMenuPopup(id);
    for (const auto& [text, topic] : m_menus)
        if (!popup.isEmpty() && text == popup)
            return topic;
    return ContentsTopic();
}

QString HelpBook::TopicForMessage(unsigned id) const
{
    auto it = m_messages.find(id);
    return it != m_messages.end() ? it->second : ContentsTopic();
}

// The bases are tested from the highest down, since a larger context also passes the lower tests.
// 0x20064 is below 0x30000 but not below 0x20000, so it is dialog 0x64, that is 100. A value under
// all bases is taken as a plain message id.
QString HelpBook::TopicForContext(uint32_t context) const
{
    if (context >= HID_BASE_PROMPT)
        return TopicForMessage(context - HID_BASE_PROMPT);
    if (context >= HID_BASE_RESOURCE)
        return TopicForDialog(context - HID_BASE_RESOURCE);
    if (context >= HID_BASE_COMMAND)
        return TopicForCommand(context - HID_BASE_COMMAND);
    return TopicForMessage(context);
}

std::vector<HelpIndexEntry> HelpBook::Index() const
{
    std::vector<HelpIndexEntry> index;
    for (const HelpContentsEntry& e : m_contents) {
        if (e.file.isEmpty())
            continue;
        index.push_back({e.title, e.file});
        auto it = m_pages.find(PageOf(e.file));
        if (it == m_pages.end())
            continue;
        // Keywords lead to the topic of the contents entry, anchor included, so a page listed
        // under two anchors offers its keywords for both.
        for (const QString& k : it->second.keywords)
            index.push_back({k, e.file});
    }
    // Dictionary order whatever the locale: case and accents aside, "Übersicht" with the U's.
    auto key = [](const QString& k) {
        // Form D splits "é" into "e" and a combining mark, which is dropped. "ß" has no such
        // decomposition and is replaced by hand: "Größe" sorts as "grosse".
        QString folded;
        for (const QChar c : k.toLower().normalized(QString::NormalizationForm_D))
            if (c.category() != QChar::Mark_NonSpacing)
                folded += c;
        return folded.replace(QChar(0xDF), QStringLiteral("ss"));
    };
    // The stable sort leaves entries with equal keys in contents order.
    std::stable_sort(index.begin(), index.end(), [&key](const HelpIndexEntry& a, const HelpIndexEntry& b) {
        return key(a.keyword) < key(b.keyword);
    });
    // Drops a neighbour only if keyword and topic both match; one keyword that leads to two pages
    // stays listed twice.
    index.erase(std::unique(index.begin(), index.end(),
                            [](const HelpIndexEntry& a, const HelpIndexEntry& b) {
                                return a.keyword == b.keyword && a.topic == b.topic;
                            }),
                index.end());
    return index;
}

std::vector<QString> HelpBook::Search(const QString& query) const
{
    const QStringList words = query.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    std::vector<QString> found;
    // Without this an empty query would find every loaded page of the contents, as all_of is true
    // for no words.
    if (words.isEmpty())
        return found;
    for (const HelpContentsEntry& e : m_contents) {
        if (e.file.isEmpty())
            continue;
        auto it = m_pages.find(PageOf(e.file));
        if (it == m_pages.end())
            continue;
        // The contents title is searched too, since its words need not occur in the page. Words
        // match inside longer ones: "druck" finds "drucker".
        const QString haystack = it->second.text + QLatin1Char(' ') + e.title.toLower();
        if (std::all_of(words.begin(), words.end(), [&](const QString& w) { return haystack.contains(w); }) &&
            std::find(found.begin(), found.end(), e.file) == found.end())
            found.push_back(e.file);
    }
    return found;
}

QString HelpBook::PageTitle(const QString& topic) const
{
    auto it = m_pages.find(PageOf(topic));
    return it != m_pages.end() ? it->second.title : QString();
}

bool HelpBook::HasPage(const QString& topic) const
{
    return m_pages.count(PageOf(topic)) != 0;
}

// Topics are listed once each, with their anchors, though only the page file is looked up; whether
// the anchor exists is not checked.
QStringList HelpBook::MissingPages() const
{
    QStringList missing;
    auto check = [&](const QString& topic) {
        if (!topic.isEmpty() && !HasPage(topic) && !missing.contains(topic))
            missing << topic;
    };
    for (const HelpContentsEntry& e : m_contents)
        check(e.file);
    check(m_using);
    check(m_window);
    for (const auto* table : {&m_dialogs, &m_commands, &m_messages})
        for (const auto& [id, topic] : *table)
            check(topic);
    for (const auto& [text, topic] : m_menus)
        check(topic);
    return missing;
}

// ---------------------------------------------------------------------------------------------
// The program's book and window

namespace {

struct HelpState {
    std::unique_ptr<HelpBook> book;
    QString bookSet;       // the resource set the book was loaded for
    bool loaded = false;
    int listener = 0;
    // The window deletes itself when closed and goes with its parent dialog; the QPointer then
    // turns null, and OpenWindow makes a new one.
    QPointer<CHelpWindow> window;
    bool contextMode = false;
    QObject* contextFilter = nullptr;
};

HelpState& State()
{
    static HelpState state;
    return state;
}

void LoadBook()
{
    HelpState& st = State();
    // Registered once, on first use. The listener only clears the flag; the reload waits until the
    // book is next asked for.
    if (!st.listener)
        st.listener = AddResourceSetListener([] { State().loaded = false; });
    const QString set = CurrentResourceSetName();
    if (st.loaded && st.bookSet == set)
        return;
    // Set before the attempt, so that a set without help is not searched for again on each call.
    st.loaded = true;
    st.bookSet = set;
    st.book.reset();
    const QString root = GetResourceFolder();
    // The current set's help comes first, then that of "de". If neither loads, book stays null and
    // help counts as unavailable.
    for (const QString& name : {set, QStringLiteral("de")}) {
        if (name.isEmpty())
            continue;
        auto book = std::make_unique<HelpBook>();
        if (book->Load(root + QLatin1Char('/') + name + QStringLiteral("/help"))) {
            st.book = std::move(book);
            return;
        }
    }
}

CHelpWindow* OpenWindow()
{
    HelpState& st = State();
    // A window opened while a modal dialog runs would be blocked by it: the help then belongs
    // to the dialog in front, and is made anew when that dialog has taken the old one along.
    QWidget* modal = QApplication::activeModalWidget();
    if (st.window && st.window->parentWidget() != modal) {
        // deleteLater lets code of the old window that is still running finish. The pointer is
        // cleared by hand because the object lives on until the event loop deletes it.
        st.window->hide();
        st.window->deleteLater();
        st.window = nullptr;
    }
    if (!st.window)
        st.window = new CHelpWindow(*st.book, modal);
    return st.window;
}

// The help of whatever is under a click in context-help mode.
QString TopicOfWidget(QWidget* w)
{
    const HelpBook* book = State().book.get();
    // Walks outwards from the clicked widget, so the nearest dialog or view decides.
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (auto* dlg = dynamic_cast<CDialog*>(p))
            return book->TopicForDialog(dlg->GetTemplate().id);
        if (dynamic_cast<CView*>(p))
            return book->WindowTopic();
    }
    return book->ContentsTopic();
}

// Once installed on the application the filter stays there and sees the events of all its widgets,
// so it first checks that the mode is on.
class ContextHelpFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* obj, QEvent* event) override
    {
        if (!InContextHelpMode())
            return false;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            LeaveContextHelpMode();
            return true;
        }
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        auto* w = qobject_cast<QWidget*>(obj);
        // Qt also passes the press through the native window object, which is no widget; the event
        // is left to go on to the widget itself.
        if (!w)
            return false;
        // Menus and tool bars send their command: the command's help is shown then.
        for (QWidget* p = w; p; p = p->parentWidget())
            if (qobject_cast<QMenu*>(p) || qobject_cast<QMenuBar*>(p) || qobject_cast<QToolBar*>(p))
                return false;
        // The help window can still be used while the mode is on.
        if (w->window() == State().window)
            return false;
        const QString topic = TopicOfWidget(w);
        // The mode ends first, which restores the cursor before the help appears. Returning true
        // swallows the press, so the clicked widget does not act on it.
        LeaveContextHelpMode();
        ShowHelpTopic(topic);
        return true;
    }
};

} // namespace

const HelpBook* CurrentHelpBook()
{
    LoadBook();
    return State().book.get();
}

bool HelpAvailable()
{
    return CurrentHelpBook() != nullptr;
}

CHelpWindow* GetHelpWindow()
{
    return State().window;
}

bool ShowHelpTopic(const QString& topic)
{
    const HelpBook* book = CurrentHelpBook();
    if (!book)
        return false;
    // An anchor the page lacks does not matter here: HasPage looks at the file only.
    const QString shown = book->HasPage(topic) ? topic : book->ContentsTopic();
    CHelpWindow* w = OpenWindow();
    w->ShowTopic(shown);
    w->Present();
    return true;
}

bool WinHelp(uint32_t data, unsigned command)
{
    const HelpBook* book = CurrentHelpBook();
    // Answered before the test for a book, so closing succeeds even with no help or no open
    // window.
    if (command == HELP_QUIT) {
        if (CHelpWindow* w = GetHelpWindow())
            w->close();
        return true;
    }
    if (!book)
        return false;
    switch (command) {
    case HELP_CONTEXT: return ShowHelpTopic(book->TopicForContext(data));
    case HELP_HELPONHELP: return ShowHelpTopic(book->UsingTopic());
    case HELP_FINDER:
        ShowHelpTopic(book->ContentsTopic());
        // The window exists here: book was not null, so ShowHelpTopic has just opened it.
        GetHelpWindow()->ShowIndex();
        return true;
    // HELP_INDEX has the same value, 3, and lands here as well, as do unknown commands.
    case HELP_CONTENTS:
    default: {
        ShowHelpTopic(book->ContentsTopic());
        GetHelpWindow()->ShowContents();
        return true;
    }
    }
}

void EnterContextHelpMode()
{
    HelpState& st = State();
    // Override cursors stack. A second entry would push another one, while leaving the mode pops a
    // single one.
    if (st.contextMode || !HelpAvailable())
        return;
    st.contextMode = true;
    if (!st.contextFilter) {
        st.contextFilter = new ContextHelpFilter(qApp);
        qApp->installEventFilter(st.contextFilter);
    }
    QApplication::setOverrideCursor(QCursor(Qt::WhatsThisCursor));
}

bool InContextHelpMode()
{
    return State().contextMode;
}

void LeaveContextHelpMode()
{
    HelpState& st = State();
    if (!st.contextMode)
        return;
    st.contextMode = false;
    QApplication::restoreOverrideCursor();
}

bool TakeContextHelpCommand(unsigned id)
{
    if (!InContextHelpMode())
        return false;
    // Leaving comes first, so that the mode is over whatever happens next. The command counts as
    // taken even if no page can be shown.
    LeaveContextHelpMode();
    if (const HelpBook* book = CurrentHelpBook())
        ShowHelpTopic(book->TopicForCommand(id));
    return true;
}
