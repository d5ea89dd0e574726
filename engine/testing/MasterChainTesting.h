#pragma once
// What the tests of the master effects chain share: a dynamics section that leaves the signal
// alone and a compressor, the (buffer size, mix format) cases with their names, and the chain
// run over a signal buffer by buffer as the master section runs it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <type_traits>
#include <vector>

#include "engine/kernels/Dynamics.h"
#include "engine/master/MasterSection.h"
#include "store/MixTypes.h"

namespace enginetest {

// A compressor whose knee lies far above full scale: gain 1 throughout.
inline DynamicsSection NeutralDynamics()
{
    DynamicsSection s{};
    s.ds_Attack = 1.0f;
    s.ds_Release = 10.0f;
    s.ds_Thres = 20.0f;
    s.ds_Ratio = 1.0f;
    s.ds_Gate = -100.0f;
    s.ds_Typ = DYN_COMP_MAX;
    UpdateDynamicsStateFor(&s, 44100.0, 32767.0, false);
    return s;
}

// A compressor at -20 dB with 5 ms attack and 50 ms release.
inline DynamicsSection Compressor(float ratio)
{
    DynamicsSection c = NeutralDynamics();
    c.ds_Typ = DYN_COMPRESSOR;
    c.ds_Thres = -20.0f;
    c.ds_Ratio = ratio;
    c.ds_Attack = 5.0f;
    c.ds_Release = 50.0f;
    UpdateDynamicsStateFor(&c, 44100.0, 32767.0, false);
    return c;
}

// One buffer size in one mix format (16-bit or float).
struct BufferCase {
    int32_t frames;
    bool isFloat;
};
inline std::ostream& operator<<(std::ostream& os, const BufferCase& c)
{
    return os << c.frames << (c.isFloat ? "_float" : "_16bit");
}

// Runs f.template operator()<S>() with S the case's sample type (float or int16_t).
template <typename F>
void ForSampleType(const BufferCase& c, F&& f)
{
    if (c.isFloat)
        f.template operator()<float>();
    else
        f.template operator()<int16_t>();
}

// The chain over the signal from where it stands, each buffer of `frames` frames with the next
// as look-ahead; the last buffer only serves as look-ahead, so the result is one buffer shorter.
template <typename S>
std::vector<S> RunMasterFx(MixMaster* master, const std::vector<S>& in, int32_t frames)
{
    const size_t step = 2 * static_cast<size_t>(frames);
    std::vector<S> out;
    std::vector<S> buffer(step);
    for (size_t at = 0; at + 2 * step <= in.size(); at += step) {
        std::copy(in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(at + step),
                  buffer.begin());
        if constexpr (std::is_same_v<S, float>)
            MasterFxBlockFloat(master, buffer.data(), in.data() + at + step, frames, 2);
        else
            MasterFxBlock16(master, buffer.data(), in.data() + at + step, frames, 2);
        out.insert(out.end(), buffer.begin(), buffer.end());
    }
    return out;
}

} // namespace enginetest
