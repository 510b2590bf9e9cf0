/*
 * Paints the details panel from the owner's state as it stands at that moment. paint() looks up
 * the selected preset, takes one Layout and hands both to the helpers, which draw at its vertical
 * positions. Text and boxes keep 22 px clear on each side, hence the width minus 44 that recurs.
 * The buttons and links are components of their own, so a change of owner.detailsMode needs
 * update(), which moves them and repaints this background together.
 */
#include "presets/PresetExplorerDetails.h"

#include "kit/EditorText.h"
#include "kit/Painting.h"
#include "looks/Theme.h"
#include "presets/PresetExplorerText.h"

using explorer::wrapped;

void PresetExplorer::Details::paint (juce::Graphics& g)
{
    const auto& theme = currentTheme();
    const auto w = getWidth();
    const auto h = getHeight();
    const auto card = painting::innerBounds (*this);

    g.setColour (theme.panel.withAlpha (theme.dark ? 0.9f : 1.0f));
    g.fillRoundedRectangle (card, 16.0f);
    g.setColour (theme.line);
    g.drawRoundedRectangle (card, 16.0f, 1.0f);

    // Without a match the hint below is all the panel shows; everything after that early return
    // relies on a preset.
    const auto* preset = owner.library.find (owner.selectedId);

    if (preset == nullptr)
    {
        g.setColour (theme.muted);
        g.setFont (theme.body (13.5f, false));
        // The jmax calls keep the text area from getting a negative size when the panel is
        // narrower than 60 or shorter than 150.
        g.drawFittedText ("Click a preset to hear it on your track.\n\nUp and Down move through the list.\nReturn loads it. Esc goes back.",
                          { 30, 150, juce::jmax (w - 60, 0), juce::jmax (h - 150, 0) }, juce::Justification::centredTop, 6);
        return;
    }

    const auto l = layout();
    const auto tw = (float) w - 44.0f;

    explorer::drawCaption (g, caption (*preset), 22.0f, 33.0f, 11.5f, theme.muted);

    // A zero height means the name is being edited; drawing it then would show it beneath the name
    // box.
    if (l.nameHeight > 0.0f)
        wrapped (preset->name, theme.title (24.0f), theme.ink, tw).draw (g, { 22.0f, l.nameY, tw, l.nameHeight });

    // beginRename() and beginDelete() refuse factory presets, so those have no edit area to paint.
    if (! preset->factory)
        paintEditArea (g, *preset, l);

    // The 200 is a fixed drawing height, not a measurement; the parts that follow are placed by
    // usesY and requestY.
    wrapped (preset->description, theme.body (13.5f, false), theme.ink, tw).draw (g, { 22.0f, l.descY, tw, 200.0f });

    if (! preset->uses.isEmpty())
        paintUses (g, *preset, l);

    paintRequest (g, *preset, l);
}

// Paints the background for the mode in progress, and nothing at all in the normal mode.
void PresetExplorer::Details::paintEditArea (juce::Graphics& g, const PresetInfo& preset, const Layout& l) const
{
    const auto& theme = currentTheme();
    const auto tw = (float) getWidth() - 44.0f;

    if (owner.detailsMode == confirmingDelete)
    {
        const juce::Rectangle<float> box (22.0f, l.editY, tw, l.editHeight);
        g.setColour (theme.danger.withAlpha (theme.dark ? 0.16f : 0.06f));
        g.fillRoundedRectangle (box, 12.0f);
        g.setColour (theme.danger);
        g.drawRoundedRectangle (box, 12.0f, 1.0f);

        g.setFont (theme.body (13.5f, true));
        // Still in the danger colour set for the outline. The text sits 14 px inside the box on
        // both sides: in a panel 400 wide the box runs from 22 to 378 and the text from 36 to 364.
        g.drawText ("Delete " + editortext::quoted (preset.name) + "?", juce::Rectangle<float> (36.0f, l.editY + 12.0f, tw - 28.0f, 18.0f),
                    juce::Justification::centredLeft, true);

        g.setColour (theme.ink);
        g.setFont (theme.body (12.5f, false));
        g.drawFittedText (deleteNotice(), juce::Rectangle<float> (36.0f, l.editY + 34.0f, tw - 28.0f, 34.0f).toNearestInt(),
                          juce::Justification::topLeft, 2);
    }
    else if (owner.detailsMode == renaming)
    {
        // The field follows the editor's own bounds rather than the Layout, so the two can't part.
        // It takes those bounds as panel coordinates, which holds while the editor is a child of
        // this panel.
        const auto r = owner.nameEditor.getBounds().toFloat();
        g.setColour (theme.panel.withAlpha (1.0f));
        g.fillRoundedRectangle (r, 10.0f);
        g.setColour (theme.line);
        g.drawRoundedRectangle (r, 10.0f, 1.0f);

        g.setColour (theme.muted);
        g.setFont (theme.body (12.0f, false));
        g.drawText (renamePreview(), juce::Rectangle<float> (22.0f, r.getBottom() + 4.0f, tw, 18.0f), juce::Justification::centredLeft,
                    true);
    }
}

void PresetExplorer::Details::paintUses (juce::Graphics& g, const PresetInfo& preset, const Layout& l) const
{
    const auto& theme = currentTheme();
    const auto font = theme.body (12.0f, false);
    auto x = 22.0f;

    explorer::drawCaption (g, "Use on", 22.0f, l.usesY + 11.0f, 11.0f, theme.muted);
    g.setFont (font);

    for (const auto& presetUse : preset.uses)
    {
        const auto t = font.getStringWidthFloat (presetUse);
        const juce::Rectangle<float> chip (x, l.usesY + 20.0f, t + 20.0f, 24.0f);

        g.setColour (theme.accent.withAlpha (theme.dark ? 0.2f : 0.08f));
        g.fillRoundedRectangle (chip, 12.0f);
        g.setColour (theme.ink);
        g.drawText (presetUse, chip, juce::Justification::centred, true);

        // A chip is 20 wider than its text, and 6 separates it from the next: a 40 px label gives
        // a chip from 22 to 82 and starts the next at 88.
        x += t + 26.0f;
    }
}

void PresetExplorer::Details::paintRequest (juce::Graphics& g, const PresetInfo& preset, const Layout& l) const
{
    const auto& theme = currentTheme();
    const auto tw = (float) getWidth() - 44.0f;
    // requestHeight is the whole box, with 10 px of padding above and below the text: a requestY
    // of 300 and a height of 60 put the box at 320 to 380 and the text at 330 to 370.
    const juce::Rectangle<float> box (22.0f, l.requestY + 20.0f, tw, l.requestHeight);

    explorer::drawCaption (g, "Made from this request", 22.0f, l.requestY + 11.0f, 11.0f, theme.muted);

    g.setColour (theme.accent.withAlpha (theme.dark ? 0.12f : 0.05f));
    g.fillRoundedRectangle (box, 10.0f);
    g.setColour (theme.accent);
    g.fillRect (box.withWidth (2.0f));

    // The muted colour tells the note that no request was saved from a request the user wrote.
    const auto colour = preset.request.isEmpty() ? theme.muted : theme.ink;
    wrapped (requestText (preset), theme.body (13.0f, false), colour, tw - 24.0f)
        .draw (g, { 34.0f, l.requestY + 30.0f, tw - 24.0f, juce::jmax (l.requestHeight - 20.0f, 0.0f) });
}
