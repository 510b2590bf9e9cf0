#pragma once

#include "kit/DiscLookAndFeel.h"
#include "looks/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The widget gallery: named pictures, each painted once per look and written to
    <out>/<look id>/<name>.png.

    Any source file of the gallery adds pictures by registering makers at file scope:

        static const gallery::Register knobs ("knob-cards", []
        {
            gallery::Sheet sheet (440, 170);
            ...
            return sheet.render();
        },
        { gallery::sheetProbe (4, 4, [] (const Theme& t) { return t.background; }) });

    A maker runs with its look current and lookAndFeel() re-applied to it; it returns the picture.
    Probes name colours the check expects at given pixels for the look painted. */
namespace gallery
{
/** Image pixels per logical pixel of a sheet. */
constexpr float scale = 2.0f;

struct Probe
{
    juce::Point<int> pixel;
    std::function<juce::Colour (const Theme&)> colour;
};

struct Picture
{
    juce::String name;
    std::function<juce::Image()> make;
    std::vector<Probe> probes;
};

struct Register
{
    Register (const juce::String& name, std::function<juce::Image()> make, std::vector<Probe> probes = {});
};

/** Every registered picture, in no particular order. */
std::vector<Picture>& pictures();

/** The gallery's look-and-feel. Sheets use it; it is not the framework's default, so a pop-up
    menu shows it only when given it. */
DiscLookAndFeel& lookAndFeel();

/** A probe at logical point (x, y) of a sheet. */
Probe sheetProbe (float x, float y, std::function<juce::Colour (const Theme&)> colour);

/** A surface in the look's background colour to place widgets on and render. */
class Sheet : public juce::Component
{
public:
    Sheet (int width, int height);
    ~Sheet() override;

    /** Adds c (not owned) at bounds. */
    void place (juce::Component& c, juce::Rectangle<int> bounds);

    /** Drawn over the background, under the widgets. */
    std::function<void (juce::Graphics&)> painter;

    /** Painted with the software renderer at gallery::scale. */
    juce::Image render();

    void paint (juce::Graphics& g) override;
};

/** The menu as it opens near the screen's top-left corner, on a sheet with menuMargin around it;
    an invalid image when it does not open. Give the menu its look-and-feel first. */
juce::Image menuPicture (juce::PopupMenu menu, const juce::PopupMenu::Options& options);

constexpr int menuMargin = 20;

/** The menu background's colour, just inside a menu picture's top-left corner. */
Probe menuBackgroundProbe();

/** A small caption in the look's muted colour, for labelling parts of a sheet. */
void caption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area);
} // namespace gallery
