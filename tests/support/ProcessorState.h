#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qrvtest
{
/** The processor's state, as a host saves it with a project. */
inline juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

/** Hands a saved state back to the processor, as a host does when it opens the project. */
inline void restoreState (juce::AudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}
} // namespace qrvtest
