#pragma once

#include "Fft.h"
#include "RealtimeSafe.h"

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <vector>

namespace tonquill
{

// A lock-free ring holding a mono copy of the processed output for the
// background visuals. One writer (the audio thread), any number of readers.
class VisualTap
{
public:
    static constexpr int ringSize = 8192;

    VisualTap();

    VisualTap (const VisualTap&) = delete;
    VisualTap& operator= (const VisualTap&) = delete;

    // Audio thread: stores the mean of the channels.
    void push (const float* const* channels, int numChannels, int numSamples) TONQUILL_NONBLOCKING;

    // Copies the latest min(n, ringSize) samples, oldest first; positions
    // before the first sample ever pushed read as 0.
    void read (float* destination, int n) const;

    // Stream sample at an absolute position; 0 before the stream start.
    float sampleAt (int64_t position) const;

    // Samples ever pushed: stored with release ordering after each block.
    std::atomic<uint64_t> written { 0 };

    // Set by the processor when it is prepared.
    std::atomic<double> sampleRate { 48000.0 };

private:
    std::array<std::atomic<float>, ringSize> ring;
};

// Turns the latest tap samples into smoothed, normalised values for the
// background. Message thread only.
class VisualAnalyser
{
public:
    static constexpr int windowSize = 2048;
    static constexpr int numBins = windowSize / 2;
    static constexpr int numSpecBands = 64;

    // Every value lies within [0, 1].
    struct Output
    {
        float low = 0.0f;
        float mid = 0.0f;
        float high = 0.0f;
        float level = 0.0f;
        float kick = 0.0f;
        std::array<float, numSpecBands> spec {};
    };

    VisualAnalyser();

    // dt: seconds since the previous update.
    const Output& update (const VisualTap& tap, float dt);

    // One-pole step toward target at the rate `rise` (value below target)
    // or `fall` per second.
    static void smooth (float& value, float target, float dt, float rise, float fall);

private:
    std::vector<float> input;
    std::vector<float> window;
    std::vector<std::complex<float>> bins;
    std::vector<float> magnitudes;
    Output output;
    uint64_t lastWritten = 0;
    float stalledFor = 0.0f;
    float kickFollower = 0.0f;
    float kickHold = 0.0f;
};

} // namespace tonquill
