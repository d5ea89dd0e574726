// The keyboard shortcuts in force: the main frame's live accelerator table, the key texts behind
// the menu items, the shortcut editor (IDD 241) and the list of all shortcuts (IDD 1691).
//
// The live table is never edited in place: every change builds a new array of entries, makes it
// the frame's table (ApplyAccelTable) and, except for the reset to the built-in table, writes it
// to the settings file. Entries hold Windows virtual-key codes (shell/Accel.h); the toolkit's keys
// are mapped to and from them here, with the numeric pad's keys kept apart from the main
// keyboard's.
//
// GUI thread only.
#pragma once

#include "shell/Accel.h"

#include <QString>
#include <Qt>

#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// Dialog ids.
constexpr unsigned IDD_SHORTCUTS = 241;
constexpr unsigned IDD_SHORTCUT_LIST = 1691;
// Commands.
constexpr unsigned ID_EDIT_SHORTCUTS = 33311;
constexpr unsigned ID_LOAD_ACCEL = 33312;

// Key mapping. VirtualKeyToQt gives the toolkit key of a virtual key (0 when there is none) and
// whether it is the numeric pad's; QtKeyToVirtualKey the reverse (0 when there is none).
int VirtualKeyToQt(uint16_t key, bool* keypad);
uint16_t QtKeyToVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers);

// The table in force (the built-in table until another one is applied).
const std::vector<AccelEntry>& LiveAccelTable();

// Makes the entries the live table of the main frame (when there is one) and rewrites the key
// texts of menu (drop-downs and two levels of submenus; null: the main frame's menu bar).
void ApplyAccelTable(QMenuBar* menu, const AccelEntry* entries, int count);
// Rewrites the key texts of one menu (its items and two levels of submenus) from the live table.
void ApplyAccelTextsToMenu(QMenu* menu);
void ApplyAccelTextsToMenu(QMenuBar* menu);
// One item: its text up to the first tab, then the shortcut texts of its command in table order.
void SetMenuItemAccelText(QAction* item, const AccelEntry* entries, int count);

// Reads the settings file (file null) or a *.ssc file and applies the table; a file's table is
// then written to the settings file. Returns 1 when a table was applied.
int LoadAccelTable(const char* file);
// Writes the live table to the settings file; a failure is told in a box.
void SaveLiveAccelTable();
// Puts the built-in table back (nothing is written).
void ResetShortcutsToDefault();

// "Bar -> Submenu -> Item" of the main window's menu item with the command; empty when none.
QString GetMenuPathText(unsigned id);

// The list text of IDD 1691 for a menu bar and a table.
QString BuildShortcutListText(QMenuBar* menu, const std::vector<AccelEntry>& table);

// Command 33311: the shortcut editor, modal.
void EditShortcutsCommand();

// Changes the editor makes (also used by tests): assign, replace and delete. Each installs the
// new table and saves it. AssignShortcut returns 0 when nothing changed.
int AssignShortcut(uint8_t modifiers, uint16_t key, unsigned command, bool replaceConfirmed);
void DeleteShortcutEntry(int index);
