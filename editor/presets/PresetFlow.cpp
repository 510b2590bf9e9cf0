/*
 * Decides what the preset flows say and do without keeping state of its own: texts and questions
 * are built from the arguments, with the library consulted for taken names and surviving presets.
 * For stepping, stepOrder first settles the list to walk and stepTarget then picks an id from it.
 * A chosen id goes through loadRequest, which tells whether to ignore it, load it or ask first.
 */
#include "presets/PresetFlow.h"

#include "kit/EditorText.h"

using editortext::quoted;

namespace presetflow
{
juce::String saveTitle (bool modified, bool hasPresetId)
{
    if (modified)
        return "Save a new version";

    return hasPresetId ? "Save a copy" : "Save preset";
}

juce::String saveHint (const juce::String& typed, const PresetLibrary& library, bool modified,
                       const juce::String& effectName)
{
    const auto name = typed.trim();

    if (name.isEmpty())
        return "Type a name.";

    const auto cleaned = PresetLibrary::cleanName (name);
    const auto stored = library.uniqueName (name, {});

    // Tested before the tidied case because a name can be both tidied and taken. Only a taken name
    // makes stored differ from cleaned; a name that was merely tidied has stored equal to cleaned
    // but different from the typed text.
    if (stored != cleaned)
        return quoted (cleaned) + " is already taken, so this saves as " + quoted (stored) + ".";

    if (cleaned != name)
        return "Saves to My presets as " + quoted (stored) + ".";

    if (modified)
        return "A new version in My presets. " + quoted (effectName) + " stays as it was.";

    return "Saves to My presets.";
}

Question unsavedQuestion (bool modified, const juce::String& effectName, const juce::String& presetName,
                          const juce::String& versionName)
{
    if (modified)
        return { "Your changes to " + quoted (effectName) + " aren't saved.",
                 "Loading " + quoted (presetName) + " replaces them. Save them as a new version, " + quoted (versionName)
                     + ", first?" };

    return { quoted (effectName) + " isn't saved yet.",
             "Loading " + quoted (presetName) + " replaces it. Save it to My presets first?" };
}

juce::String savedToast (const juce::String& name)
{
    return "Saved " + quoted (name) + " to My presets.";
}

juce::String loadedToast (const juce::String& name)
{
    return "Loaded " + quoted (name) + ".";
}

juce::String savedThenLoadedToast (const juce::String& saved, const juce::String& loaded)
{
    return "Saved " + quoted (saved) + " to My presets, then loaded " + quoted (loaded) + ".";
}

juce::String deletedToast (const juce::String& name, bool movedToTrash)
{
    return movedToTrash ? "Moved " + quoted (name) + " to the Trash." : "Deleted " + quoted (name) + ".";
}

juce::String replyBuildingToast()
{
    return "Your reply is still being built. Load a preset once it plays.";
}

juce::StringArray stepOrder (const juce::StringArray& browseOrder, const PresetLibrary& library,
                             const juce::String& currentId)
{
    juce::StringArray order;

    // Without the current preset in it, the browsed list is skipped and order stays empty, which
    // leads to the whole library below.
    if (browseOrder.contains (currentId))
        for (const auto& id : browseOrder)
            if (library.find (id) != nullptr)
                order.add (id);

    // A list of one would step from a preset back to itself, so it is replaced by the library as
    // well.
    if (order.size() <= 1)
    {
        order.clear();

        for (const auto& preset : library.allPresets)
            order.add (preset.id);
    }

    return order;
}

juce::String stepTarget (const juce::StringArray& order, const juce::String& currentId, int delta)
{
    const int n = order.size();

    if (n == 0)
        return {};

    const int i = order.indexOf (currentId);

    // A current id outside the list has no neighbours, so stepping enters at an end. A delta of 0
    // counts as back here.
    if (i < 0)
        return delta > 0 ? order[0] : order[n - 1];

    // The remainder of a negative number is negative in C++, so n is added before the second
    // remainder. With n = 4, i = 0 and delta = -1: -1 % 4 is -1, plus 4 is 3, the last entry.
    return order[((i + delta) % n + n) % n];
}

LoadRequest loadRequest (const juce::String& id, const juce::String& currentId, bool modified, bool hasUnsavedEffect)
{
    // Choosing the current preset again after changing it is a real request, since it would
    // replace the changes; it goes on to the check below.
    if (id == currentId && ! modified)
        return LoadRequest::nothing;

    return hasUnsavedEffect ? LoadRequest::ask : LoadRequest::load;
}

ProcessorRecords::Identity identityFor (const PresetInfo& preset)
{
    ProcessorRecords::Identity identity;
    identity.name = preset.name;
    identity.presetId = preset.id;
    identity.category = preset.category;
    identity.uses = preset.uses;
    identity.history = preset.request;
    return identity;
}

bool replyBuilding (ProcessorRecords::BuildState state, bool buildFromPaste)
{
    return state == ProcessorRecords::BuildState::Building && buildFromPaste;
}
} // namespace presetflow
