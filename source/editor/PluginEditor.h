#pragma once

#include "editor/CompareButton.h"
#include "editor/EdgeValueField.h"
#include "editor/PowerButton.h"
#include "editor/PushButton.h"
#include "editor/QRVKnob.h"
#include "editor/QRVLookAndFeel.h"
#include "editor/SegmentedControl.h"
#include "editor/SpectrumDisplay.h"
#include "editor/StatusText.h"
#include "editor/SwitchButton.h"
#include "editor/TransferCurveComponent.h"
#include "editor/VUMeterComponent.h"
#include "editor/WaveformDisplay.h"
#include "editor/PresetBar.h"

#include <juce_audio_processors/juce_audio_processors.h>

class QRVHmx07AudioProcessor;

/** The plug-in window, laid out at 900 x 580: preset bar, title, oversampling with the fixed
    latency switch, the A/B slots and power in the header; transfer curve, waveform with the auto
    gain switch, and spectrum with the band handles, and under it the band's edges as numbers to
    type; five knobs; level readouts, meter and the monitoring aids (compare with its level match,
    listen mode) in the footer. Every sound control is bound to its parameter; the
    monitoring aids and the slots go through the processor's own calls, and a 33 ms tick shows
    their state as the processor has it (the editor keeps none of it), besides moving the analysis
    data into the displays.
    The whole layout is drawn at the zoom the person chose (75 to 200 %, remembered per user); a
    content scale from the host applies on top of it. Every control takes keyboard focus, in
    visual order. */
class QRVHmx07AudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr int editorWidth = 900;
    static constexpr int editorHeight = 580;
    static constexpr int refreshIntervalMs = 33;
    static constexpr int hiddenCheckIntervalMs = 250;

    explicit QRVHmx07AudioProcessorEditor (QRVHmx07AudioProcessor&);
    ~QRVHmx07AudioProcessorEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Opens the about box (asynchronous, modal), with the zoom choice. */
    void showAboutBox();

    /** The zoom in percent, one of ZoomSetting::choices. */
    int getZoom() const noexcept { return zoomPercent; }
    /** Draws the whole layout at `percent` (ignored unless it is one of the choices) and resizes
        the window to match; `remember` keeps the choice for this person's next editor. */
    void setZoom (int percent, bool remember = true);
    /** The right-click menu of the panel: one ticked entry per zoom, with the zoom as item id. */
    juce::PopupMenu createZoomMenu() const;
    /** Whether the window at `percent` (with the host's scale) fits the screen it is on; true
        when it is on none. */
    bool fitsScreen (int percent) const;
    /** A zoom as the menu and the about box offer it: "150%", or "200% (larger than the screen)". */
    juce::String getZoomChoiceText (int percent) const;
    /** The open about box, or null. */
    juce::AlertWindow* getAboutBox() const noexcept { return aboutBox.get(); }

    /** One refresh tick at the given millisecond counter: analyses the latest spectrum block,
        feeds the displays and the meter, and repaints the parts whose drawing changed. While the
        editor is not on screen (hidden, minimised) it analyses and draws nothing. */
    void refresh (juce::uint32 nowMs);
    /** Visible, and not in a minimised window. */
    bool isOnScreen() const;

    /** What the last refresh tick asked to be drawn again. */
    struct Redraw
    {
        bool curve = false, waveform = false, spectrum = false, meter = false, readouts = false;
        bool any() const noexcept { return curve || waveform || spectrum || meter || readouts; }
    };
    Redraw getLastRedraw() const noexcept { return lastRedraw; }

    /** The header area that opens the about box when clicked. */
    juce::Rectangle<int> getAboutArea() const noexcept { return aboutArea; }

    /** The text of the about box. */
    static juce::String getAboutText();
    /** The one-line credit in the footer. */
    static juce::String getFooterCredit();

    /** The compare level match as shown beside the switch: signed, one decimal ("+2.4 dB"). */
    static juce::String getMatchText (float dB);

    /** Keys for the monitoring aids, wherever the focus is (unless a control takes the key). */
    static constexpr juce::juce_wchar compareKey = 'c';
    static constexpr juce::juce_wchar listenKey = 'l';

    QRVHmx07AudioProcessor& audioProcessor;

    QRVLookAndFeel editorLookAndFeel;
    PresetBar presetBar;
    SegmentedControl oversamplingSelector;
    /** Fixed latency (the project's choice, not a parameter): lit, the latency stays that of 8X
        whatever the oversampling, so switching while playing never makes the host re-align. */
    SwitchButton latencySwitch;
    PowerButton powerButton;
    TransferCurveComponent transferCurve;
    WaveformDisplay waveformDisplay;
    SpectrumDisplay spectrumDisplay;
    EdgeValueField lowCutField{ "Low Cut" };
    EdgeValueField highCutField{ "High Cut" };
    juce::ComboBox modeBox;
    juce::ComboBox viewBox;
    QRVKnob driveKnob;
    QRVKnob toneKnob;
    QRVKnob mixKnob;
    QRVKnob outputKnob;
    QRVKnob presenceKnob;
    VUMeterComponent vuMeter;
    SwitchButton autoGainSwitch;
    SegmentedControl slotSelector;
    PushButton copyButton;
    CompareButton compareButton;
    StatusText matchReadout;
    StatusText listenNote;
    SegmentedControl listenSelector;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    void timerCallback() override;
    /** Writes parameter changes into the tree now, closing the undo step they belong to. */
    void recordUndoStep();
    void applyZoom();
    void attachBandHandles();
    void attachMonitoring();
    /** Brings the compare switch, level match, listen choice and slot buttons to the processor's state. */
    void showMonitoring();
    void toggleCompare();
    void stepListenMode (int step);
    void drawLevelReadout (juce::Graphics&, juce::Rectangle<int> area, const juce::String& caption,
                           const juce::String& valueText);
    /** The input and output readouts' texts ("-12.3 dB") for the levels the feed has now. */
    std::pair<juce::String, juce::String> getLevelReadoutTexts() const;

    std::unique_ptr<SliderAttachment> driveAttachment;
    std::unique_ptr<SliderAttachment> toneAttachment;
    std::unique_ptr<SliderAttachment> mixAttachment;
    std::unique_ptr<SliderAttachment> outputAttachment;
    std::unique_ptr<SliderAttachment> presenceAttachment;
    std::unique_ptr<juce::ParameterAttachment> modeAttachment;
    std::unique_ptr<juce::ParameterAttachment> oversamplingAttachment;
    std::unique_ptr<juce::ParameterAttachment> bypassAttachment;
    std::unique_ptr<juce::ParameterAttachment> autoGainAttachment;
    std::unique_ptr<juce::ParameterAttachment> lowCutAttachment;
    std::unique_ptr<juce::ParameterAttachment> highCutAttachment;

    std::unique_ptr<juce::AlertWindow> aboutBox;
    std::pair<juce::String, juce::String> shownReadoutTexts;
    Redraw lastRedraw;
    juce::Rectangle<int> aboutArea;
    juce::int64 lastTimerMs = 0;
    juce::File zoomFile;
    int zoomPercent = 100;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QRVHmx07AudioProcessorEditor)
};
