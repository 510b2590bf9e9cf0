/*
 * Collects picture makers in one shared list and renders widgets and menus into images without
 * needing a sheet on screen. Registering only stores a maker and its probes; the maker runs later,
 * when a caller walks the list with a look made current. Sheets, menu snapshots and probe
 * positions all multiply by the same scale, which is what keeps a probe on the pixel it was
 * written for.
 */
#include "Gallery.h"

#include "MenuWindows.h"

namespace gallery
{
std::vector<Picture>& pictures()
{
    // A local static is built on the first call, so file-scope registrations in other source files
    // can append to it whatever order the files are initialised in.
    static std::vector<Picture> all;
    return all;
}

Register::Register (const juce::String& name, std::function<juce::Image()> make, std::vector<Probe> probes)
{
    pictures().push_back ({ name, std::move (make), std::move (probes) });
}

DiscLookAndFeel& lookAndFeel()
{
    static DiscLookAndFeel lookAndFeel;
    return lookAndFeel;
}

Probe sheetProbe (float x, float y, std::function<juce::Colour (const Theme&)> colour)
{
    return { { juce::roundToInt (x * scale), juce::roundToInt (y * scale) }, std::move (colour) };
}

Sheet::Sheet (int width, int height)
{
    setSize (width, height);
    setLookAndFeel (&gallery::lookAndFeel());
    setVisible (true);
}

Sheet::~Sheet()
{
    setLookAndFeel (nullptr);
}

void Sheet::place (juce::Component& c, juce::Rectangle<int> bounds)
{
    addAndMakeVisible (c);
    c.setBounds (bounds);
}

juce::Image Sheet::render()
{
    // The image starts transparent, and the software image type keeps its pixels in memory rather
    // than in a native surface.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) getWidth() * scale),
                       juce::roundToInt ((float) getHeight() * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paintEntireComponent (g, true);
    return image;
}

void Sheet::paint (juce::Graphics& g)
{
    g.fillAll (currentTheme().background);

    if (painter)
        painter (g);
}

juce::Image menuPicture (juce::PopupMenu menu, const juce::PopupMenu::Options& options)
{
    menu.showMenuAsync (juce::PopupMenu::Options (options).withTargetScreenArea ({ 40, 40, 1, 1 }));

    juce::Image shot;

    if (auto* window = openMenuWindow())
        shot = window->createComponentSnapshot (window->getLocalBounds(), true, scale);

    // The menu is dismissed before the snapshot is tested, so it does not stay open when the
    // snapshot failed.
    juce::PopupMenu::dismissAllActiveMenus();

    if (! shot.isValid())
        return {};

    // The shot is already in image pixels, so it is divided back to logical size: a shot 400
    // pixels wide gives a sheet of 200 + 40 = 240 points, hence a 480-pixel image with the shot
    // drawn 40 pixels in.
    Sheet sheet (juce::roundToInt ((float) shot.getWidth() / scale) + 2 * menuMargin,
                 juce::roundToInt ((float) shot.getHeight() / scale) + 2 * menuMargin);
    auto image = sheet.render();
    juce::Graphics (image).drawImageAt (shot, juce::roundToInt (menuMargin * scale), juce::roundToInt (menuMargin * scale));
    return image;
}

Probe menuBackgroundProbe()
{
    return sheetProbe (menuMargin + 1.5f, menuMargin + 1.5f,
                       [] (const Theme& t) { return t.dark ? juce::Colour (0xFF17151F) : juce::Colours::white; });
}

void caption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    const auto& theme = currentTheme();
    g.setColour (theme.muted);
    g.setFont (theme.body (11.0f, false));
    g.drawText (text, area, juce::Justification::centred, true);
}
} // namespace gallery
