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

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tonquill;
using tonquill::test::bothBackends;
using tonquill::test::build;
using tonquill::test::libraryDir;
using tonquill::test::withStdfaust;

namespace fs = std::filesystem;

namespace
{
const std::string passThrough = "process = _, _;";

// A fresh folder removed with everything in it.
struct TempFolder
{
    fs::path path;

    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "tonquill-test-XXXXXX").string();
        if (::mkdtemp (pattern.data()) != nullptr)
            path = pattern;
    }

    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all (path, ec);
    }

    fs::path write (const std::string& name, const std::string& text, bool executable = false) const
    {
        const auto file = path / name;
        std::ofstream (file) << text;
        if (executable)
            fs::permissions (file, fs::perms::owner_all);
        return file;
    }
};

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// True when this process has no child left, running or unreaped.
bool noChildLeft()
{
    int status = 0;
    return ::waitpid (-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

std::uint64_t tally (const std::string& text)
{
    ArrayMemoryTally t;
    t.add (text.data(), text.size());
    t.finish();
    return t.bytes();
}

const std::string memoryMessage256 = "The effect needs 256 MB of memory, over the 256 MB limit. Use shorter delays or smaller tables.";
const std::string timeoutMessage = "The code took longer than 30 seconds to compile.";
const std::string crashMessage = "The Faust compiler stopped unexpectedly while compiling the code.";
} // namespace

TEST (BackendName, NamesEachValue)
{
    const std::vector<std::pair<int, std::string>> cases { { 0, "Auto" }, { 1, "Compiled" }, { 2, "Interpreter" }, { 3, "Auto" }, { -1, "Auto" } };
    for (const auto& [value, name] : cases)
        EXPECT_EQ (backendName (static_cast<Backend> (value)), name) << value;
}

TEST (HostAllowsCompiledCode, TrueHereAndFalseWhileForced)
{
    EXPECT_TRUE (hostAllowsCompiledCode());
    {
        test::ForcedInterpreter forced;
        EXPECT_FALSE (hostAllowsCompiledCode());
    }
    EXPECT_TRUE (hostAllowsCompiledCode());
}

TEST (Compile, AutoPicksTheBackEndTheHostAllows)
{
    auto b = build (passThrough, Backend::Auto);
    ASSERT_TRUE (b) << b.error;
    EXPECT_EQ (b.compiled.effect->backend, Backend::Compiled);
    EXPECT_EQ (b.instance->backend(), Backend::Compiled);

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
        auto b = build (withStdfaust ("process = par(i, 2, fi.lowpass(2, 1000) : *(0.5));"), backend);
        ASSERT_TRUE (b) << backendName (backend) << ": " << b.error;
        EXPECT_TRUE (b.compiled.error.empty());
        EXPECT_GT (b.compiled.compileMs, 0.0);
        EXPECT_EQ (b.instance->backend(), backend);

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
        EXPECT_EQ (r.compileMs, 0.0);
        EXPECT_EQ (r.error.rfind ("tonquill : 1 : ERROR : undefined symbol : foo", 0), 0u) << r.error;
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

    auto jit = build (withStdfaust ("process = ma.erf, _;"), Backend::Compiled);
    EXPECT_TRUE (jit) << jit.error;
}

TEST (Compile, LibraryCheck)
{
    TempFolder folder;
    folder.write ("own.lib", "half = *(0.5);\n");
    fs::create_symlink (folder.path / "own.lib", folder.path / "linked.lib");
    fs::create_directory (folder.path / "folder.lib");
    const auto dir = folder.path.string();

    // A symbolic link to a regular file counts as the file.
    auto r = CompiledEffect::compile ("import(\"linked.lib\");\nprocess = half, half;", Backend::Compiled, dir);
    EXPECT_NE (r.effect, nullptr) << r.error;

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
        EXPECT_EQ (r.compileMs, 0.0);
    }
}

TEST (Compile, LoadsArePinnedToTheLibraryFolder)
{
    // A stdfaust.lib elsewhere that would break the effect if it were loaded.
    TempFolder elsewhere;
    elsewhere.write ("stdfaust.lib", "this is not faust\n");

    for (const auto backend : bothBackends())
    {
        auto b = build ("import(\"" + elsewhere.path.string() + "/stdfaust.lib\");\nprocess = par(i, 2, fi.dcblocker);", backend);
        EXPECT_TRUE (b) << backendName (backend) << ": " << b.error;
        b = build ("import(\"../../somewhere/stdfaust.lib\");\nprocess = par(i, 2, fi.dcblocker);", backend);
        EXPECT_TRUE (b) << backendName (backend) << ": " << b.error;
    }
}

TEST (ArrayMemoryTally, CountsFixedArraysOnly)
{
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

    EXPECT_EQ (tally ("float a[2];\n\tint b[3];\r\nstatic double c[4];\nfloat d[5] = {};\n"), 8u + 12u + 32u);
}

TEST (ArrayMemoryTally, TextMayArriveInAnyPieces)
{
    const std::string text = "class x {\n\tfloat fVec0[1024];\n\tint iRec0[2];\n  double fTab[7];";
    ArrayMemoryTally t;
    for (const char c : text)
        t.add (&c, 1);
    EXPECT_EQ (t.bytes(), 4096u + 8u);    // the last line waits for finish()
    t.finish();
    EXPECT_EQ (t.bytes(), 4096u + 8u + 56u);
}

TEST (ArrayMemoryTally, LongLinesAreSafe)
{
    const std::string text = std::string (2000000, ' ') + "float fVec0[4];\n" + std::string (2000000, 'x') + "\nfloat fVec1[4];\n";
    EXPECT_EQ (tally (text), 16u);
}

TEST (Compile, MemoryLimitIsExactly256MiB)
{
    for (const auto backend : bothBackends())
    {
        auto r = CompiledEffect::compile ("process = @(67108863), _;", backend, libraryDir());
        EXPECT_NE (r.effect, nullptr) << backendName (backend) << ": " << r.error;

        // Two more floats.
        r = CompiledEffect::compile ("process = @(67108863), @(1);", backend, libraryDir());
        EXPECT_EQ (r.effect, nullptr);
        EXPECT_EQ (r.error, memoryMessage256);
        EXPECT_EQ (r.compileMs, 0.0);

        r = CompiledEffect::compile ("process = @(200000000), @(200000000);", backend, libraryDir());
        EXPECT_EQ (r.error, "The effect needs 2048 MB of memory, over the 256 MB limit. Use shorter delays or smaller tables.");
    }
}

TEST (CreateInstance, RefusesAnythingButTwoInTwoOut)
{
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

        b.compiled.effect.reset();
        b.instance.reset();
        const auto [left, right] = test::renderConstant (*second, 1.0f);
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

        first = {};
        const auto [left, right] = test::renderConstant (*second.instance, 1.0f);
        EXPECT_FLOAT_EQ (right.back(), 0.75f) << backendName (backend);

        std::string error;
        EXPECT_NE (second.compiled.effect->createInstance (48000.0, error), nullptr) << error;
    }
}

TEST (Compile, RunsTheFaustCommandWithoutTheLock)
{
    TempFolder folder;
    const auto slow = folder.write ("slow-faust", "#!/bin/sh\nsleep 1\nexit 1\n", true);
    test::StandInFaustCommand command (slow.string());

    std::atomic<bool> done { false };
    std::thread compiling ([&]
    {
        CompiledEffect::compile (passThrough, Backend::Compiled, libraryDir());
        done = true;
    });

    // Taken and released again while the child sleeps.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    const auto start = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::recursive_mutex> lock (faustLock());
        EXPECT_FALSE (done.load());
    }
    EXPECT_LT (secondsSince (start), 0.5);
    compiling.join();
}

TEST (Compile, ARunawayCompileLetsOtherBuildsFinish)
{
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
        const bool finishedFirst = ! runawayDone.load();
        compiling.join();

        EXPECT_TRUE (small) << backendName (backend) << ": " << small.error;
        EXPECT_TRUE (finishedFirst) << backendName (backend);
        EXPECT_EQ (runaway.effect, nullptr);
        EXPECT_EQ (runaway.error, timeoutMessage);
        EXPECT_TRUE (noChildLeft());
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
    const std::vector<Case> cases {
        { "process = *(1.0000001), *(1.0000002);", 1.0000001f, 1.0000002f },
        { "process = *(0.1), *(0.100000009);", 0.1f, 0.100000009f },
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
            auto b = build (withStdfaust ("process = par(i, 2, *(" + std::to_string (i + 1) + "));"), bothBackends()[i % 2]);
            if (b)
                ++succeeded;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (succeeded.load(), 4);
}

// The code generation child.

TEST (CompileChild, RunawayCompileIsKilledAtTheLimit)
{
    test::ShortTimeLimit limit (1.0);
    for (const auto backend : bothBackends())
    {
        const auto start = std::chrono::steady_clock::now();
        const auto r = CompiledEffect::compile ("process = par(i, 200000, _) :> _ <: _, _;", backend, libraryDir());
        EXPECT_EQ (r.effect, nullptr);
        EXPECT_EQ (r.error, timeoutMessage);
        // Well under the 30 s of faust's own alarm: our kill ended it.
        EXPECT_LT (secondsSince (start), 20.0);
        EXPECT_TRUE (noChildLeft());
    }
}

TEST (CompileChild, FailuresOfTheChildBecomeMessages)
{
    TempFolder folder;
    struct Case
    {
        std::string script;
        std::string error;
    };
    const std::vector<Case> cases {
        { "kill -SEGV $$\n", crashMessage },
        { "kill -KILL $$\n", crashMessage },
        { "kill -ALRM $$\n", timeoutMessage },
        { "exit 0\n", "The code did not compile." },
        { "echo 'bad things' >&2\nexit 3\n", "bad things\n" },
        { "echo 'static double fBig[33554433];'\nexit 0\n", memoryMessage256 },
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto script = folder.write ("faust" + std::to_string (i), "#!/bin/sh\n" + cases[i].script, true);
        test::StandInFaustCommand command (script.string());
        const auto r = CompiledEffect::compile (passThrough, Backend::Compiled, libraryDir());
        EXPECT_EQ (r.effect, nullptr) << cases[i].script;
        EXPECT_EQ (r.error, cases[i].error) << cases[i].script;
        EXPECT_TRUE (noChildLeft());
    }

    test::StandInFaustCommand missing ((folder.path / "no-such-program").string());
    EXPECT_EQ (CompiledEffect::compile (passThrough, Backend::Compiled, libraryDir()).error, "The Faust compiler could not be started.");
}

TEST (CompileChild, AFailedSourceEndsTheBackEndsRunAtOnce)
{
    // The run for the memory check fails at once; the back end's would run for a minute.
    TempFolder folder;
    const auto script = folder.write ("split-faust",
                                      "#!/bin/sh\ncase \" $* \" in *\" cpp \"*) echo 'syntax error' >&2; exit 1;; esac\nsleep 60\n",
                                      true);
    test::StandInFaustCommand command (script.string());
    for (const auto backend : bothBackends())
    {
        const auto start = std::chrono::steady_clock::now();
        const auto r = CompiledEffect::compile (passThrough, backend, libraryDir());
        EXPECT_EQ (r.error, "syntax error\n");
        EXPECT_LT (secondsSince (start), 20.0);
        EXPECT_TRUE (noChildLeft());
    }
}

TEST (CompileChild, LargeOutputOnBothStreamsDoesNotBlock)
{
    TempFolder folder;
    const auto script = folder.write ("chatty-faust",
                                      "#!/bin/sh\n"
                                      "i=0\n"
                                      "while [ $i -lt 3000 ]; do\n"
                                      "  echo 'float fVec0[1];  ........................................................................'\n"
                                      "  echo 'error text ..............................................................................' >&2\n"
                                      "  i=$((i + 1))\n"
                                      "done\n"
                                      "exit 1\n",
                                      true);
    test::StandInFaustCommand command (script.string());
    const auto r = CompiledEffect::compile (passThrough, Backend::Compiled, libraryDir());
    EXPECT_EQ (r.effect, nullptr);
    EXPECT_EQ (r.error.rfind ("error text", 0), 0u);
    EXPECT_LE (r.error.size(), 65536u);
    EXPECT_TRUE (noChildLeft());
}

TEST (CompileChild, ReturnsWhenTheChildEndsEvenIfItLeftSomethingRunning)
{
    TempFolder folder;
    const auto script = folder.write ("leaving-faust", "#!/bin/sh\nsleep 60 &\necho 'bad' >&2\nexit 1\n", true);
    test::StandInFaustCommand command (script.string());
    const auto start = std::chrono::steady_clock::now();
    const auto r = CompiledEffect::compile (passThrough, Backend::Compiled, libraryDir());
    EXPECT_EQ (r.error, "bad\n");
    EXPECT_LT (secondsSince (start), 20.0);
    EXPECT_TRUE (noChildLeft());
}

TEST (CompileChild, InheritsNoStrayFilesAndNoBlockedSignals)
{
    TempFolder folder;

    // A descriptor the host opened without close-on-exec.
    const int stray = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (stray, 3);
    const auto fdScript = folder.write ("fd-faust",
                                        "#!/bin/sh\nif [ -e /proc/self/fd/" + std::to_string (stray) + " ]; then echo leaked >&2; fi\nexit 1\n",
                                        true);
    {
        test::StandInFaustCommand command (fdScript.string());
        EXPECT_EQ (CompiledEffect::compile (passThrough, Backend::Compiled, libraryDir()).error, "The code did not compile.");
    }
    ::close (stray);

    // A thread that blocks SIGTERM must not pass that on.
    const auto signalScript = folder.write ("term-faust", "#!/bin/sh\nkill -TERM $$\nexit 1\n", true);
    sigset_t term, previous;
    sigemptyset (&term);
    sigaddset (&term, SIGTERM);
    ASSERT_EQ (::pthread_sigmask (SIG_BLOCK, &term, &previous), 0);
    {
        test::StandInFaustCommand command (signalScript.string());
        EXPECT_EQ (CompiledEffect::compile (passThrough, Backend::Compiled, libraryDir()).error, crashMessage);
    }
    ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
}

TEST (CompileChild, RunsInThePrivateFolderOfItsSource)
{
    // faust looks in its working directory before -I for a load that is not pinned.
    TempFolder folder;
    const auto script = folder.write ("pwd-faust",
                                      "#!/bin/sh\nfor source; do :; done\n"
                                      "if [ \"$(pwd -P)\" = \"$(cd \"$(dirname \"$source\")\" && pwd -P)\" ] && [ \"$(ls)\" = tonquill.dsp ]; then\n"
                                      "  echo 'in its folder' >&2\nelse\n  echo \"in $(pwd)\" >&2\nfi\nexit 1\n",
                                      true);
    test::StandInFaustCommand command (script.string());
    EXPECT_EQ (CompiledEffect::compile (passThrough, Backend::Compiled, libraryDir()).error, "in its folder\n");
}

TEST (CompileChild, IsTheFirstToGoWhenMemoryRunsOut)
{
    TempFolder folder;
    const auto script = folder.write ("oom-faust",
                                      "#!/bin/sh\nfor i in $(seq 200); do v=$(cat /proc/$$/oom_score_adj); [ \"$v\" = 1000 ] && break; sleep 0.05; done\n"
                                      "echo \"oom score $v\" >&2\nexit 1\n",
                                      true);
    test::StandInFaustCommand command (script.string());
    const auto error = CompiledEffect::compile (passThrough, Backend::Compiled, libraryDir()).error;
    EXPECT_NE (error.find ("oom score 1000"), std::string::npos) << error;
}

TEST (CompileChild, WorksWhenTheHostIgnoresChildSignals)
{
    // With SIGCHLD ignored the kernel reaps the child and its exit status is lost.
    const auto previous = std::signal (SIGCHLD, SIG_IGN);
    auto ok = build (withStdfaust ("process = par(i, 2, fi.dcblocker);"));
    const auto bad = CompiledEffect::compile ("process = _, foo;", Backend::Compiled, libraryDir());
    std::signal (SIGCHLD, previous);

    EXPECT_TRUE (ok) << ok.error;
    EXPECT_NE (bad.error.find ("undefined symbol : foo"), std::string::npos) << bad.error;
}

TEST (CompileChild, IsTheOnlyProcessACompileStarts)
{
    // libfaust's own compile from source runs "which faust" through a shell; a "which" first
    // on the path would leave its mark.
    TempFolder folder;
    const auto mark = folder.path / "which-ran";
    folder.write ("which", "#!/bin/sh\ntouch '" + mark.string() + "'\nexit 1\n", true);
    const std::string previous = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    ::setenv ("PATH", (folder.path.string() + ":" + previous).c_str(), 1);

    for (const auto backend : bothBackends())
    {
        auto b = build (withStdfaust ("process = par(i, 2, fi.lowpass(2, 500));"), backend);
        EXPECT_TRUE (b) << b.error;
    }
    ::setenv ("PATH", previous.c_str(), 1);
    EXPECT_FALSE (fs::exists (mark));
}

TEST (CompileChild, LeavesNoTemporaryFiles)
{
    TempFolder folder;
    const char* previous = std::getenv ("TMPDIR");
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv ("TMPDIR", folder.path.c_str(), 1);

    build (passThrough);
    CompiledEffect::compile ("process = _, foo;", Backend::Compiled, libraryDir());

    if (previous != nullptr)
        ::setenv ("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv ("TMPDIR");

    EXPECT_TRUE (fs::is_empty (folder.path));
}
