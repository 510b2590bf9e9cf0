/*
 * Draws the groups as rows and turns a press on one into a call to owner.setFilter(). A row number
 * is an index into rowIds(), which puts the fixed groups before the categories; rowY() and rowAt()
 * must agree on the gap left between the two for the caption. The selected row is read from the
 * owner at each paint, so only the hovered row is stored here.
 */
#include "presets/PresetExplorerLists.h"

#include "looks/Theme.h"
#include "presets/PresetExplorerText.h"

namespace
{
constexpr int rowHeight = 32;
// Has to equal the number of ids in explorer::fixedGroupIds(), or the categories would be drawn
// and clicked in the wrong places.
constexpr int fixedRows = 3;
constexpr int categoriesTop = 124; // below the caption
} // namespace

PresetExplorer::GroupList::GroupList (PresetExplorer& explorer)
    : owner (explorer)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::StringArray PresetExplorer::GroupList::rowIds()
{
    auto ids = explorer::fixedGroupIds();
    ids.addArray (PresetLibrary::categories());
    return ids;
}

// Rows 0 to 2 start at 0, 32 and 64. From row 3 on, the offset moves the rows below the caption:
// 96 + 124 - 96 gives 124, and row 4 starts at 156.
int PresetExplorer::GroupList::rowY (int row)
{
    return row < fixedRows ? rowHeight * row : rowHeight * row + categoriesTop - rowHeight * fixedRows;
}

// The inverse of rowY(): y 70 is row 2, 96 to 123 is the caption's gap and gives -1, and 160 gives
// (160 - 124) / 32 = 1, so row 4.
int PresetExplorer::GroupList::rowAt (juce::Point<int> point) const
{
    // Negative y needs its own test, because integer division rounds towards zero and would turn
    // -5 into row 0.
    if (point.x < 0 || point.x >= getWidth() || point.y < 0)
        return -1;

    if (point.y < rowHeight * fixedRows)
        return point.y / rowHeight;

    if (point.y < categoriesTop)
        return -1;

    const auto k = (point.y - categoriesTop) / rowHeight;
    return k < PresetLibrary::categories().size() ? fixedRows + k : -1;
}

void PresetExplorer::GroupList::mouseMove (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.getPosition());

    if (row != hovered)
    {
        hovered = row;
        repaint();
    }
}

void PresetExplorer::GroupList::mouseExit (const juce::MouseEvent&)
{
    if (hovered != -1)
    {
        hovered = -1;
        repaint();
    }
}

void PresetExplorer::GroupList::mouseDown (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.getPosition());

    if (row >= 0)
        owner.setFilter (rowIds()[row]);
}

void PresetExplorer::GroupList::paint (juce::Graphics& g)
{
    const auto& theme = currentTheme();
    const auto ids = rowIds();
    const auto w = getWidth();

    for (int row = 0; row < ids.size(); ++row)
    {
        const auto& id = ids[row];
        const juce::Rectangle<int> area (0, rowY (row), w, rowHeight);
        const bool selected = id == owner.filter;

        if (selected || row == hovered)
        {
            g.setColour (selected ? theme.accent : theme.ink.withAlpha (0.07f));
            g.fillRoundedRectangle (area.toFloat(), 10.0f);
        }

        g.setColour (selected ? theme.onAccent : theme.ink);
        g.setFont (theme.body (13.5f, selected));
        g.drawText (explorer::groupName (id), area.withTrimmedLeft (12).withTrimmedRight (12), juce::Justification::centredLeft, true);

        int count = 0;

        // The search and the use count too, so the number is how many presets the list would hold
        // with this group chosen. It is worked out at each paint, which is why filtersChanged()
        // only has to repaint this component.
        for (const auto& preset : owner.library.allPresets)
            count += owner.matches (preset, id, true) ? 1 : 0;

        g.setColour (selected ? theme.onAccent.withAlpha (0.8f) : theme.muted);
        g.setFont (theme.body (12.0f, false));
        g.drawText (juce::String (count), area.withTrimmedLeft (10).withTrimmedRight (10), juce::Justification::centredRight, false);
    }

    // Falls in the gap between the last fixed row, which ends at 96, and the first category at
    // 124.
    explorer::drawCaption (g, "Categories", 12.0f, 116.0f, 11.0f, theme.muted);
}
