#pragma once

#include <complex>
#include <vector>

namespace tonquill
{

// In-place forward transform (iterative radix-2). Lengths below 2, and
// lengths that are not a power of two, are left alone.
void fft (std::vector<std::complex<float>>& data);
void fft (std::vector<std::complex<double>>& data);

} // namespace tonquill
