#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

/** A row of mutually exclusive text segments. A press on another segment selects it and reports
    it through onChange; setSelectedIndex() changes the selection silently. */
class SegmentedControl : public juce::Component
{
public:
    SegmentedControl() = default;

    /** Selects `index` without calling onChange; repaints only if it changed. */
    void setSelectedIndex (int index);

    /** The segment under local x, or -1. */
    int segmentAt (float x) const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void (int)> onChange;
    juce::StringArray segments;
    int selectedIndex = 0;
    int hoveredIndex = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedControl)
};
