#include "PluginEditor.h"
#include "plugin/PluginProcessor.h"

QRVHmx07AudioProcessorEditor::QRVHmx07AudioProcessorEditor (QRVHmx07AudioProcessor& p)
    : AudioProcessorEditor (p), processor (p)
{
    setResizable (false, false);
    setSize (900, 580);
}

QRVHmx07AudioProcessorEditor::~QRVHmx07AudioProcessorEditor() = default;

void QRVHmx07AudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0a0a0a));
}
