// An effect instance driven as the audio thread drives it, on both back ends:
// the real-time build checks that controls, host inputs and processing neither
// lock nor allocate.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tonquill;

TEST (EffectInstanceOnTheAudioThread, ControlsHostInputsAndProcessing)
{
    // Tempo and beat feed the filter's cutoff, so host values reach the sound: at most 2000 + 200
    // + 300 + 48 = 2548 Hz. Feedback stops at 0.95, below one, so the echoes die away and the
    // output stays finite.
    const auto source = test::withStdfaust (
        "time = hslider(\"time [unit:ms]\", 250, 1, 1000, 1) * ma.SR / 1000;\n"
        "feedback = hslider(\"feedback\", 0.4, 0, 0.95, 0.01);\n"
        "mode = nentry(\"mode [style:menu{'a':0;'b':1;'c':2}]\", 0, 0, 2, 1);\n"
        "bypass = checkbox(\"bypass\");\n"
        "tempo = hslider(\"tempo [tql:bpm]\", 120, 20, 300, 0);\n"
        "beat = hslider(\"beat [tql:beat]\", 0, 0, 48, 0);\n"
        "echo = + ~ (de.fdelay(48000, time) * feedback) : fi.lowpass(2, 2000 + 100 * mode + tempo + beat);\n"
        "process = par(i, 2, echo * (1 - bypass));");

    for (const auto backend : test::bothBackends())
    {
        auto built = test::build (source, backend);
        ASSERT_TRUE (built) << backendName (backend) << ": " << built.error;
        auto& instance = *built.instance;

        constexpr int blockSize = 256;
        std::vector<float> left (blockSize, 0.25f), right (blockSize, -0.25f), outLeft (blockSize), outRight (blockSize);
        float* inputs[2] = { left.data(), right.data() };
        float* outputs[2] = { outLeft.data(), outRight.data() };

        HostState host;
        host.playing = true;
        for (int block = 0; block < 200; ++block)
        {
            // Each control steps through 0 to 1 in ninths, shifted by its index: control 2 in
            // block 3 gets 5 / 9.
            for (size_t i = 0; i < instance.params.size(); ++i)
                instance.setNormalised (i, static_cast<float> ((block + i) % 10) / 9.0f);
            instance.setHost (host);
            // Blocks 0 and 100 pass 1, blocks 50 and 150 pass 0.
            if (block % 50 == 0)
                instance.setHostExtremes (block % 100 == 0 ? 1.0f : 0.0f);
            instance.process (inputs, outputs, blockSize);
            // Moves the host on by 256 / 48000 s, about 5.3 ms a block and just over a second in
            // all.
            host = host.advancedBy (blockSize, 48000.0);
        }
        // A NaN or infinity caught in the feedback loop would keep going round, so the last sample
        // also tells about earlier blocks.
        EXPECT_TRUE (std::isfinite (outLeft.back())) << backendName (backend);
    }
}
