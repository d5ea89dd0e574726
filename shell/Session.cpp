#include "shell/Session.h"

#include "platform/Text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "shell/OpenByType.h"
#include "shell/ProjektDoc.h"
#include "shell/ViewWindow.h"
#include "store/Settings.h"
#include "store/Export.h"
#include "store/FilePrim.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"


namespace {

// A session file is a few lines per open project; anything far larger is not one.
constexpr int64_t kMaxSessionBytes = 1 << 20;

std::string PlacementNumbers(const SessionPlacement& p)
{
    char text[160];
    std::snprintf(text, sizeof text, " %d %d %d %d %d %d %d %d %d %d", p.sp_MinX, p.sp_MinY, p.sp_MaxX, p.sp_MaxY,
                  p.sp_Left, p.sp_Right, p.sp_Top, p.sp_Bottom, p.sp_Flags, p.sp_ShowCmd);
    return text;
}

bool WriteLine(MMFile* file, const std::string& line)
{
    const std::string text = line + "\r\n";
    return WriteFileChecked(file, text.data(), int32_t(text.size()), MMGetPath(file), 1) == int32_t(text.size());
}

// Ten signed 32-bit numbers separated by blanks; false when fewer stand there or one does not
// fit.
bool ParseNumbers(const char* p, SessionPlacement* out)
{
    int32_t v[10];
    for (int i = 0; i < 10; ++i) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            return false;
        errno = 0;
        char* end = nullptr;
        const long long n = std::strtoll(p, &end, 10);
        if (end == p || errno || n < INT32_MIN || n > INT32_MAX)
            return false;
        v[i] = int32_t(n);
        p = end;
    }
    *out = SessionPlacement{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
    return true;
}

// Splits one line into its name and placement; false for a line that is not one.
bool ParseLine(const std::string& line, std::string* name, SessionPlacement* placement)
{
    const char* p = line.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    const char* rest = nullptr;
    if (*p == '"') {
        const char* close = std::strchr(p + 1, '"');
        if (!close)
            return false;
        name->assign(p + 1, close);
        rest = close + 1;
    } else {
        const char* end = p;
        while (*end && *end != ' ' && *end != '\t')
            ++end;
        name->assign(p, end);
        rest = end;
    }
    if (name->empty() || name->size() > size_t(kSessionNameMax))
        return false;
    return ParseNumbers(rest, placement);
}

void SessionPath(char* out)
{
    MakeFullPathTo(Settings.SessionDirectory, LastFileName, out);
}

} // namespace

int SaveSessionLine(MMFile* file, ProjektInfo* project)
{
    char path[kMaxPathChars];
    if (!MakeFullPathTo(project->pi_Directory, project->pi_Name, path))
        return 0;
    SessionPlacement placement;
    ViewWindow().GetProjektPlacement(project, &placement);
    return WriteLine(file, std::string("\"") + path + "\"" + PlacementNumbers(placement)) ? 1 : 0;
}

int SaveSession(MMFile* file)
{
    SessionPlacement main;
    ViewWindow().GetMainPlacement(&main);
    if (!WriteLine(file, "MainWindow" + PlacementNumbers(main)))
        return -1;
    std::vector<ProjektInfo*> projects;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        if (!(p->pi_TempFlags & TMP_TEMPORARY))
            projects.push_back(p);
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_PLProjekts))
        if (!(p->pi_TempFlags & TMP_TEMPORARY))
            projects.push_back(p);
    for (ProjektInfo* p : projects) {
        if (!SaveProjektCommand(p))
            return 0;
        if (!SaveSessionLine(file, p))
            return -1;
    }
    return 1;
}

namespace {

// The copies saved at this exit for projects nobody could be asked about: project path, copy.
std::vector<std::pair<std::string, std::string>> gRecoveryCopies;

// The first name "<stem>_<n>.<ext>" (n from 2) of no file in the folder.
std::string FreeCopyName(const char* folder, const char* name)
{
    const std::string full(name);
    const size_t dot = full.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? full : full.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : full.substr(dot);
    for (int n = 2; n < 10000; ++n) {
        const std::string candidate = stem + "_" + std::to_string(n) + ext;
        char path[kMaxPathChars];
        if (MakeFullPathTo(folder, candidate.c_str(), path) && !FileExists(path))
            return candidate;
    }
    return std::string();
}

} // namespace

int SaveRecoveryCopy(ProjektInfo* project)
{
    if (!project)
        return 0;
    char original[kMaxPathChars];
    if (!MakeFullPathTo(project->pi_Directory, project->pi_Name, original))
        return 0;
    const std::string copyName = FreeCopyName(project->pi_Directory, project->pi_Name);
    char copy[kMaxPathChars];
    if (copyName.empty() || copyName.size() >= sizeof project->pi_Name ||
        !MakeFullPathTo(project->pi_Directory, copyName.c_str(), copy))
        return 0;
    // Saved under the copy's name through the project's own save, then named as before: the
    // project closes as the user's.
    char name[sizeof project->pi_Name];
    std::memcpy(name, project->pi_Name, sizeof name);
    std::snprintf(project->pi_Name, sizeof project->pi_Name, "%s", copyName.c_str());
    const int saved = SaveProjektByKind(project, 0, 0, 0);
    std::memcpy(project->pi_Name, name, sizeof name);
    if (!saved)
        return 0;
    gRecoveryCopies.emplace_back(original, copy);
    return 1;
}

StartupSession TakeStartupSession()
{
    StartupSession session;
    SessionPlacement main;
    ViewWindow().GetMainPlacement(&main);
    session.ss_Main = "MainWindow" + PlacementNumbers(main);
    if (!SysBase)
        return session;
    for (const ListHeader* list : {&SysBase->sb_Projekts, &SysBase->sb_PLProjekts})
        for (ProjektInfo* p : ListItems<ProjektInfo>(*list)) {
            char path[kMaxPathChars];
            if ((p->pi_TempFlags & TMP_TEMPORARY) || !MakeFullPathTo(p->pi_Directory, p->pi_Name, path))
                continue;
            SessionPlacement placement;
            ViewWindow().GetProjektPlacement(p, &placement);
            session.ss_Projekte.emplace_back(path, std::string("\"") + path + "\"" + PlacementNumbers(placement));
        }
    return session;
}

int WriteStartupSession(const StartupSession& session)
{
    char path[kMaxPathChars];
    if (!MakeFullPathTo(Settings.SessionDirectory, StartupSessionName, path))
        return 0;
    SafeSave save;
    MMFile* file = BeginSafeSave(&save, path, 1);
    if (!file)
        return 0;
    bool written = WriteLine(file, session.ss_Main);
    for (const auto& [projekt, line] : session.ss_Projekte) {
        // A project kept as a copy at this exit is opened from the copy.
        std::string copied = line;
        for (const auto& [of, copy] : gRecoveryCopies)
            if (of == projekt && line.size() >= projekt.size() + 2)
                copied = "\"" + copy + "\"" + line.substr(projekt.size() + 2);
        if (written && (copied != line || FileExists(projekt.c_str())))
            written = WriteLine(file, copied);
    }
    if (!written) {
        AbortSafeSave(&save);
        return 0;
    }
    return CommitSafeSave(&save, 1);
}

int SaveSessionFile(const char* path)
{
    SafeSave save;
    MMFile* file = BeginSafeSave(&save, path, 1);
    if (!file)
        return 0;
    // A cancelled project save keeps the lines before it, as a shorter session; only a failed
    // write keeps the old file.
    if (SaveSession(file) < 0) {
        AbortSafeSave(&save);
        return 0;
    }
    return CommitSafeSave(&save, 1);
}

int LoadSession(MMFile* file, int openProjects, int placeMain)
{
    if (!file)
        return 0;
    const int64_t size = MMGetSize(file);
    if (size <= 0 || size > kMaxSessionBytes)
        return 0;
    std::vector<char> bytes(static_cast<size_t>(size));
    MMSeek(file, 0, FileBegin);
    const int32_t got = MMRead(file, bytes.data(), int32_t(size));
    if (got <= 0)
        return 0;
    bytes.resize(size_t(got));
    int placed = 0;
    std::string line;
    bool tooLong = false;
    for (char c : bytes) {
        if (c == '\r')
            continue;
        if (c != '\n') {
            if (line.size() < size_t(kSessionLineMax))
                line += c;
            else
                tooLong = true;
            continue;
        }
        std::string name;
        SessionPlacement placement;
        const bool ok = !tooLong && ParseLine(line, &name, &placement);
        line.clear();
        tooLong = false;
        if (!ok)
            continue;
        if (strcasecmp(name.c_str(), "MainWindow") == 0) {
            if (placeMain)
                ViewWindow().SetMainPlacement(placement);
            continue;
        }
        if (!openProjects)
            continue;
        ProjektInfo* project = OpenFileByType(name.c_str(), 0, 1);
        if (project && project->pi_Window)
            ViewWindow().SetProjektPlacement(project, placement);
        if (project)
            ++placed;
    }
    return placed;
}

int LoadSessionFile(const char* path, int openProjects, int placeMain, int report)
{
    char name[kMaxPathChars];
    CopyText(name, sizeof name, path);
    MMFile* file = OpenMMFile(name, MM_READ | MM_DENYNONE, report);
    if (!file)
        return 0;
    const int placed = LoadSession(file, openProjects, placeMain);
    Close(file);
    return placed;
}

int LoadSessionCommand()
{
    if (!FileDialogById(IdsSessionLoad, Settings.SessionDirectory, LastFileName, IdsSessionFilter))
        return 0;
    char path[kMaxPathChars];
    SessionPath(path);
    LoadSessionFile(path, 1, 1, 1);
    return 1;
}

int SaveSessionCommand()
{
    SetExtZUB(LastFileName, 0);
    if (!FileDialogById(IdsSessionSave, Settings.SessionDirectory, LastFileName, IdsSessionFilter,
                        FileDialogSave))
        return 0;
    char path[kMaxPathChars];
    SessionPath(path);
    SetExtZUB(path, 0);
    return SaveSessionFile(path);
}
