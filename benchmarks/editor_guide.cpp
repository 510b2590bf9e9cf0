// Paint time of the "How it works" guide over the whole 1000 × 640 window, with the software
// renderer, at 1 and 2 image pixels per logical pixel.

#include "guide/HowItWorks.h"

#include <benchmark/benchmark.h>

namespace
{
// An open guide in a window-sized image at the benchmark's scale.
struct Window
{
    explicit Window (const benchmark::State& state)
        : scale ((float) state.range (0)),
          image (juce::Image::ARGB, juce::roundToInt (1000.0f * scale), juce::roundToInt (640.0f * scale), true,
                 juce::SoftwareImageType())
    {
    }

    static void open (HowItWorks& shown)
    {
        shown.setBounds (0, 0, 1000, 640);
        shown.open();
    }

    void paint (HowItWorks& shown, juce::Rectangle<int> clip = { 0, 0, 1000, 640 })
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (clip);
        shown.paintEntireComponent (g, true);
    }

    const float scale;
    juce::Image image;
    HowItWorks guide;
};

// A new guide opened and painted once: the first showing in a window, or after a change of look.
void BM_GuideOpen (benchmark::State& state)
{
    Window window (state);

    for (auto _ : state)
    {
        HowItWorks guide;
        Window::open (guide);
        window.paint (guide);
    }
}

// The guide closed and opened again: later openings in the same window.
void BM_GuideReopen (benchmark::State& state)
{
    Window window (state);
    Window::open (window.guide);
    window.paint (window.guide);

    for (auto _ : state)
    {
        window.guide.close();
        window.guide.open();
        window.paint (window.guide);
    }
}

// One guide stepped and painted whole each time.
void BM_GuideStep (benchmark::State& state)
{
    Window window (state);
    Window::open (window.guide);
    window.paint (window.guide);
    int step = 0;

    for (auto _ : state)
    {
        step = (step + 1) % HowItWorks::numSteps;
        window.guide.showStep (step);
        window.paint (window.guide);
    }
}

// A small area under the open guide repainted, as the window's timer does for its moving parts.
void BM_GuideSmallRepaint (benchmark::State& state)
{
    Window window (state);
    Window::open (window.guide);
    window.paint (window.guide);

    for (auto _ : state)
        window.paint (window.guide, { 400, 60, 200, 40 });
}

void scales (benchmark::internal::Benchmark* b)
{
    b->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
}

BENCHMARK (BM_GuideOpen)->Apply (scales);
BENCHMARK (BM_GuideReopen)->Apply (scales);
BENCHMARK (BM_GuideStep)->Apply (scales);
BENCHMARK (BM_GuideSmallRepaint)->Apply (scales);
} // namespace
