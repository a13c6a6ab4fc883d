#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

/** A row of mutually exclusive text segments. A press on another segment selects it and reports
    it through onChange; so do the left and right arrows, Home and End when it has keyboard focus.
    setSelectedIndex() changes the selection silently. */
class SegmentedControl : public juce::Component
{
public:
    SegmentedControl();

    /** Selects `index` without calling onChange; repaints only if it changed. */
    void setSelectedIndex (int index);

    /** The segment under local x, or -1. */
    int segmentAt (float x) const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Selects `index` as a click on it would (onChange when it changed). */
    void choose (int index);

    std::function<void (int)> onChange;
    juce::StringArray segments;
    int selectedIndex = 0;
    int hoveredIndex = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedControl)
};
