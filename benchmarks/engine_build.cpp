// Build latency per stage (source check, memory check, compile, safety test, instance) for a
// small, a mid-size and a large effect on both back ends, beside libfaust's own compile of the
// same pinned source with the same options.

#include "BuildPipeline.h"
#include "EarlierPath.h"
#include "EffectInstance.h"
#include "FaustCompiler.h"
#include "LibraryLoads.h"
#include "SourceCheck.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

using namespace tonquill;

namespace
{
const char* const kSizeNames[] = { "small", "mid", "large" };

// The trim differs per variant so that libfaust's factory cache cannot answer from memory.
std::string effectSource (int size, int variant)
{
    std::string source = "import(\"stdfaust.lib\");\n"
                         "trim = " + std::to_string (1.0 + variant * 1e-6) + ";\n";
    switch (size)
    {
        case 0:
            source += "gain = hslider(\"Gain [unit:dB]\", 0, -24, 12, 0.1) : ba.db2linear : si.smoo;\n"
                      "process = par(i, 2, *(gain * trim) : fi.dcblocker);\n";
            break;

        case 1:
            source += "time = hslider(\"Time [unit:s]\", 0.35, 0.05, 1.5, 0.01) : si.smoo;\n"
                      "feedback = hslider(\"Feedback\", 0.4, 0, 0.9, 0.01);\n"
                      "tone = hslider(\"Tone [unit:Hz] [scale:log]\", 3000, 300, 12000, 1) : si.smoo;\n"
                      "mix = hslider(\"Mix\", 0.3, 0, 1, 0.01);\n"
                      "wobble = os.osc(0.5) * 0.002 * ma.SR;\n"
                      "echo = (+ : de.fdelay(2 * 48000, time * ma.SR + wobble)) ~ (fi.lowpass(2, tone) : ma.tanh : *(feedback));\n"
                      "channel = *(trim) <: *(1 - mix), (echo : *(mix)) :> fi.highpass(1, 30);\n"
                      "process = channel, channel;\n";
            break;

        default:
            source += "threshold = hslider(\"Threshold [unit:dB]\", -18, -60, 0, 0.1);\n"
                      "ratio = hslider(\"Ratio\", 4, 1, 20, 0.1);\n"
                      "decay = hslider(\"Decay [unit:s]\", 2.5, 0.5, 10, 0.1);\n"
                      "depth = hslider(\"Chorus\", 0.3, 0, 1, 0.01);\n"
                      "low = hslider(\"Low [unit:dB]\", 0, -12, 12, 0.1);\n"
                      "high = hslider(\"High [unit:dB]\", 0, -12, 12, 0.1);\n"
                      "mix = hslider(\"Mix\", 0.3, 0, 1, 0.01);\n"
                      "eq = fi.low_shelf(low, 200) : fi.high_shelf(high, 4000) : fi.peak_eq(0, 1000, 500);\n"
                      "chorus(ph) = _ <: *(1 - depth), (de.fdelay(4096, (1 + os.oscp(0.7, ph)) * 0.004 * ma.SR) : *(depth)) :> _;\n"
                      "wet = co.compressor_stereo(ratio, threshold, 0.005, 0.1)\n"
                      "    : (chorus(0), chorus(1.5))\n"
                      "    : re.zita_rev1_stereo(20, 200, 6000, decay, decay * 0.8, 48000)\n"
                      "    : par(i, 2, eq);\n"
                      "process = par(i, 2, *(trim)) <: wet, _, _ : ro.interleave(2, 2) : par(i, 2, it.interpolate_linear(mix));\n";
            break;
    }
    return source;
}

std::atomic<int> variants { 0 };

// The first line of a message, so that a failure stays readable in the table.
void skip (benchmark::State& state, const std::string& message)
{
    state.SkipWithError (message.substr (0, message.find ('\n')).c_str());
}

Backend backendOf (const benchmark::State& state)
{
    return state.range (1) == 1 ? Backend::Compiled : Backend::Interpreter;
}

void label (benchmark::State& state, const std::string& source)
{
    state.SetLabel (std::string (kSizeNames[state.range (0)]) + (backendOf (state) == Backend::Compiled ? " JIT" : " interpreter"));
    state.counters["sourceBytes"] = static_cast<double> (source.size());
}

void BM_SourceCheck (benchmark::State& state)
{
    const auto source = effectSource (static_cast<int> (state.range (0)), 0);
    for (auto _ : state)
        benchmark::DoNotOptimize (checkSource (source));
    label (state, source);
}

// The compile's memory check on its own, as the earlier path ran it: the faust command
// generating C++ in a child process.
void BM_MemoryCheck (benchmark::State& state)
{
    std::string source;
    for (auto _ : state)
    {
        source = effectSource (static_cast<int> (state.range (0)), ++variants);
        if (! bench::memoryCheckChild (pinLibraryLoads (source, TONQUILL_FAUST_LIBRARY_DIR)))
        {
            state.SkipWithError ("the faust command failed");
            return;
        }
    }
    label (state, source);
}

// The whole compile: library check, pinning, load guard, memory check and factory.
void BM_Compile (benchmark::State& state)
{
    std::string source;
    for (auto _ : state)
    {
        source = effectSource (static_cast<int> (state.range (0)), ++variants);
        const auto result = CompiledEffect::compile (source, backendOf (state), TONQUILL_FAUST_LIBRARY_DIR);
        if (result.effect == nullptr)
        {
            skip (state, result.error);
            return;
        }
    }
    label (state, source);
}

// libfaust alone: the factory from the same pinned source and options, then its deletion.
void BM_LibfaustAlone (benchmark::State& state)
{
    std::string source;
    for (auto _ : state)
    {
        source = effectSource (static_cast<int> (state.range (0)), ++variants);
        std::string error;
        if (! bench::libfaustCompile (pinLibraryLoads (source, TONQUILL_FAUST_LIBRARY_DIR), backendOf (state), error))
        {
            skip (state, error);
            return;
        }
    }
    label (state, source);
}

CompileResult compiledOnce (benchmark::State& state, const std::string& source)
{
    auto result = CompiledEffect::compile (source, backendOf (state), TONQUILL_FAUST_LIBRARY_DIR);
    if (result.effect == nullptr)
        skip (state, result.error);
    return result;
}

// Twelve seconds of test audio at the default settings plus up to six extreme runs.
void BM_SafetyTest (benchmark::State& state)
{
    const auto source = effectSource (static_cast<int> (state.range (0)), ++variants);
    const auto compiled = compiledOnce (state, source);
    if (compiled.effect == nullptr)
        return;

    for (auto _ : state)
    {
        const auto report = testEffect (*compiled.effect, 48000.0, true);
        if (! report.passed)
        {
            skip (state, report.errors.front());
            return;
        }
        state.counters["cpuPercent"] = report.cpuPercent;
    }
    label (state, source);
}

// The instance that goes live: creation with its first initialisation, and deletion.
void BM_Instance (benchmark::State& state)
{
    const auto source = effectSource (static_cast<int> (state.range (0)), ++variants);
    const auto compiled = compiledOnce (state, source);
    if (compiled.effect == nullptr)
        return;

    for (auto _ : state)
    {
        std::string error;
        auto instance = compiled.effect->createInstance (48000.0, error);
        if (instance == nullptr)
        {
            skip (state, error);
            return;
        }
    }
    label (state, source);
}

// Every stage in a row, as a build job runs them.
void BM_WholeBuild (benchmark::State& state)
{
    std::string source;
    for (auto _ : state)
    {
        BuildRequest request;
        request.source = source = effectSource (static_cast<int> (state.range (0)), ++variants);
        request.backend = backendOf (state);
        request.libraryDir = TONQUILL_FAUST_LIBRARY_DIR;
        const auto result = buildEffect (request);
        if (! result.ok)
        {
            skip (state, result.error);
            return;
        }
    }
    label (state, source);
}

void sizesAndBackends (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "size", "backend" })->ArgsProduct ({ { 0, 1, 2 }, { 1, 2 } })->Unit (benchmark::kMillisecond)->UseRealTime();
}
} // namespace

BENCHMARK (BM_SourceCheck)->ArgNames ({ "size", "backend" })->ArgsProduct ({ { 0, 1, 2 }, { 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_MemoryCheck)->ArgNames ({ "size", "backend" })->ArgsProduct ({ { 0, 1, 2 }, { 1 } })->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
BENCHMARK (BM_Compile)->Apply (sizesAndBackends)->Iterations (5);
BENCHMARK (BM_LibfaustAlone)->Apply (sizesAndBackends)->Iterations (5);
BENCHMARK (BM_SafetyTest)->Apply (sizesAndBackends)->Iterations (2);
BENCHMARK (BM_Instance)->Apply (sizesAndBackends)->Iterations (20);
BENCHMARK (BM_WholeBuild)->Apply (sizesAndBackends)->Iterations (2);
