#include "platform/StringTable.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <unordered_map>

namespace {

// Node-based: a text's address survives the insertion of other ids.
std::unordered_map<int, std::string>& Table()
{
    static std::unordered_map<int, std::string> table;
    return table;
}

StringLookup g_lookup = nullptr;

} // namespace

const char* FindStringById(int id)
{
    if (g_lookup) {
        if (const char* text = g_lookup(id))
            return text;
    }
    auto it = Table().find(id);
    return it == Table().end() ? nullptr : it->second.c_str();
}

const char* GetStringById(int id)
{
    const char* text = FindStringById(id);
    return text ? text : "";
}

void RegisterString(int id, std::string_view text) { Table()[id] = std::string(text); }

void ClearStringTable() { Table().clear(); }

StringLookup SetStringLookup(StringLookup lookup)
{
    StringLookup previous = g_lookup;
    g_lookup = lookup;
    return previous;
}

StringLookup InstalledStringLookup() { return g_lookup; }

const char* GetResString(int id)
{
    // One program-wide buffer, as callers expect: the text is valid until the next call.
    static char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%s", GetStringById(id));
    return buffer;
}

namespace {

// The conversion letters of a printf format in order.
std::string Conversions(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (!*p)
            break;
        if (*p == '%')
            continue;
        while (*p && !std::isalpha(static_cast<unsigned char>(*p)))
            ++p;
        if (!*p)
            break;
        out += *p;
    }
    return out;
}

} // namespace

const char* FormatTextById(int id, const char* builtin)
{
    const char* table = FindStringById(id);
    return table && *table && Conversions(table) == Conversions(builtin) ? table : builtin;
}
