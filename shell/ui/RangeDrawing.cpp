/*
 * Connects the range operations and section rulers to the window's drawing through function
 * pointers. Between BeginDrawing and EndDrawing a ViewDC stays open on a stack, so each begin
 * needs its own end, innermost first.
 */
#include "shell/ui/RangeDrawing.h"

#include "shell/RangeInfo.h"
#include "shell/SectionRulers.h"
#include "shell/ui/ProjektDraw.h"
#include "shell/ui/ViewDraw.h"
#include "store/Projekt.h"

#include <memory>
#include <vector>

namespace {

// The contexts opened by BeginDrawing, innermost last (batches may nest).
std::vector<std::unique_ptr<ViewDC>>& OpenBatches()
{
    static std::vector<std::unique_ptr<ViewDC>> batches;
    return batches;
}

void InvertRect(ProjektInfo* project, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    InvertViewRect(project, x1, y1, x2, y2);
}

void BeginDrawing(ProjektInfo* project)
{
    OpenBatches().push_back(std::make_unique<ViewDC>(project));
}

void EndDrawing(ProjektInfo*)
{
    // An end without a matching begin does nothing; pop_back on an empty vector would be
    // undefined.
    if (!OpenBatches().empty())
        OpenBatches().pop_back();
}

} // namespace

void InstallRangeDrawing()
{
    gRangeHooks.InvertRect = &InvertRect;
    gRangeHooks.DrawRangeInfo = &DrawRangeInfo;
    gRangeHooks.BeginDrawing = &BeginDrawing;
    gRangeHooks.EndDrawing = &EndDrawing;
    gSectionRulerHooks.RedrawWindowButton = &RedrawWindowButton;
}
