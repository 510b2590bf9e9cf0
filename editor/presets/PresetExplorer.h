#pragma once

#include "kit/IconButton.h"
#include "PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** A full-window overlay for browsing the factory and user presets: groups, use chips and a
    search filter a scrolling list; a click auditions, Return or Load asks the owner to load. It
    changes nothing in the library except favourites: loading, renaming and deleting go to the
    owner through the callbacks, and the owner updates the explorer afterwards. */
class PresetExplorer : public juce::Component, private juce::KeyListener
{
public:
    /** What the owner tells the explorer about the live effect when it opens. */
    struct Start
    {
        juce::String currentId;   // preset id of the live effect, empty when it has none
        juce::String currentName; // with "*" when changed since it was saved
        bool hasEffect = false;
        bool hasUnsavedEffect = false;
        bool changed = false;     // a saved preset, changed since
        juce::String versionName; // free name for saving the changes as a new version
    };

    enum class LoadMode : int
    {
        Load = 0,
        SaveThenLoad = 1,
        LoadWithoutSaving = 2
    };

    enum DetailsMode : int
    {
        normal = 0,
        renaming = 1,
        confirmingDelete = 2
    };

    class GroupList;
    class PresetList;
    class Details;

    explicit PresetExplorer (PresetLibrary& library);
    ~PresetExplorer() override;

    /** Prepares for browsing; call once visible and in front, then setPlaying. */
    void open (const Start& start);

    /** The preset the owner reports as live and whether sound flows through it. */
    void setPlaying (const juce::String& id, bool audioFlowing);

    /** Selects without auditioning. */
    void setSelected (const juce::String& id);

    /** Rebuilds the list after the owner changed the library (which re-reads itself then);
        forgets a selection the library lost. */
    void refreshList();

    void showUnsavedQuestion (bool show);

    /** The listed presets' ids, in library order. */
    juce::StringArray visibleIds() const;

    /** The listed presets; valid until the library's next refresh, save, rename or remove. */
    std::vector<const PresetInfo*> visible() const;

    /** The filters in words (" in Favourites for Drums matching “tape”"), or empty. */
    juce::String groupLabel() const;

    bool matches (const PresetInfo& preset, const juce::String& group, bool withFilters) const;
    juce::String emptyMessage() const;

    void setFilter (const juce::String& group);
    void setUse (const juce::String& use);
    void setSearch (const juce::String& text);

    void select (const juce::String& id, bool audition);
    void moveSelection (int delta);

    void beginRename();
    void beginDelete();
    void confirmRename();
    void confirmDelete();

    void filtersChanged();

    /** Refreshes the footer's text and buttons; call after writing start. */
    void updateFooter();

    /** The common look of the search and name boxes. */
    static void styleEditor (juce::TextEditor& editor, float size);

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    std::function<void (const juce::String& id)> onAudition;
    std::function<void (LoadMode mode)> onLoad;
    std::function<void()> onClose;
    std::function<void (const juce::String& id, const juce::String& newName)> onRename;
    std::function<void (const juce::String& id)> onDelete;

    PresetLibrary& library;
    Start start;
    juce::String filter { "all" };
    juce::String use;
    juce::String selectedId;
    juce::String playingId;
    bool audioFlowing = false;
    bool askUnsaved = false;
    int detailsMode = normal;
    juce::String footerText;

    juce::TextEditor searchBox;
    juce::TextEditor nameEditor; // a child of the details panel
    IconButton searchIcon { IconButton::Icon::Magnifier, "Search" };
    IconButton clearSearchButton { IconButton::Icon::Cross, "Clear search" };
    IconButton closeButton { IconButton::Icon::Cross, "Close and go back" };
    juce::OwnedArray<juce::TextButton> useChips;
    std::unique_ptr<GroupList> groupList;
    std::unique_ptr<PresetList> presetList;
    juce::Viewport viewport;
    std::unique_ptr<Details> details;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton loadWithoutSavingButton { "Load without saving" };
    juce::TextButton loadButton { "Load" };

    static constexpr int searchLimit = 200;
    static constexpr int nameLimit = 80;

private:
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    bool handleKey (const juce::KeyPress& key);
    bool handleNameKey (const juce::KeyPress& key);

    void searchChanged();
    void restyleEditors();
    void scrollToTop();
    void requestLoad();
    void leaveDetailsMode();
    void toggleFavourite (const juce::String& id);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetExplorer)
};
