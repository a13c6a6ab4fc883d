#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QRVHmx07AudioProcessor;

/** The plug-in window, 900 x 580. */
class QRVHmx07AudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit QRVHmx07AudioProcessorEditor (QRVHmx07AudioProcessor&);
    ~QRVHmx07AudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

private:
    QRVHmx07AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QRVHmx07AudioProcessorEditor)
};
