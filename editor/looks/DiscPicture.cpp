/*
 * Draws the disc into a juce::Image without OpenGL. renderDiscImage works out the per-frame values
 * once in a DiscSetup; shadeDisc then turns each pixel into disc coordinates, an angle a and a
 * radius r that is 1 at the rim, and layers hub, mirror band, data area, printed marks, spectrum
 * lines and outline over the background. The threads share setup and bitmap without a lock,
 * because the setup is only read and no two threads write the same row.
 */
#include "looks/DiscVisual.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

// The Disc look's fragment program (DiscProgram.cpp) evaluated on the CPU in single precision,
// without its grain. Keep the two in step.
namespace
{
struct Vec3
{
    float x, y, z;

    Vec3 operator+ (Vec3 o) const { return { x + o.x, y + o.y, z + o.z }; }
    Vec3 operator- (Vec3 o) const { return { x - o.x, y - o.y, z - o.z }; }
    Vec3 operator* (float s) const { return { x * s, y * s, z * s }; }
    Vec3 operator+ (float s) const { return { x + s, y + s, z + s }; }
};

Vec3 splat (float v)
{
    return { v, v, v };
}

float mixf (float a, float b, float t)
{
    return a * (1.0f - t) + b * t;
}

Vec3 mix (Vec3 a, Vec3 b, float t)
{
    return { mixf (a.x, b.x, t), mixf (a.y, b.y, t), mixf (a.z, b.z, t) };
}

// The edges must differ, or this divides by zero. Halfway between them, as in (0.2, 0.8, 0.5), t
// is 0.5 and so is the result.
float smoothstep (float e0, float e1, float x)
{
    const auto t = std::clamp ((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float fract (float x)
{
    return x - std::floor (x);
}

float step (float edge, float x)
{
    return x < edge ? 0.0f : 1.0f;
}

// 1 from a2 to b1, fading to 0 at a1 on the inside and b2 on the outside.
float band (float r, float a1, float a2, float b1, float b2)
{
    return smoothstep (a1, a2, r) * (1.0f - smoothstep (b1, b2, r));
}

// 0.5 + 0.5 cos (2π (h + (0, 0.33, 0.67))): a hue wheel.
Vec3 palette (float h, float offset, float gain)
{
    return { offset + gain * std::cos (6.2831f * h), offset + gain * std::cos (6.2831f * (h + 0.33f)),
             offset + gain * std::cos (6.2831f * (h + 0.67f)) };
}

// Per-frame values shared by every pixel.
struct DiscSetup
{
    DiscSetup (const DiscFrame& f, float width, float height)
        : frame (f), resX (width), resY (height)
    {
        const auto k = f.intro;
        centreX = mixf (0.0f, 0.40f, k);
        centreY = mixf (0.05f, -0.30f, k);
        // Centre and radius are in window heights; a kick of 1 widens the disc by 1.8 %.
        R = mixf (0.148f, 0.98f, k) * (1.0f + 0.018f * f.kick);
        ca = std::cos (0.30f * k);
        sa = std::sin (0.30f * k);
        squash = mixf (1.0f, 0.9f, k);
        // A soft edge of 1.6 pixels expressed in disc radii: resY 1000 and R 0.98 give about
        // 0.0016.
        aa = 1.6f / (resY * R);
        hueShift = 0.04f * std::sin (0.2f * f.time) + 0.3f * f.high;
        sheen = 0.55f + 0.4f * f.high + 0.15f * f.level;
    }

    // A reference, so the frame must outlive the setup and every thread that uses it.
    const DiscFrame& frame;
    float resX, resY;
    float centreX, centreY, R, ca, sa, squash, aa, hueShift, sheen;
};

constexpr float La = 2.3f;

// The printed data area's colour: silver grooves, the rainbow lobe, the turning tint and the
// light streaks.
Vec3 dataColour (const DiscSetup& s, float r, float a)
{
    const auto silver = Vec3 { 0.80f, 0.815f, 0.85f } + 0.025f * (0.5f + 0.5f * std::sin (720.0f * r))
                        + 0.04f * std::sin (38.0f * r + 1.0f);

    const auto g = std::cos (a - La);
    // The fourth power is 1 both at La and opposite it, so there are two lobes; the sign of g in
    // the hue colours them differently.
    const auto lobe = g * g * g * g;
    const auto hue = fract (1.35f * r - 0.85f * g + s.hueShift);
    auto rainbow = palette (hue, 0.5f, 0.5f);
    const auto grey = 0.333f * (rainbow.x + rainbow.y + rainbow.z);
    // A weight above 1 pushes channels away from grey: 0.9 with grey 0.5 becomes 1.04. Values may
    // leave 0 … 1 here; toByte clamps them at the end.
    rainbow = mix (splat (grey), rainbow, 1.35f);
    auto colour = mix (silver, rainbow, std::clamp (lobe * s.sheen, 0.0f, 1.0f));

    const auto h2 = fract (a / 6.2831f + 0.015f * s.frame.spin + 0.35f * r);
    colour = mix (colour, palette (h2, 0.62f, 0.38f), 0.13f);

    // r * sin (a - La) is the distance from a line through the centre, so a streak keeps its width
    // from hub to rim.
    const auto s1 = 9.0f * r * std::sin (a - La);
    const auto s2 = 5.0f * r * std::sin (a - La - 1.4f);
    return colour + (0.35f * std::exp (-s1 * s1) * smoothstep (0.3f, 0.9f, r)
                     + 0.12f * std::exp (-s2 * s2) * smoothstep (0.35f, 0.95f, r));
}

Vec3 shadeDisc (const DiscSetup& s, float fragX, float fragY)
{
    const auto& f = s.frame;
    const auto k = f.intro;
    const Vec3 bg { 0.984f, 0.986f, 0.996f };
    const Vec3 cobalt { 0.078f, 0.314f, 0.941f };

    // Both axes are divided by the height, which keeps the window's aspect ratio from stretching
    // the disc.
    const auto px = (fragX - 0.5f * s.resX) / s.resY;
    const auto py = (fragY - 0.5f * s.resY) / s.resY;
    const auto dx = px - s.centreX;
    const auto dy = py - s.centreY;
    // Goes from the window back to the disc: undo the tilt, then the squash, then divide by the
    // radius.
    const auto nx = (s.ca * dx + s.sa * dy) / s.R;
    const auto ny = ((-s.sa * dx + s.ca * dy) / s.squash) / s.R;
    const auto r = std::sqrt (nx * nx + ny * ny);
    const auto a = std::atan2 (ny, nx);

    const auto inDisc = 1.0f - smoothstep (1.0f - s.aa, 1.0f, r);
    const auto inHole = smoothstep (0.072f, 0.072f + s.aa, r);

    // The data area fades in over 0.335 … 0.34, just where the mirror band fades out, so no gap
    // shows between them.
    const auto data = band (r, 0.335f, 0.34f, 0.975f, 0.985f);
    const auto mirror = band (r, 0.295f, 0.30f, 0.335f, 0.34f);
    const auto hub = mix (bg, { 0.89f, 0.90f, 0.94f }, 0.65f)
                     + (-0.05f * band (r, 0.155f, 0.16f, 0.17f, 0.175f) + 0.04f * band (r, 0.215f, 0.22f, 0.225f, 0.23f));

    // 48 ticks, each lit for the last 45 % of its step, and 3 labels lit for the last 14 %. Adding
    // spin turns them while the lobe stays put.
    const auto ticks = step (0.55f, fract ((a + f.spin) * 48.0f / 6.2831f)) * band (r, 0.345f, 0.35f, 0.362f, 0.367f);
    const auto label = step (0.86f, fract ((a + f.spin) * 3.0f / 6.2831f)) * band (r, 0.40f, 0.405f, 0.43f, 0.435f);

    auto disc = mix (hub, Vec3 { 0.86f, 0.87f, 0.91f } + 0.1f * std::cos (2.0f * a - 2.0f * La), mirror);

    // Outside the data area its colour has no weight.
    if (data > 0.0f)
        disc = mix (disc, dataColour (s, r, a), data);

    disc = mix (disc, { 0.55f, 0.57f, 0.63f }, 0.5f * ticks);
    disc = mix (disc, cobalt, 0.55f * label);
    disc = disc * (1.0f - 0.22f * smoothstep (0.965f, 1.0f, r));
    auto result = mix (bg, disc, inDisc * inHole * mixf (1.0f, 0.6f, k));

    // m folds the circle in half: a = 0 reads band 0 and a = ±π reads band 63, so the spectrum is
    // mirrored and has no seam.
    const auto idx = fract ((a + 3.14159f) / 6.28318f);
    const auto m = std::abs (2.0f * idx - 1.0f);
    const auto value = f.spec[(size_t) (int) std::clamp (63.0f * m + 0.5f, 0.0f, 63.0f)];
    const auto line = 1.0f - smoothstep (0.12f, 0.22f, std::abs (fract (192.0f * idx) - 0.5f));
    const auto L = 0.015f + 0.17f * value;
    const auto ring = step (1.03f, r) * (1.0f - smoothstep (1.03f + L - 0.005f, 1.03f + L, r)) * line;
    result = mix (result, cobalt, 0.8f * ring * smoothstep (0.2f, 0.8f, k));

    return mix (result, cobalt, 0.35f * k * step (1.006f, r) * step (r, 1.012f));
}

juce::uint8 toByte (float channel)
{
    return (juce::uint8) std::clamp (std::lround (channel * 255.0f), 0L, 255L);
}
} // namespace

juce::Image renderDiscImage (int width, int height, const DiscFrame& frame)
{
    // A size of at least 1 keeps the division by resY valid.
    width = juce::jmax (1, width);
    height = juce::jmax (1, height);
    juce::Image image (juce::Image::ARGB, width, height, false);
    const DiscSetup setup (frame, (float) width, (float) height);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    // Every worker shades every n-th row; a full window takes about 0.1 s on one core.
    const auto shadeRows = [&] (int first, int step)
    {
        for (int row = first; row < height; row += step)
        {
            // Fragment positions count from the bottom left, at pixel centres.
            const auto fragY = (float) (height - 1 - row) + 0.5f;

            for (int column = 0; column < width; ++column)
            {
                const auto c = shadeDisc (setup, (float) column + 0.5f, fragY);
                pixels.setPixelColour (column, row, juce::Colour (toByte (c.x), toByte (c.y), toByte (c.z), (juce::uint8) 255));
            }
        }
    };

    // At least 16 rows per worker: height 100 allows 6. hardware_concurrency() may return 0, which
    // the lower limit turns into 1.
    const auto workers = juce::jlimit (1, 8, juce::jmin ((int) std::thread::hardware_concurrency(), height / 16));
    std::vector<std::thread> helpers;

    // Starts at 1, as the calling thread shades the rows from 0 itself.
    for (int w = 1; w < workers; ++w)
        helpers.emplace_back (shadeRows, w, workers);

    shadeRows (0, workers);

    // The helpers use this function's locals by reference, so all must end before it returns.
    for (auto& helper : helpers)
        helper.join();

    return image;
}
