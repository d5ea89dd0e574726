// The preset combo box of the two equaliser dialogs with its "&Laden", "&Speich." and
// "Löschen" buttons: the list of "*.peq" / "*.geq" files in the effect preset folder after the
// pseudo-entries (the values of the last OK, the mixer's values, a preset taken from another
// folder), the loading, saving and deleting of preset files. The dialog owns one and hands it
// what differs between the two: the file kind, the control ids and how values go in and out.
//
// The list is rebuilt each time the dialog is shown, and its selection is applied then, which
// is how the dialogs bring back the values of their previous use. A preset file that is
// refused (a value that is not a number or is out of range) changes nothing and says so.
// GUI thread only.
#pragma once

#include "effects/EqPresets.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CDialog;

// What a dialog keeps for the program run: the remembered entry, whether the values of the
// last OK differ from the last preset loaded, and the folders of the two file dialogs.
struct EqPresetMemory {
    int pm_Index = 0;
    int pm_Differs = 1;
    std::string pm_LoadFolder;
    std::string pm_SaveFolder;
};

// The bands a dialog edits (5 graphic, 3 parametric) and its volume as a preset holds them, and
// back.
template <size_t N>
EqPreset EqPresetOfBands(const float (&freq)[N], const float (&q)[N], const float (&gain)[N], int32_t volume)
{
    static_assert(N <= sizeof(EqPreset::ep_Band) / sizeof(EqPresetBand));
    EqPreset p;
    p.ep_Bands = static_cast<int32_t>(N);
    for (size_t b = 0; b < N; ++b)
        p.ep_Band[b] = {freq[b], q[b], gain[b]};
    p.ep_Volume = volume;
    return p;
}
template <size_t N>
void TakeEqPresetBands(const EqPreset& p, float (&freq)[N], float (&q)[N], float (&gain)[N], int32_t& volume)
{
    for (size_t b = 0; b < N; ++b) {
        freq[b] = p.ep_Band[b].pb_Frequency;
        q[b] = p.ep_Band[b].pb_Q;
        gain[b] = p.ep_Band[b].pb_Gain;
    }
    volume = p.ep_Volume;
}

// The preset file last taken from another folder, shared by both dialogs.
extern std::string gEqOtherFolderPreset;

struct EqPresetKind {
    const char* pk_Ext;          // "peq" or "geq"
    int pk_Bands;                // 3 or 5
    int pk_FilterId;             // 216 or 217
    int pk_UnsavedTextId;        // 220 or 222
    int pk_Combo, pk_Load, pk_Save, pk_Delete;
};

class EqPresetCombo {
public:
    EqPresetCombo(CDialog* dialog, const EqPresetKind& kind, EqPresetMemory& memory);

    // How values travel: the dialog's current values, taking a preset's values, taking the
    // unsaved (or, with mixer, the mixer's) values, and the dialog's refresh.
    std::function<EqPreset()> Current;
    std::function<void(const EqPreset&)> Take;
    std::function<void(bool mixer)> TakeRecord;
    std::function<void()> Refresh;
    // The last preset read from a file (the comparison at OK); set on every load.
    EqPreset* LastLoaded = nullptr;

    // The list filled; with apply the remembered entry is applied.
    void Fill(bool apply);
    // The current entry applied (the combo's selection change).
    void Select();
    void LoadButton();
    void SaveButton();
    void DeleteButton();
    // Selects an entry by its text without applying it, remembering its index; with addMissing
    // the entry is added when it is not there.
    void SelectText(const QString& text, bool addMissing);

    QString UnsavedText() const;
    static QString MixerText();
    static QString OtherFolderText();

private:
    bool LoadFile(const std::string& path);
    bool InPresetFolder(const std::string& path) const;

    CDialog* m_dialog;
    EqPresetKind m_kind;
    EqPresetMemory& m_memory;
};

// 1 when any value differs from the preset (volume, frequencies as whole Hz, Q and gains
// exactly).
int EqDiffersFromPreset(const EqPreset& values, const EqPreset& preset);
