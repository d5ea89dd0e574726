#include "spectral/ui/SpectralEffects.h"

#include "effects/EffectLauncher.h"
#include "engine/Units.h"
#include "spectral/Dehisser.h"
#include "spectral/ui/DehisserDlg.h"

namespace {

constexpr int IdsDehisserLongName = 527;  // "Dehisser"
constexpr uint32_t kDehisserCopyBit = 0x40000;

const EffectRegistration kSpectralEffects[] = {
    {{EFFECT_DEHISSER, 33322, static_cast<int32_t>(IDD_DEHISSER), DehisserEngine, "Dehiss.", IdsDehisserLongName,
      kDehisserCopyBit, false, true, true, UNIT_DEHISSER_TEST},
     RunDehisserDialog},
};

} // namespace

std::span<const EffectRegistration> SpectralEffects()
{
    return kSpectralEffects;
}
