#pragma once

#include "kit/LinkButton.h"
#include "presets/PresetExplorer.h"

/** The selected preset: its kind, name, description, uses and request, the favourite star and,
    for the user's own presets, rename and delete with their inline confirmations. The selection,
    mode and name being typed belong to the explorer; the panel reads them when it lays out and
    paints. */
class PresetExplorer::Details : public juce::Component
{
public:
    /** Vertical positions for the current selection, mode and width; all 0 without a selection. */
    struct Layout
    {
        float nameY = 0.0f;
        float nameHeight = 0.0f; // 0 while renaming
        float linksY = 0.0f;
        float editY = 0.0f;
        float editHeight = 0.0f;
        float descY = 0.0f;
        float usesY = 0.0f;
        float requestY = 0.0f;
        float requestHeight = 0.0f;
    };

    explicit Details (PresetExplorer& owner);

    /** Shows the controls the selection and mode call for, lays them out and repaints. */
    void update();

    Layout layout() const;

    /** The line under the name box while renaming: what name the preset will get, or empty. */
    juce::String renamePreview() const;

    /** The delete box's explanation: where the file goes. */
    static juce::String deleteNotice();

    /** The caption above the name: the category, or "My preset" with the category. */
    static juce::String caption (const PresetInfo& preset);

    /** The request in quotes, or the note that none was saved. */
    static juce::String requestText (const PresetInfo& preset);

    void resized() override;
    void paint (juce::Graphics& g) override;

    PresetExplorer& owner;
    IconButton favouriteButton { IconButton::Icon::Star, "Favourite" };
    LinkButton renameLink { "Rename", false, false };
    LinkButton deleteLink { "Delete", true, false };
    juce::TextButton cancelEditButton { "Cancel" };
    juce::TextButton renameButton { "Rename" };
    juce::TextButton deleteButton { "Delete" };

private:
    void paintEditArea (juce::Graphics& g, const PresetInfo& preset, const Layout& l) const;
    void paintUses (juce::Graphics& g, const PresetInfo& preset, const Layout& l) const;
    void paintRequest (juce::Graphics& g, const PresetInfo& preset, const Layout& l) const;
};
