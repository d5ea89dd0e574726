// The program's own settings file and the profile functions that read and write it.
//
// Every setting, window placement, tool-bar layout, keyboard shortcut and plug-in-host switch
// of the program lands in one INI file, "zubrano.ini" in $XDG_CONFIG_HOME/zubrano (default
// ~/.config/zubrano). All access goes through the functions below, which keep the semantics of
// Windows private-profile files: a missing file, section or key yields the default, a null key
// deletes the whole section, a null text deletes the key. The application object (CZub4App)
// offers the same functions as members; core code of any subsystem calls these free functions.
//
// GUI thread only; no function here takes a lock.
#pragma once

#include <cstdint>
#include <string>

// Longest text a profile read returns, without the terminator (the program's path buffers hold
// 260 characters).
constexpr int IniTextMax = 259;

// The settings file in use. Fixed at start-up by InitSettingsPath; tests point it elsewhere.
const char* GetSettingsPath();
// Builds the settings path from $XDG_CONFIG_HOME (or ~/.config) + "/zubrano/" + program name +
// ".ini" and creates the folder when it is missing. Returns 1, or 0 when no folder could be made
// (the path is set all the same; reads then give defaults and writes fail silently).
int InitSettingsPath(const char* programName = "zubrano");
// Uses the given file as the settings file from now on.
void SetSettingsPath(const char* path);
// The folder that holds the settings file, ending in '/'.
std::string GetSettingsFolder();
// Where new projects and recordings go until the user picks a folder: the home folder, or the
// settings folder where there is none. Ends in '/'.
std::string GetDocumentsFolder();

// The key's value read as a decimal integer, or the default.
int32_t GetIniInt(const char* section, const char* key, int32_t def);
// The same, range-checked: a value outside [lo, hi] (a hand edit, a damaged file) gives the
// default, since values the program never writes can make a window or a buffer absurdly large.
int32_t GetIniIntInRange(const char* section, const char* key, int32_t def, int32_t lo, int32_t hi);
// The key's text (at most IniTextMax characters) into out (size bytes, terminated), or the
// default. Returns the number of characters copied.
int GetIniString(const char* section, const char* key, const char* def, char* out, int size);
std::string GetIniString(const char* section, const char* key, const char* def);
// Writes the value as "%ld" text through WriteIniString. Returns 1 or 0.
int WriteIniInt(const char* section, const char* key, int32_t value);
// Writes the text; a null key deletes the section, a null text deletes the key. Returns 1 or 0.
int WriteIniString(const char* section, const char* key, const char* text);
// Formats the default with "%ld", reads the text and scans it with "%ld".
int32_t GetIniLong(const char* section, const char* key, int32_t def);
// Formats the default with "%lf", reads the text and scans it with "%lf".
double GetIniDouble(const char* section, const char* key, double def);
// Writes the value as "%lf" text.
int WriteIniDouble(const char* section, const char* key, double value);

// "%lf" and its scan, always with a decimal point: the GUI switches the C library to the
// user's locale, and a German "1,000000" would not read back as 1.0. ScanIniDouble returns 1
// and the value when the text starts (after blanks) with a number, else 0.
void FormatIniDouble(double value, char* out, int size);
int ScanIniDouble(const char* text, double* value);

// The settings written at exit go to the file in one replace, not one per changed key
// (platform/Profile.h, ProfileBeginBatch): begin before the first write, end after the last.
void BeginSettingsBatch();
// 1 when the settings reached the file; else message 61994 with the file's path and 0.
int EndSettingsBatch();
// Message 61994 "Die Einstellungen konnten nicht gespeichert werden:\n%s" for that file.
void ShowSettingsNotWritten(const char* path);
// The program's exit writes the settings in one replace, though their writers run at two
// moments: the frame's placement and tool-bar layout when it closes, the rest when the program
// ends. HoldSettingsForExit (when the frame closes) opens a settings batch that stays open;
// ReleaseSettingsForExit ends it (a close that was refused, or the program's end) with
// EndSettingsBatch's message on failure. Only the outermost end of the settings file writes.
void HoldSettingsForExit();
int ReleaseSettingsForExit();
inline constexpr int IdsSettingsNotWritten = 61994;  // "Die Einstellungen konnten nicht gespeichert werden: ..."
