#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** One of the editor's four looks: colours by role, fonts and two shape flags. Immutable once
    built; every painter asks for the current one at paint time. */
struct Theme
{
    enum class Look : int
    {
        Glow = 0,
        Droplet = 1,
        Disc = 2,
        Halo = 3
    };

    Look look = Look::Disc;
    juce::String id;
    juce::String name;
    juce::Colour background;
    juce::Colour ink;
    juce::Colour muted;
    juce::Colour line;
    juce::Colour accent;
    juce::Colour onAccent;
    juce::Colour highlight;
    juce::Colour panel;
    float panelAlpha = 0.86f;
    juce::Colour danger;
    juce::Colour success;
    juce::Colour successDeep;
    juce::Colour onSuccess;
    juce::String bodyFont;
    juce::String titleFont;
    juce::String titleStyle = "Medium";
    bool archedCard = true;
    bool dark = false;
    std::array<juce::String, 2> bodyStyles { "Regular", "Medium" };

    /** The record of a look; anything outside Glow … Halo gives Disc. Safe on any thread. */
    static const Theme& get (Look look);

    /** The looks in menu order. */
    static const std::vector<Look>& all();

    /** The look whose id matches exactly, else Disc. */
    static const Theme& byId (const juce::String& id);

    /** Body text: the bold face is the look's second body style. */
    juce::Font body (float size, bool bold) const;
    juce::Font title (float size) const;
};

/** The process-wide current look (initially Disc). */
const Theme& currentTheme();
void setCurrentTheme (Theme::Look look);
