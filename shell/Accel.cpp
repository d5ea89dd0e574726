/*
 * Holds the default shortcut table, turns entries into display text, and reads and writes tables
 * in a profile file or, for a null file name, in the program's settings. A stored table is a count
 * under AccelNumbers and one key per entry, each holding flags, key and command in hexadecimal.
 * SaveAccelTable writes this form through FormatAccelValue; ReadAccelEntries takes the count from
 * ReadAccelCount and hands each value to ParseAccelValue, dropping what does not parse.
 * AccelShortcutText builds its text from the modifier flags and GetKeyName, which falls back on
 * KeyScan for punctuation.
 */
#include "shell/Accel.h"

#include "platform/Profile.h"
#include "store/AppProfile.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Entries made with V hold a virtual key. Those with FNOINVERT alone, '#' and '?' in the default
// table, hold a character.
constexpr uint8_t V = FVIRTKEY | FNOINVERT;
constexpr uint8_t S = FSHIFT;
constexpr uint8_t C = FCONTROL;
constexpr uint8_t A = FALT;

constexpr AccelEntry E(uint8_t flags, uint16_t key, uint16_t cmd)
{
    return AccelEntry{flags, key, cmd};
}

constexpr const char* kSection = "Accelerators";
constexpr const char* kCountKey = "AccelNumbers";

// What the platform's keyboard scan gives for a character on the US layout: the virtual key in
// the low byte, 1 in the high byte when Shift is needed; 0xFFFF when no key types it.
uint16_t KeyScan(int c)
{
    // Letters give their capital's code: 'a' gives 0x41 and 'A' gives 0x141, the same key with
    // Shift.
    if (c >= 'a' && c <= 'z')
        return static_cast<uint16_t>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z')
        return static_cast<uint16_t>(0x100 | c);
    if (c >= '0' && c <= '9')
        return static_cast<uint16_t>(c);
    static constexpr struct {
        char c;
        uint16_t code;
    } kKeys[] = {
        {' ', 0x20},   {'\b', 0x08},  {'\t', 0x09},  {'\r', 0x0D},  {27, 0x1B},     {';', 0xBA},
        {':', 0x1BA},  {'=', 0xBB},   {'+', 0x1BB},  {',', 0xBC},   {'<', 0x1BC},   {'-', 0xBD},
        {'_', 0x1BD},  {'.', 0xBE},   {'>', 0x1BE},  {'/', 0xBF},   {'?', 0x1BF},   {'`', 0xC0},
        {'~', 0x1C0},  {'[', 0xDB},   {'{', 0x1DB},  {'\\', 0xDC},  {'|', 0x1DC},   {']', 0xDD},
        {'}', 0x1DD},  {'\'', 0xDE},  {'"', 0x1DE},  {'!', 0x131},  {'@', 0x132},   {'#', 0x133},
        {'$', 0x134},  {'%', 0x135},  {'^', 0x136},  {'&', 0x137},  {'*', 0x138},   {'(', 0x139},
        {')', 0x130},
    };
    for (const auto& k : kKeys)
        if (k.c == c)
            return k.code;
    return 0xFFFF;
}

// Parses one hexadecimal field as "%lx" does (blanks, optional sign, optional 0x), bounded.
bool ParseHexField(const char*& p, unsigned long max, unsigned long& value)
{
    char* end = nullptr;
    // strtoull() would skip blanks itself, but also accept a sign after them; skipping them here
    // lets the test below see it.
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '-' || *p == '+')
        return false; // a sign makes no sense for flags, keys or ids
    // A number too long for the type comes back as the largest value, which exceeds max and is
    // refused. After a success p stands on the character after the field.
    const unsigned long long v = std::strtoull(p, &end, 16);
    if (end == p || v > max)
        return false;
    value = static_cast<unsigned long>(v);
    p = end;
    return true;
}

} // namespace

// A command may have several shortcuts: 57634 is on C, Ctrl+C and Ctrl+Insert. Function keys are
// offsets from F1, so vk::F1 + 9 is F10. If kDefaultAccelCount were larger than this list, the
// rest would be zero entries with command 0, which ParseAccelValue refuses; a smaller one does not
// compile.
const std::array<AccelEntry, kDefaultAccelCount> DefaultAccelTable = {{
    E(FNOINVERT, '#', 32882), E(V, '0', 32862), E(V | S, '0', 32852), E(V, '1', 32853), E(V | S, '1', 32843),
    E(V, '2', 32854), E(V | S, '2', 32844), E(V, '3', 32855), E(V | S, '3', 32845), E(V, '4', 32856),
    E(V | S, '4', 32846), E(V, '5', 32857), E(V | S, '5', 32847), E(V, '6', 32858), E(V | S, '6', 32848),
    E(V, '7', 32859), E(V | S, '7', 32849), E(V, '8', 32860), E(V | S, '8', 32850), E(V, '9', 32861),
    E(V | S, '9', 32851), E(FNOINVERT, '?', 32842),
    E(V, 'A', 32781), E(V | C, 'A', 32969), E(V, 'B', 32890), E(V | S, 'B', 32787), E(V, 'C', 57634),
    E(V | C, 'C', 57634), E(V | A, 'C', 33297), E(V | S, 'C', 33077), E(V, 'E', 32907), E(V, 'F', 32872),
    E(V, 'G', 33007), E(V, 'H', 32980), E(V, 'I', 33019), E(V | C, 'I', 32803), E(V | C | S, 'I', 32975),
    E(V, 'L', 32897), E(V | S, 'L', 32898), E(V, 'M', 33271), E(V, 'N', 33266), E(V | S, 'N', 32873),
    E(V, 'O', 32899), E(V | C, 'O', 57601), E(V, 'P', 32954), E(V | C, 'P', 57607), E(V, 'Q', 32944),
    E(V, 'R', 32903), E(V | C, 'R', 33048), E(V | S, 'R', 32966), E(V, 'S', 57603), E(V | C, 'S', 57603),
    E(V | A, 'S', 32985), E(V | C | A, 'S', 32986), E(V | S, 'S', 57604), E(V | C | S, 'S', 33038),
    E(V, 'T', 32942), E(V | C, 'T', 33235), E(V, 'V', 57637), E(V | C, 'V', 57637), E(V | A, 'V', 32929),
    E(V, vk::Add, 33179), E(V, vk::Back, 33037), E(V | A, vk::Back, 32968), E(V, vk::Clear, 33078),
    E(V, vk::Delete, 32804), E(V | C, vk::Delete, 32819), E(V | A, vk::Delete, 33296),
    E(V | S, vk::Delete, 57635), E(V | C | S, vk::Delete, 33015), E(V, vk::Divide, 33176),
    E(V, vk::Down, 32798), E(V | C, vk::Down, 33182), E(V, vk::End, 32783), E(V | S, vk::End, 32875),
    E(V | S, vk::F1, 57669),
    E(V, vk::F1 + 9, 32840), E(V | S, vk::F1 + 9, 32829), E(V | C | S, vk::F1 + 9, 33170),
    E(V | S, vk::F1 + 10, 32830), E(V, vk::F12, 33435),
    E(V, vk::F1 + 1, 32832), E(V | S, vk::F1 + 1, 32821), E(V | C | S, vk::F1 + 1, 33162),
    E(V, vk::F1 + 2, 32833), E(V | S, vk::F1 + 2, 32822), E(V | C | S, vk::F1 + 2, 33163),
    E(V, vk::F1 + 3, 32834), E(V | S, vk::F1 + 3, 32823), E(V | C | S, vk::F1 + 3, 33164),
    E(V, vk::F1 + 4, 32835), E(V | S, vk::F1 + 4, 32824), E(V | C | S, vk::F1 + 4, 33165),
    E(V, vk::F1 + 5, 32836), E(V | S, vk::F1 + 5, 32825), E(V | C | S, vk::F1 + 5, 33166),
    E(V, vk::F1 + 6, 32837), E(V | S, vk::F1 + 6, 32826), E(V | C | S, vk::F1 + 6, 33167),
    E(V, vk::F1 + 7, 32838), E(V | S, vk::F1 + 7, 32827), E(V | C | S, vk::F1 + 7, 33168),
    E(V, vk::F1 + 8, 32839), E(V | S, vk::F1 + 8, 32828), E(V | C | S, vk::F1 + 8, 33169),
    E(V, vk::Home, 32782), E(V | S, vk::Home, 32874), E(V, vk::Insert, 32929), E(V | C, vk::Insert, 57634),
    E(V | S, vk::Insert, 57637), E(V, vk::Left, 32784), E(V | C, vk::Left, 32772), E(V | A, vk::Left, 33024),
    E(V | S, vk::Left, 33067), E(V | C | S, vk::Left, 32779), E(V, vk::Multiply, 33177),
    E(V, vk::Next, 32878), E(V | S, vk::Next, 32880), E(V | S, vk::Pause, 32849), E(V, vk::Prior, 32877),
    E(V | S, vk::Prior, 32879), E(V, vk::Return, 57651), E(V | S, vk::Return, 33021),
    E(V, vk::Right, 32785), E(V | C, vk::Right, 32774), E(V | A, vk::Right, 33025), E(V | S, vk::Right, 33068),
    E(V | C | S, vk::Right, 32780), E(V | S, vk::Space, 33014), E(V, vk::Subtract, 33178),
    E(V, vk::Tab, 32949), E(V | S, vk::Tab, 32948), E(V, vk::Up, 32792), E(V | C, vk::Up, 33181),
    E(V, 'W', 32983), E(V, 'X', 57635), E(V | C, 'X', 57635), E(V, 'Y', 32808), E(V | C, 'Z', 32968),
}};

std::string GetKeyName(uint16_t key)
{
    if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A))
        return std::string(1, static_cast<char>(key));
    if (key >= vk::Numpad0 && key <= vk::Numpad9)
        return "Numeric Pad " + std::to_string(key - vk::Numpad0);
    if (key >= vk::F1 && key <= vk::F12)
        return "F " + std::to_string(key - vk::F1 + 1);
    static constexpr struct {
        uint16_t key;
        const char* name;
    } kNames[] = {
        {0x08, "Back"},        {0x09, "Tab"},          {0x0C, "Clear"},     {0x0D, "Return"},
        {0x12, "Menu"},        {0x13, "Pause"},        {0x14, "Capital"},   {0x1B, "Escape"},
        {0x20, "Space"},       {0x21, "Page Up"},      {0x22, "Page Down"}, {0x23, "End"},
        {0x24, "Home"},        {0x25, "Cursor Left"},  {0x26, "Cursor Up"}, {0x27, "Cursor Right"},
        {0x28, "Cursor Down"}, {0x29, "Select"},       {0x2A, "Print"},     {0x2B, "Execute"},
        {0x2C, "Snapshot"},    {0x2D, "Insert"},       {0x2E, "Delete"},    {0x6A, "'*'"},
        {0x6B, "'+'"},         {0x6C, "Separator"},    {0x6D, "'-'"},       {0x6E, "Decimal"},
        {0x6F, "'/'"},
    };
    // Searched before KeyScan, which would turn 0x08, 0x09, 0x0D and 0x1B into unprintable
    // characters.
    for (const auto& n : kNames)
        if (n.key == key)
            return n.name;
    // Finds the character whose unshifted key this is: 0xBA gives ";", while ":" scans as 0x1BA
    // and does not match.
    for (int c = 0; c < 255; ++c)
        if (KeyScan(c) == key)
            return std::string(1, static_cast<char>(c));
    return "Unknown";
}

// The order of the modifiers is fixed: the default entry for command 33038 gives "Ctrl+Shft+S". An
// entry without FVIRTKEY shows its character itself, so command 32882 gives "#".
std::string AccelShortcutText(const AccelEntry& entry)
{
    std::string s;
    if (entry.fVirt & FCONTROL)
        s += "Ctrl+";
    if (entry.fVirt & FALT)
        s += "Alt+";
    if (entry.fVirt & FSHIFT)
        s += "Shft+";
    if (entry.fVirt & FVIRTKEY)
        s += GetKeyName(entry.key);
    else
        s += static_cast<char>(entry.key & 0xFF);
    return s;
}

// Refuses 57616 to 57624, 57648 to 57663 and everything from 65280 up. A table can still hold such
// a command: the default one binds Return to 57651.
bool IsAssignableCommand(unsigned id)
{
    if (id >= 57616 && id <= 57624)
        return false;
    if (id >= 57648 && id <= 57663)
        return false;
    return id < 65280;
}

std::string FormatAccelValue(const AccelEntry& entry)
{
    char text[48];
    // Key 'O' with command 57601 is written as "4f e101" after the flags.
    std::snprintf(text, sizeof text, "%lx %lx %lx", static_cast<unsigned long>(entry.fVirt),
                  static_cast<unsigned long>(entry.key), static_cast<unsigned long>(entry.cmd));
    return text;
}

// Fails on a null or empty text, a field out of range, anything but blanks after the third field,
// or command 0, and then leaves entry unchanged.
bool ParseAccelValue(const char* text, AccelEntry& entry)
{
    if (!text)
        return false;
    const char* p = text;
    unsigned long flags = 0, key = 0, cmd = 0;
    // Each call moves p on, so the order of the three is the order of the fields.
    if (!ParseHexField(p, kAccelFlagMask, flags) || !ParseHexField(p, 0xFFFF, key) || !ParseHexField(p, 0xFFFF, cmd))
        return false;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p != '\0' || cmd == 0)
        return false;
    entry.fVirt = static_cast<uint8_t>(flags);
    entry.key = static_cast<uint16_t>(key);
    entry.cmd = static_cast<uint16_t>(cmd);
    return true;
}

int ReadAccelCount(const char* file)
{
    long count = 0;
    if (file) {
        // A file's count is read as text: leading digits count, anything else gives 0.
        const std::string text = ProfileGetString(kSection, kCountKey, "0", file);
        count = std::strtol(text.c_str(), nullptr, 10);
    } else {
        count = GetIniInt(kSection, kCountKey, 0);
    }
    if (count <= 0)
        return 0;
    return static_cast<int>(count > kMaxAccelEntries ? kMaxAccelEntries : count);
}

// Returns the stored count, bounded by kMaxAccelEntries, not the number of entries read: with a
// count of 3 and an unreadable second value, out holds 2, *skipped is 1 and the result is 3.
// skipped, progress and isKnownCommand may be null; a null isKnownCommand accepts any command.
int ReadAccelEntries(const char* file, std::vector<AccelEntry>& out, bool (*isKnownCommand)(unsigned),
                     int* skipped, void (*progress)(int index))
{
    out.clear();
    int bad = 0;
    const long count = ReadAccelCount(file);
    if (count <= 0) {
        if (skipped)
            *skipped = 0;
        return 0;
    }
    out.reserve(static_cast<size_t>(count));
    char key[16];
    char value[128];
    for (long i = 0; i < count; ++i) {
        // The number is padded to at least three digits: Acc000, Acc012, Acc1000. SaveAccelTable
        // must build the same names.
        std::snprintf(key, sizeof key, "Acc%03ld", i);
        // A missing key gives the empty default, which ParseAccelValue refuses, so it counts as
        // skipped.
        if (file)
            ProfileGetString(kSection, key, "", value, sizeof value, file);
        else
            GetIniString(kSection, key, "", value, sizeof value);
        AccelEntry entry;
        if (ParseAccelValue(value, entry) && (isKnownCommand ? isKnownCommand(entry.cmd) : true))
            out.push_back(entry);
        else
            ++bad;
        if (progress)
            progress(static_cast<int>(i));
    }
    if (skipped)
        *skipped = bad;
    return static_cast<int>(count);
}

int SaveAccelTable(const AccelEntry* entries, int count, const char* file)
{
    // Returns before the batch starts, so no batch is left open. A count of 0 with null entries is
    // allowed and writes only the count.
    if (count < 0 || (count > 0 && !entries))
        return 0;
    // The table is written whole in one replace of the file: a kill between two keys would
    // otherwise leave a table of old and new shortcuts.
    const std::string path = file ? std::string(file) : std::string(GetSettingsPath());
    ProfileBeginBatch(path.c_str());
    char key[16];
    char number[16];
    std::snprintf(number, sizeof number, "%d", count);
    int ok = ProfileWriteString(kSection, kCountKey, number, path.c_str());
    // Keys past count from a longer earlier table are not removed here; ReadAccelEntries stops at
    // the stored count and so does not read them.
    for (int i = 0; i < count; ++i) {
        std::snprintf(key, sizeof key, "Acc%03d", i);
        const std::string value = FormatAccelValue(entries[i]);
        // A failed write does not end the loop: the result is gathered in ok, so that
        // ProfileEndBatch is still reached.
        ok &= ProfileWriteString(kSection, key, value.c_str(), path.c_str());
    }
    ok &= ProfileEndBatch();
    return ok;
}
