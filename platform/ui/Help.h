// The program's help: German pages kept with the resources, shown in one help window with
// contents, index and search.
//
// The help book is the folder "help" of a resource set (the current set's, else the program's
// own). Its file help.txt names the pages of the contents and which page answers which dialog,
// command and message box; the pages are HTML files beside it. help.txt, one entry a line ('#'
// starts a comment):
//   page <file> <title>           a page of the contents, indented two spaces per level
//   chapter <title>               a group of the contents (its pages follow, indented)
//   using <file>                  the page about the help window itself ("Hilfe verwenden")
//   dialog <dialog id> <topic>    the page of a dialog's "&Hilfe" button and of F1 in it
//   command <command id> <topic>  the page of a command (context help, Shift+F1)
//   menu <popup text> <topic>     the page of every command of a menu popup of that name
//   message <help id> <topic>     the page of a message box's "Hilfe" button
//   window <topic>                the page of a project window (F1 there, a click in context help)
// A topic is a page file with an optional "#anchor". A dialog, command or message without an
// entry gets the first page of the contents: new dialogs open the contents until their line
// is added. Index entries are the pages' titles and the words of their
// <meta name="keywords" content="a; b"> line.
//
// WinHelp is the framework's one entry: dialogs, the main frame's help commands (57666-57671)
// and the message boxes with a help id call it. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <vector>

// WinHelp commands.
constexpr unsigned HELP_CONTEXT = 0x0001;    // data: a help context (HID_BASE_* + id)
constexpr unsigned HELP_QUIT = 0x0002;       // closes the help window
constexpr unsigned HELP_CONTENTS = 0x0003;   // the first page, contents shown
constexpr unsigned HELP_HELPONHELP = 0x0004; // the page about the help window
constexpr unsigned HELP_INDEX = 0x0003;
constexpr unsigned HELP_FINDER = 0x000B;     // the help window on its index

// Help contexts: a context is an id plus the base of its kind.
constexpr uint32_t HID_BASE_COMMAND = 0x10000;
constexpr uint32_t HID_BASE_RESOURCE = 0x20000; // dialogs and windows by their resource id
constexpr uint32_t HID_BASE_PROMPT = 0x30000;   // message boxes by their help id

struct HelpContentsEntry {
    int level = 0;
    QString file;  // empty: a chapter
    QString title;
};

struct HelpIndexEntry {
    QString keyword;
    QString topic;
};

class HelpBook {
public:
    // Reads help.txt and the pages of folder. False when help.txt is missing.
    bool Load(const QString& folder, QStringList* errors = nullptr);
    // help.txt's text (tests).
    bool Parse(const QString& text, QStringList* errors = nullptr);
    // A page's text (tests, and the pages of Load).
    void AddPage(const QString& file, const QString& html);

    QString Folder() const { return m_folder; }
    // The first page of the contents ("" when there is none).
    QString ContentsTopic() const;
    QString UsingTopic() const { return m_using.isEmpty() ? ContentsTopic() : m_using; }
    QString WindowTopic() const { return m_window.isEmpty() ? ContentsTopic() : m_window; }
    // The topic of a dialog, a command, a message box; the contents page when none is listed.
    QString TopicForDialog(unsigned id) const;
    QString TopicForCommand(unsigned id) const;
    QString TopicForMessage(unsigned id) const;
    // A help context as WinHelp gets it (HID_BASE_* + id).
    QString TopicForContext(uint32_t context) const;
    bool HasDialogTopic(unsigned id) const { return m_dialogs.count(id) != 0; }

    const std::vector<HelpContentsEntry>& Contents() const { return m_contents; }
    // Keywords and titles, sorted without regard to case.
    std::vector<HelpIndexEntry> Index() const;
    // The pages whose text holds every word of the query (any case), in contents order.
    std::vector<QString> Search(const QString& query) const;
    QString PageTitle(const QString& topic) const;
    bool HasPage(const QString& topic) const;
    // Every topic the book names (contents, tables) whose page is missing.
    QStringList MissingPages() const;

private:
    struct Page {
        QString title;
        QString text;     // plain text, lower case, for the search
        QStringList keywords;
    };
    QString m_folder;
    std::vector<HelpContentsEntry> m_contents;
    QString m_using;
    QString m_window;
    std::map<unsigned, QString> m_dialogs;
    std::map<unsigned, QString> m_commands;
    std::map<unsigned, QString> m_messages;
    std::vector<std::pair<QString, QString>> m_menus; // popup text without '&', topic
    std::map<QString, Page> m_pages;
};

// The help book of the current resource set (loaded on first use and again after a set
// change); null when no set has one.
const HelpBook* CurrentHelpBook();
// Whether the program has its help: the "&Hilfe" buttons and the help entries are enabled.
bool HelpAvailable();

// The framework's help call: shows the help window at the page of the context, on its contents
// or index, or closes it. Returns false when there is no help book.
bool WinHelp(uint32_t data, unsigned command);
// The help window at a topic ("file#anchor"); a topic without a page shows the contents page.
bool ShowHelpTopic(const QString& topic);
// The help window, when it is open (tests read what it shows).
class CHelpWindow;
CHelpWindow* GetHelpWindow();

// Context help (Shift+F1): the next command chosen or window clicked shows its help instead of
// acting. The mode ends with that choice or with Escape.
void EnterContextHelpMode();
bool InContextHelpMode();
void LeaveContextHelpMode();
// Called with every command the frame routes: true when the mode took it (its help is shown
// and the command must not run).
bool TakeContextHelpCommand(unsigned id);
