#include "LiveEngine.h"

#include <faust/dsp/dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace tonquill
{

namespace
{
constexpr float limiterCeiling = 0.98f;
constexpr float faultLimit = 1000.0f;

bool isWorking (const LiveEngine::Slot* slot)
{
    return slot != nullptr && slot->instance != nullptr && ! slot->faulted;
}

void copySamples (float* destination, const float* source, int n) TONQUILL_NONBLOCKING;
void copySamples (float* destination, const float* source, int n)
{
    std::memcpy (destination, source, sizeof (float) * (size_t) n);
}

// True when any sample is NaN, infinite or beyond the fault limit.
bool hasUnsafeSample (const float* left, const float* right, int n) TONQUILL_NONBLOCKING;
bool hasUnsafeSample (const float* left, const float* right, int n)
{
    // Branch-free, so the scan vectorises; NaN fails every comparison.
    int unsafe = 0;
    for (int i = 0; i < n; ++i)
        unsafe |= static_cast<int> (! (std::fabs (left[i]) <= faultLimit))
                | static_cast<int> (! (std::fabs (right[i]) <= faultLimit));
    return unsafe != 0;
}
} // namespace

LiveEngine::LiveEngine()
{
    for (auto& cell : graveyard)
        cell.store (nullptr, std::memory_order_relaxed);
}

LiveEngine::~LiveEngine()
{
    if (trap != nullptr)
        trap->release();

    for (auto& cell : graveyard)
        delete cell.exchange (nullptr, std::memory_order_acquire);

    delete active;
    delete incoming;
    delete pending.exchange (nullptr, std::memory_order_acquire);
}

void LiveEngine::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    maxChunk = maxBlock < 2 ? 1 : maxBlock;

    fadeLength = (int) (0.05 * sampleRate);
    if (fadeLength < 2)
        fadeLength = 1;

    mixStep = 1.0f / std::max ((float) (0.01 * sampleRate), 1.0f);
    limiterRelease = 1.0f - std::exp (-1.0f / (float) (0.1 * sampleRate));
    limiterGain = 1.0f;

    for (auto* buffer : { &dryLeft, &dryRight, &wetLeft, &wetRight, &incomingLeft, &incomingRight, &monoRight })
        buffer->assign ((size_t) maxChunk, 0.0f);

    // Promote whatever was handed over, without a fade.
    if (Slot* taken = pending.exchange (nullptr, std::memory_order_acq_rel))
    {
        dispose (incoming);
        incoming = taken;
    }

    if (incoming != nullptr)
    {
        dispose (active);
        active = incoming;
        incoming = nullptr;
    }

    fadePos = 0;

    if (active != nullptr && active->instance != nullptr)
        active->instance->prepare (sampleRate);
}

void LiveEngine::submit (std::unique_ptr<EffectInstance> instance)
{
    ArithmeticTrap::install();
    auto* slot = new Slot { std::move (instance), false };
    dispose (pending.exchange (slot, std::memory_order_acq_rel));
}

void LiveEngine::dispose (Slot* slot)
{
    if (! retire (slot))
        delete slot;
}

bool LiveEngine::retire (Slot* slot)
{
    if (slot == nullptr)
        return true;

    for (auto& cell : graveyard)
    {
        Slot* expected = nullptr;
        if (cell.compare_exchange_strong (expected, slot, std::memory_order_release, std::memory_order_relaxed))
            return true;
    }

    return false;
}

bool LiveEngine::collectGarbage()
{
    const bool anyRetired = std::any_of (graveyard.begin(), graveyard.end(),
                                         [] (const auto& cell) { return cell.load (std::memory_order_relaxed) != nullptr; });
    if (! anyRetired)
        return true;

    // Deleting an instance takes the compile lock; a compile may hold it for
    // seconds, so try now and leave the rest for the next call.
    std::unique_lock<std::recursive_mutex> lock (faustLock(), std::try_to_lock);
    if (! lock.owns_lock())
        return false;

    for (auto& cell : graveyard)
        delete cell.exchange (nullptr, std::memory_order_acquire);

    return true;
}

void LiveEngine::process (float* const* channels, int numChannels, int numSamples,
                          const Knobs& knobs, bool bypass, const HostState& host)
{
    if (numChannels <= 0 || numSamples <= 0 || maxChunk == 0 || channels == nullptr)
        return;

    for (int offset = 0; offset < numSamples; offset += maxChunk)
    {
        const int n = std::min (maxChunk, numSamples - offset);
        const HostState chunkHost = offset == 0 ? host : host.advancedBy (offset, sampleRate);

        if (numChannels == 1)
        {
            copySamples (monoRight.data(), channels[0] + offset, n);
            processChunk (channels[0] + offset, monoRight.data(), n, knobs, bypass, chunkHost);
        }
        else
        {
            processChunk (channels[0] + offset, channels[1] + offset, n, knobs, bypass, chunkHost);
        }
    }
}

void LiveEngine::processChunk (float* left, float* right, int n, const Knobs& knobs, bool bypass,
                               const HostState& host)
{
    copySamples (dryLeft.data(), left, n);
    copySamples (dryRight.data(), right, n);

    if (incoming == nullptr && pending.load (std::memory_order_relaxed) != nullptr)
    {
        incoming = pending.exchange (nullptr, std::memory_order_acq_rel);
        fadePos = 0;
    }

    // While an effect fades in, the old one keeps its last control values.
    render (active, dryLeft.data(), dryRight.data(), wetLeft.data(), wetRight.data(), n,
            incoming == nullptr ? &knobs : nullptr, host);

    if (incoming != nullptr)
    {
        render (incoming, dryLeft.data(), dryRight.data(), incomingLeft.data(), incomingRight.data(), n,
                &knobs, host);

        const float length = (float) fadeLength;
        for (int i = 0; i < n; ++i)
        {
            const float t = std::min ((float) (fadePos + i) / length, 1.0f);
            wetLeft[(size_t) i] += (incomingLeft[(size_t) i] - wetLeft[(size_t) i]) * t;
            wetRight[(size_t) i] += (incomingRight[(size_t) i] - wetRight[(size_t) i]) * t;
        }

        // Saturates: with every retired cell taken the fade waits at its end.
        fadePos = std::min (fadePos + n, fadeLength);
    }

    // Decided before the swap below: this chunk's wet signal still holds the
    // tail of the fade even when the new effect is empty or has faulted.
    const bool wetIsEffect = isWorking (active) || incoming != nullptr;

    if (incoming != nullptr && fadePos >= fadeLength && retire (active))
    {
        active = incoming;
        incoming = nullptr;
        fadePos = 0;
    }

    writeOutput (left, right, n, wetIsEffect, bypass ? 0.0f : 1.0f);
}

void LiveEngine::writeOutput (float* left, float* right, int n, bool wetIsEffect, float target)
{
    // Steady states first, in loops that vectorise; they give exactly what
    // the general loop below would.
    if (mix == target)
    {
        if (! wetIsEffect || mix <= 0.0f)
        {
            copySamples (left, dryLeft.data(), n);
            copySamples (right, dryRight.data(), n);
            limiterGain = 1.0f;
            return;
        }

        // Below the ceiling the gain only recovers; once recovery no longer
        // moves it (at 1, or where the step rounds away) it is constant.
        const float gain = limiterGain;
        if (gain + (1.0f - gain) * limiterRelease == gain)
        {
            const float m = mix;
            int over = 0;
            for (int i = 0; i < n; ++i)
            {
                const float dl = dryLeft[(size_t) i];
                const float dr = dryRight[(size_t) i];
                const float outLeft = dl + (wetLeft[(size_t) i] - dl) * m;
                const float outRight = dr + (wetRight[(size_t) i] - dr) * m;
                over |= static_cast<int> (std::fabs (outLeft) > limiterCeiling)
                      | static_cast<int> (std::fabs (outRight) > limiterCeiling);
                left[i] = outLeft * gain;
                right[i] = outRight * gain;
            }

            if (over == 0)
                return;
        }
    }

    float m = mix;
    float gain = limiterGain;

    for (int i = 0; i < n; ++i)
    {
        if (target > m)
            m = std::min (m + mixStep, target);
        else if (target < m)
            m = std::max (m - mixStep, target);

        const float dl = dryLeft[(size_t) i];
        const float dr = dryRight[(size_t) i];
        float outLeft = dl;
        float outRight = dr;

        if (wetIsEffect && m > 0.0f)
        {
            outLeft = dl + (wetLeft[(size_t) i] - dl) * m;
            outRight = dr + (wetRight[(size_t) i] - dr) * m;

            const float peak = std::max (std::fabs (outLeft), std::fabs (outRight));
            const float gainTarget = peak > limiterCeiling ? limiterCeiling / peak : 1.0f;

            if (gain > gainTarget)
                gain = gainTarget;
            else
                gain += (1.0f - gain) * limiterRelease;

            outLeft *= gain;
            outRight *= gain;
        }
        else
        {
            gain = 1.0f;
        }

        left[i] = outLeft;
        right[i] = outRight;
    }

    mix = m;
    limiterGain = gain;
}

void LiveEngine::render (Slot* slot, float* inLeft, float* inRight, float* outLeft, float* outRight, int n,
                         const Knobs* knobs, const HostState& host)
{
    if (! isWorking (slot))
    {
        copySamples (outLeft, inLeft, n);
        copySamples (outRight, inRight, n);
        return;
    }

    auto& instance = *slot->instance;

    // A broken instance (its init divided by zero) faults without running.
    if (! instance.broken)
    {
        if (knobs != nullptr)
            for (size_t i = 0; i < knobs->size(); ++i)
                instance.setNormalised (i, (*knobs)[i]);

        instance.setHost (host);

        float* inputs[] = { inLeft, inRight };
        float* outputs[] = { outLeft, outRight };

        if (computeTrapped (instance, inputs, outputs, n) && ! hasUnsafeSample (outLeft, outRight, n))
            return;
    }

    slot->faulted = true;
    faultCount.fetch_add (1, std::memory_order_relaxed);
    copySamples (outLeft, inLeft, n);
    copySamples (outRight, inRight, n);
}

// The effect's compute with integer-division traps caught: false when one jumped out of it.
// The jump abandons the effect's state half-way; the caller faults the effect, so it is never
// computed again, only deleted later on the message thread. The dsp is called directly so that
// no function marked real-time is left without returning (the real-time sanitizer counts them).
// Without a free trap the effect runs unguarded.
bool LiveEngine::computeTrapped (EffectInstance& instance, float** inputs, float** outputs, int n)
{
    if (trap == nullptr)
        trap = ArithmeticTrap::claim();

    if (trap != nullptr)
        trap->follow();

    return ArithmeticTrap::run (trap, [&] { instance.dsp->compute (n, inputs, outputs); });
}

} // namespace tonquill
