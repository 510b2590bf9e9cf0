/*
 * Turns the editor's state into the indicator's words and paints them. updateIndicator gathers
 * flags and names into one IndicatorInput, and describeStatus answers with the status that the
 * painting, the examples panel, the indicator button and the top bar's badge read. paintIndicator
 * draws that stored status and takes the moving mark from the current frame, so a change of state
 * needs updateIndicator to run before its words show.
 */
#include "PluginEditor.h"

#include "kit/Painting.h"
#include "kit/TextDrawing.h"

void TonquillEditor::updateIndicator()
{
    bypassShown = hearOriginalButton.getToggleState();

    IndicatorInput in;
    in.state = lastState;
    in.promptCopied = promptCopied;
    in.replyReady = replyReady;
    in.fixPromptOffered = actionMode == ActionMode::CopyFixPrompt;
    in.hasEffect = hasEffect;
    in.bypassed = bypassShown;
    in.modified = lastModified;
    in.audioActive = audioActive;
    in.hasPresetId = shownPresetId.isNotEmpty();
    in.typed = composer.getText().trim().isNotEmpty();
    in.name = shownName;

    if (hasEffect && lastModified)
        in.versionName = library.uniqueName (shownName, {});

    status = describeStatus (in);

    examplesPanel.setVisible (status.examplesVisible);
    indicatorButton.setButtonText (status.buttonText);
    indicatorButton.getProperties().set ("primary", status.buttonText.isNotEmpty());

    // Both layouts must follow the lines above: layoutTray reads the examples panel's visibility
    // and the button's text, and layoutTopBar measures status.badge.
    layoutTray();
    layoutTopBar();
    indicator.repaint();
}

void TonquillEditor::paintIndicator (juce::Graphics& g, PaintedPanel& panel)
{
    const auto& theme = currentTheme();
    const auto card = painting::innerBounds (panel);
    painting::drawCard (g, card, 18.0f, theme.dark ? 0.78f : 0.84f);

    // The tray can squeeze the indicator to 72 px. Under 104 the headline shrinks and the detail,
    // which starts at y 82, is left out.
    const bool compact = panel.getHeight() < 104;
    const auto top = compact ? 14.0f : 18.0f;

    // Title row: the mark, then the title in spaced capitals, centred as a whole.
    const auto font = theme.body (11.5f, true);
    const auto title = status.title.toUpperCase();
    const auto tw = text::width (font, title);
    const auto m = status.live ? 30.0f : 22.0f;
    // The letters are spread further down, each by its index times 0.08 of the font height, so the
    // title ends up wider than tw. The factor 1.08 and the 4 px allow for that when centring.
    const auto x0 = card.getCentreX() - (tw * 1.08f + 4.0f + m) / 2.0f;
    const auto colour = toneColour (theme, status.tone);

    if (status.live)
    {
        const float levels[] = { frame.low, frame.mid, frame.high, frame.level };
        g.setColour (theme.success);

        for (int k = 0; k < 4; ++k)
        {
            const auto v = audioActive ? levels[k] : 0.0f;
            // Bars grow upward from 3 px at zero or below to 14 px at 1 and above; a level of 0.5
            // gives 8.5.
            const auto h = v < 0.0f ? 3.0f : 3.0f + 11.0f * juce::jmin (v, 1.0f);
            g.fillRoundedRectangle (x0 + 6.0f * (float) k, top + 14.0f - h, 3.5f, h, 1.5f);
        }
    }
    else if (status.busy)
    {
        const auto a = 6.0f * frame.time;
        juce::Path arc;
        arc.addCentredArc (x0 + 7.0f, top + 7.0f, 6.0f, 6.0f, 0.0f, a, a + 4.2f, true);
        g.setColour (colour);
        g.strokePath (arc, painting::roundedStroke (1.8f));
    }
    else
    {
        g.setColour (colour);
        g.fillEllipse (x0 + 3.0f, top + 3.0f, 8.0f, 8.0f);
    }

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, title, x0 + m, top + 11.5f);

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        glyphs.getGlyph (i).moveBy ((float) i * 0.08f * font.getHeight(), 0.0f);

    g.setColour (status.tone == Tone::danger ? theme.danger : theme.ink);
    glyphs.draw (g);

    const auto x = juce::roundToInt (card.getX());
    const auto w = juce::roundToInt (card.getWidth());

    g.setColour (theme.ink);
    g.setFont (theme.title (compact ? 21.0f : 26.0f));
    g.drawFittedText (status.headline, { x + 20, compact ? 36 : 44, juce::jmax (w - 40, 0), compact ? 26 : 32 },
                      juce::Justification::centred, 1, 0.75f);

    if (compact)
        return;

    g.setColour (theme.muted);
    g.setFont (theme.body (13.5f, false));
    g.drawFittedText (status.detail, { x + 26, 82, juce::jmax (w - 52, 0), 36 }, juce::Justification::centredTop, 2, 0.9f);
}
