/*
 * Keeps the path of the one INI file in use and wraps the platform's profile functions around it.
 * Reads and writes fetch that path through GetSettingsPath, which settles on a default file if
 * none has been set, so no start-up call has to come first. Numbers travel as text: the writers
 * format and hand over to WriteIniString, while the long and double readers format their default,
 * read a string and scan it. A batch brackets a group of writes, and its end is where a failure is
 * reported to the user.
 */
#include "store/AppProfile.h"

#include "platform/Files.h"
#include "platform/Profile.h"
#include "platform/StringTable.h"
#include "store/Messages.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// A fixed buffer, as the program always kept it: a path longer than this is cut. Empty until
// set: the first use then takes the settings folder's file, never one in the working folder.
char g_settingsPath[4096] = "";

} // namespace

std::string GetDocumentsFolder()
{
    const char* home = std::getenv("HOME");
    std::error_code ec;
    // A relative HOME is refused, and the error_code overload makes a failed lookup count as no
    // folder instead of throwing.
    if (home && *home == '/' && std::filesystem::is_directory(home, ec)) {
        std::string folder = home;
        if (folder.back() != '/')
            folder += '/';
        return folder;
    }
    return GetSettingsFolder();
}

const char* GetSettingsPath()
{
    // Nobody chose a file (a test, a tool): the settings folder's file, whose folder is made
    // again should something have removed it since.
    static bool defaulted = false;
    if (!g_settingsPath[0]) {
        InitSettingsPath("zubrano");
        defaulted = true;
    } else if (defaulted && std::strcmp(g_settingsPath, (ProgramConfigFolder() + "/zubrano.ini").c_str()) == 0) {
        std::error_code ec;
        std::filesystem::create_directories(ProgramConfigFolder(), ec);
    }
    return g_settingsPath;
}

void SetSettingsPath(const char* path)
{
    // Null stores an empty path, which the next GetSettingsPath treats as unset and replaces with
    // the default.
    std::snprintf(g_settingsPath, sizeof g_settingsPath, "%s", path ? path : "");
}

int InitSettingsPath(const char* programName)
{
    std::string folder = ProgramConfigFolder();
    SetSettingsPath((folder + "/" + programName + ".ini").c_str());
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The folder is tested afterwards because create_directories also returns false when the
    // folder already exists.
    return std::filesystem::is_directory(folder, ec) ? 1 : 0;
}

std::string GetSettingsFolder()
{
    std::string path = GetSettingsPath();
    size_t slash = path.rfind('/');
    // The slash is kept: "/a/b.ini" gives "/a/", and a bare "b.ini" gives "./".
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

int32_t GetIniInt(const char* section, const char* key, int32_t def)
{
    return static_cast<int32_t>(ProfileGetInt(section, key, def, GetSettingsPath()));
}

int32_t GetIniIntInRange(const char* section, const char* key, int32_t def, int32_t lo, int32_t hi)
{
    const int32_t v = GetIniInt(section, key, def);
    // Both bounds are allowed values, and the default is returned without being checked against
    // them.
    return v < lo || v > hi ? def : v;
}

int GetIniString(const char* section, const char* key, const char* def, char* out, int size)
{
    if (!out || size <= 0)
        return 0;
    // The limit counts the terminator: a 1024-byte buffer is still read with 260, a 100-byte one
    // with 100.
    const long limit = size < IniTextMax + 1 ? size : IniTextMax + 1;
    return static_cast<int>(ProfileGetString(section, key, def, out, limit, GetSettingsPath()));
}

std::string GetIniString(const char* section, const char* key, const char* def)
{
    char text[IniTextMax + 1];
    GetIniString(section, key, def, text, sizeof text);
    return text;
}

int WriteIniInt(const char* section, const char* key, int32_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    return WriteIniString(section, key, text);
}

int WriteIniString(const char* section, const char* key, const char* text)
{
    return ProfileWriteString(section, key, text, GetSettingsPath());
}

int32_t GetIniLong(const char* section, const char* key, int32_t def)
{
    char defText[32];
    std::snprintf(defText, sizeof defText, "%ld", static_cast<long>(def));
    char text[IniTextMax + 1];
    GetIniString(section, key, defText, text, sizeof text);
    long value = 0;
    // A value that holds no number keeps the default rather than an undefined result.
    return std::sscanf(text, "%ld", &value) == 1 ? static_cast<int32_t>(value) : def;
}

double GetIniDouble(const char* section, const char* key, double def)
{
    char defText[64];
    // The default makes the same trip through text as a stored value, so a missing key yields it
    // rounded to six decimals: 0.12345678 comes back as 0.123457.
    FormatIniDouble(def, defText, sizeof defText);
    char text[IniTextMax + 1];
    GetIniString(section, key, defText, text, sizeof text);
    double value = 0;
    return ScanIniDouble(text, &value) ? value : def;
}

int WriteIniDouble(const char* section, const char* key, double value)
{
    char text[400];
    FormatIniDouble(value, text, sizeof text);
    return WriteIniString(section, key, text);
}

void FormatIniDouble(double value, char* out, int size)
{
    if (!out || size <= 0)
        return;
    // %lf of the largest double needs 309 digits + 8; a short buffer gets what fits.
    char text[400];
    auto res = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 6);
    *(res.ec == std::errc() ? res.ptr : text) = 0;
    // One byte is reserved for the terminator, so 1.5 becomes "1.500000", but "1.5" when size is
    // 4.
    const size_t n = ::strnlen(text, static_cast<size_t>(size) - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

int ScanIniDouble(const char* text, double* value)
{
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    // from_chars skips neither blanks nor a plus sign, unlike scanf, so both are stepped over by
    // hand.
    if (*text == '+')
        ++text;
    const char* end = text;
    while (*end)
        ++end;
    double v = 0;
    auto res = std::from_chars(text, end, v);
    // On failure, including a number out of range, *value stays untouched. Text after the number
    // is ignored: "1.5x" gives 1.5.
    if (res.ec != std::errc())
        return 0;
    *value = v;
    return 1;
}

void BeginSettingsBatch()
{
    ProfileBeginBatch(GetSettingsPath());
}

void ShowSettingsNotWritten(const char* path)
{
    const char* format = FindStringById(IdsSettingsNotWritten);
    std::string text = format && *format ? format : "Die Einstellungen konnten nicht gespeichert werden:\n%s";
    const size_t at = text.find("%s");
    // The path is inserted by replacement, not by printf, so percent signs in the path or the
    // translated text stay literal.
    if (at != std::string::npos)
        text.replace(at, 2, path ? path : "");
    MsgBoxText(text.c_str());
}

int EndSettingsBatch()
{
    if (ProfileEndBatch())
        return 1;
    ShowSettingsNotWritten(GetSettingsPath());
    return 0;
}

namespace {
bool SettingsHeldForExit = false;
}

void HoldSettingsForExit()
{
    // Repeated holds open just one batch, which a single release can then close.
    if (SettingsHeldForExit)
        return;
    SettingsHeldForExit = true;
    BeginSettingsBatch();
}

int ReleaseSettingsForExit()
{
    // Without a hold there is no batch to end, and that counts as success.
    if (!SettingsHeldForExit)
        return 1;
    SettingsHeldForExit = false;
    return EndSettingsBatch();
}
