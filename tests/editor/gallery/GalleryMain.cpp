// Paints every registered picture in each look: tonquill_gallery <out-dir> [--check]
// With --check it reads the files back and fails on a blank picture or a probe of the wrong colour.

#include "Gallery.h"
#include "Rendering.h"

#include <X11/Xlib.h>

#include <iostream>
#include <set>

namespace
{
// Only a JUCE application installs the framework's X error handler; without one the first error
// (Xvfb has no window manager, so some window-manager atoms are missing) ends the process.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out) && (out.flush(), out.getStatus().wasOk());
}

// A picture counts as blank when it is one flat colour or nearly so.
bool looksBlank (const juce::Image& image)
{
    std::set<juce::uint32> colours;

    for (int y = 0; y < image.getHeight() && colours.size() < 8; y += 2)
        for (int x = 0; x < image.getWidth() && colours.size() < 8; x += 2)
            colours.insert (image.getPixelAt (x, y).getARGB());

    return colours.size() < 8;
}

int check (const juce::File& file, const gallery::Picture& picture, const Theme& theme)
{
    const auto image = juce::ImageFileFormat::loadFrom (file);
    const auto where = file.getRelativePathFrom (file.getParentDirectory().getParentDirectory());

    if (! image.isValid())
    {
        std::cerr << where << ": cannot be read\n";
        return 1;
    }

    int failures = looksBlank (image) ? 1 : 0;

    if (failures > 0)
        std::cerr << where << ": blank\n";

    for (const auto& probe : picture.probes)
    {
        const auto expected = probe.colour (theme);
        const auto found = image.getPixelAt (probe.pixel.x, probe.pixel.y);

        if (! near (found, expected, 3))
        {
            std::cerr << where << ": pixel " << probe.pixel.toString() << " is " << found.toDisplayString (true)
                      << ", expected " << expected.toDisplayString (true) << "\n";
            ++failures;
        }
    }

    return failures;
}

// Menus and other windows closed by pictures are deleted by the message loop.
void runPendingMessages()
{
    juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tonquill_gallery <out-dir> [--check]\n";
        return 2;
    }

    XSetErrorHandler (ignoreXError);
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const bool checking = argc > 2 && juce::String (argv[2]) == "--check";
    int failures = 0;

    for (auto look : Theme::all())
    {
        setCurrentTheme (look);
        gallery::lookAndFeel().applyTheme();
        const auto& theme = Theme::get (look);
        const auto folder = out.getChildFile (theme.id);
        folder.createDirectory();

        for (const auto& picture : gallery::pictures())
        {
            const auto file = folder.getChildFile (picture.name + ".png");

            if (! writePng (picture.make(), file))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                ++failures;
            }
            else if (checking)
            {
                failures += check (file, picture, theme);
            }
        }
    }

    setCurrentTheme (Theme::Look::Disc);
    runPendingMessages();

    std::cout << out.getFullPathName() << "\n";

    if (checking)
        std::cout << gallery::pictures().size() * Theme::all().size() << " pictures, " << failures << " problems\n";

    return failures == 0 ? 0 : 1;
}
