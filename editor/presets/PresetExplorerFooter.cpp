/*
 * Keeps the footer's sentence and buttons in step with the selection and the question about
 * unsaved changes. updateFooter() derives them from askUnsaved, the selected preset, start and
 * audioFlowing, so it has to run again after one of these changes. requestLoad() reads the same
 * askUnsaved flag to pick the load mode, which ties the load button's effect to its caption.
 */
#include "presets/PresetExplorer.h"

#include "kit/EditorText.h"

using editortext::quoted;

void PresetExplorer::updateFooter()
{
    const auto* preset = library.find (selectedId);
    // The question names the preset about to be loaded, so without a selection the ordinary footer
    // is shown instead.
    const bool asking = askUnsaved && preset != nullptr;

    loadWithoutSavingButton.setVisible (asking);

    if (asking)
    {
        if (start.changed)
        {
            // Asterisks at the end of the current name are left out of the sentence: "Warm*" is
            // quoted as "Warm".
            footerText = "Your changes to " + quoted (start.currentName.trimCharactersAtEnd ("*")) + " aren't saved. Save them as "
                         + quoted (start.versionName) + " first?";
            loadButton.setButtonText ("Save version, then load");
        }
        else
        {
            footerText = quoted (start.currentName) + " isn't saved yet. Loading " + quoted (preset->name) + " replaces it.";
            loadButton.setButtonText ("Save it, then load");
        }

        cancelButton.setButtonText ("Keep browsing");
    }
    else
    {
        loadButton.setButtonText ("Load");
        cancelButton.setButtonText ("Cancel");

        if (preset == nullptr)
            footerText = "Presets play on your track as soon as you click them.";
        else if (preset->id == start.currentId)
            footerText = quoted (start.currentName) + " is the preset you already have" + (start.changed ? ", with your changes." : ".");
        else
            footerText = "Hearing " + quoted (preset->name) + (audioFlowing ? "" : " (play your track to hear it)") + ". Cancel goes back to "
                         + (start.hasEffect ? quoted (start.currentName) : juce::String ("no effect")) + ".";
    }

    loadButton.setEnabled (preset != nullptr);
    // This must come after the captions and visibility are settled, since resized() works out the
    // footer buttons' widths and places from them. The repaint then covers the 72 px strip that
    // holds the sentence.
    resized();
    repaint (0, getHeight() - 72, getWidth(), 72);
}

void PresetExplorer::showUnsavedQuestion (bool show)
{
    askUnsaved = show;
    updateFooter();

    if (show)
        loadButton.grabKeyboardFocus();
}

void PresetExplorer::requestLoad()
{
    if (onLoad)
        onLoad (askUnsaved ? LoadMode::SaveThenLoad : LoadMode::Load);
}
