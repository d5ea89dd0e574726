/*
 * Matches commands, control notifications and update requests against the tables of map entries a
 * target owns, and runs the first handler that fits. A message enters through OnCmdMsg, goes to
 * DispatchOwnMap and from there to DispatchEntries, first with the program's table and then with
 * the defaults. EntriesFor supplies the candidate entries from an index that is rebuilt lazily, so
 * whatever appends an entry also has to mark its index as not built. CCmdUI carries the answers of
 * update handlers back to DoUpdate and ExecuteRoutedCommand, which decide from them whether an
 * item is usable.
 */
#include "platform/ui/CmdTarget.h"

#include <QAction>

#include <algorithm>
#include <climits>

void CCmdUI::Enable(bool on)
{
    m_bEnabled = on;
    m_bEnableChanged = true;
}

void CCmdUI::SetCheck(int check)
{
    m_nCheck = check;
    m_bCheckChanged = true;
    m_bRadio = false;
}

// Shares m_nCheck with SetCheck; m_bRadio tells the two apart, so the later of the two calls
// decides how the mark is meant.
void CCmdUI::SetRadio(bool on)
{
    m_nCheck = on ? 1 : 0;
    m_bCheckChanged = true;
    m_bRadio = true;
}

void CCmdUI::SetText(const QString& text)
{
    m_strText = text;
    m_bTextChanged = true;
}

bool CCmdUI::DoUpdate(CCmdTarget* target, bool disableIfNoHandler)
{
    // Cleared first, because the test below must see only what the handlers of this pass decided,
    // even when the same object is updated again.
    m_bEnableChanged = false;
    m_bContinueRouting = false;
    const bool handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, false);
    // An update handler that decided nothing leaves the decision to the command handlers: an
    // item is usable exactly when something on the route would answer it.
    if (disableIfNoHandler && !m_bEnableChanged)
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, nullptr, true));
    return handled;
}

// The base class has no next target, so its route ends with its own tables; overrides extend it.
bool CCmdTarget::OnCmdMsg(unsigned id, int code, CCmdUI* ui, bool probeOnly)
{
    return DispatchOwnMap(id, code, ui, probeOnly);
}

bool CCmdTarget::DispatchOwnMap(unsigned id, int code, CCmdUI* ui, bool probeOnly)
{
    // As with a derived map and its base: the first entry found, in either table, decides.
    bool passedOn = false;
    if (DispatchEntries(m_cmdMap, m_cmdIndex, id, code, ui, probeOnly, passedOn))
        return true;
    // A handler that asked to continue means the next target on the route, not this target's
    // defaults. The return also keeps members from being read after a handler has run.
    if (passedOn)
        return false;
    return DispatchEntries(m_defaultMap, m_defaultIndex, id, code, ui, probeOnly, passedOn);
}

std::span<const uint32_t> CCmdTarget::EntriesFor(const std::vector<CmdMapEntry>& map, MapIndex& index,
                                                 unsigned id)
{
    if (map.empty())
        return {};
    if (!index.built) {
        index.starts.clear();
        index.offsets.clear();
        index.entries.clear();
        // Collects each id at which the set of matching entries can change. Entries 100, 100 to
        // 103 and 200 give the starts 100, 101, 104, 200, 201, the offsets 0, 2, 3, 3, 4, 4 and
        // the entries 0, 1, 1, 2.
        for (const CmdMapEntry& e : map) {
            index.starts.push_back(e.first);
            // For a range that ends at UINT_MAX, last + 1 would wrap to 0 and add a false start;
            // such a range needs no end mark.
            if (e.last != UINT_MAX)
                index.starts.push_back(e.last + 1);
        }
        std::sort(index.starts.begin(), index.starts.end());
        index.starts.erase(std::unique(index.starts.begin(), index.starts.end()), index.starts.end());
        // No entry begins or ends inside a segment, so its first id stands for all of it.
        for (unsigned start : index.starts) {
            index.offsets.push_back(static_cast<uint32_t>(index.entries.size()));
            for (size_t i = 0; i < map.size(); ++i)
                if (start >= map[i].first && start <= map[i].last)
                    index.entries.push_back(static_cast<uint32_t>(i));
        }
        // The closing offset gives the last segment an end, so offsets[k + 1] exists for every k.
        index.offsets.push_back(static_cast<uint32_t>(index.entries.size()));
        index.built = true;
    }
    // Finds the last start not above id. With the starts 100, 101, 104, id 102 stops at 104, so k
    // is 1, the segment that begins at 101. An id below the first start has no entries.
    auto it = std::upper_bound(index.starts.begin(), index.starts.end(), id);
    if (it == index.starts.begin())
        return {};
    const size_t k = static_cast<size_t>(it - index.starts.begin()) - 1;
    return std::span<const uint32_t>(index.entries).subspan(index.offsets[k], index.offsets[k + 1] - index.offsets[k]);
}

// A handler may add entries or even destroy this target: nothing of the map or its index is
// touched after a handler has run.
bool CCmdTarget::DispatchEntries(const std::vector<CmdMapEntry>& map, MapIndex& index, unsigned id,
                                 int code, CCmdUI* ui, bool probeOnly, bool& decided)
{
    decided = false;
    const bool update = code == CN_UPDATE_COMMAND_UI;
    for (uint32_t i : EntriesFor(map, index, id)) {
        const CmdMapEntry& e = map[i];
        if (update) {
            const CmdMapEntry::Update* onUpdate = e.OnUpdate();
            if (!onUpdate)
                continue;
            // A probe, or a call without a state object, only learns that an update entry exists.
            if (probeOnly || !ui)
                return true;
            // Reset before the call, so that the flag read afterwards was set by this handler and
            // not by one earlier on the route.
            ui->m_bContinueRouting = false;
            (*onUpdate)(ui);
            if (ui->m_bContinueRouting) {
                ui->m_bContinueRouting = false;
                decided = true;
                return false;
            }
            return true;
        }
        // Several entries may share an id and differ in code, so a mismatch moves on to the next
        // candidate.
        if (e.OnUpdate() || e.code != code)
            continue;
        if (probeOnly)
            return true;
        if (const CmdMapEntry::Range* onRange = e.OnRange())
            (*onRange)(id);
        else if (const CmdMapEntry::Command* onCommand = e.OnCommand())
            (*onCommand)();
        return true;
    }
    return false;
}

void CCmdTarget::AddCommand(unsigned id, std::function<void()> handler)
{
    CmdMapEntry e;
    e.code = CN_COMMAND;
    e.first = e.last = id;
    // An empty function would throw when called; the substitute does nothing, yet the command
    // still counts as handled.
    e.handler = handler ? CmdMapEntry::Command(std::move(handler)) : CmdMapEntry::Command([] {});
    m_cmdMap.push_back(std::move(e));
    // Without this the next lookup would use the old segments and miss the new entry.
    m_cmdIndex.built = false;
}

void CCmdTarget::AddCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> handler)
{
    CmdMapEntry e;
    e.code = CN_COMMAND;
    e.first = first;
    e.last = last;
    e.handler = handler ? CmdMapEntry::Range(std::move(handler)) : CmdMapEntry::Range([](unsigned) {});
    m_cmdMap.push_back(std::move(e));
    m_cmdIndex.built = false;
}

void CCmdTarget::AddNotify(unsigned id, int code, std::function<void()> handler)
{
    CmdMapEntry e;
    e.code = code;
    e.first = e.last = id;
    e.handler = handler ? CmdMapEntry::Command(std::move(handler)) : CmdMapEntry::Command([] {});
    m_cmdMap.push_back(std::move(e));
    m_cmdIndex.built = false;
}

void CCmdTarget::AddUpdate(unsigned id, std::function<void(CCmdUI*)> handler)
{
    AddUpdateRange(id, id, std::move(handler));
}

void CCmdTarget::AddUpdateRange(unsigned first, unsigned last, std::function<void(CCmdUI*)> handler)
{
    CmdMapEntry e;
    e.code = CN_UPDATE_COMMAND_UI;
    e.first = first;
    e.last = last;
    e.handler = handler ? CmdMapEntry::Update(std::move(handler)) : CmdMapEntry::Update([](CCmdUI*) {});
    m_cmdMap.push_back(std::move(e));
    m_cmdIndex.built = false;
}

namespace {

CmdMapEntry MakeEntry(int code, unsigned first, unsigned last)
{
    CmdMapEntry e;
    e.code = code;
    e.first = first;
    e.last = last;
    return e;
}

} // namespace

void CCmdTarget::AddDefaultCommand(unsigned id, std::function<void()> handler)
{
    CmdMapEntry e = MakeEntry(CN_COMMAND, id, id);
    e.handler = handler ? CmdMapEntry::Command(std::move(handler)) : CmdMapEntry::Command([] {});
    m_defaultMap.push_back(std::move(e));
    m_defaultIndex.built = false;
}

void CCmdTarget::AddDefaultCommandRange(unsigned first, unsigned last,
                                        std::function<void(unsigned)> handler)
{
    CmdMapEntry e = MakeEntry(CN_COMMAND, first, last);
    e.handler = handler ? CmdMapEntry::Range(std::move(handler)) : CmdMapEntry::Range([](unsigned) {});
    m_defaultMap.push_back(std::move(e));
    m_defaultIndex.built = false;
}

void CCmdTarget::AddDefaultUpdate(unsigned id, std::function<void(CCmdUI*)> handler)
{
    AddDefaultUpdateRange(id, id, std::move(handler));
}

void CCmdTarget::AddDefaultUpdateRange(unsigned first, unsigned last,
                                       std::function<void(CCmdUI*)> handler)
{
    CmdMapEntry e = MakeEntry(CN_UPDATE_COMMAND_UI, first, last);
    e.handler = handler ? CmdMapEntry::Update(std::move(handler)) : CmdMapEntry::Update([](CCmdUI*) {});
    m_defaultMap.push_back(std::move(e));
    m_defaultIndex.built = false;
}

void CCmdTarget::AddEmptyCommand(unsigned id)
{
    AddCommand(id, [] {});
}

void CCmdTarget::AddEmptyCommandRange(unsigned first, unsigned last)
{
    AddCommandRange(first, last, [](unsigned) {});
}

bool ExecuteRoutedCommand(CCmdTarget* route, unsigned id)
{
    if (!route)
        return false;
    // As the platform does for menus and accelerators: ask the update handlers first and drop
    // a command they disable (its item may look enabled for a moment after a state change).
    CCmdUI state;
    state.m_nID = id;
    // The result is ignored: without an update handler m_bEnableChanged stays false and the
    // command goes ahead. Only an explicit Enable(false) refuses it.
    route->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, false);
    if (state.m_bEnableChanged && !state.m_bEnabled) {
        route->OnCmdMsg(id, CN_COMMAND_REFUSED, nullptr, false);
        return false;
    }
    return route->OnCmdMsg(id, CN_COMMAND, nullptr, false);
}
