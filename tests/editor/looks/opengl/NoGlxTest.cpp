#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
// An X server without the GLX extension on a display number nobody uses, stopped cleanly (so
// that it removes its lock file) when the test ends.
class ServerWithoutGlx
{
public:
    ServerWithoutGlx()
    {
        for (int number = 150; number < 250 && display.isEmpty(); ++number)
        {
            if (juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists()
                || juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists())
                continue;

            if (start (number))
                display = ":" + juce::String (number);
        }
    }

    ~ServerWithoutGlx()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
    }

    juce::String display;

private:
    bool start (int number)
    {
        const auto name = ":" + juce::String (number);
        const char* arguments[] = { "Xvfb", name.toRawUTF8(), "-screen", "0", "640x480x24", "-extension", "GLX",
                                    "-nolisten", "tcp", nullptr };
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init (&files);
        posix_spawn_file_actions_addopen (&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&files, 2, "/dev/null", O_WRONLY, 0);
        const auto failed = posix_spawnp (&pid, "Xvfb", &files, nullptr, const_cast<char**> (arguments), environ);
        posix_spawn_file_actions_destroy (&files);

        if (failed != 0)
        {
            pid = 0;
            return false;
        }

        // Ready once its socket exists; gone when another server took the number first.
        const juce::File socket ("/tmp/.X11-unix/X" + juce::String (number));

        for (int i = 0; i < 500; ++i)
        {
            if (waitpid (pid, nullptr, WNOHANG) == pid)
            {
                pid = 0;
                return false;
            }

            if (socket.exists())
                return true;

            juce::Thread::sleep (10);
        }

        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
        pid = 0;
        return false;
    }

    pid_t pid = 0;
};

// Without GLX no context can be made: the window does not attach one (the framework's render
// thread would crash), the renderer never reports ready and the window paints the CPU picture.
// The probe runs in a child on that server.
TEST (NoGlxTest, WithoutGlxTheRendererStaysNotReadyAndTheWindowPaintsItsPicture)
{
    const ServerWithoutGlx server;
    ASSERT_TRUE (server.display.isNotEmpty()) << "no X server without GLX could be started";

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::ChildProcess probe;
    ASSERT_TRUE (probe.start (juce::StringArray { "/usr/bin/env", "DISPLAY=" + server.display, self.getFullPathName(),
                                                  "--probe-context" },
                              juce::ChildProcess::wantStdOut));

    const auto finished = probe.waitForProcessToFinish (60000);

    if (! finished)
        probe.kill();

    ASSERT_TRUE (finished);
    EXPECT_EQ (probe.getExitCode(), 0u);
    EXPECT_TRUE (probe.readAllProcessOutput().contains ("attached=0 ready=0 painted=1"));
}
} // namespace
