/*
 * Paints what the window draws itself and the inside of some of its panels. paint works from back
 * to front: a still picture while the renderer's context isn't ready, then the loader, then top
 * bar, steps, note line and request box in one layer faded by uiAlpha. Places come from the layout
 * methods through composerBounds, trayBottom, badgeX and nameLeft, so drawing lines up with the
 * child components only after a layout has run. The panel painters at the end draw in their own
 * panel's coordinates instead.
 */
#include "PluginEditor.h"

#include "kit/EditorText.h"
#include "kit/Painting.h"
#include "kit/TextDrawing.h"

void TonquillEditor::paint (juce::Graphics& g)
{
    // The picture stands in for the renderer until its context is ready. It is rendered once and
    // reused while lookPicture isn't null, since paint can run many times in between.
    if (! renderer.isContextReady())
    {
        if (lookPicture.isNull())
            lookPicture = renderLookImage ((int) appliedLook, geometry::windowWidth, geometry::windowHeight,
                                           stillFrame (1.0f, (int) Theme::Look::Disc));

        g.drawImageAt (lookPicture, 0, 0);
    }

    if (loaderAlpha > 0.001f)
        paintLoader (g);

    if (uiAlpha > 0.001f)
    {
        // One layer for all four, so they fade as a single picture; separate alphas would let
        // overlapping shapes show through each other. The layer must be ended before paint
        // returns.
        g.beginTransparencyLayer (uiAlpha);
        paintTopBar (g);
        paintSteps (g);
        paintNoteLine (g);
        paintRequestBox (g);
        g.endTransparencyLayer();
    }
}

void TonquillEditor::paintLoader (juce::Graphics& g)
{
    const auto& theme = currentTheme();
    g.beginTransparencyLayer (loaderAlpha);

    g.setColour (theme.ink.withAlpha (0.15f));
    g.drawEllipse (378.0f, 166.0f, 244.0f, 244.0f, 1.5f);

    juce::Path arc;
    // Same circle as the ring above: 378 + 122 = 500 and 166 + 122 = 288. Angles run clockwise
    // from the top, so a progress of 0.25 reaches three o'clock. The minimum of 0.001 keeps the
    // arc from having no length at 0.
    arc.addCentredArc (500.0f, 288.0f, 122.0f, 122.0f, 0.0f, 0.0f,
                       juce::jmax (loadProgress, 0.001f) * juce::MathConstants<float>::twoPi, true);
    g.setColour (theme.ink);
    g.strokePath (arc, painting::roundedStroke (1.5f));

    g.setFont (theme.title (26.0f));
    g.drawText ("Tonquill", juce::Rectangle<int> (0, 424, 1000, 32), juce::Justification::centred, false);

    const auto what = lastState == BuildState::Building && shownName.isNotEmpty() ? "Rebuilding " + shownName
                                                                                : juce::String ("Starting up");
    g.setColour (theme.muted);
    g.setFont (theme.body (13.0f, false));
    g.drawText (what + editortext::kDot() + juce::String (juce::roundToInt (loadProgress * 100.0f)) + "%",
                juce::Rectangle<int> (0, 460, 1000, 18), juce::Justification::centred, false);

    g.endTransparencyLayer();
}

void TonquillEditor::paintTopBar (juce::Graphics& g)
{
    const auto& theme = currentTheme();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFE6F2FF), 33.0f, 33.0f, juce::Colour (0xFFC8B6FF), 44.0f,
                                             22.0f, true));
    g.fillEllipse (22.0f, 22.0f, 22.0f, 22.0f);
    g.setColour (theme.dark ? theme.background : juce::Colours::white);
    g.fillEllipse (30.0f, 30.0f, 6.0f, 6.0f);
    g.setColour (theme.line);
    g.drawEllipse (22.0f, 22.0f, 22.0f, 22.0f, 1.0f);

    g.setColour (theme.ink);
    g.setFont (theme.body (15.0f, true));
    g.drawText ("Tonquill", juce::Rectangle<int> (52, 22, themeChip.getX() - 52, 22), juce::Justification::centredLeft, true);

    g.setColour (theme.line.withMultipliedAlpha (0.3f));
    // The middle of the 18 px gap that topBar leaves between the theme chip and the name.
    g.fillRect ((float) nameLeft - 9.0f, 22.0f, 1.0f, 22.0f);

    const auto badgeFont = theme.body (12.0f, false);
    const auto q = badgeTextWidth;
    g.setColour (theme.panel.withAlpha (theme.panelAlpha));
    // The pill is the text plus 32 px: 24 on the left, where the dot goes, and 8 on the right.
    // topBar reserves the same 32 when it limits the name, so the two must change together.
    g.fillRoundedRectangle (badgeX, 21.0f, q + 32.0f, 24.0f, 12.0f);
    g.setColour (theme.line);
    g.drawRoundedRectangle (badgeX + 0.5f, 21.5f, juce::jmax (q + 31.0f, 0.0f), 23.0f, 11.5f, 1.0f);

    auto dot = toneColour (theme, status.badgeTone);

    // The sine is first brought into 0 to 1, so the dot's opacity swings between 0.4 and 1 times
    // its own and it doesn't vanish.
    if (lastState == BuildState::Building)
        dot = dot.withMultipliedAlpha (0.4f + 0.6f * (0.5f + 0.5f * std::sin (9.0f * frame.time)));

    g.setColour (dot);
    g.fillEllipse (badgeX + 11.0f, 29.5f, 7.0f, 7.0f);

    g.setColour (theme.ink);
    g.setFont (badgeFont);
    g.drawText (status.badge, juce::Rectangle<float> (badgeX + 24.0f, 21.0f, q, 24.0f), juce::Justification::centredLeft,
                false);
}

void TonquillEditor::paintSteps (juce::Graphics& g)
{
    const auto& theme = currentTheme();
    const char* const labels[] = { "Describe", "Copy prompt", "Paste reply" };
    const auto regular = theme.body (12.0f, false);
    const auto bold = theme.body (12.0f, true);

    float widths[3];
    // The row is measured before it is drawn, because its folded place is centred. A step takes 17
    // for the circle, 6 of gap and its text plus 2, with 22 between steps. Text widths of 50, 70
    // and 66 make 305, so x0 is 347.5.
    float row = 2.0f * 22.0f;

    for (int s = 1; s <= 3; ++s)
    {
        widths[s - 1] = text::width (s == step ? bold : regular, labels[s - 1]);
        row += widths[s - 1] + 25.0f;
    }

    const auto x0 = (1000.0f - row) / 2.0f;
    // With the box open the row starts at 196, the left edge of the request text. It slides to x0
    // on the same easing as the box, so the two move together.
    auto x = 196.0f + (x0 - 196.0f) * geometry::easeInOutCubic (fold);
    const auto y = (float) composerBounds.getY() - 30.0f;

    for (int s = 1; s <= 3; ++s)
    {
        const bool current = s == step;
        // Earlier steps change from number to tick only past half the fold; with the box open they
        // keep their numbers.
        const bool done = s < step && fold > 0.5f;
        const juce::Rectangle<float> circle { x, y, 17.0f, 17.0f };

        if (current)
        {
            g.setColour (theme.accent);
            g.fillEllipse (circle);
            g.setColour (theme.onAccent);
        }
        else
        {
            g.setColour (theme.ink.withAlpha (0.35f));
            g.drawEllipse (x + 0.5f, y + 0.5f, 16.0f, 16.0f, 1.0f);
            g.setColour (done ? theme.ink : theme.muted);
        }

        const auto mark = done ? juce::String::charToString (text::checkMark) : juce::String (s);
        text::drawLine (g, mark, theme.body (10.5f, true), circle, juce::Justification::centred);

        const auto w = widths[s - 1];
        g.setColour (current ? theme.ink : theme.muted);
        g.setFont (current ? bold : regular);
        g.drawText (labels[s - 1], juce::Rectangle<float> (x + 23.0f, y, w + 2.0f, 17.0f), juce::Justification::centredLeft,
                    false);
        x += w + 2.0f + 23.0f + 22.0f;
    }

    const auto a = 1.0f - painting::smoothstep (fold / 0.3f);

    if (a <= 0.01f)
        return;

    x += 10.0f;

    // The line ends at 804, as far from the right side as 196 is from the left. With 60 px or less
    // it is left out rather than cut to a few letters.
    if (804.0f - x > 60.0f)
    {
        g.setColour (theme.muted.withMultipliedAlpha (a));
        g.setFont (regular);
        g.drawText (statusLine, juce::Rectangle<float> (x, y, 804.0f - x, 17.0f), juce::Justification::centredRight, true);
    }
}

void TonquillEditor::paintNoteLine (juce::Graphics& g)
{
    if (readyNote.isEmpty() || ! cards[0]->isVisible())
        return;

    const auto& theme = currentTheme();
    // The note starts at 50, so taking off 62 ends it 12 px before the reset link. Its 30 px end 4
    // px above the cards, within the 38 px that tray keeps free between cards and indicator.
    const auto w = resetButton.isVisible() ? resetButton.getX() - 62 : 900;
    g.setColour (theme.muted);
    g.setFont (theme.body (12.5f, false));
    g.drawFittedText (readyNote, { 50, trayBottom - 184, w, 30 }, juce::Justification::centredBottom, 2, 0.9f);
}

void TonquillEditor::paintRequestBox (juce::Graphics& g)
{
    const auto& theme = currentTheme();
    // The frame fades over the last 0.3 of the fold, well after the text has gone, so that at the
    // end the action button stands without a box.
    const auto k = 1.0f - painting::smoothstep ((fold - 0.7f) / 0.3f);
    const auto box = composerBounds.toFloat();
    // Half a pixel in on each side, so that a 1 px outline covers whole pixels. The lowest box, 60
    // high, then gets a radius of 29.5 and fully round ends, and taller ones stop at 30.
    const juce::Rectangle<float> r { box.getX() + 0.5f, box.getY() + 0.5f, juce::jmax (box.getWidth() - 1.0f, 0.0f),
                                     juce::jmax (box.getHeight() - 1.0f, 0.0f) };
    const auto radius = juce::jmin (r.getHeight() / 2.0f, 30.0f);

    g.setColour (theme.panel.withAlpha (0.92f).withMultipliedAlpha (k));
    g.fillRoundedRectangle (r, radius);
    g.setColour (theme.line.withMultipliedAlpha (k));
    g.drawRoundedRectangle (r, radius, composer.hasKeyboardFocus (false) ? 1.6f : 1.0f);
}

//==============================================================================
void TonquillEditor::paintExamples (juce::Graphics& g, PaintedPanel& panel)
{
    const auto& theme = currentTheme();
    painting::drawCard (g, painting::innerBounds (panel), 14.0f, theme.panelAlpha);

    g.setColour (theme.ink);
    g.setFont (theme.body (13.5f, false));
    g.drawText ("Or start from an example", juce::Rectangle<int> (0, 16, panel.getWidth(), 20), juce::Justification::centred,
                true);
}

void TonquillEditor::paintError (juce::Graphics& g, PaintedPanel& panel)
{
    const auto& theme = currentTheme();
    painting::drawCard (g, painting::innerBounds (panel), 14.0f, theme.panelAlpha);

    g.setColour (theme.danger);
    g.fillEllipse (20.0f, 18.0f, 26.0f, 26.0f);
    g.setColour (juce::Colours::white);
    g.setFont (theme.body (15.0f, true));
    g.drawText ("!", juce::Rectangle<int> (20, 18, 26, 26), juce::Justification::centred, false);

    g.setColour (theme.ink);
    g.setFont (theme.body (14.0f, true));
    // Starts beside the mark and ends 20 px before the panel's edge. Two lines have to fit above y
    // 48, as errorText begins at 52.
    g.drawFittedText (failureHeadline, { 58, 18, panel.getWidth() - 78, 30 }, juce::Justification::topLeft, 2, 0.9f);
}

void TonquillEditor::paintCode (juce::Graphics& g, PaintedPanel& panel)
{
    const auto& theme = currentTheme();
    painting::drawCard (g, painting::innerBounds (panel), 14.0f, 0.96f);

    g.setColour (theme.ink);
    g.setFont (theme.body (14.0f, true));
    g.drawText ("Effect code", juce::Rectangle<int> (20, 14, 300, 20), juce::Justification::centredLeft, true);

    g.setColour (theme.line.withMultipliedAlpha (0.4f));
    // Closes the title strip 8 px above the code editor, which starts at y 52.
    g.drawHorizontalLine (44, 20.0f, (float) panel.getWidth() - 20.0f);
}
