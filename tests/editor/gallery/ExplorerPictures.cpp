// The preset explorer over a small library: a selection, an empty search, renaming and
// confirming a delete.

#include "Gallery.h"
#include "PresetFolders.h"

#include "presets/PresetExplorer.h"

namespace
{
// The example user presets beside the factory catalogue, with Tape Echo a favourite.
struct ExplorerSheet
{
    // The example files are on disk before the library is constructed, and the favourite is set
    // before the explorer is, so both find their data whenever they first read it. The explorer is
    // opened last, after it has been sized on the sheet.
    ExplorerSheet()
    {
        folders.writeExamples();

        library = std::make_unique<PresetLibrary>();
        library->setFavourite ("factory:tape_echo", true);
        explorer = std::make_unique<PresetExplorer> (*library);
        sheet.place (*explorer, { 0, 0, 1000, 640 });

        PresetExplorer::Start start;
        start.currentId = "user:Night Drive.tonquill";
        start.currentName = "Night Drive";
        start.hasEffect = true;
        explorer->open (start);
    }

    juce::Image render() { return sheet.render(); }

    // Members are destroyed in reverse order: the explorer goes first, while the sheet it sits on
    // and the library it refers to still exist, and the folders go last.
    PresetFolders folders;
    std::unique_ptr<PresetLibrary> library;
    gallery::Sheet sheet { 1000, 640 };
    std::unique_ptr<PresetExplorer> explorer;
};

// A check reads finished pixels, so translucent layers are blended here in paint order. Both
// callers pass the background at 0.97 alpha as the lower layer, which over the same background
// changes nothing; c then decides the result.
juce::Colour over (const Theme& t, juce::Colour under, juce::Colour c)
{
    return t.background.overlaidWith (under).overlaidWith (c);
}

// The selection bar at the left edge of the first listed row, under the "My presets" header.
gallery::Probe selectionBar()
{
    // At two pixels per point, (219.5, 155) becomes pixel (439, 310). The half point aims at the
    // inside of a narrow bar.
    return gallery::sheetProbe (219.5f, 100.0f + 30.0f + 25.0f, [] (const Theme& t) { return t.accent; });
}

const gallery::Register selection (
    "explorer-selection",
    []
    {
        ExplorerSheet s;
        s.explorer->setPlaying ("user:Night Drive.tonquill", false);
        s.explorer->select ("user:Night Drive.tonquill", false);
        return s.render();
    },
    { selectionBar(), gallery::sheetProbe (4, 4, [] (const Theme& t) { return t.background; }) });

const gallery::Register emptySearch (
    "explorer-empty-search",
    []
    {
        ExplorerSheet s;
        s.explorer->setUse ("Drums");
        s.explorer->setSearch ("kazoo orchestra");
        return s.render();
    },
    { gallery::sheetProbe (230, 240, [] (const Theme& t)
                           { return over (t, t.background.withAlpha (0.97f), t.panel.withAlpha (t.dark ? 0.9f : 1.0f)); }) });

const gallery::Register renaming (
    "explorer-rename",
    []
    {
        ExplorerSheet s;
        s.explorer->select ("user:Basement Kit.tonquill", false);
        s.explorer->beginRename();
        // Apart from the extra spaces, this is the name of the preset the explorer was opened
        // with, typed while a different preset is being renamed.
        s.explorer->nameEditor.setText ("Night   Drive", false);
        return s.render();
    },
    { gallery::sheetProbe (630 + 30, 62 + 60, [] (const Theme& t) { return over (t, t.background.withAlpha (0.97f), t.panel.withAlpha (1.0f)); }) });

// The row selected here is the one in the selection picture, so the accent bar is expected at the
// same pixel while the delete is being asked about.
const gallery::Register deleting (
    "explorer-delete",
    []
    {
        ExplorerSheet s;
        s.explorer->select ("user:Night Drive.tonquill", true);
        s.explorer->beginDelete();
        return s.render();
    },
    { selectionBar() });
} // namespace
