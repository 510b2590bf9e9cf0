/*
 * Measures the looks in two passes and prints one table row per look and scale. The first pass
 * attaches a context to a small view and lets ProgramTimer do all its timing inside one render
 * callback, while main pumps messages until the done flag is set. Its figures are copied out
 * before that context goes away. The second pass opens the real window, repaints continuously and
 * feeds it moving frames from the message thread, then divides frames and CPU time by what was
 * counted meanwhile. Both passes use the same synthetic frames and the same scale order, so their
 * figures line up by index.
 */
#include "BackgroundWindow.h"
#include "XlibThreads.h"

#include "looks/LookProgramSet.h"
#include "looks/Theme.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

void ignoreXErrors();

// Cost of the animated background in a 1000 × 640 window, per look and drawing resolution:
// - program: the look's program alone, drawn into an offscreen target and waited for: the
//   process's CPU time for the median frame;
// - window: the renderer drawing flat out (program, scaling up, swapping buffers): frames per
//   second reached and the process's CPU time per frame.
// Run under Xvfb; LP_NUM_THREADS=1 gives the one-thread figures:
//   LP_NUM_THREADS=1 DISPLAY=:NN tonquill_background_bench [seconds per case] [look id]
namespace
{
constexpr int windowWidth = 1000;
constexpr int windowHeight = 640;
constexpr float scales[] = { 1.0f, 0.5f, 0.25f };

// Sums the CPU time of all threads in the process, so drawing done on worker threads counts and
// time spent asleep does not. 2 s and 500000 ns give 2000.5.
double processCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

// Only time and spin change with the clock; the levels are fixed, so cases differ by look and
// scale and not by signal.
DiscFrame movingFrame (int look, double seconds)
{
    DiscFrame f;
    f.look = look;
    f.time = (float) seconds;
    f.low = 0.5f;
    f.mid = 0.4f;
    f.high = 0.3f;
    f.level = 0.6f;
    f.kick = 0.2f;
    f.spin = (float) seconds * 2.15f;

    // A falling slope: 0.8 at b = 0, 0.3 at b = 63.
    for (size_t b = 0; b < f.spec.size(); ++b)
        f.spec[b] = 0.8f - 0.5f * (float) b / 63.0f;

    return f;
}

// Times each look's program on the render thread, once, when the context first draws.
class ProgramTimer : public juce::OpenGLRenderer
{
public:
    ProgramTimer (juce::OpenGLContext& c, double secondsPerCase, std::function<bool (int)> lookWanted)
        : context (c), programs (c), budgetMs (secondsPerCase * 1000.0), wanted (std::move (lookWanted))
    {
    }

    void newOpenGLContextCreated() override { programs.create(); }
    void openGLContextClosing() override { programs.release(); }

    // Runs the whole measurement within a single callback; later callbacks return at once because
    // done is set.
    void renderOpenGL() override
    {
        if (done)
            return;

        for (int look = 0; look < 4; ++look)
        {
            if (! wanted (look))
                continue;

            for (size_t s = 0; s < std::size (scales); ++s)
            {
                const auto w = juce::roundToInt (scales[s] * windowWidth);
                const auto h = juce::roundToInt (scales[s] * windowHeight);
                juce::OpenGLFrameBuffer target;
                target.initialise (context, w, h);
                target.makeCurrentRenderingTarget();

                // An untimed draw first, so that one-off costs of the first use stay out of the
                // median.
                programs.draw (look, movingFrame (look, 0.0), w, h);
                juce::gl::glFinish();

                // The process's CPU time for the median frame: other work on the machine
                // counts little.
                std::vector<double> frameMs;
                const auto start = juce::Time::getMillisecondCounterHiRes();

                // Runs until the time budget is spent and at least five frames are in, so a very
                // slow look still has a usable median.
                for (auto now = start; now - start < budgetMs || frameMs.size() < 5;
                     now = juce::Time::getMillisecondCounterHiRes())
                {
                    const auto cpuBefore = processCpuMs();
                    programs.draw (look, movingFrame (look, (now - start) / 1000.0), w, h);
                    // Without this wait the draw call could return with work still queued, and the
                    // CPU time would miss it.
                    juce::gl::glFinish();
                    frameMs.push_back (processCpuMs() - cpuBefore);
                }

                target.releaseAsRenderingTarget();
                // Partial sorting is enough to put the median in place: of 5 frames, index 2; of
                // an even count, the upper of the middle two.
                std::nth_element (frameMs.begin(), frameMs.begin() + (long) frameMs.size() / 2, frameMs.end());
                msPerFrame[(size_t) look][s] = frameMs[frameMs.size() / 2];
            }
        }

        // Set last: the message thread reads msPerFrame only after it has seen this flag.
        done = true;
    }

    juce::OpenGLContext& context;
    LookProgramSet programs;
    double budgetMs;
    std::function<bool (int)> wanted;
    // Milliseconds by look, then by index into scales; looks that were not wanted stay at 0.
    std::array<std::array<double, 3>, 4> msPerFrame {};
    std::atomic<bool> done { false };
};

struct WindowFigures
{
    double fps = 0.0;
    double cpuMsPerFrame = 0.0;
};

WindowFigures measureWindow (BackgroundWindow& window, int look, float scale, double seconds)
{
    window.renderer.renderScale = scale;
    window.renderer.setFrame (movingFrame (look, 0.0));
    pumpMessagesFor (300.0);
    // Drops the frames drawn while the new scale settled. The figures below rely on the count
    // starting again here.
    window.renderer.takeStats();

    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const auto startCpu = processCpuMs();
    auto elapsed = 0.0;

    // The condition also drives the animation: each poll sends a new frame. The last elapsed
    // value, slightly past the requested time, becomes the divisor for the frame rate.
    pumpMessagesUntil ([&]
                       {
                           elapsed = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
                           window.renderer.setFrame (movingFrame (look, elapsed));
                           return elapsed >= seconds;
                       },
                       seconds * 1000.0 + 1000.0);

    const auto cpuMs = processCpuMs() - startCpu;
    const auto frames = window.renderer.takeStats().framesDrawn;
    // With no frame drawn, the divisor of 1 avoids a division by zero and the CPU figure is the
    // whole span's.
    return { (double) frames / elapsed, cpuMs / (double) juce::jmax<std::uint64_t> (1, frames) };
}
} // namespace

int main (int argc, char** argv)
{
    // Text that is not a number reads as 0 and is raised to 0.2 s.
    const auto secondsPerCase = argc > 1 ? juce::jmax (0.2, juce::String (argv[1]).getDoubleValue()) : 3.0;
    const juce::String onlyLook = argc > 2 ? argv[2] : "";
    const auto measured = [&] (int look) { return onlyLook.isEmpty() || Theme::get ((Theme::Look) look).id == onlyLook; };

    makeXlibThreadSafe();
    ignoreXErrors();
    const juce::ScopedJuceInitialiser_GUI framework;

    std::array<std::array<double, 3>, 4> programMs {};
    {
        // Only carries the context; its size does not matter, as the programs draw into targets of
        // their own size.
        juce::Component view;
        view.setSize (64, 64);
        view.addToDesktop (0);
        view.setVisible (true);
        juce::OpenGLContext context;
        ProgramTimer timer (context, secondsPerCase, measured);
        // The renderer and the painting setting have to be in place before attachTo, which starts
        // the rendering.
        context.setRenderer (&timer);
        context.setComponentPaintingEnabled (false);
        context.attachTo (view);
        // Twelve cases (4 looks by 3 scales) at four times their budget, plus 10 s: 154 s at the
        // default of 3 s.
        const auto timeout = secondsPerCase * 12.0 * 1000.0 * 4.0 + 10000.0;

        if (! pumpMessagesUntil ([&] { context.triggerRepaint(); return timer.done.load(); }, timeout))
        {
            std::fprintf (stderr, "the look programs could not be timed\n");
            return 1;
        }

        programMs = timer.msPerFrame;
        // Ends rendering before timer, declared after context and so destroyed first, goes away.
        context.detach();
    }

    BackgroundWindow window (windowWidth, windowHeight);

    if (! window.waitUntilReady (2000.0))
    {
        std::fprintf (stderr, "the OpenGL background did not become ready\n");
        return 1;
    }

    window.context.setContinuousRepainting (true);

    const auto* threads = std::getenv ("LP_NUM_THREADS");
    std::printf ("%d x %d window, LP_NUM_THREADS=%s, %.1f s per case\n", windowWidth, windowHeight,
                 threads != nullptr ? threads : "(unset)", secondsPerCase);
    std::printf ("%-8s %6s %12s %12s %14s\n", "look", "scale", "program CPU", "window fps", "CPU ms/frame");

    for (auto look : Theme::all())
    {
        if (! measured ((int) look))
            continue;

        for (size_t s = 0; s < std::size (scales); ++s)
        {
            const auto figures = measureWindow (window, (int) look, scales[s], secondsPerCase);
            std::printf ("%-8s %6.2f %12.2f %12.1f %14.2f\n", Theme::get (look).name.toRawUTF8(), (double) scales[s],
                         programMs[(size_t) look][s], figures.fps, figures.cpuMsPerFrame);
            // Shows each row as soon as its case ends, even when the output goes to a pipe.
            std::fflush (stdout);
        }
    }

    window.context.setContinuousRepainting (false);
    return 0;
}
