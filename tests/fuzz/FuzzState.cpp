// libFuzzer target: any bytes as the state block a host hands back, restored by a processor's own
// setStateInformation, effect build included. What that processor then saves is a state a second
// processor restores to the same effect, source and knobs, and saves again to the same bytes.
#include "FuzzFiles.h"
#include "MessageThread.h"
#include "StateBlocks.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{

// Made at the first input, torn down at exit in order: processors, the framework with its message
// loop on a thread of its own as the plug-in client runs it (it deletes the effects a restore
// replaces), folders.
struct Fixture
{
    FuzzFolders folders;
    juce::ScopedJuceInitialiser_GUI framework;
    processortest::MessageThread messageThread;
    std::unique_ptr<TonquillProcessor> first = std::make_unique<TonquillProcessor>();
    std::unique_ptr<TonquillProcessor> second = std::make_unique<TonquillProcessor>();
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Fixture fixture;
    auto& first = fixture.first;
    auto& second = fixture.second;

    first->setStateInformation (data, (int) size);
    const auto block = stateblocks::saved (*first);
    FUZZ_CHECK (block.getSize() <= StateXml::maxBytes && StateXml::read (block.getData(), block.getSize()) != nullptr);

    second->setStateInformation (block.getData(), (int) block.getSize());
    FUZZ_CHECK (second->activeSource() == first->activeSource());
    FUZZ_CHECK (second->status().state == first->status().state);
    FUZZ_CHECK (second->effectName() == first->effectName());
    FUZZ_CHECK (stateblocks::parameterValues (*second) == stateblocks::parameterValues (*first));
    FUZZ_CHECK (stateblocks::saved (*second) == block);
    return 0;
}
