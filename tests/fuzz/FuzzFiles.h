#pragma once

// Shared by the fuzz targets of the files the plug-in reads.

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Ends the run with the condition that failed.
#define FUZZ_CHECK(condition) \
    do { if (! (condition)) { std::fprintf (stderr, "failed: %s\n", #condition); std::abort(); } } while (false)

// Private preset, settings, Trash and configuration folders, named by the environment variables
// the plug-in reads; in memory where /dev/shm exists.

struct FuzzFolders
{
    FuzzFolders()
    {
        auto base = juce::File ("/dev/shm");

        if (! base.isDirectory())
            base = juce::File::getSpecialLocation (juce::File::tempDirectory);

        auto pattern = base.getChildFile ("tonquill-fuzz-XXXXXX").getFullPathName().toStdString();

        if (::mkdtemp (pattern.data()) == nullptr)
            std::abort();

        root = juce::File (pattern);
        ::setenv ("TONQUILL_PRESET_DIR", presets().getFullPathName().toRawUTF8(), 1);
        ::setenv ("TONQUILL_SETTINGS_DIR", settings().getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        presets().createDirectory();
        settings().createDirectory();
    }

    ~FuzzFolders() { root.deleteRecursively(); }

    juce::File presets() const { return root.getChildFile ("presets"); }
    juce::File settings() const { return root.getChildFile ("settings"); }

    // Also an empty file (the framework's replaceWithData deletes the file instead).
    void write (const juce::File& file, const uint8_t* data, size_t size) const
    {
        juce::FileOutputStream out (file);

        if (! out.openedOk() || ! out.setPosition (0) || ! out.truncate().wasOk() || ! out.write (data, size))
            std::abort();
    }

    juce::File root;
};
