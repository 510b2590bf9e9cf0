/*
 * Checks where UserFolders and PresetLibrary place the user's files and how a file is moved to the
 * Trash. Each test points the environment variables it depends on into a scratch folder before it
 * calls the code, so the expected paths can be built from that folder. The folder tests change one
 * variable after another and ask again, so a result kept from an earlier call would fail them.
 */
#include "PresetLibrary.h"
#include "ScopedEnvironment.h"
#include "UserFolders.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
    // A missing info file reads as an empty string, so it shows up as a failed comparison in the
    // caller.
    juce::String infoText (const juce::File& trash, const juce::String& name)
    {
        return trash.getChildFile ("info").getChildFile (name + ".trashinfo").loadFileAsString();
    }
}

TEST (UserFolders, ConfigFolderFollowsOnlyAnAbsoluteXdgConfigHome)
{
    ScratchFolder home;
    ScopedEnvironment env;
    env.set ("HOME", home.folder.getFullPathName());

    // Null stands for a variable that is not set, which is a different case from one set to an
    // empty string; both fall back to .config under HOME.
    const struct { const char* value; juce::File expected; } cases[] = {
        { nullptr, home / ".config" },
        { "", home / ".config" },
        { "relative/config", home / ".config" },
        { "/somewhere/else", juce::File ("/somewhere/else") },
    };

    for (const auto& c : cases)
    {
        if (c.value == nullptr)
            env.clear ("XDG_CONFIG_HOME");
        else
            env.set ("XDG_CONFIG_HOME", c.value);

        // A null pointer must not be streamed as text, hence the placeholder.
        EXPECT_EQ (UserFolders::configFolder(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST (UserFolders, PresetAndSettingsFoldersAndTheirOverrides)
{
    ScratchFolder home;
    ScopedEnvironment env;
    env.set ("HOME", home.folder.getFullPathName());
    // Values from the environment the tests are started in would otherwise decide the defaults
    // checked first.
    env.clear ("XDG_CONFIG_HOME");
    env.clear ("TONQUILL_PRESET_DIR");
    env.clear ("TONQUILL_SETTINGS_DIR");

    EXPECT_EQ (PresetLibrary::userFolder(), home / "Documents/Tonquill/Presets");
    EXPECT_EQ (PresetLibrary::settingsFolder(), home / ".config/Tonquill");

    env.set ("XDG_CONFIG_HOME", (home / "cfg").getFullPathName());
    EXPECT_EQ (PresetLibrary::settingsFolder(), home / "cfg/Tonquill");

    // Relative or empty values are ignored: a host's working folder is arbitrary.
    env.set ("TONQUILL_PRESET_DIR", "my presets");
    env.set ("TONQUILL_SETTINGS_DIR", "");
    EXPECT_EQ (PresetLibrary::userFolder(), home / "Documents/Tonquill/Presets");
    EXPECT_EQ (PresetLibrary::settingsFolder(), home / "cfg/Tonquill");

    // An override is the whole folder: no Tonquill is appended, unlike below XDG_CONFIG_HOME.
    env.set ("TONQUILL_PRESET_DIR", (home / "p").getFullPathName());
    env.set ("TONQUILL_SETTINGS_DIR", (home / "s").getFullPathName());
    EXPECT_EQ (PresetLibrary::userFolder(), home / "p");
    EXPECT_EQ (PresetLibrary::settingsFolder(), home / "s");
}

TEST (UserFolders, MovesFilesToTheFreedesktopTrashWithUniqueNames)
{
    ScratchFolder scratch;
    ScopedEnvironment env;
    env.set ("XDG_DATA_HOME", (scratch / "data").getFullPathName());
    const auto trash = scratch / "data/Trash";

    const auto folder = scratch / "My Presets";
    folder.createDirectory();
    // The blank and the percent sign both need escaping in the info file, as %20 and %25, while
    // the file in the Trash keeps its plain name.
    const auto first = folder.getChildFile ("Tape Echo%.tonquill");
    ASSERT_TRUE (first.replaceWithText ("one"));

    ASSERT_TRUE (UserFolders::moveToTrash (first));
    EXPECT_FALSE (first.exists());
    EXPECT_EQ (trash.getChildFile ("files/Tape Echo%.tonquill").loadFileAsString(), "one");

    const auto info = infoText (trash, "Tape Echo%.tonquill");
    // Only blanks are replaced in the folder part, so this holds as long as the scratch path has
    // nothing else to escape.
    const auto encoded = folder.getFullPathName().replace (" ", "%20") + "/Tape%20Echo%25.tonquill";
    EXPECT_TRUE (info.startsWith ("[Trash Info]\nPath=" + encoded + "\nDeletionDate=")) << info;

    // The line end has to go, as regex_match compares the whole string.
    const auto date = info.fromFirstOccurrenceOf ("DeletionDate=", false, false).trimEnd();
    EXPECT_TRUE (std::regex_match (date.toStdString(), std::regex ("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d"))) << date;

    // A second file of the same name gets a new name; the first stays.
    ASSERT_TRUE (first.replaceWithText ("two"));
    ASSERT_TRUE (UserFolders::moveToTrash (first));
    EXPECT_EQ (trash.getChildFile ("files/Tape Echo%.tonquill").loadFileAsString(), "one");
    // The number goes before the extension, so the file keeps its type. Its info still names the
    // original path, without the .2, since that is where a restore puts it back.
    EXPECT_EQ (trash.getChildFile ("files/Tape Echo%.2.tonquill").loadFileAsString(), "two");
    EXPECT_TRUE (infoText (trash, "Tape Echo%.2.tonquill").contains ("Path=" + encoded + "\n"));
}

TEST (UserFolders, AFailedMoveToTheTrashLeavesTheFile)
{
    ScratchFolder scratch;
    ScopedEnvironment env;

    // The Trash would have to live inside a regular file.
    const auto blocker = scratch / "blocker";
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // No folder can be created below a regular file, so the move fails before there is anywhere to
    // put the file.
    env.set ("XDG_DATA_HOME", blocker.getFullPathName());

    const auto file = scratch / "keep.tonquill";
    ASSERT_TRUE (file.replaceWithText ("keep"));
    EXPECT_FALSE (UserFolders::moveToTrash (file));
    EXPECT_EQ (file.loadFileAsString(), "keep");

    EXPECT_FALSE (UserFolders::moveToTrash (scratch / "missing.tonquill"));
}
