// The program's string table as core code sees it: German texts by numeric id.
//
// The core never loads resources itself. The shell's resource layer fills this table at
// start-up (and refills it when the language changes), or installs a lookup function of its
// own; tests register the texts they need. MsgBoxId, AskUserId and friends read it.
//
// GUI thread only.
#pragma once

#include <string_view>

// The text of id, or "" when the table has none (as the platform's string loading gives an
// empty text for a missing id). Never null. The pointer stays valid until the id is registered
// again or the table is cleared.
const char* GetStringById(int id);

// The text of id, or null when the table has none.
const char* FindStringById(int id);
// The table's text for a format id when it takes the same conversions as the built-in format
// (so a changed table text can never hand the formatter other arguments), else the built-in.
const char* FormatTextById(int id, const char* builtin);

// Adds or replaces the text of id.
void RegisterString(int id, std::string_view text);

// Forgets every registered text.
void ClearStringTable();

// A lookup the resource layer may install instead of filling the table: it answers an id with
// its text or null. Installed, it is asked first; the registered texts answer what it does not.
// Null removes it. Returns the lookup installed before.
using StringLookup = const char* (*)(int id);
StringLookup SetStringLookup(StringLookup lookup);
StringLookup InstalledStringLookup();

// The text of id copied into one program-wide buffer (at most 1023 bytes), valid until the next
// call; "" when the table has none. For callers that keep a text only briefly.
const char* GetResString(int id);
