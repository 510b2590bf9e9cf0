#pragma once

#include "presets/PresetExplorer.h"

/** The fixed groups and the categories, with their preset counts. */
class PresetExplorer::GroupList : public juce::Component
{
public:
    explicit GroupList (PresetExplorer& owner);

    /** The group id of each row, top to bottom. */
    static juce::StringArray rowIds();

    /** The row at a point, or −1 between and beside rows. */
    int rowAt (juce::Point<int> point) const;

    /** Top of a row. */
    static int rowY (int row);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    PresetExplorer& owner;
    int hovered = -1;
};

/** The listed presets under section headers. Items copy what they show, so a library call
    that re-reads the folder leaves nothing dangling. */
class PresetExplorer::PresetList : public juce::Component
{
public:
    struct Item
    {
        juce::String id;     // empty for a section header
        juce::String header; // a header's text
        juce::String name;
        juce::String subtitle;
        int y = 0;
        int height = 0;

        bool isPreset() const { return id.isNotEmpty(); }
    };

    static constexpr int rowHeight = 50;
    static constexpr int headerHeight = 30;
    static constexpr int starWidth = 39;

    explicit PresetList (PresetExplorer& owner);

    /** Rebuilds the items from the library and the owner's filters. */
    void update();

    /** The item holding list y, or nullptr. */
    const Item* itemAt (int y) const;
    const Item* itemFor (const juce::String& id) const;

    /** Repaints the playing preset's marker, when it is listed. */
    void repaintPlayingMarker();

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    PresetExplorer& owner;
    std::vector<Item> items;
    juce::String hoveredId;

private:
    void paintHeader (juce::Graphics& g, const Item& item) const;
    void paintRow (juce::Graphics& g, const Item& item) const;
    void paintPlayingMarker (juce::Graphics& g, const Item& item) const;
};
