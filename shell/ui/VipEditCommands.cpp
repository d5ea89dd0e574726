/*
 * Binds command ids to object, curve and range-marker operations for one document.
 * AddVipEditCommands registers the table entries with a handler and an update, and both ask the
 * document for its project when they run, so they follow whatever project it holds at that moment.
 * The marker commands are registered by id range and need only a project, not a VIP.
 */
#include "shell/ui/VipEditCommands.h"

#include "edit/Curves.h"
#include "edit/EditHooks.h"
#include "edit/ObjectOps.h"
#include "edit/RangesMarkers.h"
#include "shell/ui/Zub4Doc.h"
#include "store/Projekt.h"

namespace {

// The captureless lambdas in the tables convert to this plain pointer, and each fixes the extra
// argument its id stands for, as 0 for 32864 in DeleteObjects.
struct ObjectCommand {
    unsigned id;
    void (*run)(ProjektInfo* vip);
};

const ObjectCommand kObjectCommands[] = {
    {32819, [](ProjektInfo* vip) { DeleteObjects(vip, 1); }},
    {33133, [](ProjektInfo* vip) { DeleteObjects(vip, 1); }},
    {32864, [](ProjektInfo* vip) { DeleteObjects(vip, 0); }},
    {32815, [](ProjektInfo* vip) { LockSelectedObjects(vip); }},
    {32817, [](ProjektInfo* vip) { UnlockSelectedObjects(vip); }},
    {32939, [](ProjektInfo* vip) { DuplicateSelectedObjects(vip); }},
    {32941, [](ProjektInfo* vip) { InvertObjectSelection(vip); }},
    {32940, [](ProjektInfo* vip) { SelectObjectsInRange(vip); }},
    {32942, [](ProjektInfo* vip) { SplitObjects(vip); }},
    {32812, [](ProjektInfo* vip) { GroupSelectedObjects(vip); }},
    {32813, [](ProjektInfo* vip) { UngroupSelectedObjects(vip); }},
    {32818, [](ProjektInfo* vip) { SetHotspot(vip); }},
    {33235, [](ProjektInfo* vip) { TrimObjectsToRange(vip); }},
    {32993, [](ProjektInfo* vip) { DeleteSelectedCurvePoints(vip, 0); }},
    {33273, [](ProjektInfo* vip) { DeleteSelectedCurvePoints(vip, 1); }},
};

const ObjectCommand kColorCommands[] = {
    {32910, [](ProjektInfo* vip) { SetObjectBackgroundColor(vip); }},
    {32933, [](ProjektInfo* vip) { SetObjectForegroundColor(vip); }},
};

bool IsVip(const ProjektInfo* p) { return p && p->pi_Kind == PK_VIP; }

} // namespace

void AddVipEditCommands(CZub4Doc* doc)
{
    // Copies run out of the entry, so the stored handler doesn't refer to c. The handler repeats
    // the update's test and does nothing outside a VIP.
    auto add = [doc](const ObjectCommand& c) {
        doc->AddCommand(c.id, [doc, run = c.run] {
            if (IsVip(doc->GetProjekt()))
                run(doc->GetProjekt());
        });
        doc->AddUpdate(c.id, [doc](CCmdUI* ui) { ui->Enable(IsVip(doc->GetProjekt())); });
    };
    for (const ObjectCommand& c : kObjectCommands)
        add(c);
    // Tested once, at registration: a hook set later adds no colour commands.
    if (gEditHooks.ChooseColor) {
        for (const ObjectCommand& c : kColorCommands)
            add(c);
        doc->AddCommand(32992, [] { ChooseCurveColor(0); });
        doc->AddCommand(33233, [] { ChooseCurveColor(1); });
    }

    // Named ranges and markers: the numbered store and recall commands of every project.
    const unsigned ranges[][2] = {{32820, 32829}, {32831, 32840}, {32843, 32862}, {33026, 33036},
                                  {33063, 33063}, {33435, 33435}};
    for (const auto& r : ranges)
        for (unsigned id = r[0]; id <= r[1]; ++id) {
            // Both ends of a range count, so 33063 to 33063 is one id; ids inside a range that
            // aren't marker commands are left unregistered.
            if (!IsRangeMarkerCommand(id))
                continue;
            doc->AddCommand(id, [doc, id] { RunRangeMarkerCommand(doc->GetProjekt(), id); });
            doc->AddUpdate(id, [doc](CCmdUI* ui) { ui->Enable(doc->GetProjekt() != nullptr); });
        }
}
