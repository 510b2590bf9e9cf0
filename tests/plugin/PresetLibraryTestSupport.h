/*
 * Sets up what a preset library test needs around it: scratch folders, hand-made preset files and
 * settings, and checks on what was written. The fixture points the environment variables at its
 * scratch folder before a test body runs, so a library must be created inside the test to pick
 * them up. The free helpers build preset objects, list keys and ids, read file modes and check the
 * bytes of a saved file. LockedFolder makes removals fail for as long as it lives, and isLocked
 * tells a test whether that worked for the user running it.
 */
#pragma once

// The preset library's tests: private preset, settings and Trash folders named by the variables
// the library reads, and helpers for preset objects, listings and files.

#include "JsonText.h"
#include "PresetLibrary.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <regex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace librarytest
{
    inline juce::var presetObject (const juce::String& name, const juce::String& category = "Echo")
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("schemaVersion", 2);
        object->setProperty ("name", name);
        object->setProperty ("faustVersion", "2.88.0");
        object->setProperty ("request", "a request");
        object->setProperty ("category", category);
        object->setProperty ("uses", juce::Array<juce::var> { "Vocals", "Guitar" });
        object->setProperty ("source", "process = _, _;");
        juce::Array<juce::var> knobs;

        // Widening a float product to double leaves a long decimal tail, so these values need
        // rounding to meet the decimal limit in expectFileFormat. They stay within 0 to 1: the
        // last is 7 * 0.123456, about 0.864.
        for (int i = 0; i < 8; ++i)
            knobs.add ((double) (0.123456f * (float) i));

        object->setProperty ("knobs", knobs);
        return object;
    }

    // Keys come back in the order the object holds them, so a test can compare order too. Anything
    // that isn't an object gives an empty list.
    inline juce::StringArray keysOf (const juce::var& object)
    {
        juce::StringArray keys;

        if (auto* o = object.getDynamicObject())
            for (const auto& p : o->getProperties())
                keys.add (p.name.toString());

        return keys;
    }

    inline juce::StringArray userIds (const PresetLibrary& library)
    {
        juce::StringArray ids;

        for (const auto& p : library.allPresets)
            if (! p.factory)
                ids.add (p.id);

        return ids;
    }

    inline int modeOf (const juce::File& file)
    {
        struct stat info;
        // The mask drops the file type and keeps the permission, set-id and sticky bits, so
        // 0100600 becomes 0600. A failed stat gives -1, which no real mode can equal.
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
    }

    // Nothing in the folder can be removed while this lives, not even by root: the folder is
    // made immutable, or, where that can't be done, read-only.
    class LockedFolder
    {
    public:
        explicit LockedFolder (const juce::File& folder) : path (folder.getFullPathName().toStdString())
        {
            fd = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;

            if (fd >= 0 && ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
            {
                // The flags are read first and one bit is added, because setting them replaces the
                // whole set.
                flags |= FS_IMMUTABLE_FL;
                immutable = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
            }

            if (! immutable)
                ::chmod (path.c_str(), 0555);
        }

        ~LockedFolder()
        {
            int flags = 0;

            // The immutable flag has to go before the chmod, since an immutable folder refuses a
            // change of mode.
            if (immutable && ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
            {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl (fd, FS_IOC_SETFLAGS, &flags);
            }

            ::chmod (path.c_str(), 0755);

            if (fd >= 0)
                ::close (fd);
        }

        // Root isn't held back by mode 0555, so the lock is tested by trying to create a file.
        // Every failure to create counts as locked, even a missing folder.
        bool isLocked() const
        {
            const auto probe = path + "/.probe";
            const int created = ::open (probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

            if (created < 0)
                return true;

            ::close (created);
            ::unlink (probe.c_str());
            return false;
        }

    private:
        std::string path;
        int fd = -1;
        bool immutable = false;
    };

    // CR LF everywhere, no byte-order mark, no number with more than 15 decimals.
    inline void expectFileFormat (const juce::File& file)
    {
        juce::MemoryBlock data;
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE (file.loadFileAsData (data));
        const std::string text (static_cast<const char*> (data.getData()), data.getSize());

        EXPECT_NE (text.rfind ("\xef\xbb\xbf", 0), 0u) << "byte-order mark";

        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == '\n')
            {
                ASSERT_TRUE (i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
            }
        }

        EXPECT_FALSE (std::regex_search (text, std::regex ("[0-9]\\.[0-9]{16}"))) << text;
    }
} // namespace librarytest

class PresetLibraryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        env.set ("TONQUILL_PRESET_DIR", presetFolder().getFullPathName());
        env.set ("TONQUILL_SETTINGS_DIR", settingsFolder().getFullPathName());
        env.set ("XDG_DATA_HOME", (scratch / "data").getFullPathName());
        setCurrentDrawing ({ 0.5f, 30, false });
    }

    juce::File presetFolder() const { return scratch / "presets"; }
    juce::File settingsFolder() const { return scratch / "settings"; }
    juce::File settingsFile() const { return settingsFolder().getChildFile ("settings.json"); }

    juce::File writeFile (const juce::String& fileName, const juce::String& text)
    {
        presetFolder().createDirectory();
        auto file = presetFolder().getChildFile (fileName);
        // The null line ending keeps the text's own line breaks, and no byte-order mark is added.
        // EXPECT is used because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
        return file;
    }

    void writeSettings (const juce::String& text)
    {
        settingsFolder().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithText (text, false, false, nullptr));
    }

    juce::var settingsOnDisk() const { return juce::JSON::parse (settingsFile().loadFileAsString()); }

    // Declared before env, so it is destroyed after it.
    ScratchFolder scratch;
    ScopedEnvironment env;
};

