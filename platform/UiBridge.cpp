/*
 * Gives every bridge function except the destructor a default body and keeps the one pointer that
 * selects the bridge in use. Callers go through GetUiBridge, which falls back to a static object
 * that inherits those defaults unchanged. An installed bridge gets the same default for any
 * function it does not override.
 */
#include "platform/UiBridge.h"

#include <cstdio>

namespace {

void PrintToStderr(const char* kind, std::string_view text)
{
    // A string_view need not end in a zero byte, so the precision limits how far printf reads.
    std::fprintf(stderr, "[%s] %.*s\n", kind, static_cast<int>(text.size()), text.data());
}

// What a box answers when nobody can press a button: the choice Escape would make.
int EscapeAnswer(int style)
{
    // Icon and default-button bits are masked off first: MB_YESNO | MB_ICONQUESTION |
    // MB_DEFBUTTON2 is 0x124, leaving 4 and so IDNO.
    switch (style & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default: // MB_OKCANCEL, MB_YESNOCANCEL, MB_RETRYCANCEL
        return IDCANCEL;
    }
}

// The bridge in use while none is installed: stderr and Escape answers.
class StderrUiBridge final : public IUiBridge {};

StderrUiBridge g_stderrBridge;
IUiBridge* g_bridge = nullptr;

} // namespace

// Though pure, the destructor needs a body because derived destructors call it.
IUiBridge::~IUiBridge() = default;

int IUiBridge::MessageBox(std::string_view text, std::string_view caption, int style, int)
{
    if (!caption.empty())
        PrintToStderr("message", caption);
    PrintToStderr("message", text);
    return EscapeAnswer(style);
}

int IUiBridge::AskQuestion2(std::string_view text, std::string_view, std::string_view)
{
    PrintToStderr("question", text);
    return 0;
}

int IUiBridge::AskQuestion3(std::string_view text, std::string_view, std::string_view,
                            std::string_view)
{
    PrintToStderr("question", text);
    return IDCANCEL;
}

int IUiBridge::SetStatusText(int, std::string_view text)
{
    if (!text.empty())
        PrintToStderr("status", text);
    return 1;
}

void IUiBridge::SetStatusProgress(double) {}

void IUiBridge::ClearStatusProgress() {}

bool IUiBridge::IsEscapeDown() { return false; }
bool IUiBridge::IsSpaceDown() { return false; }

bool IUiBridge::IsProgramWindowInFront() { return false; }

void IUiBridge::WaitForEscapeRelease() {}

bool IUiBridge::RunFileDialog(FileDialogRequest&) { return false; }

bool IUiBridge::ChooseFolder(std::string_view, std::string&) { return false; }

int32_t IUiBridge::AskRawImportLayout(int32_t) { return -1; }

IUiBridge* SetUiBridge(IUiBridge* bridge)
{
    // Null when none was installed; passing that back later restores the stderr fallback.
    IUiBridge* previous = g_bridge;
    g_bridge = bridge;
    return previous;
}

IUiBridge& GetUiBridge() { return g_bridge ? *g_bridge : g_stderrBridge; }

bool HasUiBridge() { return g_bridge != nullptr; }
