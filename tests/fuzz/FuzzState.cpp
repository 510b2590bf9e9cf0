// libFuzzer target: any bytes as the state block a host hands back, restored by a processor's own
// setStateInformation, effect build included. What that processor then saves is a state a second
// processor restores to the same status, effect, source and knobs, and saves again to the same bytes.
#include "FuzzFiles.h"
#include "MessageThread.h"
#include "StateBlocks.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{

// Made at the first input, torn down at exit in order: the framework with its message loop on a
// thread of its own as the plug-in client runs it (it deletes the effects a restore replaces),
// then the folders.
struct Fixture
{
    // A processor made once while this is made: the framework's singletons it starts (the timer
    // thread among them) are then made before this, and outlive its shutdown of the framework.
    Fixture() { TonquillProcessor first; }

    FuzzFolders folders;
    juce::ScopedJuceInitialiser_GUI framework;
    processortest::MessageThread messageThread;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Fixture fixture;

    // Fresh processors: one that has played or failed an effect before keeps it.
    TonquillProcessor first;
    first.setStateInformation (data, (int) size);
    const auto block = stateblocks::saved (first);
    FUZZ_CHECK (block.getSize() <= StateXml::maxBytes && StateXml::read (block.getData(), block.getSize()) != nullptr);

    TonquillProcessor second;
    second.setStateInformation (block.getData(), (int) block.getSize());
    FUZZ_CHECK (second.status().state == first.status().state);
    FUZZ_CHECK (second.activeSource() == first.activeSource());
    FUZZ_CHECK (second.effectName() == first.effectName());
    FUZZ_CHECK (stateblocks::parameterValues (second) == stateblocks::parameterValues (first));
    FUZZ_CHECK (stateblocks::saved (second) == block);
    return 0;
}
