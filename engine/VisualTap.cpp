/*
 * Output samples go into a ring and come back out as picture levels. Audio blocks are mixed to
 * mono and stored, then a running count is published. An update takes that count as its end point,
 * windows the latest samples and transforms them. The resulting spectrum is smoothed over time,
 * and band levels, a kick pulse and spectrum bars are drawn from it. The analyser carries state
 * between updates, so each call's dt must be the time since the last one.
 */
#include "VisualTap.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tonquill
{

namespace
{
// Turns an absolute position into a slot without a division: position 8193 & 8191 gives slot 1.
constexpr uint64_t ringMask = VisualTap::ringSize - 1;
static_assert ((VisualTap::ringSize & ringMask) == 0, "the ring size must be a power of two");

constexpr float twoPi = 6.28318530717958647692f;

// A bin number, kept within int range for any bin width.
int binIndex (float bin)
{
    // Clamping comes before the cast because converting a float outside int range is undefined.
    // The results -1 and numBins are not valid bins, so callers must bound them.
    return (int) std::clamp (bin, -1.0f, (float) VisualAnalyser::numBins);
}

// First and last bin of a band from f1 to f2 Hz.
std::pair<int, int> bandBins (float f1, float f2, float binWidth)
{
    // Starts at bin 1 to leave out DC. At 48 kHz a bin is 23.4375 Hz wide, so 30 to 150 Hz covers
    // bins 1 to 7.
    const int first = std::max (1, binIndex (std::floor (f1 / binWidth)));
    const int last = std::min (std::max (first, binIndex (std::ceil (f2 / binWidth))), VisualAnalyser::numBins - 1);
    return { first, last };
}

// Display input: a host can feed anything through on bypass.
float displayable (float x)
{
    return std::isfinite (x) ? std::clamp (x, -1000.0f, 1000.0f) : 0.0f;
}

float bandMean (const std::vector<float>& magnitudes, float f1, float f2, float binWidth)
{
    const auto [first, last] = bandBins (f1, f2, binWidth);
    float sum = 0.0f;
    for (int b = first; b <= last; ++b)
        sum += magnitudes[(size_t) b];
    return sum / (float) (last - first + 1);
}
} // namespace

//==============================================================================
VisualTap::VisualTap()
{
    for (auto& sample : ring)
        sample.store (0.0f, std::memory_order_relaxed);
}

void VisualTap::push (const float* const* channels, int numChannels, int numSamples)
{
    if (channels == nullptr || numChannels < 1 || numSamples < 1)
        return;

    const float scale = 1.0f / (float) numChannels;
    const uint64_t start = written.load (std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            sum += channels[c][i];
        ring[(start + (uint64_t) i) & ringMask].store (sum * scale, std::memory_order_relaxed);
    }

    // Must follow the sample stores: the release pairs with the readers' acquire, so whoever sees
    // the new count also sees the samples behind it.
    written.store (start + (uint64_t) numSamples, std::memory_order_release);
}

float VisualTap::sampleAt (int64_t position) const
{
    // Without this test a negative position would wrap to a real slot, -1 to slot 8191, and return
    // a later sample.
    if (position < 0)
        return 0.0f;
    return ring[(uint64_t) position & ringMask].load (std::memory_order_relaxed);
}

void VisualTap::read (float* destination, int n) const
{
    if (destination == nullptr || n < 1)
        return;

    // When n exceeds ringSize, the rest of destination is left untouched.
    const int count = std::min (n, ringSize);
    const auto end = (int64_t) written.load (std::memory_order_acquire);

    for (int k = 0; k < count; ++k)
        destination[k] = sampleAt (end - count + k);
}

//==============================================================================
VisualAnalyser::VisualAnalyser()
    : input ((size_t) windowSize, 0.0f),
      window ((size_t) windowSize, 0.0f),
      bins ((size_t) windowSize),
      magnitudes ((size_t) numBins, 0.0f)
{
    for (int i = 0; i < windowSize; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (twoPi * (float) i / (float) (windowSize - 1));
}

void VisualAnalyser::smooth (float& value, float target, float dt, float rise, float fall)
{
    const float rate = value < target ? rise : fall;
    // The exponential makes the result independent of frame rate: with a fixed target, two steps
    // of dt/2 land where one of dt does.
    value += (1.0f - std::exp (-dt * rate)) * (target - value);
}

const VisualAnalyser::Output& VisualAnalyser::update (const VisualTap& tap, float dt)
{
    // NaN counts as 0.
    const float c = dt > 0.0f ? std::min (dt, 0.25f) : 0.0f;

    const uint64_t written = tap.written.load (std::memory_order_acquire);
    bool silent = false;

    // An unchanged count may just mean that no block arrived between two frames. Only after 0.1 s
    // of this is the input zeroed, so the levels fall instead of freezing on the last window.
    if (written == lastWritten)
    {
        stalledFor += c;
        silent = stalledFor > 0.1f;
    }
    else
    {
        stalledFor = 0.0f;
        lastWritten = written;
    }

    if (silent)
        std::fill (input.begin(), input.end(), 0.0f);
    else
        for (int i = 0; i < windowSize; ++i)
            input[(size_t) i] = displayable (tap.sampleAt ((int64_t) written - windowSize + i));

    double sumSquares = 0.0;
    float windowSum = 0.0f;

    for (size_t i = 0; i < (size_t) windowSize; ++i)
    {
        bins[i] = { input[i] * window[i], 0.0f };
        sumSquares += (double) input[i] * (double) input[i];
        windowSum += window[i];
    }

    fft (bins);

    // The share of the old magnitude kept is 0.55 per 1/60 s, so a 1/30 s step keeps 0.3025.
    const float keep = std::pow (0.55f, 60.0f * c);

    for (size_t j = 0; j < (size_t) numBins; ++j)
    {
        const float amplitude = 2.0f * std::abs (bins[j]) / windowSum;
        // Maps -90 dB to 0 and -20 dB to 1; an amplitude of 0.001 (-60 dB) gives about 0.43. The
        // small offset keeps the logarithm finite at zero.
        const float level = std::clamp ((20.0f * std::log10 (amplitude + 1.0e-9f) + 90.0f) / 70.0f, 0.0f, 1.0f);
        magnitudes[j] = magnitudes[j] * keep + level * (1.0f - keep);
    }

    const double rate = tap.sampleRate.load (std::memory_order_relaxed);
    const float binWidth = (float) (rate > 0.0 && std::isfinite (rate) ? rate : 48000.0) * (1.0f / (float) windowSize);

    const float low = std::min (bandMean (magnitudes, 30.0f, 150.0f, binWidth) * 1.15f, 1.0f);
    const float mid = std::min (bandMean (magnitudes, 150.0f, 2000.0f, binWidth) * 1.3f, 1.0f);
    const float high = std::min (bandMean (magnitudes, 2000.0f, 12000.0f, binWidth) * 1.6f, 1.0f);
    const float level = std::min ((float) std::sqrt (sumSquares / (double) windowSize) * 3.2f, 1.0f);

    const float delta = low - kickFollower;
    kickFollower += std::min (5.0f * c, 1.0f) * delta;
    kickHold -= c;

    // A kick needs the low band to jump above its slow follower while the signal is audible. The
    // hold spaces kicks at least 0.14 s apart.
    if (delta > 0.06f && kickHold <= 0.0f && level > 0.02f)
    {
        output.kick = 1.0f;
        kickHold = 0.14f;
    }

    smooth (output.low, low, c, 20.0f, 6.0f);
    smooth (output.mid, mid, c, 14.0f, 5.0f);
    smooth (output.high, high, c, 20.0f, 8.0f);
    smooth (output.level, level, c, 14.0f, 4.0f);

    output.kick *= std::exp (-6.5f * c);

    const float hold = std::pow (0.86f, 60.0f * c);

    for (int b = 0; b < numSpecBands; ++b)
    {
        // Edges are spaced evenly in pitch from 40 Hz to 16 kHz, each about 1.098 times the one
        // before. At 48 kHz band 0 ends near 43.9 Hz and reads bins 1 and 2, so narrow low bands
        // share bins.
        const float lower = 40.0f * std::pow (400.0f, (float) b / (float) numSpecBands);
        const float upper = 40.0f * std::pow (400.0f, (float) (b + 1) / (float) numSpecBands);
        const int first = binIndex (std::floor (lower / binWidth));
        const int last = std::max (first, binIndex (std::ceil (upper / binWidth)));

        float peak = 0.0f;
        // Bands above half the sample rate find no bins, keep a peak of 0 and just decay.
        for (int j = std::max (first, 0); j <= last && j < numBins; ++j)
            peak = std::max (peak, magnitudes[(size_t) j]);

        auto& value = output.spec[(size_t) b];
        value = std::max (value * hold, peak);
    }

    return output;
}

} // namespace tonquill
