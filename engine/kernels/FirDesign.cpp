#include "engine/kernels/FirDesign.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/StringTable.h"
#include "store/Alloc.h"

namespace {

constexpr int32_t kGridDensity = 16;
constexpr int32_t kMaxIterations = 40;
constexpr int kIdsRemezNoConvergence = 61985;

// The working arrays of one design, in one block of work memory.
struct RemezWork {
    double* grid;  // G frequencies
    double* d;     // desired response on the grid
    double* w;     // weight on the grid
    double* e;     // weighted error on the grid
    double* x;     // r + 1 interpolation abscissae
    double* y;     // r + 1 ordinates
    double* ad;    // r + 1 barycentric weights
    double* a;     // n / 2 + 1 amplitude samples
    int32_t* ext;  // r + 1 extremal indices
    int32_t* found;  // up to G candidate extrema
};

// The interpolation through the extremal set: abscissae, barycentric weights (each product
// taken in interleaved order, which keeps it from overflowing or underflowing for many points),
// the deviation δ and the ordinates.
void CalcParameters(int32_t r, const RemezWork& m)
{
    for (int32_t i = 0; i <= r; ++i)
        m.x[i] = std::cos(2.0 * std::numbers::pi * m.grid[m.ext[i]]);
    const int32_t stride = (r - 1) / 15 + 1;
    for (int32_t i = 0; i <= r; ++i) {
        double product = 1.0;
        const double xi = m.x[i];
        for (int32_t j = 0; j < stride; ++j)
            for (int32_t k = j; k <= r; k += stride)
                if (k != i)
                    product *= 2.0 * (xi - m.x[k]);
        if (std::fabs(product) < 1e-7)
            product = 1e-7;
        m.ad[i] = 1.0 / product;
    }
    double numerator = 0.0, denominator = 0.0, sign = 1.0;
    for (int32_t i = 0; i <= r; ++i) {
        numerator += m.ad[i] * m.d[m.ext[i]];
        denominator += sign * m.ad[i] / m.w[m.ext[i]];
        sign = -sign;
    }
    const double delta = numerator / denominator;
    sign = 1.0;
    for (int32_t i = 0; i <= r; ++i) {
        m.y[i] = m.d[m.ext[i]] - sign * delta / m.w[m.ext[i]];
        sign = -sign;
    }
}

// The amplitude at frequency f from the barycentric form.
double ComputeAmplitude(double f, int32_t r, const RemezWork& m)
{
    const double c = std::cos(2.0 * std::numbers::pi * f);
    double numerator = 0.0, denominator = 0.0;
    for (int32_t i = 0; i <= r; ++i) {
        const double diff = c - m.x[i];
        if (std::fabs(diff) < 1e-7)
            return m.y[i];
        const double t = m.ad[i] / diff;
        denominator += t;
        numerator += t * m.y[i];
    }
    return numerator / denominator;
}

// The new extremal set from the error: every local extremum (end points included), then, while
// there are too many, the smallest of a run of equal sign goes first, and with all alternating
// the smaller of the two ends. False when fewer than r + 1 were found (the set stays).
bool SearchExtrema(int32_t r, int32_t g, const RemezWork& m)
{
    const double* e = m.e;
    int32_t* found = m.found;
    int32_t k = 0;
    if ((e[0] > 0.0 && e[0] > e[1]) || (e[0] < 0.0 && e[0] < e[1]))
        found[k++] = 0;
    for (int32_t i = 1; i < g - 1; ++i)
        if ((e[i] >= e[i - 1] && e[i] > e[i + 1] && e[i] > 0.0) ||
            (e[i] <= e[i - 1] && e[i] < e[i + 1] && e[i] < 0.0))
            found[k++] = i;
    const int32_t last = g - 1;
    if ((e[last] > 0.0 && e[last] > e[last - 1]) || (e[last] < 0.0 && e[last] < e[last - 1]))
        found[k++] = last;
    if (k < r + 1)
        return false;

    auto magnitude = [&](int32_t j) { return std::fabs(e[found[j]]); };
    auto positive = [&](int32_t j) { return e[found[j]] > 0.0; };
    while (k > r + 1) {
        int32_t drop = -1;
        for (int32_t j = 1; j < k && drop < 0; ++j) {
            if (positive(j) != positive(j - 1))
                continue;
            int32_t end = j + 1;
            while (end < k && positive(end) == positive(j))
                ++end;
            drop = j - 1;
            for (int32_t t = j; t < end; ++t)
                if (magnitude(t) < magnitude(drop))
                    drop = t;
        }
        if (drop < 0)
            drop = magnitude(k - 1) < magnitude(0) ? k - 1 : 0;
        std::copy(found + drop + 1, found + k, found + drop);
        --k;
    }
    std::copy(found, found + r + 1, m.ext);
    return true;
}

bool Converged(int32_t r, const RemezWork& m)
{
    double low = std::fabs(m.e[m.ext[0]]), high = low;
    for (int32_t i = 1; i <= r; ++i) {
        const double v = std::fabs(m.e[m.ext[i]]);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    return high > 0.0 && (high - low) / high < 1e-7;
}

} // namespace

bool RemezExchange(float* taps, int32_t n, int32_t bands, const double* edges,
                   const double* desired, const double* weights, int32_t kind)
{
    if (kind != 1 || n < 2 || bands < 1)
        return false;
    const bool odd = n % 2 == 1;
    const int32_t r = n / 2 + (odd ? 1 : 0);
    const double step = 0.5 / (kGridDensity * r);
    int32_t g = 0;
    for (int32_t b = 0; b < bands; ++b)
        g += std::max(1, static_cast<int32_t>(2.0 * r * kGridDensity *
                                                  (edges[2 * b + 1] - edges[2 * b]) + 0.5));

    const int32_t doubles = 4 * g + 3 * (r + 1) + (n / 2 + 1);
    const int32_t ints = (r + 1) + g;
    const int32_t bytes = static_cast<int32_t>(sizeof(double)) * doubles +
                          static_cast<int32_t>(sizeof(int32_t)) * ints;
    auto* block = static_cast<double*>(MyAllocGlobalPtr(bytes, MT_WorkBuffer));
    if (!block)
        return false;
    RemezWork m{};
    m.grid = block;
    m.d = m.grid + g;
    m.w = m.d + g;
    m.e = m.w + g;
    m.x = m.e + g;
    m.y = m.x + (r + 1);
    m.ad = m.y + (r + 1);
    m.a = m.ad + (r + 1);
    m.ext = reinterpret_cast<int32_t*>(m.a + (n / 2 + 1));
    m.found = m.ext + (r + 1);

    // The dense grid: each band from its lower edge in steps, its last point on its upper edge.
    int32_t j = 0;
    for (int32_t b = 0; b < bands; ++b) {
        const double low = edges[2 * b], high = edges[2 * b + 1];
        const int32_t points = std::max(
            1, static_cast<int32_t>(2.0 * r * kGridDensity * (high - low) + 0.5));
        for (int32_t i = 0; i < points; ++i, ++j) {
            m.grid[j] = low + i * step;
            m.d[j] = desired[b];
            m.w[j] = weights[b];
        }
        m.grid[j - 1] = high;
    }
    // An even length has a zero at half the rate that no weighting can move: the grid leaves
    // that point out, and the amplitude is designed as cos(πf) times a cosine sum, so the target
    // and weight are divided and multiplied by cos(πf) (as the published program does).
    if (!odd) {
        if (m.grid[g - 1] > 0.5 - step)
            --g;
        for (int32_t i = 0; i < g; ++i) {
            const double c = std::cos(std::numbers::pi * m.grid[i]);
            m.d[i] /= c;
            m.w[i] *= c;
        }
    }
    for (int32_t i = 0; i <= r; ++i)
        m.ext[i] = static_cast<int32_t>(static_cast<int64_t>(i) * (g - 1) / r);

    int32_t iteration = 0;
    for (; iteration < kMaxIterations; ++iteration) {
        CalcParameters(r, m);
        for (int32_t i = 0; i < g; ++i)
            m.e[i] = m.w[i] * (m.d[i] - ComputeAmplitude(m.grid[i], r, m));
        if (!SearchExtrema(r, g, m))
            break;
        if (Converged(r, m))
            break;
    }
    if (iteration == kMaxIterations) {
        std::fputs(GetResString(kIdsRemezNoConvergence), stdout);
        std::fflush(stdout);
    }
    CalcParameters(r, m);

    // Amplitude samples at i / n, then the taps from them by the inverse cosine transform.
    for (int32_t i = 0; i <= n / 2; ++i) {
        const double c = odd ? 1.0 : std::cos(std::numbers::pi * i / n);
        m.a[i] = ComputeAmplitude(static_cast<double>(i) / n, r, m) * c;
    }
    const double centre = (n - 1) / 2.0;
    const int32_t last = odd ? (n - 1) / 2 : n / 2 - 1;
    for (int32_t k = 0; k < n; ++k) {
        const double t = 2.0 * std::numbers::pi * (k - centre) / n;
        double value = m.a[0];
        for (int32_t i = 1; i <= last; ++i)
            value += 2.0 * m.a[i] * std::cos(t * i);
        taps[k] = static_cast<float>(value / n);
    }
    MyFreeGlobalPtr(block, bytes, MT_WorkBuffer);
    return true;
}

void DesignLowpassFir(float* taps, int32_t n, float p, float s)
{
    n = std::clamp(n, 2, kMaxDesignTaps);
    double pass = p, stop = s;
    if (pass < 1e-7)
        pass = 0.005;
    if (stop < 1e-7)
        pass = 0.1;
    if (pass > 1.0 || stop > 1.0)
        pass = 1.0;
    // Overlapping or inverted bands have no low-pass to design: keep the stop band inside the
    // axis and the pass band below it.
    stop = std::min(stop, 0.5);
    if (pass >= stop)
        pass = stop * 0.5;
    const double edges[] = {0.0, pass, stop, 0.5};
    const double desired[] = {1.0, 0.0};
    const double weights[] = {2.0, 1.0};
    RemezExchange(taps, n, 2, edges, desired, weights, 1);
}
