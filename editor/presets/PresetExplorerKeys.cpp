/*
 * Routes key presses for the whole explorer. Those from the name box go to handleNameKey() and the
 * rest to handleKey(), so Return renames in the one case and loads in the other. A false result
 * leaves the key for other components to handle.
 */
#include "presets/PresetExplorer.h"

#include "presets/PresetExplorerDetails.h"

// Keys compare by code alone, whatever modifiers are held.

bool PresetExplorer::keyPressed (const juce::KeyPress& key)
{
    return handleKey (key);
}

bool PresetExplorer::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    if (origin == &nameEditor)
        return handleNameKey (key);

    return handleKey (key);
}

bool PresetExplorer::handleNameKey (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::returnKey)
    {
        confirmRename();
        return true;
    }

    if (code == juce::KeyPress::escapeKey)
    {
        // The focus returns to the explorer so that the arrows, Return and Esc reach handleKey()
        // again.
        leaveDetailsMode();
        grabKeyboardFocus();
        return true;
    }

    return false;
}

bool PresetExplorer::handleKey (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();

    // Esc backs out one layer per press: first a rename or delete in progress, then the unsaved
    // question, then the explorer itself. With the first two both open, closing takes three
    // presses.
    if (code == juce::KeyPress::escapeKey)
    {
        if (detailsMode != normal)
        {
            leaveDetailsMode();
        }
        else if (askUnsaved)
        {
            askUnsaved = false;
            updateFooter();
        }
        else if (onClose)
        {
            onClose();
        }

        return true;
    }

    if (code == juce::KeyPress::downKey || code == juce::KeyPress::upKey)
    {
        moveSelection (code == juce::KeyPress::downKey ? 1 : -1);
        return true;
    }

    if (code == juce::KeyPress::returnKey && selectedId.isNotEmpty())
    {
        requestLoad();
        return true;
    }

    return false;
}
