#include "shell/Session.h"

#include "platform/Text.h"

#include <algorithm>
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
#include "platform/StringTable.h"
#include "shell/OpenByType.h"
#include "shell/ProjektDoc.h"
#include "shell/ViewWindow.h"
#include "store/Settings.h"
#include "store/Export.h"
#include "store/FilePrim.h"
#include "store/Internal.h"
#include "store/WavJournal.h"
#include "store/Lookup.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/SystemBase.h"


namespace {

// A session file is a few lines per open project; anything far larger is not one.
constexpr int64_t kMaxSessionBytes = 1 << 20;

// The start-up session's line after a kept copy's: the copy and the project it stands for.
// Readers that do not know it skip it (it has no placement).
constexpr char kKeptCopyWord[] = "KeptCopy";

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

// A "KeptCopy" line: the copy and the original, each in double quotes.
bool ParseKeptCopy(const std::string& line, std::string* copy, std::string* original)
{
    const size_t word = sizeof kKeptCopyWord - 1;
    if (line.compare(0, word, kKeptCopyWord) != 0)
        return false;
    size_t at = word;
    for (std::string* out : {copy, original}) {
        const size_t open = line.find('"', at);
        const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos || close == open + 1)
            return false;
        out->assign(line, open + 1, close - open - 1);
        at = close + 1;
    }
    return true;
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
// The copies the start-up session opened in their originals' places: copy, original.
std::vector<std::pair<std::string, std::string>> gOpenedCopies;
// Whether the session read held "KeptCopy" lines.
bool gKeptCopyLinesRead = false;

// The copy of the project at `original` saved at this exit, or null.
const std::string* RecoveryCopyOf(const std::string& original)
{
    for (const auto& [of, copy] : gRecoveryCopies)
        if (of == original)
            return &copy;
    return nullptr;
}

// A wave project a VIP plays whose changes the stop signal keeps as a copy (CanCloseProjekt):
// a hard-disk project is saved in place when it closes.
bool KeptAsCopy(const ProjektInfo* wave)
{
    return wave->pi_Kind == PK_WAVE && !(wave->pi_StorageFlags & MEM_HD) && wave->pi_Changes &&
           !(wave->pi_TempFlags & TMP_TEMPORARY) && !IsInternalProjektName(wave->pi_Name);
}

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
    // A wave project is kept before the VIPs that play it close, and only once.
    if (RecoveryCopyOf(original))
        return 1;
    // A VIP's copy plays the copies of the changed wave projects it uses, not the files the
    // user left as they were: they are kept first, and named by their copies while the VIP is
    // written.
    struct Renamed {
        ProjektInfo* wave;
        char name[sizeof project->pi_Name];
    };
    std::vector<Renamed> renamed;
    if (project->pi_Kind == PK_VIP && SysBase)
        for (ProjektInfo* wave : ListItems<ProjektInfo>(SysBase->sb_Projekts)) {
            char path[kMaxPathChars];
            if (!IsProjektUsedByVip(project, wave) || !KeptAsCopy(wave) ||
                !MakeFullPathTo(wave->pi_Directory, wave->pi_Name, path) || !SaveRecoveryCopy(wave))
                continue;
            const std::string* copy = RecoveryCopyOf(path);
            const char* copyName = copy ? std::strrchr(copy->c_str(), '/') : nullptr;
            if (!copyName || std::strlen(copyName + 1) >= sizeof wave->pi_Name)
                continue;
            Renamed r{wave, {}};
            std::memcpy(r.name, wave->pi_Name, sizeof r.name);
            renamed.push_back(r);
            std::snprintf(wave->pi_Name, sizeof wave->pi_Name, "%s", copyName + 1);
        }
    const std::string copyName = FreeCopyName(project->pi_Directory, project->pi_Name);
    char copy[kMaxPathChars];
    int saved = 0;
    if (!copyName.empty() && copyName.size() < sizeof project->pi_Name &&
        MakeFullPathTo(project->pi_Directory, copyName.c_str(), copy)) {
        // Saved under the copy's name through the project's own save, then named as before:
        // the project closes as the user's.
        char name[sizeof project->pi_Name];
        std::memcpy(name, project->pi_Name, sizeof name);
        std::snprintf(project->pi_Name, sizeof project->pi_Name, "%s", copyName.c_str());
        saved = SaveProjektByKind(project, 0, 0, 0);
        std::memcpy(project->pi_Name, name, sizeof name);
    }
    for (const Renamed& r : renamed)
        std::memcpy(r.wave->pi_Name, r.name, sizeof r.name);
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
        // The next start tells the user which file the copy stands for.
        if (written && copied != line)
            if (const std::string* copy = RecoveryCopyOf(projekt))
                written = WriteLine(file, std::string(kKeptCopyWord) + " \"" + *copy + "\" \"" + projekt + "\"");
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
        std::string copy, original;
        if (!tooLong && openProjects && ParseKeptCopy(line, &copy, &original)) {
            // Told once, for the exit that wrote it: the file loses these lines when the notice
            // is given (OpenRecoveredAtStart).
            gKeptCopyLinesRead = true;
            // Only a copy the session has opened is named, and only for an original that is a
            // file of the user's: the line may hold any text.
            if (original.empty() || original[0] != '/' || !FileExists(original.c_str())) {
                line.clear();
                continue;
            }
            for (const ListHeader* list : {&SysBase->sb_Projekts, &SysBase->sb_PLProjekts})
                for (ProjektInfo* p : ListItems<ProjektInfo>(*list)) {
                    char path[kMaxPathChars];
                    if (MakeFullPathTo(p->pi_Directory, p->pi_Name, path) && copy == path) {
                        gOpenedCopies.emplace_back(copy, original);
                        break;
                    }
                }
            line.clear();
            continue;
        }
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

namespace {

// The format's one "%s" replaced by the text (which may hold any character).
std::string WithText(const char* format, const std::string& text)
{
    std::string out = format;
    const size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, text);
    return out;
}

} // namespace

std::string WithoutKeptCopyLines(const std::string& text)
{
    std::string kept;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(at, sizeof kKeptCopyWord - 1, kKeptCopyWord) != 0)
            kept.append(text, at, end - at);
        at = end;
    }
    return kept;
}

namespace {

// The start-up session without its "KeptCopy" lines, replaced whole: a later start (after a
// kill, before the next exit writes the session anew) opens the copies again without telling
// of an exit that is over.
void ForgetKeptCopyLines()
{
    if (!gKeptCopyLinesRead)
        return;
    gKeptCopyLinesRead = false;
    char path[kMaxPathChars];
    if (!MakeFullPathTo(Settings.SessionDirectory, StartupSessionName, path))
        return;
    MMFile* in = OpenMMFile(path, MM_READ | MM_DENYNONE, 0);
    if (!in)
        return;
    const int64_t size = MMGetSize(in);
    std::string text;
    if (size > 0 && size <= kMaxSessionBytes) {
        text.resize(size_t(size));
        MMSeek(in, 0, FileBegin);
        if (MMRead(in, text.data(), int32_t(size)) != int32_t(size))
            text.clear();
    }
    Close(in);
    if (text.empty())
        return;
    const std::string kept = WithoutKeptCopyLines(text);
    if (kept.size() == text.size())
        return;
    SafeSave save;
    MMFile* out = BeginSafeSave(&save, path, 1);
    if (!out)
        return;
    if (WriteFileChecked(out, kept.data(), int32_t(kept.size()), path, 1) != int32_t(kept.size())) {
        AbortSafeSave(&save);
        return;
    }
    CommitSafeSave(&save, 1);
}

} // namespace

namespace {

// One kind of what the start did: its text (with "%s" where its list goes) and the list.
struct NoticePart {
    std::string np_Text;
    std::vector<std::string> np_Lines;
};

int LinesOf(const std::string& text)
{
    return int(std::count(text.begin(), text.end(), '\n')) + 1;
}

// The parts with a list, each once, the lists cut so that the notice keeps to about `maxLines`
// lines: every list gets one line, then each in turn one more until the lines are used up; a
// list cut short ends in "… und N weitere".
std::string JoinNoticeParts(const std::vector<NoticePart>& given, int maxLines)
{
    std::vector<const NoticePart*> parts;
    int fixed = -1; // the empty line between two parts
    for (const NoticePart& part : given) {
        if (part.np_Lines.empty())
            continue;
        parts.push_back(&part);
        // The text's own lines, less the one its list takes, and the empty line before it.
        fixed += LinesOf(part.np_Text) - (part.np_Text.find("%s") != std::string::npos ? 1 : 0) + 1;
    }
    std::vector<int> quota(parts.size(), 0);
    int left = std::max(int(parts.size()), maxLines - fixed);
    for (bool more = true; more && left > 0;) {
        more = false;
        for (size_t i = 0; i < parts.size() && left > 0; ++i)
            if (quota[i] < int(parts[i]->np_Lines.size())) {
                ++quota[i];
                --left;
                more = true;
            }
    }
    std::string notice;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::vector<std::string>& lines = parts[i]->np_Lines;
        const int count = int(lines.size());
        const int shown = count <= quota[i] ? count : std::max(1, quota[i] - 1);
        std::string list;
        for (int n = 0; n < shown; ++n)
            list += (n ? "\n" : "") + lines[size_t(n)];
        if (shown < count) {
            char more[128];
            std::snprintf(more, sizeof more, FormatTextById(IdsAndMore, kAndMoreText), count - shown);
            list += "\n" + std::string(more);
        }
        notice += (notice.empty() ? "" : "\n\n") + WithText(parts[i]->np_Text.c_str(), list);
    }
    return notice;
}

// A number of bytes as the notice says it.
std::string SizeText(uint64_t bytes)
{
    char text[64];
    if (bytes >= (uint64_t(1) << 30))
        std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / double(uint64_t(1) << 30));
    else if (bytes >= (uint64_t(1) << 20))
        std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>(bytes >> 20));
    else
        std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>((bytes + 1023) >> 10));
    std::string out = text;
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

} // namespace

std::string OpenRecoveredAtStart()
{
    ForgetKeptCopyLines();
    std::vector<std::string> takes;
    for (const std::string& take : TakeRecoveredTakes()) {
        if (!FindOpenProjektOfFile(take.c_str()) && !OpenFileByType(take.c_str(), 1, 1))
            continue;
        takes.push_back(take);
    }
    std::vector<std::string> copies;
    for (const auto& [copy, original] : gOpenedCopies) {
        char line[2 * kMaxPathChars + 100];
        std::snprintf(line, sizeof line, FormatTextById(IdsCopyInsteadOf, kCopyInsteadOfText), copy.c_str(),
                      original.c_str());
        copies.push_back(line);
    }
    gOpenedCopies.clear();
    std::vector<std::string> putBack, finished, notPutBack;
    for (const auto& [file, result] : TakeWavsPutBackAtStart())
        (result == 1 ? putBack : result == 2 ? finished : notPutBack).push_back(file);
    std::vector<std::string> removed;
    const RemovedTemporaries temporaries = TakeRemovedTemporaries();
    std::string removedText;
    if (temporaries.rt_Files > 0) {
        char text[512];
        std::snprintf(text, sizeof text, FormatTextById(IdsTemporariesRemoved, kTemporariesRemovedText),
                      temporaries.rt_Files, SizeText(temporaries.rt_Bytes).c_str());
        removedText = text;
        removed.push_back(removedText);
    }
    auto text = [](int id, const char* fallback) { return std::string(FormatTextById(id, fallback)); };
    // What was put back and finished first, then what was recovered and opened, what was removed,
    // what is kept for a later start, and what was refused.
    const std::vector<NoticePart> parts = {
        {text(IdsWavsPutBack, kWavsPutBackText), putBack},
        {text(IdsWavsFinished, kWavsFinishedText), finished},
        {text(IdsPlacementFinished, kPlacementFinishedText), TakeFinishedPlacements()},
        {text(IdsTakesRecovered, kTakesRecoveredText), takes},
        {text(IdsCopiesOpened, kCopiesOpenedText), copies},
        {"%s", removed},
        {text(IdsPlacementUnfinished, kPlacementUnfinishedText), TakeUnfinishedPlacements()},
        {text(IdsWavsNotPutBack, kWavsNotPutBackText), notPutBack},
        {text(IdsPlanNotCarriedOut, kPlanNotCarriedOutText), TakeRejectedPlans()},
        {text(IdsListNotCarriedOut, kListNotCarriedOutText), TakeRejectedScratchLists()},
    };
    return JoinNoticeParts(parts, kStartNoticeMaxLines);
}
