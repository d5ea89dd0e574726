/*
 * Messages and questions are passed to the bridge from GetUiBridge(), with null texts turned into
 * empty ones first. The MsgBox functions treat a result of 0 as a box that could not be shown and
 * return the status pane's result instead. InternalError and the questions have no such fallback.
 * The text composers work without the bridge.
 */
#include "store/Messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/StringTable.h"

namespace {

const char* OrEmpty(const char* text) { return text ? text : ""; }

// Cuts a UTF-8 text of `length` bytes back to the start of the character at that length, so
// a cut never leaves half a character.
size_t Utf8CutLength(const char* text, size_t length)
{
    // text[length] is the first byte dropped. If it is a continuation byte (10xxxxxx), the cut
    // would split a character. With bytes 61 C3 A4 and length 2, A4 moves the cut to 1, where C3
    // starts a character, so only 61 stays.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

// Shown in the message pane when the box itself failed (memory exhausted).
int StatusFallback(const char* text)
{
    return GetUiBridge().SetStatusText(StatusPaneMessage, text);
}

} // namespace

int MsgBoxId(int id, int style)
{
    int result = GetUiBridge().MessageBox(GetStringById(id), {}, style, 0);
    if (result == 0)
        return StatusFallback(NoMemoryStatusText);
    return result;
}

int MsgBoxText(const char* text)
{
    // Replaced before the call so that the fallback below also gets a non-null text.
    text = OrEmpty(text);
    int result = GetUiBridge().MessageBox(text, {}, MB_OK, 0);
    if (result == 0)
        return StatusFallback(text);
    return result;
}

int MsgBoxTextHelp(const char* text, int helpId)
{
    int result = GetUiBridge().MessageBox(OrEmpty(text), {}, MB_OK, helpId);
    if (result == 0)
        return StatusFallback(NoMemoryStatusText);
    return result;
}

void FormatInternalError(char* out, int size, const char* text, const char* sourceFile,
                         long line)
{
    if (!out || size <= 0)
        return;
    static constexpr const char* format = "Sorry, Internal Error!\n %s\nFile: %s\nLine: %ld\n";
    text = OrEmpty(text);
    sourceFile = OrEmpty(sourceFile);
    // The first pass only measures: n excludes the terminator, and a negative n means formatting
    // failed, which leaves an empty text.
    int n = std::snprintf(nullptr, 0, format, text, sourceFile, line);
    if (n < 0) {
        out[0] = '\0';
        return;
    }
    std::string composed(static_cast<size_t>(n), '\0');
    // The extra byte is the string's own terminator, which snprintf overwrites with another zero.
    std::snprintf(composed.data(), composed.size() + 1, format, text, sourceFile, line);
    size_t length = composed.size();
    // One byte of size is kept for the terminator: size 260 allows 259 bytes, size 10 allows 9.
    size_t limit = std::min<size_t>(InternalErrorTextMax, static_cast<size_t>(size - 1));
    if (length > limit)
        length = Utf8CutLength(composed.c_str(), limit);
    composed.copy(out, length);
    out[length] = '\0';
}

int InternalError(const char* text, const char* sourceFile, long line)
{
    char composed[InternalErrorTextMax + 1];
    FormatInternalError(composed, sizeof composed, text, sourceFile, line);
    return GetUiBridge().MessageBox(composed, {}, MB_OK | MB_ICONERROR, 0);
}

int AskUserId(int textId, int firstButtonId, int secondButtonId)
{
    return AskUserText(GetStringById(textId), firstButtonId, secondButtonId);
}

int AskUserText(const char* text, int firstButtonId, int secondButtonId)
{
    int answer = GetUiBridge().AskQuestion2(OrEmpty(text), GetStringById(firstButtonId),
                                           GetStringById(secondButtonId));
    // Any answer but 1 becomes 0, so callers can test the result as yes or no.
    return answer == 1 ? 1 : 0;
}

int AskUser3(const char* text, int firstButtonId, int secondButtonId, int thirdButtonId)
{
    int answer = GetUiBridge().AskQuestion3(OrEmpty(text), GetStringById(firstButtonId),
                                           GetStringById(secondButtonId),
                                           GetStringById(thirdButtonId));
    // Anything but the first two buttons counts as the last one, as Escape does.
    return answer == IDOK || answer == IDIGNORE ? answer : IDCANCEL;
}

std::string LowDiskSpaceText(const char* folder, const char* freeText, const char* neededText)
{
    const char* fallback = "Warnung!\nIm Ordner\n%s\nsind %s Bytes frei, aber das neue Projekt \nbenötigt  %s Bytes!";
    const char* table = FindStringById(IdsLowDiskSpaceFolder);
    // A missing or empty table entry falls back to the built-in text.
    std::string text = table && *table ? table : fallback;
    // Filled in order, never used as a format: the folder may hold any character.
    size_t at = 0;
    for (const char* part : {folder && *folder ? folder : "./", freeText ? freeText : "", neededText ? neededText : ""}) {
        // The search resumes behind the part just inserted, so a folder named "a%sb" keeps its own
        // "%s" and the free size goes into the next placeholder of the template. If the template
        // has fewer than three placeholders, the remaining parts are dropped.
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, part);
        at += std::strlen(part);
    }
    return text;
}
