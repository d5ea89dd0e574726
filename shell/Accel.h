// Keyboard shortcuts: the accelerator entries, the built-in table, key names and shortcut
// texts, and the INI form in which the settings file and shortcut files (*.ssc) hold a table.
//
// An entry is the platform's accelerator record: flags (virtual key, no menu highlight, Shift,
// Ctrl, Alt), a key (a virtual-key code with the virtual-key flag, else a character code) and a
// command id. The key codes are the Windows virtual-key numbers the files were written with;
// the GUI maps them to and from the toolkit's keys (shell/ui/Shortcuts.h).
//
// A shortcut file is outside input: ReadAccelEntries bounds the count, every field and the
// command ids, skips what it cannot use and reports how many entries it skipped.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t FVIRTKEY = 0x01;
constexpr uint8_t FNOINVERT = 0x02;
constexpr uint8_t FSHIFT = 0x04;
constexpr uint8_t FCONTROL = 0x08;
constexpr uint8_t FALT = 0x10;
constexpr uint8_t kAccelFlagMask = FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT;

struct AccelEntry {
    uint8_t fVirt = 0;
    uint16_t key = 0;
    uint16_t cmd = 0;
    friend bool operator==(const AccelEntry&, const AccelEntry&) = default;
};

// Virtual-key codes the program names.
namespace vk {
constexpr uint16_t Back = 0x08, Tab = 0x09, Clear = 0x0C, Return = 0x0D, Shift = 0x10, Control = 0x11,
                   Menu = 0x12, Pause = 0x13, Capital = 0x14, Escape = 0x1B, Space = 0x20,
                   Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26,
                   Right = 0x27, Down = 0x28, Select = 0x29, Print = 0x2A, Execute = 0x2B,
                   Snapshot = 0x2C, Insert = 0x2D, Delete = 0x2E, Numpad0 = 0x60, Numpad9 = 0x69,
                   Multiply = 0x6A, Add = 0x6B, Separator = 0x6C, Subtract = 0x6D, Decimal = 0x6E,
                   Divide = 0x6F, F1 = 0x70, F12 = 0x7B, F24 = 0x87, Apps = 0x5D,
                   OemPlus = 0xBB, OemComma = 0xBC, OemMinus = 0xBD, OemPeriod = 0xBE;
} // namespace vk

// The main frame's built-in table (resource 179), in its order.
constexpr int kDefaultAccelCount = 139;
extern const std::array<AccelEntry, kDefaultAccelCount> DefaultAccelTable;

// The most entries a table may hold; a file that claims more is read up to this count.
constexpr int kMaxAccelEntries = 2000;

// The name of a virtual key ("Cursor Left", "F 12", "A", "'-'"; "Unknown" when it has none).
std::string GetKeyName(uint16_t key);
// "Ctrl+", "Alt+", "Shft+" as the flags say, then the key name (or, for a character entry, the
// character).
std::string AccelShortcutText(const AccelEntry& entry);
// Every id except the recent files (57616-57624), the window menu (57648-57663) and the window
// list (65280 up).
bool IsAssignableCommand(unsigned id);

// One entry's value: "%lx %lx %lx" (flags, key, command).
std::string FormatAccelValue(const AccelEntry& entry);
// Parses a value; false when it is malformed or a field is out of bounds.
bool ParseAccelValue(const char* text, AccelEntry& entry);

// The number of entries section "Accelerators" declares (settings file when file is null),
// 0 when none, at most kMaxAccelEntries.
int ReadAccelCount(const char* file);
// Reads section "Accelerators": with file null the settings file, else that file. Entries whose
// value is malformed or whose command fails isKnownCommand (null: every id in 1..65535 counts)
// are skipped and counted in *skipped. Returns the number of entries the file declared (0:
// none; the table stays as it is), at most kMaxAccelEntries. progress (may be null) is called
// after each entry with its index.
int ReadAccelEntries(const char* file, std::vector<AccelEntry>& out, bool (*isKnownCommand)(unsigned),
                     int* skipped, void (*progress)(int index) = nullptr);
// Writes count entries to the settings file (file null) or the named file. Keys beyond count
// that the file held stay. The file is replaced once, whole (a kill leaves the old table or the
// new one). Returns 1, or 0 when the file could not be written (it is then as it was).
int SaveAccelTable(const AccelEntry* entries, int count, const char* file);
