/*
 * Starts the requested programs with posix_spawn and watches them from one loop on the calling
 * thread until each has ended, been killed or run into the limit. A Running entry carries each
 * child: start makes its pipes and spawns it, every pass drains the pipes and then looks for an
 * end, and finish closes the pipes, kills the process group, reaps and settles the outcome. The
 * running flag decides whom the loop still serves; finish clears it first, so no child is finished
 * twice. PrivateTextFile stands apart and keeps a text file in a temporary folder for its own
 * lifetime.
 */
#include "ChildProcess.h"

#include "FileWrites.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tonquill
{
namespace
{
// A file descriptor closed on destruction.
struct Fd
{
    int fd = -1;

    Fd() = default;
    explicit Fd (int f) : fd (f) {}
    ~Fd() { reset(); }
    Fd (const Fd&) = delete;
    Fd& operator= (const Fd&) = delete;

    void reset()
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }
};

// Should memory run out, the kernel then ends the child rather than the host.
void preferChildWhenOutOfMemory (pid_t pid)
{
    // Best effort: when the file cannot be opened or written, the child simply keeps the score it
    // has.
    const auto path = "/proc/" + std::to_string (pid) + "/oom_score_adj";
    const Fd file (::open (path.c_str(), O_WRONLY | O_CLOEXEC));
    if (file.fd >= 0)
    {
        static const char most[] = "1000";
        [[maybe_unused]] const auto written = ::write (file.fd, most, sizeof (most) - 1);
    }
}

// Pipe ends are kept above the standard streams, so that the child's dup2 always copies.
bool makePipe (Fd& readEnd, Fd& writeEnd)
{
    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return false;

    readEnd.fd = fds[0];
    writeEnd.fd = fds[1];

    for (auto* end : { &readEnd, &writeEnd })
    {
        if (end->fd < 3)
        {
            // A host started with standard input closed can get 0 from pipe2; the copy then lands
            // on 3 or higher. The low number is closed only after the copy exists.
            const int moved = ::fcntl (end->fd, F_DUPFD_CLOEXEC, 3);
            if (moved < 0)
                return false;
            end->reset();
            end->fd = moved;
        }
    }

    // Only the read end becomes non-blocking, so that drain can stop at an empty pipe. The child's
    // end is a separate open file and still blocks when the pipe is full.
    return ::fcntl (readEnd.fd, F_SETFL, ::fcntl (readEnd.fd, F_GETFL) | O_NONBLOCK) == 0;
}

// Owns the two spawn objects. The flags record which init succeeded, since destroying one that was
// never initialised is undefined.
struct SpawnSetup
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool actionsReady = false;
    bool attributesReady = false;

    ~SpawnSetup()
    {
        if (actionsReady)
            posix_spawn_file_actions_destroy (&actions);
        if (attributesReady)
            posix_spawnattr_destroy (&attributes);
    }

    bool prepare (int stdoutFd, int stderrFd, const std::string& workingDirectory)
    {
        actionsReady = posix_spawn_file_actions_init (&actions) == 0;
        attributesReady = actionsReady && posix_spawnattr_init (&attributes) == 0;
        if (! attributesReady)
            return false;

        sigset_t none, all;
        sigemptyset (&none);
        sigfillset (&all);

        // File actions run in the order added: the dup2 calls must come before closefrom, which
        // closes the pipe ends at 3 and above. Process group 0 makes the child's pid its group id,
        // which finish relies on to kill the whole group.
        return posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0) == 0
            && posix_spawn_file_actions_adddup2 (&actions, stdoutFd, 1) == 0
            && posix_spawn_file_actions_adddup2 (&actions, stderrFd, 2) == 0
            && posix_spawn_file_actions_addclosefrom_np (&actions, 3) == 0
            && posix_spawn_file_actions_addchdir_np (&actions, workingDirectory.c_str()) == 0
            && posix_spawnattr_setsigmask (&attributes, &none) == 0
            && posix_spawnattr_setsigdefault (&attributes, &all) == 0
            && posix_spawnattr_setpgroup (&attributes, 0) == 0
            && posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP) == 0;
    }
};

// Reads what is available, at most 4 MiB per call so a chatty child cannot keep us
// from the clock; false once the pipe is at its end or broken.
template <typename Sink>
bool drain (Fd& pipe, Sink&& sink)
{
    char buffer[65536];
    for (int reads = 0; reads < 64; ++reads)
    {
        const ssize_t n = ::read (pipe.fd, buffer, sizeof (buffer));
        if (n > 0)
        {
            sink (buffer, static_cast<size_t> (n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Empty for now, but a writer still holds the other end, so the pipe stays open for the
        // next pass.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        pipe.reset();
        return false;
    }
    return true;
}

// One child while it runs.
struct Running
{
    const ChildRun* run = nullptr;
    pid_t pid = -1;
    Fd outRead, errRead;
    bool running = false;
    ChildResult result;

    void drainPipes()
    {
        if (outRead.fd >= 0)
            drain (outRead, [this] (const char* data, size_t size)
            {
                if (run->onOutput)
                    run->onOutput (data, size);
            });
        if (errRead.fd >= 0)
            drain (errRead, [this] (const char* data, size_t size)
            {
                // The stored text never exceeds maxErrorBytes, so the subtraction cannot wrap.
                // With 65000 bytes held, a read of 4096 adds 536. The rest is dropped but still
                // read, otherwise the child would block on a full pipe.
                const size_t room = maxErrorBytes - result.errors.size();
                result.errors.append (data, std::min (room, size));
            });
    }

    bool start (const std::string& workingDirectory)
    {
        // Both write ends close when start returns, leaving only the child's side holding them.
        // Were the host to keep a copy, the read ends would never report their end.
        Fd outWrite, errWrite;
        if (! makePipe (outRead, outWrite) || ! makePipe (errRead, errWrite))
            return false;

        SpawnSetup setup;
        if (! setup.prepare (outWrite.fd, errWrite.fd, workingDirectory))
            return false;

        // The pointers borrow from the ChildRun, which must stay unchanged until posix_spawn
        // returns. The two extra places are for the program name and the closing null.
        std::vector<char*> argv;
        argv.reserve (run->arguments.size() + 2);
        argv.push_back (const_cast<char*> (run->program.c_str()));
        for (const auto& a : run->arguments)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);

        // No PATH search takes place: the program must be given as a path. The child gets the
        // host's environment.
        if (posix_spawn (&pid, run->program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ) != 0)
            return false;

        preferChildWhenOutOfMemory (pid);
        running = true;
        return true;
    }

    // Looks without reaping, so the process group stays ours until it is killed.
    bool hasEnded (bool& statusLost) const
    {
        // With WNOHANG, waitid also returns 0 when nothing has ended; the zeroed si_pid then tells
        // that case from a real end.
        siginfo_t info {};
        const int w = ::waitid (P_PID, static_cast<id_t> (pid), &info, WEXITED | WNOHANG | WNOWAIT);
        statusLost = w != 0 && errno == ECHILD;
        return (w == 0 && info.si_pid == pid) || statusLost;
    }

    // Kills the child (if still running) and anything it started in its group, then reaps it.
    // forced is the outcome when we ended it; Exited when it ended by itself.
    void finish (ChildResult::Outcome forced, bool statusLost)
    {
        running = false;

        // Whatever the child wrote before it ended is still in the pipes.
        if (forced == ChildResult::Outcome::Exited)
            drainPipes();
        outRead.reset();
        errRead.reset();

        // Until waitpid below reaps the child, its pid cannot be given to another process, so the
        // kill must come first. With the status lost, the number may already be someone else's and
        // nothing is killed.
        if (! statusLost)
        {
            ::kill (-pid, SIGKILL);
            ::kill (pid, SIGKILL);
        }

        int status = 0;
        pid_t reaped;
        do
            reaped = ::waitpid (pid, &status, 0);
        while (reaped < 0 && errno == EINTR);

        // A forced outcome wins over the status, even if the child ended by itself just before the
        // kill; exitCode then stays -1.
        if (forced != ChildResult::Outcome::Exited)
            result.outcome = forced;
        else if (reaped != pid)
            result.outcome = ChildResult::Outcome::Unknown;
        else if (WIFEXITED (status))
        {
            result.outcome = ChildResult::Outcome::Exited;
            result.exitCode = WEXITSTATUS (status);
        }
        else
        {
            result.outcome = ChildResult::Outcome::Signalled;
            result.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
        }
    }
};
} // namespace

bool ChildResult::failed() const
{
    // TimedOut, Unknown and Abandoned do not count, so a child that was killed here never sets off
    // the ending of the others.
    return outcome == Outcome::NotStarted || outcome == Outcome::Signalled || (outcome == Outcome::Exited && exitCode != 0);
}

std::vector<ChildResult> runChildProcesses (const std::vector<ChildRun>& runs,
                                            double limitSeconds,
                                            const std::string& workingDirectory)
{
    // Sized once and never grown, because Running holds Fd members and can be neither copied nor
    // moved.
    std::vector<Running> children (runs.size());

    const auto endOthersIfFailed = [&children] (const Running& ended)
    {
        if (! (ended.run->failureEndsOthers && ended.result.failed()))
            return;
        for (auto& other : children)
            if (other.running)
                other.finish (ChildResult::Outcome::Abandoned, false);
    };

    // With three runs whose second has failureEndsOthers and cannot start, the first is killed as
    // Abandoned, the second stays NotStarted and the third is marked Abandoned without being
    // started.
    bool abandoned = false;
    for (size_t i = 0; i < runs.size(); ++i)
    {
        auto& child = children[i];
        child.run = &runs[i];
        if (abandoned)
        {
            child.result.outcome = ChildResult::Outcome::Abandoned;
            continue;
        }
        if (! child.start (workingDirectory))
        {
            // The poll list takes every open read end without asking whether its child runs, so
            // half-made pipes must be closed here.
            child.outRead.reset();
            child.errRead.reset();
            endOthersIfFailed (child);
            abandoned = child.run->failureEndsOthers;
        }
    }

    using Clock = std::chrono::steady_clock;
    // The time starts once all children have been started. A negative limit counts as 0, which
    // still gives them one pass before the kill.
    const auto limit = std::chrono::duration<double> (std::max (0.0, limitSeconds));
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration> (limit);

    const auto anyRunning = [&children]
    {
        return std::any_of (children.begin(), children.end(), [] (const Running& c) { return c.running; });
    };

    while (anyRunning())
    {
        std::vector<pollfd> fds;
        for (const auto& c : children)
            for (const auto* p : { &c.outRead, &c.errRead })
                if (p->fd >= 0)
                    fds.push_back ({ p->fd, POLLIN, 0 });

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        // A child's end is found by hasEnded, not by poll, so the wait is capped at 10 ms to
        // notice silent children soon. With 2500 ms left it waits 10, with 3 left 3, past the
        // deadline 0.
        const int wait = static_cast<int> (std::clamp<long long> (left, 0, 10));
        if (::poll (fds.empty() ? nullptr : fds.data(), static_cast<nfds_t> (fds.size()), wait) < 0 && errno != EINTR)
            break;

        for (auto& c : children)
        {
            // Asked anew for each child, since a failure earlier in this same pass may have
            // finished the later ones.
            if (! c.running)
                continue;
            c.drainPipes();

            bool statusLost = false;
            if (c.hasEnded (statusLost))
            {
                c.finish (ChildResult::Outcome::Exited, statusLost);
                endOthersIfFailed (c);
            }
        }

        // Checked after the children, so that one which ended during the last wait keeps its own
        // outcome instead of TimedOut.
        if (Clock::now() >= deadline)
            break;
    }

    // Still running at the limit, or poll itself failed.
    for (auto& c : children)
        if (c.running)
            c.finish (ChildResult::Outcome::TimedOut, false);

    std::vector<ChildResult> results;
    results.reserve (children.size());
    for (auto& c : children)
        results.push_back (std::move (c.result));
    return results;
}

ChildResult runChildProcess (const std::string& program,
                             const std::vector<std::string>& arguments,
                             double limitSeconds,
                             const std::function<void (const char*, size_t)>& onOutput,
                             const std::string& workingDirectory)
{
    std::vector<ChildRun> runs { { program, arguments, onOutput, false } };
    return std::move (runChildProcesses (runs, limitSeconds, workingDirectory).front());
}

// Each failure returns early with path still empty, which is what ok() tests; folder may be set by
// then and is still removed by the destructor.
PrivateTextFile::PrivateTextFile (const std::string& fileName, const std::string& text)
{
    const char* tmp = std::getenv ("TMPDIR");
    // A relative or unset TMPDIR falls back to /tmp. Trailing slashes go, so "/var/tmp//" becomes
    // "/var/tmp", while a lone "/" is kept.
    std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();

    // mkdtemp writes the chosen name over the X characters in place, hence the modifiable string.
    std::string pattern = base + "/tonquill-XXXXXX";
    if (::mkdtemp (pattern.data()) == nullptr)
        return;
    folder = pattern;

    const std::string filePath = folder + "/" + fileName;
    const int fd = ::open (filePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;

    const bool written = writeAll (fd, text.data(), text.size());
    // Close comes first in the condition so that the descriptor is released even after a failed
    // write, and its own error counts because a file system may report a lost write only then.
    if (::close (fd) != 0 || ! written)
    {
        ::unlink (filePath.c_str());
        return;
    }

    path = filePath;
}

PrivateTextFile::~PrivateTextFile()
{
    // Links inside are removed, never followed.
    std::error_code ec;
    if (! folder.empty())
        std::filesystem::remove_all (folder, ec);
}

} // namespace tonquill
