#pragma once

#include "DrawingSettings.h"
#include "looks/Theme.h"
#include "PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The top bar's three pop-up menus. Each is given its look-and-feel here: pop-up menus never take
    it from the component they are shown for. */
namespace menus
{
/** Result codes of the theme and settings menus; a look's item is its number + 1. */
enum SettingsItem : int
{
    moving = 101,
    still = 102,
    fullSharpness = 201,
    halfSharpness = 202,
    quarterSharpness = 203,
    fps60 = 301,
    fps30 = 302,
    fps15 = 303,
    howItWorks = 401
};

/** Result code of the preset menu's last item. */
constexpr int openExplorer = -1;

/** My presets (newest first), then the factory presets by category; a section without presets
    is left out. Item n (from 1) loads ids[n - 1]; ids is filled here. */
juce::PopupMenu presetMenu (const std::vector<PresetInfo>& presets, const juce::String& currentId,
                            juce::StringArray& ids, juce::LookAndFeel& lookAndFeel);

juce::PopupMenu themeMenu (Theme::Look current, juce::LookAndFeel& lookAndFeel);

/** Looks, background, sharpness and frame rate, ticked from drawing, then the guide. */
juce::PopupMenu settingsMenu (Theme::Look current, const DrawingSettings& drawing, juce::LookAndFeel& lookAndFeel);

/** What a result of the theme or settings menu asks for. */
struct Choice
{
    enum class Kind
    {
        nothing,
        look,
        drawing,
        guide
    };

    Kind kind = Kind::nothing;
    Theme::Look look = Theme::Look::Disc;
    DrawingSettings drawing;
};

/** The choice for a result code; a drawing choice changes one field of current. */
Choice choiceFor (int result, const DrawingSettings& current);
} // namespace menus
