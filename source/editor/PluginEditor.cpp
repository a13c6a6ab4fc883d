#include "PluginEditor.h"

#include "editor/EmbeddedFonts.h"
#include "editor/Emblem.h"
#include "editor/Palette.h"
#include "plugin/ParameterLayout.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>

namespace
{
constexpr int headerHeight = 100;
constexpr int displayBandHeight = 280;
constexpr int knobBandHeight = 120;
constexpr int sideBlockWidth = 240; // preset bar on the left, oversampling and power on the right
constexpr int readoutWidth = 90;
constexpr int makerBlockWidth = 140;

juce::String signedOneDecimal (double v) { return (v >= 0.0 ? "+" : "") + juce::String (v, 1); }
} // namespace

QRVHmx07AudioProcessorEditor::QRVHmx07AudioProcessorEditor (QRVHmx07AudioProcessor& p)
    : AudioProcessorEditor (p)
    , audioProcessor (p)
    , presetBar (p.presetManager, p.undoManager, &editorLookAndFeel)
    , driveKnob ("Drive", &editorLookAndFeel)
    , toneKnob ("Tone", &editorLookAndFeel)
    , mixKnob ("Mix", &editorLookAndFeel)
    , outputKnob ("Output", &editorLookAndFeel)
    , presenceKnob ("Presence", &editorLookAndFeel)
{
    auto& apvts = audioProcessor.apvts;

    for (auto* knob : { &driveKnob, &toneKnob, &mixKnob, &outputKnob, &presenceKnob })
        addAndMakeVisible (*knob);

    spectrumDisplay.analyser = &audioProcessor.analysisFeed.spectrum;
    waveformDisplay.history = &audioProcessor.analysisFeed.waveform;
    addAndMakeVisible (transferCurve);
    addAndMakeVisible (waveformDisplay);
    addAndMakeVisible (spectrumDisplay);

    modeBox.setLookAndFeel (&editorLookAndFeel);
    modeBox.addItem ("WARM", 1);
    modeBox.addItem ("GRIT", 2);
    modeBox.addItem ("CRUSH", 3);
    addAndMakeVisible (modeBox);

    viewBox.setLookAndFeel (&editorLookAndFeel);
    viewBox.addItem ("SPECTRUM", 1);
    viewBox.addItem ("HARMONICS", 2);
    viewBox.setSelectedId (1, juce::dontSendNotification);
    viewBox.onChange = [this]
    {
        spectrumDisplay.viewMode = viewBox.getSelectedId() == 2 ? 1 : 0;
        spectrumDisplay.repaint();
    };
    addAndMakeVisible (viewBox);

    addAndMakeVisible (presetBar);

    oversamplingSelector.segments = { "1X", "2X", "4X", "8X" };
    oversamplingSelector.repaint();
    addAndMakeVisible (oversamplingSelector);
    addAndMakeVisible (powerButton);
    addAndMakeVisible (vuMeter);

    const auto attachKnob = [&apvts] (const char* id, QRVKnob& knob) -> std::unique_ptr<SliderAttachment>
    {
        if (apvts.getParameter (id) == nullptr)
            return nullptr;
        return std::make_unique<SliderAttachment> (apvts, id, knob.slider);
    };
    driveAttachment = attachKnob (ParamIDs::drive, driveKnob);
    toneAttachment = attachKnob (ParamIDs::tone, toneKnob);
    mixAttachment = attachKnob (ParamIDs::mix, mixKnob);
    outputAttachment = attachKnob (ParamIDs::output, outputKnob);
    presenceAttachment = attachKnob (ParamIDs::presence, presenceKnob);

    driveKnob.slider.textFromValueFunction = [] (double v) { return juce::String (v, 1) + "x"; };
    mixKnob.slider.textFromValueFunction = [] (double v) { return juce::String (juce::roundToInt (v * 100)) + "%"; };
    toneKnob.slider.textFromValueFunction = signedOneDecimal;
    outputKnob.slider.textFromValueFunction = signedOneDecimal;
    presenceKnob.slider.textFromValueFunction = signedOneDecimal;

    // Each click or choice is its own undo step, like a knob drag.
    if (auto* mode = apvts.getParameter (ParamIDs::mode))
    {
        modeAttachment = std::make_unique<juce::ParameterAttachment> (
            *mode, [this] (float v) { modeBox.setSelectedId ((int) v + 1, juce::dontSendNotification); },
            apvts.undoManager);
        modeAttachment->sendInitialUpdate();
        modeBox.onChange = [this]
        {
            if (modeBox.getSelectedId() > 0)
                modeAttachment->setValueAsCompleteGesture ((float) (modeBox.getSelectedId() - 1));
        };
    }

    if (auto* oversampling = apvts.getParameter (ParamIDs::oversampling))
    {
        oversamplingAttachment = std::make_unique<juce::ParameterAttachment> (
            *oversampling, [this] (float v) { oversamplingSelector.setSelectedIndex ((int) v); }, apvts.undoManager);
        oversamplingAttachment->sendInitialUpdate();
        oversamplingSelector.onChange = [this] (int index)
        { oversamplingAttachment->setValueAsCompleteGesture ((float) index); };
    }

    if (auto* bypass = apvts.getParameter (ParamIDs::bypass))
    {
        bypassAttachment = std::make_unique<juce::ParameterAttachment> (
            *bypass, [this] (float v) { powerButton.setOn (v < 0.5f); }, apvts.undoManager);
        bypassAttachment->sendInitialUpdate();
        powerButton.onClick = [this] { bypassAttachment->setValueAsCompleteGesture (powerButton.isOn ? 1.0f : 0.0f); };
    }

    setSize (editorWidth, editorHeight);
    setResizable (false, false);

    lastTimerMs = juce::Time::getMillisecondCounter();
    startTimer (refreshIntervalMs);
}

QRVHmx07AudioProcessorEditor::~QRVHmx07AudioProcessorEditor()
{
    stopTimer();

    for (auto* knob : { &driveKnob, &toneKnob, &mixKnob, &outputKnob, &presenceKnob })
        knob->slider.setLookAndFeel (nullptr);
    modeBox.setLookAndFeel (nullptr);
    viewBox.setLookAndFeel (nullptr);
}

void QRVHmx07AudioProcessorEditor::resized()
{
    auto bounds = getLocalBounds();

    auto header = bounds.removeFromTop (headerHeight).reduced (16, 0);
    presetBar.setBounds (header.removeFromLeft (sideBlockWidth).withSizeKeepingCentre (240, 56));
    auto rightBlock = header.removeFromRight (sideBlockWidth);
    powerButton.setBounds (rightBlock.removeFromRight (44).withSizeKeepingCentre (40, 40));
    rightBlock.removeFromRight (10);
    oversamplingSelector.setBounds (rightBlock.withSizeKeepingCentre (rightBlock.getWidth(), 28));
    aboutArea = header;

    auto displayBand = bounds.removeFromTop (displayBandHeight);

    auto leftColumn = displayBand.removeFromLeft (220).reduced (10, 12);
    modeBox.setBounds (leftColumn.removeFromTop (22).removeFromRight (96));
    leftColumn.removeFromTop (4);
    transferCurve.setBounds (leftColumn);

    auto rightColumn = displayBand.removeFromRight (220).reduced (10, 12);
    viewBox.setBounds (rightColumn.removeFromTop (22).removeFromRight (108));
    rightColumn.removeFromTop (4);
    spectrumDisplay.setBounds (rightColumn);

    waveformDisplay.setBounds (displayBand.reduced (4, 12));

    auto knobBand = bounds.removeFromTop (knobBandHeight).reduced (24, 8);
    const int kw = knobBand.getWidth() / 5;
    for (auto* knob : { &driveKnob, &toneKnob, &mixKnob, &outputKnob, &presenceKnob })
        knob->setBounds (knobBand.removeFromLeft (kw).reduced (10, 0));

    auto footer = bounds.reduced (16, 0);
    footer.removeFromLeft (96);
    footer.removeFromRight (96);
    footer.removeFromRight (makerBlockWidth);
    vuMeter.setBounds (footer.reduced (12, 16));
}

void QRVHmx07AudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto& faces = getEmbeddedTypefaces();
    const int w = getWidth();
    const int h = getHeight();

    g.fillAll (Palette::displayBlack);

    auto bounds = getLocalBounds();
    auto header = bounds.removeFromTop (juce::jmin (h, headerHeight));
    bounds.removeFromTop (displayBandHeight);
    bounds.removeFromTop (knobBandHeight);
    const auto footerArea = bounds;

    auto centre = header.reduced (16, 0);
    centre.removeFromLeft (sideBlockWidth);
    centre.removeFromRight (sideBlockWidth);

    const int cx = centre.getX() + centre.getWidth() / 2;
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

    g.setColour (juce::Colour (0xff555555));
    g.setFont (makeFont (faces.cinzel, 10.0f, "Regular"));
    const float captionY = (float) header.getHeight() + 2.0f;
    g.drawText ("TRANSFER CURVE", juce::Rectangle<float> (14.0f, captionY, 130.0f, 16.0f), juce::Justification::left,
                true);
    g.drawText ("WAVEFORM", juce::Rectangle<float> (228.0f, captionY, 130.0f, 16.0f), juce::Justification::left, true);
    g.drawText ("ANALYZER", juce::Rectangle<float> ((float) (w - 210), captionY, 130.0f, 16.0f),
                juce::Justification::left, true);

    g.setColour (juce::Colour (0xff222222));
    g.fillRect (0, headerHeight, w, 1);
    g.fillRect (0, headerHeight + displayBandHeight, w, 1);
    g.fillRect (0, headerHeight + displayBandHeight + knobBandHeight, w, 1);

    const auto& feed = audioProcessor.analysisFeed;
    const auto levelDb = [] (const std::atomic<float>& left, const std::atomic<float>& right)
    {
        return juce::Decibels::gainToDecibels (
            juce::jmax (left.load (std::memory_order_relaxed), right.load (std::memory_order_relaxed)), -60.0f);
    };

    auto footer = footerArea.reduced (16, 0);
    const auto inputStrip = footer.removeFromLeft (readoutWidth);
    const auto makerBlock = footer.removeFromRight (makerBlockWidth);
    const auto outputStrip = footer.removeFromRight (readoutWidth);

    drawLevelReadout (g, inputStrip.withSizeKeepingCentre (readoutWidth, 40), "INPUT",
                      levelDb (feed.inputLevelLeft, feed.inputLevelRight));
    drawLevelReadout (g, outputStrip.withSizeKeepingCentre (readoutWidth, 40), "OUTPUT",
                      levelDb (feed.outputLevelLeft, feed.outputLevelRight));

    auto makerUpper = makerBlock.withHeight (40);
    makerUpper.removeFromTop (12);
    g.setColour (juce::Colour (0xffff4444));
    g.setFont (makeFont (faces.cinzel, 11.0f, "Regular"));
    g.drawText ("TOVRINEL AUDIO", makerUpper.toFloat(), juce::Justification::centredRight, true);

    g.setColour (juce::Colour (0xff555555));
    g.setFont (makeFont (faces.bebasNeue, 12.0f, "Regular"));
    g.drawText (getFooterCredit(), makerBlock.withTrimmedTop (40).toFloat(), juce::Justification::centredRight, true);
}

void QRVHmx07AudioProcessorEditor::drawLevelReadout (juce::Graphics& g, juce::Rectangle<int> area,
                                                     const juce::String& caption, float dB)
{
    const auto& faces = getEmbeddedTypefaces();

    g.setColour (juce::Colour (0xff555555));
    g.setFont (makeFont (faces.cinzel, 9.0f, "Regular"));
    g.drawText (caption, area.removeFromTop (14).toFloat(), juce::Justification::centred, true);

    g.setColour (juce::Colour (0xffaaaaaa));
    g.setFont (makeFont (faces.bebasNeue, 16.0f, "Regular"));
    g.drawText (juce::String (dB, 1) + " dB", area.toFloat(), juce::Justification::centred, true);
}

void QRVHmx07AudioProcessorEditor::timerCallback() { refresh (juce::Time::getMillisecondCounter()); }

void QRVHmx07AudioProcessorEditor::refresh (juce::uint32 nowMs)
{
    // The counter is 32 bits and wraps after about 49 days: the difference is taken in 32 bits.
    const auto elapsedMs = (juce::uint32) (nowMs - (juce::uint32) lastTimerMs);
    const float dt = juce::jlimit (0.001f, 0.1f, (float) elapsedMs / 1000.0f);
    lastTimerMs = nowMs;

    auto& feed = audioProcessor.analysisFeed;
    feed.spectrum.update();
    std::copy (std::begin (feed.spectrum.smoothedResults), std::end (feed.spectrum.smoothedResults),
               spectrumDisplay.harmonics.begin());

    transferCurve.drive = (float) driveKnob.slider.getValue();
    transferCurve.inputLevel = juce::jmax (feed.inputLevelRight.load (std::memory_order_relaxed),
                                           feed.inputLevelLeft.load (std::memory_order_relaxed));
    transferCurve.mode = juce::jmax (modeBox.getSelectedId() - 1, 0);

    vuMeter.updateLevel (0, feed.outputLevelLeft.load (std::memory_order_relaxed), dt);
    vuMeter.updateLevel (1, feed.outputLevelRight.load (std::memory_order_relaxed), dt);

    transferCurve.repaint();
    waveformDisplay.repaint();
    spectrumDisplay.repaint();
    vuMeter.repaint();
    repaint (0, headerHeight + displayBandHeight + knobBandHeight, getWidth(),
             getHeight() - (headerHeight + displayBandHeight + knobBandHeight));
}

void QRVHmx07AudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    if (aboutArea.contains (e.getEventRelativeTo (this).getPosition()))
        showAboutBox();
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
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, "About QRV-HMX07", getAboutText(),
                                            "Close", nullptr, nullptr);
}
