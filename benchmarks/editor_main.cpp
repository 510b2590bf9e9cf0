/*
 * Runs the registered benchmarks while JUCE is up; an unrecognised argument makes it return 1
 * without running any of them.
 */
#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

// Components and fonts need the framework started.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
