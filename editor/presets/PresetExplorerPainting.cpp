/*
 * Places the explorer's parts at pixel positions and paints the surfaces behind them. The columns
 * on the left have fixed widths; the details panel takes up extra width, and it shares extra
 * height with the list. updateFooter() also calls resized(), because the footer buttons are as
 * wide as their captions need. Painted areas such as the search field have their own coordinates,
 * so they must be changed together with the bounds of the components on top of them.
 */
#include "presets/PresetExplorer.h"

#include "kit/TextDrawing.h"
#include "looks/Theme.h"
#include "presets/PresetExplorerDetails.h"
#include "presets/PresetExplorerLists.h"

namespace
{
// Spans 218 to 618, so it encloses the search icon, which starts at 224, and the clear button,
// which ends at 614.
const juce::Rectangle<float> searchField { 218.0f, 16.0f, 400.0f, 34.0f };

// A line is centred on the edge it follows, so growing by half a pixel puts the 1 px outline just
// outside the viewport.
juce::Rectangle<float> listPanel (const juce::Viewport& viewport)
{
    return viewport.getBounds().toFloat().expanded (0.5f);
}
} // namespace

void PresetExplorer::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto& theme = currentTheme();

    searchBox.setBounds (246, 16, 340, 34);
    searchIcon.setBounds (224, 22, 22, 22);
    clearSearchButton.setBounds (588, 20, 26, 26);
    closeButton.setBounds (w - 56, 16, 34, 34);

    auto chipX = 266;
    const auto chipFont = theme.body (12.0f, false);

    for (auto* chip : useChips)
    {
        const auto t = juce::roundToInt (text::width (chipFont, chip->getButtonText()));
        chip->setBounds (chipX, 62, t + 20, 26);
        // The chip is 20 wider than its text and the gap is 5: a 40 px label fills 266 to 326 and
        // the next chip starts at 331.
        chipX += t + 25;
    }

    // The 32 and 124 repeat the row height and the top of the categories in the group list, and
    // must change with them. Five categories need 284.
    groupList->setBounds (22, 62, 180, 32 * PresetLibrary::categories().size() + 124);
    // The viewport and the details panel both end at h - 72, where the footer strip begins.
    viewport.setBounds (218, 100, 400, h - 172);
    presetList->setSize (viewport.getMaximumVisibleWidth(), presetList->getHeight());
    details->setBounds (630, 62, w - 652, h - 134);

    // Footer buttons from the right; hidden ones take no room.
    const auto buttonFont = theme.body (13.0f, true);
    auto right = w - 22;

    for (auto [button, minimum] : { std::pair<juce::TextButton*, int> { &loadButton, 120 },
                                    { &loadWithoutSavingButton, 0 },
                                    { &cancelButton, 90 } })
    {
        if (! button->isVisible())
            continue;

        const auto width = juce::jmax (juce::roundToInt (text::width (buttonFont, button->getButtonText())) + 40, minimum);
        // In a window 1000 wide, a load button of the minimum 120 fills 858 to 978, and the next
        // visible button ends at 850.
        button->setBounds (right - width, h - 52, width, 36);
        right -= width + 8;
    }
}

void PresetExplorer::paint (juce::Graphics& g)
{
    const auto& theme = currentTheme();
    const auto h = getHeight();

    g.fillAll (theme.background.withAlpha (0.97f));

    g.setColour (theme.ink);
    g.setFont (theme.title (20.0f));
    g.drawText ("Presets", juce::Rectangle<int> (22, 19, 180, 28), juce::Justification::centredLeft, true);

    g.setColour (theme.panel.withAlpha (1.0f));
    g.fillRoundedRectangle (searchField, 17.0f);

    const bool searching = searchBox.hasKeyboardFocus (true);
    g.setColour (searching ? theme.accent : theme.line);
    g.drawRoundedRectangle (searchField.reduced (0.5f), 17.0f, searching ? 1.5f : 1.0f);

    g.setColour (theme.muted);
    g.setFont (theme.body (12.0f, false));
    g.drawText ("Use on", juce::Rectangle<int> (218, 62, 44, 26), juce::Justification::centredLeft, true);

    g.setColour (theme.panel.withAlpha (theme.dark ? 0.9f : 1.0f));
    g.fillRoundedRectangle (listPanel (viewport), 14.0f);

    g.setColour (theme.muted);
    g.setFont (theme.body (12.5f, false));
    // The cancel button is placed last, furthest left, so its edge limits the text, which stops 16
    // px short of it.
    g.drawFittedText (footerText, { 22, h - 56, cancelButton.getX() - 38, 40 }, juce::Justification::centredLeft, 2, 0.9f);
}

// Drawn after the children, since rows fill the viewport to its square corners and would cover the
// outline's rounded ones.
void PresetExplorer::paintOverChildren (juce::Graphics& g)
{
    g.setColour (currentTheme().line);
    g.drawRoundedRectangle (listPanel (viewport), 14.0f, 1.0f);
}

void PresetExplorer::focusOfChildComponentChanged (FocusChangeType)
{
    // The search field's outline shows whether the search box has the focus.
    repaint (searchField.getSmallestIntegerContainer().expanded (1));
}
