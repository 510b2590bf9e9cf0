/*
 * Takes effect source through a source check, compilation, an audio test and the creation of the
 * instance handed to the caller. buildEffect() runs these in order and stops at the first failure.
 * testEffect() plays signals through a throwaway instance, first at the default settings and, if
 * those pass and there are controls, through six more runs at other positions. Problems collect in
 * a TestReport, which EffectCache can keep so that a repeated build skips the test. Seeds are
 * fixed, so each test uses the same noise and knob positions.
 */
#include "BuildPipeline.h"

#include "ArithmeticTrap.h"
#include "EffectCache.h"
#include "SourceCheck.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>

namespace tonquill
{
namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kBlockSize = 256;
constexpr double kCpuLimitPercent = 50.0;
constexpr double kTwoPi = 6.283185307179586476925286766559;

// Negative means the measured CPU load is used; zero or more replaces it and also bypasses the
// report cache.
std::atomic<double> cpuPercentOverride { -1.0 };

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// One 32-bit output of the generator as a float in [0, 1), the same on every platform.
float unitDraw (std::mt19937& random)
{
    return static_cast<float> (random()) * 0x1p-32f;
}

enum class Signal : int
{
    Silence = 0,
    Noise = 1,
    Sine = 2,
    Impulse = 3
};

struct PlayStats
{
    bool finite = true;
    float peak = 0.0f;
    // Summed per channel, so that opposite offsets in left and right do not cancel in the DC
    // check.
    double sumLeft = 0.0;
    double sumRight = 0.0;
    double sumSquares = 0.0;    // L² + R² over every sample scanned
    std::int64_t frames = 0;
};

// Plays test signals through one instance, in blocks of 256 samples.
class Driver
{
public:
    // Keeps a reference, so the instance must outlive the driver. It must also be prepared
    // already, as play() goes straight to process().
    Driver (EffectInstance& targetToUse, double rate)
        : target (targetToUse),
          sampleRate (rate),
          inLeft (kBlockSize, 0.0f),
          inRight (kBlockSize, 0.0f),
          outLeft (kBlockSize, 0.0f),
          outRight (kBlockSize, 0.0f)
    {
    }

    // Generator state lives in the driver, so calls in a row continue one stream, and the effect
    // carries its tail from one signal into the next.
    PlayStats play (Signal signal, double seconds)
    {
        PlayStats stats;
        const auto length = static_cast<std::int64_t> (seconds * sampleRate);
        float* inputs[] = { inLeft.data(), inRight.data() };
        float* outputs[] = { outLeft.data(), outRight.data() };

        for (std::int64_t done = 0; done < length;)
        {
            // The last block can be shorter: 0.25 s at 44.1 kHz is 11025 frames, 43 full blocks
            // and one of 17.
            const int count = static_cast<int> (std::min<std::int64_t> (kBlockSize, length - done));
            fill (signal, count);
            target.process (inputs, outputs, count);

            for (int i = 0; i < count; ++i)
            {
                const float left = outLeft[(size_t) i];
                const float right = outRight[(size_t) i];
                if (! std::isfinite (left) || ! std::isfinite (right))
                {
                    // Stops at the first bad sample. The figures then cover only part of the
                    // signal and frames leaves out this block, so callers look at finite before
                    // using them.
                    stats.finite = false;
                    return stats;
                }
                stats.peak = std::max ({ stats.peak, std::fabs (left), std::fabs (right) });
                stats.sumLeft += left;
                stats.sumRight += right;
                stats.sumSquares += (double) left * left + (double) right * right;
            }
            stats.frames += count;
            done += count;
        }
        return stats;
    }

private:
    void fill (Signal signal, int count)
    {
        switch (signal)
        {
            case Signal::Noise:
                for (int i = 0; i < count; ++i)
                {
                    inLeft[(size_t) i] = noiseValue();
                    inRight[(size_t) i] = noiseValue();
                }
                break;

            case Signal::Sine:
                for (int i = 0; i < count; ++i)
                {
                    // A 1 kHz tone at half scale. sineFrames runs on across blocks; restarting it
                    // in each block would break the phase and add clicks.
                    const auto value = static_cast<float> (0.5 * std::sin (kTwoPi * 1000.0 * sineFrames / sampleRate));
                    inLeft[(size_t) i] = value;
                    inRight[(size_t) i] = value;
                    sineFrames += 1.0;
                }
                break;

            case Signal::Impulse:
                std::fill (inLeft.begin(), inLeft.begin() + count, 0.0f);
                std::fill (inRight.begin(), inRight.begin() + count, 0.0f);
                // One impulse per driver: only the first sample of the first Impulse block is 0.5,
                // and later blocks are silent.
                if (! impulseDone)
                {
                    inLeft[0] = 0.5f;
                    inRight[0] = 0.5f;
                }
                impulseDone = true;
                break;

            case Signal::Silence:
            default:
                std::fill (inLeft.begin(), inLeft.begin() + count, 0.0f);
                std::fill (inRight.begin(), inRight.begin() + count, 0.0f);
                break;
        }
    }

    // Uniform in [-1, 1), halved.
    float noiseValue()
    {
        const float u = unitDraw (random);
        // A draw of 0.25 becomes (0.5 - 1) * 0.5 = -0.25. The noise is centred on zero, so it adds
        // almost nothing to the DC figure.
        return ((1.0f - (-1.0f)) * u + (-1.0f)) * 0.5f;
    }

    EffectInstance& target;
    const double sampleRate;
    std::vector<float> inLeft, inRight, outLeft, outRight;
    std::mt19937 random { 12345 };
    double sineFrames = 0.0;
    bool impulseDone = false;
};

HostState defaultHost()
{
    HostState host;
    host.bpm = 120.0;
    host.ppq = 0.0;
    host.barStartPpq = 0.0;
    host.timeSigNum = 4;
    host.timeSigDen = 4;
    host.playing = true;
    return host;
}

struct Part
{
    Signal signal;
    double seconds;
};

constexpr Part kExtremeRun[] = { { Signal::Noise, 0.5 }, { Signal::Sine, 0.25 }, { Signal::Impulse, 0.25 } };

const char* const kInvalidAtDefaults = "The effect produced invalid audio (NaN or infinity) at its default settings.";

// Adds to the errors instead of replacing them, so one test can report several problems.
void fail (TestReport& report, std::string error)
{
    report.errors.push_back (std::move (error));
    report.passed = false;
}

const char* const kDefaultSettings = "at its default settings";

const char* runName (int run)
{
    static const char* const names[] = { "with all knobs and the tempo at minimum",
                                         "with all knobs and the tempo at maximum",
                                         "at a random knob position" };
    // Runs 2 to 5 are all random positions and share the last name.
    return names[std::min (run, 2)];
}

// Runs every control through its minimum, its maximum and four random positions.
void testExtremes (EffectInstance& instance, double sampleRate, TestReport& report, volatile int& phase)
{
    std::mt19937 positions (54321);

    for (int run = 0; run < 6; ++run)
    {
        // Set before anything else in the run, so that a trap is reported under the right knob
        // position.
        phase = run;
        instance.prepare (sampleRate);
        if (instance.broken)
        {
            fail (report, startTrapMessage (sampleRate));
            return;
        }

        // Run 0 sets each control to 0 and run 1 to 1. Later runs draw one value per control in
        // index order, so adding or reordering controls changes the positions tested.
        for (size_t i = 0; i < instance.params.size(); ++i)
            instance.setNormalised (i, run == 0 ? 0.0f : run == 1 ? 1.0f : unitDraw (positions));

        if (run < 2)
            instance.setHostExtremes (run == 0 ? 0.0f : 1.0f);
        else
            instance.setHost (defaultHost());

        const char* const name = runName (run);
        Driver driver (instance, sampleRate);
        float peak = 0.0f;
        bool finite = true;
        for (const auto& part : kExtremeRun)
        {
            const auto stats = driver.play (part.signal, part.seconds);
            if (! stats.finite)
            {
                finite = false;
                break;
            }
            peak = std::max (peak, stats.peak);
        }

        if (! finite)
        {
            fail (report, "The effect produced invalid audio (NaN or infinity) " + std::string (name) + ".");
            return;
        }

        report.peakMax = std::max (report.peakMax, peak);
        // The inputs peak at about 0.5, so an output of 16 is a gain of 32, or 30 dB. The
        // remaining runs are skipped once one fails.
        if (peak > 16.0f)
        {
            fail (report, "The effect runs away in volume " + std::string (name) + " (gain above +30 dB). Limit its feedback range.");
            return;
        }
    }

    if (report.passed && report.peakMax > 4.0f)
        report.warnings.push_back ("Some knob positions get very loud, so the output limiter will catch them.");
}

// Order matters: noise is timed for the CPU figure, sine and impulse then excite the effect, and
// 9.5 s of silence lets it die away before the last half second is measured as the tail.
void testDefaults (EffectInstance& instance, double sampleRate, bool checkCpu, TestReport& report, volatile int& phase)
{
    Driver driver (instance, sampleRate);

    const auto before = Clock::now();
    const auto noise = driver.play (Signal::Noise, 1.0);
    const auto elapsed = std::chrono::duration<double> (Clock::now() - before).count();
    const double forced = cpuPercentOverride.load();
    // The noise lasts one second, so seconds spent times 100 is the percentage of real time: 0.2 s
    // reads as 20%. The time includes making the noise and scanning the output.
    report.cpuPercent = forced >= 0.0 ? forced : elapsed * 100.0;

    if (! noise.finite)
    {
        fail (report, kInvalidAtDefaults);
        return;
    }

    const auto sine = driver.play (Signal::Sine, 0.5);
    const auto impulse = driver.play (Signal::Impulse, 0.5);
    const auto silence = driver.play (Signal::Silence, 9.5);
    const auto tail = driver.play (Signal::Silence, 0.5);

    if (! (sine.finite && impulse.finite && silence.finite && tail.finite))
        fail (report, kInvalidAtDefaults);

    report.peakDefault = std::max ({ noise.peak, sine.peak, impulse.peak, silence.peak });
    report.peakMax = report.peakDefault;
    // Mean power per channel sample. A tail held at 0.02 in both channels gives 0.0004, about -34
    // dB, and fails the -40 dB limit below. A fully silent tail skips log10 of zero and keeps the
    // default.
    if (tail.frames > 0 && tail.sumSquares > 0.0)
        report.tailDb = static_cast<float> (10.0 * std::log10 (tail.sumSquares / (2.0 * (double) tail.frames)));

    // Against inputs of 0.5, a peak of 4 is a gain of 8, or 18 dB, and a peak of 2 is a gain of 4,
    // or 12 dB.
    if (report.peakDefault > 4.0f)
        fail (report, "The effect is far too loud at its default settings (gain above +18 dB). Lower its output or feedback.");
    else if (report.peakDefault > 2.0f)
        report.warnings.push_back ("The default settings are loud, so the output limiter will be working.");

    if (noise.frames > 0 && std::max (std::fabs (noise.sumLeft), std::fabs (noise.sumRight)) / (double) noise.frames > 0.25)
        fail (report, "The effect adds a large constant (DC) offset, which can damage speakers. Add a DC blocker.");

    if (report.tailDb > -40.0f)
        fail (report, "The effect does not fade out after the input stops. Reduce its feedback below 1.0.");

    // The cast drops the fraction, so 37.9 reads as 37%; the bracket closes the one opened in each
    // message.
    const std::string load = std::to_string (static_cast<long long> (report.cpuPercent)) + "% of a core).";
    // With checkCpu off, a load above the limit is only a warning.
    if (checkCpu && report.cpuPercent > kCpuLimitPercent)
        fail (report, "The effect uses too much CPU (" + load);
    else if (report.cpuPercent > 20.0)
        report.warnings.push_back ("The effect is CPU heavy (" + load);

    // Skipped after a failure, and when there is neither a parameter nor a host zone to move.
    if (report.passed && (! instance.params.empty() || ! instance.hostZones.empty()))
        testExtremes (instance, sampleRate, report, phase);
}

// The verdict of an earlier test of the same factory at the same rate, else a new test's.
// A verdict that the CPU load of the moment decided is not kept: the next build tests again.
// While a CPU figure is forced, verdicts are neither reused nor kept.
TestReport reusedOrNewReport (const CompiledEffect& effect, double sampleRate, bool checkCpu)
{
    if (cpuPercentOverride.load() >= 0.0)
        return testEffect (effect, sampleRate, checkCpu);

    auto& cache = EffectCache::shared();
    const auto start = Clock::now();

    TestReport report;
    if (cache.findReport (effect.factory, sampleRate, checkCpu, report))
    {
        // Gives the lookup time, not the duration of the test that made the report.
        report.testMs = millisecondsSince (start);
        return report;
    }

    report = testEffect (effect, sampleRate, checkCpu);
    // Other failures are handed to the cache as well as passes, so rebuilding the same failing
    // effect need not play the test again.
    if (! (checkCpu && report.cpuPercent > kCpuLimitPercent))
        cache.keepReport (effect.factory, sampleRate, checkCpu, report);
    return report;
}

std::string joinedLines (const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (i > 0)
            text.push_back ('\n');
        text += lines[i];
    }
    return text;
}
} // namespace

void SafetyTestHooks::setCpuPercent (double percent)
{
    cpuPercentOverride.store (percent);
}

TestReport testEffect (const CompiledEffect& effect, double sampleRate, bool checkCpu)
{
    TestReport report;
    const auto start = Clock::now();

    std::string error;
    auto instance = effect.createInstance (sampleRate, error);
    if (instance == nullptr)
    {
        fail (report, error);
        return report;
    }

    instance->prepare (sampleRate);
    if (instance->broken)
    {
        fail (report, startTrapMessage (sampleRate));
        return report;
    }

    for (size_t i = 0; i < instance->params.size(); ++i)
        instance->setNormalised (i, instance->params[i].normalisedFromValue (instance->params[i].init));
    instance->setHost (defaultHost());

    // The test's processing with arithmetic traps caught. phase is -1 while the default
    // settings play, else the extreme run.
    volatile int phase = -1;
    // phase is volatile because the lambda changes it and it is read after a possible jump back
    // here; an ordinary local could hold a stale value.
    if (! ArithmeticTrap::runClaimed ([&] { testDefaults (*instance, sampleRate, checkCpu, report, phase); }))
    {
        // Jumped out of the effect's code: the instance's state is abandoned with it.
        const std::string where = phase < 0 ? kDefaultSettings : runName (phase);
        fail (report, "The effect would crash the host " + where + ": it divides an integer by zero. Keep every integer divisor, such as the right side of %, at 1 or more.");
    }

    report.testMs = millisecondsSince (start);
    // Destroyed after testMs is taken, so teardown is not counted.
    instance.reset();
    return report;
}

BuildResult buildEffect (const BuildRequest& request)
{
    BuildResult result;

    const auto check = checkSource (request.source);
    if (! check.ok)
    {
        result.error = check.message;
        return result;
    }

    // From here on stage is raised before each step, so after a failure it tells which step was
    // under way; 3 means done.
    result.stage = 1;
    auto compiled = CompiledEffect::compile (request.source, request.backend, request.libraryDir);
    result.compileMs = compiled.compileMs;
    if (compiled.effect == nullptr)
    {
        result.error = compiled.error;
        return result;
    }

    result.backend = compiled.effect->backend;
    result.stage = 2;
    result.report = reusedOrNewReport (*compiled.effect, request.sampleRate, request.checkCpu);
    // Copied before the verdict is looked at, so a failed build still carries its warnings.
    result.warnings = result.report.warnings;
    if (! result.report.passed)
    {
        result.error = joinedLines (result.report.errors);
        return result;
    }

    std::string error;
    // testEffect() destroyed its own instance and a reused report comes with none, so the caller
    // gets a new one that no test signal has touched. prepare() is not called on it here.
    auto instance = compiled.effect->createInstance (request.sampleRate, error);
    if (instance == nullptr)
    {
        result.error = error;
        return result;
    }

    result.instance = std::move (instance);
    result.stage = 3;
    result.ok = true;
    return result;
}

} // namespace tonquill
