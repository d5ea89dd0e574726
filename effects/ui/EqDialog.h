// What the two equaliser dialogs share: the graphic one (effect type 3) and the parametric one
// (effect type 2, also the mixer's EQ editor). Both set up the program's equaliser (gEqParams)
// from their bands on every change, keep "*.geq"/"*.peq" presets in a combo with "&Laden",
// "&Speich." and "Löschen", show the "In" and "Out" levels of the test, and play the range
// through the equaliser in real time on "Test". A dialog gives its bands' values to the presets
// (Values, TakeValues) and says how it sets up the equaliser (Recompute).
//
// GUI thread only.
#pragma once

#include "effects/EqPresets.h"
#include "effects/ui/EqLevelDisplays.h"
#include "effects/ui/EqPresetCombo.h"
#include "platform/ui/Dialog.h"

#include <cstdint>
#include <memory>

struct ProjektInfo;

class CEqDialog : public CDialog {
public:
    CEqDialog(const DialogTemplate& dialogTemplate, ProjektInfo* project, CWnd* parent);

    void OnTimer(unsigned id) override;
    // The "In" and "Out" level displays (their texts refresh on a timer).
    EqLevelDisplays& Levels() { return m_Levels; }

    // Sets up the equaliser from the members.
    virtual void Recompute() = 0;
    virtual EqPreset Values() const = 0;
    virtual void TakeValues(const EqPreset& preset) = 0;

    ProjektInfo* m_pProjekt;
    int32_t m_MakeCopy = 0;

protected:
    // The preset combo of that kind, its buttons and its selection wired, the values travelling
    // through Values and TakeValues; the dialog adds how it takes its records and refreshes.
    void SetUpPresets(const EqPresetKind& kind, EqPresetMemory& memory, EqPreset& lastLoaded);
    // The check box that lets the input through the equaliser unchanged.
    void SetUpBypass(int id);
    // Plays the range (the first selected object's wave in a VIP) through the equaliser in
    // that unit mode; a second press stops it.
    void StartTest(int unitMode);
    // Ends a test still playing.
    static void StopTest();

    std::unique_ptr<EqPresetCombo> m_Presets;
    EqLevelDisplays m_Levels;

private:
    ProjektInfo* TestProjekt() const;
};

// A value typed into a band's box, kept within its limits; remembers whether any was out of them
// (the boxes are then shown again with the values taken).
struct EqEditLimit {
    bool el_Limited = false;
    double operator()(double value, double lo, double hi);
};

// Runs the dialog of an equaliser effect: the copy option from its bit, bypass off; 1 after OK
// (the equaliser is set up, the copy option kept), 0 after Cancel.
int RunEqEffectDialog(CEqDialog& dialog, uint32_t copyBit);
