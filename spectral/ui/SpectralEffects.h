// The spectral effects' places in the effect launcher: their rows of the effect table with their
// dialogs. The program registers them once at start-up (RegisterEffect).
#pragma once

#include <span>

#include "effects/ui/EffectCommands.h"

std::span<const EffectRegistration> SpectralEffects();
