// Paint time of the "How it works" guide over the whole 1000 × 640 window, with the software
// renderer, at 1 and 2 image pixels per logical pixel.

#include "HowItWorks.h"
#include "Theme.h"

#include <benchmark/benchmark.h>

namespace
{
void paintInto (juce::Image& image, HowItWorks& guide, float scale, juce::Rectangle<int> clip)
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.reduceClipRegion (clip);
    guide.paintEntireComponent (g, true);
}

juce::Image windowImage (float scale)
{
    return { juce::Image::ARGB, juce::roundToInt (1000.0f * scale), juce::roundToInt (640.0f * scale), true,
             juce::SoftwareImageType() };
}

// A new guide opened and painted once: the first showing in a window, or after a change of look.
void BM_GuideOpen (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    auto image = windowImage (scale);

    for (auto _ : state)
    {
        HowItWorks guide;
        guide.setBounds (0, 0, 1000, 640);
        guide.open();
        paintInto (image, guide, scale, guide.getLocalBounds());
    }
}

// The guide closed and opened again: later openings in the same window.
void BM_GuideReopen (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    auto image = windowImage (scale);
    HowItWorks guide;
    guide.setBounds (0, 0, 1000, 640);
    guide.open();
    paintInto (image, guide, scale, guide.getLocalBounds());

    for (auto _ : state)
    {
        guide.close();
        guide.open();
        paintInto (image, guide, scale, guide.getLocalBounds());
    }
}

// One guide stepped and painted whole each time.
void BM_GuideStep (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    auto image = windowImage (scale);
    HowItWorks guide;
    guide.setBounds (0, 0, 1000, 640);
    guide.open();
    paintInto (image, guide, scale, guide.getLocalBounds());
    int step = 0;

    for (auto _ : state)
    {
        step = (step + 1) % HowItWorks::numSteps;
        guide.showStep (step);
        paintInto (image, guide, scale, guide.getLocalBounds());
    }
}

// A small area under the open guide repainted, as the window's timer does for its moving parts.
void BM_GuideSmallRepaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    auto image = windowImage (scale);
    HowItWorks guide;
    guide.setBounds (0, 0, 1000, 640);
    guide.open();
    paintInto (image, guide, scale, guide.getLocalBounds());

    for (auto _ : state)
        paintInto (image, guide, scale, { 400, 60, 200, 40 });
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
