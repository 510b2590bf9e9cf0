// The preset library at and beyond its limits: a folder larger than one reading takes, names that
// aren't UTF-8, presets that outgrow a file when written, settings that can't be written, and the
// valid JSON the framework's parser refuses.

#include "PresetLibraryTestSupport.h"

using namespace librarytest;

namespace
{
    void writeBytes (const juce::File& file, const std::string& bytes)
    {
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    std::string repeated (const std::string& piece, size_t count)
    {
        std::string text;
        text.reserve (piece.size() * count);

        for (size_t i = 0; i < count; ++i)
            text += piece;

        return text;
    }

    const char* const settingsNotice = "Your settings couldn't be saved, so this change lasts only until Tonquill closes.";
}

TEST_F (PresetLibraryTest, AFolderBeyondOneReadingListsItsNewestAndSaysSoOnce)
{
    // Presets of 3.9 MB, newest first: eight fit into one reading of 32 MB; the ninth and an older
    // small one don't.
    const auto now = juce::Time::getCurrentTime();
    presetFolder().createDirectory();

    for (int i = 0; i < 9; ++i)
    {
        const auto file = presetFolder().getChildFile ("Large " + juce::String (i) + ".tonquill");
        writeBytes (file, "{\"name\": \"Large " + std::to_string (i) + "\", \"source\": \"" + std::string (3900000, 'x') + "\"}");
        file.setLastModificationTime (now - juce::RelativeTime::minutes (i + 1));
    }

    writeFile ("Small.tonquill", "{\"name\": \"Small\"}").setLastModificationTime (now - juce::RelativeTime::hours (1));

    PresetLibrary library;
    juce::StringArray newest;

    for (int i = 0; i < 8; ++i)
        newest.add ("user:Large " + juce::String (i) + ".tonquill");

    EXPECT_EQ (userIds (library), newest);
    EXPECT_EQ (library.takeNotice(), "Your 2 oldest presets aren't listed: your presets take more than 32 MB.");
    EXPECT_EQ (library.takeNotice(), "");
    library.refresh();
    EXPECT_EQ (library.takeNotice(), "") << "said once while nothing changes";

    // A preset saved now is the newest, so it is listed.
    juce::String error;
    const auto saved = library.save (presetObject ("Fresh"), "Fresh", error);
    ASSERT_EQ (saved, "user:Fresh.tonquill") << error;
    EXPECT_EQ (userIds (library)[0], saved);
    EXPECT_EQ (library.takeNotice(), "");

    // One more left out is said again.
    const auto larger = presetFolder().getChildFile ("Larger.tonquill");
    writeBytes (larger, "{\"source\": \"" + std::string (3900000, 'x') + "\"}");
    larger.setLastModificationTime (now + juce::RelativeTime::minutes (1));
    library.refresh();
    EXPECT_EQ (userIds (library)[0], "user:Larger.tonquill");
    EXPECT_EQ (library.takeNotice(), "Your 3 oldest presets aren't listed: your presets take more than 32 MB.");

    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (presetFolder().getChildFile ("Large " + juce::String (i) + ".tonquill").deleteFile());

    library.refresh();
    EXPECT_EQ (userIds (library).size(), 8);
    EXPECT_EQ (library.takeNotice(), "");
}

TEST_F (PresetLibraryTest, FileNamesThatAreNotUtf8AreLeftAlone)
{
    // An overlong "/" would read as a path separator; many of them as fewer bytes than there are.
    const std::string names[] = { "a\xc0\xaf" "b.tonquill", repeated ("\xc0\xaf", 40) + ".tonquill",
                                  "\xe0\x80\xaf.tonquill", "caf\xe9.tonquill", "\xed\xa0\x80.tonquill" };
    writeFile ("Fine.tonquill", "{\"name\": \"Fine\"}");

    for (const auto& name : names)
    {
        const auto path = presetFolder().getFullPathName().toStdString() + "/" + name;
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE (fd, 0) << name;
        ASSERT_EQ (::write (fd, "{\"name\": \"Odd\"}", 15), 15);
        ::close (fd);
    }

    PresetLibrary library;
    EXPECT_EQ (userIds (library), juce::StringArray ({ "user:Fine.tonquill" }));

    juce::String error, finalName;
    ASSERT_TRUE (library.rename ("user:Fine.tonquill", "Still fine", finalName, error)) << error;

    for (const auto& name : names)
    {
        const auto path = presetFolder().getFullPathName().toStdString() + "/" + name;
        struct stat info;
        EXPECT_EQ (::stat (path.c_str(), &info), 0) << name;
        EXPECT_EQ (info.st_size, 15) << name;

        // Gone before the framework lists the folder to delete it: its listing writes past the
        // end of a name with many overlong forms.
        ::unlink (path.c_str());
    }
}

TEST_F (PresetLibraryTest, PresetsThatWouldOutgrowAFileAreRefusedAndKept)
{
    // Half a million empty arrays: 1.5 MB as written here, 4.5 MB in the usual layout.
    const auto big = presetFolder().getChildFile ("Big.tonquill");
    presetFolder().createDirectory();
    const auto text = "{\"schemaVersion\": 2, \"name\": \"Big\", \"source\": \"process = _, _;\", \"x\": ["
                      + repeated ("[],", 500000) + "[]]}";
    writeBytes (big, text);
    big.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));

    // As many members as a file may hold, and no name: naming it adds one more.
    juce::StringArray members;

    for (int i = 0; i < JsonText::maxMembers; ++i)
        members.add ("\"k" + juce::String (i) + "\": 0");

    const auto full = writeFile ("Full.tonquill", "{" + members.joinIntoString (", ") + "}");

    PresetLibrary library;
    ASSERT_NE (library.find ("user:Big.tonquill"), nullptr);
    ASSERT_NE (library.find ("user:Full.tonquill"), nullptr);

    for (const auto* id : { "user:Big.tonquill", "user:Full.tonquill" })
    {
        juce::String error, finalName;
        EXPECT_FALSE (library.rename (id, "Renamed", finalName, error)) << id;
        EXPECT_EQ (error, "The preset is too large to rename.") << id;
        EXPECT_NE (library.find (id), nullptr) << id;
    }

    EXPECT_EQ (big.loadFileAsString().toStdString(), text);
    EXPECT_EQ (full.loadFileAsString(), "{" + members.joinIntoString (", ") + "}");

    // Saved as a new preset, it would not read back: nothing is written.
    juce::String error;
    EXPECT_EQ (library.save (library.load (*library.find ("user:Big.tonquill")), "Copy", error), "");
    EXPECT_EQ (error, "The preset is too large to save.");
    EXPECT_EQ (userIds (library), juce::StringArray ({ "user:Full.tonquill", "user:Big.tonquill" }));
}

TEST_F (PresetLibraryTest, SettingsThatCantBeWrittenAreSaidOnceUntilAWriteWorks)
{
    // settings.json as a folder.
    ASSERT_TRUE (settingsFile().createDirectory());
    PresetLibrary library;
    EXPECT_EQ (library.takeNotice(), "");

    library.setFavourite ("factory:tape_echo", true);
    EXPECT_EQ (library.takeNotice(), settingsNotice);
    library.setLook ("halo");
    EXPECT_EQ (library.takeNotice(), "");
    EXPECT_EQ (library.favourites, juce::StringArray ({ "factory:tape_echo" }));
    EXPECT_EQ (library.look, "halo");

    ASSERT_TRUE (settingsFile().deleteRecursively());
    library.setLook ("glow");
    EXPECT_EQ (library.takeNotice(), "");
    EXPECT_EQ (settingsOnDisk()["look"].toString(), "glow");

    // A link to itself.
    ASSERT_TRUE (settingsFile().deleteFile());
    ASSERT_EQ (::symlink ("settings.json", settingsFile().getFullPathName().toRawUTF8()), 0);
    library.setFavourite ("factory:ping_pong", true);
    EXPECT_EQ (library.takeNotice(), settingsNotice);
    EXPECT_EQ (library.favourites, juce::StringArray ({ "factory:tape_echo", "factory:ping_pong" }));

    // Favourites that would outgrow the file in the usual layout: refused, and the file kept.
    ASSERT_TRUE (settingsFile().deleteFile());
    const auto text = "{\"favourites\": [" + repeated ("\"a\",", 200000) + "\"b\"], \"look\": \"halo\"}";
    settingsFolder().createDirectory();
    writeBytes (settingsFile(), text);
    PresetLibrary crowded;
    EXPECT_EQ (crowded.favourites.size(), 200001);
    crowded.setFavourite ("factory:tape_echo", true);
    EXPECT_EQ (crowded.takeNotice(), settingsNotice);
    EXPECT_EQ (settingsFile().loadFileAsString().toStdString(), text);
}

TEST_F (PresetLibraryTest, APresetWithOverlongFormsRenamesToAFileThatReadsBack)
{
    // "#" in two bytes, which the framework's reading of a file keeps as they are.
    presetFolder().createDirectory();
    writeBytes (presetFolder().getChildFile ("Odd.tonquill"), "{\"name\": \"Odd\", \"request\": \"a\xc0\xa3" "b\"}");
    PresetLibrary library;
    juce::String error, finalName;
    ASSERT_TRUE (library.rename ("user:Odd.tonquill", "Even", finalName, error)) << error;

    const auto* even = library.find ("user:Even.tonquill");
    ASSERT_NE (even, nullptr);
    EXPECT_EQ (even->request, "a#b");
    EXPECT_EQ (library.load (*even)["request"].toString(), "a#b");
}

TEST_F (PresetLibraryTest, ValidJsonTheFrameworkRefusesIsRead)
{
    writeSettings ("{\"\": 1, \"favourites\": [\"a\\u0000b\", \"factory:tape_echo\"], \"look\": \"halo\"}");
    writeFile ("Odd.tonquill", "{\"\": {\"\": []}, \"name\": \"Odd \\u0000 \\ud83d\\ude00\", \"uses\": [\"Bass\"]}");

    PresetLibrary library;
    EXPECT_EQ (library.look, "halo");
    juce::StringArray favourites;
    favourites.add ("a" + juce::String::charToString (0xfffd) + "b");
    favourites.add ("factory:tape_echo");
    EXPECT_EQ (library.favourites, favourites);

    const auto* odd = library.find ("user:Odd.tonquill");
    ASSERT_NE (odd, nullptr);
    EXPECT_EQ (odd->name, "Odd " + juce::String::charToString (0xfffd) + " " + juce::String::charToString (0x1f600));

    // Written back without the file being put aside, and the empty names kept.
    library.setFavourite ("factory:ping_pong", true);
    EXPECT_FALSE (settingsFolder().getChildFile ("settings.json.unreadable").exists());
    juce::String error, finalName;
    ASSERT_TRUE (library.rename ("user:Odd.tonquill", "Even", finalName, error)) << error;
    EXPECT_EQ (keysOf (library.load (*library.find ("user:Even.tonquill"))), juce::StringArray ({ "", "name", "uses" }));
}
