/*
 * Runs the file helpers against real files: size-limited UTF-8 reads, text written first and
 * placed later, and a lock file. Each test has a scratch folder of its own, so nothing carries
 * over from one test to the next. Folder listings are compared as well as contents, which exposes
 * a temporary file left behind.
 */
#include "SafeFiles.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        // Hidden entries are listed too, since the flags don't exclude them, so a leftover with a
        // leading dot would also show.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        // Folder iteration has no fixed order; sorting lets callers compare against a literal
        // list.
        names.sort (false);
        return names;
    }
}

TEST (SafeFiles, ReadsOnlySmallRegularUtf8Files)
{
    ScratchFolder scratch;
    juce::String text;

    const auto plain = scratch / "plain.txt";
    ASSERT_TRUE (plain.replaceWithText (juce::String::fromUTF8 ("caf\xc3\xa9")));
    ASSERT_TRUE (SafeFiles::readText (plain, 100, text));
    EXPECT_EQ (text, juce::String::fromUTF8 ("caf\xc3\xa9"));

    const auto bom = scratch / "bom.txt";
    // Three bytes of byte order mark plus the two braces make 5; the mark must not reach the text.
    ASSERT_TRUE (bom.replaceWithData ("\xef\xbb\xbf{}", 5));
    ASSERT_TRUE (SafeFiles::readText (bom, 100, text));
    EXPECT_EQ (text, "{}");

    // The accented letter takes two bytes, so these 4 characters fill 5 bytes: the limit counts
    // bytes.
    EXPECT_FALSE (SafeFiles::readText (plain, 4, text)); // over the limit

    const auto latin1 = scratch / "latin1.txt";
    // A lone 0xe9 starts a multi-byte sequence that never continues, so this is not valid UTF-8.
    ASSERT_TRUE (latin1.replaceWithData ("caf\xe9", 4));
    EXPECT_FALSE (SafeFiles::readText (latin1, 100, text));

    EXPECT_FALSE (SafeFiles::readText (scratch / "missing.txt", 100, text));
    EXPECT_FALSE (SafeFiles::readText (scratch.folder, 100, text));

    // A pipe without a writer must not block the reader.
    const auto pipe = scratch / "pipe.txt";
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (SafeFiles::readText (pipe, 100, text));
}

TEST (SafeFiles, NewFilesNeverReplaceExistingOnes)
{
    ScratchFolder scratch;
    const auto target = scratch / "a.tonquill";
    ASSERT_TRUE (target.replaceWithText ("old"));

    {
        SafeFiles::PendingFile pending (scratch.folder, "new");
        ASSERT_TRUE (pending.wasWritten());
        EXPECT_EQ (pending.placeAsNew (target), SafeFiles::Placement::targetExists);
        // A refused placement keeps the pending text, so the same object can still be placed under
        // a free name.
        EXPECT_EQ (pending.placeAsNew (scratch / "b.tonquill"), SafeFiles::Placement::placed);
    }

    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ ((scratch / "b.tonquill").loadFileAsString(), "new");
    EXPECT_EQ (namesIn (scratch.folder), juce::StringArray ({ "a.tonquill", "b.tonquill" }));

    EXPECT_TRUE (SafeFiles::replaceWithText (target, "replaced"));
    EXPECT_EQ (target.loadFileAsString(), "replaced");

    // An unplaced text leaves no temporary file behind.
    {
        SafeFiles::PendingFile pending (scratch.folder, "dropped");
        EXPECT_TRUE (pending.wasWritten());
    }

    EXPECT_EQ (namesIn (scratch.folder), juce::StringArray ({ "a.tonquill", "b.tonquill" }));
}

TEST (SafeFiles, FailedWritesAreReportedAndChangeNothing)
{
    ScratchFolder scratch;
    const auto blocker = scratch / "blocker";
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    SafeFiles::PendingFile pending (blocker, "text"); // a folder that is a file
    EXPECT_FALSE (pending.wasWritten());
    EXPECT_EQ (pending.placeAsNew (scratch / "c.tonquill"), SafeFiles::Placement::failed);
    EXPECT_FALSE (pending.replace (scratch / "c.tonquill"));
    EXPECT_FALSE ((scratch / "c.tonquill").exists());

    // The parent is a regular file, so no settings.json can be created beneath it.
    EXPECT_FALSE (SafeFiles::replaceWithText (blocker.getChildFile ("settings.json"), "{}"));
    EXPECT_EQ (blocker.loadFileAsString(), "x");
}

TEST (SafeFiles, LockFileExcludesOtherHoldersUntilReleased)
{
    ScratchFolder scratch;
    const auto lockFile = scratch / ".lock";

    auto first = std::make_unique<SafeFiles::FileLock> (lockFile, 0);
    ASSERT_TRUE (first->isLocked());

    // Exclusion must hold even between two holders in one process. This temporary is gone by the
    // end of the statement.
    EXPECT_FALSE (SafeFiles::FileLock (lockFile, 20).isLocked());

    // Destroying the holder is what releases the lock.
    first.reset();
    EXPECT_TRUE (SafeFiles::FileLock (lockFile, 0).isLocked());
}
