#pragma once

// The plug-in window of a real processor on the desktop, driven through the framework's own
// input path (the window's peer), with the message loop run by the test.

#include "MessagePump.h"
#include "PluginEditor.h"
#include "PresetFolders.h"
#include "ScreenCapture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <optional>

namespace window
{
/** A clipboard the test reads and fills. */
class FakeClipboard : public Clipboard
{
public:
    void copy (const juce::String& text) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        content = { text, true };
        ++copies;
    }

    ClipboardText read (const std::function<bool()>& stop) override
    {
        // A held clipboard answers once let go, like an owner that is slow to hand the text over.
        while (held && ! stop())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        const std::lock_guard<std::mutex> hold (lock);
        ++reads;
        return content;
    }

    std::atomic<bool> held { false };

    void set (const juce::String& text, bool whole = true)
    {
        set (ClipboardText { text, whole });
    }

    void set (const ClipboardText& text)
    {
        const std::lock_guard<std::mutex> hold (lock);
        content = text;
    }

    juce::String text()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return content.text;
    }

    int copyCount()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return copies;
    }

private:
    std::mutex lock;
    ClipboardText content;
    int copies = 0;
    int reads = 0;
};

/** A reply from a chat holding one effect. */
inline juce::String replyWith (const juce::String& code)
{
    return "Here is your effect:\n\n```faust\n" + code + "\n```\n\nTurn Mix up for more of it.";
}

namespace effects
{
inline const char* const threeControls =
    "import(\"stdfaust.lib\");\n"
    "mix = hslider(\"Mix\", 0.5, 0, 1, 0.01);\n"
    "size = hslider(\"Size\", 20, 1, 100, 1);\n"
    "bright = checkbox(\"Bright\");\n"
    "process = par(i, 2, _ * (0.5 + mix * 0.4 + size * 0.001 - bright * 0.1));";
inline const char* const doesNotCompile = "process = undefinedThing;";
// Passes the safety test (its signals stay at 0.5) and blows up on input above 0.9.
inline const char* const blowsUpOnLoudInput = "process = par(i, 2, \\(x).(select2(abs(x) > 0.9, x, 2000.0)));";
} // namespace effects

/** A prepared processor in temporary preset and settings folders, whose window the test opens,
    drives and closes. The guide has been shown twice already unless asked for. */
class Session
{
public:
    explicit Session (bool guideAlreadySeen = true)
    {
        if (guideAlreadySeen)
        {
            PresetLibrary settings;
            settings.markHowItWorksShown();
            settings.markHowItWorksShown();
        }

        processor = std::make_unique<TonquillProcessor>();
        processor->prepareToPlay (48000.0, 512);
    }

    ~Session()
    {
        close();
        processor.reset();
        pumpMessagesFor (50);
    }

    /** The window as the host gets it, on the desktop at (x, y). */
    TonquillEditor& open (int x = 0, int y = 0)
    {
        editor.reset (dynamic_cast<TonquillEditor*> (processor->createEditor()));
        show (x, y);
        return *editor;
    }

    /** The window with the fake clipboard. */
    TonquillEditor& openWithFake (int x = 0, int y = 0)
    {
        auto owned = std::make_unique<FakeClipboard>();
        fake = owned.get();
        editor = std::make_unique<TonquillEditor> (*processor, std::move (owned));
        show (x, y);
        return *editor;
    }

    void close()
    {
        editor.reset();
        fake = nullptr;
    }

    /** Opens, waits for the opening to end and the first refreshes. */
    TonquillEditor& openSettled (bool withFake = true)
    {
        auto& e = withFake ? openWithFake() : open();
        pumpMessagesUntil ([&] { return ! e.isOpening(); }, 5000.0);
        return e;
    }

    /** Plays a block of the given level through the processor. */
    void play (float level, int blocks = 1)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, level * (i % 2 == 0 ? 1.0f : -1.0f));

            processor->processBlock (buffer, midi);
        }
    }

    PresetFolders folders;
    std::unique_ptr<TonquillProcessor> processor;
    std::unique_ptr<TonquillEditor> editor;
    FakeClipboard* fake = nullptr;

private:
    void show (int x, int y)
    {
        editor->setTopLeftPosition (x, y);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }
};

//==============================================================================
// Input through the window's peer, as the platform delivers it.

/** The first component in the window (depth first) whose title or name is text. */
inline juce::Component* find (juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren())
    {
        if (child->getTitle() == text || child->getName() == text
            || (dynamic_cast<juce::Button*> (child) != nullptr && dynamic_cast<juce::Button*> (child)->getButtonText() == text))
            return child;

        if (auto* found = find (*child, text))
            return found;
    }

    return nullptr;
}

/** The keyboard focus of the display on the window, as after a click into it (without a window
    manager nothing else moves it there, and making the OpenGL window can take it away). */
inline void focus (juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return;

    // The framework hands the focus to a component once the display's focus event arrives.
    auto& window = peer->getComponent();
    const auto focused = [&] { return peer->isFocused() && window.hasKeyboardFocus (true); };
    const auto active = [] { return juce::Process::isForegroundProcess(); };

    if (focused() && active())
        return;

    // Menus close at once while the process isn't the active one, which only a focus event makes
    // it: when the window holds the focus already, it is moved away and back to bring one.
    focusWindow (peer->getNativeHandle(), ! active());

    if (! pumpMessagesUntil (focused, 200.0))
        window.grabKeyboardFocus();

    pumpMessagesUntil (active, 2000.0);
    pumpMessagesFor (10);
}

inline void mouse (juce::Component& target, juce::Point<int> local, bool down)
{
    auto* peer = target.getPeer();
    jassert (peer != nullptr);
    const auto position = peer->getComponent().getLocalPoint (&target, local).toFloat();
    const auto modifiers = down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

/** A click in the middle of a component (or at a local point). */
inline void click (juce::Component& target, std::optional<juce::Point<int>> at = std::nullopt)
{
    const auto local = at.value_or (target.getLocalBounds().getCentre());
    focus (target);
    // Menus also look at where the display's pointer is: keep it with the click.
    movePointer (target.localPointToGlobal (local));
    pumpMessagesFor (10);
    mouse (target, local, false);
    mouse (target, local, true);
    mouse (target, local, false);
    pumpMessagesFor (20);
}

/** A key press delivered to the focused component. */
inline void press (juce::Component& window, const juce::KeyPress& key)
{
    focus (window);
    window.getPeer()->handleKeyPress (key);
    pumpMessagesFor (5);
}

/** Types text into the focused component, Return for line breaks. */
inline void type (juce::Component& window, const juce::String& text)
{
    focus (window);

    for (auto c : text)
    {
        if (c == '\n')
            window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        else
            window.getPeer()->handleKeyPress (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
    }

    pumpMessagesFor (20);
}

inline const juce::KeyPress ctrlReturn { juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0 };
} // namespace window
