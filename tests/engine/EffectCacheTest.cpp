// Builds of a source already built in this process reuse its compiled effect and verdicts.

#include "BuildPipeline.h"
#include "EffectCache.h"
#include "LibraryLoads.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

using namespace tonquill;

namespace
{
// Goes through the whole build, compile and test run alike, so the result carries a report as well
// as an instance. Two calls with equal arguments are how the tests below provoke reuse.
BuildResult buildSource (const std::string& source, double sampleRate = 48000.0, bool checkCpu = true,
                         Backend backend = Backend::Compiled)
{
    BuildRequest request;
    request.source = source;
    request.backend = backend;
    request.sampleRate = sampleRate;
    request.libraryDir = test::libraryDir();
    request.checkCpu = checkCpu;
    return buildEffect (request);
}

// The number only makes the text differ: variant 0 multiplies by 1, variant 5 by 6. Each test
// takes variants no other test uses, because the cache is shared and an earlier build would be
// reused.
std::string gainSource (int variant)
{
    return test::withStdfaust ("g = hslider(\"Gain\", 0.5, 0, 1, 0.01);\nprocess = par(i, 2, *(g * " + std::to_string (variant + 1)
                               + ") : fi.dcblocker);");
}

// Effects compiled once for the tests of the store itself.
std::vector<std::shared_ptr<const CompiledEffect>> compiledEffects (int count)
{
    // Each has its own factor, from 2 upwards, so no two share a source and their pointers can be
    // told apart.
    std::vector<std::shared_ptr<const CompiledEffect>> effects;
    for (int i = 0; i < count; ++i)
    {
        auto compiled = CompiledEffect::compile ("process = *(" + std::to_string (i + 2) + "), _;", Backend::Interpreter, test::libraryDir());
        effects.push_back (compiled.effect);
    }
    return effects;
}

TestReport reportWith (double cpuPercent)
{
    TestReport report;
    report.cpuPercent = cpuPercent;
    return report;
}
} // namespace

TEST (Reuse, ARebuildReusesTheFactoryAndTheVerdict)
{
    const auto source = gainSource (0);
    const auto first = buildSource (source);
    const auto again = buildSource (source);
    ASSERT_TRUE (first.ok) << first.error;
    ASSERT_TRUE (again.ok) << again.error;

    // The factory is what gets shared; the effect object around it is new for each build.
    EXPECT_EQ (again.instance->effect->factory, first.instance->effect->factory);
    EXPECT_NE (again.instance->effect, first.instance->effect);    // one compiled effect per build
    EXPECT_EQ (again.report.cpuPercent, first.report.cpuPercent);    // the measured figure, not a new one
    EXPECT_EQ (again.report.peakMax, first.report.peakMax);
    EXPECT_EQ (again.report.tailDb, first.report.tailDb);
    EXPECT_EQ (again.warnings, first.warnings);
    // The second build skips the compile, which takes up most of the first one's time.
    EXPECT_LT (again.compileMs, first.compileMs);

    // The instances are independent.
    again.instance->setNormalised (0, 1.0f);
    const auto [left, right] = test::renderConstant (*first.instance, 1.0f, 16);
    // The knob of the other instance now stands at 1, while this one should still have its default
    // of 0.5. Only the first sample is checked: the DC blocker passes it unchanged, 1 * 0.5 * 1 =
    // 0.5, and then lets a constant input decay.
    EXPECT_NEAR (left[0], 0.5f, 1e-6f);
}

TEST (Reuse, OnlyTheSameSourceBackEndAndRateReuse)
{
    const auto source = gainSource (1);
    const auto first = buildSource (source);
    ASSERT_TRUE (first.ok) << first.error;

    const auto otherSource = buildSource (gainSource (2));
    const auto otherRate = buildSource (source, 44100.0);
    const auto interpreter = buildSource (source, 48000.0, true, Backend::Interpreter);
    ASSERT_TRUE (otherSource.ok && otherRate.ok && interpreter.ok);

    EXPECT_NE (otherSource.instance->effect->factory, first.instance->effect->factory);
    EXPECT_NE (interpreter.instance->effect->factory, first.instance->effect->factory);
    EXPECT_EQ (interpreter.backend, Backend::Interpreter);

    // The same factory at another rate is tested again.
    EXPECT_EQ (otherRate.instance->effect->factory, first.instance->effect->factory);
    // The figure is measured, and two measurements practically never agree to the last digit. An
    // equal figure therefore means a reused verdict, a different one a new test run.
    EXPECT_NE (otherRate.report.cpuPercent, first.report.cpuPercent);

    // A verdict given with the CPU check serves a restore without it, not the other way round.
    const auto restored = buildSource (source, 48000.0, false);
    EXPECT_EQ (restored.report.cpuPercent, first.report.cpuPercent);
    // A variant not built before, so the first verdict stored for it is one given without the CPU
    // check. The strict build after it has to measure again.
    const auto lenient = buildSource (gainSource (3), 48000.0, false);
    const auto strict = buildSource (gainSource (3), 48000.0, true);
    EXPECT_NE (strict.report.cpuPercent, lenient.report.cpuPercent);
}

TEST (Reuse, AForcedCpuFigureIsNotKept)
{
    const auto source = gainSource (4);
    SafetyTestHooks::setCpuPercent (80.0);
    const auto forced = buildSource (source, 48000.0, false);
    // A negative figure turns measuring back on. It has to come before the second build, as the
    // hook applies to the whole process.
    SafetyTestHooks::setCpuPercent (-1.0);
    const auto measured = buildSource (source, 48000.0, false);

    EXPECT_EQ (forced.report.cpuPercent, 80.0);
    // Had the forced verdict been stored, this build of the same source would report 80 again.
    EXPECT_LT (measured.report.cpuPercent, 50.0);
}

TEST (Reuse, AnotherHelperCompilesAfresh)
{
    // Puts the source in the cache first. The same source must then fail under a helper that
    // cannot start, rather than be answered by the earlier compile.
    ASSERT_TRUE (test::build ("process = _, _;"));
    {
        test::StandInHelper helper ("/nonexistent/tonquill-compiler");
        EXPECT_EQ (CompiledEffect::compile ("process = _, _;", Backend::Compiled, test::libraryDir()).error,
                   "The Faust compiler could not be started.");
    }
}

TEST (Reuse, TwoBuildsOfOneSourceAtOnceBothSucceed)
{
    const auto source = gainSource (5);
    // Each thread writes only its own slot, and both are read after the join, so no lock is
    // needed.
    BuildResult results[2];
    std::thread other ([&] { results[1] = buildSource (source); });
    results[0] = buildSource (source);
    other.join();
    EXPECT_TRUE (results[0].ok) << results[0].error;
    EXPECT_TRUE (results[1].ok) << results[1].error;
    // The key is made from the pinned source, not the source as written, together with the library
    // folder and the back end. Any other combination would miss the entry.
    EXPECT_NE (EffectCache::shared().find (EffectCache::keyOf (pinLibraryLoads (source, test::libraryDir()), test::libraryDir(), Backend::Compiled)), nullptr);
}

TEST (EffectCache, DropsTheLeastRecentlyUsedBeyondItsBudget)
{
    // The sizes are simply what keep is told, so three entries of 100 fill the budget of 300
    // exactly.
    const auto effects = compiledEffects (4);
    EffectCache cache (300);
    cache.keep ("a", effects[0], 100);
    cache.keep ("b", effects[1], 100);
    cache.keep ("c", effects[2], 100);
    EXPECT_EQ (cache.usedBytes(), 300u);

    EXPECT_EQ (cache.find ("a"), effects[0]);    // now the most recent
    // Needs 100 bytes in a full cache. After the find above, b is the entry unused for longest, so
    // it is the one to go.
    cache.keep ("d", effects[3], 100);
    EXPECT_EQ (cache.find ("b"), nullptr);
    EXPECT_NE (cache.find ("a"), nullptr);
    EXPECT_NE (cache.find ("c"), nullptr);
    EXPECT_NE (cache.find ("d"), nullptr);

    // Larger than the whole budget: not kept, nothing dropped for it.
    cache.keep ("huge", effects[1], 301);
    EXPECT_EQ (cache.find ("huge"), nullptr);
    EXPECT_EQ (cache.usedBytes(), 300u);

    // The finds above left the order a, c, d, oldest first. Dropping a leaves 200, still over 150;
    // dropping c leaves 100, so d alone remains.
    cache.setBudget (150);
    EXPECT_EQ (cache.usedBytes(), 100u);
    EXPECT_NE (cache.find ("d"), nullptr);
    cache.clear();
    EXPECT_EQ (cache.find ("d"), nullptr);
    EXPECT_EQ (cache.usedBytes(), 0u);
}

TEST (EffectCache, VerdictsGoWithTheirEffect)
{
    const auto effects = compiledEffects (2);
    EffectCache cache (1000);
    cache.keep ("a", effects[0], 100);

    TestReport found;
    cache.keepReport (effects[0]->factory, 48000.0, true, reportWith (12.0));
    cache.keepReport (effects[1]->factory, 48000.0, true, reportWith (13.0));    // not kept: no entry
    EXPECT_FALSE (cache.findReport (effects[1]->factory, 48000.0, true, found));
    EXPECT_FALSE (cache.findReport (effects[0]->factory, 44100.0, true, found));

    // Asks without the CPU check for a verdict given with it, which is allowed because the
    // stricter check covers the looser one.
    ASSERT_TRUE (cache.findReport (effects[0]->factory, 48000.0, false, found));
    EXPECT_EQ (found.cpuPercent, 12.0);

    cache.keepReport (effects[0]->factory, 96000.0, false, reportWith (14.0));
    // The reverse is refused: this verdict was stored without the CPU check, so it serves only a
    // request that does not ask for one.
    EXPECT_FALSE (cache.findReport (effects[0]->factory, 96000.0, true, found));
    EXPECT_TRUE (cache.findReport (effects[0]->factory, 96000.0, false, found));

    cache.clear();
    // The factory itself is still alive through effects, but its verdict goes when the cache lets
    // go of the entry.
    EXPECT_FALSE (cache.findReport (effects[0]->factory, 48000.0, true, found));
}

TEST (EffectCache, AnEffectDroppedWhileInUseKeepsPlaying)
{
    auto built = test::build ("process = *(0.25), *(0.5);");
    ASSERT_TRUE (built) << built.error;
    // Gives up the build's own reference, and the next line the cache's, so only what the instance
    // itself holds keeps the compiled code alive while it renders.
    built.compiled.effect.reset();
    EffectCache::shared().clear();

    const auto [left, right] = test::renderConstant (*built.instance, 1.0f, 64);
    // 0.25 and 0.5 are exact in binary, so the output can be compared without a tolerance.
    EXPECT_EQ (left.back(), 0.25f);
    EXPECT_EQ (right.back(), 0.5f);
}
