/*
 * Loads resource sets (strings, menus, tool bars and accelerators) from text files in a folder and
 * answers lookups by id. One shared state holds the program's own set and an optional language
 * set; a lookup asks the language set first and falls back to the own set. Installing or selecting
 * a set swaps the pointers and then notifies the listeners, who can fetch their texts anew.
 * Pointers returned by the lookups belong to the sets and end with them, so they must not be kept
 * across a change of set.
 */
#include "platform/ui/Resources.h"

#include "platform/DataFolder.h"

#include "platform/StringTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QStringList>

#include <algorithm>
#include <string>

namespace {

struct ResourceState {
    std::unique_ptr<ResourceSet> own;      // the program's own set
    std::unique_ptr<ResourceSet> current;  // a language set, or null: the own set is current
    std::map<int, std::function<void()>> listeners;
    // Tokens count up and are not handed out again, so a stale token cannot remove a later
    // listener.
    int nextToken = 1;
};

ResourceState& State()
{
    // Built on first use, so the state is ready even for a call made during static initialisation.
    static ResourceState state;
    return state;
}

constexpr const char* kOwnSetName = "de";

// A backslash before n or t gives a line break or a tab; before another character it gives that
// character, so a doubled backslash yields one. A single backslash at the end of the text is kept.
QString Unescape(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        QChar c = s[i];
        if (c == '\\' && i + 1 < s.size()) {
            QChar n = s[++i];
            if (n == 'n')
                out += '\n';
            else if (n == 't')
                out += '\t';
            else
                out += n;
        } else {
            out += c;
        }
    }
    return out;
}

// Counts blanks only: a line indented with a tab has indentation 0 and is taken by ParseMenus for
// a menu header.
int IndentOf(const QString& line)
{
    int n = 0;
    while (n < line.size() && line[n] == ' ')
        ++n;
    return n;
}

bool ReadText(const QString& path, QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromUtf8(f.readAll());
    return true;
}

void NotifyListeners()
{
    // A copy: a listener may remove itself.
    auto listeners = State().listeners;
    // The map is sorted by token, so listeners run in the order they were added. One added during
    // the round is first called in the next round.
    for (auto& [token, fn] : listeners)
        if (fn)
            fn();
}

} // namespace

namespace {

// Straight from the sets' blocks: a text stays until its set is replaced.
const char* FindText(unsigned id)
{
    ResourceState& st = State();
    // The fallback works per id: a text missing from the language set comes from the own set. An
    // empty text that is present counts as found, since Find returns null only for an unknown id.
    for (ResourceSet* set : {st.current.get(), st.own.get()})
        if (set)
            if (const char* text = set->m_strings.Find(id))
                return text;
    return nullptr;
}

} // namespace

const char* ResourceStringLookup(int id)
{
    // Checked before the cast, which would turn -1 into the largest unsigned id.
    return id < 0 ? nullptr : FindText(static_cast<unsigned>(id));
}

namespace {

bool IdBefore(const std::pair<unsigned, uint32_t>& entry, unsigned id) { return entry.first < id; }

} // namespace

// Texts lie one after another in m_text, each closed by a zero byte, and m_index holds (id,
// offset) pairs sorted by id. Setting 7 to "ab" and then 3 to "c" gives the index (3, 3), (7, 0).
// Setting an id again appends the new text and moves the offset; the old bytes stay in the block.
void StringBlock::Set(unsigned id, const QString& text)
{
    const auto offset = static_cast<uint32_t>(m_text.size());
    m_text += text.toStdString();
    m_text += '\0';
    auto it = std::lower_bound(m_index.begin(), m_index.end(), id, IdBefore);
    if (it != m_index.end() && it->first == id)
        it->second = offset;
    else
        m_index.insert(it, {id, offset});
}

// The pointer leads into m_text, so a later Set on this block can invalidate it by growing the
// string. The binary search relies on the order that Set maintains.
const char* StringBlock::Find(unsigned id) const
{
    auto it = std::lower_bound(m_index.begin(), m_index.end(), id, IdBefore);
    return it != m_index.end() && it->first == id ? m_text.c_str() + it->second : nullptr;
}

QString StringBlock::operator[](unsigned id) const
{
    const char* text = Find(id);
    return text ? QString::fromUtf8(text) : QString();
}

// Builds the pair by value with a freshly decoded text, so it stays valid after the block changes.
// Stepping through m_index yields ascending ids.
std::pair<unsigned, QString> StringBlock::const_iterator::operator*() const
{
    const auto& [id, offset] = m_block->m_index[m_at];
    return {id, QString::fromUtf8(m_block->m_text.c_str() + offset)};
}

namespace {

struct KeyName {
    const char* name;
    int key;
};

// The order matters: ParseAcceleratorKey accepts each spelling, but AcceleratorKeyText writes the
// first name listed for a key. "Entf" and "Delete" are therefore both written back as "Del".
const KeyName kKeyNames[] = {
    {"Enter", Qt::Key_Return}, {"Return", Qt::Key_Return}, {"Del", Qt::Key_Delete},
    {"Delete", Qt::Key_Delete}, {"Entf", Qt::Key_Delete}, {"Ins", Qt::Key_Insert},
    {"Insert", Qt::Key_Insert}, {"Einfg", Qt::Key_Insert}, {"Home", Qt::Key_Home},
    {"Pos1", Qt::Key_Home}, {"End", Qt::Key_End}, {"Ende", Qt::Key_End},
    {"PgUp", Qt::Key_PageUp}, {"PageUp", Qt::Key_PageUp}, {"Bild-Auf", Qt::Key_PageUp},
    {"PgDn", Qt::Key_PageDown}, {"PageDown", Qt::Key_PageDown}, {"Bild-Ab", Qt::Key_PageDown},
    {"Left", Qt::Key_Left}, {"Right", Qt::Key_Right}, {"Up", Qt::Key_Up}, {"Down", Qt::Key_Down},
    {"Space", Qt::Key_Space}, {"Leertaste", Qt::Key_Space}, {"Esc", Qt::Key_Escape},
    {"Escape", Qt::Key_Escape}, {"Tab", Qt::Key_Tab}, {"Backspace", Qt::Key_Backspace},
    {"Back", Qt::Key_Backspace}, {"Pause", Qt::Key_Pause}, {"Plus", Qt::Key_Plus},
    {"Minus", Qt::Key_Minus}, {"Comma", Qt::Key_Comma}, {"Period", Qt::Key_Period},
    {"Num*", Qt::Key_Asterisk}, {"Num/", Qt::Key_Slash}, {"Num+", Qt::Key_Plus},
    {"Num-", Qt::Key_Minus}, {"Clear", Qt::Key_Clear},
};

} // namespace

// Strips modifier prefixes from the left, then tries the name table, a single character, F1 to F24
// and finally Qt's own key names. "Strg+Umschalt+F5" gives ACCEL_CONTROL | ACCEL_SHIFT and Key_F5.
// On failure key is 0, but modifiers may already be set, so callers have to check the result.
bool ParseAcceleratorKey(const QString& text, int& key, int& modifiers)
{
    key = 0;
    modifiers = 0;
    QString rest = text.trimmed();
    if (rest.isEmpty())
        return false;
    // Modifier prefixes; a lone "+" key is written as the last character after a '+'.
    for (;;) {
        const int plus = rest.indexOf('+');
        // A plus at either end belongs to the key. "Ctrl++" loses "Ctrl+" in the first round, and
        // the remaining "+" stops the loop; "Num+" stops at once and is found in the table.
        if (plus <= 0 || plus == rest.size() - 1)
            break;
        const QString mod = rest.left(plus).trimmed().toLower();
        if (mod == "ctrl" || mod == "strg")
            modifiers |= ACCEL_CONTROL;
        else if (mod == "shift" || mod == "shft" || mod == "umschalt")
            modifiers |= ACCEL_SHIFT;
        else if (mod == "alt")
            modifiers |= ACCEL_ALT;
        else
            break;
        rest = rest.mid(plus + 1).trimmed();
    }
    for (const KeyName& k : kKeyNames)
        if (rest.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0) {
            key = k.key;
            return true;
        }
    if (rest.size() == 1) {
        const QChar c = rest[0].toUpper();
        // Qt's key codes for Latin letters, digits and ASCII signs equal the upper-case character
        // code, so "a" becomes Key_A.
        key = c.unicode();
        return true;
    }
    if ((rest[0] == 'F' || rest[0] == 'f') && rest.size() <= 3) {
        bool ok = false;
        const int n = rest.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 24) {
            key = Qt::Key_F1 + n - 1;
            return true;
        }
    }
    QKeySequence seq(rest);
    // A sequence of several key strokes is refused, as an accelerator holds one key.
    if (seq.count() == 1) {
        key = seq[0].key();
        // A modifier alone is no key.
        if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
            key == Qt::Key_unknown) {
            key = 0;
            return false;
        }
        return true;
    }
    return false;
}

QString AcceleratorKeyText(int key, int modifiers)
{
    QString s;
    if (modifiers & ACCEL_CONTROL)
        s += "Ctrl+";
    if (modifiers & ACCEL_SHIFT)
        s += "Shift+";
    if (modifiers & ACCEL_ALT)
        s += "Alt+";
    for (const KeyName& k : kKeyNames)
        if (k.key == key)
            return s + QLatin1String(k.name);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return s + QString("F%1").arg(key - Qt::Key_F1 + 1);
    // The reverse of the single-character case when parsing; the table has already supplied the
    // names of keys such as the blank and the comma.
    if (key > 0x20 && key < 0x7F)
        return s + QChar(key);
    return s + QKeySequence(key).toString();
}

// ---------------------------------------------------------------------------------------------

bool ResourceSet::ParseStrings(const QString& text, QStringList* errors)
{
    bool ok = true;
    int lineNo = 0;
    for (const QString& line : text.split('\n')) {
        ++lineNo;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const int tab = line.indexOf('\t');
        bool numOk = false;
        // Without a tab, or with one in the first column, numOk stays false and the line is
        // reported as having no id.
        const unsigned id = tab > 0 ? line.left(tab).toUInt(&numOk) : 0;
        if (!numOk) {
            ok = false;
            if (errors)
                *errors << QString("strings %1: no id").arg(lineNo);
            continue;
        }
        QString value = line.mid(tab + 1);
        // The carriage return goes before unescaping; other blanks at the end of the line remain
        // part of the text.
        if (value.endsWith('\r'))
            value.chop(1);
        m_strings.Set(id, Unescape(value));
    }
    return ok;
}

bool ResourceSet::ParseMenus(const QString& text, QStringList* errors)
{
    bool ok = true;
    int lineNo = 0;
    MenuResource* menu = nullptr;
    // The open submenus by indentation level (0: the bar).
    std::vector<std::vector<MenuItem>*> stack;
    auto fail = [&](const QString& why) {
        ok = false;
        if (errors)
            *errors << QString("menus %1: %2").arg(lineNo).arg(why);
    };
    for (QString line : text.split('\n')) {
        ++lineNo;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith('#'))
            continue;
        const int indent = IndentOf(line);
        const QString body = line.mid(indent);
        if (indent == 0) {
            if (!body.startsWith("menu ")) {
                fail("expected 'menu <id>'");
                // Forgetting the menu makes the items below a bad header errors instead of adding
                // them to the menu before it.
                menu = nullptr;
                continue;
            }
            bool numOk = false;
            const unsigned id = body.mid(5).trimmed().toUInt(&numOk);
            if (!numOk) {
                fail("bad menu id");
                menu = nullptr;
                continue;
            }
            menu = &m_menus[id];
            menu->resourceId = id;
            // A repeated menu id replaces the earlier definition within the same set.
            menu->items.clear();
            stack.assign(1, &menu->items);
            continue;
        }
        if (!menu) {
            fail("item outside a menu");
            continue;
        }
        // One level deeper than the last line is possible only after a popup. With just the bar
        // open the stack has size 1, so an indentation of 2 is accepted and 4 is refused.
        if (indent % 2 != 0 || indent / 2 > static_cast<int>(stack.size())) {
            fail("bad indentation");
            continue;
        }
        // Closes the submenus deeper than this line, and must do so before the push_back calls
        // below: growing the parent list can move its items, leaving pointers to their children
        // lists dangling.
        stack.resize(indent / 2);
        std::vector<MenuItem>* parent = stack.back();
        MenuItem item;
        if (body == "separator") {
            item.separator = true;
            parent->push_back(item);
        } else if (body.startsWith("popup ")) {
            item.text = Unescape(body.mid(6));
            parent->push_back(item);
            // Points into the stored copy, not into the local item, which ends with this round of
            // the loop.
            stack.push_back(&parent->back().children);
        } else if (body.startsWith("item ")) {
            const QString rest = body.mid(5);
            const int sp = rest.indexOf(' ');
            bool numOk = false;
            item.id = sp > 0 ? rest.left(sp).toUInt(&numOk) : 0;
            // An item needs a nonzero id and a blank after it; a line holding just the id fails
            // here too.
            if (!numOk || item.id == 0) {
                fail("bad item id");
                continue;
            }
            item.text = Unescape(rest.mid(sp + 1));
            parent->push_back(item);
        } else {
            fail("unknown line");
        }
    }
    return ok;
}

bool ResourceSet::ParseToolBars(const QString& text, QStringList* errors)
{
    bool ok = true;
    int lineNo = 0;
    ToolBarResource* bar = nullptr;
    for (QString line : text.split('\n')) {
        ++lineNo;
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Runs of blanks count as one separator. The line is trimmed and not empty, so parts[0]
        // exists.
        const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
        bool numOk = false;
        if (parts[0] == "toolbar" && parts.size() == 2) {
            const unsigned id = parts[1].toUInt(&numOk);
            if (numOk) {
                bar = &m_toolBars[id];
                bar->resourceId = id;
                bar->buttons.clear();
                continue;
            }
        } else if (bar && parts[0] == "separator") {
            // A default-constructed button stands for a separator; a button line with id 0 is
            // refused below.
            bar->buttons.push_back(ToolBarButton());
            continue;
        } else if (bar) {
            ToolBarButton b;
            b.id = parts[0].toUInt(&numOk);
            if (numOk && b.id != 0) {
                b.image = parts.size() > 1 ? parts[1] : QString();
                bar->buttons.push_back(b);
                continue;
            }
        }
        ok = false;
        if (errors)
            *errors << QString("toolbars %1: bad line").arg(lineNo);
    }
    return ok;
}

bool ResourceSet::ParseAccelerators(const QString& text, QStringList* errors)
{
    bool ok = true;
    int lineNo = 0;
    std::vector<Accelerator>* table = nullptr;
    for (QString line : text.split('\n')) {
        ++lineNo;
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith("accelerators ")) {
            bool numOk = false;
            const unsigned id = line.mid(13).trimmed().toUInt(&numOk);
            if (numOk) {
                table = &m_accelerators[id];
                table->clear();
                continue;
            }
        } else if (table) {
            // Splitting at the last blank leaves blanks inside the key text: "Ctrl + F4 100" gives
            // the key "Ctrl + F4" and the command 100.
            const int sp = line.lastIndexOf(' ');
            Accelerator a;
            bool numOk = false;
            a.command = sp > 0 ? line.mid(sp + 1).toUInt(&numOk) : 0;
            if (numOk && ParseAcceleratorKey(line.left(sp), a.key, a.modifiers)) {
                table->push_back(a);
                continue;
            }
        }
        ok = false;
        if (errors)
            *errors << QString("accelerators %1: bad line").arg(lineNo);
    }
    return ok;
}

// False means that the folder does not exist. Each of the four files may be missing, and bad lines
// are skipped, so callers that need to know about them must pass errors.
bool ResourceSet::LoadFromFolder(const QString& folder, QStringList* errors)
{
    QDir dir(folder);
    if (!dir.exists())
        return false;
    // The folder's name becomes the set's name, which SelectResourceSet compares with the
    // requested one.
    m_name = dir.dirName();
    QString text;
    bool ok = true;
    if (ReadText(dir.filePath("strings.txt"), text))
        ok &= ParseStrings(text, errors);
    if (ReadText(dir.filePath("menus.txt"), text))
        ok &= ParseMenus(text, errors);
    if (ReadText(dir.filePath("toolbars.txt"), text))
        ok &= ParseToolBars(text, errors);
    if (ReadText(dir.filePath("accelerators.txt"), text))
        ok &= ParseAccelerators(text, errors);
    (void)ok; // malformed lines are reported through errors; the rest of the set is usable
    return true;
}

// ---------------------------------------------------------------------------------------------

QString GetResourceFolder()
{
    return QString::fromStdString(ProgramDataFolder());
}

bool InitResources()
{
    auto set = std::make_unique<ResourceSet>();
    if (!set->LoadFromFolder(GetResourceFolder() + "/" + kOwnSetName))
        return false;
    // Reached only after a successful load, so a failed call leaves the sets in use untouched.
    InstallDefaultResourceSet(std::move(set));
    return true;
}

void InstallDefaultResourceSet(std::unique_ptr<ResourceSet> set)
{
    State().own = std::move(set);
    // A new own set also drops the language set, so the listeners see the new set's resources.
    State().current.reset();
    NotifyListeners();
}

bool SelectResourceSet(const QString& name)
{
    ResourceState& st = State();
    if (name.isEmpty() || (st.own && name == st.own->m_name)) {
        st.current.reset();
            NotifyListeners();
        return true;
    }
    auto set = std::make_unique<ResourceSet>();
    const QString folder = GetResourceFolder() + "/" + name;
    // When loading fails, the own set becomes current, not the language set selected before, and
    // listeners are told although the result is false.
    if (!QFileInfo(folder).isDir() || !set->LoadFromFolder(folder)) {
        st.current.reset();
            NotifyListeners();
        return false;
    }
    st.current = std::move(set);
    NotifyListeners();
    return true;
}

void SelectLoadedResourceSet(std::unique_ptr<ResourceSet> set)
{
    // A null set is allowed and makes the own set current again.
    State().current = std::move(set);
    NotifyListeners();
}

QString CurrentResourceSetName()
{
    ResourceState& st = State();
    if (st.current)
        return st.current->m_name;
    return st.own ? st.own->m_name : QString();
}

namespace {

// The member pointer picks the map to search, so menus, tool bars and accelerator tables share one
// fallback. A resource comes whole from one set: a menu found in the language set hides the own
// set's menu, without merging single items.
template <typename Map>
const typename Map::mapped_type* Lookup(Map ResourceSet::*member, unsigned id)
{
    ResourceState& st = State();
    for (ResourceSet* set : {st.current.get(), st.own.get()}) {
        if (!set)
            continue;
        auto it = (set->*member).find(id);
        if (it != (set->*member).end())
            return &it->second;
    }
    return nullptr;
}

} // namespace

QString LoadResString(unsigned id)
{
    const char* text = FindText(id);
    return text ? QString::fromUtf8(text) : QString();
}

bool HasResString(unsigned id)
{
    return FindText(id) != nullptr;
}

const MenuResource* FindMenuResource(unsigned id)
{
    return Lookup(&ResourceSet::m_menus, id);
}

const ToolBarResource* FindToolBarResource(unsigned id)
{
    return Lookup(&ResourceSet::m_toolBars, id);
}

const std::vector<Accelerator>* FindAcceleratorTable(unsigned id)
{
    return Lookup(&ResourceSet::m_accelerators, id);
}

// A command's string holds the prompt before the first line break and the tool tip after it:
// "Opens a file\nOpen" gives "Opens a file" here and "Open" from CommandToolTip. Without a line
// break the whole text is the prompt and the tool tip is empty.
QString CommandPrompt(unsigned id)
{
    const QString s = LoadResString(id);
    const int nl = s.indexOf('\n');
    return nl < 0 ? s : s.left(nl);
}

QString CommandToolTip(unsigned id)
{
    const QString s = LoadResString(id);
    const int nl = s.indexOf('\n');
    return nl < 0 ? QString() : s.mid(nl + 1);
}

int AddResourceSetListener(std::function<void()> listener)
{
    const int token = State().nextToken++;
    State().listeners[token] = std::move(listener);
    return token;
}

void RemoveResourceSetListener(int token)
{
    State().listeners.erase(token);
}

namespace {

// Searches depth first and returns the first match. Popups are entered but not compared
// themselves, and separators are skipped.
const MenuItem* FindItem(const std::vector<MenuItem>& items, unsigned id)
{
    for (const MenuItem& i : items) {
        if (i.IsPopup()) {
            if (const MenuItem* found = FindItem(i.children, id))
                return found;
        } else if (!i.separator && i.id == id) {
            return &i;
        }
    }
    return nullptr;
}

} // namespace

QString CommandMenuText(unsigned id)
{
    ResourceState& st = State();
    for (ResourceSet* set : {st.current.get(), st.own.get()}) {
        if (!set)
            continue;
        for (const auto& [menuId, menu] : set->m_menus) {
            if (const MenuItem* item = FindItem(menu.items, id)) {
                // The part after the tab is the shortcut text: "&Open\tCtrl+O" becomes "Open" once
                // the mnemonic sign is removed too.
                QString text = item->text.section('\t', 0, 0);
                text.remove('&');
                return text.trimmed();
            }
        }
    }
    return QString();
}

QString CommandMenuPopup(unsigned id)
{
    // Searches the own set alone, so the caption does not change with the language set. A command
    // in a nested submenu yields the caption of the top-level popup above it.
    const ResourceSet* set = State().own.get();
    if (!set)
        return QString();
    for (const auto& [menuId, menu] : set->m_menus) {
        for (const MenuItem& top : menu.items) {
            if (top.IsPopup() && FindItem(top.children, id)) {
                QString text = top.text;
                text.remove('&');
                return text.trimmed();
            }
        }
    }
    return QString();
}
