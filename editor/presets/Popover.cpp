/*
 * Shows one card in two forms, sharing the same three buttons and name box. Each show call sets
 * the texts and visibility first, then sizes the card, lays it out and takes the focus; paint
 * later picks the form from saveMode. The card is always the component's bounds less shadowRoom,
 * so layout, hit testing and drawing agree on where it is.
 */
#include "presets/Popover.h"

#include "kit/EditorStyle.h"
#include "kit/TextDrawing.h"
#include "looks/Theme.h"

Popover::Popover()
{
    nameEditor.setTitle ("Name");
    nameEditor.setIndents (12, 9);
    nameEditor.setBorder ({});
    // The hint under the box is painted, not a child component, so typing has to trigger a
    // repaint.
    nameEditor.onTextChange = [this] { repaint(); };

    primaryButton.getProperties().set ("primary", true);

    addChildComponent (nameEditor);
    addChildComponent (leftButton);
    addChildComponent (middleButton);
    addChildComponent (primaryButton);
    // Only the shadow's room, 50 by 50, which leaves an empty card until a show call sizes it.
    setSize (shadowRoom.getLeftAndRight(), shadowRoom.getTopAndBottom());
}

void Popover::showSave (const juce::String& newTitle, const juce::String& text)
{
    const auto& theme = currentTheme();

    saveMode = true;
    title = newTitle;
    message.clear();

    styleTextEditor (nameEditor, theme.body (14.0f, false), theme.ink);
    // Set without a change notification; the repaint at the end draws the hint for the new text.
    nameEditor.setText (text, false);
    nameEditor.setVisible (true);
    leftButton.setVisible (false);
    middleButton.setButtonText ("Cancel");
    primaryButton.setButtonText ("Save");
    middleButton.setVisible (true);
    primaryButton.setVisible (true);

    // Taller than the question: the hint line gets a row of its own above the buttons.
    setCardSize (300, 172);
    setVisible (true);
    toFront (false);
    // Called by hand because setBounds only lays out again when the size changes, while the labels
    // and visible buttons may differ at the same size.
    resized();
    // Focus can only be taken once the component is showing. Selecting all the text lets the first
    // key typed replace the suggested name.
    nameEditor.grabKeyboardFocus();
    nameEditor.selectAll();
    repaint();
}

void Popover::showQuestion (const juce::String& newTitle, const juce::String& newMessage)
{
    saveMode = false;
    title = newTitle;
    message = newMessage;

    nameEditor.setVisible (false);
    leftButton.setButtonText ("Cancel");
    middleButton.setButtonText ("Load anyway");
    primaryButton.setButtonText ("Save, then load");
    leftButton.setVisible (true);
    middleButton.setVisible (true);
    primaryButton.setVisible (true);

    setCardSize (380, 136);
    setVisible (true);
    toFront (false);
    resized();
    // A focused button answers to Return, so Return picks saving before loading.
    primaryButton.grabKeyboardFocus();
    repaint();
}

void Popover::hide()
{
    setVisible (false);
}

juce::Rectangle<int> Popover::cardBounds() const
{
    return card() + getPosition();
}

void Popover::setCardTopLeft (juce::Point<int> topLeft)
{
    // The component starts left of and above its card: a card at (100, 100) puts the component at
    // (75, 85).
    setTopLeftPosition (topLeft - juce::Point<int> (shadowRoom.getLeft(), shadowRoom.getTop()));
}

void Popover::setCardTopRight (juce::Point<int> topRight)
{
    // Uses the card's present width, so call it after the show call that sets the size. With a 300
    // wide card, a right corner at (500, 60) gives a left corner at (200, 60).
    setCardTopLeft (topRight - juce::Point<int> (card().getWidth(), 0));
}

juce::String Popover::hintText() const
{
    return nameHint != nullptr ? nameHint (nameEditor.getText()) : juce::String();
}

void Popover::setCardSize (int width, int height)
{
    // The card's corner stays put while its size changes; a 300 by 172 card makes a 350 by 222
    // component.
    const auto topLeft = cardBounds().getPosition();
    setBounds (shadowRoom.addedTo (juce::Rectangle<int> (topLeft.x, topLeft.y, width, height)));
}

juce::Rectangle<int> Popover::card() const
{
    return shadowRoom.subtractedFrom (getLocalBounds());
}

bool Popover::hitTest (int x, int y)
{
    return card().contains (x, y);
}

void Popover::focusOfChildComponentChanged (FocusChangeType)
{
    // The name box's outline is drawn by paint and changes colour and thickness with the focus.
    repaint();
}

void Popover::resized()
{
    const auto c = card();
    const auto& theme = currentTheme();
    const int buttonY = c.getBottom() - 48;
    int x = c.getRight() - 16;

    // Placed from the right edge leftwards, the primary button outermost. A hidden button takes
    // neither width nor gap, so visibility must be settled before this runs.
    for (auto* button : { &primaryButton, &middleButton, &leftButton })
    {
        if (! button->isVisible())
            continue;

        // Measured in the bold face for the primary button, as its label would otherwise be given
        // too little width.
        const auto font = theme.body (13.0f, button == &primaryButton);
        const int width = juce::roundToInt (text::width (font, button->getButtonText())) + 28;
        button->setBounds (x - width, buttonY, width, 32);
        x -= width + 8;
    }

    nameEditor.setBounds (c.getX() + 16, c.getY() + 58, c.getWidth() - 32, 36);
}

void Popover::paint (juce::Graphics& g)
{
    const auto& theme = currentTheme();
    const auto c = card();
    const auto w = c.getWidth();

    ShadowedCard::Style style;
    style.cornerRadius = 14.0f;
    style.shadowColour = juce::Colours::black.withAlpha (theme.dark ? 0.5f : 0.14f);
    style.shadowRadius = 24;
    style.shadowOffset = { 0, 10 };
    // Full opacity keeps the window beneath from showing through the card.
    style.fill = theme.panel.withAlpha (1.0f);
    style.outline = juce::Colours::transparentBlack;
    cardImage.draw (g, c, style);

    // Half a pixel in and one pixel smaller, so the one pixel line stays inside the card: at 300
    // wide it runs from 0.5 to 299.5. The lower limit of zero covers an empty card.
    const auto edge = c.toFloat().translated (0.5f, 0.5f).withSize (juce::jmax (0.0f, (float) w - 1.0f),
                                                                     juce::jmax (0.0f, (float) c.getHeight() - 1.0f));
    g.setColour (theme.line);
    g.drawRoundedRectangle (edge, 14.0f, 1.0f);

    const auto at = [&c] (int x, int y, int width, int height) { return juce::Rectangle<int> (c.getX() + x, c.getY() + y, width, height); };

    g.setColour (theme.ink);
    g.setFont (theme.body (14.0f, true));
    g.drawText (title, at (16, 14, w - 32, 20), juce::Justification::centredLeft, true);

    if (saveMode)
    {
        g.setColour (theme.muted);
        g.setFont (theme.body (12.0f, false));
        g.drawText ("Name", at (16, 38, 100, 16), juce::Justification::centredLeft, true);

        const bool focused = nameEditor.hasKeyboardFocus (true);
        g.setColour (focused ? theme.accent : theme.line);
        g.drawRoundedRectangle (nameEditor.getBounds().toFloat().reduced (0.5f), 10.0f, focused ? 1.5f : 1.0f);

        g.setColour (theme.muted);
        // Stays on one line, squeezed to no less than 85 percent of its width before it is cut.
        g.drawFittedText (hintText(), at (16, 96, w - 32, 20), juce::Justification::centredLeft, 1, 0.85f);
    }
    else
    {
        g.setColour (theme.muted);
        g.setFont (theme.body (12.5f, false));
        g.drawFittedText (message, at (16, 38, w - 32, 36), juce::Justification::topLeft, 2, 0.9f);
    }
}
