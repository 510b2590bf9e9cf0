/*
 * Applies the places worked out by the geometry functions to the window's components. resized sets
 * the fixed parts and then starts the chain: layoutTopBar for name, arrows and badge, and
 * layoutComposer, which stores trayBottom and calls layoutTray. These methods read state set
 * elsewhere, such as status, fold and uiAlpha, so they have to run again after it changes. Some
 * results (nameLeft, badgeX, composerBounds) are kept for the painting code.
 */
#include "PluginEditor.h"

#include "kit/TextDrawing.h"
#include "window/EditorGeometry.h"

void TonquillEditor::resized()
{
    // The window has one size; a host that asks for another gets this one back.
    if (getWidth() != geometry::windowWidth || getHeight() != geometry::windowHeight)
    {
        // Setting the size calls resized again with the right one, so this pass stops here and the
        // nested one does the layout.
        setSize (geometry::windowWidth, geometry::windowHeight);
        return;
    }

    hearOriginalButton.setBounds (geometry::hearOriginal);
    codeButton.setBounds (geometry::code);
    presetsButton.setBounds (geometry::presets);
    saveButton.setBounds (geometry::save);
    settingsButton.setBounds (geometry::settings);

    codePanel.setBounds (geometry::codePanel);
    codeEditor.setBounds (geometry::codeEditor);
    testCodeButton.setBounds (geometry::testCode);
    closeCodeButton.setBounds (geometry::closeCode);

    explorer.setBounds (getLocalBounds());
    guide.setBounds (getLocalBounds());

    layoutTopBar();
    layoutComposer();
}

juce::String TonquillEditor::displayName() const
{
    if (! hasEffect)
        return "No effect yet";

    return lastModified ? shownName + "*" : shownName;
}

void TonquillEditor::layoutTopBar()
{
    const auto& theme = currentTheme();
    nameButton.setButtonText (displayName());

    geometry::TopBarInput in;
    in.brandWidth = juce::roundToInt (text::width (theme.body (15.0f, true), "Tonquill"));
    in.badgeTextWidth = text::width (theme.body (12.0f, false), status.badge);
    in.pickShown = hasEffect && shownPresetId.isEmpty();
    in.nameIdealWidth = nameButton.idealWidth();

    const auto bar = geometry::topBar (in);
    brandArea.setBounds (bar.brandArea);
    themeChip.setBounds (bar.themeChip);
    nameLeft = bar.nameLeft;
    nameButton.setBounds (bar.name);
    prevPresetButton.setBounds (bar.previous);
    nextPresetButton.setBounds (bar.next);
    newNameButton.setBounds (bar.pick);
    newNameButton.setVisible (in.pickShown);
    badgeX = bar.badgeX;
    // Kept unrounded, because paintTopBar draws the badge's pill and text from the same number
    // that placed them.
    badgeTextWidth = in.badgeTextWidth;

    themeChip.setTooltip ("Theme: " + theme.name + ". Click to change it.");
    nameButton.setTooltip (lastModified ? "Changed since it was saved. Click to choose a preset." : "Choose a preset");

    // The arrows walk the explorer's list while the live preset is in it.
    const auto walk = browseOrder.contains (shownPresetId) ? browseLabel : juce::String();
    prevPresetButton.setTooltip ("Previous preset" + walk);
    nextPresetButton.setTooltip ("Next preset" + walk);

    // The badge, the mark and the divider are painted by the window and not by child components,
    // so moving the children would not redraw them.
    repaint (0, 0, geometry::windowWidth, 66);
}

void TonquillEditor::layoutComposer()
{
    const auto font = currentTheme().body (15.0f, false);
    const auto lineHeight = juce::roundToInt (font.getHeight());
    const auto request = composer.getText();

    juce::AttributedString measured;
    measured.setWordWrap (juce::AttributedString::byWord);
    // An empty request is measured as a space, so that the layout still has a line to measure.
    measured.append (request.isEmpty() ? " " : request, font);
    juce::TextLayout layout;
    layout.createLayout (measured, 365.0f);
    // A trailing line break opens a line without any glyphs, which is added by hand: one line of
    // text and a break count as two lines.
    const auto textHeight = juce::roundToInt (layout.getHeight()) + (request.endsWithChar ('\n') ? lineHeight : 0);

    const auto c = geometry::composer (geometry::requestTextHeight (textHeight, composerExpanded, lineHeight), fold);
    // The request box and the steps above it are painted by the window from composerBounds, so a
    // changed box needs the repaint at the end.
    const auto moved = c.box != composerBounds;
    composerBounds = c.box;

    actionButton.setBounds (c.actionButton);
    actionButton.setFold (fold);

    expandButton.setBounds (c.expandButton);
    composer.setBounds (c.text);

    // Hidden by the fold only: while the window fades in they take clicks and the focus.
    for (auto* part : std::initializer_list<juce::Component*> { &expandButton, &composer })
    {
        part->setAlpha (uiAlpha * c.textAlpha);
        part->setVisible (c.textAlpha > 0.01f);
    }

    // While building, the factor 0 also makes the button invisible below, so it can't be clicked
    // however far the box is folded.
    const auto editAlpha = uiAlpha * (actionMode == ActionMode::Building ? 0.0f : 1.0f) * c.editAlpha;
    editRequestButton.setBounds (c.editRequest);
    editRequestButton.setAlpha (editAlpha);
    editRequestButton.setVisible (editAlpha > 0.01f);

    trayBottom = c.trayBottom;
    layoutTray();

    if (moved)
        repaint();
}

// Expects the examples and error panels' visibility and the indicator button's text to be set
// already, since they decide how much height is left. The visibility of the reset link and of the
// indicator button is decided here.
void TonquillEditor::layoutTray()
{
    const auto font = currentTheme().body (13.0f, false);
    const auto shown = visibleControls();

    geometry::TrayInput in;
    in.trayBottom = trayBottom;
    // The count comes from shown itself, so tray.cards has an entry for each index used below. The
    // example buttons and their text widths pair up in the same way.
    in.visibleCards = (int) shown.size();
    in.knobsMoved = knobsMovedShown;
    in.readyNote = readyNote.isNotEmpty();
    in.resetWidth = resetButton.idealWidth();
    in.examplesVisible = examplesPanel.isVisible();
    in.errorVisible = errorPanel.isVisible();
    in.indicatorButtonText = indicatorButton.getButtonText().isNotEmpty();

    for (auto* button : exampleButtons)
        in.exampleTextWidths.push_back (juce::roundToInt (text::width (font, button->getButtonText())));

    const auto tray = geometry::tray (in);

    for (size_t i = 0; i < shown.size(); ++i)
        shown[i]->setBounds (tray.cards[i]);

    resetButton.setBounds (tray.reset);
    resetButton.setVisible (tray.resetVisible);

    examplesPanel.setBounds (tray.examplesPanel);

    for (int i = 0; i < exampleButtons.size(); ++i)
        exampleButtons[i]->setBounds (tray.exampleButtons[(size_t) i]);

    errorPanel.setBounds (tray.errorPanel);
    errorText.setBounds (tray.errorText);

    indicator.setBounds (tray.indicator);
    indicatorButton.setBounds (tray.indicatorButton);
    indicatorButton.setVisible (tray.indicatorButtonVisible);
}

void TonquillEditor::setComposerExpanded (bool e)
{
    // Set before the layout, which reads it: an expanded box is ten lines high whatever the text,
    // and the tray moves up with it.
    composerExpanded = e;
    expandButton.setExpanded (e);
    layoutComposer();
    composer.grabKeyboardFocus();
}

void TonquillEditor::setLook (Theme::Look look)
{
    library.setLook (Theme::get (look).id);
    setCurrentTheme (look);
    applyTheme();
}
