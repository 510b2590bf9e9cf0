/*
 * Checks the way from Faust source to a running effect on both back ends, along with the memory
 * tally, the time limit and the lock. Most tests call build() and get the compile result, the
 * instance and one error text together, while the tests of refused sources often call
 * CompiledEffect::compile and read its effect, error and compileMs. Where the sound matters, a
 * constant goes through the instance and the last output sample is compared. Tests with threads
 * read the shared result only after join().
 */
#include "ArrayMemoryTally.h"
#include "TestSupport.h"

#include <faust/dsp/dsp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tonquill;
using tonquill::test::bothBackends;
using tonquill::test::build;
using tonquill::test::libraryDir;
using tonquill::test::secondsSince;
using tonquill::test::TempFolder;
using tonquill::test::withStdfaust;

namespace fs = std::filesystem;

namespace
{
const std::string passThrough = "process = _, _;";

// Sums the arrays of a whole text given in one piece. It calls finish() because the one-line cases
// have no line feed, and a last line without one is not counted before that.
std::uint64_t tally (const std::string& text)
{
    ArrayMemoryTally t;
    t.add (text.data(), text.size());
    t.finish();
    return t.bytes();
}

// The first figure is in whole megabytes, so an effect just 8 bytes over the limit still reads as
// needing 256 MB.
const std::string memoryMessage256 = "The effect needs 256 MB of memory, over the 256 MB limit. Use shorter delays or smaller tables.";
// The seconds in this text are fixed: the tests that shorten the limit to 2 or 4 seconds expect
// the same words.
const std::string timeoutMessage = "The code took longer than 30 seconds to compile.";
} // namespace

TEST (BackendName, NamesEachValue)
{
    // 3 and -1 lie outside the enum's three values and must read as Auto instead of failing.
    const std::vector<std::pair<int, std::string>> cases { { 0, "Auto" }, { 1, "Compiled" }, { 2, "Interpreter" }, { 3, "Auto" }, { -1, "Auto" } };
    for (const auto& [value, name] : cases)
        EXPECT_EQ (backendName (static_cast<Backend> (value)), name) << value;
}

TEST (HostAllowsCompiledCode, TrueHereAndFalseWhileForced)
{
    EXPECT_TRUE (hostAllowsCompiledCode());
    {
        // The inner block ends the forcing before the last check, which proves that the destructor
        // restores the old answer.
        test::ForcedInterpreter forced;
        EXPECT_FALSE (hostAllowsCompiledCode());
    }
    EXPECT_TRUE (hostAllowsCompiledCode());
}

TEST (Compile, AutoPicksTheBackEndTheHostAllows)
{
    auto b = build (passThrough, Backend::Auto);
    ASSERT_TRUE (b) << b.error;
    // Both the effect and its instance report the back end that was picked, not the Auto that was
    // asked for. This half needs a host that allows compiled code.
    EXPECT_EQ (b.compiled.effect->backend, Backend::Compiled);
    EXPECT_EQ (b.instance->backend(), Backend::Compiled);

    // Stays in force to the end of the test, so the second build of the same source has to fall
    // back to the interpreter.
    test::ForcedInterpreter forced;
    b = build (passThrough, Backend::Auto);
    ASSERT_TRUE (b) << b.error;
    EXPECT_EQ (b.compiled.effect->backend, Backend::Interpreter);
    EXPECT_EQ (b.instance->backend(), Backend::Interpreter);
}

TEST (Compile, RunsAStandardLibraryEffectOnBothBackEnds)
{
    for (const auto backend : bothBackends())
    {
        // The low-pass lets a constant through at full level, so an input of 1 settles at 1 * 0.5
        // = 0.5. par(i, 2, ...) makes one copy per channel, as an instance needs two inputs and
        // two outputs.
        auto b = build (withStdfaust ("process = par(i, 2, fi.lowpass(2, 1000) : *(0.5));"), backend);
        ASSERT_TRUE (b) << backendName (backend) << ": " << b.error;
        EXPECT_TRUE (b.compiled.error.empty());
        EXPECT_GT (b.compiled.compileMs, 0.0);
        EXPECT_EQ (b.instance->backend(), backend);

        // 4800 samples give the filter time to settle; the first ones are still rising, so only
        // the last is compared.
        const auto [left, right] = test::renderConstant (*b.instance, 1.0f, 4800);
        EXPECT_NEAR (left.back(), 0.5f, 1e-3f) << backendName (backend);
        EXPECT_NEAR (right.back(), 0.5f, 1e-3f) << backendName (backend);
    }
}

TEST (Compile, ReportsFaustErrorsUnderTheEffectName)
{
    for (const auto backend : bothBackends())
    {
        const auto r = CompiledEffect::compile ("process = _, foo;", backend, libraryDir());
        EXPECT_EQ (r.effect, nullptr);
        // An error in the source itself leaves the time at 0, unlike the interpreter's refusal in
        // the next test.
        EXPECT_EQ (r.compileMs, 0.0);
        // rfind with position 0 can match only at the very start, so this compares the beginning
        // of the message and lets libfaust add more after it.
        EXPECT_EQ (r.error.rfind ("tonquill : 1 : ERROR : undefined symbol : foo", 0), 0u) << r.error;
        // The message must not show the path of a temporary file.
        EXPECT_EQ (r.error.find ("/tmp"), std::string::npos) << r.error;
    }
}

TEST (Compile, FactoryFailureKeepsTheTimeAndLibfaustMessage)
{
    // The generated C++ has erf, but the interpreter refuses it.
    const auto r = CompiledEffect::compile (withStdfaust ("process = ma.erf, _;"), Backend::Interpreter, libraryDir());
    EXPECT_EQ (r.effect, nullptr);
    EXPECT_GT (r.compileMs, 0.0);
    EXPECT_NE (r.error.find ("erf"), std::string::npos) << r.error;

    // The same source has to build as compiled code, which shows that the failure above came from
    // the back end and not from the Faust text.
    auto jit = build (withStdfaust ("process = ma.erf, _;"), Backend::Compiled);
    EXPECT_TRUE (jit) << jit.error;
}

TEST (Compile, LibraryCheck)
{
    TempFolder folder;
    folder.write ("own.lib", "half = *(0.5);\n");
    fs::create_symlink (folder.path / "own.lib", folder.path / "linked.lib");
    // Has a library's name and exists, but is not a regular file, so it must be refused like a
    // missing one.
    fs::create_directory (folder.path / "folder.lib");
    const auto dir = folder.path.string();

    // A symbolic link to a regular file counts as the file.
    auto r = CompiledEffect::compile ("import(\"linked.lib\");\nprocess = half, half;", Backend::Compiled, dir);
    EXPECT_NE (r.effect, nullptr) << r.error;

    // Each source is paired with the name its error must give. With several loads the first one
    // that fails is named: own.lib exists, so missing.lib is reported, and one.lib comes before
    // two.lib. An import inside a comment is checked as well.
    const std::vector<std::pair<std::string, std::string>> refused {
        { "import(\"own.lib\");\nimport(\"missing.lib\");\nprocess = _, _;", "missing.lib" },
        { "import(\"folder.lib\");\nprocess = _, _;", "folder.lib" },
        { "// import(\"commented.lib\");\nprocess = _, _;", "commented.lib" },
        { "import(\"one.lib\");\nimport(\"two.lib\");\nprocess = _, _;", "one.lib" },
    };
    for (const auto& [source, name] : refused)
    {
        r = CompiledEffect::compile (source, Backend::Compiled, dir);
        EXPECT_EQ (r.effect, nullptr) << source;
        EXPECT_EQ (r.error, name + " is not one of the libraries bundled with Tonquill.") << source;
        // The refusal comes before any compile time is counted.
        EXPECT_EQ (r.compileMs, 0.0);
    }
}

TEST (Compile, LoadsArePinnedToTheLibraryFolder)
{
    // A stdfaust.lib elsewhere that would break the effect if it were loaded.
    TempFolder elsewhere;
    // The text is not valid Faust, so a build that loaded this file would fail.
    elsewhere.write ("stdfaust.lib", "this is not faust\n");

    for (const auto backend : bothBackends())
    {
        // Only the file name of the load may count. The absolute path leads to the broken file,
        // yet the build must succeed with the stdfaust.lib of the library folder.
        auto b = build ("import(\"" + elsewhere.path.string() + "/stdfaust.lib\");\nprocess = par(i, 2, fi.dcblocker);", backend);
        EXPECT_TRUE (b) << backendName (backend) << ": " << b.error;
        // The same for a relative path that climbs out of the folder.
        b = build ("import(\"../../somewhere/stdfaust.lib\");\nprocess = par(i, 2, fi.dcblocker);", backend);
        EXPECT_TRUE (b) << backendName (backend) << ": " << b.error;
    }
}

TEST (ArrayMemoryTally, CountsFixedArraysOnly)
{
    // An element takes 4 bytes for float, int and FAUSTFLOAT and 8 for double, so 33554433 doubles
    // make 268435464 bytes. Lines that are not a plain one-dimensional declaration ending in "];"
    // add 0, such as those with an initialiser, a pointer or a second dimension. A size too big
    // for 64 bits gives the maximum instead of wrapping round to a small number that would pass
    // the limit.
    const std::vector<std::pair<std::string, std::uint64_t>> cases {
        { "\tfloat fVec0[67108864];", 268435456 },
        { "double fRec0[33554433];", 268435464 },
        { "float fRec0[33554433];", 134217732 },
        { "  static float ftbl0tonquillSIG0[65536];", 262144 },
        { "int iVec0[3];", 12 },
        { "FAUSTFLOAT fBuffer[2];", 8 },
        { "static  double  fTable[1];  // note", 8 },
        { "float fVec0[8] = {0};", 0 },
        { "float* fPointers[4];", 0 },
        { "float fGrid[2][3];", 0 },
        { "float fVec0[4] ;", 0 },
        { "x = float fVec0[4];", 0 },
        { "char cBuffer[100];", 0 },
        { "float fVec0[];", 0 },
        { "floatfVec0[4];", 0 },
        { "double fHuge[99999999999999999999999];", std::numeric_limits<std::uint64_t>::max() },
    };
    for (const auto& [line, bytes] : cases)
        EXPECT_EQ (tally (line), bytes) << line;

    // 2 floats, 3 ints and 4 doubles count across tabs and both kinds of line ending; the array
    // with an initialiser adds nothing.
    EXPECT_EQ (tally ("float a[2];\n\tint b[3];\r\nstatic double c[4];\nfloat d[5] = {};\n"), 8u + 12u + 32u);
}

TEST (ArrayMemoryTally, TextMayArriveInAnyPieces)
{
    const std::string text = "class x {\n\tfloat fVec0[1024];\n\tint iRec0[2];\n  double fTab[7];";
    ArrayMemoryTally t;
    // One character at a time is the hardest split: the tally has to carry an unfinished line from
    // one call to the next.
    for (const char c : text)
        t.add (&c, 1);
    EXPECT_EQ (t.bytes(), 4096u + 8u);    // the last line waits for finish()
    t.finish();
    EXPECT_EQ (t.bytes(), 4096u + 8u + 56u);
}

TEST (ArrayMemoryTally, LongLinesAreSafe)
{
    // Each of the two arrays takes 16 bytes, and the expected sum is 16, so just one of them
    // counts. The very long lines must neither crash the tally nor stop it for the rest of the
    // text.
    const std::string text = std::string (2000000, ' ') + "float fVec0[4];\n" + std::string (2000000, 'x') + "\nfloat fVec1[4];\n";
    EXPECT_EQ (tally (text), 16u);
}

TEST (Compile, MemoryLimitIsExactly256MiB)
{
    for (const auto backend : bothBackends())
    {
        // A delay of 67108863 samples needs a line of 67108864 floats, which is 268435456 bytes or
        // exactly 256 MiB. The limit itself is still allowed.
        auto r = CompiledEffect::compile ("process = @(67108863), _;", backend, libraryDir());
        EXPECT_NE (r.effect, nullptr) << backendName (backend) << ": " << r.error;

        // Two more floats.
        r = CompiledEffect::compile ("process = @(67108863), @(1);", backend, libraryDir());
        EXPECT_EQ (r.effect, nullptr);
        EXPECT_EQ (r.error, memoryMessage256);
        EXPECT_EQ (r.compileMs, 0.0);

        // Each delay line is rounded up to a power of two: 200000000 samples become 268435456
        // floats, or 1024 MB, and the two channels together need 2048 MB.
        r = CompiledEffect::compile ("process = @(200000000), @(200000000);", backend, libraryDir());
        EXPECT_EQ (r.error, "The effect needs 2048 MB of memory, over the 256 MB limit. Use shorter delays or smaller tables.");
    }
}

TEST (CreateInstance, RefusesAnythingButTwoInTwoOut)
{
    // One source has too few channels on both sides, one has no input, and one has too many inputs
    // but the right outputs, so both counts have to be checked.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "process = _;", "1 in and 1 out" },
        { "process = 0, 0;", "0 in and 2 out" },
        { "process = _, _, _ : _, +;", "3 in and 2 out" },
    };
    for (const auto backend : bothBackends())
    {
        for (const auto& [source, counts] : cases)
        {
            auto b = build (source, backend);
            // The compile itself succeeds; the channels are checked when the instance is made.
            // That is why the text is expected in b.error.
            ASSERT_NE (b.compiled.effect, nullptr) << b.compiled.error;
            EXPECT_FALSE (b);
            EXPECT_EQ (b.error, "The effect must have exactly 2 inputs and 2 outputs, but it has " + counts
                                    + ". For a mono effect, use: process = par(i, 2, fx);")
                << backendName (backend);
        }
    }
}

TEST (CreateInstance, RefusesSoundFiles)
{
    for (const auto backend : bothBackends())
    {
        // The effect has two inputs and two outputs, so it passes the channel check and only the
        // sound file can be the reason for the refusal.
        auto b = build ("process = _, _ : (_ + ((0, 0) : soundfile(\"s[url:{'x.wav'}]\", 1) : !, !, _)), _;", backend);
        ASSERT_NE (b.compiled.effect, nullptr) << b.compiled.error;
        EXPECT_FALSE (b);
        EXPECT_EQ (b.error, "The effect uses a sound file, which Tonquill does not support.");
    }
}

TEST (CreateInstance, InstancesKeepTheirFactoryAlive)
{
    for (const auto backend : bothBackends())
    {
        auto b = build (withStdfaust ("process = par(i, 2, *(hslider(\"gain\", 0.25, 0, 1, 0.01)));"), backend);
        ASSERT_TRUE (b) << b.error;

        std::string error;
        auto second = b.compiled.effect->createInstance (44100.0, error);
        ASSERT_NE (second, nullptr) << error;
        EXPECT_EQ (second->dsp->getSampleRate(), 44100);

        // The effect goes first and then its first instance, so the second instance is the last
        // owner. It must keep the factory alive by itself, or the rendering below would run freed
        // code.
        b.compiled.effect.reset();
        b.instance.reset();
        const auto [left, right] = test::renderConstant (*second, 1.0f);
        // The slider's default of 0.25 is the gain, so an input of 1 comes out as 0.25.
        EXPECT_FLOAT_EQ (left.back(), 0.25f);
    }
}

TEST (CreateInstance, SameSourceTwiceGivesIndependentEffects)
{
    // libfaust may hand out one cached factory twice; each compile releases its own reference.
    const auto source = withStdfaust ("process = par(i, 2, *(0.75));");
    for (const auto backend : bothBackends())
    {
        auto first = build (source, backend);
        auto second = build (source, backend);
        ASSERT_TRUE (first) << first.error;
        ASSERT_TRUE (second) << second.error;

        // Drops the first effect and instance. If that released the factory for both, the second
        // could no longer render or make a new instance.
        first = {};
        const auto [left, right] = test::renderConstant (*second.instance, 1.0f);
        EXPECT_FLOAT_EQ (right.back(), 0.75f) << backendName (backend);

        std::string error;
        EXPECT_NE (second.compiled.effect->createInstance (48000.0, error), nullptr) << error;
    }
}

TEST (Compile, ARunawayCompileLetsOtherBuildsFinish)
{
    // Long enough for the small build to finish after its 300 ms wait, and short enough to stop
    // the runaway soon.
    test::ShortTimeLimit limit (4.0);
    for (const auto backend : bothBackends())
    {
        std::atomic<bool> runawayDone { false };
        CompileResult runaway;
        std::thread compiling ([&]
        {
            runaway = CompiledEffect::compile ("process = par(i, 200000, _) :> _ <: _, _;", backend, libraryDir());
            runawayDone = true;
        });

        // Another instance's small build meanwhile, from start to its instance.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        auto small = build (withStdfaust ("process = par(i, 2, *(0.5) : fi.dcblocker);"), backend);
        // Has to be read before join(), after which the flag is true in any case.
        const bool finishedFirst = ! runawayDone.load();
        compiling.join();

        EXPECT_TRUE (small) << backendName (backend) << ": " << small.error;
        // Shows that the small build did not have to wait for the runaway compile to end.
        EXPECT_TRUE (finishedFirst) << backendName (backend);
        EXPECT_EQ (runaway.effect, nullptr);
        EXPECT_EQ (runaway.error, timeoutMessage);
    }
}

TEST (Compile, EveryNumberKeepsItsExactValue)
{
    // Constants and table values that seven significant digits would change.
    struct Case
    {
        std::string source;
        float left, right;    // outputs for an input of 1
    };
    // Seven digits would turn 1.0000001 into 1.000000, and both 0.12345671 and 0.12345674 into
    // 0.1234567. At 48 kHz the modulo case is 1000 % 1 + 1 = 1.
    const std::vector<Case> cases {
        { "process = *(1.0000001), *(1.0000002);", 1.0000001f, 1.0000002f },
        { "process = *(0.1), *(0.100000009);", 0.1f, 0.100000009f },
        { "process = *(0.12345671), *(0.12345674);", 0.12345671f, 0.12345674f },
        { withStdfaust ("process = _ * float(1000 % int(ma.SR / 48000) + 1), _;"), 1.0f, 1.0f },
        { "process = *(rdtable(waveform{0.2000001, 3}, 0)), *(rdtable(waveform{0.30000001, 0.3}, 0));", 0.2000001f, 0.30000001f },
    };
    for (const auto backend : bothBackends())
    {
        for (const auto& c : cases)
        {
            auto b = build (c.source, backend);
            ASSERT_TRUE (b) << backendName (backend) << ": " << b.error;
            const auto [left, right] = test::renderConstant (*b.instance, 1.0f, 64);
            // Compares exactly and not within a tolerance, as a difference in the last bit is what
            // this test looks for.
            EXPECT_EQ (left.back(), c.left) << backendName (backend) << ": " << c.source;
            EXPECT_EQ (right.back(), c.right) << backendName (backend) << ": " << c.source;
        }
    }
}

TEST (Compile, ConcurrentCompilesAllSucceed)
{
    std::vector<std::thread> threads;
    std::atomic<int> succeeded { 0 };
    for (int i = 0; i < 4; ++i)
        threads.emplace_back ([&, i]
        {
            // The gains 1 to 4 make the sources differ, so the builds cannot share one cached
            // factory. Even and odd threads take different back ends, so both run at once.
            auto b = build (withStdfaust ("process = par(i, 2, *(" + std::to_string (i + 1) + "));"), bothBackends()[i % 2]);
            if (b)
                ++succeeded;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (succeeded.load(), 4);
}

// The compile workers.

TEST (CompileWorker, AnythingSlowIsStoppedAtTheLimitWithTheLockFree)
{
    // A source whose front end runs away, and one that LLVM takes long to optimise.
    test::ShortTimeLimit limit (2.0);
    const std::vector<std::pair<std::string, Backend>> cases {
        { "process = par(i, 200000, _) :> _ <: _, _;", Backend::Compiled },
        { "process = par(i, 200000, _) :> _ <: _, _;", Backend::Interpreter },
        { withStdfaust ("process = par(c, 2, seq(i, 74, fi.lowpass(8, 400 + 10 * i)));"), Backend::Compiled },
    };
    for (const auto& [source, backend] : cases)
    {
        std::atomic<bool> done { false };
        CompileResult r;
        const auto start = std::chrono::steady_clock::now();
        // C++17 lambdas cannot capture structured bindings, hence the copies under the same names.
        std::thread compiling ([&, source = source, backend = backend]
        {
            r = CompiledEffect::compile (source, backend, libraryDir());
            done = true;
        });

        // The lock is free all along.
        double longestWait = 0.0;
        // Takes and drops the lock about every 20 ms while the compile runs, and keeps the longest
        // wait.
        while (! done)
        {
            const auto before = std::chrono::steady_clock::now();
            {
                std::lock_guard<std::recursive_mutex> lock (faustLock());
            }
            longestWait = std::max (longestWait, secondsSince (before));
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        compiling.join();

        EXPECT_EQ (r.effect, nullptr) << source;
        EXPECT_EQ (r.error, timeoutMessage) << source;
        // The limit is 2 seconds; the rest is room for stopping the work on a busy machine.
        EXPECT_LT (secondsSince (start), 4.0) << source;
        // A compile stopped at the limit still reports its time. The bound sits a little under
        // 2000 ms to allow for timer differences.
        EXPECT_GE (r.compileMs, 1900.0) << source;
        // A compile that held the lock would make this wait last up to the whole limit.
        EXPECT_LT (longestWait, 0.05) << source;
    }
}

TEST (CompileWorker, WorksWhenTheHostIgnoresChildSignals)
{
    // With SIGCHLD ignored the kernel reaps the helper, should it end, and its status is lost.
    const auto previous = std::signal (SIGCHLD, SIG_IGN);
    auto ok = build (withStdfaust ("process = par(i, 2, fi.dcblocker);"));
    const auto bad = CompiledEffect::compile ("process = _, foo;", Backend::Compiled, libraryDir());
    // The setting holds for the whole process, so it is put back before the checks and the later
    // tests.
    std::signal (SIGCHLD, previous);

    EXPECT_TRUE (ok) << ok.error;
    EXPECT_NE (bad.error.find ("undefined symbol : foo"), std::string::npos) << bad.error;
}
