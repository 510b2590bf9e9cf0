// The drawn picture of each step of the guide.

#include "guide/HowItWorks.h"

#include "kit/Painting.h"
#include "kit/TextDrawing.h"
#include "looks/Theme.h"

namespace
{
using Rect = juce::Rectangle<float>;

// A check mark, the given gap, then the words.
juce::String checked (const char* gap, const char* words)
{
    // Starting from a juce::String makes each + join text; two plain char pointers couldn't be
    // added.
    return juce::String::charToString (text::checkMark) + gap + words;
}

// A filled pill with a centred label; a glow above 0 first lays three faint halos around it.
void pill (juce::Graphics& g, Rect area, juce::Colour fill, juce::Colour textColour, const juce::String& label, float glow)
{
    // Half the height gives fully round ends.
    const auto r = area.getHeight() / 2.0f;

    if (glow > 0.0f)
    {
        g.setColour (fill.withAlpha (glow * 0.08f));

        // Largest first, and each halo also covers the area of the smaller ones, so the tint
        // builds up towards the pill. At glow 1 each layer has 8% alpha: one layer shows 12 to 18
        // px out, two from 6 to 12 px, and three within 6 px, about 22% together. Adding grow to
        // the radius keeps the ends round.
        for (auto grow : { 18.0f, 12.0f, 6.0f })
            g.fillRoundedRectangle (area.expanded (grow), r + grow);
    }

    g.setColour (fill);
    g.fillRoundedRectangle (area, r);
    g.setColour (textColour);
    // The label scales with the pill: a height of 52 gives 18.7 px text, 34 gives 12.2.
    g.setFont (currentTheme().body (0.36f * area.getHeight(), true));
    g.drawText (label, area, juce::Justification::centred, false);
}

void requestBox (juce::Graphics& g, Rect p, juce::Point<float> c)
{
    const auto& theme = currentTheme();
    const juce::String request ("make the drums ring like bells");
    const auto font = theme.body (17.0f, false);

    // 500 px wide in the 540 px picture, so 20 px stay free on each side; the radius of 34 is half
    // the height.
    painting::drawCard (g, { p.getX() + 20.0f, c.y - 34.0f, 500.0f, 68.0f }, 34.0f, 1.0f);

    g.setColour (theme.ink);
    g.setFont (font);
    g.drawText (request, Rect (p.getX() + 50.0f, c.y - 34.0f, 440.0f, 68.0f), juce::Justification::centredLeft, false);

    g.setColour (theme.accent);
    // A text caret 3 px after the last letter. Its place comes from the measured text, so it must
    // use the same font and left edge as the drawing above.
    g.fillRect (Rect (p.getX() + 50.0f + text::width (font, request) + 3.0f, c.y - 11.0f, 2.0f, 22.0f));
}

void copyButton (juce::Graphics& g, Rect p, juce::Point<float> c)
{
    const auto& theme = currentTheme();
    pill (g, { c.x - 98.0f, c.y - 26.0f, 196.0f, 52.0f }, theme.accent, theme.onAccent, "Copy prompt", 1.0f);

    g.setColour (theme.muted);
    // The caption starts 44 px below the centre, just where the outermost halo ends: 26 px of pill
    // and 18 px of glow.
    text::drawLine (g, checked ("  ", "Copied to the clipboard"), theme.body (13.0f, false),
                    { p.getX(), c.y + 44.0f, 540.0f, 20.0f }, juce::Justification::centred);
}

// Places everything from the picture's top left corner, so unlike the other pictures it needs no
// centre point. The sent prompt sits to the right, the reply below it to the left.
void chat (juce::Graphics& g, Rect p)
{
    const auto& theme = currentTheme();
    const Rect bubble (p.getX() + 250.0f, p.getY() + 12.0f, 250.0f, 46.0f);
    g.setColour (theme.accent);
    g.fillRoundedRectangle (bubble, 18.0f);
    g.setColour (theme.onAccent);
    g.setFont (theme.body (13.5f, false));
    g.drawText ("(the prompt you copied)", bubble, juce::Justification::centred, false);

    const Rect reply (p.getX() + 40.0f, p.getY() + 72.0f, 330.0f, 92.0f);
    painting::drawCard (g, reply, 18.0f, 1.0f);
    g.setColour (theme.ink);
    g.setFont (theme.body (13.5f, true));
    g.drawText ("The reply", Rect (reply.getX() + 18.0f, reply.getY() + 10.0f, 294.0f, 20.0f),
                juce::Justification::centredLeft, false);

    g.setColour (theme.ink.withAlpha (0.14f));

    // Grey bars stand in for lines of text, 14 px apart, the last one shorter like the end of a
    // paragraph.
    for (auto [dy, width] : { std::pair (40.0f, 260.0f), std::pair (54.0f, 260.0f), std::pair (68.0f, 150.0f) })
        g.fillRoundedRectangle ({ reply.getX() + 18.0f, reply.getY() + dy, width, 6.0f }, 3.0f);

    // Sits 16 px to the right of the reply card, with its bottom level with the card's: 58 + 34 =
    // 92. A glow of 0 leaves out the halo.
    pill (g, { reply.getX() + 346.0f, reply.getY() + 58.0f, 104.0f, 34.0f }, theme.ink.withAlpha (0.08f), theme.ink,
          "Copy all", 0.0f);
}

void pasteAndChecks (juce::Graphics& g, juce::Point<float> c)
{
    const auto& theme = currentTheme();
    pill (g, { c.x - 113.0f, c.y - 44.0f, 226.0f, 52.0f }, theme.successDeep, theme.onSuccess, "Paste reply", 1.0f);

    const auto font = theme.body (13.5f, true);
    const juce::String items[] = { checked (" ", "Checked"), checked (" ", "Safety-tested"), checked (" ", "Playing") };
    float widths[std::size (items)];
    // Starts one gap below zero because the loop adds a gap after each item, the last included.
    // Widths of 80, 100 and 70 give 250 + 3 × 28 - 28 = 306, which is the text plus two gaps.
    float rowWidth = -28.0f;

    for (size_t i = 0; i < std::size (items); ++i)
    {
        widths[i] = text::width (font, items[i]);
        rowWidth += widths[i] + 28.0f;
    }

    g.setColour (theme.successDeep);
    // Centring needs the total width, so the items are measured in a first loop and drawn in a
    // second.
    auto x = c.x - rowWidth / 2.0f;

    for (size_t i = 0; i < std::size (items); ++i)
    {
        // The 4 px of slack widen the text's box but not the step to the next item, so the spacing
        // stays at 28 px.
        text::drawLine (g, items[i], font, { x, c.y + 32.0f, widths[i] + 4.0f, 20.0f }, juce::Justification::centredLeft);
        x += widths[i] + 28.0f;
    }
}

void knobsAndButtons (juce::Graphics& g, Rect p, juce::Point<float> c)
{
    // Angles run clockwise from the top: the arc starts at 225° and sweeps 270°, leaving a gap at
    // the bottom. The value 0.7 covers 189° and ends at 414°, which is 54° right of the top.
    constexpr float start = 1.25f * juce::MathConstants<float>::pi;
    constexpr float sweep = 1.5f * juce::MathConstants<float>::pi;
    const std::pair<const char*, float> knobs[] = { { "Size", 0.7f }, { "Ring", 0.45f }, { "Tone", 0.6f }, { "Mix", 0.3f } };
    const auto stroke = painting::roundedStroke (4.0f);
    const auto& theme = currentTheme();

    for (int i = 0; i < 4; ++i)
    {
        const auto [label, value] = knobs[i];
        // Cards 92 px wide at a pitch of 104 px leave gaps of 12 px. The last one ends at c.x +
        // 132, before the buttons at c.x + 158.
        const auto x = c.x - 272.0f + 104.0f * (float) i;
        painting::drawCard (g, { x, p.getY() + 20.0f, 92.0f, 120.0f }, 16.0f, 1.0f);

        const auto kx = x + 46.0f;
        const auto ky = p.getY() + 70.0f;
        juce::Path track, arc;
        // The track and the value share centre, radius and start angle, so the coloured arc lies
        // exactly on the grey one.
        track.addCentredArc (kx, ky, 26.0f, 26.0f, 0.0f, start, start + sweep, true);
        arc.addCentredArc (kx, ky, 26.0f, 26.0f, 0.0f, start, start + value * sweep, true);
        g.setColour (theme.ink.withAlpha (0.15f));
        g.strokePath (track, stroke);
        g.setColour (theme.highlight);
        g.strokePath (arc, stroke);

        g.setColour (theme.ink);
        g.setFont (theme.body (11.5f, true));
        g.drawText (label, Rect (kx - 50.0f, p.getY() + 104.0f, 100.0f, 16.0f), juce::Justification::centred, false);
    }

    pill (g, { c.x + 158.0f, p.getY() + 34.0f, 128.0f, 38.0f }, theme.accent, theme.onAccent, "Save preset", 0.0f);

    const Rect presets (c.x + 158.0f, p.getY() + 88.0f, 128.0f, 38.0f);
    g.setColour (theme.line);
    g.drawRoundedRectangle (presets, 19.0f, 1.0f);
    g.setColour (theme.ink);
    g.setFont (theme.body (13.5f, true));
    g.drawText ("Presets", presets, juce::Justification::centred, false);
}
} // namespace

// Draws the picture for currentStep into area. The offsets here and in the helpers are fixed for
// the 540 × 170 px that paint() passes, with (270, 85) as its middle; another size wouldn't scale
// them.
void HowItWorks::paintPicture (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const juce::Point<float> centre (area.getX() + 270.0f, area.getY() + 85.0f);

    switch (currentStep)
    {
        case 0: requestBox (g, area, centre); break;
        case 1: copyButton (g, area, centre); break;
        case 2: chat (g, area); break;
        case 3: pasteAndChecks (g, centre); break;
        // Step 4, the last one that showStep() allows. A further step without its own case would
        // get this picture too.
        default: knobsAndButtons (g, area, centre); break;
    }
}
