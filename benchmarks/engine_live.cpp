// The live engine's cost over the bare effect: the same mid-size effect run
// through LiveEngine::process and called directly, on the same blocks.
// Targets: under 3 % over the bare effect at 512 samples, under 10 % at 32,
// outside crossfades (BM_LiveEngineOverhead's "overhead_pct").
// Measure a Release build, as the plug-in ships:
//   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTONQUILL_BUILD_PLUGIN=OFF -DTONQUILL_BUILD_TESTS=OFF
//   cmake --build build/bench --target tonquill_engine_bench && build/bench/benchmarks/tonquill_engine_bench

#include "EffectInstance.h"
#include "FaustCompiler.h"
#include "LiveEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace
{
using tonquill::LiveEngine;

constexpr double rate = 48000.0;

// A compressor into a stereo reverb, with a knob on the reverb's damping.
const char* const source = R"(import("stdfaust.lib");
damp = hslider("Damp", 0.5, 0, 1, 0.01);
process = co.compressor_stereo(4, -20, 0.01, 0.1) : re.stereo_freeverb(0.7, 0.5, damp, 23);
)";

// Hosts run the audio thread with denormals flushed to zero.
void flushDenormals()
{
#if defined(__SSE__)
    _mm_setcsr (_mm_getcsr() | 0x8040);
#endif
}

std::shared_ptr<const tonquill::CompiledEffect> compiledEffect()
{
    static const auto compiled = tonquill::CompiledEffect::compile (source, tonquill::Backend::Compiled,
                                                                    TONQUILL_FAUST_LIBRARY_DIR);
    return compiled.effect;
}

std::unique_ptr<tonquill::EffectInstance> makeInstance (benchmark::State& state)
{
    auto compiled = compiledEffect();
    if (compiled == nullptr)
    {
        state.SkipWithError ("the effect did not compile");
        return nullptr;
    }

    std::string error;
    auto instance = compiled->createInstance (rate, error);
    if (instance == nullptr)
        state.SkipWithError (error.c_str());
    return instance;
}

// A fixed noise-like test signal, copied into the working buffers each block.
struct Signal
{
    explicit Signal (int n) : sourceLeft ((size_t) n), sourceRight ((size_t) n), left ((size_t) n), right ((size_t) n),
                              outLeft ((size_t) n), outRight ((size_t) n)
    {
        for (int i = 0; i < n; ++i)
        {
            sourceLeft[(size_t) i] = 0.3f * (float) std::sin (0.37 * i) * (float) std::sin (0.011 * i);
            sourceRight[(size_t) i] = 0.3f * (float) std::cos (0.23 * i) * (float) std::sin (0.017 * i);
        }
    }

    void refill()
    {
        std::memcpy (left.data(), sourceLeft.data(), sizeof (float) * left.size());
        std::memcpy (right.data(), sourceRight.data(), sizeof (float) * right.size());
    }

    std::vector<float> sourceLeft, sourceRight, left, right, outLeft, outRight;
};

void setCounters (benchmark::State& state, int n)
{
    state.SetItemsProcessed (state.iterations() * n);
    state.counters["time/sample"] = benchmark::Counter ((double) n, benchmark::Counter::kIsIterationInvariantRate
                                                                  | benchmark::Counter::kInvert);
}

const LiveEngine::Knobs knobs { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
const tonquill::HostState host;

// The test signal through the engine, in place, as one host block.
void processBlock (LiveEngine& engine, Signal& signal)
{
    signal.refill();
    float* channels[] = { signal.left.data(), signal.right.data() };
    engine.process (channels, 2, (int) signal.left.size(), knobs, false, host);
}

//==============================================================================
void BM_BareEffect (benchmark::State& state)
{
    flushDenormals();
    const int n = (int) state.range (0);
    auto instance = makeInstance (state);
    if (instance == nullptr)
        return;

    Signal signal (n);
    for (auto _ : state)
    {
        signal.refill();
        float* inputs[] = { signal.left.data(), signal.right.data() };
        float* outputs[] = { signal.outLeft.data(), signal.outRight.data() };
        instance->process (inputs, outputs, n);
        benchmark::DoNotOptimize (signal.outLeft.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, n);
}

void BM_LiveEngine (benchmark::State& state)
{
    flushDenormals();
    const int n = (int) state.range (0);
    auto instance = makeInstance (state);
    if (instance == nullptr)
        return;

    LiveEngine engine;
    engine.submit (std::move (instance));
    engine.prepare (rate, n);

    Signal signal (n);
    for (auto _ : state)
    {
        processBlock (engine, signal);
        benchmark::DoNotOptimize (signal.left.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, n);
}

// Both effects running and mixed, as during the 50 ms of a crossfade: with
// every retired cell taken, the engine stays in that state.
void BM_LiveEngineCrossfading (benchmark::State& state)
{
    flushDenormals();
    const int n = (int) state.range (0);

    LiveEngine engine;
    engine.submit (makeInstance (state));
    engine.prepare (rate, n);

    Signal signal (n);
    for (int i = 0; i <= LiveEngine::numRetiredCells; ++i)
    {
        engine.submit (makeInstance (state));
        for (int done = 0; done < 2400 + n; done += n)
            processBlock (engine, signal);
    }

    for (auto _ : state)
    {
        processBlock (engine, signal);
        benchmark::DoNotOptimize (signal.left.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, n);

    engine.collectGarbage();
}

// The two side by side, block after block, on one and the same instance:
// load from elsewhere on the machine hits both alike, and the instance's
// place in memory (which alone moves a reverb's speed by several percent
// from run to run) is the same for both. Reports the engine's time; the
// counter "overhead_pct" is its cost over the bare effect in percent.
void BM_LiveEngineOverhead (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;

    flushDenormals();
    const int n = (int) state.range (0);
    auto instance = makeInstance (state);
    if (instance == nullptr)
        return;

    // Called directly between engine blocks, on this same thread.
    auto* const bare = instance.get();
    LiveEngine engine;
    engine.submit (std::move (instance));
    engine.prepare (rate, n);

    Signal direct (n), inPlace (n);
    double bareSeconds = 0.0, engineSeconds = 0.0;

    for (auto _ : state)
    {
        direct.refill();
        float* inputs[] = { direct.left.data(), direct.right.data() };
        float* outputs[] = { direct.outLeft.data(), direct.outRight.data() };
        const auto bareStart = Clock::now();
        bare->process (inputs, outputs, n);
        benchmark::ClobberMemory();
        const auto bareEnd = Clock::now();

        inPlace.refill();
        float* channels[] = { inPlace.left.data(), inPlace.right.data() };
        const auto engineStart = Clock::now();
        engine.process (channels, 2, n, knobs, false, host);
        benchmark::ClobberMemory();
        const auto engineEnd = Clock::now();

        const double seconds = std::chrono::duration<double> (engineEnd - engineStart).count();
        bareSeconds += std::chrono::duration<double> (bareEnd - bareStart).count();
        engineSeconds += seconds;
        state.SetIterationTime (seconds);
    }

    setCounters (state, n);
    if (bareSeconds > 0.0)
        state.counters["overhead_pct"] = 100.0 * (engineSeconds - bareSeconds) / bareSeconds;
}
} // namespace

BENCHMARK (BM_BareEffect)->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (BM_LiveEngine)->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (BM_LiveEngineCrossfading)->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (BM_LiveEngineOverhead)->Arg (32)->Arg (128)->Arg (512)->UseManualTime();
