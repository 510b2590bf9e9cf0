/*
 * Times pushing one stereo block into the capture and, separately, analysing and describing six
 * seconds of stereo audio, both on sine tones made before the timed loop.
 */
#include "AudioCapture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<float> tone (std::size_t n, double freq, double rate)
{
    std::vector<float> out (n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<float> (0.3 * std::sin (2.0 * 3.14159265358979323846 * freq * static_cast<double> (i) / rate));
    return out;
}
} // namespace

// Audio-thread cost of one host block.
static void BM_CapturePush512At96k (benchmark::State& state)
{
    tonquill::AudioCapture capture;
    // Prepared once outside the loop, so only push is timed.
    capture.prepare (96000.0, 6.0);
    const auto left = tone (512, 440.0, 96000.0), right = tone (512, 660.0, 96000.0);
    for (auto _ : state)
        capture.push (left.data(), right.data(), 512);
    // An item is one stereo frame, not one sample per channel.
    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (BM_CapturePush512At96k);

// Composing a prompt: a full six-second ring, measured and described.
static void BM_AnalyseSixSeconds (benchmark::State& state)
{
    // 288000 samples at 48000 Hz make the 6.0 seconds passed below.
    const auto left = tone (288000, 220.0, 48000.0), right = tone (288000, 330.0, 48000.0);
    for (auto _ : state)
        benchmark::DoNotOptimize (tonquill::describeAudio (tonquill::analyseAudio (left, right, 48000.0), 6.0));
}
BENCHMARK (BM_AnalyseSixSeconds)->Unit (benchmark::kMillisecond);
