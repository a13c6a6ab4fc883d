/*
 * Editor window that lays out a fixed 100 % panel of knobs, displays, selectors and switches, and
 * binds each one to a processor parameter. Through the attachments, every user change lands as a
 * complete gesture followed by recordUndoStep. Zoom never moves any bounds: each child gets a
 * scale transform and the editor is resized to match. A timer polls the processor's analysis feed;
 * refresh() feeds the displays, re-syncs monitoring state that can change elsewhere, and repaints
 * only what changed, slowing to a check interval while hidden. Letters toggle compare and step the
 * listen mode, a right-click opens the zoom menu, and a click on the header's centre opens the
 * about dialog.
 */
#include "PluginEditor.h"

#include "editor/EditorDialog.h"
#include "editor/EmbeddedFonts.h"
#include "editor/Emblem.h"
#include "editor/Palette.h"
#include "editor/ZoomSetting.h"
#include "plugin/ParameterLayout.h"
#include "plugin/ParameterText.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace
{
constexpr int headerHeight = 100;
constexpr int displayBandHeight = 280;
constexpr int knobBandHeight = 120;
constexpr int sideBlockWidth = 240; // preset bar on the left; oversampling, A/B and power on the right
constexpr int readoutWidth = 90;
constexpr int makerBlockWidth = 140;
constexpr int monitorBlockWidth = 236; // compare, its level match and the listen choice

// 100 + 280 + 120 = 500: the footer runs from y = 500 to the bottom of the 100 % panel.
constexpr int footerTop = headerHeight + displayBandHeight + knobBandHeight;

const juce::Colour readoutGrey{ 0xffaaaaaa };

// The listen selector's segment index is the index into this array, so its order must follow the
// order of listenModeNames. Index 0 counts as ordinary output in showMonitoring.
constexpr std::array<ListenMode, 3> listenModes{ ListenMode::out, ListenMode::band, ListenMode::delta };
// Index 0 is slot A and 1 is slot B, matching the segments { "A", "B" } set in attachMonitoring.
constexpr std::array<SettingsSlot, 2> slots{ SettingsSlot::a, SettingsSlot::b };

template <typename Value, size_t n>
int indexIn (const std::array<Value, n>& values, Value value)
{
    // Yields n when the value is absent, since find then returns end().
    return (int) (std::find (values.begin(), values.end(), value) - values.begin());
}

/** The footer, left to right: input readout, meter, output readout, monitoring aids, maker. */
struct FooterLayout
{
    juce::Rectangle<int> input, meter, output, monitor, maker;
};

// One shared footer geometry at 100 %, so resized(), paint() and the readout repaints in refresh()
// agree. After a 16 px margin on each side, the input readout takes 90 px on the left. From the
// right come the maker at 140, the monitor block at 236 and the output readout at 90. The meter
// gets what remains, inset 18 px across and 16 px down.
FooterLayout layoutFooter()
{
    const int width = QRVHmx07AudioProcessorEditor::editorWidth;
    const int height = QRVHmx07AudioProcessorEditor::editorHeight;
    auto footer = juce::Rectangle<int> (0, footerTop, width, height - footerTop).reduced (16, 0);

    FooterLayout layout;
    layout.input = footer.removeFromLeft (readoutWidth);
    layout.maker = footer.removeFromRight (makerBlockWidth);
    layout.monitor = footer.removeFromRight (monitorBlockWidth);
    layout.output = footer.removeFromRight (readoutWidth);
    layout.meter = footer.reduced (18, 16);
    return layout;
}

juce::String nameOf (Param p) { return ParameterText::nameOf (parameterInfo (p)); }

BandHandles::Range rangeOf (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    // The parameter's default is normalised, so it is mapped back through the range to give the
    // default in the parameter's own units.
    return { range.start, range.end, range.convertFrom0to1 (parameter.getDefaultValue()) };
}
} // namespace

QRVHmx07AudioProcessorEditor::QRVHmx07AudioProcessorEditor (QRVHmx07AudioProcessor& p)
    : AudioProcessorEditor (p)
    , audioProcessor (p)
    , presetBar (p.presetManager, p.undoManager, p.historyLock, &editorLookAndFeel)
    , latencySwitch ("Fixed Lat")
    , driveKnob (nameOf (Param::drive), &editorLookAndFeel)
    , toneKnob (nameOf (Param::tone), &editorLookAndFeel)
    , mixKnob (nameOf (Param::mix), &editorLookAndFeel)
    , outputKnob (nameOf (Param::output), &editorLookAndFeel)
    , presenceKnob (nameOf (Param::presence), &editorLookAndFeel)
    , autoGainSwitch (nameOf (Param::autoGain))
    , matchReadout (true, 16.0f, juce::Justification::centredLeft)
    , listenNote (false, 10.0f, juce::Justification::centredLeft)
    , zoomFile (ZoomSetting::getDefaultFile())
{
    auto& apvts = audioProcessor.apvts;

    for (auto* knob : { &driveKnob, &toneKnob, &mixKnob, &outputKnob, &presenceKnob })
        addAndMakeVisible (*knob);

    // The displays read the processor's analysis feed through these pointers; refresh() drives
    // their updates.
    spectrumDisplay.analyser = &audioProcessor.analysisFeed.spectrum;
    waveformDisplay.history = &audioProcessor.analysisFeed.waveform;
    addAndMakeVisible (transferCurve);
    addAndMakeVisible (waveformDisplay);
    addAndMakeVisible (spectrumDisplay);

    // Cleared again in the destructor, so the box does not keep pointing at editorLookAndFeel.
    modeBox.setLookAndFeel (&editorLookAndFeel);
    // Item IDs start at 1, so ID = choice index + 1; the mode attachment below maps the parameter
    // value v to ID v + 1.
    modeBox.addItemList (ParameterText::choicesOf (parameterInfo (Param::mode)), 1);
    addAndMakeVisible (modeBox);

    viewBox.setLookAndFeel (&editorLookAndFeel);
    viewBox.addItem ("SPECTRUM", 1);
    viewBox.addItem ("HARMONICS", 2);
    viewBox.setSelectedId (1, juce::dontSendNotification);
    // The view is editor state only, not a parameter: ID 2 selects view mode 1 (harmonics), and
    // anything else selects 0.
    viewBox.onChange = [this]
    {
        spectrumDisplay.viewMode = viewBox.getSelectedId() == 2 ? 1 : 0;
        spectrumDisplay.updateBandControls();
        spectrumDisplay.repaint();
    };
    addAndMakeVisible (viewBox);

    addAndMakeVisible (presetBar);

    // Segments come from the parameter's own choices, so a segment index equals the parameter's
    // choice value.
    oversamplingSelector.segments = ParameterText::choicesOf (parameterInfo (Param::oversampling));
    oversamplingSelector.repaint();
    addAndMakeVisible (oversamplingSelector);
    addAndMakeVisible (latencySwitch);
    latencySwitch.onClick = [this]
    {
        // Fixed latency is processor state, not a parameter; reading it back shows whatever the
        // processor actually holds.
        audioProcessor.setFixedLatency (! audioProcessor.isLatencyFixed());
        latencySwitch.setOn (audioProcessor.isLatencyFixed());
    };
    addAndMakeVisible (powerButton);
    addAndMakeVisible (vuMeter);
    addAndMakeVisible (autoGainSwitch);

    const auto attachKnob = [&apvts] (const char* id, QRVKnob& knob) -> std::unique_ptr<SliderAttachment>
    {
        // A missing parameter leaves the knob with a null attachment instead of binding it.
        if (apvts.getParameter (id) == nullptr)
            return nullptr;
        return std::make_unique<SliderAttachment> (apvts, id, knob.slider);
    };
    driveAttachment = attachKnob (ParamIDs::drive, driveKnob);
    toneAttachment = attachKnob (ParamIDs::tone, toneKnob);
    mixAttachment = attachKnob (ParamIDs::mix, mixKnob);
    outputAttachment = attachKnob (ParamIDs::output, outputKnob);
    presenceAttachment = attachKnob (ParamIDs::presence, presenceKnob);

    for (auto [param, knob] : { std::pair{ Param::drive, &driveKnob }, std::pair{ Param::tone, &toneKnob },
                                std::pair{ Param::mix, &mixKnob }, std::pair{ Param::output, &outputKnob },
                                std::pair{ Param::presence, &presenceKnob } })
    {
        // Shown values use the same readout text as the parameter itself.
        knob->slider.textFromValueFunction = [&info = parameterInfo (param)] (double v)
        { return ParameterText::readout (info, v); };
        // Typed values read as the host's field and the renderer read them.
        knob->readTypedValue = [&info = parameterInfo (param)] (const juce::String& text) -> std::optional<double>
        {
            // Text that does not read as a value gives nullopt, and the knob refuses it.
            if (const auto value = ParameterText::readClamped (info, text))
                return (double) *value;
            return std::nullopt;
        };
    }

    // Arrow steps in each knob's own units: a tenth of x, a percent, half a dB (with shift a tenth of that).
    // The end of a drag, a run of keys or a typed value writes its values into the tree at once,
    // so that they belong to its own undo step, not to whichever the tree's timer finds open.
    for (auto* knob : { &driveKnob, &toneKnob, &mixKnob, &outputKnob, &presenceKnob })
        knob->slider.onDragEnd = [this] { recordUndoStep(); };

    driveKnob.setKeyboardSteps (0.1, 0.01);
    mixKnob.setKeyboardSteps (0.01, 0.001);
    for (auto* knob : { &toneKnob, &outputKnob, &presenceKnob })
        knob->setKeyboardSteps (0.5, 0.05);

    // Each click or choice is its own undo step, like a knob drag.
    if (auto* mode = apvts.getParameter (ParamIDs::mode))
    {
        // Parameter changes from any source (host, undo, preset) set the box with
        // dontSendNotification, so onChange does not fire and write the value straight back.
        // sendInitialUpdate shows the current value at once.
        modeAttachment = std::make_unique<juce::ParameterAttachment> (
            *mode, [this] (float v) { modeBox.setSelectedId ((int) v + 1, juce::dontSendNotification); },
            apvts.undoManager);
        modeAttachment->sendInitialUpdate();
        modeBox.onChange = [this]
        {
            // ID 0 means no item is selected; nothing is written then, but the undo step is still
            // closed.
            if (modeBox.getSelectedId() > 0)
                modeAttachment->setValueAsCompleteGesture ((float) (modeBox.getSelectedId() - 1));
            recordUndoStep();
        };
    }

    if (auto* oversampling = apvts.getParameter (ParamIDs::oversampling))
    {
        // The selector index is written and read directly as the choice value.
        oversamplingAttachment = std::make_unique<juce::ParameterAttachment> (
            *oversampling, [this] (float v) { oversamplingSelector.setSelectedIndex ((int) v); }, apvts.undoManager);
        oversamplingAttachment->sendInitialUpdate();
        oversamplingSelector.onChange = [this] (int index)
        {
            oversamplingAttachment->setValueAsCompleteGesture ((float) index);
            recordUndoStep();
        };
    }

    if (auto* bypass = apvts.getParameter (ParamIDs::bypass))
    {
        // The button is lit while the processor is not bypassed. A click on a lit button writes
        // bypass 1; the callback then sees v = 1 and darkens it. The click itself never changes
        // the lit state.
        bypassAttachment = std::make_unique<juce::ParameterAttachment> (
            *bypass, [this] (float v) { powerButton.setOn (v < 0.5f); }, apvts.undoManager);
        bypassAttachment->sendInitialUpdate();
        powerButton.onClick = [this]
        {
            bypassAttachment->setValueAsCompleteGesture (powerButton.isOn ? 1.0f : 0.0f);
            recordUndoStep();
        };
    }

    if (auto* autoGain = apvts.getParameter (ParamIDs::autoGain))
    {
        // Lit when the value is at least 0.5; a click writes the opposite of what is shown, and
        // the callback relights the switch.
        autoGainAttachment = std::make_unique<juce::ParameterAttachment> (
            *autoGain, [this] (float v) { autoGainSwitch.setOn (v >= 0.5f); }, apvts.undoManager);
        autoGainAttachment->sendInitialUpdate();
        autoGainSwitch.onClick = [this]
        {
            autoGainAttachment->setValueAsCompleteGesture (autoGainSwitch.isOn ? 0.0f : 1.0f);
            recordUndoStep();
        };
    }

    // Both add children, so they must run before applyZoom, which gives the zoom transform only to
    // children present at that moment.
    attachBandHandles();
    attachMonitoring();

    // Keyboard: Tab walks the controls in visual order, row by row.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus (true);
    int focusOrder = 0;
    // Order numbers run 1 to 19 in this list's order; controls left out are reached only by the
    // traverser's default order.
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &presetBar, &oversamplingSelector, &latencySwitch, &slotSelector, &copyButton, &powerButton, &modeBox,
             &autoGainSwitch, &viewBox, &spectrumDisplay, &lowCutField, &highCutField, &driveKnob, &toneKnob, &mixKnob,
             &outputKnob, &presenceKnob, &compareButton, &listenSelector })
        c->setExplicitFocusOrder (++focusOrder);

    modeBox.setTitle ("Mode");
    viewBox.setTitle ("View");
    oversamplingSelector.setTitle ("Oversampling");
    latencySwitch.setTitle ("Fixed latency");
    transferCurve.setTitle ("Transfer curve");
    waveformDisplay.setTitle ("Waveform");
    vuMeter.setTitle ("Output level");
    slotSelector.setTitle ("Slot");
    listenSelector.setTitle ("Listen");
    matchReadout.setTitle ("Compare level match");

    // The size is set only by applyZoom; the host cannot drag it.
    setResizable (false, false);
    // The stored zoom is read before the first applyZoom, so the window opens at the remembered
    // size.
    zoomPercent = ZoomSetting::load (zoomFile);
    applyZoom();

    // Seeds the clock so the first refresh measures dt from construction.
    lastTimerMs = juce::Time::getMillisecondCounter();
    startTimer (refreshIntervalMs);
}

void QRVHmx07AudioProcessorEditor::attachBandHandles()
{
    auto& apvts = audioProcessor.apvts;
    auto* low = apvts.getParameter (ParamIDs::lowCut);
    auto* high = apvts.getParameter (ParamIDs::highCut);
    // Without both edges nothing is attached and the two edge fields are never added, so they stay
    // hidden.
    if (low == nullptr || high == nullptr)
        return;

    auto& band = spectrumDisplay.band;
    // Gives each handle its parameter's start, end and default.
    band.setRange (BandHandles::low, rangeOf (*low));
    band.setRange (BandHandles::high, rangeOf (*high));

    const auto fieldOf = [this] (BandHandles::Edge edge) -> EdgeValueField&
    { return edge == BandHandles::low ? lowCutField : highCutField; };
    // Each edge's callback moves the drawn band and repaints its value field, so the typed-value
    // box follows host changes, undo and drags alike.
    const auto follow = [this, fieldOf] (BandHandles::Edge edge)
    {
        return [this, fieldOf, edge] (float hz)
        {
            spectrumDisplay.setBandFrequency (edge, hz);
            fieldOf (edge).repaint();
        };
    };
    lowCutAttachment = std::make_unique<juce::ParameterAttachment> (*low, follow (BandHandles::low), apvts.undoManager);
    highCutAttachment =
        std::make_unique<juce::ParameterAttachment> (*high, follow (BandHandles::high), apvts.undoManager);
    // Places both handles at the current values before any drag can start.
    lowCutAttachment->sendInitialUpdate();
    highCutAttachment->sendInitialUpdate();

    // A drag is one gesture, so one undo step; a double-click is another.
    const auto attachmentOf = [this] (BandHandles::Edge edge) -> juce::ParameterAttachment&
    { return edge == BandHandles::low ? *lowCutAttachment : *highCutAttachment; };
    // A drag wraps its moves in beginGesture / setValueAsPartOfGesture / endGesture on that edge's
    // attachment, then closes one undo step.
    band.onDragStart = [attachmentOf] (BandHandles::Edge edge) { attachmentOf (edge).beginGesture(); };
    band.onDrag = [attachmentOf] (BandHandles::Edge edge, float hz)
    { attachmentOf (edge).setValueAsPartOfGesture (hz); };
    band.onDragEnd = [this, attachmentOf] (BandHandles::Edge edge)
    {
        attachmentOf (edge).endGesture();
        recordUndoStep();
    };
    // Runs after ranges and frequencies are set, so the display's edge controls start from the
    // right values.
    spectrumDisplay.updateBandControls();

    // A typed edge reads as the host's field reads it and lands as one gesture, so one undo step.
    for (auto [edge, param, control] :
         { std::tuple{ BandHandles::low, Param::lowCut, &spectrumDisplay.lowCutControl },
           std::tuple{ BandHandles::high, Param::highCut, &spectrumDisplay.highCutControl } })
    {
        auto& field = fieldOf (edge);
        // Text comes from the display's current band frequency, not from the parameter, so it
        // tracks the handle while it is dragged.
        field.getValueText = [&band, &info = parameterInfo (param), e = edge]
        { return ParameterText::readout (info, band.getFrequency (e)); };
        field.readTypedValue = [&info = parameterInfo (param)] (const juce::String& text)
        { return ParameterText::readClamped (info, text); };
        // A typed value goes to the display's edge control instead of straight to the attachment.
        field.onValueTyped = [edgeControl = control] (float hz) { edgeControl->setFrequency (hz); };
        addAndMakeVisible (field);
    }

    // Defaults are captured once and indexed by the edge's value, which relies on low being 0 and
    // high 1.
    band.onReset =
        [this, attachmentOf, defaults = std::array<float, 2>{ rangeOf (*low).defaultHz, rangeOf (*high).defaultHz }] (
            BandHandles::Edge edge)
    {
        // A reset lands as one complete gesture and its own undo step.
        attachmentOf (edge).setValueAsCompleteGesture (defaults[(size_t) edge]);
        recordUndoStep();
    };
}

void QRVHmx07AudioProcessorEditor::attachMonitoring()
{
    slotSelector.segments = { "A", "B" };
    // Every monitoring handler changes the processor first and then re-reads it all through
    // showMonitoring(), so the controls only ever show processor state.
    slotSelector.onChange = [this] (int index)
    {
        audioProcessor.selectSlot (slots[(size_t) index]);
        showMonitoring();
    };
    copyButton.onClick = [this]
    {
        const auto from = audioProcessor.getActiveSlot();
        // Always copies from the active slot into the other one.
        audioProcessor.copySlot (from, otherSlot (from));
        showMonitoring();
    };

    compareButton.onClick = [this] { toggleCompare(); };
    listenSelector.segments = juce::StringArray (listenModeNames, (int) std::size (listenModeNames));
    listenSelector.onChange = [this] (int index)
    {
        audioProcessor.setListenMode (listenModes[(size_t) index]);
        showMonitoring();
    };

    for (juce::Component* c : std::initializer_list<juce::Component*>{ &slotSelector, &copyButton, &compareButton,
                                                                       &matchReadout, &listenNote, &listenSelector })
        addAndMakeVisible (c);
    // Shows the processor's current slot, compare and listen state from the start.
    showMonitoring();
}

// Pushes the processor's monitoring state into the controls. It runs after each monitoring action
// and on every visible refresh tick, so changes from the host or another editor also appear.
void QRVHmx07AudioProcessorEditor::showMonitoring()
{
    const auto slot = audioProcessor.getActiveSlot();
    slotSelector.setSelectedIndex (indexIn (slots, slot));
    const auto from = slotSelector.segments[indexIn (slots, slot)];
    const auto to = slotSelector.segments[indexIn (slots, otherSlot (slot))];
    // With slot B active this reads "COPY B TO A"; the second text is the mixed-case form.
    copyButton.setCaption ("COPY " + from + " TO " + to, "Copy " + from + " to " + to);

    compareButton.setOn (audioProcessor.isComparing());
    latencySwitch.setOn (audioProcessor.isLatencyFixed()); // a restored project may change it
    matchReadout.show (getMatchText (audioProcessor.getCompareMatchDb()), readoutGrey);

    // Out of the ordinary output, the caption of the choice says what is heard, in red.
    const int listen = indexIn (listenModes, audioProcessor.getListenMode());
    listenSelector.setSelectedIndex (listen);
    // Any mode other than index 0, for example band at index 1, turns the caption red and names
    // the mode being heard.
    if (listen > 0)
        listenNote.show ("LISTENING: " + listenSelector.segments[listen], Palette::captionRed);
    else
        listenNote.show ("LISTEN", Palette::textGrey);
}

void QRVHmx07AudioProcessorEditor::toggleCompare()
{
    audioProcessor.setComparing (! audioProcessor.isComparing());
    showMonitoring();
}

void QRVHmx07AudioProcessorEditor::stepListenMode (int step)
{
    const int count = (int) listenModes.size();
    const int index = indexIn (listenModes, audioProcessor.getListenMode());
    // C++ % keeps the sign, hence + count. With 3 modes, index 0 and step -1 give ((-1 % 3) + 3) %
    // 3 = 2, which wraps to delta.
    audioProcessor.setListenMode (listenModes[(size_t) (((index + step) % count + count) % count)]);
    showMonitoring();
}

juce::String QRVHmx07AudioProcessorEditor::getMatchText (float dB)
{
    // Tenths, so that a match that rounds to nothing reads as no sign at all.
    const int tenths = std::isfinite (dB) ? juce::roundToInt (juce::jlimit (-18.0f, 18.0f, dB) * 10.0f) : 0;
    const auto sign = tenths > 0 ? "+" : tenths < 0 ? "-" : "";
    // Integer division of the absolute value keeps the sign separate; -5 / 10 would be 0 and lose
    // it.
    return sign + juce::String (std::abs (tenths) / 10) + "." + juce::String (std::abs (tenths) % 10) + " dB";
}

// Called only for copyState's side effect of bringing the tree up to date with the current
// parameter values; the copy itself is dropped.
void QRVHmx07AudioProcessorEditor::recordUndoStep() { (void) audioProcessor.apvts.copyState(); }

QRVHmx07AudioProcessorEditor::~QRVHmx07AudioProcessorEditor()
{
    // The timer stops first so no refresh runs while members are being torn down.
    stopTimer();
    // The about box leaves its modal state before it is destroyed. Its callback's SafePointer
    // guards against the editor being gone.
    if (aboutBox != nullptr)
        aboutBox->exitModalState (0);
    aboutBox.reset();

    // A run of arrow keys cut short by closing the window still ends its gesture.
    for (auto* knob : { &driveKnob, &toneKnob, &mixKnob, &outputKnob, &presenceKnob })
        knob->slider.finishKeySteps();

    // A drag cut short by closing the window still ends its gesture.
    if (const auto edge = spectrumDisplay.band.getDraggedEdge(); edge != BandHandles::none)
        spectrumDisplay.band.mouseUp ({}, {});
    // A fresh BandHandles replaces the callbacks set in attachBandHandles, which capture this
    // editor and its attachments.
    spectrumDisplay.band = BandHandles();

    // No component keeps pointing at editorLookAndFeel after the editor is gone.
    for (auto* knob : { &driveKnob, &toneKnob, &mixKnob, &outputKnob, &presenceKnob })
        knob->slider.setLookAndFeel (nullptr);
    modeBox.setLookAndFeel (nullptr);
    viewBox.setLookAndFeel (nullptr);
}

void QRVHmx07AudioProcessorEditor::applyZoom()
{
    // Children keep their 100 % bounds and are drawn through the zoom; the host's content scale,
    // which the framework applies to the editor itself, multiplies on top.
    const float scale = (float) zoomPercent / 100.0f;
    const auto transform = juce::AffineTransform::scale (scale);
    for (auto* child : getChildren())
        child->setTransform (transform);

    setSize (juce::roundToInt ((float) editorWidth * scale), juce::roundToInt ((float) editorHeight * scale));
    repaint();
}

void QRVHmx07AudioProcessorEditor::setZoom (int percent, bool remember)
{
    // Only the listed zoom choices are accepted; anything else is ignored.
    if (! ZoomSetting::isChoice (percent))
        return;

    // Remembering writes the file only when the value differs from what is stored, even if the
    // editor already shows this zoom.
    if (remember && percent != ZoomSetting::load (zoomFile))
        (void) ZoomSetting::save (zoomFile, percent);
    if (percent == zoomPercent)
        return;

    zoomPercent = percent;
    applyZoom();
}

juce::PopupMenu QRVHmx07AudioProcessorEditor::createZoomMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("ZOOM");
    for (int percent : ZoomSetting::choices)
        menu.addItem (percent, getZoomChoiceText (percent), true, percent == zoomPercent);
    return menu;
}

bool QRVHmx07AudioProcessorEditor::fitsScreen (int percent) const
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    // With no display found, every zoom counts as fitting.
    if (display == nullptr)
        return true;
    // The host's own scale multiplies the zoom; the screen's user area is in logical pixels.
    const float hostScale = juce::Component::getApproximateScaleFactorForComponent (this);
    // With a host scale of 1.25 and a zoom of 150 %, the window needs 1.875 times the panel size
    // in the screen's user area.
    const float scale = hostScale * (float) percent / 100.0f;
    return (float) editorWidth * scale <= (float) display->userArea.getWidth()
           && (float) editorHeight * scale <= (float) display->userArea.getHeight();
}

juce::String QRVHmx07AudioProcessorEditor::getZoomChoiceText (int percent) const
{
    return juce::String (percent) + "%" + (fitsScreen (percent) ? "" : " (larger than the screen)");
}

// Children are placed at fixed 100 % coordinates; zoom only transforms them.
void QRVHmx07AudioProcessorEditor::resized()
{
    // The layout is made once at 100 %; zoom only changes how it is drawn.
    juce::Rectangle<int> bounds (0, 0, editorWidth, editorHeight);

    auto header = bounds.removeFromTop (headerHeight).reduced (16, 0);
    presetBar.setBounds (header.removeFromLeft (sideBlockWidth).withSizeKeepingCentre (240, 56));
    auto rightBlock = header.removeFromRight (sideBlockWidth);
    // In the 240 px right block the power button takes 44 px and a 10 px gap follows, leaving 186
    // px. Oversampling gets 186 − 78 − 4 = 104 px beside the latency switch, and copy gets 186 −
    // 76 − 4 = 106 px beside the slots.
    powerButton.setBounds (rightBlock.removeFromRight (44).withSizeKeepingCentre (40, 40));
    rightBlock.removeFromRight (10);
    // Two rows level with the preset bar's: oversampling; the A/B slots and the copy between them.
    auto rows = rightBlock.withSizeKeepingCentre (rightBlock.getWidth(), 56);
    auto oversamplingRow = rows.removeFromTop (26);
    latencySwitch.setBounds (oversamplingRow.removeFromRight (78).withSizeKeepingCentre (78, 18));
    oversamplingRow.removeFromRight (4);
    oversamplingSelector.setBounds (oversamplingRow);
    rows.removeFromTop (4);
    slotSelector.setBounds (rows.removeFromLeft (76));
    rows.removeFromLeft (4);
    copyButton.setBounds (rows);
    // What is left of the header between the two side blocks opens the about box when clicked (see
    // mouseDown).
    aboutArea = header;

    auto displayBand = bounds.removeFromTop (displayBandHeight);

    // A 220 px column inset by 10 leaves 200 px for the mode box and the transfer curve.
    auto leftColumn = displayBand.removeFromLeft (220).reduced (10, 12);
    modeBox.setBounds (leftColumn.removeFromTop (22).removeFromRight (96));
    leftColumn.removeFromTop (4);
    transferCurve.setBounds (leftColumn);

    auto rightColumn = displayBand.removeFromRight (220).reduced (10, 12);
    viewBox.setBounds (rightColumn.removeFromTop (22).removeFromRight (108));
    rightColumn.removeFromTop (4);
    // A 16 px row under the spectrum, split in half with 4 px trimmed from each side, leaves an 8
    // px gap between the two edge fields.
    auto edgeRow = rightColumn.removeFromBottom (16);
    rightColumn.removeFromBottom (4);
    spectrumDisplay.setBounds (rightColumn);
    lowCutField.setBounds (edgeRow.removeFromLeft (edgeRow.getWidth() / 2).withTrimmedRight (4));
    highCutField.setBounds (edgeRow.withTrimmedLeft (4));

    waveformDisplay.setBounds (displayBand.reduced (4, 12));
    // In the caption row, right-aligned with the inside of the waveform display.
    autoGainSwitch.setBounds (waveformDisplay.getRight() - 2 - 86, headerHeight + 2, 86, 16);

    auto knobBand = bounds.removeFromTop (knobBandHeight).reduced (24, 8);
    // Five equal slots, each inset 10 px on both sides.
    const int kw = knobBand.getWidth() / 5;
    for (auto* knob : { &driveKnob, &toneKnob, &mixKnob, &outputKnob, &presenceKnob })
        knob->setBounds (knobBand.removeFromLeft (kw).reduced (10, 0));

    const auto footer = layoutFooter();
    vuMeter.setBounds (footer.meter);

    // Compare with its level match beside it; below, the listen choice under its caption.
    auto monitor = footer.monitor.reduced (6, 0).withSizeKeepingCentre (footer.monitor.getWidth() - 12, 66);
    auto compareRow = monitor.removeFromTop (26);
    compareButton.setBounds (compareRow.removeFromLeft (104));
    compareRow.removeFromLeft (8);
    matchReadout.setBounds (compareRow);
    listenNote.setBounds (monitor.removeFromTop (14).reduced (2, 0));
    listenSelector.setBounds (monitor.removeFromTop (26));
}

void QRVHmx07AudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto& faces = getEmbeddedTypefaces();
    const int w = editorWidth;
    const int h = editorHeight;

    // The fill comes before the transform, so the whole window is black at any zoom; everything
    // after is drawn in 100 % coordinates.
    g.fillAll (Palette::displayBlack);
    if (zoomPercent != 100)
        g.addTransform (juce::AffineTransform::scale ((float) zoomPercent / 100.0f));

    auto bounds = juce::Rectangle<int> (0, 0, w, h);
    auto header = bounds.removeFromTop (juce::jmin (h, headerHeight));

    auto centre = header.reduced (16, 0);
    centre.removeFromLeft (sideBlockWidth);
    centre.removeFromRight (sideBlockWidth);

    const int cx = centre.getX() + centre.getWidth() / 2;
    // A 30 × 30 emblem, centred horizontally in the header's middle span, 7 px from the top.
    drawEmblem (g, juce::Rectangle<float> ((float) (cx - 15), 7.0f, 30.0f, 30.0f), Palette::accentRed, 1.2f);

    {
        auto titleArea = centre;
        titleArea.removeFromTop (38);
        g.setColour (juce::Colour (0xffffffff));
        g.setFont (makeFont (faces.cinzel, 34.0f, "Bold"));
        g.drawText ("QRV-HMX07", titleArea.withHeight (juce::jmin (titleArea.getHeight(), 40)).toFloat(),
                    juce::Justification::centred, true);
    }

    g.setColour (juce::Colour (0xffff4444));
    g.setFont (makeFont (faces.bebasNeue, 12.0f, "Regular"));
    g.drawText ("TOVRINEL AUDIO", centre.withTop (centre.getBottom() - 16).toFloat(), juce::Justification::centred,
                true);

    g.setColour (Palette::textGrey);
    g.setFont (makeFont (faces.cinzel, 10.0f, "Regular"));
    const float captionY = (float) header.getHeight() + 2.0f;
    // Caption x positions sit just inside each column: the left column starts at 10, the waveform
    // at 224 and the right column at w − 220 + 10.
    g.drawText ("TRANSFER CURVE", juce::Rectangle<float> (14.0f, captionY, 130.0f, 16.0f), juce::Justification::left,
                true);
    g.drawText ("WAVEFORM", juce::Rectangle<float> (228.0f, captionY, 130.0f, 16.0f), juce::Justification::left, true);
    g.drawText ("ANALYZER", juce::Rectangle<float> ((float) (w - 210), captionY, 130.0f, 16.0f),
                juce::Justification::left, true);

    // Dividers at y = 100, 380 and 500 separate the header, display band, knob band and footer.
    g.setColour (juce::Colour (0xff222222));
    g.fillRect (0, headerHeight, w, 1);
    g.fillRect (0, headerHeight + displayBandHeight, w, 1);
    g.fillRect (0, headerHeight + displayBandHeight + knobBandHeight, w, 1);

    const auto footer = layoutFooter();
    // The same texts that refresh() compares against, so a readout repaints only when its text
    // changes.
    const auto [inputText, outputText] = getLevelReadoutTexts();
    drawLevelReadout (g, footer.input.withSizeKeepingCentre (readoutWidth, 40), "INPUT", inputText);
    drawLevelReadout (g, footer.output.withSizeKeepingCentre (readoutWidth, 40), "OUTPUT", outputText);

    const auto makerBlock = footer.maker;
    // The upper 40 px of the maker block, less its top 12 px; the credit line fills the part
    // below.
    auto makerUpper = makerBlock.withHeight (40);
    makerUpper.removeFromTop (12);
    g.setColour (juce::Colour (0xffff4444));
    g.setFont (makeFont (faces.cinzel, 11.0f, "Regular"));
    g.drawText ("TOVRINEL AUDIO", makerUpper.toFloat(), juce::Justification::centredRight, true);

    g.setColour (Palette::textGrey);
    g.setFont (makeFont (faces.bebasNeue, 12.0f, "Regular"));
    g.drawText (getFooterCredit(), makerBlock.withTrimmedTop (40).toFloat(), juce::Justification::centredRight, true);
}

void QRVHmx07AudioProcessorEditor::drawLevelReadout (juce::Graphics& g, juce::Rectangle<int> area,
                                                     const juce::String& caption, const juce::String& valueText)
{
    const auto& faces = getEmbeddedTypefaces();

    g.setColour (Palette::textGrey);
    g.setFont (makeFont (faces.cinzel, 9.0f, "Regular"));
    // The caption takes the top 14 px and the value the rest; at the 40 px height used here that
    // is 26 px.
    g.drawText (caption, area.removeFromTop (14).toFloat(), juce::Justification::centred, true);

    g.setColour (juce::Colour (0xffaaaaaa));
    g.setFont (makeFont (faces.bebasNeue, 16.0f, "Regular"));
    g.drawText (valueText, area.toFloat(), juce::Justification::centred, true);
}

void QRVHmx07AudioProcessorEditor::timerCallback() { refresh (juce::Time::getMillisecondCounter()); }

bool QRVHmx07AudioProcessorEditor::isOnScreen() const
{
    if (! isVisible())
        return false;
    // Without a window of its own (a test drives it) it counts as shown; a minimised one is not.
    const auto* peer = getPeer();
    return peer == nullptr || (! peer->isMinimised() && isShowing());
}

void QRVHmx07AudioProcessorEditor::refresh (juce::uint32 nowMs)
{
    // The counter is 32 bits and wraps after about 49 days: the difference is taken in 32 bits.
    const auto elapsedMs = (juce::uint32) (nowMs - (juce::uint32) lastTimerMs);
    // After a long gap, for example 2 s hidden, dt is held to 0.1 s so one tick cannot move the
    // meter by a large step.
    const float dt = juce::jlimit (0.001f, 0.1f, (float) elapsedMs / 1000.0f);
    lastTimerMs = nowMs;

    // Nobody sees it: nothing is analysed or drawn. The next tick on screen catches up.
    // While hidden the timer only looks in a few times a second for the editor coming back.
    lastRedraw = {};
    const bool onScreen = isOnScreen();
    // The timer restarts only when the interval must change; restarting on every tick would reset
    // its countdown each time. A stopped timer is left stopped.
    if (isTimerRunning() && getTimerInterval() != (onScreen ? refreshIntervalMs : hiddenCheckIntervalMs))
        startTimer (onScreen ? refreshIntervalMs : hiddenCheckIntervalMs);
    if (! onScreen)
        return;

    auto& feed = audioProcessor.analysisFeed;
    feed.spectrum.update();
    std::copy (std::begin (feed.spectrum.smoothedResults), std::end (feed.spectrum.smoothedResults),
               spectrumDisplay.harmonics.begin());

    const float drive = (float) driveKnob.slider.getValue();
    const float inputLevel = juce::jmax (feed.inputLevelRight.load (std::memory_order_relaxed),
                                         feed.inputLevelLeft.load (std::memory_order_relaxed));
    // A box with no selection (ID 0) gives mode 0 rather than -1.
    const int mode = juce::jmax (modeBox.getSelectedId() - 1, 0);
    // The input dot moves by less than a pixel for a level change below a thousandth.
    const bool curveChanged = ! juce::exactlyEqual (drive, transferCurve.drive) || mode != transferCurve.mode
                              || std::abs (inputLevel - transferCurve.inputLevel) >= 0.001f;
    transferCurve.drive = drive;
    transferCurve.mode = mode;
    // The stored input level moves only on a change big enough to repaint. Small drifts therefore
    // add up against the stored value until they reach 0.001.
    if (curveChanged)
        transferCurve.inputLevel = inputLevel;

    // The meter repaints only if its shown segments differ after the update.
    const auto segmentsBefore = vuMeter.getShownSegments();
    vuMeter.updateLevel (0, feed.outputLevelLeft.load (std::memory_order_relaxed), dt);
    vuMeter.updateLevel (1, feed.outputLevelRight.load (std::memory_order_relaxed), dt);

    // Compare, listen and the slot may also change from the host or another editor, and the
    // preset named in the box with an undo from the host.
    showMonitoring();
    presetBar.showCurrentPreset();

    // Only what changed is drawn again.
    lastRedraw.curve = curveChanged;
    // Each display's takeSnapshot result decides whether it is repainted.
    lastRedraw.waveform = waveformDisplay.takeSnapshot();
    lastRedraw.spectrum = spectrumDisplay.takeSnapshot();
    lastRedraw.meter = vuMeter.getShownSegments() != segmentsBefore;
    if (lastRedraw.curve)
        transferCurve.repaint();
    if (lastRedraw.waveform)
        waveformDisplay.repaint();
    if (lastRedraw.spectrum)
        spectrumDisplay.repaint();
    if (lastRedraw.meter)
        vuMeter.repaint();

    // The panel's own live drawing is the two level readouts, redrawn when their text changes.
    const auto readoutTexts = getLevelReadoutTexts();
    lastRedraw.readouts = readoutTexts != shownReadoutTexts;
    if (lastRedraw.readouts)
    {
        shownReadoutTexts = readoutTexts;
        const auto footer = layoutFooter();
        // Readout rectangles are in 100 % coordinates while the editor repaints in zoomed ones. At
        // 150 %, the input readout at x = 16, y = 500, 90 px wide becomes x = 24, y = 750, 135 px
        // wide.
        const auto zoom = juce::AffineTransform::scale ((float) zoomPercent / 100.0f);
        for (const auto& readout : { footer.input, footer.output })
            repaint (readout.toFloat().transformedBy (zoom).getSmallestIntegerContainer());
    }
}

std::pair<juce::String, juce::String> QRVHmx07AudioProcessorEditor::getLevelReadoutTexts() const
{
    const auto& feed = audioProcessor.analysisFeed;
    const auto levelText = [] (const std::atomic<float>& left, const std::atomic<float>& right)
    {
        // The louder channel in dB with a floor of -60 and one decimal: a gain of 0.5 reads "-6.0
        // dB", and silence reads "-60.0 dB".
        return juce::String (juce::Decibels::gainToDecibels (juce::jmax (left.load (std::memory_order_relaxed),
                                                                         right.load (std::memory_order_relaxed)),
                                                             -60.0f),
                             1)
               + " dB";
    };
    return { levelText (feed.inputLevelLeft, feed.inputLevelRight),
             levelText (feed.outputLevelLeft, feed.outputLevelRight) };
}

void QRVHmx07AudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        // Menu items carry the percent as their ID (see createZoomMenu); the SafePointer drops the
        // result if the editor closed meanwhile.
        auto menu = createZoomMenu();
        menu.setLookAndFeel (&editorLookAndFeel);
        const auto at = juce::Rectangle<int> (e.getScreenX(), e.getScreenY(), 1, 1);
        // Aimed at a child, which the zoom draws scaled: the menu is drawn at the zoom too.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetBar).withTargetScreenArea (at),
                            [safe = SafePointer<QRVHmx07AudioProcessorEditor> (this)] (int result)
                            {
                                if (safe != nullptr && result > 0)
                                    safe->setZoom (result);
                            });
        return;
    }

    // Dividing by the zoom brings the click back to panel coordinates: at 150 %, (600, 30) becomes
    // (400, 20), which is then tested against aboutArea.
    const auto position = e.getEventRelativeTo (this).position / ((float) zoomPercent / 100.0f);
    if (aboutArea.contains ((int) std::floor (position.x), (int) std::floor (position.y)))
        showAboutBox();
}

bool QRVHmx07AudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Plain letters only: with Ctrl, Alt or Cmd the key belongs to the host.
    const auto mods = key.getModifiers();
    if (! (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown()))
    {
        // A key with no key code falls back to its text character. Lower-casing lets a shifted
        // letter match too, since Shift reverses the listen step.
        const int code = key.getKeyCode() != 0 ? key.getKeyCode() : (int) key.getTextCharacter();
        const auto letter = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code);
        if (letter == compareKey)
        {
            toggleCompare();
            return true;
        }
        if (letter == listenKey)
        {
            stepListenMode (mods.isShiftDown() ? -1 : 1);
            return true;
        }
    }

    // With the panel itself focused, Tab enters the controls at the first (shift: the last) one.
    if (! key.isKeyCode (juce::KeyPress::tabKey) || ! hasKeyboardFocus (false))
        return false;

    auto traverser = createKeyboardFocusTraverser();
    auto all = traverser->getAllComponents (this);
    // Only components that take focus are candidates, so Tab lands on a control and not on a
    // display.
    all.erase (
        std::remove_if (all.begin(), all.end(), [] (const juce::Component* c) { return ! c->getWantsKeyboardFocus(); }),
        all.end());
    if (all.empty())
        return false;

    (key.getModifiers().isShiftDown() ? all.back() : all.front())->grabKeyboardFocus();
    return true;
}

juce::String QRVHmx07AudioProcessorEditor::getAboutText()
{
    return "QRV-HMX07 - Harmonic Midbass Saturator\n"
           "Design and DSP by Tovrinel Audio. Built with JUCE.\n"
           "Cinzel and Bebas Neue fonts: SIL Open Font License.\n"
           "\n"
           "\"Density without volume.\"";
}

juce::String QRVHmx07AudioProcessorEditor::getFooterCredit() { return "BUILT WITH JUCE - FONTS UNDER OFL"; }

void QRVHmx07AudioProcessorEditor::showAboutBox()
{
    // Only one about box at a time: a second click brings the open one forward.
    if (aboutBox != nullptr)
    {
        aboutBox->toFront (true);
        return;
    }

    aboutBox = EditorDialog::create ("About QRV-HMX07", getAboutText(), &editorLookAndFeel);
    // Button result 1; Return and Escape both press it.
    aboutBox->addButton ("Close", 1, juce::KeyPress (juce::KeyPress::returnKey),
                         juce::KeyPress (juce::KeyPress::escapeKey));

    juce::StringArray zooms;
    for (int percent : ZoomSetting::choices)
        zooms.add (getZoomChoiceText (percent));
    // Items follow ZoomSetting::choices in order, so an item index is a choice index; the current
    // zoom is preselected without notification.
    aboutBox->addComboBox ("zoom", zooms, "Zoom");
    if (auto* box = aboutBox->getComboBoxComponent ("zoom"))
    {
        box->setTitle ("Zoom");
        box->setSelectedItemIndex (
            (int) (std::find (std::begin (ZoomSetting::choices), std::end (ZoomSetting::choices), zoomPercent)
                   - std::begin (ZoomSetting::choices)),
            juce::dontSendNotification);
        box->onChange = [safe = SafePointer<QRVHmx07AudioProcessorEditor> (this), box]
        {
            const int index = box->getSelectedItemIndex();
            // Out-of-range indices, such as -1 for no selection, are ignored.
            if (safe != nullptr && juce::isPositiveAndBelow (index, (int) std::size (ZoomSetting::choices)))
                safe->setZoom (ZoomSetting::choices[index]);
        };
    }

    // When the box closes, the modal callback drops it, which lets a later click create a new one.
    EditorDialog::show (*aboutBox, *this,
                        [safe = SafePointer<QRVHmx07AudioProcessorEditor> (this)] (int)
                        {
                            if (safe != nullptr)
                                safe->aboutBox.reset();
                        });
    // Return closes the box, as it does in every alert: the focus starts on the button.
    if (auto* close = aboutBox->getButton (0))
        if (close->isShowing())
            close->grabKeyboardFocus();
}
