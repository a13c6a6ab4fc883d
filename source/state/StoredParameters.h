#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A stored parameter document (the XML of a host state or a preset file) read and made ready
    for AudioProcessorValueTreeState::replaceState, with an account of what was refused or changed. */
struct StoredParameters
{
    enum class Refusal
    {
        none,
        unreadable, // not strict UTF-8, a processing instruction, or not XML
        otherRoot   // XML, but its root is not the parameter tree's type
    };

    /** The tree for replaceState; null when the document is refused. */
    std::unique_ptr<juce::XmlElement> tree;
    Refusal refusal = Refusal::none;
    /** Why the document was refused, for a person. */
    juce::String error;
    /** Ids of PARAMs dropped because their value is not a number. */
    juce::StringArray unusableValues;
    /** Tags of other elements dropped because they carry an id. */
    juce::StringArray strayElements;
    /** Ids the document does not mention, added with the value in effect now. */
    juce::StringArray added;
};

/** Reads the text of a stored state or preset file for `apvts`.
    Refused, because the framework's XML parser mishandles them: text that is not strict UTF-8
    (the parser steps over its end), and text with a processing instruction ("<?...?>") anywhere
    but in a leading XML declaration (the parser loops for ever on one followed by text inside an
    element). Refused too: any root other than exactly the tree's type (also one differing only in
    case), which would change the tree's type and make every later host state unreadable.
    An accepted tree is sanitised:
    - repeated attributes keep only the first (the tree applies the first but would save the last);
    - a PARAM whose value is not a number is dropped, so damaged data cannot poison a parameter
      (and the audio) with NaN, and so is any other element carrying an id (the tree would bind a
      parameter to it);
    - every parameter the document does not mention gets a PARAM with its current value, so it
      keeps that value (the tree alone would reset it to its default).
    A PARAM that is present without a value still restores that parameter's default. */
StoredParameters readStoredParameters (const juce::String& text, juce::AudioProcessorValueTreeState& apvts);
