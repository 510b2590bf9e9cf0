#pragma once

#include <juce_core/juce_core.h>

/** Where the user's files live on Linux, and the freedesktop Trash. */
namespace UserFolders
{
    /** The user's Documents folder, as the framework reports it. */
    juce::File documentsFolder();

    /** $XDG_CONFIG_HOME when it is an absolute path, else ~/.config. */
    juce::File configFolder();

    /** $XDG_DATA_HOME/Trash when XDG_DATA_HOME is an absolute path,
        else ~/.local/share/Trash. */
    juce::File trashFolder();

    /** The folder named by an environment variable, when it is set to an
        absolute path; otherwise a default-constructed File. */
    juce::File folderFromEnvironment (const char* variable);

    /** Moves a file into the Trash with its .trashinfo record, under a new
        name when the Trash already holds one of the same name. Creates the
        Trash folders when missing. On failure the file stays where it was. */
    bool moveToTrash (const juce::File& file);
}
