#pragma once

#include "DrawingSettings.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <unordered_set>
#include <vector>

/** One preset as listed: a factory catalogue entry or a user preset file. */
struct PresetInfo
{
    juce::String id;          // "factory:" + catalogue id, or "user:" + file name
    juce::String name;
    juce::String category;
    juce::String description;
    juce::String request;
    juce::StringArray uses;
    bool factory = false;
    juce::File file;          // user presets only
    juce::int64 modified = 0; // ms since the epoch; user presets only
};

/** The factory catalogue and the user's preset files as one list, plus the
    favourites, look, drawing settings and guide counter kept in settings.json.
    Used on the message thread, except newEffectName, which any thread may call. */
class PresetLibrary
{
public:
    PresetLibrary();

    static const juce::StringArray& categories();
    static const juce::StringArray& uses();

    /** The most uses a preset or effect keeps: far above the six there are, low enough that
        copying an effect's identity stays cheap. */
    static constexpr int maxUses = 64;

    /** $TONQUILL_PRESET_DIR, or Documents/Tonquill/Presets. */
    static juce::File userFolder();

    /** $TONQUILL_SETTINGS_DIR, or the Tonquill folder in the user's config folder. */
    static juce::File settingsFolder();

    /** Re-reads the user preset folder, and the favourites and look another instance may have
        stored since. Invalidates pointers from find. */
    void refresh();

    const PresetInfo* find (const juce::String& id) const;

    /** A message for the window to show once, or an empty string: the settings couldn't be
        written, or the oldest presets are left out of the list. Taking it clears it. */
    juce::String takeNotice();

    /** The preset object of an entry, or a void value. */
    juce::var load (const PresetInfo& info) const;

    bool isTaken (const juce::String& name, const juce::String& exceptId) const;
    juce::String uniqueName (const juce::String& name, const juce::String& exceptId) const;

    /** A name as uniqueName cleans it before numbering: whitespace runs collapsed, cut at 80
        characters, "Untitled" when nothing is left. */
    static juce::String cleanName (const juce::String& name);
    juce::String newEffectName() const;

    /** Stores the preset under a unique name in a new file; returns its id, or
        an empty string with the reason in error. */
    juce::String save (juce::var preset, const juce::String& name, juce::String& error);

    bool rename (const juce::String& id, const juce::String& newName, juce::String& finalName, juce::String& error);

    /** The same, also giving the id the preset has afterwards (a new file name gives a new id). */
    bool rename (const juce::String& id, const juce::String& newName, juce::String& finalName, juce::String& newId,
                 juce::String& error);

    /** Whether remove moves files to the Trash: not when the preset folder comes from
        TONQUILL_PRESET_DIR, where it deletes them. */
    static bool removesToTrash();

    /** Moves a user preset to the Trash (or deletes it, see removesToTrash). */
    bool remove (const juce::String& id, juce::String& error);

    /** The same, also telling whether the file went to the Trash (else it was deleted outright). */
    bool remove (const juce::String& id, juce::String& error, bool& movedToTrash);

    void setFavourite (const juce::String& id, bool on);
    void setLook (const juce::String& id);
    void setDrawing (DrawingSettings settings);

    int howItWorksShown() const;
    void markHowItWorksShown();

    /** Writes settings.json; false when the file could not be written. */
    bool saveSettings();

    std::vector<PresetInfo> factoryPresets;
    std::vector<PresetInfo> allPresets;
    juce::StringArray effectNames;
    juce::StringArray favourites;
    juce::String look { "disc" };

private:
    struct Settings
    {
        juce::StringArray favourites;
        juce::String look;
        int howItWorksShown = 0;
        juce::var drawing; // an object, or void when absent
    };

    // Reads settings.json under a lock file, applies one change to what is on
    // disk (or to this library's values when there is no readable file), takes
    // the result over and writes it back. A change that returns false leaves
    // a readable file untouched.
    bool updateSettings (const std::function<bool (Settings&)>& change);
    bool settingsWritten (bool written);
    void loadSettings();
    void rereadSharedSettings();
    void readPresetFolder();
    void rememberNames();

    int howItWorksCount = 0;

    juce::String pendingNotice;
    int presetsNotListed = 0;     // at the last reading of the folder
    bool settingsUnwritten = false; // since the last settings write that failed

    // Preset names in upper case for newEffectName, which may run on another thread.
    mutable std::mutex namesLock;
    std::unordered_set<juce::String> takenNames;

    JUCE_DECLARE_NON_COPYABLE (PresetLibrary)
};
