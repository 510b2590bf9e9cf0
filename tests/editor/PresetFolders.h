#pragma once

#include "ScopedEnvironment.h"

#include <juce_core/juce_core.h>

/** Temporary preset, settings and Trash folders for a preset library, and user preset files
    written into them. */
struct PresetFolders
{
    PresetFolders()
    {
        env.set ("TONQUILL_PRESET_DIR", presets().getFullPathName());
        env.set ("TONQUILL_SETTINGS_DIR", (scratch / "settings").getFullPathName());
        env.set ("XDG_DATA_HOME", (scratch / "data").getFullPathName());
        presets().createDirectory();
    }

    juce::File presets() const { return scratch / "presets"; }

    /** A user preset file saved at the given time (newer files list first). */
    juce::File write (const juce::String& fileName, const juce::String& name, const juce::String& category,
                      const juce::String& request, const juce::StringArray& uses, juce::Time saved)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("schemaVersion", 2);
        object->setProperty ("name", name);
        object->setProperty ("category", category);
        object->setProperty ("request", request);
        object->setProperty ("uses", uses);
        object->setProperty ("source", "process = _, _;");

        auto file = presets().getChildFile (fileName);
        file.replaceWithText (juce::JSON::toString (juce::var (object)));
        file.setLastModificationTime (saved);
        return file;
    }

    ScratchFolder scratch;
    ScopedEnvironment env;
};
