// tonquill-compiler: the host starts it once and sends it builds on its standard input; it
// answers on its standard output. It compiles nothing itself: each build runs in workers it
// forked beforehand, warm, one process per job, each under the build's time and memory limits.
// It ends, and its workers with it, when the host's end of the pipe closes.

#include "Worker.h"

#include "ArrayMemoryTally.h"
#include "FileWrites.h"
#include "HelperProtocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// libfaust looks for its own executable with popen ("which faust"): nothing here starts a
// process, so that look finds nothing.
extern "C" FILE* popen (const char*, const char*)
{
    return std::fopen ("/dev/null", "r");
}

extern "C" int pclose (FILE* stream)
{
    return stream != nullptr ? std::fclose (stream) : -1;
}

namespace tonquill::helper
{
namespace
{
using Clock = std::chrono::steady_clock;
using Outcome = HelperReply::Outcome;

constexpr size_t sparesWhileIdle = 2;

void closeFd (int& fd)
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}

bool readFrame (int fd, std::string& body)
{
    FrameReader reader;
    char buffer[65536];
    while (! reader.next (body))
    {
        const auto n = ::read (fd, buffer, sizeof (buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || reader.broken())
            return false;
        reader.add (buffer, static_cast<size_t> (n));
    }
    return true;
}

// In the worker: waits for its job, runs it, answers and ends.
[[noreturn]] void workerMain (int jobFd, int resultFd, pid_t helper, bool warm)
{
    ::prctl (PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != helper)
        ::_exit (1);

    const int null = ::open ("/dev/null", O_RDWR | O_CLOEXEC);
    ::dup2 (null, 0);
    ::dup2 (null, 1);

    // A spare touches now, while the helper is idle, the pages a compile writes to, which
    // it shares with the helper until then.
    if (warm)
        warmUp ("/");

    std::string body;
    HelperRequest request;
    if (! readFrame (jobFd, body) || ! parse (body, request))
        ::_exit (0);
    closeFd (jobFd);

    // A load the source names without a path is looked for here first.
    if (::chdir (request.libraryDir.c_str()) != 0)
        [[maybe_unused]] const int root = ::chdir ("/");

    limitWorker (request);
    auto reply = runJob (request);
    reply.id = request.id;
    const auto frame = frameOf (reply);
    ::_exit (writeAll (resultFd, frame.data(), frame.size()) ? 0 : 1);
}

struct Worker
{
    pid_t pid = -1;
    int jobFd = -1;       // ours to write
    int resultFd = -1;    // ours to read
    FrameReader reader;
    bool ended = false;
    HelperReply reply;

    ~Worker()
    {
        closeFd (jobFd);
        closeFd (resultFd);
    }

    static std::unique_ptr<Worker> fork (bool warm)
    {
        int job[2], result[2];
        if (::pipe2 (job, O_CLOEXEC) != 0)
            return {};
        if (::pipe2 (result, O_CLOEXEC) != 0)
        {
            ::close (job[0]);
            ::close (job[1]);
            return {};
        }

        const pid_t helper = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::close (job[1]);
            ::close (result[0]);
            workerMain (job[0], result[1], helper, warm);
        }

        ::close (job[0]);
        ::close (result[1]);
        auto worker = std::make_unique<Worker>();
        worker->jobFd = job[1];
        worker->resultFd = result[0];
        if (pid < 0)
            return {};
        worker->pid = pid;
        ::fcntl (worker->resultFd, F_SETFL, ::fcntl (worker->resultFd, F_GETFL) | O_NONBLOCK);
        return worker;
    }

    bool send (const HelperRequest& request)
    {
        const auto frame = frameOf (request);
        const bool sent = writeAll (jobFd, frame.data(), frame.size());
        closeFd (jobFd);
        return sent;
    }

    // Reads what has arrived; true once the worker has closed its end.
    bool drain()
    {
        std::string arrived;
        const bool open = readAvailable (resultFd, arrived);
        reader.add (arrived.data(), arrived.size());
        return ! open;
    }

    // Reaps it and settles its reply; 'killed' when we ended it at the time limit.
    void finish (bool killed)
    {
        if (killed)
            ::kill (pid, SIGKILL);
        closeFd (resultFd);

        int status = 0;
        pid_t reaped;
        do
            reaped = ::waitpid (pid, &status, 0);
        while (reaped < 0 && errno == EINTR);
        ended = true;

        std::string body;
        if (! killed && reader.next (body) && parse (body, reply))
            return;

        reply = {};
        if (killed || (reaped == pid && WIFSIGNALED (status) && WTERMSIG (status) == SIGALRM))
            reply.outcome = Outcome::TimedOut;
        else if (reaped == pid && WIFEXITED (status) && WEXITSTATUS (status) == outOfMemoryExit)
            reply.outcome = Outcome::OutOfMemory;
        else
            reply.outcome = Outcome::Crashed;
    }
};

struct Build
{
    HelperRequest request;
    Clock::time_point deadline;
    std::unique_ptr<Worker> text, code;    // text only for the compiled back end

    // The reply once it is settled, or nothing yet.
    bool settled (HelperReply& out) const
    {
        const bool textDone = text == nullptr || text->ended;
        if (text != nullptr && text->ended && text->reply.outcome != Outcome::Built)
        {
            out = text->reply;
            return true;
        }
        // Over the memory check's limit: the host refuses it whatever the back end made.
        if (text != nullptr && text->ended && text->reply.arrayBytes > ArrayMemoryTally::limitBytes)
        {
            out = text->reply;
            return true;
        }
        if (! textDone || ! code->ended)
            return false;

        out = code->reply;
        if (text != nullptr)
        {
            out.arrayBytes = text->reply.arrayBytes;
            out.staticBytes = text->reply.staticBytes;
        }
        return true;
    }
};

class Helper
{
public:
    int run()
    {
        for (int fd : { 0, 1 })
            ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
        for (;;)
        {
            if (builds.empty())
                while (spares.size() < sparesWhileIdle)
                {
                    auto worker = Worker::fork (true);
                    if (worker == nullptr)
                        break;
                    spares.push_back (std::move (worker));
                }

            std::vector<pollfd> fds { { 0, POLLIN, 0 }, { 1, static_cast<short> (outgoing.empty() ? 0 : POLLOUT), 0 } };
            for (auto& b : builds)
                for (auto* w : { b.text.get(), b.code.get() })
                    if (w != nullptr && ! w->ended)
                        fds.push_back ({ w->resultFd, POLLIN, 0 });

            if (::poll (fds.data(), fds.size(), timeoutMs()) < 0 && errno != EINTR)
                return 2;

            if (fds[0].revents != 0 && ! readRequests())
                return shutDown();
            if (fds[1].revents != 0 && ! flush())
                return shutDown();

            const auto now = Clock::now();
            for (auto b = builds.begin(); b != builds.end();)
            {
                for (auto* w : { b->text.get(), b->code.get() })
                    if (w != nullptr && ! w->ended && w->drain())
                        w->finish (false);

                HelperReply reply;
                bool done = b->settled (reply);
                if (! done && now >= b->deadline)
                {
                    for (auto* w : { b->text.get(), b->code.get() })
                        if (w != nullptr && ! w->ended)
                            w->finish (true);
                    done = b->settled (reply);
                }
                if (! done)
                {
                    ++b;
                    continue;
                }

                // The rest of its work is of no use.
                for (auto* w : { b->text.get(), b->code.get() })
                    if (w != nullptr && ! w->ended)
                        w->finish (true);
                reply.id = b->request.id;
                outgoing += frameOf (reply);
                b = builds.erase (b);
            }
        }
    }

private:
    std::list<Build> builds;
    std::vector<std::unique_ptr<Worker>> spares;
    FrameReader requests;
    std::string outgoing;    // replies the host hasn't taken yet
    size_t written = 0;      // of outgoing

    // Writes what the pipe takes now; false once the host has gone.
    bool flush()
    {
        while (written < outgoing.size())
        {
            const auto n = ::write (1, outgoing.data() + written, outgoing.size() - written);
            if (n > 0)
            {
                written += static_cast<size_t> (n);
                if (written == outgoing.size())
                {
                    outgoing.clear();
                    written = 0;
                }
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        return true;
    }

    int timeoutMs() const
    {
        if (builds.empty())
            return -1;
        auto first = builds.front().deadline;
        for (const auto& b : builds)
            first = std::min (first, b.deadline);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (first - Clock::now()).count();
        return static_cast<int> (std::clamp<long long> (left + 1, 0, 60000));
    }

    std::unique_ptr<Worker> takeWorker()
    {
        while (! spares.empty())
        {
            auto worker = std::move (spares.back());
            spares.pop_back();
            // A spare that already ended is of no use.
            int status = 0;
            if (::waitpid (worker->pid, &status, WNOHANG) == 0)
                return worker;
        }
        return Worker::fork (false);
    }

    // Starts one job; a worker that can't take it ends with the crash outcome.
    std::unique_ptr<Worker> start (const HelperRequest& request, HelperRequest::Job job)
    {
        auto worker = takeWorker();
        if (worker == nullptr)
            return {};
        auto jobRequest = request;
        jobRequest.job = job;
        worker->send (jobRequest);
        return worker;
    }

    // False once the host has gone.
    bool readRequests()
    {
        std::string arrived;
        const bool open = readAvailable (0, arrived);
        requests.add (arrived.data(), arrived.size());
        if (! open)
            return false;

        std::string body;
        while (requests.next (body))
        {
            HelperRequest request;
            if (! parse (body, request))
                return false;

            Build build;
            build.request = request;
            build.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (request.limitSeconds));
            if (request.interpreter)
                build.code = start (request, HelperRequest::Job::Bytecode);
            else
            {
                build.text = start (request, HelperRequest::Job::Text);
                build.code = start (request, HelperRequest::Job::Machine);
            }

            if (build.code == nullptr || (! request.interpreter && build.text == nullptr))
            {
                HelperReply reply;
                reply.id = request.id;
                reply.outcome = Outcome::Unanswered;
                outgoing += frameOf (reply);
                continue;
            }
            builds.push_back (std::move (build));
        }
        return ! requests.broken();
    }

    int shutDown()
    {
        for (auto& b : builds)
            for (auto* w : { b.text.get(), b.code.get() })
                if (w != nullptr && ! w->ended)
                    w->finish (true);
        for (auto& s : spares)
            s->finish (true);
        return 0;
    }
};

// Builds of earlier versions wrote their source into a private folder, which stayed behind when
// the host was killed mid-build. Such a folder of ours, untouched for an hour, is removed.
void removeStaleBuildFolders()
{
    namespace fs = std::filesystem;
    const char* tmp = std::getenv ("TMPDIR");
    const fs::path base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";

    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it (base, ec), end; ! ec && it != end; it.increment (ec))
    {
        const auto name = it->path().filename().string();
        struct stat info {};
        if (name.size() != 15 || name.rfind ("tonquill-", 0) != 0 || ::lstat (it->path().c_str(), &info) != 0
            || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid())
            continue;

        std::error_code inner;
        if (now - fs::last_write_time (it->path(), inner) < std::chrono::hours (1) || inner)
            continue;

        // Only what those builds left: the source and the back end's file.
        bool ours = true;
        for (fs::directory_iterator file (it->path(), inner), last; ours && ! inner && file != last; file.increment (inner))
        {
            const auto fileName = file->path().filename().string();
            ours = fileName == "tonquill.dsp" || fileName == "tonquill.bc" || fileName == "tonquill.fbc";
        }
        if (ours && ! inner)
            fs::remove_all (it->path(), inner);
    }
}
} // namespace
} // namespace tonquill::helper

int main()
{
    using namespace tonquill::helper;

    // Whatever the starting process had blocked or ignored, the standard signals act as usual
    // here and in the workers; only a closed pipe is not fatal.
    sigset_t none;
    sigemptyset (&none);
    ::sigprocmask (SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < 32; ++s)
        if (s != SIGKILL && s != SIGSTOP)
            ::signal (s, SIG_DFL);
    ::signal (SIGPIPE, SIG_IGN);
    [[maybe_unused]] const int root = ::chdir ("/");
    removeStaleBuildFolders();
    warmUp ("/");
    return Helper().run();
}
