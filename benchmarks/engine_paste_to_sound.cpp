// From a pasted reply to an effect ready to play, over the factory catalogue, side by side with
// the earlier path and with libfaust's own compile; the compile lock's longest hold while a slow
// source compiles; and a rebuild of a source already built.
//
// The earlier path compiled in two steps under the compile lock: the faust command wrote the C++
// text for the memory check, then libfaust compiled the source again in-process. Its figures are
// the sum of those stages measured here, in the same run, followed by the same safety test and
// instance. The floor is libfaust's own compile plus the safety test.

#include "BuildPipeline.h"
#include "EarlierPath.h"
#include "EffectCache.h"
#include "FactorySources.h"
#include "LibraryLoads.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

using namespace tonquill;
using tonquill::bench::libfaustCompile;
using tonquill::bench::memoryCheckChild;

namespace
{
using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

double quantile (std::vector<double> values, double q)
{
    std::sort (values.begin(), values.end());
    const auto at = static_cast<size_t> (q * static_cast<double> (values.size() - 1) + 0.5);
    return values[std::min (at, values.size() - 1)];
}

BuildRequest requestFor (const std::string& source)
{
    BuildRequest request;
    request.source = source;
    request.backend = Backend::Compiled;
    request.libraryDir = TONQUILL_FAUST_LIBRARY_DIR;
    request.checkCpu = false;    // the load of a shared machine must not fail a build here
    return request;
}

struct Sample
{
    double after = 0.0, before = 0.0, floor = 0.0;
    double compile = 0.0, libfaust = 0.0;    // the compile stage alone, ours and libfaust's own
};

// Each source once: the build as it is now, then the stages of the earlier path and the floor.
bool measure (const std::string& source, Sample& sample, std::string& error)
{
    EffectCache::shared().clear();
    auto start = Clock::now();
    auto built = buildEffect (requestFor (source));
    sample.after = msSince (start);
    if (! built.ok)
    {
        error = built.error;
        return false;
    }

    const auto pinned = pinLibraryLoads (source, TONQUILL_FAUST_LIBRARY_DIR);
    start = Clock::now();
    const bool childOk = memoryCheckChild (pinned);
    const double childMs = msSince (start);

    start = Clock::now();
    std::string libfaustError;
    const bool libfaustOk = libfaustCompile (pinned, Backend::Compiled, libfaustError);
    const double libfaustMs = msSince (start);
    if (! childOk || ! libfaustOk)
    {
        error = "the earlier path's stages failed";
        return false;
    }

    // The same code's test and instance cost the same on either path.
    start = Clock::now();
    testEffect (*built.instance->effect, 48000.0, false);
    const double testMs = msSince (start);

    start = Clock::now();
    std::string instanceError;
    built.instance->effect->createInstance (48000.0, instanceError);
    const double instanceMs = msSince (start);

    sample.before = childMs + libfaustMs + testMs + instanceMs;
    sample.floor = libfaustMs + testMs;
    sample.compile = built.compileMs;
    sample.libfaust = libfaustMs;
    return true;
}

void BM_PasteToSound (benchmark::State& state)
{
    const auto ids = test::catalogueIds();
    std::vector<double> after, before, floor, ratio, compileRatio, compile, libfaust;
    for (auto _ : state)
    {
        for (const auto& id : ids)
        {
            Sample sample;
            std::string error;
            if (! measure (test::embeddedFile (id + ".dsp"), sample, error))
            {
                state.SkipWithError ((id + ": " + error.substr (0, error.find ('\n'))).c_str());
                return;
            }
            after.push_back (sample.after);
            before.push_back (sample.before);
            floor.push_back (sample.floor);
            ratio.push_back (sample.after / sample.floor);
            compile.push_back (sample.compile);
            libfaust.push_back (sample.libfaust);
            compileRatio.push_back (sample.compile / sample.libfaust);
        }
    }

    state.counters["afterMedianMs"] = quantile (after, 0.5);
    state.counters["afterP95Ms"] = quantile (after, 0.95);
    state.counters["beforeMedianMs"] = quantile (before, 0.5);
    state.counters["beforeP95Ms"] = quantile (before, 0.95);
    state.counters["floorMedianMs"] = quantile (floor, 0.5);
    state.counters["afterToFloor"] = std::accumulate (after.begin(), after.end(), 0.0) / std::accumulate (floor.begin(), floor.end(), 0.0);
    state.counters["beforeToFloor"] = std::accumulate (before.begin(), before.end(), 0.0) / std::accumulate (floor.begin(), floor.end(), 0.0);
    state.counters["afterToFloorMedian"] = quantile (ratio, 0.5);
    state.counters["compileMedianMs"] = quantile (compile, 0.5);
    state.counters["compileMaxMs"] = quantile (compile, 1.0);
    state.counters["libfaustMedianMs"] = quantile (libfaust, 0.5);
    state.counters["compileToLibfaustMedian"] = quantile (compileRatio, 0.5);

    // The first build of this process (run this benchmark first, alone) against the same
    // source's builds in the later rounds.
    std::vector<double> sameSource;
    for (size_t i = ids.size(); i < after.size(); i += ids.size())
        sameSource.push_back (after[i]);
    if (! sameSource.empty())
    {
        state.counters["firstBuildMs"] = after.front();
        state.counters["firstSourceWarmMs"] = quantile (sameSource, 0.5);
    }
}

// A source whose front end takes about 20 seconds here: a wide parallel mix.
const std::string slowSource = "process = par(i, 1000, _) :> _ <: _, _;";

// The longest wait of a thread that takes the compile lock every millisecond while 'work' runs.
template <typename Work>
double longestWaitMs (Work&& work)
{
    std::atomic<bool> done { false };
    double longest = 0.0;
    std::thread watcher ([&]
    {
        while (! done.load())
        {
            const auto start = Clock::now();
            {
                std::lock_guard<std::recursive_mutex> lock (faustLock());
            }
            longest = std::max (longest, msSince (start));
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
    work();
    done = true;
    watcher.join();
    return longest;
}

// arg 0: the earlier path (the memory check's child, then libfaust in-process, all under the lock);
// arg 1: the compile as it is now.
void BM_CompileLockHold (benchmark::State& state)
{
    const bool now = state.range (0) == 1;
    const auto pinned = pinLibraryLoads (slowSource, TONQUILL_FAUST_LIBRARY_DIR);
    double totalMs = 0.0, holdMs = 0.0;
    for (auto _ : state)
    {
        EffectCache::shared().clear();
        const auto start = Clock::now();
        bool ok = false;
        holdMs = longestWaitMs ([&]
        {
            if (now)
            {
                // Built, or stopped at the time limit: either way the lock's longest hold counts.
                const auto r = CompiledEffect::compile (slowSource, Backend::Compiled, TONQUILL_FAUST_LIBRARY_DIR);
                ok = r.effect != nullptr || ! r.error.empty();
            }
            else
            {
                std::lock_guard<std::recursive_mutex> lock (faustLock());
                std::string error;
                ok = memoryCheckChild (pinned) && libfaustCompile (pinned, Backend::Compiled, error);
            }
        });
        totalMs = msSince (start);
        if (! ok)
        {
            state.SkipWithError ("the slow source did not compile");
            return;
        }
    }
    state.SetLabel (now ? "now" : "earlier path");
    state.counters["longestHoldMs"] = holdMs;
    state.counters["compileMs"] = totalMs;
}

// The longest the compile lock is held while each factory source compiles from a cold cache.
void BM_CatalogueLockHold (benchmark::State& state)
{
    const auto ids = test::catalogueIds();
    double longest = 0.0;
    for (auto _ : state)
        for (const auto& id : ids)
        {
            EffectCache::shared().clear();
            const auto source = test::embeddedFile (id + ".dsp");
            longest = std::max (longest, longestWaitMs ([&] { CompiledEffect::compile (source, Backend::Compiled, TONQUILL_FAUST_LIBRARY_DIR); }));
        }
    state.counters["longestHoldMs"] = longest;
}

// Every factory source built once, then built again: the median and slowest rebuild.
void BM_Rebuild (benchmark::State& state)
{
    const auto ids = test::catalogueIds();
    EffectCache::shared().clear();
    for (const auto& id : ids)
        if (! buildEffect (requestFor (test::embeddedFile (id + ".dsp"))).ok)
        {
            state.SkipWithError ((id + " did not build").c_str());
            return;
        }

    std::vector<double> rebuilds;
    for (auto _ : state)
    {
        for (const auto& id : ids)
        {
            const auto source = test::embeddedFile (id + ".dsp");
            const auto start = Clock::now();
            const auto built = buildEffect (requestFor (source));
            rebuilds.push_back (msSince (start));
            if (! built.ok)
            {
                state.SkipWithError ((id + " did not build again").c_str());
                return;
            }
        }
    }
    state.counters["medianMs"] = quantile (rebuilds, 0.5);
    state.counters["maxMs"] = *std::max_element (rebuilds.begin(), rebuilds.end());
}
} // namespace

BENCHMARK (BM_PasteToSound)->Unit (benchmark::kSecond)->Iterations (3)->UseRealTime();
BENCHMARK (BM_CompileLockHold)->ArgName ("now")->Arg (0)->Arg (1)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_CatalogueLockHold)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_Rebuild)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
