// One time value shown in four edit fields at once: samples, milliseconds, time code and bars.
//
// A dialog owns one group per value and hands the group its fields' notifications: a change of
// a field's text (EN_CHANGE) marks the group changed; when a field loses the focus
// (EN_KILLFOCUS) and the group is marked, the field's text is read in its unit, the value
// stored and all four fields filled again; the dialog then updates what depends on the value.
// A field left without a change does nothing. Filling clears the mark.
//
// The control numbers are the same in every dialog that has the groups (TimeFieldIds).
//
// GUI thread only.
#pragma once

#include <cstdint>

class CDialog;
struct ProjektInfo;

struct TimeFieldIds {
    int samples;
    int milliseconds;
    int timeCode;
    int bars;
};

// The groups of the dialogs: range start and the first value of most dialogs, the range length
// or duration, the range end, and the second step width.
inline constexpr TimeFieldIds TimeFieldsFirst{205, 206, 207, 689};
inline constexpr TimeFieldIds TimeFieldsSecond{213, 214, 215, 688};
inline constexpr TimeFieldIds TimeFieldsThird{217, 218, 219, 220};
inline constexpr TimeFieldIds TimeFieldsStep2{208, 209, 210, 212};

class TimeFieldGroup {
public:
    // isLength: bars count from 0 (a length) instead of from 1 (a position).
    TimeFieldGroup(const TimeFieldIds& ids, int isLength) : m_ids(ids), m_isLength(isLength) {}

    // Writes value into the four fields and clears the changed mark.
    void Fill(CDialog& dialog, const ProjektInfo* project, int32_t value);
    // Whether id is one of the group's fields.
    bool Owns(int id) const;
    // EN_CHANGE of a field of the group.
    void Changed() { m_changed = true; }
    // EN_KILLFOCUS of field id: with the changed mark set, reads the field's text (at most 19
    // characters) in its unit, stores the value and fills the group; true then.
    bool Apply(CDialog& dialog, const ProjektInfo* project, int id);
    // A field typed into and not left yet (OK pressed with Enter keeps the focus in the field):
    // applies it as leaving it would; true when it did.
    bool ApplyPending(CDialog& dialog, const ProjektInfo* project) { return Apply(dialog, project, m_lastField); }
    // Reads the text of field id in its unit, without storing anything.
    int32_t Parse(const ProjektInfo* project, int id, const char* text) const;
    // Registers the group's change and focus notifications with the dialog; applied calls back
    // after a field's text was taken over.
    template <class Dialog, class Applied>
    void Connect(Dialog& dialog, const ProjektInfo* const* project, Applied applied);

    int32_t Value() const { return m_value; }
    void SetValue(int32_t value) { m_value = value; }
    bool IsChanged() const { return m_changed; }
    const TimeFieldIds& Ids() const { return m_ids; }

private:
    TimeFieldIds m_ids;
    int m_isLength;
    int32_t m_value = 0;
    bool m_changed = false;
    int m_lastField = 0;  // the field that changed last
};

template <class Dialog, class Applied>
void TimeFieldGroup::Connect(Dialog& dialog, const ProjektInfo* const* project, Applied applied)
{
    for (int id : {m_ids.samples, m_ids.milliseconds, m_ids.timeCode, m_ids.bars}) {
        dialog.AddNotify(static_cast<unsigned>(id), 0x300 /* EN_CHANGE */, [this, id] {
            Changed();
            m_lastField = id;
        });
        dialog.AddNotify(static_cast<unsigned>(id), 0x200 /* EN_KILLFOCUS */, [this, &dialog, project, id, applied] {
            if (Apply(dialog, *project, id))
                applied();
        });
    }
}
