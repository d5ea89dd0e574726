/*
 * Pairs each spectral engine with the function that runs its dialog, in one constant table handed
 * out as a read-only view. Nothing is registered here.
 */
#include "spectral/ui/SpectralEffects.h"

#include "effects/EffectLauncher.h"
#include "engine/play/Units.h"
#include "spectral/noise/Dehisser.h"
#include "spectral/fft/FftFilterEffect.h"
#include "spectral/ui/FftFilterDlg.h"
#include "spectral/ui/DehisserDlg.h"
#include "spectral/room/Convolution.h"
#include "spectral/room/Reverb.h"
#include "spectral/ui/ConvolutionDlg.h"
#include "spectral/ui/ReverbDlg.h"
#include "spectral/noise/NoiseReduction.h"
#include "spectral/noise/NoiseRemoval.h"
#include "spectral/ui/NoiseReductionDlg.h"
#include "spectral/ui/NoiseRemovalDlg.h"

namespace {

constexpr int IdsDehisserLongName = 527;  // "Dehisser"
constexpr int IdsFftFilterLongName = 526;  // "FFT-Filter"
constexpr uint32_t kDehisserCopyBit = 0x40000;
constexpr int IdsReverbLongName = 529;       // "Raumsimulator"
constexpr int IdsConvolutionLongName = 530;  // "Faltung"
// Both noise rows use this long name and the same short name, so the names cannot tell the two
// apart; the effect type does.
constexpr int IdsNoiseReductionLongName = 525;  // "Noise Reduction"

// Only the row ties an engine to its dialog runner, so both must belong to the row's effect type.
// The values are positional, and neighbours of the same type, such as the three flags, can be
// swapped without a compile error.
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
    {{EFFECT_NOISE_REMOVAL, 33309, static_cast<int32_t>(IDD_NOISE_REMOVAL), NoiseRemovalEngine, "NoiseRed.",
      IdsNoiseReductionLongName, kNoiseRemovalCopyBit, false, true, true, UNIT_NOISE_REMOVAL_TEST},
     RunNoiseRemovalDlg},
    {{EFFECT_NOISE_REDUCTION, 33241, static_cast<int32_t>(IDD_NOISE_REDUCTION), NoiseReductionEngine, "NoiseRed.",
      IdsNoiseReductionLongName, kNoiseReductionCopyBit, false, true, true, 0},
     RunNoiseReductionDlg},
};

} // namespace

std::span<const EffectRegistration> SpectralEffects()
{
    // The span points into the table above, which has static storage, so it stays valid after the
    // call and the caller frees nothing.
    return kSpectralEffects;
}
