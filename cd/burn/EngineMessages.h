#pragma once
// The CD-writing engine's message language, and where its messages go.
//
// Engine texts live in the program's string table like every other text, but in the engine's
// own form: an optional header of printf-style argument specifiers ended by "%z", then a body
// with positional placeholders "%0".."%9". A message may continue over the following ids
// (8748 "Writing CD" + 8749 " %0 of %1, %2 errors"); only the first id's header counts.
//
// During a CD creation run the program registers its callback with the engine; every engine
// message (and every MsgPrint of the CD code) then reaches OnEngineMessage, which writes it to
// the recording log and the results window, or shows it in a box when no log is open.
//
// GUI thread only; the formatter and the callback share static buffers and are not re-entered.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// One argument slot of an engine message: a number (d, i, u, x, X, c) or a text (s, p).
struct EngineArg {
    int64_t number = 0;
    const char* text = nullptr;
    EngineArg(int v) : number(v) {}
    EngineArg(long v) : number(v) {}
    EngineArg(long long v) : number(v) {}
    EngineArg(unsigned v) : number(v) {}
    EngineArg(unsigned long v) : number(static_cast<int64_t>(v)) {}
    EngineArg(char c) : number(static_cast<unsigned char>(c)) {}
    EngineArg(const char* t) : text(t) {}
    EngineArg(const std::string& t) : text(t.c_str()) {}
};

inline constexpr int kEngineTextMax = 1023;

// Formats the message of ids first..first+count-1 with the arguments (at most 1023 characters).
std::string FormatEngineMessage(int firstId, int count, std::span<const EngineArg> args);
// The same into dest (length + 1 bytes); the number of characters copied. Count 0 gives "".
int FormatEngineMessage(char* dest, int length, int firstId, int count, std::span<const EngineArg> args);
inline std::string FormatEngineText(int firstId, int count, std::initializer_list<EngineArg> args = {})
{
    return FormatEngineMessage(firstId, count, std::span<const EngineArg>(args.begin(), args.size()));
}
// The body of a text given directly (tests, texts built at run time).
std::string FormatEngineString(std::string_view text, std::span<const EngineArg> args);

// A path shortened to fit width - 1 characters: its root, "..." and a tail that starts at a
// separator where one lies in reach; "" below width 7.
std::string ShortenPathForDisplay(std::string_view path, int width);

// A message box: caption the unformatted text of captionId, text the formatted message.
int EngineMessageBox(void* owner, int style, int captionId, int textId, int count,
                     std::initializer_list<EngineArg> args = {});

// Prints a formatted message of the string table through the engine (MsgPrint) as type.
void EnginePrint(int type, int textId, int count, std::initializer_list<EngineArg> args = {});

// The engine's message record as the callback receives it.
struct MsgPiece {
    int32_t unused;
    const char* text;
};
struct MsgStruct {
    int32_t type;
    int32_t pieceCount;
    const MsgPiece* pieces;
};
using EngineMsgCallback = int (*)(const MsgStruct* message);

// The program's callback: joins the pieces (CR LF line ends, at most 1023 characters) and
// hands type and text to OnEngineMessage. 0.
struct CResult {
    static int MsgCBFunc(const MsgStruct* message);
};

// Registers the callback with the engine under the caller's name (up to 10 registrations);
// null removes the newest registration of this process. Non-zero on success.
int RegisterEngineMsgCallback(EngineMsgCallback callback, const char* callerName);
// The registrations held (tests).
int EngineMsgCallbackCount();

// Where the results window takes its lines from: it registers itself while it lives.
class EngineResultsSink {
public:
    virtual ~EngineResultsSink() = default;
    virtual void AddResultLine(int type, const std::string& text) = 0;
};
void SetEngineResultsSink(EngineResultsSink* sink);
EngineResultsSink* GetEngineResultsSink();

// The callback a CD creation run registers with the engine and the name it registers under.
// The program installs its own (CResult::MsgCBFunc) once, with the other services.
struct EngineMessageRoute {
    EngineMsgCallback er_Callback = nullptr;
    const char* er_Caller = "";
};
void SetEngineMessageRoute(const EngineMessageRoute& route);
const EngineMessageRoute& InstalledEngineMessageRoute();

// A CD creation run: while it lives, the engine's messages reach the installed route and the
// run's results window (null: none), and nothing of them is left registered afterwards.
class EngineMessageRun {
public:
    explicit EngineMessageRun(EngineResultsSink* results);
    ~EngineMessageRun();
    EngineMessageRun(const EngineMessageRun&) = delete;
    EngineMessageRun& operator=(const EngineMessageRun&) = delete;
};

// The recording log of CD creation runs. LogPath starts as "cd-recording.log" in the settings
// folder ($XDG_CONFIG_HOME/zubrano); LogName is what the end-of-run message calls it. The log is
// written through the file layer as a plain file of that name: a FIFO, a device or a link in its
// place leaves the run without a log (its messages go to boxes), never waiting, never followed.
struct OsFile;

struct RecordingLogState {
    std::string LogPath;
    std::string LogName;
    OsFile* File = nullptr;
    uint16_t Uses = 0;
};
RecordingLogState& RecordingLog();
// Opens (anew) or counts a use of the log and writes its header (8950) through the engine.
// 1 when the log is open afterwards.
int OpenRecordingLog(const char* title);
// Drops a use (all with force) and closes the log when none is left; 1 when a log was open.
int CloseRecordingLog(int force);
// Writes the message to the open log (and the results window), or shows it in a box. 1.
int OnEngineMessage(int type, const char* text);

// The progress display the CD-R commands drive (the message bar with progress). The core knows
// it only through this interface; the ui library supplies the window.
class CdProgress {
public:
    virtual ~CdProgress() = default;
    virtual void* Window() { return nullptr; }
    virtual void SetText(const std::string& text) { (void)text; }
    virtual void SetSubText(const std::string& text) { (void)text; }
    virtual void SetRange(uint32_t maximum) { (void)maximum; }
    virtual void SetPos(uint32_t value) { (void)value; }
    virtual void Step(uint32_t step) { (void)step; }
    virtual void Pump() {}
    virtual bool Cancelled() { return false; }
    virtual void EnableCancel(bool enable) { (void)enable; }
    virtual void OpenAnimation() {}
    virtual void PlayAnimation() {}
    virtual void StopAnimation() {}
    // An engine text of at most 63 characters as the main text or the second line.
    void MsgBarWndSetText(int id, std::initializer_list<EngineArg> args = {});
    void MsgBarWndSetSubText(int id, std::initializer_list<EngineArg> args = {});
};

// Engine text ids the CD code names.
inline constexpr int IdsEngineCaption = 3000;
inline constexpr int IdsEngineNotice = 3004;
inline constexpr int IdsEngineWarning = 3005;
inline constexpr int IdsEngineError = 3006;
inline constexpr int IdsEngineFatal = 3007;
inline constexpr int IdsEngineConfirm = 3008;
inline constexpr int IdsEngineOneText = 3010;
inline constexpr int IdsEngineNoMemory = 8004;
inline constexpr int IdsEngineInternal = 8006;
inline constexpr int IdsEngineLogHeader = 8950;
