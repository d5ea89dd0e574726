// The engine's message language, the callback registrations and the recording log.
#include "cd/burn/EngineMessages.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cd/burn/CdEngine.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "store/AppProfile.h"

namespace {

// Name marks an argument that prints nothing and takes no slot in the argument list; a Path is
// shortened before it is printed.
enum class ArgKind { Plain, Path, Name };
struct ArgSpec {
    std::string spec;   // printf form, "%" .. conversion (p and N rewritten to s)
    char conversion = 0;
    int precision = -1;
    ArgKind kind = ArgKind::Plain;
};

// Parses "%..%z" at the start of text; the specifiers and where the body starts, or false
// when the text has no valid header (the whole text is then the body).
bool ParseHeader(std::string_view text, std::vector<ArgSpec>* specs, size_t* body)
{
    specs->clear();
    size_t i = 0;
    // The "%z" test comes before the limit of ten, so a header with exactly ten specifiers still
    // ends properly. Placeholders have one digit, so a body cannot address more. Leaving the loop
    // by break means the header is invalid, and the specifiers gathered so far are dropped.
    while (i < text.size() && text[i] == '%') {
        if (i + 1 < text.size() && text[i + 1] == 'z') {
            *body = i + 2;
            return true;
        }
        if (specs->size() >= 10)
            break;
        const size_t begin = i++;
        std::string flags;
        while (i < text.size() && std::strchr("-#.0123456789", text[i]))
            flags += text[i++];
        // The 'l' mark is read but not kept: integers get "ll" below because Expand passes them as
        // long long. On c, s and p the mark makes the header invalid.
        bool longMark = false;
        if (i < text.size() && text[i] == 'l') {
            longMark = true;
            ++i;
        }
        if (i >= text.size())
            break;
        const char c = text[i++];
        if (i - begin > 13)
            break;
        ArgSpec a;
        a.conversion = c;
        const size_t dot = flags.find('.');
        if (dot != std::string::npos)
            a.precision = std::atoi(flags.c_str() + dot + 1);
        if (std::strchr("diuxX", c)) {
            a.spec = "%" + flags + "ll" + c;
        } else if (c == 'c' || c == 's') {
            if (longMark)
                break;
            a.spec = "%" + flags + c;
        } else if (c == 'p') {
            if (longMark)
                break;
            a.kind = ArgKind::Path;
            a.spec = "%" + flags + "s";
        } else if (c == 'N') {
            a.kind = ArgKind::Name;
            a.spec = "%s";
        } else {
            break;
        }
        specs->push_back(a);
    }
    specs->clear();
    *body = 0;
    return false;
}

void Expand(std::string_view body, const std::vector<ArgSpec>& specs, std::span<const EngineArg> args, std::string* out)
{
    // Text is appended to out, so continuation texts add to what earlier ids produced. The length
    // test runs before an argument is added, so one argument can overshoot the limit, and the
    // final resize cuts it back.
    for (size_t i = 0; i < body.size() && out->size() < kEngineTextMax; ++i) {
        const char c = body[i];
        if (c != '%') {
            *out += c;
            continue;
        }
        if (++i >= body.size())
            break;
        const char d = body[i];
        // A '%' before anything but a digit yields that character, so "%%" prints one percent
        // sign. Without a valid header specs is empty and digit placeholders print nothing.
        if (d < '0' || d > '9') {
            *out += d;
            continue;
        }
        const size_t n = static_cast<size_t>(d - '0');
        if (n >= specs.size())
            continue;
        // The slot of argument n: the arguments before it that take a slot.
        size_t slot = 0;
        // In "%N%s%z%1" specifier 1 is the string, but the name before it takes no slot, so its
        // value is args[0].
        for (size_t k = 0; k < n; ++k)
            if (specs[k].kind != ArgKind::Name)
                ++slot;
        const ArgSpec& a = specs[n];
        if (a.kind == ArgKind::Name)
            continue;
        // A missing argument becomes number 0 with null text: 0 for d, an empty string for s.
        const EngineArg value = slot < args.size() ? args[slot] : EngineArg(0);
        char buffer[kEngineTextMax + 1];
        if (a.kind == ArgKind::Path) {
            // Without a precision the path may have 259 characters; "%.40p" leaves 39, and a
            // precision below 7 gives an empty string.
            const int width = a.precision < 0 ? 260 : std::min(a.precision, 260);
            const std::string path = ShortenPathForDisplay(value.text ? value.text : "", width);
            std::snprintf(buffer, sizeof buffer, a.spec.c_str(), path.c_str());
        } else if (a.conversion == 's') {
            std::snprintf(buffer, sizeof buffer, a.spec.c_str(), value.text ? value.text : "");
        } else if (a.conversion == 'c' && value.text) {
            // A drive is named by its device path here, not by a letter.
            std::snprintf(buffer, sizeof buffer, "%s", value.text);
        } else if (a.conversion == 'c') {
            std::snprintf(buffer, sizeof buffer, a.spec.c_str(), static_cast<int>(static_cast<char>(value.number)));
        } else if (a.conversion == 'd' || a.conversion == 'i') {
            // Numbers are narrowed to 32 bits first: -1 prints as -1 with d here and as ffffffff
            // with x in the next branch, not as sixteen digits.
            std::snprintf(buffer, sizeof buffer, a.spec.c_str(), static_cast<long long>(static_cast<int32_t>(value.number)));
        } else {
            std::snprintf(buffer, sizeof buffer, a.spec.c_str(),
                          static_cast<unsigned long long>(static_cast<uint32_t>(value.number)));
        }
        *out += buffer;
    }
    if (out->size() > kEngineTextMax)
        out->resize(kEngineTextMax);
}

std::string LoadText(int id)
{
    std::string text = GetStringById(id);
    if (text.size() > 255)
        text.resize(255);
    return text;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

std::string FormatEngineString(std::string_view text, std::span<const EngineArg> args)
{
    std::vector<ArgSpec> specs;
    size_t body = 0;
    // The result is not needed: on failure body is 0 and specs is empty, so the whole text is
    // expanded.
    ParseHeader(text, &specs, &body);
    std::string out;
    Expand(text.substr(body), specs, args, &out);
    return out;
}

std::string FormatEngineMessage(int firstId, int count, std::span<const EngineArg> args)
{
    if (count <= 0)
        return {};
    const std::string first = LoadText(firstId);
    std::vector<ArgSpec> specs;
    size_t body = 0;
    ParseHeader(first, &specs, &body);
    std::string out;
    Expand(std::string_view(first).substr(body), specs, args, &out);
    // Later texts use the first id's specifiers and are not parsed for a header, so a "%z" in them
    // would print as a plain z.
    for (int k = 1; k < count && out.size() < kEngineTextMax; ++k)
        Expand(LoadText(firstId + k), specs, args, &out);
    return out;
}

int FormatEngineMessage(char* dest, int length, int firstId, int count, std::span<const EngineArg> args)
{
    if (!dest || length < 0)
        return 0;
    const std::string text = FormatEngineMessage(firstId, count, args);
    const size_t n = std::min(text.size(), static_cast<size_t>(length));
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
    return static_cast<int>(n);
}

std::string ShortenPathForDisplay(std::string_view path, int width)
{
    if (width < 7)
        return {};
    const size_t room = static_cast<size_t>(width - 1);
    if (path.size() <= room)
        return std::string(path);
    // With "/home/user/music/track.wav" and width 18 the room is 17: "/..." leaves 13, so the tail
    // starts at index 13, inside "music". It moves on to the next separator and the result is
    // "/.../track.wav".
    std::string out;
    size_t from = 0;
    if (path.size() >= 2 && path[1] == ':') {
        out.append(path.substr(0, 2));
        from = 2;
    }
    if (from < path.size() && IsSeparator(path[from]))
        out += path[from++];
    out += "...";
    if (out.size() >= room)
        return out.substr(0, room);
    const size_t left = room - out.size();
    size_t tail = path.size() - left;
    // The tail starts at a separator when one lies within reach.
    bool separator = false;
    for (size_t k = tail; k < path.size(); ++k)
        if (IsSeparator(path[k]))
            separator = true;
    // A tail that starts just after a separator is kept, as it already begins with a whole name.
    // Without a separator in reach the last name is cut in the middle.
    if (separator && !IsSeparator(path[tail]) && !IsSeparator(path[tail - 1]))
        while (tail < path.size() && !IsSeparator(path[tail]))
            ++tail;
    out.append(path.substr(tail));
    return out;
}

int EngineMessageBox(void*, int style, int captionId, int textId, int count, std::initializer_list<EngineArg> args)
{
    // A caption written in the engine's format codes ("%N%z%0") names no title of its own: the
    // box then shows the program's title rather than the codes.
    std::string caption = LoadText(captionId);
    if (caption.find('%') != std::string::npos)
        caption.clear();
    const std::string text = FormatEngineMessage(textId, count, std::span<const EngineArg>(args.begin(), args.size()));
    return GetUiBridge().MessageBox(text, caption, style, 0);
}

void EnginePrint(int type, int textId, int count, std::initializer_list<EngineArg> args)
{
    MsgPrint(type, textId, FormatEngineMessage(textId, count, std::span<const EngineArg>(args.begin(), args.size())));
}

// The callback --------------------------------------------------------------------------------

int CResult::MsgCBFunc(const MsgStruct* message)
{
    if (!message || message->pieceCount <= 0 || !message->pieces)
        return 0;
    static char text[kEngineTextMax + 1];
    size_t n = 0;
    bool full = false;
    for (int32_t p = 0; p < message->pieceCount && !full; ++p) {
        const char* s = message->pieces[p].text;
        for (; s && *s; ++s) {
            // Carriage returns are dropped and a newline writes its own, so "\n" and "\r\n" both
            // come out as CR LF. The pair is counted as two characters, so the limit cannot split
            // it.
            if (*s == '\r')
                continue;
            const size_t need = *s == '\n' ? 2 : 1;
            if (n + need > kEngineTextMax) {
                full = true;
                break;
            }
            if (*s == '\n')
                text[n++] = '\r';
            text[n++] = *s;
        }
    }
    text[n] = '\0';
    OnEngineMessage(message->type, text);
    return 0;
}

namespace {

// key is the process id of the registrant; 0 marks a free place.
struct Registration {
    int64_t key = 0;
    EngineMsgCallback callback = nullptr;
    char name[64] = "";
};
Registration gTable[10];
int gRegistrations = 0;

// The engine speaks through one callback: it reaches the newest registration of this process.
void Trampoline(int type, int, const char* text, void*)
{
    // The search starts at the lowest place, where RegisterEngineMsgCallback puts the newest
    // entry. Piece and record live on this stack, so a callback must copy what it wants to keep.
    for (const Registration& r : gTable)
        if (r.key == static_cast<int64_t>(getpid()) && r.callback) {
            const MsgPiece piece{0, text};
            const MsgStruct m{type, 1, &piece};
            r.callback(&m);
            return;
        }
}

} // namespace

int RegisterEngineMsgCallback(EngineMsgCallback callback, const char* callerName)
{
    const int64_t key = getpid();
    int result = 0;
    if (callback) {
        int hole = -1;
        for (int i = 0; i < 10; ++i)
            if (gTable[i].key == 0) {
                hole = i;
                break;
            }
        // The engine is asked before the table changes, so a refusal leaves the table as it was.
        // With A in place 0, registering B finds hole 1, A moves there and B goes to 0.
        if (hole >= 0 && MsgRegisterMsgCbFunc(&Trampoline, callerName ? callerName : "")) {
            // Move this process's entries up so that the newest takes the lowest place.
            for (int i = hole - 1; i >= 0; --i)
                if (gTable[i].key == key) {
                    gTable[hole] = gTable[i];
                    gTable[i] = Registration{};
                    hole = i;
                }
            Registration& r = gTable[hole];
            r.key = key;
            r.callback = callback;
            std::snprintf(r.name, sizeof r.name, "%s", callerName ? callerName : "");
            ++gRegistrations;
            result = 1;
        }
    } else {
        // The first match is the newest; removing it brings the one registered before it back into
        // use. With nothing left to remove the result is 0, which ends the loop in
        // ~EngineMessageRun.
        for (Registration& r : gTable)
            if (r.key == key) {
                r = Registration{};
                --gRegistrations;
                result = 1;
                break;
            }
    }
    if (gRegistrations == 0)
        MsgRegisterMsgCbFunc(nullptr, nullptr);
    return result;
}

int EngineMsgCallbackCount()
{
    return gRegistrations;
}

namespace {
EngineResultsSink* gResults = nullptr;
} // namespace

void SetEngineResultsSink(EngineResultsSink* sink)
{
    gResults = sink;
}

EngineResultsSink* GetEngineResultsSink()
{
    return gResults;
}

namespace {
EngineMessageRoute gRoute;
} // namespace

void SetEngineMessageRoute(const EngineMessageRoute& route)
{
    // er_Caller is copied as a bare pointer, so its string has to outlive the runs that register
    // with it.
    gRoute = route;
}

const EngineMessageRoute& InstalledEngineMessageRoute()
{
    return gRoute;
}

EngineMessageRun::EngineMessageRun(EngineResultsSink* results)
{
    // The sink is set before the callback is registered, and the destructor removes the callback
    // first, so messages at the run's start and end still find the sink.
    SetEngineResultsSink(results);
    if (gRoute.er_Callback)
        RegisterEngineMsgCallback(gRoute.er_Callback, gRoute.er_Caller);
}

EngineMessageRun::~EngineMessageRun()
{
    // The loop takes out this process's registrations of any origin, not just the constructor's
    // own, so two runs must not overlap.
    while (RegisterEngineMsgCallback(nullptr, nullptr)) {
    }
    SetEngineResultsSink(nullptr);
}

// The recording log ---------------------------------------------------------------------------

RecordingLogState& RecordingLog()
{
    static RecordingLogState log;
    // The defaults return whenever LogPath is empty: a caller may set another path, and clearing
    // it restores both path and name.
    if (log.LogPath.empty()) {
        log.LogPath = GetSettingsFolder() + "cd-recording.log";
        log.LogName = "cd-recording.log";
    }
    return log;
}

int OpenRecordingLog(const char* title)
{
    RecordingLogState& log = RecordingLog();
    if (log.File) {
        ++log.Uses;
        return 1;
    }
    OsFile* f = FileCreate(log.LogPath.c_str(), FileAccessNoLink);
    if (!f)
        return 0;
    // File must be set before the header is printed: the text comes back through the callback to
    // OnEngineMessage, which shows a box while no file is open.
    log.File = f;
    log.Uses = 1;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[32], time[32];
    std::snprintf(date, sizeof date, "%d.%d.%d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    std::snprintf(time, sizeof time, "%d:%d:%d", local.tm_hour, local.tm_min, local.tm_sec);
    EnginePrint(0, IdsEngineLogHeader, 1, {date, time, title ? title : ""});
    return 1;
}

int CloseRecordingLog(int force)
{
    RecordingLogState& log = RecordingLog();
    if (!log.File)
        return 0;
    // Two opens leave Uses at 2: the first close brings it to 1 and the file stays open, the
    // second closes it.
    if (force || log.Uses <= 1)
        log.Uses = 0;
    else
        --log.Uses;
    if (log.Uses == 0) {
        FileClose(log.File);
        log.File = nullptr;
    }
    return 1;
}

int OnEngineMessage(int type, const char* text)
{
    if (type < 0 || type > 3)
        return 1;
    static constexpr int kNames[] = {IdsEngineNotice, IdsEngineWarning, IdsEngineError, IdsEngineFatal};
    static constexpr int kIcons[] = {MB_ICONINFORMATION, MB_ICONWARNING, MB_ICONSTOP, MB_ICONSTOP};
    const std::string body = text ? text : "";
    RecordingLogState& log = RecordingLog();
    // The sink gets the bare text whether or not a log is open; the type name and line ends are
    // added for the file alone.
    if (gResults)
        gResults->AddResultLine(type, body);
    if (log.File) {
        std::string lines;
        if (type == 0) {
            lines = "\r\n";
        } else {
            std::string name = FormatEngineText(kNames[type], 1);
            if (name.size() > 28)
                name.resize(28);
            lines = name + ":\r\n";
        }
        lines += body + "\r\n";
        FileWrite(log.File, lines.data(), int64_t(lines.size()));
        return 1;
    }
    // The message goes in as an argument, not as a format text, so a percent sign in it is not
    // taken for a placeholder. The argument points into body, which lives until the box returns.
    EngineMessageBox(nullptr, kIcons[type], kNames[type], IdsEngineOneText, 1, {body});
    return 1;
}

void CdProgress::MsgBarWndSetText(int id, std::initializer_list<EngineArg> args)
{
    // Takes id and the id after it as one message, so the string behind id belongs to the text
    // too.
    std::string text = FormatEngineMessage(id, 2, std::span<const EngineArg>(args.begin(), args.size()));
    if (text.size() > 63)
        text.resize(63);
    SetText(text);
}

void CdProgress::MsgBarWndSetSubText(int id, std::initializer_list<EngineArg> args)
{
    std::string text = FormatEngineMessage(id, 2, std::span<const EngineArg>(args.begin(), args.size()));
    if (text.size() > 63)
        text.resize(63);
    SetSubText(text);
}
