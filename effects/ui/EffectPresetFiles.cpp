/*
 * Asks for a preset path through one of two file dialogs, which differ only in how the filter is
 * given. The choice comes back in the shared PathBuffer and is copied out at once.
 */
#include "effects/ui/EffectPresetFiles.h"

#include "effects/DynamicsPreset.h"

#include <cstdio>

namespace {

constexpr int IdsPresetTitle = 203; // "Name für Effekt-Setup-Datei..."

template <class Ask>
bool AskPath(std::string* path, const char* pattern, Ask ask)
{
    char folder[kMaxPathChars];
    char name[kMaxPathChars];
    std::snprintf(folder, sizeof folder, "%s", EffectPresetFolder().c_str());
    std::snprintf(name, sizeof name, "%s", pattern);
    // On Cancel the caller's path keeps its old value.
    if (!ask(folder, name))
        return false;
    *path = PathBuffer;
    // An empty choice also counts as Cancel, but the caller's path is already overwritten.
    return !path->empty();
}

} // namespace

bool AskEffectPresetPath(std::string* path, FileDialogKind kind, const char* pattern, int filterId)
{
    return AskPath(path, pattern, [&](char* folder, char* name) {
        return FileDialogById(IdsPresetTitle, folder, name, filterId, kind) != 0;
    });
}

bool AskEffectPresetPath(std::string* path, FileDialogKind kind, const char* pattern, const char* filterText)
{
    return AskPath(path, pattern, [&](char* folder, char* name) {
        return FileDialogByText(IdsPresetTitle, folder, name, filterText, kind) != 0;
    });
}
