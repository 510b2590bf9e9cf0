/*
 * Computes an unscaled discrete Fourier transform in place, with one template serving float and
 * double. The data is first put in bit-reversed order, then neighbouring blocks are merged into
 * spans of 2, 4, 8 and so on up to the full length.
 */
#include "Fft.h"

#include <cmath>
#include <utility>

namespace tonquill
{
namespace
{
// The products are written out rather than left to std::complex, which treats
// infinities by other rules.
template <typename T>
void transform (std::vector<std::complex<T>>& data)
{
    const size_t n = data.size();
    if (n < 2 || (n & (n - 1)) != 0)
        return;

    // j counts in bit-reversed order by carrying from the top bit down: for n = 8, i = 1, 2, 3
    // gives j = 4, 2, 6.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;

        // Swapping only when i < j handles a pair once; a second swap would undo it.
        if (i < j)
            std::swap (data[i], data[j]);
    }

    for (size_t span = 2; span <= n; span <<= 1)
    {
        const double angle = -2.0 * 3.14159265358979323846 / (double) span;
        const T stepRe = (T) std::cos (angle), stepIm = (T) std::sin (angle);
        const size_t half = span / 2;

        for (size_t start = 0; start < n; start += span)
        {
            T wRe = 1, wIm = 0;
            for (size_t k = 0; k < half; ++k)
            {
                auto& a = data[start + k];
                auto& b = data[start + k + half];
                const T tRe = wRe * b.real() - wIm * b.imag();
                const T tIm = wRe * b.imag() + wIm * b.real();
                b = { a.real() - tRe, a.imag() - tIm };
                a = { a.real() + tRe, a.imag() + tIm };
                // wIm still needs the old wRe, so the new one waits in nextRe.
                const T nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }
        }
    }
}
} // namespace

void fft (std::vector<std::complex<float>>& data)
{
    transform (data);
}

void fft (std::vector<std::complex<double>>& data)
{
    transform (data);
}

} // namespace tonquill
