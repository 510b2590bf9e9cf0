#pragma once

// Private folders for the plug-in's benchmarks: presets, settings and the Faust libraries go to a
// scratch folder named by the variables the plug-in reads, removed at the end.

#include "ScopedEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace tonquill::bench
{

struct PrivateFolders
{
    PrivateFolders()
    {
        for (auto* name : { "config", "presets", "settings", "data" })
            (scratch / name).createDirectory();

        environment.set ("XDG_CONFIG_HOME", (scratch / "config").getFullPathName());
        environment.set ("XDG_DATA_HOME", (scratch / "data").getFullPathName());
        environment.set ("TONQUILL_PRESET_DIR", (scratch / "presets").getFullPathName());
        environment.set ("TONQUILL_SETTINGS_DIR", (scratch / "settings").getFullPathName());
    }

    ScratchFolder scratch;
    ScopedEnvironment environment;
};

// Made before main starts the framework, removed after it has stopped it.
inline const PrivateFolders privateFolders;

// The preset folder the library reads, emptied.
inline juce::File emptyPresetFolder()
{
    const juce::File folder (juce::CharPointer_UTF8 (std::getenv ("TONQUILL_PRESET_DIR")));
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

inline std::string repeated (const std::string& piece, size_t bytes)
{
    std::string text;
    text.reserve (bytes + piece.size());

    while (text.size() + piece.size() <= bytes)
        text += piece;

    return text;
}

} // namespace tonquill::bench
