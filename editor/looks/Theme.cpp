/*
 * Builds the four looks' colours and fonts once and hands out references to them. The current look
 * is kept apart from them as a single atomic number, so switching looks changes no theme, only
 * which one currentTheme returns. Unknown ids and look numbers lead to Disc, so a lookup always
 * has a result.
 */
#include "looks/Theme.h"

#include "looks/ThemeFonts.h"

#include <atomic>
#include <cmath>

namespace
{
// Disc applies until setCurrentTheme is first called.
std::atomic<int> gCurrent { (int) Theme::Look::Disc };

// A colour at alpha a keeps its RGB and takes the alpha byte round(a × 255).
juce::Colour at (juce::uint32 argb, float alpha)
{
    // For example, 0.24 × 255 = 61.2 gives 61. The alpha must lie within 0 to 1, as a larger value
    // would not fit the byte.
    return juce::Colour (argb).withAlpha ((juce::uint8) std::lround (alpha * 255.0f));
}

Theme makeGlow()
{
    Theme t;
    t.look = Theme::Look::Glow;
    t.id = "glow";
    t.name = "Glow";
    t.background = juce::Colour (0xFFFDFDFF);
    t.ink = juce::Colour (0xFF2B2A36);
    t.muted = juce::Colour (0xFF66657A);
    // The ink colour at partial opacity, so lines take on some of what lies beneath; change it
    // together with ink.
    t.line = at (0xFF2B2A36, 0.24f);
    t.accent = juce::Colour (0xFF2B2A36);
    t.onAccent = juce::Colour (0xFFFFFFFF);
    t.highlight = juce::Colour (0xFFFF541B);
    t.panel = juce::Colour (0xFFFFFFFF);
    t.panelAlpha = 0.8f;
    t.danger = juce::Colour (0xFFD93B40);
    t.success = juce::Colour (0xFF2DBE6C);
    t.successDeep = juce::Colour (0xFF127C41);
    t.onSuccess = juce::Colour (0xFFFFFFFF);
    t.bodyFont = "Avenir Next";
    t.titleFont = "Georgia";
    t.titleStyle = "Bold";
    t.archedCard = false;
    return t;
}

Theme makeDroplet()
{
    Theme t;
    t.look = Theme::Look::Droplet;
    t.id = "droplet";
    t.name = "Droplet";
    t.background = juce::Colour (0xFF07070B);
    t.ink = juce::Colour (0xFFEEEAF6);
    t.muted = juce::Colour (0xFFA29DB6);
    t.line = at (0xFFEEEAF6, 0.26f);
    t.accent = juce::Colour (0xFFEEEAF6);
    t.onAccent = juce::Colour (0xFF0B0A12);
    t.highlight = juce::Colour (0xFFFF8A5B);
    t.panel = juce::Colour (0xFF15131F);
    t.panelAlpha = 0.74f;
    t.danger = juce::Colour (0xFFFF6B6B);
    t.success = juce::Colour (0xFF3DDC84);
    // The same green as success, where the three light looks pair a mid green with a deeper one
    // for this field.
    t.successDeep = juce::Colour (0xFF3DDC84);
    t.onSuccess = juce::Colour (0xFF07070B);
    t.bodyFont = "Helvetica Neue";
    t.titleFont = "Helvetica Neue";
    t.titleStyle = "Medium";
    t.archedCard = false;
    // Set by this look only; the others keep the default from Theme.
    t.dark = true;
    return t;
}

Theme makeDisc()
{
    Theme t;
    t.look = Theme::Look::Disc;
    t.id = "disc";
    t.name = "Disc";
    t.background = juce::Colour (0xFFFBFBFE);
    t.ink = juce::Colour (0xFF1450F0);
    t.muted = juce::Colour (0xFF5D7EE0);
    // Opaque, unlike the translucent lines of the other looks.
    t.line = juce::Colour (0xFF1450F0);
    t.accent = juce::Colour (0xFF1450F0);
    t.onAccent = juce::Colour (0xFFFFFFFF);
    t.highlight = juce::Colour (0xFF1450F0);
    t.panel = juce::Colour (0xFFFFFFFF);
    t.panelAlpha = 0.86f;
    t.danger = juce::Colour (0xFFE5484D);
    t.success = juce::Colour (0xFF2DBE6C);
    t.successDeep = juce::Colour (0xFF127C41);
    t.onSuccess = juce::Colour (0xFFFFFFFF);
    t.bodyFont = "Helvetica Neue";
    t.titleFont = "Helvetica Neue";
    t.titleStyle = "Medium";
    // The one look that turns this on.
    t.archedCard = true;
    return t;
}

Theme makeHalo()
{
    Theme t;
    t.look = Theme::Look::Halo;
    t.id = "halo";
    t.name = "Halo";
    t.background = juce::Colour (0xFFFEFEFF);
    t.ink = juce::Colour (0xFF2B2A36);
    t.muted = juce::Colour (0xFF66657A);
    t.line = at (0xFF2B2A36, 0.22f);
    t.accent = juce::Colour (0xFF3E5BDB);
    t.onAccent = juce::Colour (0xFFFFFFFF);
    t.highlight = juce::Colour (0xFF5B79FF);
    t.panel = juce::Colour (0xFFFFFFFF);
    t.panelAlpha = 0.82f;
    t.danger = juce::Colour (0xFFD93B40);
    t.success = juce::Colour (0xFF2DBE6C);
    t.successDeep = juce::Colour (0xFF127C41);
    t.onSuccess = juce::Colour (0xFFFFFFFF);
    t.bodyFont = "Avenir Next";
    t.titleFont = "Baskerville";
    t.titleStyle = "Italic";
    t.archedCard = false;
    return t;
}
} // namespace

const Theme& Theme::get (Look look)
{
    // The first call builds all four, whichever look is asked for. C++ lets only one thread
    // initialise each static, and the references stay valid until the program shuts down.
    static const Theme glow = makeGlow();
    static const Theme droplet = makeDroplet();
    static const Theme disc = makeDisc();
    static const Theme halo = makeHalo();

    switch (look)
    {
        case Look::Glow: return glow;
        case Look::Droplet: return droplet;
        case Look::Halo: return halo;
        // Takes in numbers cast to Look that match no case, such as one stored by setCurrentTheme.
        case Look::Disc:
        default: return disc;
    }
}

const std::vector<Theme::Look>& Theme::all()
{
    static const std::vector<Look> looks { Look::Glow, Look::Droplet, Look::Disc, Look::Halo };
    return looks;
}

const Theme& Theme::byId (const juce::String& id)
{
    // The comparison is exact and case-sensitive: "glow" finds its theme, while "Glow" falls
    // through to Disc.
    for (auto look : all())
        if (get (look).id == id)
            return get (look);

    return get (Look::Disc);
}

juce::Font Theme::body (float size, bool bold) const
{
    // Slot 0 of bodyStyles is the normal style and slot 1 the bold one.
    return themeFont (bodyFont, bodyStyles[bold ? 1 : 0], size);
}

juce::Font Theme::title (float size) const
{
    // A title has one fixed style per look, so there is no bold choice here.
    return themeFont (titleFont, titleStyle, size);
}

const Theme& currentTheme()
{
    // Read afresh at each call. A reference kept from earlier still shows the look that was
    // current then, so ask again after a switch.
    return Theme::get ((Theme::Look) gCurrent.load());
}

void setCurrentTheme (Theme::Look look)
{
    // Only the number is stored; nothing is told of the change or redrawn from here.
    gCurrent.store ((int) look);
}
