/*
 * Gives tests a folder and environment changes that destructors undo. Setting and clearing a
 * variable both save its earlier value first, and the destructor writes the saved values back. The
 * PrintTo overloads make GoogleTest's failure messages show JUCE strings as text.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <unistd.h>
#include <map>
#include <string>

/** A temporary folder of its own (tests run in parallel processes), deleted
    with the object. */
struct ScratchFolder
{
    ScratchFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tonquill-test-XXXXXX").getFullPathName().toStdString();

        /* mkdtemp overwrites the X's in place, so pattern then holds the real path. */
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (pattern);
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File operator/ (const char* child) const { return folder.getChildFile (child); }

    juce::File folder;
};

/** Sets or clears environment variables and restores them afterwards. */
class ScopedEnvironment
{
public:
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved)
        {
            if (value.first)
                ::setenv (name.c_str(), value.second.c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }
    }

    void set (const std::string& name, const juce::String& value)
    {
        remember (name);
        ::setenv (name.c_str(), value.toRawUTF8(), 1);
    }

    void clear (const std::string& name)
    {
        remember (name);
        ::unsetenv (name.c_str());
    }

private:
    void remember (const std::string& name)
    {
        /* Only the value from before the first change counts: setting a variable twice must not
           save the first test value as the original. */
        if (saved.count (name) != 0)
            return;

        const char* value = std::getenv (name.c_str());
        /* The flag tells an unset variable from an empty one. The text is copied because a later
           setenv may invalidate the pointer. */
        saved[name] = { value != nullptr, value != nullptr ? value : "" };
    }

    std::map<std::string, std::pair<bool, std::string>> saved;
};

namespace juce
{
    /* Lives in namespace juce so that argument-dependent lookup finds it. */
    inline void PrintTo (const StringArray& strings, std::ostream* out)
    {
        *out << "[" << strings.joinIntoString (" | ") << "]";
    }

    inline void PrintTo (const String& text, std::ostream* out)
    {
        *out << "\"" << text << "\"";
    }
}
