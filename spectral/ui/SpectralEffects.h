// The spectral effects' places in the effect launcher: their rows of the effect table, their
// dialogs and the engine's spectral stages. app/ calls this once at start-up.
#pragma once

void RegisterSpectralEffects();
