#pragma once

// What the processor's host tests share: private folders for the plug-in, effects to restore, and
// the output expected while the live engine crossfades from one gain to another.

#include "TestHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace processorhost
{

// The plug-in writes its Faust libraries and reads presets and settings; keep them out of $HOME.
// Must run before the first instance of the process is made.
inline void usePrivateFolders()
{
    // mkdtemp: test processes run side by side and must not share or delete each other's folder.
    struct PrivateFolder
    {
        PrivateFolder()
        {
            auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("tonquill-host-test-XXXXXX").getFullPathName().toStdString();
            if (::mkdtemp (pattern.data()) != nullptr)
                path = pattern;
        }

        ~PrivateFolder()
        {
            std::error_code ignored;
            if (! path.empty())
                std::filesystem::remove_all (path, ignored);
        }

        std::string path;
    };

    static const PrivateFolder folder;
    static const bool ready = []
    {
        const juce::File f (folder.path);

        for (auto* name : { "config", "presets", "settings" })
            f.getChildFile (name).createDirectory();

        ::setenv ("XDG_CONFIG_HOME", f.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("TONQUILL_PRESET_DIR", f.getChildFile ("presets").getFullPathName().toRawUTF8(), 1);
        ::setenv ("TONQUILL_SETTINGS_DIR", f.getChildFile ("settings").getFullPathName().toRawUTF8(), 1);
        return true;
    }();

    juce::ignoreUnused (ready);
}

// Effects that multiply both channels by a constant.
inline juce::String gainSource (float gain)
{
    return "process = *(" + juce::String (gain) + "), *(" + juce::String (gain) + ");";
}

// Gives the instance a saved state holding this source (none clears the effect), with the knobs
// of its current state.
inline void restoreSource (juce::AudioPluginInstance& instance, const juce::String& source)
{
    auto xml = tonquill::testhost::pluginStateXml (instance);
    EXPECT_NE (xml, nullptr);

    if (xml == nullptr)
        return;

    if (source.isEmpty())
        xml->removeAttribute ("source");
    else
        xml->setAttribute ("source", source);

    xml->setAttribute ("effectName", "Test");
    tonquill::testhost::setPluginStateXml (instance, *xml);
}

// One change of gain: from the sample `start` on, the output fades linearly from `from` to `to`
// over `length` samples, the first of them still wholly `from` (1 is the dry signal).
struct Fade
{
    juce::int64 start;
    float from, to;
};

// The output the live engine gives for the input through a series of fades (sorted by start).
inline juce::AudioBuffer<float> expectedOutput (const juce::AudioBuffer<float>& input, const std::vector<Fade>& fades,
                                                double sampleRate)
{
    const auto length = juce::jmax (1, (int) (0.05 * sampleRate));
    juce::AudioBuffer<float> expected (input.getNumChannels(), input.getNumSamples());

    for (int c = 0; c < input.getNumChannels(); ++c)
    {
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto x = input.getSample (c, i);
            auto y = x;

            for (const auto& fade : fades)
            {
                if (i < fade.start)
                    break;

                const auto t = juce::jmin ((float) (i - fade.start) / (float) length, 1.0f);
                const auto from = x * fade.from;
                y = from + (x * fade.to - from) * t;
            }

            expected.setSample (c, i, y);
        }
    }

    return expected;
}

} // namespace processorhost
