/*
 * Drives buildEffect from source text to a playable instance and checks where it stops. The
 * result's stage is 0 for the source check, 1 for the compiler, 2 for the effect's test and 3 when
 * ready, and a stopped build gives an error and no instance. The SafetyTest cases read the figures
 * from a build's report, or call testEffect on a compiled effect when the test must run again or
 * with a forced CPU figure. That figure is set through a static hook, so it has to be put back
 * afterwards.
 */
#include "BuildPipeline.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

using namespace tonquill;

namespace
{
BuildResult buildSource (const std::string& source, bool checkCpu = true)
{
    BuildRequest request;
    request.source = source;
    request.libraryDir = test::libraryDir();
    request.checkCpu = checkCpu;
    return buildEffect (request);
}

// Gives one complete process line with the channel expression on both sides, which meets the rule
// of 2 inputs and 2 outputs. Definitions that the expression needs have to be put in front of the
// returned text.
std::string stereo (const std::string& channel)
{
    return "process = par(i, 2, " + channel + ");";
}

// An untouched report says passed because no check has failed, so passed alone does not show that
// the test ran. A tail of -200 dB stands for silence.
void expectUntested (const TestReport& report)
{
    EXPECT_TRUE (report.passed);
    EXPECT_TRUE (report.errors.empty());
    EXPECT_TRUE (report.warnings.empty());
    EXPECT_EQ (report.peakDefault, 0.0f);
    EXPECT_EQ (report.peakMax, 0.0f);
    EXPECT_EQ (report.tailDb, -200.0f);
    EXPECT_EQ (report.cpuPercent, 0.0);
    EXPECT_EQ (report.testMs, 0.0);
}

const std::string kTooLoud = "The effect is far too loud at its default settings (gain above +18 dB). Lower its output or feedback.";
const std::string kLoud = "The default settings are loud, so the output limiter will be working.";
const std::string kDc = "The effect adds a large constant (DC) offset, which can damage speakers. Add a DC blocker.";
const std::string kNoFade = "The effect does not fade out after the input stops. Reduce its feedback below 1.0.";
const std::string kInvalidDefault = "The effect produced invalid audio (NaN or infinity) at its default settings.";
const std::string kVeryLoudKnobs = "Some knob positions get very loud, so the output limiter will catch them.";

// Sets the CPU figure of the safety test while alive.
struct ForcedCpu
{
    explicit ForcedCpu (double percent) { SafetyTestHooks::setCpuPercent (percent); }
    // Runs on an early return as well, so a failed ASSERT cannot leave the figure forced for later
    // tests. Two of these must not overlap, as the inner one would end the forcing for both.
    ~ForcedCpu() { SafetyTestHooks::setCpuPercent (-1.0); }
};
} // namespace

TEST (BuildPipeline, StopsAtTheSourceCheck)
{
    for (const auto& [source, error] : std::vector<std::pair<std::string, std::string>> {
             { "", "The code is empty." },
             { " \r\n\t", "The code is empty." },
             { "process = ffunction(int rand(), <stdlib.h>, \"\");", "'ffunction' is not allowed: generated effects can only process audio." },
             { "// note\rimport(\"/tmp/x.lib\");\nprocess = _,_;", "'import' can only use bundled libraries such as \"stdfaust.lib\"." },
         })
    {
        const auto result = buildSource (source);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.stage, 0);
        EXPECT_EQ (result.error, error);
        EXPECT_EQ (result.compileMs, 0.0);
        EXPECT_EQ (result.backend, Backend::Auto);
        EXPECT_EQ (result.instance, nullptr);
        expectUntested (result.report);
    }
}

TEST (BuildPipeline, StopsAtTheCompiler)
{
    // An empty expected error means any text will do, since the wording for a syntax error is the
    // compiler's. A missing library passes the source check by its plain name and is only found
    // out here.
    for (const auto& [source, error] : std::vector<std::pair<std::string, std::string>> {
             { "process = _,_ : +;;; oops(", "" },
             { "import(\"nothere.lib\");\nprocess = _,_;", "nothere.lib is not one of the libraries bundled with Tonquill." },
             // A load that pinning cannot rewrite is refused after pinning.
             { "import /* x */ (\"stdfaust.lib\");\nprocess = _,_;", "'import' can only use bundled libraries such as \"stdfaust.lib\"." },
         })
    {
        const auto result = buildSource (source);
        EXPECT_FALSE (result.ok) << source;
        EXPECT_EQ (result.stage, 1) << source;
        EXPECT_FALSE (result.error.empty()) << source;
        if (! error.empty())
            EXPECT_EQ (result.error, error);
        EXPECT_EQ (result.backend, Backend::Auto);
        EXPECT_EQ (result.instance, nullptr);
        expectUntested (result.report);
    }
}

TEST (BuildPipeline, StopsAtTheSafetyTestAndReady)
{
    // It compiles, so backend and time are filled in, but the channel count is refused before any
    // audio is run, which leaves testMs at 0.
    const auto mono = buildSource ("process = _;");
    EXPECT_FALSE (mono.ok);
    EXPECT_EQ (mono.stage, 2);
    EXPECT_EQ (mono.error, "The effect must have exactly 2 inputs and 2 outputs, but it has 1 in and 1 out. For a mono effect, use: process = par(i, 2, fx);");
    EXPECT_EQ (mono.backend, Backend::Compiled);
    EXPECT_GT (mono.compileMs, 0.0);
    EXPECT_FALSE (mono.report.passed);
    EXPECT_EQ (mono.report.errors, std::vector<std::string> { mono.error });
    EXPECT_EQ (mono.report.testMs, 0.0);
    EXPECT_EQ (mono.instance, nullptr);

    const auto loud = buildSource (stereo ("*(10)"));
    EXPECT_EQ (loud.stage, 2);
    EXPECT_EQ (loud.error, kTooLoud);
    EXPECT_EQ (loud.instance, nullptr);

    for (const auto backend : test::bothBackends())
    {
        BuildRequest request;
        request.source = "import(\"stdfaust.lib\");\nprocess = _,_ : par(i, 2, fi.lowpass(2, hslider(\"Tone\", 4000, 200, 12000, 1)));";
        request.libraryDir = test::libraryDir();
        request.backend = backend;
        request.sampleRate = 44100.0;
        const auto ready = buildEffect (request);
        EXPECT_TRUE (ready.ok) << ready.error;
        EXPECT_EQ (ready.stage, 3);
        EXPECT_EQ (ready.error, "");
        EXPECT_EQ (ready.backend, backend);
        ASSERT_NE (ready.instance, nullptr);
        EXPECT_EQ (ready.instance->backend(), backend);
        ASSERT_EQ (ready.instance->params.size(), 1u);
        EXPECT_EQ (ready.instance->params[0].name, "Tone");
        EXPECT_TRUE (ready.report.passed);
        EXPECT_GT (ready.report.testMs, 0.0);
        EXPECT_GT (ready.compileMs, 0.0);

        // The instance is ready to play at the request's rate.
        const auto [left, right] = test::renderConstant (*ready.instance, 0.25f, 4096);
        // A lowpass passes a constant unchanged once it has settled, so after 4096 samples, about
        // 93 ms at 44.1 kHz, the last output must equal the input.
        EXPECT_NEAR (left.back(), 0.25f, 1e-3f);
        EXPECT_NEAR (right.back(), 0.25f, 1e-3f);
    }

    {
        // Lives only inside these braces. While it does, a request that names no backend ends up
        // on the interpreter.
        test::ForcedInterpreter interpreter;
        const auto automatic = buildSource ("process = _,_;");
        EXPECT_TRUE (automatic.ok);
        EXPECT_EQ (automatic.backend, Backend::Interpreter);
    }
}

TEST (SafetyTest, DefaultSettings)
{
    // The input peaks at 0.5, so a plain gain shows directly in the peak: a factor of 4 gives 2.0
    // without remark, 6 gives 3.0 with a warning, 8 gives 4.0 and still passes, 10 gives 5.0 and
    // is refused. An offset of 0.25 is not reported as DC but 0.3 is; both keep the output from
    // fading.
    const struct
    {
        std::string source;
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
        float peakDefault;    // NAN: not compared
        // Mean power of the tail in dB. A constant 0.3 left over has power 0.09, so about -10.5
        // dB.
        float tailDb;
    } cases[] = {
        { "process = _,_;", {}, {}, 0.5f, -200.0f },
        { stereo ("*(4)"), {}, {}, 2.0f, -200.0f },
        { stereo ("*(6)"), {}, { kLoud }, 3.0f, -200.0f },
        { stereo ("*(8)"), {}, { kLoud }, 4.0f, -200.0f },
        { stereo ("*(10)"), { kTooLoud }, {}, 5.0f, -200.0f },
        { stereo ("+(0.3)"), { kDc, kNoFade }, {}, 0.8f, (float) (10.0 * std::log10 (0.09)) },
        { stereo ("*(0) : +(0.25)"), { kNoFade }, {}, 0.25f, (float) (10.0 * std::log10 (0.0625)) },
        { stereo ("*(10) : +(0.3)"), { kTooLoud, kDc, kNoFade }, {}, 5.3f, (float) (10.0 * std::log10 (0.09)) },
        { stereo ("sqrt(_ - 2)"), { kInvalidDefault }, {}, 0.0f, -200.0f },
        // Finite for noise, infinite from the first zero of the sine on: the checks go on with the noise run.
        { stereo ("abs : log"), { kInvalidDefault, kTooLoud, kDc }, {}, NAN, -200.0f },
        // A tone that never stops: 0.05 peak, so its mean power is 0.05² / 2.
        { "phase = (+(0.01) : \\(x).(x - floor(x))) ~ _;\n" + stereo ("*(0) : +(0.05 * sin(6.283185307179586 * phase))"),
          { kNoFade }, {}, 0.05f, (float) (10.0 * std::log10 (0.00125)) },
    };

    for (const auto& c : cases)
    {
        const auto result = buildSource (c.source);
        const auto& report = result.report;
        EXPECT_EQ (result.stage, c.errors.empty() ? 3 : 2) << c.source;
        EXPECT_EQ (report.passed, c.errors.empty()) << c.source;
        EXPECT_EQ (report.errors, c.errors) << c.source;
        EXPECT_EQ (report.warnings, c.warnings) << c.source;
        EXPECT_EQ (result.warnings, c.warnings) << c.source;
        // The marker must be tested with isnan, because NaN equals nothing, itself included.
        if (! std::isnan (c.peakDefault))
            EXPECT_NEAR (report.peakDefault, c.peakDefault, 1e-4f) << c.source;
        EXPECT_EQ (report.peakMax, report.peakDefault) << c.source;
        EXPECT_NEAR (report.tailDb, c.tailDb, 0.05f) << c.source;
        EXPECT_GT (report.cpuPercent, 0.0) << c.source;

        // The build's error text is the report's errors in their order, one per line, and empty
        // when there are none.
        std::string joined;
        for (const auto& e : c.errors)
            joined += (joined.empty() ? "" : "\n") + e;
        EXPECT_EQ (result.error, joined) << c.source;
    }
}

TEST (SafetyTest, ExtremeKnobPositions)
{
    // Gain starts at 1, so only the run at maximum gets louder: 12 * 0.5 = 6.0 and 32 * 0.5 = 16.0
    // give a warning, 40 * 0.5 = 20.0 an error. The tempo is moved like a knob: 120 / 30 * 0.5 =
    // 2.0 by default, 999 / 30 * 0.5 = 16.65 at maximum. With Bias, the square root of -1 spoils
    // the run at minimum, which adds nothing to the peak.
    const struct
    {
        std::string source;
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
        float peakDefault;
        float peakMax;
    } cases[] = {
        { stereo ("*(hslider(\"Gain\", 1, 1, 12, 0.01))"), {}, { kVeryLoudKnobs }, 0.5f, 6.0f },
        { stereo ("*(hslider(\"Gain\", 1, 1, 32, 0.01))"), {}, { kVeryLoudKnobs }, 0.5f, 16.0f },
        { stereo ("*(hslider(\"Gain\", 1, 1, 40, 0.01))"),
          { "The effect runs away in volume with all knobs and the tempo at maximum (gain above +30 dB). Limit its feedback range." }, {}, 0.5f, 20.0f },
        { stereo ("*(sqrt(hslider(\"Bias\", 1, -1, 1, 0.01)))"),
          { "The effect produced invalid audio (NaN or infinity) with all knobs and the tempo at minimum." }, {}, 0.5f, 0.5f },
        { stereo ("*(hslider(\"Tempo [tql:bpm]\", 120, 20, 999, 1) / 30)"),
          { "The effect runs away in volume with all knobs and the tempo at maximum (gain above +30 dB). Limit its feedback range." }, {}, 2.0f, 16.65f },
        { stereo ("*(hslider(\"Gain\", 1, 1, 4, 0.01)) : *(hslider(\"Trim\", 1, 0.5, 1, 0.01))"), {}, {}, 0.5f, 2.0f },
    };

    for (const auto& c : cases)
    {
        const auto result = buildSource (c.source);
        const auto& report = result.report;
        EXPECT_EQ (report.errors, c.errors) << c.source;
        EXPECT_EQ (report.warnings, c.warnings) << c.source;
        EXPECT_EQ (report.passed, c.errors.empty()) << c.source;
        EXPECT_NEAR (report.peakDefault, c.peakDefault, 1e-4f) << c.source;
        EXPECT_NEAR (report.peakMax, c.peakMax, 1e-3f) << c.source;
        EXPECT_EQ (result.ok, c.errors.empty()) << c.source;
    }
}

// Faust's % on integers traps when its divisor reaches 0; the test must survive it and refuse the effect.
TEST (SafetyTest, IntegerDivisionByZeroFailsTheBuildInsteadOfTheHost)
{
    const auto source = [] (int init)
    {
        // The counter is divided by the knob value, whose range starts at 0. With init 0 the
        // default run traps; with init 3 the default run is fine and the trap comes only in the
        // run at minimum.
        return "d = int(hslider(\"Divisor\", " + std::to_string (init) + ", 0, 8, 1));\n"
               "count = +(1) ~ _;\n" + stereo ("*(float(count % d) * 0.01)");
    };
    const std::string advice = ": it divides an integer by zero. Keep every integer divisor, such as the right side of %, at 1 or more.";

    for (const auto backend : test::bothBackends())
    {
        for (const auto& [init, where] : std::vector<std::pair<int, std::string>> {
                 { 0, "at its default settings" },
                 { 3, "with all knobs and the tempo at minimum" } })
        {
            BuildRequest request;
            request.source = source (init);
            request.libraryDir = test::libraryDir();
            request.backend = backend;
            const auto result = buildEffect (request);
            EXPECT_FALSE (result.ok);
            EXPECT_EQ (result.stage, 2);
            EXPECT_EQ (result.error, "The effect would crash the host " + where + advice);
            EXPECT_EQ (result.instance, nullptr);
        }
    }

    // Two threads that trap at once each come back to their own test.
    std::vector<BuildResult> results (4);
    // Each thread writes its own element of a vector that is not resized, so no lock is needed.
    // The joins have to come before the results are read.
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back ([&results, &source, i] { results[i] = buildSource (source (0)); });
    for (auto& t : threads)
        t.join();
    for (const auto& result : results)
        EXPECT_EQ (result.error, "The effect would crash the host at its default settings" + advice);

    // Other arithmetic traps are not taken for the effect's.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // An ordinary build must still work after the traps. The division below is then outside an
    // effect's test, so it has to end the process with the usual signal rather than be swallowed.
    const auto later = buildSource (stereo ("*(0.5)"));
    EXPECT_TRUE (later.ok) << later.error;
    // volatile keeps the compiler from working out the division itself, so the instruction really
    // runs. The statement is executed in a child process, which is the one that dies.
    EXPECT_EXIT ({ volatile int zero = 0; volatile int dividend = 12345; volatile int x = dividend % zero; (void) x; },
                 ::testing::KilledBySignal (SIGFPE), "");
}

TEST (SafetyTest, CpuLoad)
{
    const auto compiled = CompiledEffect::compile ("process = _,_;", Backend::Compiled, test::libraryDir());
    ASSERT_NE (compiled.effect, nullptr) << compiled.error;

    // Both limits are strict: 20.0 gives no message and 20.5 warns, 50.0 still warns and 50.9
    // fails. The messages cut the figure instead of rounding it, so 50.9 reads 50%. With checkCpu
    // off, a figure over the upper limit only warns.
    const struct
    {
        double percent;
        bool checkCpu;
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
    } cases[] = {
        { 20.0, true, {}, {} },
        { 20.5, true, {}, { "The effect is CPU heavy (20% of a core)." } },
        { 50.0, true, {}, { "The effect is CPU heavy (50% of a core)." } },
        { 50.9, true, { "The effect uses too much CPU (50% of a core)." }, {} },
        { 80.0, false, {}, { "The effect is CPU heavy (80% of a core)." } },
        { 80.0, true, { "The effect uses too much CPU (80% of a core)." }, {} },
        { 1234.5, false, {}, { "The effect is CPU heavy (1234% of a core)." } },
    };
    for (const auto& c : cases)
    {
        // Gone at the end of each pass, so it does not overlap the one set after the loop.
        ForcedCpu cpu (c.percent);
        const auto report = testEffect (*compiled.effect, 48000.0, c.checkCpu);
        EXPECT_EQ (report.cpuPercent, c.percent);
        EXPECT_EQ (report.errors, c.errors) << c.percent;
        EXPECT_EQ (report.warnings, c.warnings) << c.percent;
        EXPECT_EQ (report.passed, c.errors.empty()) << c.percent;
    }

    // A plain build judges a restore's heavy effect by warning only.
    ForcedCpu cpu (80.0);
    const auto restored = buildSource ("process = _,_;", false);
    EXPECT_TRUE (restored.ok);
    EXPECT_EQ (restored.warnings, std::vector<std::string> { "The effect is CPU heavy (80% of a core)." });
}

TEST (SafetyTest, TwoBuildsOfOneSourceGiveTheSameFigures)
{
    const std::string source = "import(\"stdfaust.lib\");\n"
                               "drive = hslider(\"Drive\", 2, 1, 10, 0.01);\n"
                               "tone = hslider(\"Tone\", 2000, 100, 12000, 1);\n"
                               "fb = hslider(\"Feedback\", 0.3, 0, 0.9, 0.01);\n"
                               "fx = *(drive) : ma.tanh : (+ ~ (de.delay(4800, 2400) * fb)) : fi.lowpass(2, tone);\n"
                               "process = par(i, 2, fx);";
    // A second build would reuse the first one's verdict: the test itself runs again here.
    const auto first = buildSource (source);
    ASSERT_TRUE (first.ok) << first.error;
    // This runs on an effect that has been tested once already. Equal figures mean that neither
    // audio left in the delay and filter nor knob positions from the first test reach the second.
    const auto second = testEffect (*first.instance->effect, 48000.0, true);
    EXPECT_EQ (first.report.peakDefault, second.peakDefault);
    EXPECT_EQ (first.report.peakMax, second.peakMax);
    // Drive and feedback at maximum must raise the peak, which shows that the run with extreme
    // knobs took place. CPU load and test time are not compared, as they vary from run to run.
    EXPECT_GT (first.report.peakMax, first.report.peakDefault);
    EXPECT_EQ (first.report.tailDb, second.tailDb);
    EXPECT_EQ (first.report.errors, second.errors);
    EXPECT_EQ (first.report.warnings, second.warnings);
}

// A reply that tries to load a file from outside the library folder never gets it loaded.
TEST (BuildPipeline, LoadsOnlyBundledLibraries)
{
    namespace fs = std::filesystem;
    const auto dir = fs::temp_directory_path() / ("tonquill-build-" + std::to_string (::getpid()));
    fs::create_directories (dir);
    const auto evil = (dir / "evil.lib").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // first build. A refusal can then not be put down to a missing file.
    std::ofstream (evil) << "gain = 100;\n";

    for (const std::string& source : std::vector<std::string> {
             "// x\rimport(\"" + evil + "\");\nprocess = par(i, 2, *(gain));",
             "x = \"\\\"; import(\"" + evil + "\"); y = \"\\\";\nprocess = par(i, 2, *(gain));",
             "<mdoc>\"</mdoc>\nimport(\"" + evil + "\");\n<mdoc>\"</mdoc>\nprocess = par(i, 2, *(gain));",
             "import(\"file://" + evil + "\");\nprocess = par(i, 2, *(gain));",
             "import(\"http://127.0.0.1:9/stdfaust.lib\");\nprocess = _,_;",
             "e = environment { import(\"" + evil + "\"); };\nprocess = par(i, 2, *(e.gain));",
             "process = component(\"" + evil + "\");",
         })
    {
        const auto result = buildSource (source);
        EXPECT_FALSE (result.ok) << source;
        // Stage 0 means the text was refused before the compiler could open anything, however the
        // load was dressed up: behind a comment, among escaped quotes, as a URL or inside an
        // environment.
        EXPECT_EQ (result.stage, 0) << source;
    }
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal, so leftovers in the
    // temporary folder cannot fail the test.
    fs::remove_all (dir, ec);
}
