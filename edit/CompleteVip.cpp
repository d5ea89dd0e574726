#include "edit/CompleteVip.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "edit/SaveAs.h"
#include "engine/mix/Bounce.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "platform/UiBridge.h"
#include "store/Lookup.h"
#include "store/Messages.h"
#include "store/Paths.h"
#include "store/Projekt.h"
#include "store/ProjektFile.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/Settings.h"
#include "store/SystemBase.h"

namespace {

constexpr const char* kMissingFolder = "Das Verzeichnis \n%s \nexistiert nicht! \nSoll es jetzt angelegt werden?";
constexpr const char* kCreateFolder = "Lege Verzeichnis an";
constexpr const char* kCannotCreate = "Das Verzeichnis\n%s\nkann nicht erstellt werden !";
constexpr const char* kTitle = "Projekt speichern als...";

void DropTrailingSeparator(char* folder)
{
    const size_t n = std::strlen(folder);
    if (n > 1 && (folder[n - 1] == '/' || folder[n - 1] == '\\'))
        folder[n - 1] = 0;
}

// The text with its one "%s" filled; the text is never used as a format.
std::string Fill(const char* text, const std::string& value)
{
    std::string out = text;
    const size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

bool InFolder(const ProjektInfo* p, const char* folder)
{
    char a[kMaxPathChars];
    char b[kMaxPathChars];
    CopyText(a, sizeof a, p->pi_Directory);
    CopyText(b, sizeof b, folder);
    return SameFolder(a, b) == 0;
}

std::vector<ProjektInfo*> UsedWaveProjekte(const ProjektInfo* vip)
{
    std::vector<ProjektInfo*> out;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        if (IsWave(p) && IsProjektUsedByVip(vip, p))
            out.push_back(p);
    return out;
}

// The first HD wave project the VIP uses that lies outside the folder, or null.
ProjektInfo* NextHdOutside(const ProjektInfo* vip, const char* folder)
{
    for (ProjektInfo* p : UsedWaveProjekte(vip))
        if ((p->pi_StorageFlags & MEM_HD) && !InFolder(p, folder))
            return p;
    return nullptr;
}

const char* Abbruch()
{
    const char* text = GetResString(IdsAbbruch);
    return text && *text ? text : "Abbruch";
}

} // namespace

int SameFolder(char* a, char* b)
{
    DropTrailingSeparator(a);
    DropTrailingSeparator(b);
    const int c = std::strcmp(a, b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int MoveVIPToDirectory(ProjektInfo* vip, const char* folder)
{
    if (!IsVip(vip) || !folder || !*folder)
        return 0;
    char target[kMaxPathChars];
    CopyText(target, sizeof target, folder);
    DropTrailingSeparator(target);

    int64_t bytes = 0;
    for (ProjektInfo* p : UsedWaveProjekte(vip))
        bytes += GetProjectFileSize(p);
    if (!CheckDiskSpaceForProject(target, bytes))
        return 0;

    for (ProjektInfo* p : UsedWaveProjekte(vip)) {
        if (!(p->pi_StorageFlags & MEM_RAM))
            continue;
        char path[kMaxPathChars];
        if (!MakeFullPathTo(target, p->pi_Name, path))
            return 0;
        CopyText(p->pi_Directory, sizeof p->pi_Directory, target);
        if (!SaveProjektFile(p, path, 0, 1))
            return 0;
        p->pi_Changes = 0;
        ProjektViews().TitleChanged(p);
    }
    // Each copy replaces its project in the list, so the list is searched anew every time; a
    // copy that fails ends the gathering (it would be found again).
    // The copies take the places of their projects quietly (minimised): the user asked for the
    // VIP to be gathered, not for a window per source.
    const size_t count = UsedWaveProjekte(vip).size();
    size_t copied = 0;
    SetSaveAsCopiesMinimised(true);
    for (size_t i = 0; i < count; ++i) {
        ProjektInfo* p = NextHdOutside(vip, target);
        if (!p)
            break;
        char path[kMaxPathChars];
        if (!MakeFullPathTo(target, p->pi_Name, path) || !SaveWaveProjectAs(p, path, 0, 0)) {
            SetSaveAsCopiesMinimised(false);
            return 0;
        }
        ++copied;
    }
    SetSaveAsCopiesMinimised(false);

    char oldComment[kMaxPathChars];
    char newComment[kMaxPathChars];
    const bool comment = MakeFullPathTo(vip->pi_Directory, vip->pi_Name, oldComment) &&
                         MakeFullPathTo(target, vip->pi_Name, newComment);
    CopyText(vip->pi_Directory, sizeof vip->pi_Directory, target);
    if (!SaveVIPChecked(vip, 1))
        return 0;
    vip->pi_Changes = 0;
    ProjektViews().TitleChanged(vip);
    if (comment) {
        SetExtASC(oldComment, 1);
        SetExtASC(newComment, 1);
        CopyCommentFileTo(oldComment, newComment);
    }
    // What happened is said where the user looks: the VIP now lives in the folder and plays the
    // copies, the sources outside it are closed (their files stay).
    char text[kMaxPathChars + 160];
    std::snprintf(text, sizeof text,
                  "VIP mit %zu kopierten Wave-Projekten gespeichert in %s; die Objekte spielen die Kopien",
                  copied, target);
    GetUiBridge().SetStatusText(0, text);
    return 1;
}

int SaveCompleteVIPTo(ProjektInfo* vip)
{
    if (!IsVip(vip))
        return 0;
    std::string folder = Settings.HDDirectory;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!GetUiBridge().ChooseFolder(kTitle, folder) || folder.empty())
        return 0;
    std::error_code ec;
    const std::filesystem::path path(folder);
    if (!std::filesystem::exists(path, ec)) {
        if (GetUiBridge().AskQuestion2(Fill(kMissingFolder, folder), kCreateFolder, Abbruch()) != 1)
            return 0;
        if (!std::filesystem::create_directories(path, ec) || ec) {
            MsgBoxText(Fill(kCannotCreate, folder).c_str());
            return 0;
        }
        return MoveVIPToDirectory(vip, folder.c_str());
    }
    if (!std::filesystem::is_directory(path, ec))
        return 0;
    return MoveVIPToDirectory(vip, folder.c_str());
}
