/*
 * Sets up a preset explorer for tests and turns its callbacks into lines of text, so that a test
 * can act on the explorer and then compare the log. The example files are written before the
 * library is constructed, and the library before the explorer that refers to it. Tests call open
 * to start the explorer with a chosen current preset.
 */
#pragma once

#include "kit/DiscLookAndFeel.h"
#include "PresetFolders.h"
#include "presets/PresetExplorer.h"
#include "presets/PresetExplorerDetails.h"
#include "presets/PresetExplorerLists.h"

#include <gtest/gtest.h>

/** An explorer over the factory catalogue and the example user presets on temporary folders,
    with every callback written to a log. */
class ExplorerFixture : public testing::Test
{
protected:
    /* These ids are "user:" plus the file names that writeExamples uses, so the two must change
       together. */
    static inline const juce::String night = "user:Night Drive.tonquill";
    static inline const juce::String basement = "user:Basement Kit.tonquill";
    static inline const juce::String scratchPreset = "user:Scratch.tonquill";

    ExplorerFixture()
    {
        folders.writeExamples();

        library = std::make_unique<PresetLibrary>();
        explorer = std::make_unique<PresetExplorer> (*library);
        explorer->setLookAndFeel (&lookAndFeel);
        explorer->setSize (1000, 640);

        explorer->onAudition = [this] (const juce::String& id) { log.add ("audition " + id); };
        /* The mode is logged as its number, so reordering LoadMode changes the expected text. */
        explorer->onLoad = [this] (PresetExplorer::LoadMode mode) { log.add ("load " + juce::String ((int) mode)); };
        explorer->onClose = [this] { log.add ("close"); };
        explorer->onRename = [this] (const juce::String& id, const juce::String& name) { log.add ("rename " + id + " " + name); };
        explorer->onDelete = [this] (const juce::String& id) { log.add ("delete " + id); };
    }

    ~ExplorerFixture() override
    {
        /* Detaches the look while both objects still exist. */
        explorer->setLookAndFeel (nullptr);
    }

    /** Opens over a live preset (or none). */
    void open (const juce::String& currentId = {}, const juce::String& currentName = "No effect yet")
    {
        PresetExplorer::Start start;
        start.currentId = currentId;
        start.currentName = currentName;
        /* With the default arguments the id is empty, so the explorer starts without an effect. */
        start.hasEffect = currentId.isNotEmpty();
        explorer->open (start);
    }

    PresetExplorer::PresetList& list() { return *explorer->presetList; }
    PresetExplorer::Details& details() { return *explorer->details; }

    static juce::StringArray strings (std::initializer_list<juce::String> items)
    {
        juce::StringArray array;

        for (const auto& item : items)
            array.add (item);

        return array;
    }

    /** A mouse event at p in c, as the c's own handlers receive it. */
    static juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p, int clicks = 1)
    {
        /* The press and the event share one position and time, and the drag flag is false, so
           handlers see a click that has not moved. */
        const auto now = juce::Time::getCurrentTime();
        const auto at = p.toFloat();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, now, at, now, clicks, false };
    }

    /** The middle of a preset's row, at x. */
    juce::Point<int> rowPoint (const juce::String& id, int x = 200)
    {
        const auto* item = list().itemFor (id);
        EXPECT_NE (item, nullptr) << id;
        /* A row at y 40 with height 24 gives 52. A missing preset records a test failure and gives
           y -1 instead of dereferencing null. */
        return { x, item != nullptr ? item->y + item->height / 2 : -1 };
    }

    /* Members are destroyed in reverse order, so the explorer goes before the library and look it
       uses, and the temporary folders go last. */
    PresetFolders folders;
    DiscLookAndFeel lookAndFeel;
    std::unique_ptr<PresetLibrary> library;
    std::unique_ptr<PresetExplorer> explorer;
    juce::StringArray log;
};
