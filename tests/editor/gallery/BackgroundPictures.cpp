#include "Gallery.h"
#include "looks/DiscVisual.h"

// The still picture of the current look that the window paints while OpenGL is not drawing
// (scripts/screenshots.sh puts the OpenGL window's pictures beside it).
namespace
{
juce::Image stillBackground()
{
    DiscFrame frame;
    frame.time = 2.0f;
    frame.spin = 0.6f;
    return renderLookImage ((int) currentTheme().look, 1000, 640, frame);
}

const gallery::Register background ("background-cpu", stillBackground,
                                    { { { 4, 4 }, [] (const Theme& t) { return t.background; } } });
} // namespace
