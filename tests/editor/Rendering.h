#pragma once

#include "looks/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Sets a look for one test and puts Disc back afterwards. */
struct ScopedLook
{
    explicit ScopedLook (Theme::Look look) { setCurrentTheme (look); }
    ~ScopedLook() { setCurrentTheme (Theme::Look::Disc); }
};

/** A transparent image of size w × h with paint applied at scale 1. */
template <typename Paint>
juce::Image render (int w, int h, Paint&& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    paint (g);
    return image;
}

/** The component alone on a transparent image. */
inline juce::Image render (juce::Component& component)
{
    return render (component.getWidth(), component.getHeight(),
                   [&] (juce::Graphics& g) { component.paintEntireComponent (g, false); });
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** Whether two colours match within a step or two of rounding per premultiplied channel (the
    form images store, so faint colours compare sensibly). */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    const auto p = a.getPixelARGB();
    const auto q = b.getPixelARGB();
    const auto close = [tolerance] (int x, int y) { return std::abs (x - y) <= tolerance; };
    return close (p.getAlpha(), q.getAlpha()) && close (p.getRed(), q.getRed()) && close (p.getGreen(), q.getGreen())
           && close (p.getBlue(), q.getBlue());
}

/** The smallest rectangle holding every pixel with some ink (alpha above the threshold). */
inline juce::Rectangle<int> inkBounds (const juce::Image& image, int threshold = 40)
{
    juce::Rectangle<int> bounds;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > threshold)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });

    return bounds;
}
