#pragma once

#include "ArithmeticTrap.h"
#include "EffectInstance.h"
#include "RealtimeSafe.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace tonquill
{

// Plays the current effect on the audio thread and replaces it without locks
// or allocation. A new effect arrives through a one-slot atomic mailbox and
// is crossfaded in over 50 ms; the replaced one is parked in one of 32 atomic
// cells until the message thread deletes it. Bypass ramps over 10 ms, output
// peaks are limited to 0.98, and an effect that produces non-finite or huge
// samples, or divides an integer by zero (also in its init, when prepared), is muted to dry for
// good and counted.
class LiveEngine
{
public:
    static constexpr int numKnobs = 8;
    static constexpr int numRetiredCells = 32;

    using Knobs = std::array<float, numKnobs>;

    // An effect as the engine holds it; an empty instance plays dry.
    struct Slot
    {
        std::unique_ptr<EffectInstance> instance;
        bool faulted = false;
    };

    LiveEngine();
    ~LiveEngine();

    LiveEngine (const LiveEngine&) = delete;
    LiveEngine& operator= (const LiveEngine&) = delete;

    // While the host is not processing. Promotes a handed-over effect at once
    // and re-initialises the playing one at the new rate.
    void prepare (double newSampleRate, int maxBlock);

    // Hands an effect (or an empty owner, to clear) to the audio thread. A
    // hand-over not yet taken is replaced: only the newest one plays.
    void submit (std::unique_ptr<EffectInstance> instance);

    // Message thread. Deletes retired effects if the compile lock is free
    // right now; never waits for it. False when retired effects are still
    // waiting because a compile holds the lock: call again on the next tick.
    bool collectGarbage();

    // Audio thread. Processes the first two channels in place (a single
    // channel feeds both effect inputs); knobs are normalised positions;
    // host is the transport at the block's first sample.
    void process (float* const* channels, int numChannels, int numSamples,
                  const Knobs& knobs, bool bypass, const HostState& host) TONQUILL_NONBLOCKING;

    // Effects muted for producing unsafe samples (or dividing by zero) since construction. A broken
    // instance (its init divided by zero) is counted when it would first have played.
    std::atomic<int> faultCount { 0 };

private:
    void processChunk (float* left, float* right, int n, const Knobs& knobs, bool bypass,
                       const HostState& host) TONQUILL_NONBLOCKING;
    void render (Slot* slot, float* inLeft, float* inRight, float* outLeft, float* outRight, int n,
                 const Knobs* knobs, const HostState& host) TONQUILL_NONBLOCKING;
    bool computeTrapped (EffectInstance& instance, float** inputs, float** outputs, int n) TONQUILL_NONBLOCKING;
    void writeOutput (float* left, float* right, int n, bool wetIsEffect, float target) TONQUILL_NONBLOCKING;
    bool retire (Slot* slot) TONQUILL_NONBLOCKING;

    // Off the audio thread: parks a slot for the next collection, or deletes
    // it at once when every cell is taken.
    void dispose (Slot* slot);

    double sampleRate = 48000.0;
    int maxChunk = 0;
    int fadeLength = 1;
    int fadePos = 0;
    float mix = 1.0f;
    float mixStep = 0.01f;
    float limiterGain = 1.0f;
    float limiterRelease = 0.001f;

    Slot* active = nullptr;   // owned; audio thread (and prepare) only
    Slot* incoming = nullptr; // owned; audio thread (and prepare) only
    std::atomic<Slot*> pending { nullptr };
    std::array<std::atomic<Slot*>, numRetiredCells> graveyard;
    ArithmeticTrap* trap = nullptr;   // claimed by the audio thread, released on destruction

    std::vector<float> dryLeft, dryRight, wetLeft, wetRight, incomingLeft, incomingRight, monoRight;
};

} // namespace tonquill
