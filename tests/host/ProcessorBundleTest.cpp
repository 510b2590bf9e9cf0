// The processor as a host sees it in the built bundle: its nine parameters, and effects that go
// live while audio plays, checked sample by sample against the crossfade.

#include "ProcessorHostSupport.h"

using namespace tonquill::testhost;
using namespace processorhost;
using namespace Steinberg;

// Checks the plug-in's parameters as a host reads them, then its output once effects are restored
// into it. The audio tests create an instance, restore a state whose source is a constant gain,
// render noise and compare the result with expectedOutput, which works out the same fades
// independently. A restore must have taken hold by the next block, because the fade is expected
// from that block's first sample. Each test body makes its own module or instance, so no effect
// carries over between tests.
class ProcessorBundle : public testing::Test
{
protected:
    // The constructor runs before the test body, so the folder variables are set before that body
    // makes an instance. The work behind it is static and happens once per process.
    ProcessorBundle() { usePrivateFolders(); }
};

TEST_F (ProcessorBundle, NineParametersWithTheirIdsNamesDefaultsAndTexts)
{
    Module module;
    RawPlugin plugin (module);
    ASSERT_TRUE (plugin.isValid());

    const auto infos = plugin.parameters();
    // Fatal on a mismatch, because the code below reads indices 0 to 8 without checking them.
    ASSERT_EQ (infos.size(), 9u);

    for (int i = 0; i < 8; ++i)
    {
        const auto& info = infos[(size_t) i];
        SCOPED_TRACE (i);
        EXPECT_EQ (info.id, vst3IdFor ("knob" + juce::String (i + 1)));
        EXPECT_EQ (toString (info.title), "Macro " + juce::String (i + 1));
        EXPECT_EQ (toString (info.units), "");
        EXPECT_EQ (info.stepCount, 0);
        EXPECT_EQ (info.defaultNormalizedValue, 0.5);
        EXPECT_NE (info.flags & Vst::ParameterInfo::kCanAutomate, 0);
        EXPECT_EQ (info.flags & Vst::ParameterInfo::kIsBypass, 0);
        EXPECT_EQ (plugin.valueText (info.id, 0.5), "0.50");
        EXPECT_EQ (plugin.valueText (info.id, 0.0), "0.00");
        EXPECT_EQ (plugin.valueText (info.id, 1.0), "1.00");
    }

    const auto& bypass = infos[8];
    EXPECT_EQ (bypass.id, vst3IdFor ("bypass"));
    EXPECT_EQ (toString (bypass.title), "Bypass");
    EXPECT_EQ (bypass.defaultNormalizedValue, 0.0);
    EXPECT_EQ (bypass.stepCount, 1);
    EXPECT_NE (bypass.flags & Vst::ParameterInfo::kIsBypass, 0);
}

// With no effect a knob's text is its plain value; with one, the text is the value mapped into the
// control's range. Knob 1 gets Frequency, so 0 reads 20 and 1 reads 20000, while its name stays
// Macro 1.
TEST_F (ProcessorBundle, ValueTextsFollowTheLiveEffectsControls)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // The process line uses g before f, so the knob order expected below cannot come from the
    // order of use.
    restoreSource (*instance, "f = hslider(\"Frequency\", 1000, 20, 20000, 1) : si.smoo;\n"
                              "g = hslider(\"Mix\", 0.5, 0, 1, 0.01);\n"
                              "import(\"stdfaust.lib\");\n"
                              "process = par(i, 2, _ <: *(1 - g), fi.lowpass(2, f) * g :> _);");

    auto* first = findParameter (*instance, "knob1");
    auto* second = findParameter (*instance, "knob2");
    auto* third = findParameter (*instance, "knob3");
    ASSERT_TRUE (first != nullptr && second != nullptr && third != nullptr);

    // Faust orders the controls by label.
    EXPECT_EQ (first->getText (0.0f, 100), "20");
    EXPECT_EQ (first->getText (1.0f, 100), "20000");
    EXPECT_EQ (second->getText (0.5f, 100), "0.50");
    EXPECT_EQ (third->getText (0.25f, 100), "0.25") << "a knob without a control";
    EXPECT_EQ (first->getName (100), "Macro 1");
}

TEST_F (ProcessorBundle, EffectsSwapWhilePlayingWithTheExpectedCrossfade)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto instance = createInstance (rate, 512);
        ASSERT_NE (instance, nullptr);

        // A fade lasts 50 ms: 2205, 2400 and 4800 samples at the three rates. The restores are
        // planned three and four fades apart, so each fade ends before the next begins, as
        // expectedOutput assumes when it starts from a settled gain.
        const auto fade = (juce::int64) (0.05 * rate);
        const auto input = noise (2, (int) (12 * fade), (juce::int64) rate);

        // Three restores between blocks: an effect, another effect, then no effect.
        const std::vector<std::pair<juce::int64, juce::String>> plan {
            { 0, gainSource (0.5f) }, { 3 * fade, gainSource (0.25f) }, { 7 * fade, {} }
        };

        std::vector<Fade> fades;
        size_t next = 0;
        float gain = 1.0f;

        const auto output = render (*instance, input, blockSizeRamp (512), [&] (juce::int64 position, int)
        {
            // A block seldom starts exactly on a planned position, so the restore waits for the
            // first one at or after it, and the fade is recorded at the actual position.
            if (next < plan.size() && position >= plan[next].first)
            {
                restoreSource (*instance, plan[next].second);
                const auto to = plan[next].second.isEmpty() ? 1.0f : (plan[next].first == 0 ? 0.5f : 0.25f);
                // The gain reached last is where the next fade starts: 1 to 0.5, 0.5 to 0.25, 0.25
                // to 1. At 48000 Hz, 1200 samples into the first, t is 0.5 and an input of 0.8
                // should give 0.6.
                fades.push_back ({ position, gain, to });
                gain = to;
                ++next;
            }
        });

        // The expected output is built from the recorded fades, so a restore that never happened
        // would go unnoticed without this count.
        ASSERT_EQ (fades.size(), 3u);
        juce::String where;
        EXPECT_EQ (firstDifference (expectedOutput (input, fades, rate), output, 1.0e-6f, &where), -1) << where;
    }
}

TEST_F (ProcessorBundle, EveryBlockSizeFromOneTo4096WithAnEffect)
{
    struct Case
    {
        int prepared;
        std::vector<int> blocks;
    };

    // The last case sends blocks longer than the prepared one.
    const Case cases[] = { { 1, { 1 } }, { 64, blockSizeRamp (64) }, { 4096, blockSizeRamp (4096) },
                           { 512, { 512, 4096, 1, 1000, 513 } } };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& [prepared, blocks] : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, prepared for " + juce::String (prepared));
            auto instance = createInstance (rate, prepared);
            ASSERT_NE (instance, nullptr);
            restoreSource (*instance, gainSource (0.5f));

            // Even the shorter input, 6000 samples, outlasts the longest fade of 4800, so the
            // settled gain is compared too.
            const auto input = noise (2, prepared == 1 ? 6000 : 3 * 4096 + 77, prepared);
            const auto output = render (*instance, input, blocks);

            juce::String where;
            EXPECT_EQ (firstDifference (expectedOutput (input, { { 0, 1.0f, 0.5f } }, rate), output, 1.0e-6f, &where), -1)
                << where;
        }
    }
}
