/*
 * Builds and takes apart '/'-separated paths in fixed buffers of kMaxPathChars and runs the file
 * dialogs that fill them. Results go back through CopyPath, which refuses a text that does not fit
 * and leaves the buffer as it was. The dialog functions fill a FileDialogRequest, hand it to the
 * UI bridge and deliver the choice. PathBuffer and LastFilterIndex are shared state: the next
 * delivery overwrites the path, and an accepted dialog sets the filter the next one opens with.
 */
#include "store/Paths.h"

#include <cstring>
#include <strings.h>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "store/Internal.h"
#include "store/FilePrim.h"
#include "store/Messages.h"
#include "store/Projekt.h"
#include "store/SampleOps.h"

char PathBuffer[kMaxPathChars];
int32_t LastFilterIndex = 1;

namespace {

constexpr char kSep = '/';

// Copies text into a path buffer; 0 (and out untouched) when it does not fit.
int CopyPath(char* out, std::string_view text)
{
    // No buffer counts as success, so callers may leave out a part they do not want. A text of
    // exactly kMaxPathChars is refused, since the closing 0 needs a place.
    if (!out)
        return 1;
    if (text.size() >= static_cast<size_t>(kMaxPathChars))
        return 0;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return 1;
}

// Where the name part of path starts: after the last '/'.
size_t NameStart(std::string_view path)
{
    // In "/music/take.HDP" the slash is at 6 and the name starts at 7. A path without a slash is
    // all name, and one that ends in a slash has an empty name.
    size_t slash = path.rfind(kSep);
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// Where the extension of path starts (its dot), or npos when the name has none. A
// dot that opens the name (".config", "..") starts no extension, as on Linux.
size_t ExtStart(std::string_view path)
{
    size_t name = NameStart(path);
    size_t dot = path.rfind('.');
    // Comparing with the start of the name keeps out a dot in a folder: in "/music.d/take" the dot
    // is at 6 and the name at 9, so there is no extension.
    if (dot == std::string_view::npos || dot <= name)
        return std::string_view::npos;
    return dot;
}

std::string JoinPath(std::string_view folder, std::string_view name)
{
    // The result is a string of its own, so folder or name may lie in the very buffer the path is
    // later copied to.
    std::string full(folder);
    if (full.empty() || full.back() != kSep)
        full += kSep;
    full += name;
    return full;
}

// Removes a trailing '/' from the caller's folder buffer (a lone "/" stays: it is
// the root, not a folder with a separator).
void StripTrailingSeparator(char* folder)
{
    if (!folder)
        return;
    size_t len = std::strlen(folder);
    if (len > 1 && folder[len - 1] == kSep)
        folder[len - 1] = '\0';
}

// Hands a chosen path back in the shared buffers: PathBuffer gets the full path,
// folder its folder (ending in '/'), name its name. 0 when it does not fit them.
int DeliverChosenPath(const std::string& path, char* folder, char* name)
{
    // Only the whole path needs a length test, as its parts cannot be longer. "/a/b.WAV" gives the
    // folder "/a/" and the name "b.WAV".
    if (path.size() >= static_cast<size_t>(kMaxPathChars))
        return 0;
    CopyPath(PathBuffer, path);
    std::string_view view(path);
    size_t nameStart = NameStart(view);
    CopyPath(folder, view.substr(0, nameStart));
    CopyPath(name, view.substr(nameStart));
    return 1;
}

int AskForFile(int titleId, char* folder, char* name, std::string filter, FileDialogKind kind)
{
    // This changes the caller's own buffer: after a cancelled dialog the folder stays without its
    // slash, which JoinPath adds again when needed. A delivered choice brings the slash back.
    StripTrailingSeparator(folder);

    FileDialogRequest request;
    request.titleId = titleId;
    request.title = GetStringById(titleId);
    request.filter = std::move(filter);
    request.filterIndex = LastFilterIndex;
    request.save = kind == FileDialogSave;
    request.overwritePrompt = false;
    if (folder)
        request.folder = folder;
    if (name)
        request.fileName = name;

    // Whatever the dialog's media preview opened is closed by the dialog itself before it
    // returns.
    const bool chosen = GetUiBridge().RunFileDialog(request);
    if (!chosen)
        return 0;
    if (!DeliverChosenPath(request.fileName, folder, name))
        return 0;
    // Remembered only once the choice was delivered; a cancelled dialog leaves the filter for the
    // next one as it was.
    LastFilterIndex = request.filterIndex;
    return 1;
}

// Deletes the files of one hard-disk wave project: every channel and overview file named
// by the project's header, then the project file.
int DeleteProjektFilesAt(const char* path)
{
    return DeleteHdProjektFiles(path);
}

} // namespace

int MakeFullPathTo(const char* folder, const char* name, char* out)
{
    return CopyPath(out, JoinPath(folder ? folder : "", name ? name : ""));
}

int MakeFullPath(const char* folder, const char* name)
{
    return MakeFullPathTo(folder, name, PathBuffer);
}

int SplitFolder(const char* folder, char* drive, char* directory)
{
    // A null or empty folder becomes "/". The length is tested before either output is written, so
    // a failure leaves both untouched; drive always gets an empty string, as these paths have
    // none.
    std::string dir(folder ? folder : "");
    if (dir.empty() || dir.back() != kSep)
        dir += kSep;
    if (dir.size() >= static_cast<size_t>(kMaxPathChars))
        return 0;
    CopyPath(drive, "");
    return CopyPath(directory, dir);
}

int GetDirPart(const char* path, char* out)
{
    std::string_view view(path ? path : "");
    return CopyPath(out, view.substr(0, NameStart(view)));
}

int GetFileNamePart(const char* path, char* out)
{
    std::string_view view(path ? path : "");
    return CopyPath(out, view.substr(NameStart(view)));
}

void SplitFolderAndName(const char* path, char* folder, char* name)
{
    // Both parts go through local buffers, so path may be the same memory as folder or name. A
    // part that is too long comes out empty.
    char dir[kMaxPathChars] = "";
    char file[kMaxPathChars] = "";
    GetDirPart(path ? path : "", dir);
    GetFileNamePart(path ? path : "", file);
    if (folder)
        CopyPath(folder, dir);
    if (name)
        CopyPath(name, file);
}

int ChangeFileExt(char* path, const char* extension, int force)
{
    if (!path)
        return 0;
    std::string_view view(path);
    size_t ext = ExtStart(view);
    if (!force && ext != std::string_view::npos)
        return 1;
    // Without an extension ext is npos and the whole path is kept: "/a/take" becomes
    // "/a/take.HDP". With force "/a/take.wav" gives the same, and without force it has already
    // returned unchanged. The new text is built apart because view still points into path.
    std::string rebuilt(view.substr(0, ext));
    rebuilt += extension ? extension : "";
    return CopyPath(path, rebuilt);
}

// These extensions carry their dot, since ChangeFileExt appends the text as it stands.
int SetExtHDP(char* path, int force) { return ChangeFileExt(path, ".HDP", force); }
int SetExtRAP(char* path, int force) { return ChangeFileExt(path, ".RAP", force); }
int SetExtWAV(char* path, int force) { return ChangeFileExt(path, ".WAV", force); }
int SetExtVIP(char* path, int force) { return ChangeFileExt(path, ".VIP", force); }
int SetExtASC(char* path, int force) { return ChangeFileExt(path, ".ASC", force); }
int SetExtZUB(char* path, int force) { return ChangeFileExt(path, ".ZUB", force); }
int SetExtDMP(char* path, int force) { return ChangeFileExt(path, ".DMP", force); }
int SetExtTCX(char* path, int force) { return ChangeFileExt(path, ".TCX", force); }
int SetExtTOC(char* path, int force) { return ChangeFileExt(path, ".TOC", force); }
int SetExtAVI(char* path, int force) { return ChangeFileExt(path, ".AVI", force); }
int SetExtOBJ(char* path, int force) { return ChangeFileExt(path, ".OBJ", force); }
int SetExtEDL(char* path, int force) { return ChangeFileExt(path, ".EDL", force); }

bool HasAudioFileExtension(const char* path)
{
    std::string_view view(path ? path : "");
    const size_t dot = ExtStart(view);
    if (dot == std::string_view::npos)
        return false;
    std::string ext(view.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    auto hexDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    if (ext == "WAV" || ext == "AIF" || ext == "AIFF" || ext == "AIFC")
        return true;
    if (ext.size() == 3 && ext[0] == 'W' && ext[1] == 'A' && hexDigit(ext[2]))
        return true;
    // S or H takes exactly one hex digit: "take.h1" and "take.SA" pass, "take.s10" does not.
    return ext.size() == 2 && (ext[0] == 'S' || ext[0] == 'H') && hexDigit(ext[1]);
}

int TakeProjektName(char* path, const char* projectExt)
{
    if (!path || !projectExt)
        return 0;
    // The project's extension as the user spelled it stays.
    std::string_view view(path);
    const size_t dot = ExtStart(view);
    // The comparison takes in the dot and ignores case: with ".VIP" as the project's extension,
    // "mix.vip" stays as typed while "mix.wav" becomes "mix.VIP".
    if (dot != std::string_view::npos && strcasecmp(path + dot, projectExt) == 0)
        return 1;
    return ChangeFileExt(path, projectExt, 1);
}

int ProjektNameDialog(int titleId, char* folder, char* name, int filterId, const char* projectExt)
{
    const std::string filter = GetStringById(filterId);
    return ProjektNameDialogByText(titleId, folder, name, filter.c_str(), projectExt);
}

int ProjektNameDialogByText(int titleId, char* folder, char* name, const char* filterText, const char* projectExt)
{
    if (!AskForFile(titleId, folder, name, filterText ? filterText : "", FileDialogSave))
        return 0;
    // AskForFile has already delivered the name as typed. It is corrected in a copy and delivered
    // a second time, so that PathBuffer, folder and name agree on the final extension.
    char chosen[kMaxPathChars];
    CopyPath(chosen, PathBuffer);
    if (!TakeProjektName(chosen, projectExt))
        return 0;
    return DeliverChosenPath(chosen, folder, name);
}

int FileDialogById(int titleId, char* folder, char* name, int filterId, FileDialogKind kind)
{
    return AskForFile(titleId, folder, name, GetStringById(filterId), kind);
}

int FileDialogByText(int titleId, char* folder, char* name, const char* filterText, FileDialogKind kind)
{
    return AskForFile(titleId, folder, name, filterText ? filterText : "", kind);
}

int FileOpenPreviewDialog(int titleId, char* folder, char* file, int filterId)
{
    return FileOpenPreviewDialogByText(titleId, folder, file, GetStringById(filterId));
}

int FileOpenPreviewDialogByText(int titleId, char* folder, char* file, const char* filterText)
{
    FileDialogRequest request;
    // The filter first: the string table's texts may share one buffer.
    request.filter = filterText ? filterText : "";
    request.titleId = titleId;
    request.title = GetStringById(titleId);
    request.filterIndex = LastFilterIndex;
    request.defaultExt = "AVI";
    request.preview = true;
    if (folder)
        request.folder = folder;
    if (file)
        request.fileName = file;

    if (!GetUiBridge().RunFileDialog(request))
        return 0;
    if (!DeliverChosenPath(request.fileName, folder, file))
        return 0;
    LastFilterIndex = request.filterIndex;
    return 1;
}

int DeleteHDProjektCommand(int titleId, char* folder, int filterId)
{
    PathBuffer[0] = '\0';
    StripTrailingSeparator(folder);

    FileDialogRequest request;
    request.titleId = titleId;
    request.title = GetStringById(titleId);
    request.filter = GetStringById(filterId);
    request.filterIndex = LastFilterIndex;
    request.multiSelect = true;
    request.fileName = "*.HDP";
    if (folder)
        request.folder = folder;

    if (!GetUiBridge().RunFileDialog(request))
        return 0;

    // A dialog that returns no list has its single choice in fileName.
    std::vector<std::string> chosen = request.fileNames;
    if (chosen.empty())
        chosen.push_back(request.fileName);

    std::string chosenFolder;
    for (const std::string& path : chosen) {
        std::string_view view(path);
        size_t nameStart = NameStart(view);
        std::string dir(view.substr(0, nameStart));
        std::string name(view.substr(nameStart));
        // Paths too long for the buffers and paths without a name are passed over and do not stop
        // the rest.
        if (path.size() >= static_cast<size_t>(kMaxPathChars) || name.empty())
            continue;
        chosenFolder = dir;

        NewProjektInfo lookup{};
        lookup.np_Name = name.c_str();
        lookup.np_Directory = dir.c_str();
        lookup.np_Kind = PK_WAVE;
        // An open project still needs its files, so it ends the command. The test runs right
        // before each deletion, which means the choices ahead of an open project are already gone
        // by then.
        if (FindWaveProjekt(&lookup)) {
            MsgBoxId(IdsProjektStillOpen, MB_OK);
            return 0;
        }
        DeleteProjektFilesAt(path.c_str());
    }

    // The caller gets the folder of the last path that was not passed over, ending in '/'. It
    // fits, being part of a path already tested.
    if (!chosenFolder.empty())
        CopyPath(folder, chosenFolder);
    LastFilterIndex = request.filterIndex;
    return 1;
}
