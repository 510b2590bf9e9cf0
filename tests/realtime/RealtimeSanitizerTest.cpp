// Shows that this build really checks audio-thread code: a marked function
// that allocates must end the process.

#include "LiveEngine.h"
#include "RealtimeSafe.h"

#include <gtest/gtest.h>

#if defined(__has_feature)
 #if __has_feature(realtime_sanitizer)
  // Without the sanitizer nothing would stop the allocations, so the tests below are built only
  // where it is on.
  #define TONQUILL_TEST_REALTIME 1
 #endif
#endif

#ifdef TONQUILL_TEST_REALTIME

#include <faust/dsp/dsp.h>

#include <cstdlib>

namespace
{
// A store to a volatile pointer has to happen, which keeps the compiler from dropping an
// allocation whose result is otherwise unused.
void* volatile sink = nullptr;

// A stereo dsp that allocates in compute, as no effect may.
class AllocatingDsp : public dsp
{
public:
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    void buildUserInterface (UI*) override {}
    int getSampleRate() override { return rate; }
    void init (int sampleRate) override { instanceInit (sampleRate); }
    void instanceInit (int sampleRate) override { rate = sampleRate; }
    void instanceConstants (int sampleRate) override { rate = sampleRate; }
    void instanceResetUserInterface() override {}
    void instanceClear() override {}
    dsp* clone() override { return new AllocatingDsp(); }
    void metadata (Meta*) override {}

    // Apart from the allocation this is a plain pass-through, so nothing else in it gives the
    // sanitizer a reason to stop.
    void compute (int count, FAUSTFLOAT** inputs, FAUSTFLOAT** outputs) override
    {
        sink = std::malloc ((size_t) count);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < count; ++i)
                outputs[c][i] = inputs[c][i];
    }

private:
    int rate = 48000;
};

// The mark is on this declaration; the definition below does not repeat it.
void allocatesOnTheAudioThread (size_t bytes) TONQUILL_NONBLOCKING;

void allocatesOnTheAudioThread (size_t bytes)
{
    sink = std::malloc (bytes);
}
} // namespace

TEST (RealtimeSanitizer, CatchesAnAllocationInAMarkedFunction)
{
    // The threadsafe style starts the test program anew for the child process instead of going on
    // from a bare fork.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (allocatesOnTheAudioThread (64), testing::ExitedWithCode (43),
                 "RealtimeSanitizer: unsafe-library-call");
}

// The live engine's entry point is checked, effect code included.
TEST (RealtimeSanitizer, CatchesAnEffectThatAllocatesInsideTheLiveEngine)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // EXPECT_EXIT runs this in a child process, so the exit at its end does not stop the other
    // tests. If the allocation goes unnoticed, the child leaves with 0 instead of 43 and the test
    // fails.
    auto run = []
    {
        tonquill::LiveEngine engine;
        engine.submit (std::make_unique<tonquill::EffectInstance> (nullptr, new AllocatingDsp()));
        engine.prepare (48000.0, 64);

        float left[64] {}, right[64] {};
        float* channels[] = { left, right };
        engine.process (channels, 2, 64, {}, false, {});
        std::exit (0);
    };

    EXPECT_EXIT (run(), testing::ExitedWithCode (43), "RealtimeSanitizer: unsafe-library-call");
}

#endif
