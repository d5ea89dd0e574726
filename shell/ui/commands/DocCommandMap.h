// The project document's command map as one table.
//
// Each entry is {notification code, first id, last id, kind, handler, update handler, rule};
// the document's constructor turns the table, in its order, into its map, so the first entry
// that matches an id handles it. Update entries either run their own handler or apply one of the
// shared enabling rules (shell/DocCommands.h), which hold only while the System dialog's switch
// (Flags bit 0x80) is on; a command without a handler here is greyed by the framework.
//
// GUI thread only.
#pragma once

#include "shell/DocCommands.h"

#include <span>

class CCmdUI;
class CZub4Doc;

enum class DocEntryKind : uint8_t {
    Command,  // handler(doc, id)
    Range,    // handler(doc, id) for every id of first..last
    Empty,    // consumed without effect
    Update,   // update(doc, ui), or the rule when update is null
};

struct DocMapEntry {
    int code;
    unsigned first;
    unsigned last;
    DocEntryKind kind;
    void (*handler)(CZub4Doc& doc, unsigned id);
    void (*update)(CZub4Doc& doc, CCmdUI* ui);
    DocRule rule;
};

std::span<const DocMapEntry> DocumentCommandMap();

// Adds the table's entries to the document's map.
void AddDocumentCommands(CZub4Doc& doc);

// Command ids of the document's own handlers.
constexpr unsigned ID_ABORT = 33196;
constexpr unsigned ID_OBJECT_LASSO = 33041;
constexpr unsigned ID_SHIFT_CTRL_DELETE = 33015;
