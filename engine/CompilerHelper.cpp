#include "CompilerHelper.h"

#include "FileWrites.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef TONQUILL_COMPILER_HELPER
 #define TONQUILL_COMPILER_HELPER "tonquill-compiler"
#endif

namespace tonquill
{
namespace
{
using Clock = std::chrono::steady_clock;

const char* const helperName = "tonquill-compiler";
const char* const notStarted = "The Faust compiler could not be started.";
const char* const stoppedAnswering = "The Faust compiler stopped responding and was restarted.";

// How long past a build's own limit the helper may take to answer before it counts as hung.
constexpr double answerGraceSeconds = 3.0;

bool isExecutable (const std::string& path)
{
    struct stat info {};
    return ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode) && ::access (path.c_str(), X_OK) == 0;
}

// Beside the library (or executable) this code is in, as the bundle ships it; else the one
// the build made.
std::string defaultCommand()
{
    Dl_info info {};
    if (::dladdr (reinterpret_cast<void*> (&defaultCommand), &info) != 0 && info.dli_fname != nullptr)
    {
        std::string path = info.dli_fname;
        const auto slash = path.rfind ('/');
        if (slash != std::string::npos)
        {
            const auto beside = path.substr (0, slash + 1) + helperName;
            if (isExecutable (beside))
                return beside;
        }
    }
    return TONQUILL_COMPILER_HELPER;
}

void closeFd (int& fd)
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}

// Should memory run out, the kernel then ends the helper and its workers rather than the host.
void preferWhenOutOfMemory (pid_t pid)
{
    const auto path = "/proc/" + std::to_string (pid) + "/oom_score_adj";
    const int fd = ::open (path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        writeAll (fd, "1000", 4);
        ::close (fd);
    }
}

// Starts the program with the pipes as its standard input and output, in a process group of
// its own, inheriting nothing else: no other file, no blocked or ignored signal, and of the
// environment only TMPDIR.
pid_t spawnHelper (const std::string& program, int input, int output)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init (&actions) != 0)
        return -1;
    if (posix_spawnattr_init (&attributes) != 0)
    {
        posix_spawn_file_actions_destroy (&actions);
        return -1;
    }

    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);

    pid_t pid = -1;
    const bool ready = posix_spawn_file_actions_adddup2 (&actions, input, 0) == 0
                    && posix_spawn_file_actions_adddup2 (&actions, output, 1) == 0
                    && posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0) == 0
                    && posix_spawn_file_actions_addclosefrom_np (&actions, 3) == 0
                    && posix_spawn_file_actions_addchdir_np (&actions, "/") == 0
                    && posix_spawnattr_setsigmask (&attributes, &none) == 0
                    && posix_spawnattr_setsigdefault (&attributes, &all) == 0
                    && posix_spawnattr_setpgroup (&attributes, 0) == 0
                    && posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP) == 0;
    if (ready)
    {
        std::string tmp;
        if (const char* t = std::getenv ("TMPDIR"); t != nullptr && t[0] == '/')
            tmp = std::string ("TMPDIR=") + t;
        std::vector<char*> environment;
        if (! tmp.empty())
            environment.push_back (tmp.data());
        environment.push_back (nullptr);

        char* argv[] = { const_cast<char*> (program.c_str()), nullptr };
        if (posix_spawn (&pid, program.c_str(), &actions, &attributes, argv, environment.data()) != 0)
            pid = -1;
    }

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    return pid;
}
} // namespace

CompilerHelper& CompilerHelper::shared()
{
    // Never destroyed: at exit the kernel closes the pipe, and the helper ends on its own.
    static auto* helper = new CompilerHelper();
    return *helper;
}

void CompilerHelper::startEarly()
{
    std::lock_guard<std::mutex> guard (lock);
    if (pid < 0)
        startLocked();
}

pid_t CompilerHelper::processId()
{
    std::lock_guard<std::mutex> guard (lock);
    return pid;
}

void CompilerHelper::setCommand (const std::string& path)
{
    std::lock_guard<std::mutex> guard (lock);
    command = path;
    stopLocked();
}

bool CompilerHelper::startLocked()
{
    int in[2], out[2];
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0)
        return false;
    if (::pipe2 (out, O_CLOEXEC) != 0)
    {
        ::close (in[0]);
        ::close (in[1]);
        return false;
    }

    // The helper reads in[1] and answers on out[1]; we write in[0] and read out[0].
    const pid_t started = spawnHelper (command.empty() ? defaultCommand() : command, in[1], out[1]);
    ::close (in[1]);
    ::close (out[1]);
    if (started < 0)
    {
        ::close (in[0]);
        ::close (out[0]);
        return false;
    }

    preferWhenOutOfMemory (started);
    pid = started;
    toHelper = in[0];
    fromHelper = out[0];
    ::fcntl (fromHelper, F_SETFL, ::fcntl (fromHelper, F_GETFL) | O_NONBLOCK);
    reader = FrameReader();
    return true;
}

void CompilerHelper::stopLocked()
{
    if (pid > 0)
    {
        // The helper and every worker it forked.
        ::kill (-pid, SIGKILL);
        ::kill (pid, SIGKILL);
        while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }
    pid = -1;
    ++generation;
    closeFd (toHelper);
    // A thread reading closes its descriptor itself when it sees the generation has changed.
    if (! reading)
        closeFd (fromHelper);
    fromHelper = -1;
    reader = FrameReader();
}

void CompilerHelper::failAllLocked (HelperReply::Outcome outcome)
{
    for (auto& [id, sentTo] : waiting)
    {
        if (sentTo != generation || replies.count (id) != 0)
            continue;
        HelperReply reply;
        reply.id = id;
        reply.outcome = outcome;
        if (outcome == HelperReply::Outcome::Unanswered)
            reply.message = stoppedAnswering;
        replies[id] = std::move (reply);
    }
}

bool CompilerHelper::sendLocked (const std::string& frame)
{
    // A socket, so that a helper that has ended gives an error, not SIGPIPE to the host.
    size_t sent = 0;
    while (toHelper >= 0 && sent < frame.size())
    {
        const auto n = ::send (toHelper, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += static_cast<size_t> (n);
        else if (! (n < 0 && errno == EINTR))
            return false;
    }
    return toHelper >= 0;
}

void CompilerHelper::readLocked (std::unique_lock<std::mutex>& guard, int waitMs)
{
    reading = true;
    const int fd = fromHelper;
    const auto readingFrom = generation;
    guard.unlock();

    std::string arrived;
    bool ended = false;
    pollfd p { fd, POLLIN, 0 };
    if (::poll (&p, 1, waitMs) > 0)
        ended = ! readAvailable (fd, arrived);

    guard.lock();
    reading = false;
    if (readingFrom != generation)
    {
        int stale = fd;
        closeFd (stale);
    }
    else
    {
        reader.add (arrived.data(), arrived.size());
        std::string body;
        while (reader.next (body))
        {
            HelperReply reply;
            if (! parse (body, reply))
            {
                ended = true;
                break;
            }
            if (waiting.count (reply.id) != 0)
                replies[reply.id] = std::move (reply);
        }
        if (ended || reader.broken())
        {
            failAllLocked (HelperReply::Outcome::Crashed);
            stopLocked();
        }
    }
    answered.notify_all();
}

HelperReply CompilerHelper::build (HelperRequest request)
{
    std::unique_lock<std::mutex> guard (lock);
    request.id = nextId++;
    request.job = HelperRequest::Job::Whole;
    if (request.memoryLimitBytes == 0)
        request.memoryLimitBytes = memoryLimitBytes;
    const auto frame = frameOf (request);

    // A helper that has ended since the last build is started again, once.
    bool sent = false;
    for (int attempt = 0; attempt < 2 && ! sent; ++attempt)
    {
        if (pid < 0 && ! startLocked())
            break;
        sent = sendLocked (frame);
        if (! sent)
        {
            failAllLocked (HelperReply::Outcome::Crashed);
            stopLocked();
        }
    }
    if (! sent)
    {
        HelperReply reply;
        reply.id = request.id;
        reply.outcome = HelperReply::Outcome::Unanswered;
        reply.message = notStarted;
        return reply;
    }

    waiting[request.id] = generation;
    const auto deadline = Clock::now()
                        + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (request.limitSeconds + answerGraceSeconds));
    for (;;)
    {
        if (auto found = replies.find (request.id); found != replies.end())
        {
            auto reply = std::move (found->second);
            replies.erase (found);
            waiting.erase (request.id);
            return reply;
        }

        const auto now = Clock::now();
        if (now >= deadline)
        {
            // Hung: it and its workers go, and every build waiting on it fails.
            if (waiting[request.id] == generation)
            {
                failAllLocked (HelperReply::Outcome::Unanswered);
                stopLocked();
            }
            else
            {
                replies[request.id] = HelperReply { request.id, HelperReply::Outcome::Unanswered, stoppedAnswering, 0, 0, {} };
            }
            continue;
        }

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - now).count();
        const int wait = static_cast<int> (std::min<long long> (left + 1, 100));
        if (! reading && fromHelper >= 0 && waiting[request.id] == generation)
            readLocked (guard, wait);
        else
            answered.wait_for (guard, std::chrono::milliseconds (wait));
    }
}

} // namespace tonquill
