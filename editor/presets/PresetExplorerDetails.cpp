/*
 * Shows the selected preset and the controls for renaming, deleting and marking it as a favourite.
 * It keeps no copy of the preset: each method that needs it looks it up by the owner's selectedId,
 * so a lost selection simply yields nothing. The owner calls update after changing the selection
 * or detailsMode; that sets which controls are visible and then places them from the positions
 * layout works out.
 */
#include "presets/PresetExplorerDetails.h"

#include "kit/EditorText.h"
#include "looks/Theme.h"
#include "presets/PresetExplorerText.h"

PresetExplorer::Details::Details (PresetExplorer& explorer)
    : owner (explorer)
{
    renameButton.getProperties().set ("primary", true);
    deleteButton.getProperties().set ("danger", true);

    // Added hidden, as update decides what shows. The name box belongs to the owner but is a child
    // of this panel, so its bounds are in this panel's coordinates.
    for (auto* control : std::initializer_list<juce::Component*> { &favouriteButton, &renameLink, &deleteLink, &cancelEditButton,
                                                                   &renameButton, &deleteButton, &owner.nameEditor })
        addChildComponent (control);

    favouriteButton.onClick = [this]
    {
        // Looked up at the click, so a selection the library has lost does nothing.
        if (const auto* preset = owner.library.find (owner.selectedId))
            owner.toggleFavourite (preset->id);
    };

    renameLink.onClick = [this] { owner.beginRename(); };
    deleteLink.onClick = [this] { owner.beginDelete(); };
    cancelEditButton.onClick = [this] { owner.leaveDetailsMode(); };
    renameButton.onClick = [this] { owner.confirmRename(); };
    deleteButton.onClick = [this] { owner.confirmDelete(); };

    owner.nameEditor.onTextChange = [this] { repaint(); };
}

void PresetExplorer::Details::update()
{
    const auto* preset = owner.library.find (owner.selectedId);
    const auto mode = owner.detailsMode;
    // Factory presets can only be marked as favourites; the edit controls below all depend on
    // this, whatever the mode is.
    const bool own = preset != nullptr && ! preset->factory;

    favouriteButton.setVisible (preset != nullptr);
    favouriteButton.on = preset != nullptr && owner.library.favourites.contains (preset->id);
    favouriteButton.repaint();

    renameLink.setVisible (own && mode == normal);
    deleteLink.setVisible (own && mode == normal);
    owner.nameEditor.setVisible (own && mode == renaming);
    cancelEditButton.setVisible (own && mode != normal);
    renameButton.setVisible (own && mode == renaming);
    deleteButton.setVisible (own && mode == confirmingDelete);

    // The panel's size hasn't changed, but the mode and preset move the controls, so the layout is
    // run by hand.
    resized();
    repaint();
}

juce::String PresetExplorer::Details::caption (const PresetInfo& preset)
{
    if (preset.factory)
        return preset.category;

    return preset.category.isNotEmpty() ? "My preset" + editortext::kDot() + preset.category
                                        : juce::String ("My preset");
}

juce::String PresetExplorer::Details::requestText (const PresetInfo& preset)
{
    return preset.request.isEmpty() ? juce::String ("No request was saved with this preset.") : editortext::quoted (preset.request);
}

juce::String PresetExplorer::Details::deleteNotice()
{
    // The wording follows what the library reports, so the user is told before confirming whether
    // the preset can be recovered.
    if (! PresetLibrary::removesToTrash())
        return "It is deleted from the presets folder for good, so it can't be brought back.";

    return "It moves to the Trash on your computer, so you can still get it back from there.";
}

juce::String PresetExplorer::Details::renamePreview() const
{
    const auto* preset = owner.library.find (owner.selectedId);

    if (preset == nullptr)
        return {};

    const auto typed = owner.nameEditor.getText().trim();

    if (typed.isEmpty())
        return "Type a name.";

    // The library tidies a name before it numbers a taken one: tell the two apart.
    const auto cleaned = PresetLibrary::cleanName (typed);
    const auto stored = owner.library.uniqueName (typed, preset->id);

    // Nothing to tell when the name is kept as typed. Otherwise, a result equal to the cleaned
    // name means only tidying changed it; any other result means the name was taken. If Pad comes
    // back as Pad 2, the last message applies.
    if (stored == typed)
        return {};

    if (stored == cleaned)
        return "It is saved as " + editortext::quoted (stored) + ".";

    return editortext::quoted (cleaned) + " is already taken, so it becomes " + editortext::quoted (stored) + ".";
}

// Works down the panel with y as the running position, measuring wrapped text at the current width
// and theme. Without a preset the Layout keeps its initial values.
PresetExplorer::Details::Layout PresetExplorer::Details::layout() const
{
    Layout l;
    const auto* preset = owner.library.find (owner.selectedId);

    if (preset == nullptr)
        return l;

    const auto& theme = currentTheme();
    // Leaves a margin of 22 on both sides, the same as the controls in resized.
    const auto tw = (float) getWidth() - 44.0f;
    const auto heightOf = [&] (const juce::String& text, const juce::Font& font, float width)
    { return explorer::wrapped (text, font, theme.ink, width).getHeight(); };

    l.nameY = 46.0f;
    l.nameHeight = heightOf (preset->name, theme.title (24.0f), tw);
    auto y = 46.0f + l.nameHeight + 8.0f;

    if (! preset->factory)
    {
        if (owner.detailsMode != normal)
        {
            l.editY = y;
            // Room for the edit controls pushes the description down. With a name 30 high, y is 84
            // here, so the description starts at 190 when renaming and 210 when confirming a
            // delete, against 110 in normal mode.
            l.editHeight = owner.detailsMode == renaming ? 96.0f : 116.0f;
            y += l.editHeight + 10.0f;

            if (owner.detailsMode == renaming)
                l.nameHeight = 0.0f;
        }
        else
        {
            l.linksY = y - 2.0f;
            y += 26.0f;
        }
    }

    l.descY = y;
    y += heightOf (preset->description, theme.body (13.5f, false), tw);

    if (! preset->uses.isEmpty())
    {
        l.usesY = y + 18.0f;
        // Moves y 46 below usesY: from y = 150, usesY is 168, y becomes 214 and the request starts
        // at 232.
        y = l.usesY + 22.0f + 24.0f;
    }

    l.requestY = y + 18.0f;
    // The request is measured 24 narrower than the other texts, with 20 added to its height.
    l.requestHeight = 20.0f + heightOf (requestText (*preset), theme.body (13.0f, false), tw - 24.0f);
    return l;
}

void PresetExplorer::Details::resized()
{
    const auto w = getWidth();
    const auto l = layout();
    const bool renamingNow = owner.detailsMode == renaming;

    favouriteButton.setBounds (w - 50, 12, 32, 32);
    renameLink.setBounds (22, (int) l.linksY, renameLink.idealWidth(), 22);
    deleteLink.setBounds (renameLink.getRight() + 14, (int) l.linksY, deleteLink.idealWidth(), 22);

    // Renaming puts the box where the name was; confirming a delete keeps the name and starts
    // below it.
    const auto e = (int) (renamingNow ? l.nameY : l.editY);
    owner.nameEditor.setBounds (22, e, w - 44, 40);

    // Measured from the same start: with nameY at 46, the rename buttons sit at 112, clear of the
    // 40 high name box that ends at 86.
    const auto b = e + (renamingNow ? 66 : 70);
    renameButton.setBounds (w - 112, b, 90, 32);
    deleteButton.setBounds (w - 120, b, 84, 32);
    // Cancel ends 8 left of whichever button is in use: in a panel 300 wide, Rename starts at 188
    // and Cancel covers 100 to 180.
    cancelEditButton.setBounds ((renamingNow ? renameButton.getX() : deleteButton.getX()) - 88, b, 80, 32);
}
