// The library folder at an ordinary start (compare only, nothing written), and the cost of
// the plug-in's own library: compile time and compute cost of its heavier building blocks.

#include "EffectInstance.h"
#include "FaustCompiler.h"
#include "FaustLibraries.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

using namespace tonquill;
namespace fs = std::filesystem;

namespace
{
// The first install runs before timing starts and fills the folder, so the timed calls have
// nothing left to write; one that writes or fails turns the run into an error. The process id in
// the path keeps two runs at once out of each other's folder.
void installUnchanged (benchmark::State& state)
{
    const auto product = fs::temp_directory_path() / ("tonquill-bench-" + std::to_string (::getpid())) / "Tonquill";
    installFaustLibraries (product.string());
    for (auto _ : state)
    {
        const auto install = installFaustLibraries (product.string());
        if (! install.written.empty() || ! install.failures.empty())
            state.SkipWithError ("an installed folder was written again");
    }
    // Removes the per-process folder, one level above the one installed into.
    fs::remove_all (product.parent_path());
}
BENCHMARK (installUnchanged)->Unit (benchmark::kMillisecond);

// The benchmark argument is an index into this list, so DenseRange (0, 4) at the registrations
// must change with its length.
const char* const blocks[] = {
    "tql.compressor(4, -18, 0.01, 0.15, 6, 0, 1)",
    "tql.bus_compressor(4, -18, 0.01, 0.15, 0, 1)",
    "tql.limiter(-1, 0.05)",
    "tql.gate(-40, 60, 0.001, 0.02, 0.1)",
    "tql.loop_reverb(3, 0.5, 1, 0.5, 0.02, 0.3)",
};

// Shared by the compiled and interpreter runs and raised before use: timed compiles start at 1,
// while computeBlock passes 0.
std::atomic<int> variants { 0 };

// The trim differs per call, so that libfaust's factory cache cannot answer from memory.
std::string effect (int block, int variant)
{
    // std::to_string prints six decimals, so 1e-6 is the smallest step that reliably changes the
    // text: variant 3 gives 1.000003. With a finer step, neighbouring variants could yield the
    // same source.
    return "import(\"stdfaust.lib\");\ntrim = " + std::to_string (1.0 + variant * 1e-6) + ";\nprocess = par(i, 2, *(trim)) : "
           + blocks[block] + ";\n";
}

void compileBlock (benchmark::State& state, Backend backend)
{
    const auto block = static_cast<int> (state.range (0));
    state.SetLabel (blocks[block]);
    for (auto _ : state)
    {
        const auto result = CompiledEffect::compile (effect (block, ++variants), backend, TONQUILL_FAUST_LIBRARY_DIR);
        if (result.effect == nullptr)
        {
            state.SkipWithError (result.error.c_str());
            return;
        }
    }
}

void computeBlock (benchmark::State& state, Backend backend)
{
    const auto block = static_cast<int> (state.range (0));
    state.SetLabel (blocks[block]);
    const auto result = CompiledEffect::compile (effect (block, 0), backend, TONQUILL_FAUST_LIBRARY_DIR);
    std::string error;
    auto instance = result.effect != nullptr ? result.effect->createInstance (48000.0, error) : nullptr;
    if (instance == nullptr)
    {
        // If the compile gave no effect, createInstance is not called and error is still empty, so
        // joining the two texts works for either failure.
        state.SkipWithError ((result.error + error).c_str());
        return;
    }

    const int frames = 512;
    std::vector<float> left (frames, 0.25f), right (frames, -0.25f), outLeft (frames), outRight (frames);
    float* inputs[2] = { left.data(), right.data() };
    float* outputs[2] = { outLeft.data(), outRight.data() };
    for (auto _ : state)
        instance->process (inputs, outputs, frames);
    // Counts frames, not the samples of both channels: one iteration adds 512.
    state.SetItemsProcessed (state.iterations() * frames);
}
} // namespace

BENCHMARK_CAPTURE (compileBlock, compiled, Backend::Compiled)->DenseRange (0, 4)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (compileBlock, interpreter, Backend::Interpreter)->DenseRange (0, 4)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (computeBlock, compiled, Backend::Compiled)->DenseRange (0, 4);
BENCHMARK_CAPTURE (computeBlock, interpreter, Backend::Interpreter)->DenseRange (0, 4);
