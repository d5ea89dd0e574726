#include "platform/MediaModule.h"

#include "BuildPaths.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

struct ModuleState {
    std::mutex lock;
    const MediaModuleTable* table = nullptr;
    bool tried = false;    // a load was attempted since the last UseMediaModule
    bool reported = false; // the user has been told of its failure
    std::string path;      // where to load from; "" the usual places
    std::string error;     // why the load failed
};

ModuleState& State()
{
    static ModuleState state;
    return state;
}

std::string RunningProgram()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

std::string DefaultModulePath()
{
    if (std::string beside = MediaModuleOf(RunningProgram()); !beside.empty())
        return beside;
    const std::filesystem::path installed = std::filesystem::path(ZUB_MODULE_DIR) / MediaModuleFileName;
    std::error_code ec;
    if (std::filesystem::is_regular_file(installed, ec))
        return installed.string();
    return {};
}

// The reasons a load fails, for the user's box and the callers' error texts.
constexpr int IdsModuleNotInstalled = 65004;
constexpr int IdsModuleLibraryMissing = 65005;
constexpr int IdsModuleUnloadable = 65006;
constexpr int IdsModuleNoEntry = 65007;
constexpr int IdsModuleOtherBuild = 65008;
constexpr int IdsFileNotOpened = 61223;

std::string Reason(int id, const char* builtin, const std::string& first, const std::string& second = {})
{
    char text[1024];
    std::snprintf(text, sizeof text, FormatTextById(id, builtin), first.c_str(), second.c_str());
    return text;
}

std::string NotInstalled(const std::string& module)
{
    return Reason(IdsModuleNotInstalled, "Das Medienmodul %s ist nicht installiert.", module);
}

// The loader's own report is English ("<file>: cannot open shared object file: ..."); the user
// is told which file it names, in the program's words.
std::string LoadFailure(const std::string& path, const char* loaderText)
{
    const std::string said = loaderText ? loaderText : "";
    const size_t colon = said.find(": ");
    const std::string file = colon == std::string::npos ? path : said.substr(0, colon);
    const bool missing = said.find("cannot open shared object file") != std::string::npos;
    if (missing && (file == path || std::filesystem::path(file).filename() == MediaModuleFileName))
        return NotInstalled(path);
    if (missing)
        return Reason(IdsModuleLibraryMissing, "Das Medienmodul %s lässt sich nicht laden: die Bibliothek %s fehlt.",
                      path, file);
    return Reason(IdsModuleUnloadable,
                  "Das Medienmodul %s lässt sich nicht laden: %s ist beschädigt oder passt nicht zu diesem System.",
                  path, file);
}

void TellUser(const std::string& reason)
{
    static const char builtin[] = "Die FFmpeg-Bibliothek für MP3-, FLAC-, Ogg- und Video-Dateien lässt sich nicht laden:\n"
                                  "%s\n\nWAV-, AIFF- und Rohdaten-Dateien lassen sich weiter öffnen und speichern.";
    char text[1536];
    std::snprintf(text, sizeof text, FormatTextById(IdsMediaModuleMissing, builtin), reason.c_str());
    GetUiBridge().MessageBox(text, {}, MB_OK | MB_ICONEXCLAMATION, 0);
}

// The table, or null with the reason; the user hears of a failure once (with `tell`).
const MediaModuleTable* Table(std::string* error, bool tell = true)
{
    ModuleState& s = State();
    std::string reason;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (!s.tried) {
            s.tried = true;
            const std::string path = s.path.empty() ? DefaultModulePath() : s.path;
            if (path.empty())
                s.error = NotInstalled(MediaModuleFileName);
            else
                s.table = LoadMediaModule(path, &s.error);
        }
        if (s.table)
            return s.table;
        if (error)
            *error = s.error;
        if (s.reported || !tell)
            return nullptr;
        s.reported = true;
        reason = s.error;
    }
    // Outside the lock: the box runs an event loop, whose timers may ask for media again.
    TellUser(reason);
    return nullptr;
}

} // namespace

std::string MediaModuleOf(const std::string& executable)
{
    if (executable.empty())
        return {};
    const std::filesystem::path dir = std::filesystem::path(executable).parent_path();
    for (const std::filesystem::path& candidate : {dir.parent_path() / "lib" / "zubrano" / MediaModuleFileName,
                                                   dir / "lib" / "zubrano" / MediaModuleFileName}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate.lexically_normal().string();
    }
    return {};
}

const MediaModuleTable* LoadMediaModule(const std::string& path, std::string* error)
{
    auto fail = [&](const std::string& why) -> const MediaModuleTable* {
        if (error)
            *error = why;
        return nullptr;
    };
    // Local: the module's FFmpeg symbols stay out of the program's name space. Never closed: the
    // decoders, encoders and readers it made run its code until they are gone.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return fail(LoadFailure(path, dlerror()));
    using Entry = const MediaModuleTable* (*)();
    const Entry entry = reinterpret_cast<Entry>(dlsym(handle, MediaModuleEntryName));
    if (!entry)
        return fail(Reason(IdsModuleNoEntry, "Das Medienmodul %s hat keinen Einsprungpunkt.", path));
    const MediaModuleTable* table = entry();
    if (!table || table->mt_Size != sizeof(MediaModuleTable) || table->mt_Version != MediaModuleVersion)
        return fail(Reason(IdsModuleOtherBuild, "Das Medienmodul %s stammt von einer anderen Programmversion.", path));
    return table;
}

void UseMediaModule(const MediaModuleTable* table, const std::string& path)
{
    ModuleState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.table = table;
    s.tried = table != nullptr;
    s.reported = false;
    s.path = path;
    s.error.clear();
}

// The media functions: each forwards to the module, or fails as for a file that does not open.
// The module's library opens the files by their names and would wait in that open for a FIFO's
// writer, or read a device without end: a name that is no plain file fails here instead.

namespace {

bool PlainOrSay(const std::string& path, std::string* error)
{
    if (FileIsPlain(path.c_str()))
        return true;
    if (error)
        *error = Reason(IdsFileNotOpened, "DOS-Fehler: Datei\n%s\n kann nicht geöffnet werden!", path);
    return false;
}

} // namespace

std::unique_ptr<MediaDecoder> MediaDecoder::Open(const std::string& path, std::string* error, bool wholeFile)
{
    if (!PlainOrSay(path, error))
        return nullptr;
    const MediaModuleTable* t = Table(error);
    return t ? t->mt_OpenDecoder(path, error, wholeFile) : nullptr;
}

bool MediaModuleLoads()
{
    return Table(nullptr, false) != nullptr;
}

int ProbeMediaFile(const std::string& path)
{
    std::unique_ptr<MediaDecoder> d = MediaDecoder::Open(path);
    if (!d)
        return 0;
    uint8_t buffer[8000];
    return d->Read(buffer, sizeof buffer) > 0 ? 1 : 0;
}

int64_t MediaVideoLengthMs(const std::string& path)
{
    if (!PlainOrSay(path, nullptr))
        return -1;
    const MediaModuleTable* t = Table(nullptr);
    return t ? t->mt_VideoLengthMs(path) : -1;
}

std::string RemuxVideoWithSound(const std::string& videoPath, const std::string& wavPath, const std::string& outPath)
{
    std::string error;
    if (!PlainOrSay(videoPath, &error) || !PlainOrSay(wavPath, &error))
        return error;
    const MediaModuleTable* t = Table(&error);
    return t ? t->mt_RemuxVideoWithSound(videoPath, wavPath, outPath) : error;
}

int32_t MediaStreamCount(const std::string& path)
{
    if (!PlainOrSay(path, nullptr))
        return -1;
    const MediaModuleTable* t = Table(nullptr);
    return t ? t->mt_StreamCount(path) : -1;
}

std::vector<MediaEncoderEntry> ListAudioEncoders()
{
    const MediaModuleTable* t = Table(nullptr);
    return t ? t->mt_ListAudioEncoders() : std::vector<MediaEncoderEntry>();
}

std::vector<MediaEncoderFormat> EncoderFormats(const std::string& encoder, int32_t rate, int32_t channels)
{
    const MediaModuleTable* t = Table(nullptr);
    return t ? t->mt_EncoderFormats(encoder, rate, channels) : std::vector<MediaEncoderFormat>();
}

std::string EncoderFileExtension(const std::string& encoder)
{
    // Without the module no encoder exists, and an unknown one is written as WAV.
    const MediaModuleTable* t = Table(nullptr);
    return t ? t->mt_EncoderFileExtension(encoder) : "wav";
}

std::unique_ptr<MediaEncoder> MediaEncoder::Create(const std::string& path, const std::string& encoder,
                                                   const MediaEncoderFormat& output, int32_t channels, int32_t rate,
                                                   int32_t bits, std::string* error)
{
    const MediaModuleTable* t = Table(error);
    return t ? t->mt_CreateEncoder(path, encoder, output, channels, rate, bits, error) : nullptr;
}

std::unique_ptr<VideoFrameReader> VideoFrameReader::Open(const std::string& path, std::string* error)
{
    if (!PlainOrSay(path, error))
        return nullptr;
    const MediaModuleTable* t = Table(error);
    return t ? t->mt_OpenVideo(path, error) : nullptr;
}
