// A pop-up menu and a tooltip, as the look-and-feel draws them.

#include "Gallery.h"

#include "kit/ThemeChip.h"

namespace
{
// A look's swatch as a menu item image.
std::unique_ptr<juce::Drawable> swatchImage (Theme::Look look)
{
    juce::Image image (juce::Image::ARGB, 32, 32, true, juce::SoftwareImageType());
    {
        // The inner scope ends the graphics context before the image is handed to the drawable, so
        // all drawing has finished by then. The 28-point swatch leaves a border of 2 on each side.
        juce::Graphics g (image);
        drawThemeSwatch (g, { 2.0f, 2.0f, 28.0f, 28.0f }, look);
    }
    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage (image);
    return drawable;
}

const gallery::Register menuPicture (
    "menu",
    []
    {
        juce::PopupMenu menu;
        menu.addSectionHeader ("Look");
        // Looks are numbered upwards from 1 because JUCE reports 0 for a menu closed without a
        // choice. The fixed items use 10 and 11, so there is room for nine looks.
        int id = 1;
        for (auto look : Theme::all())
            menu.addItem (juce::PopupMenu::Item (Theme::get (look).name)
                              .setID (id++)
                              .setTicked (look == currentTheme().look)
                              .setImage (swatchImage (look)));
        menu.addSeparator();
        // The escaped bytes are an ellipsis in UTF-8; CharPointer_UTF8 is needed because a plain
        // char literal is taken as ASCII.
        menu.addItem (juce::PopupMenu::Item (juce::CharPointer_UTF8 ("How it works\xe2\x80\xa6")).setID (10));
        menu.addItem (juce::PopupMenu::Item ("Nothing to undo").setID (11).setEnabled (false));

        // Menus never take a component's look-and-feel: it is given explicitly.
        menu.setLookAndFeel (&gallery::lookAndFeel());
        // The preselected item 2 shows the highlighted row without a mouse.
        return gallery::menuPicture (menu, juce::PopupMenu::Options().withMinimumWidth (200).withInitiallySelectedItem (2));
    },
    { gallery::menuBackgroundProbe() });

const gallery::Register tooltip (
    "tooltip",
    []
    {
        const juce::String tip = "Theme: " + currentTheme().name + ". Click to change it.";
        // The tip contains the look's name, so its size changes with the look. Only the width and
        // height are used; the painter moves the origin to (20, 20) itself.
        const auto bounds = gallery::lookAndFeel().getTooltipBounds (tip, { 0, 0 }, { 0, 0, 1000, 640 });

        gallery::Sheet sheet (bounds.getWidth() + 40, bounds.getHeight() + 40);
        sheet.painter = [tip, bounds] (juce::Graphics& g)
        {
            g.setOrigin (20, 20);
            gallery::lookAndFeel().drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
        };
        return sheet.render();
    },
    { gallery::sheetProbe (20 + 4, 20 + 12, [] (const Theme& t) { return t.panel.withAlpha (1.0f); }) });
} // namespace
