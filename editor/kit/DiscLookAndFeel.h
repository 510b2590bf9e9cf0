#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Restyles the framework's text buttons, rotary sliders, pop-up menus, text editors, tooltips
    and alert windows from the current theme. A menu item with an image shows it after its tick
    column, so a ticked one shows both. Text buttons read the component properties
    "primary", "danger" and "chip"; rotary sliders read "steps" (int). Pop-up menus do not take a
    component's look-and-feel: give each menu this one with PopupMenu::setLookAndFeel. */
class DiscLookAndFeel : public juce::LookAndFeel_V4
{
public:
    DiscLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool highlighted,
                                       const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position,
                           float startAngle, float endAngle, juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** Copies the current theme into the stored colour slots; call after every change of look. */
    void applyTheme();

    /** Whether a text button is drawn filled: toggled on, or "primary" or "danger" and enabled. */
    static bool isFilled (const juce::Button& button);
};
