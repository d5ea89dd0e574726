#include "spectral/ui/SpectralEffects.h"

#include "effects/EffectLauncher.h"
#include "engine/Units.h"
#include "spectral/Dehisser.h"
#include "spectral/FftFilterEffect.h"
#include "spectral/ui/FftFilterDlg.h"
#include "spectral/ui/DehisserDlg.h"

namespace {

constexpr int IdsDehisserLongName = 527;  // "Dehisser"
constexpr int IdsFftFilterLongName = 526;  // "FFT-Filter"
constexpr uint32_t kDehisserCopyBit = 0x40000;

const EffectRegistration kSpectralEffects[] = {
    {{EFFECT_DEHISSER, 33322, static_cast<int32_t>(IDD_DEHISSER), DehisserEngine, "Dehiss.", IdsDehisserLongName,
      kDehisserCopyBit, false, true, true, UNIT_DEHISSER_TEST},
     RunDehisserDialog},
    {{EFFECT_FFT_FILTER, 226, static_cast<int32_t>(IDD_FFTFILTER), FftFilterEngine, "FFT-Filt.", IdsFftFilterLongName,
      kFftFilterCopyBit, false, true, true, UNIT_FFT_FILTER_TEST},
     RunFftFilterDlg},
};

} // namespace

std::span<const EffectRegistration> SpectralEffects()
{
    return kSpectralEffects;
}
