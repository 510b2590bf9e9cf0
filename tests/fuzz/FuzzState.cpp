// libFuzzer target: any bytes as the state block a host hands back, restored by a processor's own
// setStateInformation, effect build included. What that processor then saves is a state a second
// processor restores to the same effect, source and knobs, and saves again to the same bytes.
#include "FuzzFiles.h"
#include "PluginProcessor.h"
#include "StateXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{

// The framework, and its message loop on a thread of its own as the plug-in client runs it, which
// deletes the effects a restore replaces.
class Framework : private juce::Thread
{
public:
    Framework() : juce::Thread ("fuzz message thread")
    {
        startThread();

        while (! ready)
            juce::Thread::sleep (1);
    }

    ~Framework() override
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();
        stopThread (-1);
    }

private:
    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        ready = true;
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    juce::ScopedJuceInitialiser_GUI initialiser;
    std::atomic<bool> ready { false };
};

// Made at the first input, torn down at exit in order: processors, framework, folders.
struct Fixture
{
    FuzzFolders folders;
    Framework framework;
    std::unique_ptr<TonquillProcessor> first = std::make_unique<TonquillProcessor>();
    std::unique_ptr<TonquillProcessor> second = std::make_unique<TonquillProcessor>();
};

juce::MemoryBlock saved (TonquillProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

std::vector<float> parameterValues (TonquillProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Fixture fixture;
    auto& first = fixture.first;
    auto& second = fixture.second;

    first->setStateInformation (data, (int) size);
    const auto block = saved (*first);
    FUZZ_CHECK (block.getSize() <= StateXml::maxBytes && StateXml::read (block.getData(), block.getSize()) != nullptr);

    second->setStateInformation (block.getData(), (int) block.getSize());
    FUZZ_CHECK (second->activeSource() == first->activeSource());
    FUZZ_CHECK (second->status().state == first->status().state);
    FUZZ_CHECK (second->effectName() == first->effectName());
    FUZZ_CHECK (parameterValues (*second) == parameterValues (*first));
    FUZZ_CHECK (saved (*second) == block);
    return 0;
}
