#pragma once

#include <juce_core/juce_core.h>

/** File reading and writing that never blocks on odd files and never leaves
    a half-written file in place of a good one. */
namespace SafeFiles
{
    /** Reads a regular file (symbolic links followed) of at most maxBytes as
        UTF-8 text. False for a missing file, a folder, a device or pipe, a
        file over the limit or text that is not UTF-8. */
    bool readText (const juce::File& file, juce::int64 maxBytes, juce::String& text);

    enum class Placement
    {
        placed,
        targetExists,
        failed
    };

    /** Text written and synced into a hidden temporary file in a folder, then
        moved into place. The temporary file is removed unless it was placed. */
    class PendingFile
    {
    public:
        PendingFile (const juce::File& folder, const juce::String& text);
        ~PendingFile();

        /** True when the whole text reached the disk. */
        bool wasWritten() const { return written; }

        /** Gives the text the permissions of an existing file. */
        void copyModeFrom (const juce::File& file);

        /** Moves the text over the target, replacing it in one step; the text
            takes the permissions of the file it replaces. */
        bool replace (const juce::File& target);

        /** Moves the text to the target only when nothing exists there. */
        Placement placeAsNew (const juce::File& target);

    private:
        juce::File temporary;
        bool written = false;
        bool placed = false;

        JUCE_DECLARE_NON_COPYABLE (PendingFile)
    };

    /** Writes the text to a temporary file and moves it over the target. */
    bool replaceWithText (const juce::File& target, const juce::String& text);

    /** The file a chain of symbolic links ends at, whether or not it exists;
        the file itself when it is no link. An empty File for a loop. */
    juce::File linkTarget (const juce::File& file);

    /** Renames a file to its name followed by the suffix (then by the suffix
        and "-2", "-3", ...), never replacing anything. */
    bool moveAside (const juce::File& file, const juce::String& suffix);

    /** An exclusive advisory lock on a lock file, held while the object lives;
        waits at most timeoutMs for another holder. Also excludes other
        holders inside the same process. */
    class FileLock
    {
    public:
        FileLock (const juce::File& lockFile, int timeoutMs);
        ~FileLock();

        bool isLocked() const { return fd >= 0; }

    private:
        int fd = -1;

        JUCE_DECLARE_NON_COPYABLE (FileLock)
    };
}
