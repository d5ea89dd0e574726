/*
 * Binds the object, curve, range and marker command ids to calls into the editing library.
 * AddVipEditCommands walks two constant tables and registers, for each row, a handler that runs
 * the row's function and an update that greys the command by the row's rule. Both ask the document
 * for its project when they are called, not when they are registered. The range and marker ids
 * come from a list of id spans instead, filtered by IsRangeMarkerCommand.
 */
#include "shell/ui/commands/VipEditCommands.h"

#include "edit/Curves.h"
#include "edit/EditHooks.h"
#include "edit/ObjectOps.h"
#include "edit/RangesMarkers.h"
#include "shell/ui/Zub4Doc.h"
#include "store/PlayList.h"
#include "store/Projekt.h"

namespace {

// When a command is enabled: on a VIP; on a VIP with a selected object; on a VIP with a
// non-empty range or a selected object.
enum class Rule { Vip, VipSelection, VipRangeOrSelection };

struct ObjectCommand {
    unsigned id;
    Rule rule;
    void (*run)(ProjektInfo* vip);
};

// 32819 and 33133 make the same call and differ only in their rule: the first is greyed until an
// object is selected, the second stays enabled on any VIP.
const ObjectCommand kObjectCommands[] = {
    {32819, Rule::VipSelection, [](ProjektInfo* vip) { DeleteObjects(vip, 1); }},
    {33133, Rule::Vip, [](ProjektInfo* vip) { DeleteObjects(vip, 1); }},
    {32864, Rule::Vip, [](ProjektInfo* vip) { DeleteObjects(vip, 0); }},
    {32815, Rule::VipSelection, [](ProjektInfo* vip) { LockSelectedObjects(vip); }},
    {32817, Rule::VipSelection, [](ProjektInfo* vip) { UnlockSelectedObjects(vip); }},
    {32939, Rule::VipSelection, [](ProjektInfo* vip) { DuplicateSelectedObjects(vip); }},
    {32941, Rule::Vip, [](ProjektInfo* vip) { InvertObjectSelection(vip); }},
    {32940, Rule::Vip, [](ProjektInfo* vip) { SelectObjectsInRange(vip); }},
    {32942, Rule::VipRangeOrSelection, [](ProjektInfo* vip) { SplitObjects(vip); }},
    {32812, Rule::VipSelection, [](ProjektInfo* vip) { GroupSelectedObjects(vip); }},
    {32813, Rule::VipSelection, [](ProjektInfo* vip) { UngroupSelectedObjects(vip); }},
    {32818, Rule::VipSelection, [](ProjektInfo* vip) { SetHotspot(vip); }},
    {33235, Rule::VipSelection, [](ProjektInfo* vip) { TrimObjectsToRange(vip); }},
    {32993, Rule::Vip, [](ProjektInfo* vip) { DeleteSelectedCurvePoints(vip, 0); }},
    {33273, Rule::Vip, [](ProjektInfo* vip) { DeleteSelectedCurvePoints(vip, 1); }},
};

const ObjectCommand kColorCommands[] = {
    {32910, Rule::VipSelection, [](ProjektInfo* vip) { SetObjectBackgroundColor(vip); }},
    {32933, Rule::VipSelection, [](ProjektInfo* vip) { SetObjectForegroundColor(vip); }},
};

// Stops at the first selected object; with none selected it walks all objects of all tracks, on
// each update that asks.
bool HasSelectedObject(const ProjektInfo* vip)
{
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            if (o->pl_ObjFlags & OBJ_SELECTED)
                return true;
    return false;
}

bool IsEnabled(const ProjektInfo* p, Rule rule)
{
    // Comes before the switch so that the track lists and the range are read from a VIP only.
    if (!IsVip(p))
        return false;
    switch (rule) {
    case Rule::Vip:
        return true;
    case Rule::VipSelection:
        return HasSelectedObject(p);
    case Rule::VipRangeOrSelection:
        // Equal ends mean an empty range: 100 to 500 enables the command at once, while 100 to 100
        // leaves it to the object selection.
        return p->pi_RangeInfo.ri_Left != p->pi_RangeInfo.ri_Right || HasSelectedObject(p);
    }
    return false;
}

} // namespace

void AddVipEditCommands(CZub4Doc* doc)
{
    auto add = [doc](const ObjectCommand& c) {
        // run and rule are copied into the closures because c may be a temporary, as in the 32911
        // call below, which is gone when the command runs.
        doc->AddCommand(c.id, [doc, run = c.run] {
            // Only the kind of project is tested again here; the selection part of the rule acts
            // through the update alone.
            if (IsVip(doc->GetProjekt()))
                run(doc->GetProjekt());
        });
        doc->AddUpdate(c.id, [doc, rule = c.rule](CCmdUI* ui) { ui->Enable(IsEnabled(doc->GetProjekt(), rule)); });
    };
    for (const ObjectCommand& c : kObjectCommands)
        add(c);
    // Asked at registration, so the edit windows must be installed before this call for the
    // document to get these commands.
    if (HasEditWindows()) {
        for (const ObjectCommand& c : kColorCommands)
            add(c);
        doc->AddCommand(32992, [] { ChooseCurveColor(0); });
        doc->AddCommand(33233, [] { ChooseCurveColor(1); });
    }
    if (HasEditWindows())
        add({32911, Rule::VipSelection, [](ProjektInfo* vip) { RenameSelectedObjects(vip); }});

    // Named ranges and markers: the numbered store and recall commands of every project.
    const unsigned ranges[][2] = {{32820, 32830}, {32831, 32840}, {32842, 32862}, {33026, 33036},
                                  {33063, 33063}, {33435, 33435}};
    // Both ends of a span belong to it, so {33063, 33063} is a single id.
    for (const auto& r : ranges)
        for (unsigned id = r[0]; id <= r[1]; ++id) {
            if (!IsRangeMarkerCommand(id))
                continue;
            doc->AddCommand(id, [doc, id] { RunRangeMarkerCommand(doc->GetProjekt(), id); });
            doc->AddUpdate(id, [doc](CCmdUI* ui) { ui->Enable(doc->GetProjekt() != nullptr); });
        }
}
