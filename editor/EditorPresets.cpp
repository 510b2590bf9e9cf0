#include "PluginEditor.h"

#include "Painting.h"

// The window's side of presets: the save box, the preset, theme and settings menus, stepping
// through presets and the preset explorer. The buttons are wired to these; the menus and the
// save box are still to come.

void TonquillEditor::openSave() {}

void TonquillEditor::showNameMenu() {}

void TonquillEditor::showThemeMenu() {}

void TonquillEditor::showSettingsMenu() {}

void TonquillEditor::stepPreset (int) {}

/** Hides the save box or question when one shows; true when it did. */
bool TonquillEditor::dismissPopover()
{
    return false;
}

void TonquillEditor::openExplorer()
{
    if (explorer.isVisible())
        return;

    hideCallout();
    explorerSnapshot = processorRef.snapshot();
    auditioned = false;

    startAtOpen = {};
    startAtOpen.currentId = shownPresetId;
    startAtOpen.hasEffect = hasEffect;
    startAtOpen.currentName = displayName();
    startAtOpen.hasUnsavedEffect = processorRef.hasUnsavedEffect();
    startAtOpen.changed = lastModified;
    startAtOpen.versionName = library.uniqueName (shownName, {});

    explorer.setVisible (true);
    explorer.toFront (true);
    explorer.open (startAtOpen);
    explorer.setPlaying (shownPresetId, audioActive);
}

void TonquillEditor::closeExplorer (bool)
{
    explorer.setVisible (false);
    presetsButton.grabKeyboardFocus();
    refreshFromProcessor();
}

void TonquillEditor::paintToast (juce::Graphics& g, PaintedPanel& panel)
{
    const auto& theme = currentTheme();
    painting::drawCard (g, painting::innerBounds (panel), 12.0f, 1.0f);

    g.setColour (theme.ink);
    g.setFont (theme.body (12.5f, false));
    g.drawFittedText (toastText, panel.getLocalBounds().withTrimmedLeft (14).withTrimmedRight (14),
                      juce::Justification::centredLeft, 2, 0.9f);
}
