#include "presets/PresetExplorer.h"

#include "presets/PresetExplorerDetails.h"

namespace
{
bool isUserPreset (const PresetInfo* preset)
{
    return preset != nullptr && ! preset->factory;
}
} // namespace

void PresetExplorer::beginRename()
{
    const auto* preset = library.find (selectedId);

    if (! isUserPreset (preset))
        return;

    detailsMode = renaming;
    nameEditor.setText (preset->name, false);
    details->update();
    nameEditor.grabKeyboardFocus();
    nameEditor.selectAll();
}

void PresetExplorer::beginDelete()
{
    if (! isUserPreset (library.find (selectedId)))
        return;

    detailsMode = confirmingDelete;
    details->update();
}

void PresetExplorer::leaveDetailsMode()
{
    detailsMode = normal;
    details->update();
}

void PresetExplorer::toggleFavourite (const juce::String& id)
{
    // A copy: the caller's string may live in something this rebuilds.
    const auto chosen = id;
    library.setFavourite (chosen, ! library.favourites.contains (chosen));
    filtersChanged();
}

// The owner's callbacks refresh the library, so the id and name go to them as copies, and the
// panel is back in its normal mode whatever the outcome.

void PresetExplorer::confirmRename()
{
    const auto name = nameEditor.getText().trim();

    if (name.isEmpty() || ! onRename)
        return;

    const auto id = selectedId;
    const bool typing = nameEditor.hasKeyboardFocus (false);
    leaveDetailsMode();

    if (typing)
        grabKeyboardFocus();

    onRename (id, name);
}

void PresetExplorer::confirmDelete()
{
    const auto id = selectedId;
    leaveDetailsMode();

    if (onDelete)
        onDelete (id);
}
