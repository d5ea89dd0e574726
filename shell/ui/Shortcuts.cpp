/*
 * Keeps the table of keyboard shortcuts in force and lets the user view, change, load and save it.
 * Readers and editors share one live vector, which only ApplyAccelTable replaces; it then hands
 * the keys to the main frame and rewrites the key texts in the menus. Edits work on a copy,
 * install it and save it, in that order, because saving writes the live table. The dialogs walk
 * the menus, add document commands that no menu carries, and match each command number against the
 * table. Key codes are translated between virtual keys and Qt keys in both directions.
 */
#include "shell/ui/Shortcuts.h"

#include "platform/CommandIds.h"
#include "platform/StringTable.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Resources.h"
#include "shell/ui/commands/DocCommandMap.h"
#include "shell/ui/MainFrame.h"
#include "platform/Files.h"
#include "store/AppProfile.h"
#include "store/FileErrors.h"
#include "store/FilePrim.h"
#include "store/Messages.h"
#include "store/Paths.h"
#include "store/VPointer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int IdsLoadingShortcuts = 326;
constexpr int IdsShortcutFilter = 327;
constexpr int IdsShortcutFileTitle = 328;
// Used as an snprintf format with one string argument, the menu path, so the text may hold one %s
// and no other conversion.
constexpr int IdsShortcutInUse = 329;
constexpr int IdsReplace = 330;
constexpr int IdsNoMenuItem = 331;
constexpr int IdsIsPopup = 332;
// Used as an snprintf format with one int argument, the number of skipped entries, so the text may
// hold one %d and no other conversion.
constexpr int IdsSkippedShortcuts = 61791;

// Controls of the editor and the list.
constexpr int IDC_SC_MENU = 112;
constexpr int IDC_SC_DESCRIPTION = 101;
constexpr int IDC_SC_KEYS = 448;
constexpr int IDC_SC_HOTKEY = 449;
constexpr int IDC_SC_ASSIGN = 3;
constexpr int IDC_SC_DEFAULT = 4;
constexpr int IDC_SC_LOAD = 5;
constexpr int IDC_SC_SAVE = 6;
constexpr int IDC_SC_DELETE = 7;
constexpr int IDC_SC_LIST = 8;
// These ids may repeat the editor's (101 and 3 occur in both), since each dialog looks up only its
// own controls.
constexpr int IDC_SCL_TEXT = 101;
constexpr int IDC_SCL_COPY = 3;
constexpr unsigned ID_HELP = 57670;

// The list dialog's text is kept within the size of its buffer.
constexpr int kListTextMax = 33000;

// The shortcuts in force. The first call copies the built-in table, so the defaults apply until
// ApplyAccelTable puts another table in their place.
std::vector<AccelEntry>& Live()
{
    static std::vector<AccelEntry> table(DefaultAccelTable.begin(), DefaultAccelTable.end());
    return table;
}

// One row of the translation tables. VirtualKeyToQt searches them by vk and QtKeyToVirtualKey by
// qt; the first match wins, so a new row must not repeat either value within its table.
struct KeyPair {
    uint16_t vk;
    int qt;
};

// The keys whose codes differ between the two worlds (letters, digits and F keys map by range).
constexpr KeyPair kKeys[] = {
    {vk::Back, Qt::Key_Backspace}, {vk::Tab, Qt::Key_Tab},         {vk::Clear, Qt::Key_Clear},
    {vk::Return, Qt::Key_Return},  {vk::Menu, Qt::Key_Alt},        {vk::Pause, Qt::Key_Pause},
    {vk::Capital, Qt::Key_CapsLock}, {vk::Escape, Qt::Key_Escape}, {vk::Space, Qt::Key_Space},
    {vk::Prior, Qt::Key_PageUp},   {vk::Next, Qt::Key_PageDown},   {vk::End, Qt::Key_End},
    {vk::Home, Qt::Key_Home},      {vk::Left, Qt::Key_Left},       {vk::Up, Qt::Key_Up},
    {vk::Right, Qt::Key_Right},    {vk::Down, Qt::Key_Down},       {vk::Select, Qt::Key_Select},
    {vk::Print, Qt::Key_Print},    {vk::Execute, Qt::Key_Execute}, {vk::Snapshot, Qt::Key_SysReq},
    {vk::Insert, Qt::Key_Insert},  {vk::Delete, Qt::Key_Delete},   {vk::Apps, Qt::Key_Menu},
    {0xBA, Qt::Key_Semicolon},     {vk::OemPlus, Qt::Key_Equal},   {vk::OemComma, Qt::Key_Comma},
    {vk::OemMinus, Qt::Key_Minus}, {vk::OemPeriod, Qt::Key_Period}, {0xBF, Qt::Key_Slash},
    {0xC0, Qt::Key_QuoteLeft},     {0xDB, Qt::Key_BracketLeft},    {0xDC, Qt::Key_Backslash},
    {0xDD, Qt::Key_BracketRight},  {0xDE, Qt::Key_Apostrophe},
};

// The numeric pad's operator keys.
constexpr KeyPair kPadKeys[] = {
    {vk::Multiply, Qt::Key_Asterisk}, {vk::Add, Qt::Key_Plus},     {vk::Separator, Qt::Key_Comma},
    {vk::Subtract, Qt::Key_Minus},    {vk::Decimal, Qt::Key_Period}, {vk::Divide, Qt::Key_Slash},
};

// Translates a table entry into the form the main frame takes. The key comes out as 0 when
// VirtualKeyToQt does not know it, and ApplyAccelTable drops such an entry. Example: FVIRTKEY |
// FCONTROL with key 'S' gives ACCEL_CONTROL and key 0x53.
Accelerator ToPlatform(const AccelEntry& e)
{
    Accelerator a;
    a.command = e.cmd;
    if (e.fVirt & FSHIFT)
        a.modifiers |= ACCEL_SHIFT;
    if (e.fVirt & FCONTROL)
        a.modifiers |= ACCEL_CONTROL;
    if (e.fVirt & FALT)
        a.modifiers |= ACCEL_ALT;
    if (e.fVirt & FVIRTKEY) {
        // Number pad and main keyboard share Qt codes: Numpad5 and '5' both become Qt::Key_5.
        // Without the extra modifier the two shortcuts could not be told apart.
        bool keypad = false;
        a.key = VirtualKeyToQt(e.key, &keypad);
        if (keypad)
            a.modifiers |= ACCEL_KEYPAD;
    } else {
        // A character entry: the toolkit's key code of a printable character is its code.
        a.key = QChar(e.key & 0xFF).toUpper().unicode();
    }
    return a;
}

QString ItemTextWithoutKeys(const QString& text)
{
    const int tab = text.indexOf('\t');
    return tab < 0 ? text : text.left(tab);
}

// The text of a menu line: up to its first tab, its first '&' removed.
QString PlainItemText(const QString& text)
{
    QString s = ItemTextWithoutKeys(text);
    const int amp = s.indexOf('&');
    if (amp >= 0)
        s.remove(amp, 1);
    return s;
}

// The command number is kept in the action's data. An action without data yields 0, which is why 0
// stands for "no command" throughout this code.
unsigned ActionId(const QAction* a)
{
    return a->data().toUInt();
}

// Null until the main frame exists, so callers have to test the result.
QMenuBar* MainMenuBar()
{
    return MainFrame ? MainFrame->menuBar() : nullptr;
}

// The main frame's menus get their items when first opened; a walk over the whole tree needs
// every one of them.
void FillMenusOf(QMenuBar* bar)
{
    if (MainFrame && bar && bar == MainFrame->menuBar())
        MainFrame->FillAllMenus();
}

// Applies the texts to a menu and its submenus down to depth levels below it.
void ApplyTextsRecursive(QMenu* menu, const std::vector<AccelEntry>& table, int depth)
{
    // An action that sits directly on the menu bar has no menu of its own, so null is a normal
    // argument here.
    if (!menu)
        return;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        if (a->menu()) {
            // Started with depth 2, the walk covers a top menu (2), its submenus (1) and their
            // submenus (0); items nested deeper keep the text they have.
            if (depth > 0)
                ApplyTextsRecursive(a->menu(), table, depth - 1);
            continue;
        }
        SetMenuItemAccelText(a, table.data(), static_cast<int>(table.size()));
    }
}

// One line of the walk over the menu: the depth, the text and the command (0: a submenu).
struct MenuLine {
    // 0 for a heading such as a top menu's title, 1 and up for what lies below it; it becomes the
    // number of tabs in front of the text.
    int depth;
    QString text;
    unsigned id;
    // Set for headings only; the editor draws a row of dashes behind those that have it.
    bool hadMnemonic;
};

// Appends the menu's lines in display order, each submenu's heading directly before its contents.
// The caller starts at depth 1. A submenu found at depth 3 still gets its heading but is not
// entered, so commands come from depths 1 to 3.
void CollectMenuLines(QMenu* menu, int depth, std::vector<MenuLine>& out)
{
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        if (a->menu()) {
            out.push_back({depth, PlainItemText(a->text()), 0, a->text().contains('&')});
            if (depth < 3)
                CollectMenuLines(a->menu(), depth + 1, out);
            continue;
        }
        const unsigned id = ActionId(a);
        // A line with id 0 would be read as a submenu heading, so actions without a command number
        // are left out here.
        if (id == 0 || !IsAssignableCommand(id))
            continue;
        out.push_back({depth, PlainItemText(a->text()), id, false});
    }
}

// The name a command without a menu line goes by: its status text, else its menu text, else
// its number.
QString CommandName(unsigned id)
{
    // Only the first line of the resource string is used: "Save the project\nSave" gives "Save the
    // project".
    const QString status = LoadResString(id).section('\n', 0, 0).trimmed();
    if (!status.isEmpty())
        return status;
    const QString menu = PlainItemText(CommandMenuText(id));
    if (!menu.isEmpty())
        return menu;
    return QStringLiteral("Befehl %1").arg(id);
}

// The document's commands that no menu line carries (key-only moves, the nudge steps, ...), so
// that a key can be given to every command the program handles, not only to the menus' ones.
void AppendUnlistedDocumentCommands(std::vector<MenuLine>& lines)
{
    std::vector<unsigned> listed;
    for (const MenuLine& line : lines)
        if (line.id != 0)
            listed.push_back(line.id);
    // binary_search below needs the ids in ascending order.
    std::sort(listed.begin(), listed.end());
    std::vector<unsigned> extra;
    for (const DocMapEntry& e : DocumentCommandMap()) {
        if ((e.kind != DocEntryKind::Command && e.kind != DocEntryKind::Range) || e.code != CN_COMMAND)
            continue;
        // The maximum makes an entry whose last is below its first count as the single command
        // first. With first 100 and last 0 the loop runs once, for 100; with 100 and 103 it runs
        // for four ids.
        for (unsigned id = e.first; id <= std::max(e.first, e.last); ++id)
            if (IsAssignableCommand(id) && !std::binary_search(listed.begin(), listed.end(), id))
                extra.push_back(id);
    }
    std::sort(extra.begin(), extra.end());
    // Map entries may overlap or name a command twice; unique removes only neighbouring
    // duplicates, hence the sort before it.
    extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
    if (extra.empty())
        return;
    // Added only when there is something to list, so no empty heading appears. The last value
    // requests the same row of dashes that menu titles with a mnemonic get.
    lines.push_back({0, QStringLiteral("Weitere Befehle"), 0, true});
    for (unsigned id : extra)
        lines.push_back({1, CommandName(id), id, false});
}

// Flattens the whole menu bar into lines for the editor's list and the shortcut list. A null bar
// gives no lines at all, not even the commands without a menu line.
std::vector<MenuLine> MenuLines(QMenuBar* bar)
{
    std::vector<MenuLine> lines;
    if (!bar)
        return lines;
    // Has to come before the walk: a menu not yet opened has no items, and its commands would turn
    // up among those without a menu line.
    FillMenusOf(bar);
    for (QAction* top : bar->actions()) {
        if (!top->menu() || top->text().isEmpty())
            continue;
        lines.push_back({0, PlainItemText(top->text()), 0, top->text().contains('&')});
        CollectMenuLines(top->menu(), 1, lines);
    }
    AppendUnlistedDocumentCommands(lines);
    return lines;
}

// Searches depth first and uses path as a stack. On success path holds every text down to the
// item; on failure it is as the caller passed it. Started at depth 0, the search reaches items up
// to two submenus below the top menu.
bool FindPath(QMenu* menu, unsigned id, int depth, QStringList& path)
{
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        if (a->menu()) {
            if (depth < 2) {
                path << PlainItemText(a->text());
                if (FindPath(a->menu(), id, depth + 1, path))
                    return true;
                // Takes the submenu's name off again before the next sibling is tried; otherwise
                // the found path would contain menus the item is not in.
                path.removeLast();
            }
        } else if (ActionId(a) == id) {
            path << PlainItemText(a->text());
            return true;
        }
    }
    return false;
}

// Whether an id read from a shortcut file is a command the program knows.
bool IsKnownCommand(unsigned id)
{
    // Not the assignable test: the built-in table itself binds Return to a window-menu id.
    if (id == 0)
        return false;
    for (const AccelEntry& e : DefaultAccelTable)
        if (e.cmd == id)
            return true;
    // A status text or a menu text is enough evidence that the program has the command.
    if (HasResString(id) || !CommandMenuText(id).isEmpty())
        return true;
    // Commands without menu entry, button or default key (the managers, the FFT filter, ...)
    // are reached only through a shortcut that names them, so a handler of the document counts.
    for (const DocMapEntry& e : DocumentCommandMap())
        if ((e.kind == DocEntryKind::Command || e.kind == DocEntryKind::Range) && e.code == CN_COMMAND && id >= e.first &&
            id <= e.last)
            return true;
    // Last come the buttons of the tool bars; a bar number without a resource is passed over.
    for (unsigned bar : {59392u, 59394u, 59397u, 59398u, 59399u})
        if (const ToolBarResource* tb = FindToolBarResource(bar))
            for (const ToolBarButton& b : tb->buttons)
                if (b.id == id)
                    return true;
    return false;
}

// Shifts the index by one, so that index 0 already shows one finished entry.
void ReadProgress(int index)
{
    SetProgress(index + 1);
}

// Installs first, because SaveLiveAccelTable writes the live table and not an argument. Assigning
// and deleting both end here, so each of these edits is saved at once.
void InstallAndSave(std::vector<AccelEntry> table)
{
    ApplyAccelTable(nullptr, table.data(), static_cast<int>(table.size()));
    SaveLiveAccelTable();
}

// A line edit that takes one key combination, as the platform's hot-key control does.
class HotKeyEdit : public QLineEdit {
public:
    // Read-only keeps typed characters out of the field; its text is set by keyPressEvent alone.
    explicit HotKeyEdit(QWidget* parent) : QLineEdit(parent) { setReadOnly(true); }

    // A virtual key code; 0 until a key is pressed, and also after a key that has no code in the
    // tables.
    uint16_t m_key = 0;
    uint8_t m_modifiers = 0; // FSHIFT, FCONTROL, FALT

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const int k = event->key();
        // A modifier pressed alone is no shortcut. Skipping it keeps the combination shown so far
        // until a real key follows.
        if (k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta)
            return;
        // The modifiers are passed along because they carry the keypad flag, which separates
        // Numpad5 from '5'.
        m_key = QtKeyToVirtualKey(k, event->modifiers());
        m_modifiers = 0;
        if (event->modifiers() & Qt::ShiftModifier)
            m_modifiers |= FSHIFT;
        if (event->modifiers() & Qt::ControlModifier)
            m_modifiers |= FCONTROL;
        if (event->modifiers() & Qt::AltModifier)
            m_modifiers |= FALT;
        // The text is made from the translated code and not from the Qt event, so the user sees
        // the combination that would be stored.
        setText(QString::fromStdString(AccelShortcutText({static_cast<uint8_t>(FVIRTKEY | m_modifiers), m_key, 0})));
        event->accept();
    }
    bool event(QEvent* e) override
    {
        // Tab is a key like any other here.
        if (e->type() == QEvent::KeyPress) {
            // QWidget::event would use Tab and Shift+Tab to move the focus; calling the handler
            // directly lets them be recorded.
            keyPressEvent(static_cast<QKeyEvent*>(e));
            return true;
        }
        return QLineEdit::event(e);
    }
};

DialogTemplate ShortcutListTemplate()
{
    DialogTemplate t;
    t.id = IDD_SHORTCUT_LIST;
    t.caption = QString::fromUtf8("Liste der zugewiesenen Shortcuts");
    t.cx = 300;
    t.cy = 260;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items.push_back({DlgControl::EditMultiLine, IDC_SCL_TEXT, QString(), 7, 7, 286, 224, DS_READONLY});
    t.items.push_back({DlgControl::PushButton, IDC_SCL_COPY, QString::fromUtf8("Kopieren"), 7, 238, 60, 14});
    t.items.push_back({DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 233, 238, 60, 14});
    return t;
}

// Shows the shortcuts as text, built once when the dialog opens. The text is kept in a member so
// that copying does not depend on the edit control.
class CShortcutListDialog : public CDialog {
public:
    explicit CShortcutListDialog(CWnd* parent) : CDialog(ShortcutListTemplate(), parent)
    {
        AddNotify(IDC_SCL_COPY, BN_CLICKED, [this] { CopyToClipboard(); });
    }

    bool OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_text = BuildShortcutListText(MainMenuBar(), LiveAccelTable());
        if (auto* edit = qobject_cast<QPlainTextEdit*>(GetDlgItem(IDC_SCL_TEXT))) {
            edit->setReadOnly(true);
            // The list is indented with tabs, so the tab width decides its layout. Taking it from
            // ten dialog units keeps it in proportion to the dialog's font.
            edit->setTabStopDistance(MapDialogRect(QRect(0, 0, 10, 8)).width());
        }
        SetDlgItemText(IDC_SCL_TEXT, m_text);
        return true;
    }

    void CopyToClipboard()
    {
        if (auto* edit = qobject_cast<QPlainTextEdit*>(GetDlgItem(IDC_SCL_TEXT)))
            edit->selectAll();
        // Copies the member, which still has its "\r\n" line ends; the edit control would give
        // back "\n". The selection above only shows the user what was copied.
        QApplication::clipboard()->setText(m_text);
    }

private:
    QString m_text;
};

DialogTemplate ShortcutEditorTemplate()
{
    DialogTemplate t;
    t.id = IDD_SHORTCUTS;
    t.caption = QString::fromUtf8("Tastatur-Shortcuts bearbeiten");
    t.cx = 330;
    t.cy = 232;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items.push_back({DlgControl::ListBox, IDC_SC_MENU, QString(), 7, 7, 180, 218, DS_NOTIFY});
    t.items.push_back({DlgControl::Label, -1, QString::fromUtf8("Beschreibung"), 194, 7, 129, 8});
    t.items.push_back({DlgControl::EditMultiLine, IDC_SC_DESCRIPTION, QString(), 194, 17, 129, 30, DS_READONLY});
    t.items.push_back({DlgControl::Label, -1, QString::fromUtf8("Shortcuts"), 194, 52, 129, 8});
    // This list is sorted, so a row number says nothing about the position in the table; each item
    // carries its table index as data instead.
    t.items.push_back({DlgControl::ListBox, IDC_SC_KEYS, QString(), 194, 62, 129, 50, DS_SORT | DS_NOTIFY});
    t.items.push_back({DlgControl::Label, -1, QString::fromUtf8("Neuer Shortcut"), 194, 117, 129, 8});
    // An empty area; the dialog's OnInitDialog puts the HotKeyEdit into it.
    t.items.push_back({DlgControl::Custom, IDC_SC_HOTKEY, QString(), 194, 127, 129, 13});
    t.items.push_back({DlgControl::PushButton, IDC_SC_ASSIGN, QString::fromUtf8("Shortcut zuweisen"), 194, 145, 64, 14});
    t.items.push_back({DlgControl::PushButton, IDC_SC_DELETE, QString::fromUtf8("L&öschen"), 259, 145, 64, 14});
    t.items.push_back({DlgControl::PushButton, IDC_SC_DEFAULT, QString::fromUtf8("Set&ze Standard-Einst."), 194, 163, 129, 14});
    t.items.push_back({DlgControl::PushButton, IDC_SC_LOAD, QString::fromUtf8("&Lade Shortcuts..."), 194, 179, 64, 14});
    t.items.push_back({DlgControl::PushButton, IDC_SC_SAVE, QString::fromUtf8("&Speichere Shortcuts..."), 259, 179, 64, 14});
    t.items.push_back({DlgControl::PushButton, IDC_SC_LIST, QString::fromUtf8("&Zeige Shortcut Liste..."), 194, 195, 129, 14});
    t.items.push_back({DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 194, 211, 64, 14});
    t.items.push_back({DlgControl::PushButton, static_cast<int>(ID_HELP), QString::fromUtf8("&Hilfe"), 259, 211, 64, 14});
    return t;
}

} // namespace

// Returns 0 for a key it does not know. keypad may be null; otherwise it is set on every call, to
// true only for number pad keys.
int VirtualKeyToQt(uint16_t key, bool* keypad)
{
    if (keypad)
        *keypad = false;
    // Digits and upper-case letters have the same code in both worlds.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return key;
    // The F keys are consecutive on both sides, so the offset carries over: F5 is F1 + 4 and
    // becomes Qt::Key_F1 + 4.
    if (key >= vk::F1 && key <= vk::F24)
        return Qt::Key_F1 + (key - vk::F1);
    if (key >= vk::Numpad0 && key <= vk::Numpad9) {
        if (keypad)
            *keypad = true;
        return Qt::Key_0 + (key - vk::Numpad0);
    }
    for (const KeyPair& p : kPadKeys)
        if (p.vk == key) {
            if (keypad)
                *keypad = true;
            return p.qt;
        }
    for (const KeyPair& p : kKeys)
        if (p.vk == key)
            return p.qt;
    return 0;
}

// The reverse of VirtualKeyToQt for key events; returns 0 when no code fits. Several Qt keys can
// lead to one virtual key, for example Key_Return and Key_Enter.
uint16_t QtKeyToVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const bool pad = modifiers & Qt::KeypadModifier;
    // The pad has to be tested first, since the general rules below would turn a pad 5 into '5'
    // and a pad comma into OemComma. Pad keys not matched here, such as the arrows without Num
    // Lock, fall through to those rules.
    if (pad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return static_cast<uint16_t>(vk::Numpad0 + (qtKey - Qt::Key_0));
        if (qtKey == Qt::Key_Insert)
            return vk::Insert; // numpad 0 without Num Lock
        for (const KeyPair& p : kPadKeys)
            if (p.qt == qtKey)
                return p.vk;
    }
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return static_cast<uint16_t>(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<uint16_t>(vk::F1 + (qtKey - Qt::Key_F1));
    if (qtKey == Qt::Key_Enter)
        return vk::Return;
    // Qt reports Shift+Tab as Key_Backtab. The Shift state is recorded separately, so the key
    // itself is plain Tab.
    if (qtKey == Qt::Key_Backtab)
        return vk::Tab;
    if (qtKey == Qt::Key_Plus)
        return vk::OemPlus; // the main keyboard's '+' key (the German layout has it unshifted)
    for (const KeyPair& p : kKeys)
        if (p.qt == qtKey)
            return p.vk;
    return 0;
}

// The reference stays valid for the life of the program, but ApplyAccelTable replaces the
// contents; do not hold iterators or references to entries across that call.
const std::vector<AccelEntry>& LiveAccelTable()
{
    return Live();
}

// Rebuilds the part behind the tab from all entries of the item's command. Old key texts are cut
// off first, so repeated calls do not pile them up and an item without entries loses its keys.
// With two entries "Save\tCtrl+S" becomes "Save\tCtrl+S, F2". Submenu items and empty texts are
// not touched.
void SetMenuItemAccelText(QAction* item, const AccelEntry* entries, int count)
{
    if (!item || item->text().isEmpty() || item->menu())
        return;
    const unsigned id = ActionId(item);
    QString text = ItemTextWithoutKeys(item->text());
    bool first = true;
    for (int i = 0; i < count; ++i) {
        if (entries[i].cmd != id || id == 0)
            continue;
        text += first ? QStringLiteral("\t") : QStringLiteral(", ");
        text += QString::fromStdString(AccelShortcutText(entries[i]));
        first = false;
    }
    if (text != item->text())
        item->setText(text);
}

void ApplyAccelTextsToMenu(QMenu* menu)
{
    ApplyTextsRecursive(menu, Live(), 2);
}

// Does not fill the main frame's menus first, so only items that exist at the time of the call get
// their texts.
void ApplyAccelTextsToMenu(QMenuBar* menu)
{
    if (!menu)
        return;
    for (QAction* top : menu->actions())
        ApplyTextsRecursive(top->menu(), Live(), 2);
}

// The one place where the live table changes. A null menu stands for the main frame's menu bar.
// Nothing is saved here; callers that want the table kept call SaveLiveAccelTable afterwards.
void ApplyAccelTable(QMenuBar* menu, const AccelEntry* entries, int count)
{
    // Copied before Live() is replaced, so entries may point into the live table itself. A
    // negative count is taken as an empty table.
    std::vector<AccelEntry> table(entries, entries + std::max(count, 0));
    Live() = std::move(table);
    if (MainFrame) {
        std::vector<Accelerator> platform;
        platform.reserve(Live().size());
        for (const AccelEntry& e : Live()) {
            Accelerator a = ToPlatform(e);
            // Entries whose key has no Qt counterpart are not given to the frame, but they stay in
            // the live table and are saved with it.
            if (a.key != 0)
                platform.push_back(a);
        }
        MainFrame->SetAccelerators(platform);
    }
    ApplyAccelTextsToMenu(menu ? menu : MainMenuBar());
}

// Returns 1 when a table was installed, and 0 with the live table untouched when the file gave no
// usable entry.
int LoadAccelTable(const char* file)
{
    std::vector<AccelEntry> table;
    int skipped = 0;
    // The number of entries is read beforehand only to give the progress display its range;
    // without one the file is read with no progress shown.
    const int declared = ReadAccelCount(file);
    const bool progress = declared > 0;
    if (progress)
        StartProgressGlobal(0, declared, IdsLoadingShortcuts);
    const int count = ReadAccelEntries(file, table, IsKnownCommand, &skipped, progress ? ReadProgress : nullptr);
    if (progress)
        StopProgress();
    // Reported before the test for an empty result, so a file made up only of unknown commands
    // still tells the user why nothing was loaded.
    if (skipped > 0) {
        char text[512];
        std::snprintf(text, sizeof text, GetStringById(IdsSkippedShortcuts), skipped);
        MsgBoxText(text);
    }
    if (count == 0 || table.empty())
        return 0;
    ApplyAccelTable(nullptr, table.data(), static_cast<int>(table.size()));
    // A table from a named file is also written to the settings; with a null file nothing is
    // written back.
    if (file)
        SaveLiveAccelTable();
    return 1;
}

void SaveLiveAccelTable()
{
    // A failed write is only reported; the table stays in force for the running program.
    if (!SaveAccelTable(Live().data(), static_cast<int>(Live().size()), nullptr))
        ShowSettingsNotWritten(GetSettingsPath());
}

// Does not save. The editor writes the result the next time a command is selected in its menu
// list.
void ResetShortcutsToDefault()
{
    ApplyAccelTable(nullptr, DefaultAccelTable.data(), kDefaultAccelCount);
}

// Gives the way to a command as the user would click it, such as "File -> Export -> Wave". Empty
// when there is no main menu or no menu within the searched depth carries the command.
QString GetMenuPathText(unsigned id)
{
    QMenuBar* bar = MainMenuBar();
    if (!bar)
        return QString();
    FillMenusOf(bar);
    for (QAction* top : bar->actions()) {
        if (!top->menu())
            continue;
        // A fresh list for each top menu, because a failed search leaves that menu's title in it.
        QStringList path;
        path << PlainItemText(top->text());
        if (FindPath(top->menu(), id, 0, path))
            return path.join(" -> ");
    }
    return QString();
}

QString BuildShortcutListText(QMenuBar* menu, const std::vector<AccelEntry>& table)
{
    QString text;
    for (const MenuLine& line : MenuLines(menu)) {
        if (line.id == 0)
            continue;
        QString entry = QString(line.depth, '\t') + line.text;
        QStringList keys;
        // Each key gets its own line end and two tabs more than its command, so it can stand
        // behind the command or on a line below it.
        for (const AccelEntry& e : table)
            if (e.cmd == line.id)
                keys << QString(line.depth + 2, '\t') + QString::fromStdString(AccelShortcutText(e)) + "\r\n";
        // One key goes on the command's own line: "Save" at depth 1 with Ctrl+S gives one tab,
        // "Save", three tabs, "Ctrl+S". Several keys follow on lines of their own, and a command
        // without keys gets just its line end.
        if (keys.size() == 1)
            entry += keys.front();
        else
            entry += "\r\n" + keys.join(QString());
        // The list is bounded as its buffer was; what does not fit is left off whole.
        if (text.size() + entry.size() >= kListTextMax)
            break;
        text += entry;
    }
    return text;
}

// Returns 0 and changes nothing when the combination is taken and replaceConfirmed is false;
// otherwise installs and saves the table and returns 1.
int AssignShortcut(uint8_t modifiers, uint16_t key, unsigned command, bool replaceConfirmed)
{
    // Modifier bits other than Shift, Control and Alt are masked off. An existing entry counts as
    // the same combination only if the key and this whole flag byte agree, so Ctrl+S and
    // Ctrl+Shift+S are separate.
    const uint8_t flags = static_cast<uint8_t>(FVIRTKEY | FNOINVERT | (modifiers & (FSHIFT | FCONTROL | FALT)));
    std::vector<AccelEntry> table = Live();
    const AccelEntry entry{flags, key, static_cast<uint16_t>(command)};
    for (AccelEntry& e : table)
        if (e.key == key && e.fVirt == flags) {
            if (!replaceConfirmed)
                return 0;
            // Overwritten in place: the former command loses this key, and the other entries keep
            // their indices.
            e = entry;
            InstallAndSave(std::move(table));
            // The loop must not go on, since the table it runs over has just been moved away.
            return 1;
        }
    // Appended without removing the command's other keys; a command may have several.
    table.push_back(entry);
    InstallAndSave(std::move(table));
    return 1;
}

// The index counts in the live table. Entries behind the deleted one move down by one, so indices
// kept elsewhere have to be fetched again. An index out of range is ignored.
void DeleteShortcutEntry(int index)
{
    std::vector<AccelEntry> table = Live();
    if (index < 0 || index >= static_cast<int>(table.size()))
        return;
    table.erase(table.begin() + index);
    InstallAndSave(std::move(table));
}

// The editor ------------------------------------------------------------------------------

namespace {

// The shortcut editor. Each action works on the live table at once, so closing the dialog neither
// commits nor undoes anything. After a change the key list is rebuilt, because its items hold
// table indices.
class CShortcutDialog : public CDialog {
public:
    explicit CShortcutDialog(CWnd* parent) : CDialog(ShortcutEditorTemplate(), parent)
    {
        AddNotify(IDC_SC_MENU, LBN_SELCHANGE, [this] { ShowShortcutsOfEntry(); });
        AddNotify(IDC_SC_ASSIGN, BN_CLICKED, [this] { OnAssign(); });
        AddNotify(IDC_SC_DELETE, BN_CLICKED, [this] { OnDelete(); });
        AddNotify(IDC_SC_DEFAULT, BN_CLICKED, [this] {
            ResetShortcutsToDefault();
            ShowShortcutsOfEntry(false);
        });
        AddNotify(IDC_SC_LOAD, BN_CLICKED, [this] { OnLoadSave(false); });
        AddNotify(IDC_SC_SAVE, BN_CLICKED, [this] { OnLoadSave(true); });
        AddNotify(IDC_SC_LIST, BN_CLICKED, [this] {
            CShortcutListDialog list(this);
            list.DoModal();
        });
    }

    bool OnInitDialog() override
    {
        CDialog::OnInitDialog();
        if (QWidget* area = GetDlgItem(IDC_SC_HOTKEY)) {
            auto* layout = new QVBoxLayout(area);
            layout->setContentsMargins(0, 0, 0, 0);
            // The area widget owns the field and deletes it; m_hotKey stays null if the area is
            // missing, and OnAssign allows for that.
            m_hotKey = new HotKeyEdit(area);
            layout->addWidget(m_hotKey);
        }
        QListWidget* list = GetListBox(IDC_SC_MENU);
        if (!list)
            return true;
        for (const MenuLine& line : MenuLines(MainMenuBar())) {
            QString text = QString(line.depth, '\t') + line.text;
            if (line.id == 0 && line.hadMnemonic)
                text += QString(100, '-');
            auto* item = new QListWidgetItem(text.replace('\t', QStringLiteral("    ")), list);
            // Headings store -1, because SelectedCommand uses 0 for "nothing selected".
            item->setData(Qt::UserRole, line.id == 0 ? -1 : static_cast<int>(line.id));
        }
        return true;
    }

    // The command of the selected menu line: -1 a submenu, 0 none selected.
    int SelectedCommand() const
    {
        QListWidget* list = GetListBox(IDC_SC_MENU);
        if (!list || !list->currentItem())
            return 0;
        return list->currentItem()->data(Qt::UserRole).toInt();
    }

    // Rebuilds the key list for the selected command. A submenu heading or no selection leaves the
    // list empty and returns before saving. Callers pass save as false when the table is already
    // stored or should not be written yet.
    void ShowShortcutsOfEntry(bool save = true)
    {
        QListWidget* keys = GetListBox(IDC_SC_KEYS);
        if (!keys)
            return;
        keys->clear();
        const int id = SelectedCommand();
        if (id == -1) {
            SetDlgItemText(IDC_SC_DESCRIPTION, QStringLiteral("Popup"));
            return;
        }
        if (id == 0)
            return;
        SetDlgItemText(IDC_SC_DESCRIPTION, LoadResString(static_cast<unsigned>(id)).section('\n', 0, 0));
        const auto& table = Live();
        for (int i = 0; i < static_cast<int>(table.size()); ++i)
            if (table[i].cmd == id) {
                auto* item = new QListWidgetItem(QString::fromStdString(AccelShortcutText(table[i])), keys);
                // The index into the live table, which OnDelete hands to DeleteShortcutEntry; it
                // travels with the item when the list is sorted.
                item->setData(Qt::UserRole, i);
            }
        keys->sortItems();
        // Selecting the first key gives the delete button a target straight away.
        if (keys->count() > 0)
            keys->setCurrentRow(0);
        if (save)
            SaveLiveAccelTable();
    }

    void OnAssign()
    {
        const int id = SelectedCommand();
        if (id == 0) {
            MsgBoxId(IdsNoMenuItem, MB_OK);
            return;
        }
        if (id == -1) {
            MsgBoxId(IdsIsPopup, MB_OK);
            return;
        }
        const uint8_t mods = m_hotKey ? m_hotKey->m_modifiers : 0;
        const uint16_t key = m_hotKey ? m_hotKey->m_key : 0;
        // Must be built exactly as in AssignShortcut. If the two differed, a taken combination
        // would go unnoticed here and AssignShortcut would refuse it without a message.
        const uint8_t flags = static_cast<uint8_t>(FVIRTKEY | FNOINVERT | mods);
        bool confirmed = false;
        for (const AccelEntry& e : Live())
            if (e.key == key && e.fVirt == flags) {
                const QByteArray path = GetMenuPathText(e.cmd).toUtf8();
                char text[1024];
                std::snprintf(text, sizeof text, GetStringById(IdsShortcutInUse), path.constData());
                // Any answer but 1 leaves the table as it is.
                if (AskUserText(text, IdsReplace, IdsAbbruch2) != 1)
                    return;
                confirmed = true;
                break;
            }
        AssignShortcut(mods, key, static_cast<unsigned>(id), confirmed);
        ShowShortcutsOfEntry(false);
    }

    void OnDelete()
    {
        const int id = SelectedCommand();
        QListWidget* keys = GetListBox(IDC_SC_KEYS);
        if (id == 0 || !keys || !keys->currentItem()) {
            MsgBoxId(IdsNoMenuItem, MB_OK);
            return;
        }
        if (id == -1) {
            MsgBoxId(IdsIsPopup, MB_OK);
            return;
        }
        DeleteShortcutEntry(keys->currentItem()->data(Qt::UserRole).toInt());
        // Needed after every deletion, since the remaining items would otherwise hold indices that
        // have moved. Saving again is unnecessary, as the deletion has done it.
        ShowShortcutsOfEntry(false);
    }

    void OnLoadSave(bool save)
    {
        char folder[kMaxPathChars];
        char name[kMaxPathChars] = "*.ssc";
        // Shortcut files are the user's own: they live with the program's settings.
        std::snprintf(folder, sizeof folder, "%s", ProgramConfigFolder().c_str());
        if (!FileDialogById(IdsShortcutFileTitle, folder, name, IdsShortcutFilter,
                            save ? FileDialogSave : FileDialogOpen))
            return;
        // Joined without a separator, so the folder has to come back from the dialog with its
        // trailing slash.
        std::string path = std::string(folder) + name;
        if (!save) {
            LoadAccelTable(path.c_str());
        } else {
            const size_t slash = path.find_last_of('/');
            const size_t dot = path.find_last_of('.');
            // Cuts an extension only if the dot lies in the file name: "/a.b/keys.txt" becomes
            // "/a.b/keys.ssc", while "/a.b/keys" keeps its folder whole and becomes
            // "/a.b/keys.ssc" too.
            if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                path.resize(dot);
            path += ".ssc";
            if (!SaveAccelTable(Live().data(), static_cast<int>(Live().size()), path.c_str()))
                ShowFileMessage(IdsFileNotWritten, path.c_str());
        }
        ShowShortcutsOfEntry(false);
    }

private:
    HotKeyEdit* m_hotKey = nullptr;
};

} // namespace

void EditShortcutsCommand()
{
    CShortcutDialog dialog(MainFrame);
    dialog.DoModal();
}
