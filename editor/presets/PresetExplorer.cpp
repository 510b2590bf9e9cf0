/*
 * Holds the browsing state (group, use, search text, selection) and passes it on to the list,
 * details panel and footer. Group, use and search changes end in filtersChanged; a selection
 * updates the three views and then may go out through onAudition. Loading and closing are only
 * requested through callbacks. The owner calls open for each visit and then reports the live
 * preset with setPlaying.
 */
#include "presets/PresetExplorer.h"

#include "looks/Theme.h"
#include "presets/PresetExplorerDetails.h"
#include "presets/PresetExplorerLists.h"

PresetExplorer::PresetExplorer (PresetLibrary& presetLibrary)
    : library (presetLibrary)
{
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);

    searchBox.setInputRestrictions (searchLimit);
    searchBox.setTitle ("Search presets");
    searchBox.onTextChange = [this] { searchChanged(); };
    // Lets the explorer see keys pressed while the search box has the focus; the destructor takes
    // the listener off again.
    searchBox.addKeyListener (this);
    addAndMakeVisible (searchBox);

    searchIcon.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (searchIcon);

    addChildComponent (clearSearchButton);
    clearSearchButton.onClick = [this]
    {
        // The text is cleared silently, so searchChanged has to be called by hand.
        searchBox.setText ({}, false);
        searchBox.grabKeyboardFocus();
        searchChanged();
    };

    closeButton.circled = true;
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);

    for (const auto& chipUse : PresetLibrary::uses())
    {
        auto* chip = useChips.add (new juce::TextButton (chipUse));
        chip->getProperties().set ("chip", true);
        // The chip doesn't switch itself: use is the only record of which one is active. Clicking
        // the active chip clears it, so at most one applies.
        chip->setClickingTogglesState (false);
        chip->onClick = [this, chipUse] { setUse (use == chipUse ? juce::String() : chipUse); };
        addAndMakeVisible (chip);
    }

    groupList = std::make_unique<GroupList> (*this);
    addAndMakeVisible (*groupList);

    presetList = std::make_unique<PresetList> (*this);
    // The viewport doesn't own the list; presetList does, and the destructor detaches it first.
    viewport.setViewedComponent (presetList.get(), false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (8);
    addAndMakeVisible (viewport);

    details = std::make_unique<Details> (*this);
    addAndMakeVisible (*details);

    nameEditor.setInputRestrictions (nameLimit);
    nameEditor.setTitle ("New name");
    nameEditor.addKeyListener (this);
    restyleEditors();

    addAndMakeVisible (cancelButton);
    cancelButton.onClick = [this]
    {
        // While the unsaved question is up, Cancel only withdraws the question and browsing goes
        // on; otherwise it closes the explorer.
        if (askUnsaved)
        {
            askUnsaved = false;
            updateFooter();
        }
        else if (onClose)
        {
            onClose();
        }
    };

    addChildComponent (loadWithoutSavingButton);
    loadWithoutSavingButton.onClick = [this]
    {
        if (onLoad)
            onLoad (LoadMode::LoadWithoutSaving);
    };

    loadButton.getProperties().set ("primary", true);
    loadButton.onClick = [this] { requestLoad(); };
    addAndMakeVisible (loadButton);

    // Comes last because it works on the children made above.
    filtersChanged();
}

PresetExplorer::~PresetExplorer()
{
    searchBox.removeKeyListener (this);
    nameEditor.removeKeyListener (this);
    viewport.setViewedComponent (nullptr, false);
}

void PresetExplorer::styleEditor (juce::TextEditor& editor, float size)
{
    const auto& theme = currentTheme();
    const auto font = theme.body (size, false);
    const auto clear = juce::Colours::transparentBlack;

    editor.setFont (font);
    editor.setColour (juce::TextEditor::textColourId, theme.ink);
    editor.setColour (juce::TextEditor::highlightedTextColourId, theme.ink);
    editor.setColour (juce::CaretComponent::caretColourId, theme.ink);
    editor.setColour (juce::TextEditor::highlightColourId, theme.accent.withAlpha (0.2f));
    editor.setColour (juce::TextEditor::backgroundColourId, clear);
    editor.setColour (juce::TextEditor::outlineColourId, clear);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, clear);
    editor.setSelectAllWhenFocused (false);
    editor.setBorder ({ 0, 0, 0, 0 });
    // Centres a line, taken as 1.2 times the font size, in a 34 high box: size 14 gives (34 -
    // 16.8) / 2 = 8.6, rounded to 9.
    editor.setIndents (4, juce::roundToInt ((34.0f - 1.2f * size) / 2.0f));
    // setFont alone affects only text entered later, so text already in the box is restyled here.
    editor.applyFontToAllText (font);
}

// Runs again at each opening, since the editors keep copies of theme colours that may have changed
// between visits.
void PresetExplorer::restyleEditors()
{
    styleEditor (searchBox, 14.0f);
    searchBox.setTextToShowWhenEmpty ("Search names, sounds and requests", currentTheme().muted);
    styleEditor (nameEditor, 18.0f);
    // Replaces the indents styleEditor worked out, as the name box is 40 high rather than 34.
    nameEditor.setIndents (12, 10);
}

void PresetExplorer::open (const Start& newStart)
{
    start = newStart;
    selectedId = start.currentId;
    askUnsaved = false;
    detailsMode = normal;

    // Re-read before the lookups below, so they see the presets as they are now.
    library.refresh();
    restyleEditors();

    if (selectedId.isNotEmpty())
    {
        const auto* current = library.find (selectedId);

        // Filters survive from the last visit. If they would hide the live preset, or the library
        // no longer has it, all of them are reset. The search text is cleared silently, so its
        // cross is hidden here and the list is rebuilt just once, below.
        if (current == nullptr || ! matches (*current, filter, true))
        {
            filter = "all";
            use.clear();
            searchBox.setText ({}, false);
            clearSearchButton.setVisible (false);
        }
    }

    filtersChanged();

    const auto* item = presetList->itemFor (selectedId);
    // Leaves 160 pixels of the list above the live preset: a row at 400 scrolls to 240, one at 100
    // stays at the top.
    const auto y = item != nullptr ? item->y - 160 : 0;
    viewport.setViewPosition (0, y >= 1 ? y : 0);

    searchBox.grabKeyboardFocus();
}

void PresetExplorer::setPlaying (const juce::String& id, bool flowing)
{
    // Called every frame while sound flows: then only the moving marker needs drawing.
    if (id == playingId && flowing == audioFlowing)
    {
        if (flowing)
            presetList->repaintPlayingMarker();

        return;
    }

    playingId = id;

    // The footer's hint to play the track follows the flow.
    if (audioFlowing != flowing)
    {
        audioFlowing = flowing;
        updateFooter();
    }

    presetList->repaint();
}

// Unlike select, this neither scrolls, auditions nor withdraws the unsaved question.
void PresetExplorer::setSelected (const juce::String& id)
{
    selectedId = id;
    detailsMode = normal;
    presetList->repaint();
    details->update();
    updateFooter();
}

void PresetExplorer::refreshList()
{
    if (library.find (selectedId) == nullptr)
        selectedId.clear();

    filtersChanged();
}

void PresetExplorer::setFilter (const juce::String& group)
{
    filter = group;
    // The old scroll offset means nothing in a newly filtered list.
    scrollToTop();
    filtersChanged();
}

void PresetExplorer::setUse (const juce::String& newUse)
{
    use = newUse;
    scrollToTop();
    filtersChanged();
}

void PresetExplorer::setSearch (const juce::String& text)
{
    // Each line break or tab becomes one space, so the text keeps its length after the cut to
    // searchLimit.
    searchBox.setText (text.substring (0, searchLimit).replaceCharacters ("\r\n\t", "   "), true);
    searchChanged();
}

void PresetExplorer::searchChanged()
{
    clearSearchButton.setVisible (searchBox.getText().isNotEmpty());
    filtersChanged();
}

void PresetExplorer::scrollToTop()
{
    viewport.setViewPosition (0, 0);
}

void PresetExplorer::select (const juce::String& id, bool audition)
{
    // A copy: the caller's string may live in something the callbacks rebuild.
    const auto chosen = id;

    selectedId = chosen;
    detailsMode = normal;
    askUnsaved = false;
    presetList->repaint();
    details->update();
    updateFooter();

    const auto* item = presetList->itemFor (chosen);
    const auto top = item != nullptr ? item->y : 0;
    const auto height = item != nullptr ? item->height : 0;
    const auto viewY = viewport.getViewPositionY();
    const auto viewHeight = viewport.getViewHeight();

    // Scrolls only as far as needed. With a 200 high view at 100, a 60 high row at 500 ends at
    // 560, past 300, so the view moves to 360. A preset that isn't listed counts as a row at 0,
    // which brings the list back to the top.
    if (top < viewY)
        viewport.setViewPosition (0, top);
    else if (top + height > viewY + viewHeight)
        viewport.setViewPosition (0, top + height - viewHeight);

    // Sent last, when the selection, details and footer already agree, because the owner may
    // change the explorer in response.
    if (audition && onAudition)
        onAudition (chosen);
}

void PresetExplorer::moveSelection (int delta)
{
    const auto ids = visibleIds();

    if (ids.isEmpty())
        return;

    const auto index = ids.indexOf (selectedId);
    // With nothing listed as selected, moving down starts at the first preset and moving up at the
    // last. Otherwise the step is clamped: in a list of five, one down from index 4 stays at 4,
    // and the test below then avoids auditioning it again.
    const auto target = index < 0 ? (delta > 0 ? 0 : ids.size() - 1) : juce::jlimit (0, ids.size() - 1, index + delta);

    if (ids[target] != selectedId)
        select (ids[target], true);
}
