/*
 * Binds the zoom and scroll command ids to the functions that change a project's view.
 * AddZoomCommands registers for each table row a handler that runs its function on the document's
 * project and an update that enables the command whenever there is a project, VIP or not.
 */
#include "shell/ui/commands/ZoomCommands.h"

#include "shell/Zoom.h"
#include "shell/ui/Zub4Doc.h"
#include "store/Projekt.h"

namespace {

struct ZoomCommand {
    unsigned id;
    // A plain function pointer: a row names a function directly if it takes just the project, and
    // otherwise wraps it in a lambda without captures that supplies the second argument, such as
    // 60 for 33147.
    void (*run)(ProjektInfo* project);
};

// The jumps to object edges and markers (32976..32979) are in the document's command map, with
// their guards and enabling rules.
constexpr ZoomCommand kZoomCommands[] = {
    {32768, ScrollViewToBegin},
    {32769, ScrollViewLeft},
    {32770, ScrollViewHalfLeft},
    {32771, ZoomOnePixelPerSample},
    {32772, ZoomIn},
    {32773, [](ProjektInfo* p) { ShowRangeAsView(p, 1); }},
    {32774, ZoomOut},
    {32775, ViewWholeProjekt},
    {32776, ScrollViewHalfRight},
    {32777, ScrollViewRight},
    {32778, ScrollViewToEnd},
    {32784, [](ProjektInfo* p) { ScrollViewStepLeft(p, 1); }},
    {32785, [](ProjektInfo* p) { ScrollViewStepRight(p, 1); }},
    {33145, [](ProjektInfo* p) { ZoomToSeconds(p, 1); }},
    {33146, [](ProjektInfo* p) { ZoomToSeconds(p, 10); }},
    {33147, [](ProjektInfo* p) { ZoomToSeconds(p, 60); }},
    {33148, [](ProjektInfo* p) { ZoomToSeconds(p, 600); }},
    {32790, VScrollToTop},
    {32791, VScrollUp},
    {32792, VScrollHalfUp},
    {32793, VZoomOnePixelPerValue},
    {32794, VZoomIn},
    {32795, VZoomToRange},
    {32796, VZoomOut},
    {32797, VZoomAll},
    {32798, VScrollHalfDown},
    {32799, VScrollDown},
    {32800, VScrollToBottom},
    {33181, ZoomWaveIn},
    {33182, ZoomWaveOut},
};

}  // namespace

void AddZoomCommands(CZub4Doc* doc)
{
    for (const ZoomCommand& c : kZoomCommands) {
        // The project is looked up on each call, so the handler follows the document if its
        // project changes.
        doc->AddCommand(c.id, [doc, run = c.run] { run(doc->GetProjekt()); });
        doc->AddUpdate(c.id, [doc](CCmdUI* ui) { ui->Enable(doc->GetProjekt() != nullptr); });
    }
}
