#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Where the window's parts go, as plain functions of the few values that move them. */
namespace geometry
{
constexpr int windowWidth = 1000;
constexpr int windowHeight = 640;

/** 4f³ below one half, else 1 − (2 − 2f)³ / 2. */
float easeInOutCubic (float f);

/** The request text's height: the measured height (one line height more after a trailing line
    break) held to one to four lines, ten lines when expanded, and never below 22. */
int requestTextHeight (int measured, bool expanded, int lineHeight);

struct Composer
{
    juce::Rectangle<int> box;
    juce::Rectangle<int> actionButton; // with the button's 16 px glow margin
    juce::Rectangle<int> text;
    juce::Rectangle<int> expandButton;
    juce::Rectangle<int> editRequest;
    float textAlpha = 1.0f; // of the text and the expand button, before the interface's own
    float editAlpha = 0.0f; // of "Edit request", before the interface's own
    int trayBottom = 0;
};

/** The request box for a text height and the fold (0 open, 1 folded). */
Composer composer (int textHeight, float fold);

struct TrayInput
{
    int trayBottom = 510;
    int visibleCards = 0;
    bool knobsMoved = false;
    bool readyNote = false;
    int resetWidth = 0; // the link's ideal width
    bool examplesVisible = false;
    std::vector<int> exampleTextWidths; // rounded
    bool errorVisible = false;
    bool indicatorButtonText = false;
};

struct Tray
{
    std::vector<juce::Rectangle<int>> cards; // the visible cards, in order
    juce::Rectangle<int> reset;
    bool resetVisible = false;
    juce::Rectangle<int> examplesPanel;
    std::vector<juce::Rectangle<int>> exampleButtons; // inside the panel
    juce::Rectangle<int> errorPanel;
    juce::Rectangle<int> errorText; // inside the panel
    juce::Rectangle<int> indicator;
    juce::Rectangle<int> indicatorButton; // inside the indicator
    bool indicatorButtonVisible = false;
};

Tray tray (const TrayInput& input);

struct TopBarInput
{
    int brandWidth = 0;       // rounded
    float badgeTextWidth = 0; // not rounded
    bool pickShown = false;
    int nameIdealWidth = 0;
};

struct TopBar
{
    juce::Rectangle<int> brandArea;
    juce::Rectangle<int> themeChip;
    int nameLeft = 156;
    juce::Rectangle<int> name;
    juce::Rectangle<int> previous;
    juce::Rectangle<int> next;
    juce::Rectangle<int> pick;
    float badgeX = 300.0f;
};

TopBar topBar (const TopBarInput& input);

/** The fixed places of the top bar's buttons and the code panel's parts. */
const juce::Rectangle<int> hearOriginal { 480, 17, 120, 32 };
const juce::Rectangle<int> code { 608, 17, 64, 32 };
const juce::Rectangle<int> presets { 680, 17, 104, 32 };
const juce::Rectangle<int> save { 792, 17, 108, 32 };
const juce::Rectangle<int> settings { 946, 17, 32, 32 };
const juce::Rectangle<int> codePanel { 40, 76, 920, 434 };
const juce::Rectangle<int> codeEditor { 20, 52, 880, 320 };
const juce::Rectangle<int> testCode { 640, 380, 160, 34 };
const juce::Rectangle<int> closeCode { 810, 380, 90, 34 };
} // namespace geometry
