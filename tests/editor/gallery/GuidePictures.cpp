// The "How it works" guide at each of its five steps, over a window-sized sheet.

#include "Gallery.h"

#include "guide/HowItWorks.h"

namespace
{
constexpr juce::Point<float> cardOrigin { 190.0f, 85.0f };

// The guide is declared before the sheet, so the sheet is destroyed first and lets go of its
// child. addChildComponent leaves the guide hidden; it gets its size first, and showing it is left
// to open().
juce::Image guideAt (int step)
{
    HowItWorks guide;
    gallery::Sheet sheet (1000, 640);
    sheet.addChildComponent (guide);
    guide.setBounds (sheet.getLocalBounds());
    guide.open();
    guide.showStep (step);
    return sheet.render();
}

std::vector<gallery::Probe> probes (int step)
{
    // Step dots are 18 points apart and 7 is the way to a dot's middle. For step 2 that is x = 190
    // + 265 + 36 + 7 = 498 and y = 85 + 423 = 508.
    const auto dot = cardOrigin + juce::Point<float> (265.0f + 18.0f * (float) step + 7.0f, 423.0f);
    return {
        gallery::sheetProbe (4, 4, [] (const Theme& t) { return t.background; }),
        gallery::sheetProbe (cardOrigin.x + 12, cardOrigin.y + 200, [] (const Theme& t) { return t.panel.withAlpha (1.0f); }),
        gallery::sheetProbe (dot.x, dot.y, [] (const Theme& t) { return t.accent; }),
    };
}

const gallery::Register step0 ("guide-step-0", [] { return guideAt (0); }, probes (0));
const gallery::Register step1 ("guide-step-1", [] { return guideAt (1); }, probes (1));
const gallery::Register step2 ("guide-step-2", [] { return guideAt (2); }, probes (2));
const gallery::Register step3 ("guide-step-3", [] { return guideAt (3); }, probes (3));
const gallery::Register step4 ("guide-step-4", [] { return guideAt (4); }, probes (4));
} // namespace
