/*
 * Decides which presets are listed and words that choice for the user. matches() is the one test
 * behind both the list, through visible(), and the counts beside the groups, so the two agree. It
 * reads filter or a given group, the chosen use and the search box's text; after a change to
 * these, filtersChanged() brings the chips, list, groups, details and footer back into line.
 */
#include "presets/PresetExplorer.h"

#include "kit/EditorText.h"
#include "presets/PresetExplorerDetails.h"
#include "presets/PresetExplorerLists.h"
#include "presets/PresetExplorerText.h"

namespace
{
// Each word has to occur somewhere in the preset's text, in any order and even inside a longer
// word: "warm bass" finds a preset named "Bassline" whose description mentions warmth.
bool passesSearch (const PresetInfo& preset, const juce::String& search)
{
    const auto tokens = juce::StringArray::fromTokens (search.toLowerCase(), " ", {});

    if (tokens.isEmpty())
        return true;

    // The spaces between the fields keep a word from matching across the end of one and the start
    // of the next.
    const auto haystack = (preset.name + " " + preset.description + " " + preset.request + " " + preset.category + " "
                           + preset.uses.joinIntoString (" "))
                              .toLowerCase();

    // Repeated spaces give empty tokens; skipping them lets a search of nothing but spaces pass
    // every preset.
    for (const auto& token : tokens)
        if (token.isNotEmpty() && ! haystack.contains (token))
            return false;

    return true;
}
} // namespace

// The group is passed in rather than read from filter, so that the group list can count groups
// that aren't selected. An id with no test here, such as "all", excludes nothing.
bool PresetExplorer::matches (const PresetInfo& preset, const juce::String& group, bool withFilters) const
{
    if (group == "fav" && ! library.favourites.contains (preset.id))
        return false;

    if (group == "mine" && preset.factory)
        return false;

    if (PresetLibrary::categories().contains (group) && preset.category != group)
        return false;

    if (! withFilters)
        return true;

    if (use.isNotEmpty() && ! preset.uses.contains (use))
        return false;

    return passesSearch (preset, searchBox.getText());
}

// The pointers lead into library.allPresets, so they last only until that is rebuilt; copy what is
// needed before calling anything that may refresh the library.
std::vector<const PresetInfo*> PresetExplorer::visible() const
{
    std::vector<const PresetInfo*> shown;

    for (const auto& preset : library.allPresets)
        if (matches (preset, filter, true))
            shown.push_back (&preset);

    return shown;
}

juce::StringArray PresetExplorer::visibleIds() const
{
    juce::StringArray ids;

    for (const auto* preset : visible())
        ids.add (preset->id);

    return ids;
}

// The leading space lets the result follow straight after a noun: filter "all" with the use
// "Vocals" gives " for Vocals". With nothing narrowed it is empty, without the space.
juce::String PresetExplorer::groupLabel() const
{
    juce::StringArray parts;
    const auto search = searchBox.getText().trim();

    if (filter != "all")
        parts.add ("in " + explorer::groupName (filter));

    if (use.isNotEmpty())
        parts.add ("for " + use);

    if (search.isNotEmpty())
        parts.add ("matching " + editortext::quoted (search));

    return parts.isEmpty() ? juce::String() : " " + parts.joinIntoString (" ");
}

// The search is checked first, so the hints about starring and saving appear only when no search
// text could be the reason for the empty list.
juce::String PresetExplorer::emptyMessage() const
{
    const auto search = searchBox.getText().trim();

    if (search.isNotEmpty())
        return "No presets match " + editortext::quoted (search) + (use.isNotEmpty() ? " for " + use : juce::String()) + ".";

    if (filter == "fav")
        return "Press the star beside any preset to keep it here.";

    if (filter == "mine")
        return use.isNotEmpty() ? "None of your presets are marked for " + use + "." : "Presets you save appear here.";

    return "No " + explorer::groupName (filter) + " presets" + (use.isNotEmpty() ? " for " + use : juce::String()) + ".";
}

void PresetExplorer::filtersChanged()
{
    for (auto* chip : useChips)
        chip->setToggleState (chip->getButtonText() == use, juce::dontSendNotification);

    // The width is set first because update() keeps the width it finds and works out only the
    // height.
    presetList->setSize (viewport.getMaximumVisibleWidth(), presetList->getHeight());
    presetList->update();

    groupList->repaint();
    details->update();
    updateFooter();
}
