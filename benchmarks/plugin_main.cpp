// The processor's restore and the preset library's scans, in private folders.

#include "PluginBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    const tonquill::bench::PrivateFolders folders;
    const juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
