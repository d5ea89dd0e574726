#include "shell/ProjektTitle.h"

#include "edit/TrackObjects.h"
#include "engine/EngineState.h"
#include "engine/display/PositionText.h"
#include "platform/Files.h"
#include "platform/StringTable.h"
#include "shell/ProjektDoc.h"
#include "store/Projekt.h"
#include "store/ProjektOps.h"
#include "store/ProjektViews.h"
#include "store/SampleFile.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// The blank that stands after the title of a project shown under its WAV name.
constexpr int IdsTitleWavSuffix = 1565;

int64_t gTitleBuilds = 0;

} // namespace

std::string GroupThousands(int64_t value)
{
    const bool negative = value < 0;
    // Work on the magnitude as unsigned so the most negative number has one too.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += '.';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

std::string TimeCodeText(int64_t samples, int32_t sampleRate)
{
    char text[kPositionTextChars];
    FormatTimeCodeAtRate(sampleRate, samples, text);
    return text;
}

namespace {

// Another open project of the same name (found without case) in another folder.
bool NameIsShared(const ProjektInfo* project)
{
    if (!SysBase)
        return false;
    for (const ListHeader* list : {&SysBase->sb_Projekts, &SysBase->sb_PLProjekts})
        for (const ProjektInfo* other : ListItems<ProjektInfo>(*list))
            if (other != project && strcasecmp(other->pi_Name, project->pi_Name) == 0)
                return true;
    return false;
}

void ShowTitle(ProjektInfo* project);

} // namespace

void UpdateProjektTitle(ProjektInfo* project)
{
    if (!project)
        return;
    ShowTitle(project);
    // Projects that share a name show their folders: the others change their titles too.
    if (!SysBase || !NameIsShared(project))
        return;
    for (ListHeader* list : {&SysBase->sb_Projekts, &SysBase->sb_PLProjekts})
        for (ProjektInfo* other : ListItems<ProjektInfo>(*list))
            if (other != project && strcasecmp(other->pi_Name, project->pi_Name) == 0)
                ShowTitle(other);
}

namespace {

// A project with a window has its title built by the window, when it shows it; one without
// keeps it in its record for whoever asks.
void ShowTitle(ProjektInfo* project)
{
    if (!project->pi_Window)
        BuildProjektTitle(project);
    ProjektViews().TitleChanged(project);
}

} // namespace

TitleSurroundings CurrentTitleSurroundings(const ProjektInfo* project)
{
    if (!project)
        return {};
    return {TimeCodeFps, NameIsShared(project)};
}

int64_t ProjektTitleBuilds()
{
    return gTitleBuilds;
}

void BuildProjektTitle(ProjektInfo* project)
{
    if (!project)
        return;
    ++gTitleBuilds;
    const char* changed = project->pi_Changes ? " *" : "";
    char length[kPositionTextChars];
    FormatTimeCode(project, project->pi_Length, length);
    // A VIP's length is where its last object ends, when it has objects.
    if (project->pi_Kind == PK_VIP)
        if (const int32_t end = GetVipEnd(project); end > 0)
            FormatTimeCode(project, end, length);
    SampleInfo* first = ListFirst<SampleInfo>(&project->pi_Samples);
    auto channelText = [&]() -> const char* {
        if (project->pi_Mode == 1 || (project->pi_ProjektFlags & 0x40))
            return "Mono";
        return "L & R";
    };
    // Where two open projects share a name, each shows its folder.
    std::string shownName = project->pi_Name;
    if (NameIsShared(project)) {
        std::string folder = project->pi_Directory;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        shownName = folder + "/" + shownName;
    }
    // Room for the name and every field; the record keeps what fits.
    char title[3 * kMaxPathChars];
    if (project->pi_Kind == PK_WAVE) {
        const char* channels = first && (first->si_Flags & MEM_STEREO) ? "Stereo" : channelText();
        const int64_t bytes = first ? int64_t(first->si_FileBytesPerSample) * first->si_Length
                                          * project->pi_Mode
                                    : 0;
        char bytesText[kPositionTextChars];
        FormatSampleCount64(bytes, bytesText);
        const std::string own = project->pi_Name;
        const std::string wav = ProjektWavName(project);
        const char* last = wav != own ? GetStringById(IdsTitleWavSuffix) : "";
        const std::string name = shownName.substr(0, shownName.size() - own.size()) + wav;
        std::snprintf(title, sizeof title, "%s  %s %ld Bit %ld Hz L: %s M: %s%s %s", name.c_str(), channels,
                      static_cast<long>(first ? first->si_Bits : 0),
                      static_cast<long>(project->pi_SampleRate), length,
                      bytesText, changed, last);
    } else if (project->pi_Kind == PK_VIP) {
        const char* channels = first && (first->si_Flags & MEM_STEREO) ? "" : channelText();
        std::snprintf(title, sizeof title, "%s  %s %ld Hz L: %s%s", shownName.c_str(), channels,
                      static_cast<long>(project->pi_SampleRate), length, changed);
    } else {
        std::snprintf(title, sizeof title, " %s ", project->pi_Name);
    }
    size_t keep = std::min(std::strlen(title), sizeof project->pi_Title - 1);
    while (keep > 0 && keep < std::strlen(title) && (static_cast<unsigned char>(title[keep]) & 0xC0) == 0x80)
        --keep; // never half a character
    std::memcpy(project->pi_Title, title, keep);
    project->pi_Title[keep] = 0;
}

void RedrawProjekt(ProjektInfo* project)
{
    if (!project)
        return;
    ProjektViews().ProjektChanged(project);
    ProjektViews().TitleChanged(project);
}
