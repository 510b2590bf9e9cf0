#include "CompilerHelper.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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
// 200000 parallel signals keep the compiler busy long enough for a test to look at the processes,
// or for a shortened time limit to run out.
const std::string runaway = "process = par(i, 200000, _) :> _ <: _, _;";
const std::string crashMessage = "The Faust compiler stopped unexpectedly while compiling the code.";
const std::string notStartedMessage = "The Faust compiler could not be started.";
const std::string hungMessage = "The Faust compiler stopped responding and was restarted.";

// A file that cannot be opened gives an empty string, which gone() takes as the sign that a
// process no longer exists.
std::string readFile (const fs::path& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The kernel lists children per thread, and this reads the entry of the main thread only. A
// process that has ended, or a pid of -1, has no such file and gives an empty list.
std::vector<pid_t> childrenOf (pid_t pid)
{
    std::vector<pid_t> children;
    std::ifstream in ("/proc/" + std::to_string (pid) + "/task/" + std::to_string (pid) + "/children");
    for (pid_t child; in >> child;)
        children.push_back (child);
    return children;
}

// Gone, or ended and waiting only to be reaped by someone else.
bool gone (pid_t pid)
{
    // The line reads like "123 (name) Z 1 ...". The name may itself hold brackets, so the search
    // runs from the end to find the one that closes it; the state letter follows.
    const auto stat = readFile ("/proc/" + std::to_string (pid) + "/stat");
    const auto close = stat.rfind (')');
    return stat.empty() || (close != std::string::npos && stat.compare (close + 1, 3, " Z ") == 0);
}

// Tests the condition before the clock, so it is tried at least once even with no time left, and
// once more after the last sleep. The steady clock keeps the limit unaffected by changes to the
// system time.
bool waitUntil (const std::function<bool()>& condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

// A build on its own thread, with what the helper and its workers were while it ran.
struct BuildInBackground
{
    explicit BuildInBackground (const std::string& source, Backend backend = Backend::Compiled)
        : thread ([this, source, backend] { result = CompiledEffect::compile (source, backend, libraryDir()); done = true; })
    {
        // Waits for a helper with at least two children. The outcome is ignored, so after ten
        // seconds the constructor goes on with whatever it found, and the tests check helper and
        // workers themselves.
        waitUntil ([this] { helper = CompilerHelper::shared().processId(); return helper > 0 && childrenOf (helper).size() >= 2; }, 10.0);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        // Read again after the pause, so the list reflects workers that came or went just after
        // the wait ended.
        workers = childrenOf (helper);
    }

    // A failed ASSERT leaves a test early, and destroying a std::thread that is still joinable
    // would end the whole process.
    ~BuildInBackground() { join(); }

    void join()
    {
        if (thread.joinable())
            thread.join();
    }

    // Written by the build's thread without a lock, so read it only after join().
    CompileResult result;
    std::atomic<bool> done { false };
    pid_t helper = -1;
    std::vector<pid_t> workers;
    // Has to stay the last member: the thread starts in the initialiser list and writes result and
    // done, which must have been constructed by then.
    std::thread thread;
};
} // namespace

TEST (CompilerHelper, IsTheOnlyProgramABuildStarts)
{
    // libfaust looks for its own executable through a shell running "which": a "which" first
    // on the path would leave its mark.
    TempFolder folder;
    const auto mark = folder.path / "which-ran";
    // Leaves the mark and then fails, as if nothing had been found.
    folder.write ("which", "#!/bin/sh\ntouch '" + mark.string() + "'\nexit 1\n", true);
    const std::string previous = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    ::setenv ("PATH", (folder.path.string() + ":" + previous).c_str(), 1);
    CompilerTestHooks::setHelperCommand ({});    // started afresh with that path

    for (const auto backend : bothBackends())
    {
        auto b = build (withStdfaust ("process = par(i, 2, fi.lowpass(2, 500));"), backend);
        EXPECT_TRUE (b) << b.error;
    }

    // While a build runs: the helper and its workers, every one the helper's own program.
    {
        // The build is cut off after 3 seconds, but the message expected below still says 30, as
        // its wording does not follow the limit.
        test::ShortTimeLimit limit (3.0);
        BuildInBackground running (runaway);
        ASSERT_GT (running.helper, 0);
        const auto program = fs::read_symlink ("/proc/" + std::to_string (running.helper) + "/exe");
        EXPECT_EQ (program.filename(), "tonquill-compiler");
        EXPECT_GE (running.workers.size(), 2u);
        for (const pid_t pid : running.workers)
        {
            std::error_code ec;
            // With an error code, a worker that has just ended gives an empty path and a failed
            // comparison rather than an exception.
            EXPECT_EQ (fs::read_symlink ("/proc/" + std::to_string (pid) + "/exe", ec), program);
            EXPECT_TRUE (childrenOf (pid).empty());
        }
        running.join();
        EXPECT_EQ (running.result.error, "The code took longer than 30 seconds to compile.");
    }

    ::setenv ("PATH", previous.c_str(), 1);
    EXPECT_FALSE (fs::exists (mark));
}

TEST (CompilerHelper, InheritsNothingFromTheHost)
{
    TempFolder folder;
    const auto report = folder.path / "report";
    // Writes down what it was started with: open descriptors, blocked and ignored signals,
    // environment, working folder and out-of-memory score. $$ is the shell's own pid, so the
    // descriptors listed are the shell's and not those of ls.
    const auto script = folder.write ("helper",
                                      "#!/bin/sh\n{ ls /proc/$$/fd; grep -E '^Sig(Blk|Ign)' /proc/$$/status; env; pwd; "
                                      "cat /proc/$$/oom_score_adj; } > '" + report.string() + "'\nexit 1\n",
                                      true);

    // A descriptor opened without close-on-exec, a blocked and an ignored signal, a secret.
    const int stray = ::fcntl (::open ("/dev/null", O_RDONLY), F_DUPFD, 50);
    // F_DUPFD returns the lowest free descriptor from 50 up, without close-on-exec. The high
    // number keeps it apart from the few a shell opens for itself.
    ASSERT_GE (stray, 50);
    sigset_t term, previous;
    sigemptyset (&term);
    sigaddset (&term, SIGTERM);
    // The mask belongs to the calling thread and would pass to a process started from it. The old
    // one is kept so it can be restored below.
    ASSERT_EQ (::pthread_sigmask (SIG_BLOCK, &term, &previous), 0);
    // An ignored signal stays ignored across exec, whereas a handler would be reset.
    const auto previousUsr1 = std::signal (SIGUSR1, SIG_IGN);
    ::setenv ("TONQUILL_TEST_SECRET", "hunter2", 1);
    {
        test::StandInHelper helper (script.string());
        const auto error = CompiledEffect::compile (passThrough, Backend::Compiled, libraryDir()).error;
        // The script exits without answering, and either message is accepted for that.
        EXPECT_TRUE (error == crashMessage || error == notStartedMessage) << error;
    }
    ::unsetenv ("TONQUILL_TEST_SECRET");
    std::signal (SIGUSR1, previousUsr1);
    ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    ::close (stray);

    const auto text = readFile (report);
    EXPECT_EQ (text.find ("\n" + std::to_string (stray) + "\n"), std::string::npos) << text;
    EXPECT_EQ (text.find ("hunter2"), std::string::npos) << text;
    // A line with nothing but a slash is the output of pwd: the helper runs in the root folder.
    EXPECT_NE (text.find ("\n/\n"), std::string::npos) << text;
    // 1000 is the highest out-of-memory score adjustment, which makes the kernel pick this process
    // before others when memory runs out.
    EXPECT_NE (text.find ("\n1000\n"), std::string::npos) << text;

    // The real one blocks no standard signal and ignores only a closed pipe (the C library keeps
    // two signals of its own above them).
    ASSERT_TRUE (build (passThrough));
    const auto status = readFile ("/proc/" + std::to_string (CompilerHelper::shared().processId()) + "/status");
    const auto mask = [&status] (const char* name)
    {
        // The label with its tab is 8 characters long, and 16 hex digits follow. The mask keeps
        // signals 1 to 31. A missing label gives all ones, which matches neither expected value,
        // so the check fails.
        const auto at = status.find (name);
        return at == std::string::npos ? ~0ull : std::stoull (status.substr (at + 8, 16), nullptr, 16) & 0x7fffffffull;
    };
    EXPECT_EQ (mask ("SigBlk:\t"), 0ull) << status;
    // Signal n is bit n - 1, so SIGPIPE, number 13, is expected as 0x1000.
    EXPECT_EQ (mask ("SigIgn:\t"), 1ull << (SIGPIPE - 1)) << status;

    // Its workers look for loads in the library folder first.
    test::ShortTimeLimit limit (3.0);
    BuildInBackground running (runaway);
    ASSERT_FALSE (running.workers.empty());
    for (const pid_t pid : running.workers)
    {
        // A spare moves there once its warm-up is over and it has read its job.
        const auto cwd = [pid] { std::error_code ec; return fs::read_symlink ("/proc/" + std::to_string (pid) + "/cwd", ec); };
        EXPECT_TRUE (waitUntil ([&] { return cwd() == fs::path (libraryDir()); }, 10.0)) << pid << ": " << cwd();
    }
}

TEST (CompilerHelper, AKilledOrCrashedProcessFailsOnlyItsBuild)
{
    // Well above the 5 seconds allowed below, so a build that ends within them was ended by the
    // signal and not by the time limit.
    test::ShortTimeLimit limit (20.0);

    // A worker crashes: its build fails, the helper goes on.
    {
        BuildInBackground running (runaway);
        ASSERT_FALSE (running.workers.empty());
        const auto start = std::chrono::steady_clock::now();
        // Nothing here tells the worker that compiles from a spare one, so all of them get the
        // signal.
        for (const pid_t pid : running.workers)
            ::kill (pid, SIGSEGV);
        running.join();
        EXPECT_EQ (running.result.error, crashMessage);
        EXPECT_LT (secondsSince (start), 5.0);
        // The same pid as before the crash shows that the helper was not restarted.
        EXPECT_EQ (CompilerHelper::shared().processId(), running.helper);
    }
    auto afterWorker = build (passThrough);
    EXPECT_TRUE (afterWorker) << afterWorker.error;

    // The helper is killed: its build fails, its workers go, the next build starts another.
    {
        BuildInBackground running (runaway);
        const auto start = std::chrono::steady_clock::now();
        ::kill (running.helper, SIGKILL);
        running.join();
        EXPECT_EQ (running.result.error, crashMessage);
        EXPECT_LT (secondsSince (start), 5.0);
        for (const pid_t pid : running.workers)
            EXPECT_TRUE (waitUntil ([pid] { return gone (pid); }, 5.0)) << pid;
    }
    // Not built earlier in these tests, so the result cannot be a reused one and a new helper has
    // to compile it.
    auto afterHelper = build (withStdfaust ("process = par(i, 2, fi.dcblocker);"));
    EXPECT_TRUE (afterHelper) << afterHelper.error;
    EXPECT_GT (CompilerHelper::shared().processId(), 0);
}

TEST (CompilerHelper, AWorkerOverItsMemoryLimitIsRefused)
{
    // Far less than a warm worker has mapped already: whatever more the compile needs fails.
    test::MemoryLimit memory (64u << 20);
    for (const auto backend : bothBackends())
    {
        // Thirty low-pass filters in a row on each channel, with cut-offs from 400 to 690 Hz, give
        // the compiler enough work to need more memory.
        const auto r = CompiledEffect::compile (withStdfaust ("process = par(c, 2, seq(i, 30, fi.lowpass(8, 400 + 10 * i)));"),
                                                backend, libraryDir());
        EXPECT_EQ (r.effect, nullptr) << backendName (backend);
        // The text names 2 GB even though the limit set here is 64 MiB.
        EXPECT_EQ (r.error, "The code needed more than 2 GB of memory to compile.") << backendName (backend);
    }
}

TEST (CompilerHelper, OneThatHangsOrWontStartIsReplaced)
{
    test::ShortTimeLimit limit (1.0);
    TempFolder folder;
    // exec puts sleep in the shell's place under the same pid, so ending that pid leaves no sleep
    // process behind.
    const auto hung = folder.write ("hung", "#!/bin/sh\nexec sleep 1000\n", true);
    const auto ends = folder.write ("ends", "#!/bin/sh\nexit 1\n", true);

    {
        test::StandInHelper helper (hung.string());
        // Started ahead of the build so that its pid can be noted while it still runs.
        CompilerHelper::shared().startEarly();
        const pid_t sleeping = CompilerHelper::shared().processId();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ (CompiledEffect::compile (passThrough, Backend::Compiled, libraryDir()).error, hungMessage);
        EXPECT_LT (secondsSince (start), 8.0);
        EXPECT_TRUE (gone (sleeping));
    }
    {
        test::StandInHelper helper (ends.string());
        const auto error = CompiledEffect::compile (passThrough, Backend::Compiled, libraryDir()).error;
        EXPECT_TRUE (error == crashMessage || error == notStartedMessage) << error;
    }
    {
        // A path that does not exist can only fail to start, so here just one message is accepted.
        test::StandInHelper helper ((folder.path / "no-such-program").string());
        EXPECT_EQ (CompiledEffect::compile (passThrough, Backend::Compiled, libraryDir()).error, notStartedMessage);
    }

    auto b = build (passThrough);
    EXPECT_TRUE (b) << b.error;
}

// Run by the next test in a process of its own, which it kills mid-build.
TEST (CompilerHelper, DISABLED_HostKilledMidBuild)
{
    const char* reportPath = std::getenv ("TONQUILL_HOST_REPORT");
    ASSERT_NE (reportPath, nullptr);
    BuildInBackground running (runaway);
    {
        // Written under another name and renamed once closed. The waiting test polls for the final
        // name, so it cannot read a half-written list.
        std::ofstream report (std::string (reportPath) + ".part");
        report << running.helper;
        for (const pid_t pid : running.workers)
            report << ' ' << pid;
        report << '\n';
    }
    fs::rename (std::string (reportPath) + ".part", reportPath);
    running.join();
}

TEST (CompilerHelper, HelperAndWorkersEndWithTheHostAndLeaveNothing)
{
    TempFolder folder;
    const auto temporary = folder.path / "tmp";
    fs::create_directory (temporary);
    const auto report = folder.path / "report";

    const std::string self = fs::read_symlink ("/proc/self/exe").string();
    std::vector<std::string> arguments { self, "--gtest_also_run_disabled_tests", "--gtest_filter=CompilerHelper.DISABLED_HostKilledMidBuild" };
    std::vector<std::string> environment { "TONQUILL_HOST_REPORT=" + report.string(), "TMPDIR=" + temporary.string() };
    // The inherited TMPDIR is left out because the list already has its own, and two entries would
    // leave it open which one counts.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "TMPDIR=", 7) != 0)
            environment.push_back (*e);

    // These point into the strings of the two lists above, which must not change from here on.
    // posix_spawn needs a null pointer at the end of each.
    std::vector<char*> argv, envp;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    pid_t host = -1;
    ASSERT_EQ (posix_spawn (&host, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    // Only noted here and asserted after the kill and waitpid, so that a missing report does not
    // leave the spawned host running.
    const bool reported = waitUntil ([&] { return fs::exists (report); }, 30.0);
    ::kill (host, SIGKILL);
    ::waitpid (host, nullptr, 0);
    ASSERT_TRUE (reported);

    std::istringstream pids (readFile (report));
    std::vector<pid_t> processes;
    for (pid_t pid; pids >> pid;)
        processes.push_back (pid);
    // The first pid is the helper's, the rest are its workers'.
    ASSERT_GE (processes.size(), 3u);    // the helper and the build's two workers
    for (const pid_t pid : processes)
        EXPECT_TRUE (waitUntil ([pid] { return gone (pid); }, 5.0)) << pid;
    EXPECT_TRUE (fs::is_empty (temporary));
}

TEST (CompilerHelper, ClearsAwayWhatKilledBuildsOfEarlierVersionsLeft)
{
    TempFolder folder;
    const auto folderWith = [&] (const std::string& name, const std::vector<std::string>& files, bool old)
    {
        const auto path = folder.path / name;
        fs::create_directory (path);
        for (const auto& f : files)
            std::ofstream (path / f) << "process = _, _;";
        // Done after the files are written, because creating a file in a folder renews the
        // folder's modification time.
        if (old)
            fs::last_write_time (path, fs::file_time_type::clock::now() - std::chrono::hours (2));
        return path;
    };
    // Only this folder should go. Each of the others differs from it in one respect that must
    // protect it: a recent date, a file of another name, or a different folder name.
    const auto stale = folderWith ("tonquill-a1B2c3", { "tonquill.dsp", "tonquill.bc" }, true);
    const auto recent = folderWith ("tonquill-d4E5f6", { "tonquill.dsp" }, false);
    const auto notOurs = folderWith ("tonquill-g7H8i9", { "tonquill.dsp", "notes.txt" }, true);
    const auto otherName = folderWith ("tonquill-test-j0K1l2", { "tonquill.dsp" }, true);

    const char* previous = std::getenv ("TMPDIR");
    // A copy, since setenv may invalidate the text that getenv returned. The pointer is used
    // afterwards only to tell an unset variable from an empty one.
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv ("TMPDIR", folder.path.c_str(), 1);
    CompilerTestHooks::setHelperCommand ({});    // started afresh with that folder
    auto b = build (passThrough);
    if (previous != nullptr)
        ::setenv ("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv ("TMPDIR");
    // Ensures that later builds do not go on with a helper started under the temporary folder's
    // TMPDIR.
    CompilerTestHooks::setHelperCommand ({});

    EXPECT_TRUE (b) << b.error;
    EXPECT_FALSE (fs::exists (stale));
    for (const auto& kept : { recent, notOurs, otherName })
        EXPECT_TRUE (fs::exists (kept)) << kept;
}
