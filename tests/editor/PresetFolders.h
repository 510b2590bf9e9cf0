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

    /** Three user presets: Night Drive (newest; Echo, for vocals and synths), Basement Kit (Space,
        for drums) and Scratch (no category, uses or request). */
    void writeExamples()
    {
        write ("Night Drive.tonquill", "Night Drive", "Echo", "dark tape echo that follows the tempo", { "Vocals", "Synths" },
               juce::Time (2024, 2, 14, 21, 30));
        write ("Basement Kit.tonquill", "Basement Kit", "Space", "put the drums in a small concrete basement", { "Drums" },
               juce::Time (2024, 2, 12, 9, 5));
        write ("Scratch.tonquill", "Scratch", "", "", {}, juce::Time (2024, 1, 3, 17, 45));
    }

    ScratchFolder scratch;
    ScopedEnvironment env;
};
