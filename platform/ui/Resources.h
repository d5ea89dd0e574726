// The program's resources: string table, menus, tool-bar layouts and accelerator tables, kept as
// text files in resource sets that can be swapped at run time.
//
// A resource set is a folder under the data folder (resources/ of the source tree when the
// program runs from a build, share/zubrano when installed). The program's own set is "de"; a
// language set (the English "en") supplies the same ids with other texts. Every lookup tries the
// current set first and falls back to the program's own set, so a language set may be partial.
//
// Files of a set (all UTF-8, '#' starts a comment line):
//   strings.txt      one string per line: id, a tab, the text; "\n", "\t", "\\" are escapes
//   menus.txt        menu trees (format below)
//   toolbars.txt     "toolbar <resource id>" followed by button lines "<command id> <image>"
//                    and "separator"
//   accelerators.txt "accelerators <resource id>" followed by lines "<key> <command id>", the key
//                    written like "Ctrl+Shift+S", "Enter", "Del", "F5", "m", "Shift+m"
// Menu format: "menu <resource id>" starts a menu bar; every further line is an item indented by
// two spaces per level: "popup <text>" opens a submenu, "item <id> <text>" is a command, and
// "separator" a separator line. Texts keep the program's '&' mnemonics and "\t" key texts.
//
// Swapping the set refreshes the string table (GetStringById) at once; windows that show
// resources rebuild them on the ResourceSetChanged notification.
//
// GUI thread only.
#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One menu item or submenu. A submenu has id 0 and children; a separator has separator set.
struct MenuItem {
    unsigned id = 0;
    QString text;
    bool separator = false;
    std::vector<MenuItem> children;
    bool IsPopup() const { return !separator && id == 0; }
};

struct MenuResource {
    unsigned resourceId = 0;
    std::vector<MenuItem> items; // the bar's top-level popups
};

// A tool bar's buttons: command id and image name, or id 0 for a separator.
struct ToolBarButton {
    unsigned id = 0;
    QString image;
};

struct ToolBarResource {
    unsigned resourceId = 0;
    std::vector<ToolBarButton> buttons;
};

// Modifier bits of an accelerator (the Windows FVIRTKEY flags).
constexpr int ACCEL_SHIFT = 0x04;
constexpr int ACCEL_CONTROL = 0x08;
constexpr int ACCEL_ALT = 0x10;
// Not a Windows flag: the key is the numeric pad's (its '+', '-', '*', '/', digits and '.').
constexpr int ACCEL_KEYPAD = 0x100;

// One accelerator: a Qt key code (Qt::Key) with modifiers, and the command it sends.
struct Accelerator {
    int key = 0;
    int modifiers = 0; // ACCEL_* bits
    unsigned command = 0;
};

// Parses and prints keys the way the files (and the shortcut editor) write them.
bool ParseAcceleratorKey(const QString& text, int& key, int& modifiers);
QString AcceleratorKeyText(int key, int modifiers);

// A set's string table: every text once, in UTF-8, in one buffer (each ended by a NUL), and the
// ids in order beside where their texts start. Hundreds of texts held as a map of strings cost
// several times their size in nodes and headers, and the core reads them as UTF-8 anyway.
class StringBlock {
public:
    // Adds or replaces the text of id (a replaced text keeps its bytes until the block goes).
    void Set(unsigned id, const QString& text);
    // The text of id in UTF-8, or null; valid as long as the block.
    const char* Find(unsigned id) const;
    // The text of id; empty when missing.
    QString operator[](unsigned id) const;
    size_t count(unsigned id) const { return Find(id) ? 1 : 0; }
    size_t size() const { return m_index.size(); }

    // Iteration in id order gives (id, text) pairs.
    class const_iterator {
    public:
        const_iterator(const StringBlock* block, size_t at) : m_block(block), m_at(at) {}
        std::pair<unsigned, QString> operator*() const;
        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator!=(const const_iterator& other) const { return m_at != other.m_at; }

    private:
        const StringBlock* m_block;
        size_t m_at;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_index.size()}; }

private:
    std::string m_text;
    std::vector<std::pair<unsigned, uint32_t>> m_index; // id, offset of its text; by id
};

// One loaded resource set.
class ResourceSet {
public:
    // Loads the set's files from folder; missing files leave their part empty. Returns false
    // when the folder does not exist. errors receives a line per malformed entry.
    bool LoadFromFolder(const QString& folder, QStringList* errors = nullptr);
    // Parses the texts directly (tests, and sets built in code).
    bool ParseStrings(const QString& text, QStringList* errors = nullptr);
    bool ParseMenus(const QString& text, QStringList* errors = nullptr);
    bool ParseToolBars(const QString& text, QStringList* errors = nullptr);
    bool ParseAccelerators(const QString& text, QStringList* errors = nullptr);

    QString m_name;
    StringBlock m_strings;
    std::map<unsigned, MenuResource> m_menus;
    std::map<unsigned, ToolBarResource> m_toolBars;
    std::map<unsigned, std::vector<Accelerator>> m_accelerators;
};

// The folder that holds the resource sets: the program's data folder (platform/DataFolder.h).
QString GetResourceFolder();

// Loads the program's own set ("de") from the resource folder and makes it current (the core
// reads it through ResourceStringLookup). Returns false when the set is missing.
bool InitResources();
// Installs an already loaded set as the program's own set and makes it current (tests).
void InstallDefaultResourceSet(std::unique_ptr<ResourceSet> set);
// Makes the named set current ("" or the own set's name: back to the program's own set).
// Returns false, and leaves the program's own set current, when the set cannot be loaded.
bool SelectResourceSet(const QString& name);
// Makes an already loaded set current (tests).
void SelectLoadedResourceSet(std::unique_ptr<ResourceSet> set);
// The name of the current set.
QString CurrentResourceSetName();

// The string table as the core reads it (GetStringById): the current set's text of id in
// UTF-8, or null when the set has none. The program installs it as the core's lookup
// (SetStringLookup); a text stays valid until the set changes.
const char* ResourceStringLookup(int id);

// Lookups through the current set with fallback to the program's own set.
QString LoadResString(unsigned id);                // empty when missing
bool HasResString(unsigned id);
const MenuResource* FindMenuResource(unsigned id);
const ToolBarResource* FindToolBarResource(unsigned id);
const std::vector<Accelerator>* FindAcceleratorTable(unsigned id);
// The prompt (status-bar text) and tool tip of a command, from the string with its id: the
// text before and after the first '\n'.
QString CommandPrompt(unsigned id);
QString CommandToolTip(unsigned id);
// The text of the first menu item with the command (any menu of the current set, then of the
// own set), without its '&' marks and key text; empty when no menu has it.
QString CommandMenuText(unsigned id);
// The text of the top-level popup of the program's own menus that holds the command, without
// its '&' marks (the help finds a command's page by it); empty when no menu has it.
QString CommandMenuPopup(unsigned id);

// Notifications of set changes (the main frame rebuilds its menus). Returns a token for removal.
int AddResourceSetListener(std::function<void()> listener);
void RemoveResourceSetListener(int token);
