/*
 * Turns the owner's visible presets into a flat run of headers and rows, then paints and hit-tests
 * from that run. update() fixes each item's position, and the painting, itemAt() and the
 * component's height all follow from it. Selection, favourites and the playing id are read from
 * the owner while painting, so they need only a repaint, whereas a change of filters or library
 * needs update(). Presses go to the owner, which may call update() in turn and replace the items
 * while a handler is still running.
 */
#include "presets/PresetExplorerLists.h"

#include "kit/EditorText.h"
#include "kit/Painting.h"
#include "looks/Theme.h"
#include "presets/PresetExplorerText.h"

#include <optional>

namespace
{
constexpr int emptyListHeight = 120; // the bottom of the empty-list message

// A factory preset shows its uses; a user's own shows its category, if it has one, and when it was
// saved, as in "Saved 5 Mar 14:30".
juce::String subtitleOf (const PresetInfo& preset)
{
    if (preset.factory)
        return preset.uses.joinIntoString (", ");

    const auto saved = juce::Time (preset.modified);
    const auto kind = preset.category.isNotEmpty() ? preset.category + editortext::kDot() : juce::String();
    // The day is added as a number because the usual day format would pad it to "05".
    return kind + "Saved " + juce::String (saved.getDayOfMonth()) + saved.formatted (" %b %H:%M");
}
} // namespace

PresetExplorer::PresetList::PresetList (PresetExplorer& explorer)
    : owner (explorer)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PresetExplorer::PresetList::update()
{
    const auto& categories = PresetLibrary::categories();
    // A single category and "mine" are listed without headers; other groups, such as "all" and
    // "fav", get them.
    const bool headers = ! categories.contains (owner.filter) && owner.filter != "mine";
    // Starts unset rather than as an empty string, so that a first section with an empty name
    // would still get its header.
    std::optional<juce::String> section;
    int y = 0;

    items.clear();

    for (const auto* preset : owner.visible())
    {
        const auto presetSection = preset->factory ? preset->category : juce::String ("My presets");

        // A header is added when the section differs from the previous row's, so presets of one
        // section must be next to each other in the library, or its header repeats. A header and
        // two rows start at 0, 30 and 80, and the next header at 130.
        if (headers && section != presetSection)
        {
            items.push_back ({ {}, presetSection, {}, {}, y, headerHeight });
            y += headerHeight;
            section = presetSection;
        }

        items.push_back ({ preset->id, {}, preset->name, subtitleOf (*preset), y, rowHeight });
        y += rowHeight;
    }

    // An empty list still needs a height, or there would be no area in which to paint the message.
    setSize (getWidth(), items.empty() ? emptyListHeight : y);
    // Needed as well as setSize(), which does nothing when the new items happen to add up to the
    // old height.
    repaint();
}

// Each item holds its top edge but not its bottom one, so y 30 belongs to the row that starts
// there, not to the header above. The pointer is good only until the next update().
const PresetExplorer::PresetList::Item* PresetExplorer::PresetList::itemAt (int y) const
{
    for (const auto& item : items)
        if (y >= item.y && y < item.y + item.height)
            return &item;

    return nullptr;
}

const PresetExplorer::PresetList::Item* PresetExplorer::PresetList::itemFor (const juce::String& id) const
{
    // Headers have empty ids, so without this test an empty id would find the first header.
    if (id.isEmpty())
        return nullptr;

    for (const auto& item : items)
        if (item.id == id)
            return &item;

    return nullptr;
}

// The hover is kept as an id, not a pointer, so it survives a rebuild of the items. A header's id
// is empty, so moving onto one clears the hover just as empty space does.
void PresetExplorer::PresetList::mouseMove (const juce::MouseEvent& e)
{
    const auto* item = itemAt (e.y);
    const auto id = item != nullptr ? item->id : juce::String();

    if (id != hoveredId)
    {
        hoveredId = id;
        repaint();
    }
}

void PresetExplorer::PresetList::mouseExit (const juce::MouseEvent&)
{
    if (hoveredId.isNotEmpty())
    {
        hoveredId.clear();
        repaint();
    }
}

// Both handlers take the id before acting: selecting and the star rebuild the items.

void PresetExplorer::PresetList::mouseDown (const juce::MouseEvent& e)
{
    const auto* item = itemAt (e.y);

    if (item == nullptr || ! item->isPreset())
        return;

    const auto id = item->id;

    // Up to starWidth a press toggles the favourite; to the right of it the press selects the
    // preset.
    if (e.x > starWidth)
    {
        // The second press of a double click on the row just chosen is not a new audition.
        if (e.getNumberOfClicks() > 1 && id == owner.selectedId)
            return;

        owner.select (id, true);
        return;
    }

    owner.toggleFavourite (id);
}

// The first press has already selected the row through mouseDown(), so no id is passed on. This
// asks for a plain load directly, without requestLoad() and its check of askUnsaved.
void PresetExplorer::PresetList::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto* item = itemAt (e.y);

    if (item != nullptr && item->isPreset() && e.x > starWidth && owner.onLoad)
        owner.onLoad (LoadMode::Load);
}

void PresetExplorer::PresetList::paint (juce::Graphics& g)
{
    const auto& theme = currentTheme();
    const auto w = getWidth();

    if (items.empty())
    {
        g.setColour (theme.muted);
        g.setFont (theme.body (13.5f, false));
        g.drawFittedText (owner.emptyMessage(), { 30, 30, w - 60, 90 }, juce::Justification::centredTop, 3);
        return;
    }

    const auto clip = g.getClipBounds();

    for (const auto& item : items)
    {
        // Skips what lies wholly outside the area being redrawn, so repainting just the playing
        // marker costs one row rather than the whole list.
        if (item.y + item.height <= clip.getY() || item.y >= clip.getBottom())
            continue;

        if (item.isPreset())
            paintRow (g, item);
        else
            paintHeader (g, item);
    }
}

void PresetExplorer::PresetList::paintHeader (juce::Graphics& g, const Item& item) const
{
    const auto& theme = currentTheme();

    explorer::drawCaption (g, item.header, 16.0f, (float) item.y + 19.0f, 11.0f, theme.muted);

    g.setColour (theme.line.withMultipliedAlpha (0.4f));
    g.fillRect (0, item.y + item.height - 1, getWidth(), 1);
}

void PresetExplorer::PresetList::paintRow (juce::Graphics& g, const Item& item) const
{
    const auto& theme = currentTheme();
    const auto w = getWidth();
    const auto y = item.y;
    const auto h = item.height;

    // The selection is tested first, so a selected row looks the same with the pointer over it.
    if (item.id == owner.selectedId)
    {
        g.setColour (theme.accent.withAlpha (theme.dark ? 0.16f : 0.09f));
        g.fillRect (0, y, w, h);
        g.setColour (theme.accent);
        g.fillRect (0, y, 3, h);
    }
    else if (item.id == hoveredId)
    {
        g.setColour (theme.ink.withAlpha (0.04f));
        g.fillRect (0, y, w, h);
    }

    g.setColour (theme.line.withMultipliedAlpha (0.25f));
    g.fillRect (0, y + h - 1, w, 1);

    // A 15 px square centred on the row's height and kept within starWidth: for a row at y 30 it
    // spans 15 to 30 across and starts 47.5 down.
    const auto star = IconButton::iconPath (IconButton::Icon::Star, { 15.0f, (float) y + (float) h / 2.0f - 7.5f, 15.0f, 15.0f });
    const auto stroke = painting::roundedStroke (1.3f);

    if (owner.library.favourites.contains (item.id))
    {
        g.setColour (theme.accent);
        g.fillPath (star);
    }
    else
    {
        g.setColour (theme.ink.withAlpha (0.4f));
    }

    // Uses the colour left by the branch above: accent around a filled star, faint ink for an
    // empty one.
    g.strokePath (star, stroke);

    const bool playing = item.id == owner.playingId;
    // Text starts at 44 and leaves 14 free on the right, or 36 when the marker's bars need the
    // room: in a list 400 wide that is 342 or 320.
    const auto textWidth = w - (playing ? 36 : 14) - 44;

    g.setColour (theme.ink);
    g.setFont (theme.body (14.0f, true));
    g.drawText (item.name, juce::Rectangle<int> (44, y + 8, textWidth, 18), juce::Justification::centredLeft, true);

    g.setColour (theme.muted);
    g.setFont (theme.body (12.0f, false));
    g.drawText (item.subtitle, juce::Rectangle<int> (44, y + 26, textWidth, 16), juce::Justification::centredLeft, true);

    if (playing)
        paintPlayingMarker (g, item);
}

void PresetExplorer::PresetList::repaintPlayingMarker()
{
    // Around the bars paintPlayingMarker draws: 30 to 17 left of the edge, up to 12 above their foot.
    if (const auto* item = itemFor (owner.playingId))
        repaint (getWidth() - 31, item->y + item->height / 2 - 7, 18, 14);
}

void PresetExplorer::PresetList::paintPlayingMarker (juce::Graphics& g, const Item& item) const
{
    const auto w = (float) getWidth();
    const auto bottom = (float) item.y + (float) item.height / 2.0f + 6.0f;
    // The bars' heights come from the clock rather than from a stored step, so uneven repaints
    // don't change their speed. They move only as often as something repaints them.
    const auto t = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    const float phases[] = { 0.0f, 2.1f, 4.2f };

    g.setColour (currentTheme().accent);

    for (int i = 0; i < 3; ++i)
    {
        // The sine's -1 to 1 becomes 0 to 1 and then a height of 4 to 12, with a cycle of about
        // 0.9 seconds. The phases set the bars roughly a third of a cycle apart; without audio
        // flowing they all rest at 4.
        const auto height = owner.audioFlowing
                                ? 4.0f + 8.0f * (0.5f + 0.5f * (float) std::sin (7.0 * t + (double) phases[i]))
                                : 4.0f;
        g.fillRoundedRectangle (w - 30.0f + 5.0f * (float) i, bottom - height, 3.0f, height, 1.0f);
    }
}
