#include "store/Dither.h"

#include <cmath>
#include <cstdlib>

#include "store/Settings.h"

float DitherTable[DitherTableSize];

void BuildDitherTable()
{
    const int32_t kind = Settings.DitherFlags;
    const double amplitude = std::pow(2.0, static_cast<double>(Settings.DitherBits)) / 128.0;
    double sum = 0.0;
    for (float& value : DitherTable) {
        double v = 0.0;
        if (kind == DITHER_RECTANGULAR)
            v = (std::rand() % 32768 - 16384) * amplitude;
        else if (kind == DITHER_TRIANGULAR)
            v = (std::rand() % 32768 + std::rand() % 32768 - 32768) * amplitude / 2.0;
        value = static_cast<float>(v);
        sum += v;
    }
    if (kind != DITHER_RECTANGULAR && kind != DITHER_TRIANGULAR)
        return;
    const double mean = sum / DitherTableSize;
    for (float& value : DitherTable)
        value = static_cast<float>(value - mean + 128.0);
}

const float* GetDitherTable() { return DitherTable; }
