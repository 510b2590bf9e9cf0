#pragma once

#include "RealtimeSafe.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tonquill
{

// The last few seconds of the dry input, reduced to about 48 kHz. push() runs on the audio
// thread without locks or allocation; prepare() and snapshot() run elsewhere.
class AudioCapture
{
public:
    AudioCapture() = default;
    AudioCapture (const AudioCapture&) = delete;
    AudioCapture& operator= (const AudioCapture&) = delete;

    // Resizes the rings when needed and starts the capture afresh. Must not overlap push().
    void prepare (double sampleRate, double seconds);

    // Appends count input samples; a null right channel repeats the left one.
    void push (const float* left, const float* right, int count) noexcept TONQUILL_NONBLOCKING;

    // Copies the captured audio, oldest first, and returns the capture rate.
    double snapshot (std::vector<float>& outLeft, std::vector<float>& outRight) const;

private:
    using Ring = std::vector<std::atomic<float>>;
    static_assert (std::atomic<float>::is_always_lock_free, "ring elements must be lock-free");
    static_assert (std::atomic<std::int64_t>::is_always_lock_free, "the write counter must be lock-free");

    mutable std::mutex mutex;
    Ring left, right;
    std::atomic<std::int64_t> written { 0 };
    int decimation = 1;
    int pending = 0;
    float sumLeft = 0.0f;
    float sumRight = 0.0f;
    double rate = 48000.0;
};

struct AudioProfile
{
    bool hasAudio = false;
    double seconds = 0.0;
    double peakDbfs = -200.0;
    double lufs = -200.0;
    double crestDb = 0.0;
    double correlation = 1.0;
    double widthPercent = 0.0;
    double bandPercent[5] = { 0.0, 0.0, 0.0, 0.0, 0.0 };
    double centroidHz = 0.0;
    std::string keyName; // empty when no key is clear
    double match = 0.0;
};

// Measures loudness, peak, stereo image, bands, spectral centre and key of the active parts.
AudioProfile analyseAudio (const std::vector<float>& left, const std::vector<float>& right, double rate);

// Prompt lines, each "- ..." ending with a line feed.
std::string describeAudio (const AudioProfile& profile, double windowSeconds);

} // namespace tonquill
