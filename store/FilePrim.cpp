#include "store/FilePrim.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/FileReplacement.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "store/Alloc.h"
#include "store/Conv.h"
#include "store/FileErrors.h"
#include "store/Internal.h"
#include "store/Messages.h"
#include "store/Paths.h"
#include "store/Settings.h"
#include "store/SampleFile.h"
#include "store/SampleInfo.h"

int32_t OpenFileCount = 0;

namespace {

struct FileMessage {
    int id;
    const char* text;
};

// The program's own texts; blanks and line breaks are the program's (two blanks after
// "Schreib-Fehler" and after "Die" included).
constexpr FileMessage kFileMessages[] = {
    {IdsWaveFileTooLarge,
     "Die Größe eines Wave Files darf 2 Gigabyte nicht überschreiten. Die Verarbeitung wird daher "
     "abgebrochen. Bitte verteilen Sie die Audiodaten auf mehrere kleinere Dateien!"},
    {IdsFileRenameFailed, "DOS-Fehler: Datei\n%s\n kann nicht in\n%s\n umbenannt werden!"},
    {IdsFileOpenFailed, "DOS-Fehler: Datei\n%s\n kann nicht geöffnet werden!"},
    {IdsFileWriteFailed, "DOS-Fehler: Schreib-Fehler  in Datei \n%s\nSoll: %ld Ist: %ld\n"},
    {IdsFileReadFailed, "DOS-Fehler: Lese-Fehler in Datei\n%s\nSoll: %ld Ist: %ld\n"},
    {IdsFileDeleteFailed, "DOS-Fehler: Die Datei \n%s\n kann nicht gelöscht werden!"},
    {IdsFileRenameExists, "DOS-Fehler beim Umbenennen\n%s in %s !\nGrund: Datei  %s \nexistiert bereits !"},
    {IdsFileSizeFailed,
     "DOS-Fehler: Die  Länge der Datei \n%s \nkann nicht geändert werden! \nSoll: %ld Ist: %ld\n"},
    {IdsFileNotWritten, "Die Datei\n%s\nkonnte nicht geschrieben werden (ist die Festplatte voll?)."},
    {IdsFileNotWrittenReadOnly, "Die Datei\n%s\nkonnte nicht geschrieben werden: der Ordner\n%s\nist schreibgeschützt."},
    {IdsFileNotWrittenNoPermission,
     "Die Datei\n%s\nkonnte nicht geschrieben werden: im Ordner\n%s\nfehlt die Schreibberechtigung."},
    {IdsFileNotWrittenCacheFull,
     "Die Datei\n%s\nkonnte nicht geschrieben werden: der Cache-Ordner des Programms\n%s\nist voll, auf dem "
     "Laufwerk der Datei ist noch Platz."},
    {IdsFileErrorNamed, "%s\nDatei:\n%s"},
    {IdsUndoCopyReadOnly,
     "Die Undo-Kopie konnte nicht angelegt werden: der Ordner\n%s\nist schreibgeschützt.\nDie Bearbeitung wurde "
     "nicht ausgeführt, das Projekt ist unverändert."},
    {IdsUndoCopyNoPermission,
     "Die Undo-Kopie konnte nicht angelegt werden: im Ordner\n%s\nfehlt die Schreibberechtigung.\nDie Bearbeitung "
     "wurde nicht ausgeführt, das Projekt ist unverändert."},
    {IdsUndoCopyCacheFull,
     "Die Undo-Kopie konnte nicht angelegt werden: der Cache-Ordner des Programms\n%s\nist voll, auf dem Laufwerk "
     "Ihrer Projekte ist noch Platz.\nDie Bearbeitung wurde nicht ausgeführt, das Projekt ist unverändert."},
};

// The conversions of a printf format in order ("s", "ld", ...), to check that a text
// from the string table takes the same arguments as the built-in one.
std::string Conversions(const char* format)
{
    std::string out;
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p && std::strchr("-+ #0123456789.", *p))
            ++p;
        while (*p && std::strchr("hlLqjzt", *p))
            out += *p++;
        if (!*p)
            break;
        out += *p;
        out += ',';
    }
    return out;
}

// A short read or write message is up; further short transfers stay silent (the box
// is modal and the program's timers keep running under it).
int g_FileMessageUp = 0;
// QuietFileWriteErrors scopes alive.
int g_QuietWrites = 0;

std::string Format(int id, ...)
{
    const char* format = GetFileMessageText(id);
    va_list args;
    va_start(args, id);
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

bool EqualNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return *a == *b;
}

// The degree sign that older versions appended to channel and overview file names
// ("Song.S0°"); names are UTF-8 here, so it is two bytes.
constexpr char kDegree[] = "\xC2\xB0";
constexpr size_t kDegreeLen = 2;

bool EndsWithDegree(const char* name)
{
    size_t n = std::strlen(name);
    return n >= kDegreeLen && std::memcmp(name + n - kDegreeLen, kDegree, kDegreeLen) == 0;
}

// A channel or overview file name: longer than two characters, ending in '0' or '1'
// after 'H' or 'S' ("Song.S0", "Song.H1").
bool IsChannelFileName(const char* name)
{
    size_t n = std::strlen(name);
    if (n <= 2)
        return false;
    char last = name[n - 1], before = name[n - 2];
    return (last == '0' || last == '1') && (before == 'H' || before == 'h' || before == 'S' || before == 's');
}

MMFile* TryOpen(const char* name, uint32_t mode) { return MMOpen(name, mode | MM_DENYNONE); }

// Step 2 of the open: an existing file that refused the mode. A read-only file is
// opened for reading only and keeps its protection (a create is refused: it would
// empty the file); any other file is tried once more with the mode.
MMFile* OpenExisting(const char* name, uint32_t mode)
{
    uint32_t attributes = FileGetAttributes(name);
    if (attributes == FileAttrInvalid || (attributes & FileAttrDirectory))
        return nullptr;
    if (attributes & FileAttrReadOnly) {
        if (mode & MM_CREATE)
            return nullptr;
        return TryOpen(name, (mode & ~uint32_t(0x3)) | MM_READ);
    }
    if (MMFile* f = TryOpen(name, mode))
        return f;
    // A file that may not be written for another reason (a read-only mount, another
    // user's file) is opened for reading as a read-only one is.
    if (!(mode & MM_CREATE) && (mode & 0x3) != MM_READ && FileLastError() == FileErrAccess)
        return TryOpen(name, (mode & ~uint32_t(0x3)) | MM_READ);
    return nullptr;
}

// altName: a retry under a changed name. A create never goes there: it would empty
// another file (the mixer set-up "x.mix" for its curve file "x.mixx") or make a new
// file under the changed name when the real one is protected.
MMFile* OpenWithFallback(char* name, uint32_t mode, bool altName = false)
{
    if (altName && (mode & MM_CREATE))
        return nullptr;
    if (MMFile* f = TryOpen(name, mode))
        return f;
    return OpenExisting(name, mode);
}

} // namespace

static std::string TooManyOpenFilesText()
{
    // Every open project holds its channel files open, and so do its undo copies: the limit is
    // the system's, so the user learns which one it is and what frees files.
    char text[400];
    std::snprintf(text, sizeof text,
                  "\nGrund: Das Programm hat so viele Dateien offen, wie das System ihm erlaubt (%ld, "
                  "„ulimit -n“; %d davon bleiben für Fenster und Geräte frei). Schließen Sie Projekte "
                  "oder geben Sie mit „Undo-Kette löschen“ die Dateien ihrer Undo-Kopien frei.",
                  OpenFileLimit(), FileDescriptorReserve);
    return text;
}

const char* GetFileMessageText(int id)
{
    const char* builtin = "";
    for (const auto& m : kFileMessages)
        if (m.id == id)
            builtin = m.text;
    const char* table = FindStringById(id);
    if (table && *table && Conversions(table) == Conversions(builtin))
        return table;
    return builtin;
}

namespace {

// Below this many free bytes a file system counts as full when a write there failed.
constexpr int64_t kFullBelow = 1 << 20;

} // namespace

WriteFailure ClassifyWriteFailure(const WriteFailureFacts& facts)
{
    switch (facts.folder) {
    case FolderOnReadOnlyMount:
    case FolderWriteProtected:
        return WriteFailReadOnly;
    case FolderNoPermission:
        return WriteFailNoPermission;
    default:
        break;
    }
    const bool cacheFull = facts.cacheFree >= 0 && facts.cacheFree < kFullBelow;
    if (cacheFull && (facts.inCache || facts.viaCache) && facts.roomFree >= kFullBelow)
        return WriteFailCacheFull;
    return WriteFailDiskFull;
}

WriteFailure WriteFailureOf(const char* path, bool viaCache, std::string* folderOut)
{
    path = path ? path : "";
    char folder[kMaxPathChars] = "";
    GetDirPart(path, folder);
    const char* where = *folder ? folder : "./";
    // The program's own folders a write goes through: the cache, and the state folder that
    // holds the plans of placements; the state folder counts where it is full and the cache
    // is not.
    std::string cache = ProgramCacheFolder();
    int64_t cacheFree = FileFreeSpace(cache.c_str());
    const std::string state = ProgramStateFolder();
    const int64_t stateFree = FileFreeSpace(state.c_str());
    auto below = [path](const std::string& own) {
        return std::strncmp(path, own.c_str(), own.size()) == 0 && path[own.size()] == '/';
    };
    const bool inProgramFolder = below(cache) || below(state);
    if (stateFree >= 0 && stateFree < kFullBelow && !(cacheFree >= 0 && cacheFree < kFullBelow)) {
        cache = state;
        cacheFree = stateFree;
    }
    WriteFailureFacts facts;
    facts.folder = FileFolderRefusal(where);
    facts.inCache = inProgramFolder;
    facts.viaCache = viaCache;
    facts.cacheFree = cacheFree;
    // A file of the cache folder is the program's: the room that counts is the user's.
    facts.roomFree = FileFreeSpace(facts.inCache ? Settings.HDDirectory : where);
    const WriteFailure cause = ClassifyWriteFailure(facts);
    if (folderOut)
        *folderOut = cause == WriteFailCacheFull ? cache + "/" : std::string(where);
    return cause;
}

std::string FileNotWrittenCauseText(WriteFailure cause, const char* path, const char* folder)
{
    path = path ? path : "";
    folder = folder ? folder : "";
    switch (cause) {
    case WriteFailReadOnly:
        return Format(IdsFileNotWrittenReadOnly, path, folder);
    case WriteFailNoPermission:
        return Format(IdsFileNotWrittenNoPermission, path, folder);
    case WriteFailCacheFull:
        return Format(IdsFileNotWrittenCacheFull, path, folder);
    default:
        return Format(IdsFileNotWritten, path);
    }
}

std::string FileNotWrittenText(const char* path)
{
    path = path ? path : "";
    std::string folder;
    const WriteFailure cause = WriteFailureOf(path, true, &folder);
    return FileNotWrittenCauseText(cause, path, folder.c_str());
}

std::string UndoCopyNotWrittenText(const char* path)
{
    if (!path || !*path)
        return {};
    std::string folder;
    switch (WriteFailureOf(path, false, &folder)) {
    case WriteFailReadOnly:
        return Format(IdsUndoCopyReadOnly, folder.c_str());
    case WriteFailNoPermission:
        return Format(IdsUndoCopyNoPermission, folder.c_str());
    case WriteFailCacheFull:
        return Format(IdsUndoCopyCacheFull, folder.c_str());
    default:
        return {};
    }
}

void ShowFileMessage(int id, const char* first, const char* second)
{
    if (id == IdsFileNotWritten) {
        MsgBoxText(FileNotWrittenText(first).c_str());
        return;
    }
    const std::string text = Format(id, first ? first : "", second ? second : "");
    if (id == IdsFileOpenFailed)
        MsgBoxTextHelp(text.c_str(), IdsFileOpenFailed);
    else
        MsgBoxText(text.c_str());
}

MMFile* OpenMMFile(char* name, uint32_t mode, int report)
{
    if (!name || !*name) {
        if (report)
            MsgBoxTextHelp(Format(IdsFileOpenFailed, name ? name : "").c_str(), IdsFileOpenFailed);
        return nullptr;
    }
    MMFile* f = OpenWithFallback(name, mode);
    // The retries under older names find no file; the reason the file itself gave counts.
    const bool tooManyOpen = !f && FileLastError() == FileErrTooManyOpen;
    const size_t len = std::strlen(name);
    if (!f && IsChannelFileName(name) && len + kDegreeLen < size_t(kMaxPathChars)) {
        std::memcpy(name + len, kDegree, kDegreeLen + 1);
        f = OpenWithFallback(name, mode, true);
    }
    if (!f) {
        size_t n = std::strlen(name);
        if (EndsWithDegree(name))
            name[n - kDegreeLen] = '\0';
        else if (n > 0 && name[n - 1] == 'x')
            name[n - 1] = '\0';
        if (std::strlen(name) != n)
            f = OpenWithFallback(name, mode, true);
    }
    if (!f) {
        // Under a FileErrorHold the step that opens the file tells the user itself, once.
        if (report && !HoldFileError(MMERR_CANNOTOPEN, name)) {
            std::string text = Format(IdsFileOpenFailed, name);
            if (tooManyOpen)
                text += TooManyOpenFilesText();
            MsgBoxTextHelp(text.c_str(), IdsFileOpenFailed);
        }
        return nullptr;
    }
    ++OpenFileCount;
    return f;
}

int Close(MMFile* file)
{
    if (!file) {
        INTERNAL_ERROR("No FileHandle in Close");
        return 0;
    }
    MMClose(file);
    --OpenFileCount;
    return 1;
}

int64_t SeekFile(MMFile* file, int64_t offset, int origin)
{
    switch (origin) {
    case SeekFromStart:
        return MMSeek(file, offset, FileBegin);
    case SeekFromCurrent:
        return MMSeek(file, offset, FileCurrent);
    case SeekFromEnd:
        return MMSeek(file, offset, FileEnd);
    default:
        return offset;
    }
}

namespace {
FileErrorHold* g_FileErrorHold = nullptr;
}

FileErrorHold::FileErrorHold() : m_outer(g_FileErrorHold)
{
    g_FileErrorHold = this;
}

FileErrorHold::~FileErrorHold()
{
    g_FileErrorHold = m_outer;
}

void FileErrorHold::Show() const
{
    if (!m_code)
        return;
    // Only the outermost hold keeps an error, so the box goes past every hold.
    FileErrorHold* live = g_FileErrorHold;
    g_FileErrorHold = nullptr;
    ShowFileError(m_code, m_path);
    g_FileErrorHold = live;
}

bool HoldFileError(int32_t code, const char* path)
{
    FileErrorHold* hold = g_FileErrorHold;
    if (!hold)
        return false;
    while (hold->m_outer)
        hold = hold->m_outer;
    if (!hold->m_code) {
        hold->m_code = code ? code : MMERR_CANNOTWRITE;
        std::snprintf(hold->m_path, sizeof hold->m_path, "%s", path ? path : "");
    }
    return true;
}

int32_t ReadFileChecked(MMFile* file, void* buffer, int32_t count, const char* name, int report)
{
    int32_t got = MMRead(file, buffer, count);
    if (got == count)
        return count;
    if (got < 0)
        got = 0;
    if (g_FileMessageUp)
        return -1;
    if (report && HoldFileError(MMERR_CANNOTREAD, name))
        return got;
    if (report) {
        g_FileMessageUp = 1;
        MsgBoxText(Format(IdsFileReadFailed, name ? name : "", long(count), long(got)).c_str());
        g_FileMessageUp = 0;
    }
    return got;
}

QuietFileWriteErrors::QuietFileWriteErrors() { ++g_QuietWrites; }
QuietFileWriteErrors::~QuietFileWriteErrors() { --g_QuietWrites; }
bool QuietFileWriteErrors::On() { return g_QuietWrites > 0; }

int32_t ReadFileRaw(MMFile* file, void* buffer, int32_t count)
{
    int32_t got = MMRead(file, buffer, count);
    if (got != count && g_FileMessageUp)
        return -1;
    return got < 0 ? 0 : got;
}

int32_t WriteFileChecked(MMFile* file, const void* data, int32_t count, const char* name, int report)
{
    int32_t put = MMWrite(file, data, count);
    if (put == count)
        return count;
    if (put < 0)
        put = 0;
    if (!report || g_FileMessageUp || g_QuietWrites)
        return -1;
    if (HoldFileError(MMERR_CANNOTWRITE, name))
        return put;
    g_FileMessageUp = 1;
    MsgBoxText(Format(IdsFileWriteFailed, name ? name : "", long(count), long(put)).c_str());
    g_FileMessageUp = 0;
    return put;
}

int64_t SetFileSize(MMFile** handle, int64_t size, const char* name)
{
    if (size > MaxWaveFileSize || size < 0) {
        MsgBoxText(GetFileMessageText(IdsWaveFileTooLarge));
        return -1;
    }
    if (!handle)
        return 0;
    // The length is changed through the open handle; a handle that may not write (a
    // read-only file) is where the original reopen for writing fails.
    if (!*handle) {
        *handle = MMOpen(name, MM_READWRITE | MM_DENYNONE);
        if (*handle)
            ++OpenFileCount;
    }
    if (!*handle || !MMIsWritable(*handle)) {
        MsgBoxTextHelp(Format(IdsFileOpenFailed, name ? name : "").c_str(), IdsFileOpenFailed);
        return 0;
    }
    if (!MMSetSize(*handle, size)) {
        if (!g_QuietWrites)
            MsgBoxText("SetFileSize");
        return -1;
    }
    MMSeek(*handle, 0, FileBegin);
    int64_t reached = MMSeek(*handle, 0, FileEnd);
    MMSeek(*handle, 0, FileBegin);
    if (reached == size)
        return size;
    MsgBoxText(Format(IdsFileSizeFailed, name ? name : "", long(size), long(reached)).c_str());
    return reached;
}

int MoveFileChecked(const char* from, const char* to)
{
    if (!from || !to)
        return 0;
    if (EqualNoCase(from, to))
        return -1;
    if (FileExists(to)) {
        MsgBoxText(Format(IdsFileRenameExists, from, to, to).c_str());
        return 0;
    }
    if (!FileRename(from, to)) {
        MsgBoxText(Format(IdsFileRenameFailed, from, to).c_str());
        return 0;
    }
    return -1;
}

int DeleteFileChecked(const char* name, int report)
{
    if (!name)
        return report ? 0 : 1;
    if (FileDelete(name))
        return 1;
    std::string shorter = name;
    bool retry = false;
    if (EndsWithDegree(shorter.c_str())) {
        shorter.resize(shorter.size() - kDegreeLen);
        retry = true;
    } else if (!shorter.empty() && shorter.back() == 'x') {
        shorter.pop_back();
        retry = true;
    }
    if (retry && FileDelete(shorter.c_str()))
        return 1;
    if (!report)
        return 1;
    MsgBoxText(Format(IdsFileDeleteFailed, name).c_str());
    return 0;
}

int MovePosition(SampleInfo* sample, void* buffer, int32_t bytes, int64_t filePosition, int mode)
{
    if (!sample) {
        INTERNAL_ERROR("No SampleInfo in ReadPosition");
        return 0;
    }
    if (sample->si_Flags & MEM_RAM) {
        INTERNAL_ERROR("SI is MEM_RAM  MovePosition");
        return 1;
    }
    SampleFile* file = sample->si_Extension;
    if (!file) {
        INTERNAL_ERROR("No SI-Extension in MovePosition");
        return 0;
    }
    if (!file->sf_File) {
        INTERNAL_ERROR("No FilePointer in MovePosition");
        return 0;
    }
    const int64_t target = filePosition + file->sf_DataOffset;
    const int report = file->sf_FailShown ? 0 : 1;
    int ok = 0;
    if (SeekFile(file->sf_File, target, SeekFromStart) != target) {
        if (report && !HoldFileError(MMERR_CANNOTSEEK, file->sf_Path))
            MsgBoxText("SeekError in MovePosition");
    } else if (mode == MoveRead) {
        ok = ReadFileChecked(file->sf_File, buffer, bytes, file->sf_Path, report) == bytes;
    } else if (mode == MoveWrite) {
        file->sf_Changed = 1;
        ok = WriteFileChecked(file->sf_File, buffer, bytes, file->sf_Path, report) == bytes;
    } else {
        return 0;
    }
    file->sf_FailShown = ok ? 0 : 1;
    return ok ? 1 : 0;
}

int ReadPosition(SampleInfo* sample, void* buffer, int32_t bytes, int64_t position)
{
    if (sample && sample->si_FileBytesPerSample == 3 && sample->si_BytesPerSample == 4) {
        auto* mem = static_cast<uint8_t*>(buffer);
        const int32_t fileBytes = int32_t(int64_t(bytes) * 3 / 4);
        if (!MovePosition(sample, mem + bytes / 4, fileBytes, position * 3 / 4, MoveRead))
            return 0;
        // 24-bit channel data: packed three-byte integers in the file, floats with full
        // scale 1.0 in memory, by the store's one pair of scalings (Conv.h).
        Unpack24ToFloat(mem, bytes);
        return 1;
    }
    return MovePosition(sample, buffer, bytes, position, MoveRead);
}

int WritePosition(SampleInfo* sample, void* buffer, int32_t bytes, int64_t position, int pack)
{
    if (pack && sample && sample->si_FileBytesPerSample == 3 && sample->si_BytesPerSample == 4) {
        const int32_t fileBytes = int32_t(int64_t(bytes) * 3 / 4);
        const int32_t tempBytes = fileBytes + 1;
        auto* temp = static_cast<uint8_t*>(MyAllocGlobalPtr(tempBytes, MT_WorkBuffer));
        if (!temp)
            return 0;
        // The exact inverse of the unpacking for every value that was read, and the same
        // rounding as the direct writers for every value an effect computed.
        FloatToPacked24(static_cast<const float*>(buffer), temp, bytes);
        int ok = MovePosition(sample, temp, fileBytes, position * 3 / 4, MoveWrite);
        MyFreeGlobalPtr(temp, tempBytes, MT_WorkBuffer);
        return ok;
    }
    return MovePosition(sample, buffer, bytes, position, MoveWrite);
}

// Replacing saves -----------------------------------------------------------------------------

MMFile* BeginSafeSave(SafeSave* save, const char* path, int report)
{
    if (!save)
        return nullptr;
    save->ss_File = nullptr;
    save->ss_Target[0] = save->ss_Temp[0] = '\0';
    const size_t n = path ? std::strlen(path) : 0;
    if (n > 0 && n < sizeof save->ss_Target && IsTemporaryProjektFileName(path)) {
        std::memcpy(save->ss_Target, path, n + 1);
        save->ss_File = MMOpen(save->ss_Target, MM_CREATE | MM_READWRITE);
        if (!save->ss_File) {
            if (report)
                MsgBoxTextHelp(Format(IdsFileOpenFailed, path).c_str(), IdsFileOpenFailed);
            return nullptr;
        }
        MMBufferWrites(save->ss_File);
        ++OpenFileCount;
        return save->ss_File;
    }
    // The temporary name is noted in the scratch list: a kill before the rename leaves it
    // beside the user's file only until the next start.
    const std::string temp = n < sizeof save->ss_Target ? BeginReplacementName(path) : std::string();
    const bool refused = temp.empty() || temp.size() >= sizeof save->ss_Temp;
    if (!refused) {
        std::memcpy(save->ss_Target, path, n + 1);
        std::memcpy(save->ss_Temp, temp.c_str(), temp.size() + 1);
        save->ss_File = MMOpen(save->ss_Temp, MM_CREATE | MM_READWRITE);
        // The new file is written front to back and checked once at the commit's sync.
        MMBufferWrites(save->ss_File);
    }
    if (!save->ss_File) {
        if (report)
            MsgBoxTextHelp(Format(IdsFileOpenFailed, path ? path : "").c_str(), IdsFileOpenFailed);
        AbandonReplacement(temp.c_str());
        save->ss_Temp[0] = '\0';
        return nullptr;
    }
    ++OpenFileCount;
    return save->ss_File;
}

std::string ReadySafeSave(SafeSave* save, int report)
{
    if (!save || !save->ss_File)
        return {};
    const int64_t size = MMGetSize(save->ss_File);
    const bool synced = MMSync(save->ss_File) == MM_NOERROR;
    const bool closed = MMClose(save->ss_File) == MM_NOERROR;
    --OpenFileCount;
    save->ss_File = nullptr;
    const bool inPlace = !save->ss_Temp[0];
    if (!synced || !closed) {
        if (inPlace)
            FileDelete(save->ss_Target);
        else
            AbandonReplacement(save->ss_Temp);
        // A step that tells of its failure itself (QuietFileWriteErrors, FileErrorHold) says it
        // once. The buffered bytes that reached no disk (a full one) leave no size to tell: the
        // user hears that the file could not be written.
        if (report && !g_QuietWrites && !HoldFileError(MMERR_CANNOTWRITE, save->ss_Target)) {
            if (size < 0)
                ShowFileError(MMERR_CANNOTWRITE, save->ss_Target);
            else
                MsgBoxText(Format(IdsFileWriteFailed, save->ss_Target, long(size), 0L).c_str());
        }
        return {};
    }
    return inPlace ? save->ss_Target : save->ss_Temp;
}

int CommitSafeSave(SafeSave* save, int report)
{
    if (ReadySafeSave(save, report).empty())
        return 0;
    if (!save->ss_Temp[0])
        return 1;
    if (!FinishReplacement(save->ss_Temp, save->ss_Target)) {
        if (report && !HoldFileError(MMERR_CANNOTWRITE, save->ss_Target))
            MsgBoxText(Format(IdsFileRenameFailed, save->ss_Temp, save->ss_Target).c_str());
        return 0;
    }
    return 1;
}

void AbortSafeSave(SafeSave* save)
{
    if (!save || !save->ss_File)
        return;
    MMClose(save->ss_File);
    --OpenFileCount;
    save->ss_File = nullptr;
    if (!save->ss_Temp[0])
        FileDelete(save->ss_Target);
    else
        AbandonReplacement(save->ss_Temp);
}
