#include "store/Prim.h"

#include "store/PlayList.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "platform/DataFolder.h"
#include "platform/Driver.h"
#include "store/AppProfile.h"
#include "store/Internal.h"
#include "store/Settings.h"
#include "store/Alloc.h"
#include "store/PageCache.h"
#include "store/SystemBase.h"
#include "store/VipTemplates.h"

SystemBase* SysBase = nullptr;

namespace {

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

std::string GetProgramFolder()
{
    // The folders "beside the program" hold read-only material (tips, room types, impulse
    // responses, tutorial projects): the data folder of the build tree or installation the
    // running program belongs to.
    return WithSlash(ProgramDataFolder());
}

std::string MakeTutorialFolder(const std::string& programFolder)
{
    return WithSlash(programFolder) + "Tutorial/";
}

std::string MakeRapFolder(const std::string& programFolder)
{
    return WithSlash(programFolder) + "RAP/";
}

int InitPrim()
{
    SysBase = nullptr;
    auto* sb = static_cast<SystemBase*>(MyAllocGlobalPtr(sizeof(SystemBase), MT_SystemBase));
    if (!sb)
        return 0;

    NewList(&sb->sb_BEPools);
    NewList(&sb->sb_FreeBlockEntries);
    NewList(&sb->sb_PLPools);
    NewList(&sb->sb_FreePlayListEntries);
    NewList(&sb->sb_Projekts);
    NewList(&sb->sb_PLProjekts);
    NewList(&sb->sb_Pages);
    NewList(&sb->sb_CursorEvents);
    NewList(&sb->sb_PeakEvents);
    sb->sb_PageClock = 0;
    sb->sb_Tiled = 0;
    sb->sb_MaxPages = PrimStartMaxPages;
    sb->sb_StripHeight = PrimStripHeight;
    SysBase = sb;

    const std::string programFolder = GetProgramFolder();
    const std::string tutorialFolder = MakeTutorialFolder(programFolder);
    const std::string rapFolder = MakeRapFolder(programFolder);

    // Two pages whatever the maximum says, so a pointer always finds one.
    if (!AllocPageEntry(1) || !AllocPageEntry(1))
        return 0;

    // Sessions, projects and recordings are written, so their folders are the user's, never the
    // program's.
    // Imports start among the tutorial projects when the program has them, else where the
    // user's own files are.
    const std::string documents = GetDocumentsFolder();
    std::error_code ec;
    const std::string importFolder =
        std::filesystem::is_directory(tutorialFolder, ec) || documents.empty() ? tutorialFolder : documents;
    SetSettingsStartValues(importFolder.c_str(), rapFolder.c_str(), GetSettingsFolder().c_str(), documents.c_str());

    sb->sb_WaveInDevs = static_cast<int32_t>(waveInGetNumDevs());
    sb->sb_WaveOutDevs = static_cast<int32_t>(waveOutGetNumDevs());

    return InitVipTemplates();
}

void ExitPrim()
{
    SystemBase* sb = SysBase;
    if (!sb)
        return;
    while (Node* node = RemHead(&sb->sb_Pages))
        FreePageEntry(FromNode<PageEntry>(node));
    FreeAllPools();
    MyFreeGlobalPtr(sb, sizeof(SystemBase), MT_SystemBase);
    SysBase = nullptr;
    // The internal clip and the other files of internal projects end with the program.
    RemoveInternalProjektFolder();
}
