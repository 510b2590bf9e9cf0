#include "HostFrame.h"
#include "SwapCounter.h"
#include "TestHost.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>

// What the plug-in's window costs its host, per look: the bundle loaded by path, its view in an
// X11 window of the host's own with the host's run loop, audio processed in real time on a
// thread of its own (a beat while "audio" plays, silence while idle). For each phase, the host
// process's CPU time over wall time (cores, llvmpipe's threads included) and the frames per
// second its OpenGL context swaps. Run under Xvfb:
//   DISPLAY=:NN tonquill_window_bench [seconds per phase] [look id] [bundle folder]
// Without a look id (or with "") each look runs in a process of its own.
using namespace tonquill::testhost;
using namespace Steinberg;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
const char* const lookIds[] = { "glow", "droplet", "disc", "halo" };

double cpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec / 1.0e9;
}

double wallSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

/** Calls the plug-in's process at the pace of a sound card: a kick and a bass note twice a
    second while loud, silence otherwise. */
class AudioThread
{
public:
    explicit AudioThread (RawPlugin& p) : plugin (p), thread ([this] { run(); }) {}

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    std::atomic<bool> loud { true };

private:
    void run()
    {
        juce::AudioBuffer<float> input (2, blockSize), output (2, blockSize);
        const auto period = std::chrono::duration<double> (blockSize / sampleRate);
        auto next = std::chrono::steady_clock::now();
        juce::int64 sample = 0;

        while (running)
        {
            for (int i = 0; i < blockSize; ++i, ++sample)
            {
                const auto t = (double) (sample % 24000) / sampleRate;
                const auto kick = std::exp (-t * 18.0) * std::sin (2.0 * juce::MathConstants<double>::pi * (50.0 + 90.0 * std::exp (-t * 30.0)) * t);
                const auto bass = 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * (double) sample / sampleRate);
                const auto value = loud ? (float) (0.6 * kick + bass) : 0.0f;
                input.setSample (0, i, value);
                input.setSample (1, i, value);
            }

            output.makeCopyOf (input, true);
            uint64 silence = 0;
            plugin.process (input, output, 0, silence);

            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    RawPlugin& plugin;
    std::atomic<bool> running { true };
    std::thread thread;
};

struct Figures
{
    double cores = 0.0;
    double fps = 0.0;
};

Figures measure (HostFrame& frame, hostwindow::Window& window, double seconds)
{
    const auto wall = wallSeconds();
    const auto cpu = cpuSeconds();
    const auto swaps = swapcounter::swaps();
    frame.run (window, juce::roundToInt (seconds * 1000.0));
    const auto elapsed = wallSeconds() - wall;
    return { (cpuSeconds() - cpu) / elapsed, (double) (swapcounter::swaps() - swaps) / elapsed };
}

void print (const char* look, const char* phase, Figures f)
{
    std::printf ("%-8s %-14s %6.2f %6.1f\n", look, phase, f.cores, f.fps);
    std::fflush (stdout);
}

void writeSettings (const juce::File& folder, const char* look)
{
    folder.createDirectory();
    folder.getChildFile ("settings.json")
        .replaceWithText (juce::String ("{ \"favourites\": [], \"look\": \"") + look
                          + "\", \"howItWorksShown\": 5, \"drawing\": { \"resolution\": 0.5, \"fps\": 30, \"still\": false } }");
}

int measureLook (const char* look, double seconds, const juce::File& bundleFolder)
{
    // Settings and presets of its own: the look, the default drawing settings, the guide seen.
    const auto folders = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("tonquill-window-bench", "", false);
    const juce::ScopeGuard removeFolders { [&] { folders.deleteRecursively(); } };
    writeSettings (folders.getChildFile ("settings"), look);
    ::setenv ("TONQUILL_SETTINGS_DIR", folders.getChildFile ("settings").getFullPathName().toRawUTF8(), 1);
    ::setenv ("TONQUILL_PRESET_DIR", folders.getChildFile ("presets").getFullPathName().toRawUTF8(), 1);

    Module module (bundleFolder);
    RawPlugin plugin (module);

    if (! plugin.isValid() || ! plugin.start (sampleRate, blockSize))
    {
        std::fprintf (stderr, "%s could not be loaded\n", bundleFolder.getFullPathName().toRawUTF8());
        return 1;
    }

    HostFrame frame;
    hostwindow::Window window (1000, 640);
    const auto settle = [&] (double s) { frame.run (window, juce::roundToInt (s * 1000.0)); };

    {
        AudioThread audio (plugin);
        settle (1.0);
        print (look, "never opened", measure (frame, window, seconds));

        auto* view = plugin.controller->createView (Vst::ViewType::kEditor);

        if (view == nullptr || view->setFrame (&frame) != kResultOk
            || view->attached (reinterpret_cast<void*> (window.id()), kPlatformTypeX11EmbedWindowID) != kResultOk)
        {
            std::fprintf (stderr, "the view could not be opened\n");
            return 1;
        }

        settle (4.0); // past the first window's loader and fade
        print (look, "open, audio", measure (frame, window, seconds));

        audio.loud = false;
        settle (1.5);
        print (look, "open, idle", measure (frame, window, seconds));

        audio.loud = true;
        settle (1.0);
        window.setMapped (false);
        settle (1.0);
        print (look, "hidden", measure (frame, window, seconds));

        // How long the first frame takes to come once the host shows the window again.
        const auto swaps = swapcounter::swaps();
        const auto shownAt = wallSeconds();
        window.setMapped (true);

        while (swapcounter::swaps() == swaps && wallSeconds() - shownAt < 2.0)
            frame.run (window, 1);

        const auto firstFrameMs = (wallSeconds() - shownAt) * 1000.0;
        settle (0.5);
        print (look, "shown again", measure (frame, window, seconds));
        std::printf ("%-8s %-14s first frame after %.0f ms\n", look, "", firstFrameMs);

        view->removed();
        view->setFrame (nullptr);
        view->release();
        settle (1.0);
        print (look, "closed", measure (frame, window, seconds));
    }

    plugin.stop();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const auto seconds = argc > 1 ? juce::jmax (0.5, juce::String (argv[1]).getDoubleValue()) : 5.0;
    const juce::String onlyLook = argc > 2 ? argv[2] : "";
    const auto bundleFolder = argc > 3 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]) : bundle();

    if (onlyLook.isNotEmpty())
    {
        hostwindow::prepareXlib();
        const juce::ScopedJuceInitialiser_GUI framework;
        return measureLook (onlyLook.toRawUTF8(), seconds, bundleFolder);
    }

    // A process per look, so each starts from a window that was never opened.
    const auto* threads = std::getenv ("LP_NUM_THREADS");
    std::printf ("%s\n%.1f s per phase, LP_NUM_THREADS=%s, %u cores\n", bundleFolder.getFullPathName().toRawUTF8(),
                 seconds, threads != nullptr ? threads : "(unset)", std::thread::hardware_concurrency());
    std::printf ("%-8s %-14s %6s %6s\n", "look", "phase", "cores", "fps");
    std::fflush (stdout);

    for (const auto* look : lookIds)
    {
        juce::ChildProcess child;

        if (! child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                               juce::String (seconds), look, bundleFolder.getFullPathName() },
                           juce::ChildProcess::wantStdOut))
            return 1;

        std::fputs (child.readAllProcessOutput().toRawUTF8(), stdout);
        std::fflush (stdout);
    }

    return 0;
}
