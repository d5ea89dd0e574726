#include "edit/SaveAs.h"

#include "store/Messages.h"
#include "store/ProjektFile.h"
#include "store/SampleInfo.h"

#include <cstdio>

namespace {

constexpr int IdsNeedRange = 61266;

// Not built yet: copying an HD wave project or a range into a new project file.
constexpr const char* CopyNotBuiltText =
    "Das Projekt kann nicht gespeichert werden:\n%s\nKopien in neue HD-Wave-Projekte sind noch nicht möglich.";

int ReportNotWritable(const char* path)
{
    char text[kMaxPathChars + 200];
    std::snprintf(text, sizeof text, CopyNotBuiltText, path ? path : "");
    MsgBoxText(text);
    return 0;
}

} // namespace

int SaveWaveProjectAs(ProjektInfo* project, const char* path, int, int, int)
{
    if (!project)
        return 0;
    return ReportNotWritable(path);
}

int SaveRangeAsProject(ProjektInfo* project, const char* path)
{
    if (!project)
        return 0;
    return ReportNotWritable(path);
}

void MsgNeedRange()
{
    MsgBoxId(IdsNeedRange, MB_OK | MB_ICONEXCLAMATION);
}
