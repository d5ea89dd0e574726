// The file dialog behind an effect dialog's "&Lade Setup..." and "&Speich. Setup..." buttons:
// "Name für Effekt-Setup-Datei..." over the effect preset folder, the name field starting with
// the effect's pattern ("*.deh", "*.nrd", ...). GUI thread only.
#pragma once

#include "store/Paths.h"

#include <string>

// The chosen path, or false when the user cancelled. The filter comes from the string table
// (filterId) or is given as text ("(*.nrd)|*.nrd|(*.*)|*.*||").
bool AskEffectPresetPath(std::string* path, FileDialogKind kind, const char* pattern, int filterId);
bool AskEffectPresetPath(std::string* path, FileDialogKind kind, const char* pattern, const char* filterText);
