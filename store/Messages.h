// The message helpers through which the program reports problems and asks questions.
//
// Problems are reported where they happen: a message box with a German text from the string
// table (MsgBoxId), a box with a literal text (MsgBoxText), or, for an internal inconsistency,
// the internal-error box (InternalError, usually through the INTERNAL_ERROR macro); the caller
// then returns its own failure value (0 or null). None of the helpers throws.
//
// They reach the GUI through the installed IUiBridge (platform/UiBridge.h); without one they
// print to stderr and answer as Escape would. When a box cannot be shown (the bridge answers
// 0), the texts fall back to the status bar's message pane.
//
// All modal, GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/UiBridge.h"

// The composed internal-error text holds at most this many characters.
constexpr int InternalErrorTextMax = 259;

// Message box with the string-table text of id and the given MB_* style; returns the button
// chosen. When the box cannot be shown: "Katastrophe: Kein Speicher" in the status bar's
// message pane and that operation's result.
int MsgBoxId(int id, int style);

// Message box with the text and an OK button. When the box cannot be shown: the text itself
// in the status bar's message pane and that operation's result.
int MsgBoxText(const char* text);

// As MsgBoxText with a help context id attached; falls back like MsgBoxId.
int MsgBoxTextHelp(const char* text, int helpId);

// The internal-error box: "Sorry, Internal Error!\n %s\nFile: %s\nLine: %ld\n" with the text
// naming the failed check, the source file's name and the line, cut to InternalErrorTextMax
// characters, shown with the error icon and OK. Returns the box's result.
int InternalError(const char* text, const char* sourceFile, long line);

// The internal-error text as InternalError composes it (for the box and for tests).
void FormatInternalError(char* out, int size, const char* text, const char* sourceFile,
                         long line);

// The last path component of a source path, so __FILE__ reads as a short file name.
constexpr const char* SourceFileName(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

// Reports a failed check from the current source file and line.
#define INTERNAL_ERROR(text) InternalError((text), SourceFileName(__FILE__), __LINE__)

// Two-button question with the text and both captions from the string table. Returns 1 for
// the first button, 0 for the second or Escape.
int AskUserId(int textId, int firstButtonId, int secondButtonId);

// The same question with the text given.
int AskUserText(const char* text, int firstButtonId, int secondButtonId);

// Three-button question with the text given and the captions from the string table; returns
// the id of the button pressed: IDOK (1), IDIGNORE (5) or IDCANCEL (2); Escape gives 2.
int AskUser3(const char* text, int firstButtonId, int secondButtonId, int thirdButtonId);

// Caption ids the callers use for their questions.
constexpr int IdsWeiter = 61247;        // "Weiter"
constexpr int IdsAbbruch = 61248;       // "Abbruch"
constexpr int IdsUeberschreiben = 333;  // "Überschreiben"
constexpr int IdsAbbruch2 = 61368;      // "Abbruch" (overwrite and join questions)
constexpr int IdsVerbinden = 61415;     // "Verbinden"

// The status-bar fallback text when a box cannot be shown.
constexpr const char* NoMemoryStatusText = "Katastrophe: Kein Speicher";

// The warning before a new file that the folder's drive has too little room for, naming the
// folder (65744 "Warnung!\nIm Ordner\n%s\nsind %s Bytes frei, aber das neue Projekt \nbenötigt
// %s Bytes!"); the two byte counts as the caller formats them.
std::string LowDiskSpaceText(const char* folder, const char* freeText, const char* neededText);
inline constexpr int IdsLowDiskSpaceFolder = 65744;
