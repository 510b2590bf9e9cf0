#include "LiveEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

using tonquill::Backend;
using tonquill::CompiledEffect;
using tonquill::EffectInstance;
using tonquill::HostState;
using tonquill::LiveEngine;

namespace
{
constexpr double rate = 48000.0;
constexpr int fade = 2400;   // 50 ms
constexpr int ramp = 480;    // 10 ms

const LiveEngine::Knobs centred { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };

struct Stereo
{
    std::vector<float> left, right;

    Stereo (size_t length, float l, float r) : left (length, l), right (length, r) {}
};

// One compiled effect; make as many instances of it as needed.
struct Effect
{
    explicit Effect (const std::string& source, Backend backend = Backend::Compiled)
    {
        auto built = tonquill::test::build (source, backend, rate);
        EXPECT_TRUE (built) << built.error;
        compiled = built.compiled.effect;
        first = std::move (built.instance);
    }

    std::unique_ptr<EffectInstance> instance()
    {
        if (first != nullptr)
            return std::move (first);
        std::string error;
        auto made = compiled->createInstance (rate, error);
        EXPECT_NE (made, nullptr) << error;
        return made;
    }

    // Instances of this effect still alive anywhere.
    long alive() const { return compiled.use_count() - 1 - (first != nullptr ? 1 : 0); }

    std::shared_ptr<const CompiledEffect> compiled;
    std::unique_ptr<EffectInstance> first;
};

// Runs a stereo signal through the engine in host blocks; the result replaces the input.
void run (LiveEngine& engine, Stereo& signal, int blockSize, bool bypass = false,
          const HostState& host = {}, const LiveEngine::Knobs& knobs = centred)
{
    const int length = (int) signal.left.size();
    for (int start = 0; start < length; start += blockSize)
    {
        float* channels[] = { signal.left.data() + start, signal.right.data() + start };
        engine.process (channels, 2, std::min (blockSize, length - start), knobs, bypass, host);
    }
}

Stereo runConstant (LiveEngine& engine, size_t length, float value, int blockSize = 512, bool bypass = false)
{
    Stereo signal (length, value, value);
    run (engine, signal, blockSize, bypass);
    return signal;
}

float fadeAt (int i)
{
    return std::min ((float) i / (float) fade, 1.0f);
}

// The engine's crossfade of two constant outputs at sample i of the fade.
float crossfade (float from, float to, int i)
{
    return from + (to - from) * fadeAt (i);
}

// A channel that crossfades from one constant output to another from its first sample on.
void expectCrossfade (const std::vector<float>& channel, float from, float to)
{
    for (size_t i = 0; i < channel.size(); ++i)
        ASSERT_NEAR (channel[i], crossfade (from, to, (int) i), 1.0e-6f) << i;
}
} // namespace

//==============================================================================
TEST (LiveEngine, PassesAudioThroughBeforePrepare)
{
    LiveEngine engine;
    Effect gain ("process = *(2), *(3);");
    engine.submit (gain.instance());

    const auto out = runConstant (engine, 1000, 0.1f);
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_EQ (out.left[i], 0.1f);
        ASSERT_EQ (out.right[i], 0.1f);
    }
}

TEST (LiveEngine, PrepareStartsAHandedOverEffectWithoutAFade)
{
    LiveEngine engine;
    Effect gain ("process = *(2), *(3);");
    engine.submit (gain.instance());
    engine.prepare (rate, 512);

    const auto out = runConstant (engine, 600, 0.1f);
    EXPECT_FLOAT_EQ (out.left[0], 0.2f);
    EXPECT_FLOAT_EQ (out.right[0], 0.3f);
    EXPECT_FLOAT_EQ (out.left[599], 0.2f);
    EXPECT_FLOAT_EQ (out.right[599], 0.3f);
}

TEST (LiveEngine, EmptyBlocksAndChannelsChangeNothing)
{
    LiveEngine engine;
    Effect gain ("process = *(2), *(3);");
    engine.submit (gain.instance());
    engine.prepare (rate, 512);

    Stereo signal (16, 0.1f, 0.1f);
    float* channels[] = { signal.left.data(), signal.right.data() };
    engine.process (channels, 2, 0, centred, false, {});
    engine.process (channels, 0, 16, centred, false, {});
    engine.process (channels, -1, 16, centred, false, {});
    engine.process (nullptr, 2, 16, centred, false, {});

    for (size_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ (signal.left[i], 0.1f);
        EXPECT_EQ (signal.right[i], 0.1f);
    }
}

TEST (LiveEngine, CrossfadesLinearlyOver50Ms)
{
    for (const int block : { 512, 100, 4096 })
    {
        SCOPED_TRACE (block);
        LiveEngine engine;
        Effect from ("process = *(2), *(3);");
        Effect to ("process = *(4), *(5);");
        engine.submit (from.instance());
        engine.prepare (rate, 512);
        runConstant (engine, 512, 0.1f, block);

        engine.submit (to.instance());
        const auto out = runConstant (engine, fade + 600, 0.1f, block);

        // The first sample is the old effect alone; t reaches 1 after 2400.
        expectCrossfade (out.left, 0.2f, 0.4f);
        expectCrossfade (out.right, 0.3f, 0.5f);
        EXPECT_EQ (out.left[0], 0.2f);
        EXPECT_NEAR (out.left[1200], 0.3f, 1.0e-6f);
        EXPECT_EQ (from.alive(), 1) << "the old effect waits for collection";
        EXPECT_TRUE (engine.collectGarbage());
        EXPECT_EQ (from.alive(), 0);
    }
}

TEST (LiveEngine, ASubmissionDuringAFadeWaitsForItsEnd)
{
    LiveEngine engine;
    Effect a ("process = *(2), *(2);");
    Effect b ("process = *(4), *(4);");
    Effect c ("process = *(8), *(8);");
    engine.submit (a.instance());
    engine.prepare (rate, 512);

    engine.submit (b.instance());
    auto out = runConstant (engine, 1024, 0.1f);   // B is half-way in
    engine.submit (c.instance());
    const auto rest = runConstant (engine, 6000, 0.1f);
    out.left.insert (out.left.end(), rest.left.begin(), rest.left.end());

    // B's fade ends inside the fifth chunk; C is taken at the next one.
    for (int i = 0; i < 2560; ++i)
        ASSERT_NEAR (out.left[(size_t) i], crossfade (0.2f, 0.4f, i), 1.0e-6f) << i;
    for (int i = 2560; i < 7024; ++i)
        ASSERT_NEAR (out.left[(size_t) i], crossfade (0.4f, 0.8f, i - 2560), 1.0e-6f) << i;
}

TEST (LiveEngine, OnlyTheLastOfTwoQuickSubmissionsPlays)
{
    LiveEngine engine;
    Effect first ("process = *(2), *(2);");
    Effect second ("process = *(4), *(4);");
    engine.prepare (rate, 512);

    engine.submit (first.instance());
    engine.submit (second.instance());
    EXPECT_TRUE (engine.collectGarbage());
    EXPECT_EQ (first.alive(), 0);

    // From dry straight to the second effect.
    expectCrossfade (runConstant (engine, 3000, 0.1f).left, 0.1f, 0.4f);
}

TEST (LiveEngine, ClearingFadesToDryWithoutAJump)
{
    LiveEngine engine;
    Effect gain ("process = *(2), *(3);");
    engine.submit (gain.instance());
    engine.prepare (rate, 512);
    runConstant (engine, 512, 0.1f);

    engine.submit (nullptr);
    const auto out = runConstant (engine, 4000, 0.1f);

    // The fade ends inside a chunk: its last samples still fade.
    expectCrossfade (out.left, 0.2f, 0.1f);
    expectCrossfade (out.right, 0.3f, 0.1f);
    EXPECT_EQ (out.left[3999], 0.1f);

    EXPECT_TRUE (engine.collectGarbage());
    EXPECT_EQ (gain.alive(), 0);
}

TEST (LiveEngine, BypassRampsToDryIn10MsAndBack)
{
    LiveEngine engine;
    Effect gain ("process = *(2), *(3);");
    engine.submit (gain.instance());
    engine.prepare (rate, 256);

    Stereo on (1000, 0.1f, 0.1f);
    run (engine, on, 256, true);

    float mix = 1.0f;
    for (int i = 0; i < ramp; ++i)
    {
        mix = std::max (mix - 1.0f / 480.0f, 0.0f);
        ASSERT_NEAR (on.left[(size_t) i], 0.1f + 0.1f * mix, 1.0e-6f) << i;
        ASSERT_NEAR (on.right[(size_t) i], 0.1f + 0.2f * mix, 1.0e-6f) << i;
    }
    for (int i = ramp; i < 1000; ++i)
    {
        ASSERT_EQ (on.left[(size_t) i], 0.1f) << i;
        ASSERT_EQ (on.right[(size_t) i], 0.1f) << i;
    }

    // Bypassed audio beyond the limiter's ceiling passes untouched.
    const auto loud = runConstant (engine, 512, 1.5f, 256, true);
    for (float sample : loud.right)
        ASSERT_EQ (sample, 1.5f);

    auto off = runConstant (engine, 1000, 0.1f, 256, false);
    for (int i = 0; i < ramp; ++i)
        ASSERT_NEAR (off.left[(size_t) i], 0.1f + 0.1f * std::min ((float) (i + 1) / 480.0f, 1.0f), 1.0e-5f) << i;
    EXPECT_FLOAT_EQ (off.left[999], 0.2f);
}

TEST (LiveEngine, LimitsPeaksTo098AndReleasesIn100Ms)
{
    LiveEngine engine;
    Effect loud ("process = *(19.6), *(5);");
    engine.submit (loud.instance());
    engine.prepare (rate, 512);

    Stereo signal (2000, 0.01f, 0.01f);
    signal.left[0] = signal.right[0] = 0.1f;  // (1.96, 0.5) from the effect
    run (engine, signal, 512);

    EXPECT_FLOAT_EQ (signal.left[0], 0.98f);
    EXPECT_FLOAT_EQ (signal.right[0], 0.25f);

    // Then the gain recovers toward 1 with a 100 ms time constant.
    const float release = 1.0f - std::exp (-1.0f / 4800.0f);
    EXPECT_NEAR (release, 0.000208f, 1.0e-6f);
    float gain = 0.5f;
    for (int i = 1; i < 2000; ++i)
    {
        gain += (1.0f - gain) * release;
        ASSERT_NEAR (signal.left[(size_t) i], 0.196f * gain, 1.0e-6f) << i;
        ASSERT_NEAR (signal.right[(size_t) i], 0.05f * gain, 1.0e-6f) << i;
    }
}

TEST (LiveEngine, AnUnsafeSampleMutesTheEffectForGood)
{
    struct Case
    {
        const char* source;
        float bad;      // the input that makes the effect misbehave
    };

    for (const auto& c : { Case { "process = sqrt, sqrt;", -1.0f },            // NaN
                           Case { "process = 1.0 / _, 1.0 / _;", 0.0f },       // infinity
                           Case { "process = *(2000), *(2000);", 0.6f } })     // 1200
    {
        SCOPED_TRACE (c.source);
        LiveEngine engine;
        Effect effect (c.source);
        engine.submit (effect.instance());
        engine.prepare (rate, 512);

        Stereo signal (3 * 512, 0.25f, 0.25f);
        signal.right[512 + 100] = c.bad;
        const auto dry = signal;
        run (engine, signal, 512);

        EXPECT_NE (signal.left[511], 0.25f) << "the effect plays before the fault";
        for (size_t i = 512; i < signal.left.size(); ++i)
        {
            ASSERT_EQ (signal.left[i], dry.left[i]) << i;
            ASSERT_EQ (signal.right[i], dry.right[i]) << i;
        }
        EXPECT_EQ (engine.faultCount.load(), 1);

        // A muted effect is not asked again, so the count stays.
        Stereo again (512, 0.25f, 0.25f);
        again.left[7] = c.bad;
        run (engine, again, 512);
        EXPECT_EQ (engine.faultCount.load(), 1);
        EXPECT_EQ (again.left[8], 0.25f);
    }
}

TEST (LiveEngine, AFaultedEffectIsReplacedByAFadeFromDry)
{
    LiveEngine engine;
    Effect broken ("process = sqrt, sqrt;");
    Effect gain ("process = *(2), *(3);");
    engine.submit (broken.instance());
    engine.prepare (rate, 512);
    runConstant (engine, 512, -1.0f);
    ASSERT_EQ (engine.faultCount.load(), 1);

    engine.submit (gain.instance());
    expectCrossfade (runConstant (engine, 3000, 0.1f).right, 0.1f, 0.3f);
    EXPECT_EQ (engine.faultCount.load(), 1);
}

TEST (LiveEngine, MonoFeedsBothInputsAndKeepsTheLeftOutput)
{
    LiveEngine engine;
    Effect sumAndDifference ("process = _, _ <: +, -;");
    engine.submit (sumAndDifference.instance());
    engine.prepare (rate, 64);

    std::vector<float> mono (300);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.001f * (float) i;
    const auto dry = mono;

    float* channels[] = { mono.data() };
    engine.process (channels, 1, (int) mono.size(), centred, false, {});

    for (size_t i = 0; i < mono.size(); ++i)
        ASSERT_FLOAT_EQ (mono[i], 2.0f * dry[i]) << i;
}

TEST (LiveEngine, LongHostBlocksRunInPreparedChunksWithTheirOwnPosition)
{
    LiveEngine engine;
    // Both outputs carry the host position (wrapped at 48 quarter notes) / 100.
    Effect position ("b = hslider(\"pos [tql:beat]\", 0, 0, 48, 0.0001) / 100; process = *(0) + b, *(0) + b;");
    engine.submit (position.instance());
    engine.prepare (rate, 64);

    HostState host;
    host.bpm = 150.0;
    host.ppq = 10.0;
    host.playing = true;

    Stereo signal (1000, 0.0f, 0.0f);
    run (engine, signal, 1000, false, host);

    // 1000 = 15 chunks of 64 and one of 40; each sees the block's position
    // advanced by its offset.
    for (int i = 0; i < 1000; ++i)
    {
        const int offset = i - i % 64;
        const float expected = (float) host.advancedBy (offset, rate).ppq / 100.0f;
        ASSERT_NEAR (signal.left[(size_t) i], expected, 1.0e-7f) << i;
    }
    EXPECT_NEAR (signal.left[999], (10.0f + 960.0f * 150.0f / (48000.0f * 60.0f)) / 100.0f, 1.0e-7f);
}

TEST (LiveEngine, KnobsDriveTheEffectAndTheOldOneKeepsItsValuesWhileFading)
{
    LiveEngine engine;
    Effect knob ("process = *(hslider(\"gain\", 0, 0, 1, 0)), *(hslider(\"gain\", 0, 0, 1, 0));");
    engine.submit (knob.instance());
    engine.prepare (rate, 512);

    LiveEngine::Knobs knobs {};
    knobs[0] = 0.5f;
    Stereo signal (512, 0.4f, 0.4f);
    run (engine, signal, 512, false, {}, knobs);
    EXPECT_FLOAT_EQ (signal.left[0], 0.2f);

    // A new instance of the same effect fades in; only it follows the knob.
    engine.submit (knob.instance());
    knobs[0] = 1.0f;
    Stereo fading (512, 0.4f, 0.4f);
    run (engine, fading, 512, false, {}, knobs);
    expectCrossfade (fading.left, 0.2f, 0.4f);
}

TEST (LiveEngine, AFullSetOfRetiredCellsHoldsTheSwapUntilCollected)
{
    LiveEngine engine;
    Effect old ("process = *(2), *(2);");
    Effect next ("process = *(3), *(3);");

    engine.submit (old.instance());
    engine.prepare (rate, 512);
    for (int i = 0; i < LiveEngine::numRetiredCells; ++i)
    {
        engine.submit (old.instance());
        runConstant (engine, 5 * 512, 0.1f);
    }
    EXPECT_EQ (old.alive(), LiveEngine::numRetiredCells + 1);

    // Every cell is taken: the fade completes but the old effect keeps running.
    engine.submit (next.instance());
    auto out = runConstant (engine, 10 * 512, 0.1f);
    expectCrossfade (out.left, 0.2f, 0.3f);
    EXPECT_EQ (old.alive(), LiveEngine::numRetiredCells + 1);

    EXPECT_TRUE (engine.collectGarbage());
    EXPECT_EQ (old.alive(), 1);

    // The next chunk retires it, without a jump.
    out = runConstant (engine, 512, 0.1f);
    for (float sample : out.left)
        ASSERT_FLOAT_EQ (sample, 0.3f);
    EXPECT_TRUE (engine.collectGarbage());
    EXPECT_EQ (old.alive(), 0);
}

TEST (LiveEngine, CollectingNeverWaitsForTheCompileLock)
{
    LiveEngine engine;
    Effect a ("process = *(2), *(2);");
    engine.submit (a.instance());
    engine.prepare (rate, 512);
    engine.submit (a.instance());
    runConstant (engine, 3000, 0.1f);
    ASSERT_EQ (a.alive(), 2);

    std::promise<void> locked, release;
    std::thread compiler ([&]
    {
        std::lock_guard<std::recursive_mutex> lock (tonquill::faustLock());
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();

    EXPECT_FALSE (engine.collectGarbage());
    EXPECT_EQ (a.alive(), 2);

    release.set_value();
    compiler.join();
    EXPECT_TRUE (engine.collectGarbage());
    EXPECT_EQ (a.alive(), 1);
}

TEST (LiveEngine, DestructionDeletesEverythingItHolds)
{
    Effect a ("process = *(2), *(2);");
    {
        LiveEngine engine;
        engine.submit (a.instance());
        engine.prepare (rate, 512);
        engine.submit (a.instance());
        runConstant (engine, 3000, 0.1f);        // one retired, one active
        engine.submit (a.instance());
        runConstant (engine, 512, 0.1f);         // one fading in
        engine.submit (a.instance());            // one pending
        EXPECT_EQ (a.alive(), 4);
    }
    EXPECT_EQ (a.alive(), 0);
}

TEST (LiveEngine, InterpretedEffectsPlayThroughTheSamePath)
{
    LiveEngine engine;
    Effect gain ("process = *(2), *(3);", Backend::Interpreter);
    engine.submit (gain.instance());
    engine.prepare (rate, 512);

    const auto out = runConstant (engine, 1024, 0.1f);
    EXPECT_FLOAT_EQ (out.left[1023], 0.2f);
    EXPECT_FLOAT_EQ (out.right[1023], 0.3f);
}

//==============================================================================
// Faust's % on an integer divisor of 0 raises SIGFPE on both back ends. The
// engine catches it and mutes the effect as any other fault.
namespace
{
// Twice the left input, three times the right, while the knob and the host's
// tempo are above 0; with either at 0 it divides by zero.
const std::string dividing = tonquill::test::withStdfaust (
    "d = min(int(hslider(\"d\", 1, 0, 4, 1)), int(hslider(\"tempo [tql:bpm]\", 120, 0, 300, 0)));\n"
    "process = *(2 + ba.time % d), *(3);");

const LiveEngine::Knobs divisorOne { 0.25f };
const LiveEngine::Knobs divisorZero { 0.0f };

// A signal that is not the same from sample to sample, so dry output is recognised.
Stereo varying (size_t length)
{
    Stereo signal (length, 0.0f, 0.0f);
    for (size_t i = 0; i < length; ++i)
    {
        signal.left[i] = 0.001f * (float) (i % 97);
        signal.right[i] = -0.002f * (float) (i % 89);
    }
    return signal;
}
} // namespace

TEST (LiveEngineTrap, ADivisionByZeroMutesTheEffectForGood)
{
    for (const auto backend : tonquill::test::bothBackends())
    {
        SCOPED_TRACE (tonquill::backendName (backend));
        LiveEngine engine;
        Effect effect (dividing, backend);
        engine.submit (effect.instance());
        engine.prepare (rate, 512);

        // Hosts move an engine between their worker threads from block to block.
        Stereo playing (1024, 0.1f, 0.1f);
        std::thread ([&] { run (engine, playing, 512, false, {}, divisorOne); }).join();
        EXPECT_FLOAT_EQ (playing.left.back(), 0.2f);
        EXPECT_FLOAT_EQ (playing.right.back(), 0.3f);

        // The knob reaches 0 on another thread: dry from that block on, and the
        // effect is not asked again, so the count stays at 1.
        auto signal = varying (4 * 512);
        const auto dry = signal;
        std::thread ([&] { run (engine, signal, 512, false, {}, divisorZero); }).join();
        EXPECT_EQ (signal.left, dry.left);
        EXPECT_EQ (signal.right, dry.right);
        EXPECT_EQ (engine.faultCount.load(), 1);

        // A new effect on the same thread is caught again.
        engine.submit (effect.instance());
        runConstant (engine, 512, 0.1f);
        Stereo second (fade + 512, 0.1f, 0.1f);
        run (engine, second, 512, false, {}, divisorZero);
        EXPECT_EQ (second.left.back(), 0.1f);
        EXPECT_EQ (engine.faultCount.load(), 2);

        // Effects abandoned half-way through their code are deleted as usual.
        engine.submit (nullptr);
        runConstant (engine, fade + 512, 0.1f);
        EXPECT_TRUE (engine.collectGarbage());
        EXPECT_EQ (effect.alive(), 0);
    }
}

TEST (LiveEngineTrap, ATrapDuringACrossfadeMutesOnlyTheEffectThatDivided)
{
    for (const auto backend : tonquill::test::bothBackends())
    {
        SCOPED_TRACE (tonquill::backendName (backend));
        Effect divider (dividing, backend);
        Effect gain ("process = *(4), *(5);", backend);

        // Incoming: it traps on its first block and fades in as the dry signal.
        {
            LiveEngine engine;
            engine.submit (gain.instance());
            engine.prepare (rate, 512);
            engine.submit (divider.instance());
            Stereo out (fade + 600, 0.1f, 0.1f);
            run (engine, out, 512, false, {}, divisorZero);
            expectCrossfade (out.left, 0.4f, 0.1f);
            expectCrossfade (out.right, 0.5f, 0.1f);
            EXPECT_EQ (engine.faultCount.load(), 1);
        }

        // Outgoing: it keeps its knobs while fading out, but the host's tempo
        // drops to 0; the fade then starts from the dry signal.
        {
            LiveEngine engine;
            engine.submit (divider.instance());
            engine.prepare (rate, 512);
            runConstant (engine, 512, 0.1f);
            engine.submit (gain.instance());
            HostState stopped;
            stopped.bpm = 0.0;
            Stereo out (fade + 600, 0.1f, 0.1f);
            run (engine, out, 512, false, stopped, divisorOne);
            expectCrossfade (out.left, 0.1f, 0.4f);
            expectCrossfade (out.right, 0.1f, 0.5f);
            EXPECT_EQ (engine.faultCount.load(), 1);
            EXPECT_TRUE (engine.collectGarbage());
        }
        EXPECT_EQ (divider.alive(), 0);
    }
}

//==============================================================================
// One thread submits and collects while another processes, as the message
// thread and the audio thread do.
TEST (LiveEngineStress, SubmittingAndCollectingWhileProcessing)
{
    constexpr int submissions = 3000;
    const float gains[] = { 2.0f, 3.0f, 4.0f };
    std::vector<Effect> effects;
    effects.reserve (3);
    for (float g : gains)
        effects.emplace_back ("process = *(" + std::to_string (g) + "), *(" + std::to_string (g) + ");");

    LiveEngine engine;
    engine.prepare (rate, 128);

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::vector<float> lastLeft (128);

    std::thread audio ([&]
    {
        std::vector<float> left (128), right (128);
        while (! stop.load (std::memory_order_acquire))
        {
            std::fill (left.begin(), left.end(), 0.1f);
            std::fill (right.begin(), right.end(), 0.1f);
            float* channels[] = { left.data(), right.data() };
            engine.process (channels, 2, 128, centred, false, {});
            lastLeft = left;
            blocks.fetch_add (1, std::memory_order_release);
        }
    });

    int last = 0;
    for (int i = 0; i < submissions; ++i)
    {
        last = i % 3;
        engine.submit (effects[(size_t) last].instance());
        engine.collectGarbage();
        if (i % 64 == 0)
            std::this_thread::yield();
    }

    // The last one must end up playing on its own.
    auto waitBlocks = [&] (long count)
    {
        const long until = blocks.load (std::memory_order_acquire) + count;
        while (blocks.load (std::memory_order_acquire) < until)
        {
            engine.collectGarbage();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    };
    waitBlocks (3 * fade / 128);
    stop.store (true, std::memory_order_release);
    audio.join();

    for (float sample : lastLeft)
        EXPECT_FLOAT_EQ (sample, 0.1f * gains[last]);
    EXPECT_EQ (engine.faultCount.load(), 0);

    EXPECT_TRUE (engine.collectGarbage());
    long alive = 0;
    for (const auto& e : effects)
        alive += e.alive();
    EXPECT_EQ (alive, 1) << "everything but the playing effect is deleted";
}
