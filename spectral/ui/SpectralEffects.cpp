#include "spectral/ui/SpectralEffects.h"

#include "effects/EffectLauncher.h"
#include "engine/Units.h"
#include "spectral/Dehisser.h"
#include "spectral/FftFilterEffect.h"
#include "spectral/ui/FftFilterDlg.h"
#include "spectral/ui/DehisserDlg.h"
#include "spectral/Convolution.h"
#include "spectral/Reverb.h"
#include "spectral/ui/ConvolutionDlg.h"
#include "spectral/ui/ReverbDlg.h"

namespace {

constexpr int IdsDehisserLongName = 527;  // "Dehisser"
constexpr int IdsFftFilterLongName = 526;  // "FFT-Filter"
constexpr uint32_t kDehisserCopyBit = 0x40000;
constexpr int IdsReverbLongName = 529;       // "Raumsimulator"
constexpr int IdsConvolutionLongName = 530;  // "Faltung"

const EffectRegistration kSpectralEffects[] = {
    {{EFFECT_DEHISSER, 33322, static_cast<int32_t>(IDD_DEHISSER), DehisserEngine, "Dehiss.", IdsDehisserLongName,
      kDehisserCopyBit, false, true, true, UNIT_DEHISSER_TEST},
     RunDehisserDialog},
    {{EFFECT_FFT_FILTER, 226, static_cast<int32_t>(IDD_FFTFILTER), FftFilterEngine, "FFT-Filt.", IdsFftFilterLongName,
      kFftFilterCopyBit, false, true, true, UNIT_FFT_FILTER_TEST},
     RunFftFilterDlg},
    {{EFFECT_REVERB, 33277, static_cast<int32_t>(IDD_REVERB), ReverbEngine, "Room Sim.", IdsReverbLongName,
      kReverbCopyBit, false, true, true, 0},
     RunReverbDlg},
    {{EFFECT_CONVOLUTION, 33276, static_cast<int32_t>(IDD_CONVOLUTION), ConvolutionEngine, "Convol.",
      IdsConvolutionLongName, kConvolutionCopyBit, false, true, true, 0},
     RunConvolutionDlg},
};

} // namespace

std::span<const EffectRegistration> SpectralEffects()
{
    return kSpectralEffects;
}
