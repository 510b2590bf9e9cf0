/*
 * Builds the preset, theme and settings menus and turns the results of the last two back into
 * choices. Every item carries a number: presets count up from 1 through ids, looks use their enum
 * value plus 1, and the rest use the fixed codes. choiceFor reverses the look and settings
 * numbers, so the numbering here and its ranges there must change together. Preset results are not
 * for choiceFor, as they overlap the look numbers.
 */
#include "presets/PresetMenus.h"

#include "kit/EditorText.h"
#include "kit/ThemeChip.h"

namespace menus
{
namespace
{
// Adds the presets that pass, under their header, when there is at least one.
template <typename Pass>
void addSection (juce::PopupMenu& menu, const juce::String& header, const std::vector<PresetInfo>& presets,
                 const juce::String& currentId, juce::StringArray& ids, Pass&& pass)
{
    // The header waits for the first preset that passes, so a section with none adds nothing to
    // the menu.
    bool headed = false;

    for (const auto& preset : presets)
    {
        if (! pass (preset))
            continue;

        if (! headed)
            menu.addSectionHeader (header);

        headed = true;
        // The id is added before the item is made, so ids.size() is the item's number counted from
        // 1. The count runs on across sections: if My presets holds 3, the first factory preset is
        // number 4 and its id is ids[3].
        ids.add (preset.id);
        menu.addItem (juce::PopupMenu::Item (preset.name).setID (ids.size()).setTicked (preset.id == currentId));
    }
}

void addChoice (juce::PopupMenu& menu, const juce::String& text, int id, bool ticked)
{
    menu.addItem (juce::PopupMenu::Item (text).setID (id).setTicked (ticked));
}

// A look's item: its name and swatch, ticked when current.
juce::PopupMenu::Item themeItem (Theme::Look look, bool current)
{
    juce::Image swatch (juce::Image::ARGB, 32, 32, true);
    {
        // The graphics context ends with this block, so its drawing is finished before the image
        // is handed on.
        juce::Graphics g (swatch);
        drawThemeSwatch (g, { 3.0f, 3.0f, 26.0f, 26.0f }, look);
    }

    auto image = std::make_unique<juce::DrawableImage>();
    image->setImage (swatch);

    // The 1 is added because a JUCE menu returns 0 when it is dismissed, and the first look would
    // otherwise have that number.
    return juce::PopupMenu::Item (Theme::get (look).name)
        .setID ((int) look + 1)
        .setTicked (current)
        .setImage (std::move (image));
}
} // namespace

juce::PopupMenu presetMenu (const std::vector<PresetInfo>& presets, const juce::String& currentId,
                            juce::StringArray& ids, juce::LookAndFeel& lookAndFeel)
{
    juce::PopupMenu menu;
    ids.clear();

    addSection (menu, "My presets", presets, currentId, ids, [] (const PresetInfo& p) { return ! p.factory; });

    // A factory preset is listed only if its category is one of categories(). The lambda's
    // reference to category is used only during the addSection call.
    for (const auto& category : PresetLibrary::categories())
        addSection (menu, category, presets, currentId, ids,
                    [&category] (const PresetInfo& p) { return p.factory && p.category == category; });

    menu.addSeparator();
    menu.addItem (juce::PopupMenu::Item ("Open the preset explorer" + editortext::kEllipsis()).setID (openExplorer));
    menu.setLookAndFeel (&lookAndFeel);
    return menu;
}

juce::PopupMenu themeMenu (Theme::Look current, juce::LookAndFeel& lookAndFeel)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Theme");

    for (auto look : Theme::all())
        menu.addItem (themeItem (look, look == current));

    menu.setLookAndFeel (&lookAndFeel);
    return menu;
}

juce::PopupMenu settingsMenu (Theme::Look current, const DrawingSettings& drawing, juce::LookAndFeel& lookAndFeel)
{
    // Starts from the theme menu, so a look has the same number in both menus and choiceFor can
    // serve either.
    auto menu = themeMenu (current, lookAndFeel);

    menu.addSectionHeader ("Background");
    addChoice (menu, "Moving", moving, ! drawing.still);
    addChoice (menu, "Still (lightest)", still, drawing.still);

    menu.addSectionHeader ("Background sharpness");
    // Comparing floats exactly works because 1, 0.5 and 0.25 have exact binary forms and choiceFor
    // sets these same values. Any other resolution leaves all three unticked.
    addChoice (menu, "Full", fullSharpness, drawing.resolution == 1.0f);
    addChoice (menu, "Half (lighter)", halfSharpness, drawing.resolution == 0.5f);
    addChoice (menu, "Quarter (lightest)", quarterSharpness, drawing.resolution == 0.25f);

    menu.addSectionHeader ("Frame rate");
    addChoice (menu, "60 fps", fps60, drawing.fps == 60);
    addChoice (menu, "30 fps", fps30, drawing.fps == 30);
    addChoice (menu, "15 fps (lightest)", fps15, drawing.fps == 15);

    menu.addSeparator();
    addChoice (menu, "How it works" + editortext::kEllipsis(), howItWorks, false);
    return menu;
}

Choice choiceFor (int result, const DrawingSettings& current)
{
    Choice choice;
    choice.drawing = current;

    // Takes 1 up to the number of looks: result 3 becomes the look with value 2. This relies on
    // look values running from 0 without gaps, and on fewer than 101 looks, since 101 is already
    // the code for moving.
    if (result >= 1 && result <= (int) Theme::all().size())
    {
        choice.kind = Choice::Kind::look;
        choice.look = (Theme::Look) (result - 1);
        return choice;
    }

    if (result == howItWorks)
    {
        choice.kind = Choice::Kind::guide;
        return choice;
    }

    auto& d = choice.drawing;
    // Set ahead of the switch so that each case changes just its field. The default puts it back
    // to nothing, which also covers the 0 of a dismissed menu.
    choice.kind = Choice::Kind::drawing;

    switch (result)
    {
        case moving:           d.still = false; break;
        case still:            d.still = true; break;
        case fullSharpness:    d.resolution = 1.0f; break;
        case halfSharpness:    d.resolution = 0.5f; break;
        case quarterSharpness: d.resolution = 0.25f; break;
        case fps60:            d.fps = 60; break;
        case fps30:            d.fps = 30; break;
        case fps15:            d.fps = 15; break;
        default:               choice.kind = Choice::Kind::nothing; break;
    }

    return choice;
}
} // namespace menus
