// The parameter and program scans a host makes, whatever parameters the plug-in has.

#include "TestHost.h"

#include <gtest/gtest.h>

#include <set>

using namespace tonquill::testhost;
using namespace Steinberg;

// Walks the controller's parameters as a host does on loading, checking what hosts depend on:
// unique ids, titles, normalized values within 0 to 1, and a text for whatever value they ask
// about.
TEST (Parameters, ScanGivesIdsNamesAndValueTexts)
{
    Module module;
    RawPlugin plugin (module);
    ASSERT_TRUE (plugin.isValid());

    const auto infos = plugin.parameters();
    ASSERT_EQ ((int) infos.size(), plugin.controller->getParameterCount());

    std::set<Vst::ParamID> ids;
    int bypassCount = 0;

    for (const auto& info : infos)
    {
        const auto title = toString (info.title);
        SCOPED_TRACE (title + " (" + juce::String (info.id) + ")");

        EXPECT_NE (info.id, Vst::kNoParamId);
        // insert gives false in second when the id is already in the set. Hosts store automation
        // by id, so two parameters sharing one could not be told apart.
        EXPECT_TRUE (ids.insert (info.id).second) << "duplicate id";
        EXPECT_FALSE (title.isEmpty());
        // A step count of 0 means a continuous parameter; n steps give n + 1 states, so 1 is a
        // two-state switch.
        EXPECT_GE (info.stepCount, 0);
        EXPECT_GE (info.defaultNormalizedValue, 0.0);
        EXPECT_LE (info.defaultNormalizedValue, 1.0);

        const auto current = plugin.controller->getParamNormalized (info.id);
        EXPECT_GE (current, 0.0);
        EXPECT_LE (current, 1.0);

        // A read-only parameter cannot be automated.
        if ((info.flags & Vst::ParameterInfo::kIsReadOnly) != 0)
            EXPECT_EQ (info.flags & Vst::ParameterInfo::kCanAutomate, 0);

        if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
        {
            ++bypassCount;
            EXPECT_EQ (info.stepCount, 1) << "a bypass is a switch";
        }

        // Takes both ends, the default and the middle. For a switch, 0.5 lies between its two
        // states and must still give a text.
        for (const auto value : { 0.0, info.defaultNormalizedValue, 0.5, 1.0 })
            EXPECT_FALSE (plugin.valueText (info.id, value).isEmpty()) << "no text for " << value;
    }

    // An effect has exactly one bypass, which hosts use as their bypass switch.
    EXPECT_EQ (bypassCount, 1);
}

// Compares a directly driven plug-in with a separate instance hosted by JUCE. Neither has had a
// parameter changed here, so their current values can be compared as well as their defaults.
TEST (Parameters, HostSeesTheSameParameters)
{
    Module module;
    RawPlugin plugin (module);
    ASSERT_TRUE (plugin.isValid());
    const auto infos = plugin.parameters();

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    // Equal counts here, together with finding each id below, show that the host neither drops nor
    // adds a parameter.
    ASSERT_EQ (instance->getParameters().size(), (int) infos.size());
    EXPECT_NE (instance->getBypassParameter(), nullptr);

    for (const auto& info : infos)
    {
        SCOPED_TRACE (info.id);
        auto* parameter = findParameter (*instance, info.id);
        ASSERT_NE (parameter, nullptr);

        // The limit of 1024 characters is far above what a VST3 title can hold (128 UTF-16 units),
        // so no shortening hides a difference.
        EXPECT_EQ (parameter->getName (1024), toString (info.title));
        // JUCE holds parameter values as float and VST3 as double, so the double is narrowed
        // before comparing.
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), (float) info.defaultNormalizedValue);
        EXPECT_FLOAT_EQ (parameter->getValue(), (float) plugin.controller->getParamNormalized (info.id));
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 1024), plugin.valueText (info.id, info.defaultNormalizedValue));
        EXPECT_EQ (parameter->isAutomatable(), (info.flags & Vst::ParameterInfo::kCanAutomate) != 0);
    }
}

// Checks program lists through the VST3 unit interface and then through JUCE's program calls. A
// plug-in may have no program lists at all; what it does list must be named.
TEST (Programs, EveryProgramHasAName)
{
    Module module;
    RawPlugin plugin (module);
    ASSERT_TRUE (plugin.isValid());

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // Both halves may answer for programs: the controller and, in JUCE's client, the component.
    const std::pair<const char*, Ptr<Vst::IUnitInfo>> sources[] = {
        { "controller", FUnknownPtr<Vst::IUnitInfo> (plugin.controller) },
        { "component", query<Vst::IUnitInfo> (*instance) },
    };

    for (const auto& [where, units] : sources)
    {
        SCOPED_TRACE (where);

        // The interface is optional, so a half that doesn't offer it is skipped and not counted as
        // a failure.
        if (units == nullptr)
            continue;

        // The root unit is there.
        ASSERT_GE (units->getUnitCount(), 1);
        Vst::UnitInfo root {};
        ASSERT_EQ (units->getUnitInfo (0, root), kResultOk);
        EXPECT_EQ (root.id, Vst::kRootUnitId);

        // Lists are fetched by index, but their programs are looked up by info.id, which need not
        // equal that index.
        for (int32 list = 0; list < units->getProgramListCount(); ++list)
        {
            Vst::ProgramListInfo info {};
            ASSERT_EQ (units->getProgramListInfo (list, info), kResultOk);
            EXPECT_FALSE (toString (info.name).isEmpty()) << "list " << list;
            EXPECT_GE (info.programCount, 1);

            for (int32 program = 0; program < info.programCount; ++program)
            {
                Vst::String128 name {};
                ASSERT_EQ (units->getProgramName (info.id, program, name), kResultOk);
                EXPECT_FALSE (toString (name).isEmpty()) << "list " << list << ", program " << program;
            }
        }
    }

    for (int i = 0; i < instance->getNumPrograms(); ++i)
        EXPECT_FALSE (instance->getProgramName (i).isEmpty()) << i;
}

// Plays noise while parameters jump at random, and expects the output to match the input exactly.
TEST (Parameters, ChangesWhilePlaying)
{
    // Without an effect, no parameter value (bypass included) may change the audio.
    auto instance = createInstance (44100.0, 128);
    ASSERT_NE (instance, nullptr);
    const auto& parameters = instance->getParameters();
    // Needed before the callback below: nextInt must be given a range above zero, so an empty list
    // has to stop the test here.
    ASSERT_FALSE (parameters.isEmpty());

    // A fixed seed repeats the same changes on each run, so a failure can be reproduced.
    juce::Random random (99);
    const auto input = noise (2, 44100);
    // One second of audio at 44100 Hz, in uneven blocks no larger than the prepared 128, so
    // changes fall at irregular places in the signal.
    const auto output = render (*instance, input, { 128, 5, 64 }, [&] (juce::int64, int)
    {
        // Three picks may hit the same parameter more than once; the later value then replaces the
        // earlier. nextFloat stays from 0 up to but not including 1, within the normalized range.
        for (int i = 0; i < 3; ++i)
            parameters[random.nextInt (parameters.size())]->setValue (random.nextFloat());
    });

    juce::String where;
    EXPECT_EQ (firstDifference (input, output, 0.0f, &where), -1) << where;
}
