// Every factory preset builds and passes the safety test at the common sample rates.

#include "BuildPipeline.h"
#include "FactorySources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    using tonquill::test::catalogueIds;
    using tonquill::test::embeddedFile;

    struct Case
    {
        std::string id;
        double sampleRate;
    };

    // Pairs each id with three rates, so 49 entries give 147 tests.
    std::vector<Case> allCases()
    {
        std::vector<Case> cases;

        for (const auto& id : catalogueIds())
            for (double rate : { 44100.0, 48000.0, 96000.0 })
                cases.push_back ({ id, rate });

        return cases;
    }

    bool isCpuWarning (const std::string& warning)
    {
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        return warning.rfind ("The effect is CPU heavy", 0) == 0;
    }
}

TEST (FactoryPresets, TheCatalogueHasFortyNineEntries)
{
    // Has to change together with the catalogue.
    EXPECT_EQ (catalogueIds().size(), 49u);
}

class FactoryPreset : public testing::TestWithParam<Case>
{
};

TEST_P (FactoryPreset, BuildsAndPassesTheSafetyTest)
{
    const auto& c = GetParam();
    tonquill::BuildRequest request;
    request.source = embeddedFile (c.id + ".dsp");
    request.sampleRate = c.sampleRate;
    request.libraryDir = TONQUILL_FAUST_LIBRARY_DIR;
    request.checkCpu = false; // CPU load depends on the machine; the benchmarks watch it

    // Stops here when the name has no embedded source, so the failure names the preset instead of
    // showing up as a build error.
    ASSERT_FALSE (request.source.empty()) << c.id << ".dsp is not embedded";
    ASSERT_LE (request.source.size(), 4096u) << "factory sources stay small";

    const auto result = tonquill::buildEffect (request);
    ASSERT_TRUE (result.ok) << "stage " << result.stage << ": " << result.error;

    // A warning about CPU load is tolerated; any other fails the preset.
    for (const auto& warning : result.warnings)
        EXPECT_TRUE (isCpuWarning (warning)) << warning;

    ASSERT_NE (result.instance, nullptr);
    EXPECT_FALSE (result.instance->params.empty());
}

INSTANTIATE_TEST_SUITE_P (Catalogue, FactoryPreset, testing::ValuesIn (allCases()),
                          [] (const testing::TestParamInfo<Case>& info)
                          {
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names, so ids must keep to them. The cast to int avoids the
                              // decimal point that std::to_string writes for a double.
                              return info.param.id + "_" + std::to_string ((int) info.param.sampleRate);
                          });
