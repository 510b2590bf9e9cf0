/*
 * Builds icons as paths inside a given box and paints them on a round button. Painting lays down
 * the optional disc, then the hover or press tint, then the icon, so each layer stays visible over
 * the one before. iconPath is static and depends on its arguments only, so other widgets can
 * stroke the same shapes at their own size.
 */
#include "kit/IconButton.h"

#include "kit/Painting.h"
#include "looks/Theme.h"

namespace
{
using painting::addLines;

constexpr float pi = juce::MathConstants<float>::pi;

// Clockwise from twelve o'clock.
juce::Point<float> polar (juce::Point<float> centre, float angle, float radius)
{
    // Screen y grows downwards, hence the minus: angle 0 gives the point straight above the
    // centre, pi / 2 the point to its right.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}
} // namespace

IconButton::IconButton (Icon iconToDraw, const juce::String& tooltip)
    : juce::Button (tooltip), icon (iconToDraw)
{
    setTitle (tooltip);
    setTooltip (tooltip);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Path IconButton::iconPath (Icon icon, juce::Rectangle<float> box)
{
    const auto w = box.getWidth();
    const auto h = box.getHeight();
    // Maps fractions of the box to coordinates: in a 20 by 20 box at the origin, P (0.62, 0.2) is
    // (12.4, 4).
    const auto P = [&] (float a, float b) { return juce::Point<float> (box.getX() + a * w, box.getY() + b * h); };
    const auto C = P (0.5f, 0.5f);

    juce::Path path;

    switch (icon)
    {
        case Icon::ChevronLeft:
            addLines (path, { P (0.62f, 0.2f), P (0.34f, 0.5f), P (0.62f, 0.8f) }, false);
            break;

        case Icon::ChevronRight:
            addLines (path, { P (0.38f, 0.2f), P (0.66f, 0.5f), P (0.38f, 0.8f) }, false);
            break;

        case Icon::CircleArrow:
        {
            const auto r = 0.34f * w;
            // The arc runs clockwise from 0.6 rad to just short of twelve o'clock, leaving a gap
            // of 0.7 rad; the arrowhead sits at its start, A.
            path.addCentredArc (C.x, C.y, r, r, 0.0f, 0.6f, 2.0f * pi - 0.1f, true);
            const auto A = polar (C, 0.6f, r);
            addLines (path, { { A.x - 0.2f * w, A.y - 0.02f * h }, A, { A.x + 0.02f * w, A.y - 0.2f * h } }, false);
            break;
        }

        case Icon::Cross:
            addLines (path, { P (0.25f, 0.25f), P (0.75f, 0.75f) }, false);
            addLines (path, { P (0.75f, 0.25f), P (0.25f, 0.75f) }, false);
            break;

        case Icon::Star:
            for (int k = 0; k < 10; ++k)
            {
                // Ten points 36 degrees apart alternate between an outer and an inner radius,
                // beginning with a tip at the top.
                const auto point = polar (C, (float) k * pi / 5.0f, (k % 2 == 0 ? 0.48f : 0.21f) * w);

                if (k == 0)
                    path.startNewSubPath (point);
                else
                    path.lineTo (point);
            }
            path.closeSubPath();
            break;

        case Icon::Magnifier:
            path.addEllipse ({ P (0.12f, 0.12f), P (0.68f, 0.68f) });
            addLines (path, { P (0.62f, 0.62f), P (0.9f, 0.9f) }, false);
            break;

        case Icon::Pencil:
            addLines (path, { P (0.66f, 0.12f), P (0.88f, 0.34f), P (0.36f, 0.86f), P (0.12f, 0.88f), P (0.14f, 0.64f) },
                      true);
            break;

        case Icon::Gear:
        {
            // Eight teeth, each two steps wide with a gap as wide; bit 1 of the step picks top or root.
            const auto u = 2.0f * pi / 32.0f;
            path.startNewSubPath (polar (C, -0.5f * u, 0.5f * w));

            // Points pair up at one angle, which makes the tooth sides radial: i = 1 and 2 both
            // give 1.5 u, first at the top radius, then at the root; i = 3 and 4 both give 3.5 u,
            // going back up.
            for (int i = 1; i < 32; ++i)
                path.lineTo (polar (C, ((float) i - 0.5f + (float) (i % 2)) * u, ((i & 2) == 0 ? 0.5f : 0.36f) * w));

            path.closeSubPath();
            const auto hole = 0.32f * w;
            path.addEllipse (C.x - hole / 2.0f, C.y - hole / 2.0f, hole, hole);
            break;
        }

        default:
            break;
    }

    return path;
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& theme = currentTheme();
    const auto r = painting::innerBounds (*this);
    const auto a = isEnabled() ? 1.0f : 0.35f;

    if (circled)
    {
        // Forcing alpha to 1 keeps the disc opaque whatever alpha the panel colour carries, so
        // nothing behind it shows through.
        g.setColour (theme.panel.withAlpha (1.0f));
        g.fillEllipse (r);
        g.setColour (theme.line.withMultipliedAlpha (a));
        g.drawEllipse (r, 1.0f);
    }

    if ((highlighted || down) && isEnabled())
    {
        g.setColour (theme.ink.withAlpha (down ? 0.14f : 0.08f));
        g.fillEllipse (r);
    }

    const auto size = juce::jmin (r.getWidth(), r.getHeight()) * (icon == Icon::Star ? 0.5f : 0.46f);
    const auto path = iconPath (icon, juce::Rectangle<float> (size, size).withCentre (r.getCentre()));

    if (icon == Icon::Star)
    {
        // A lit star keeps the full accent even when disabled; only the outlined state is dimmed
        // by a.
        const auto colour = on ? theme.accent : theme.ink.withAlpha (0.45f * a);
        g.setColour (colour);

        if (on)
            g.fillPath (path);

        g.strokePath (path, painting::roundedStroke (1.3f));
        return;
    }

    g.setColour (theme.ink.withAlpha (a));
    g.strokePath (path, painting::roundedStroke (1.5f));
}
