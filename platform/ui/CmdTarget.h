// Command maps and command routing: the heart of the application framework.
//
// Every object that can answer a menu command (application, main frame, child frame, document,
// document template, view, dialog) is a CCmdTarget with a command map: a table of entries
// {notification code, first id, last id, handler}, searched in the order the entries were added;
// the first entry that matches handles the message. Command ids are the program's own numbers
// (menu items, tool-bar buttons, accelerators and dialog controls share one id space).
//
// Routing is done by the OnCmdMsg overrides of the window and document classes, in the order
// view -> document -> document template -> child frame -> application -> main frame (with no
// project window active: main frame -> application). A class adds its map entries in its
// constructor. The framework's own classes add theirs as defaults (AddDefault*), which are
// searched after every entry of the program's classes, so a program class overrides a framework
// entry by mapping the same id, as a derived map does.
//
// Update entries (CN_UPDATE_COMMAND_UI) decide the enabled state, the check mark and the text
// of a menu item or tool-bar button just before it is shown. CCmdUI::DoUpdate implements the
// framework's rule: when no update handler decided the enabled state, the item is enabled
// exactly when some target on the route has a command handler for it.
//
// GUI thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <variant>
#include <vector>

class QAction;
class CCmdTarget;

// Notification codes of map entries. Commands from menus, tool bars and accelerators carry
// CN_COMMAND; dialog controls send their own codes (BN_CLICKED is CN_COMMAND).
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;
// Sent along the route instead of CN_COMMAND when a key or a call asked for a command its update
// handlers disable, so that the route may say why nothing happens.
constexpr int CN_COMMAND_REFUSED = -2;
constexpr int BN_CLICKED = 0;
constexpr int BN_DOUBLECLICKED = 5;
constexpr int LBN_SELCHANGE = 1;
constexpr int LBN_DBLCLK = 2;
constexpr int CBN_SELCHANGE = 1;
constexpr int CBN_DBLCLK = 2;
constexpr int CBN_EDITCHANGE = 5;
// A choice the user made in a combo box's list (after its CBN_SELCHANGE).
constexpr int CBN_SELENDOK = 9;
constexpr int EN_SETFOCUS = 0x100;
constexpr int EN_KILLFOCUS = 0x200;
constexpr int EN_CHANGE = 0x300;

// The state object handed to update handlers. The framework fills m_nID and (when the item is a
// real menu entry or button) m_pAction; the handler calls Enable, SetCheck, SetRadio or SetText.
class CCmdUI {
public:
    virtual ~CCmdUI() = default;

    unsigned m_nID = 0;
    QAction* m_pAction = nullptr; // the item being updated; null for a pure query

    virtual void Enable(bool on = true);
    virtual void SetCheck(int check = 1); // 0 unchecked, 1 checked, 2 indeterminate
    virtual void SetRadio(bool on = true);
    virtual void SetText(const QString& text);

    // Called by a handler that wants the next target on the route to decide after all.
    void ContinueRouting() { m_bContinueRouting = true; }

    // Routes the update request from target; with disableIfNoHandler, an item whose enabled
    // state no handler decided is enabled exactly when a command handler exists on the route.
    // Returns whether an update handler took the request.
    bool DoUpdate(CCmdTarget* target, bool disableIfNoHandler);

    // What the handlers decided (read by the framework and by tests).
    bool m_bEnableChanged = false;
    bool m_bEnabled = true;
    bool m_bCheckChanged = false;
    int m_nCheck = 0;
    bool m_bRadio = false;
    bool m_bTextChanged = false;
    QString m_strText;
    bool m_bContinueRouting = false;
};

// One map entry with one handler of one of three kinds. A document's map holds several hundred
// entries, so the kinds share one place.
struct CmdMapEntry {
    using Command = std::function<void()>;          // plain command or notification
    using Range = std::function<void(unsigned)>;    // command range: receives the id
    using Update = std::function<void(CCmdUI*)>;    // update entry (single id or range)

    int code = CN_COMMAND;
    unsigned first = 0;
    unsigned last = 0;
    std::variant<Command, Range, Update> handler;

    const Command* OnCommand() const { return std::get_if<Command>(&handler); }
    const Range* OnRange() const { return std::get_if<Range>(&handler); }
    const Update* OnUpdate() const { return std::get_if<Update>(&handler); }
};

class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Routes one message through this target and whatever follows it on the route.
    // code CN_COMMAND (or a control notification): runs the first matching command entry.
    // code CN_UPDATE_COMMAND_UI: runs the first matching update entry with ui.
    // probeOnly: only asks whether a handler exists (nothing runs).
    // Returns whether a handler took the message.
    virtual bool OnCmdMsg(unsigned id, int code, CCmdUI* ui, bool probeOnly = false);

    // Whether a command handler for id exists on this target's route.
    bool HasCommandHandler(unsigned id) { return OnCmdMsg(id, CN_COMMAND, nullptr, true); }

    // Searches only this object's own map (no routing). Used by the OnCmdMsg overrides.
    bool DispatchOwnMap(unsigned id, int code, CCmdUI* ui, bool probeOnly);

    // Map building (constructors of the derived classes call these).
    void AddCommand(unsigned id, std::function<void()> handler);
    void AddCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> handler);
    void AddNotify(unsigned id, int code, std::function<void()> handler);
    void AddUpdate(unsigned id, std::function<void(CCmdUI*)> handler);
    void AddUpdateRange(unsigned first, unsigned last, std::function<void(CCmdUI*)> handler);
    // A command consumed without effect: later targets on the route never see it.
    void AddEmptyCommand(unsigned id);
    void AddEmptyCommandRange(unsigned first, unsigned last);

    const std::vector<CmdMapEntry>& GetCommandMap() const { return m_cmdMap; }

protected:
    // The framework classes' own entries, searched after the program's.
    void AddDefaultCommand(unsigned id, std::function<void()> handler);
    void AddDefaultCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> handler);
    void AddDefaultUpdate(unsigned id, std::function<void(CCmdUI*)> handler);
    void AddDefaultUpdateRange(unsigned first, unsigned last, std::function<void(CCmdUI*)> handler);

private:
    // The ids a table covers, cut into segments within which the same entries (in table order)
    // match: the update pass asks every menu item and button several times a second, and a
    // scan of every table on the route for each was most of its time. A lookup is a binary
    // search over the segment starts. Built at the first lookup after an entry was added.
    struct MapIndex {
        bool built = false;
        std::vector<unsigned> starts;    // first id of each segment, ascending
        std::vector<uint32_t> offsets;   // segment k's entries: entries[offsets[k]..offsets[k+1])
        std::vector<uint32_t> entries;   // positions in the table
    };
    static std::span<const uint32_t> EntriesFor(const std::vector<CmdMapEntry>& map, MapIndex& index,
                                                unsigned id);
    static bool DispatchEntries(const std::vector<CmdMapEntry>& map, MapIndex& index, unsigned id,
                                int code, CCmdUI* ui, bool probeOnly, bool& decided);
    std::vector<CmdMapEntry> m_cmdMap;
    std::vector<CmdMapEntry> m_defaultMap;
    MapIndex m_cmdIndex;
    MapIndex m_defaultIndex;
};

// Runs a command the way a menu, a tool-bar button or an accelerator does: the route is asked
// for the item's state first and a disabled command is not executed. Returns whether a handler
// ran.
bool ExecuteRoutedCommand(CCmdTarget* route, unsigned id);
