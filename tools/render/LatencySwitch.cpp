#include "LatencySwitch.h"

#include "state/LatencyElement.h"

namespace qrvrender
{
namespace
{
// The framework's binary XML: a magic number, the length of what follows, the text.
constexpr juce::uint32 xmlMagic = 0x21324356;

/** The plug-in's state inside its VST3 component state, with the latency choice added; whatever
    the component state holds after it (the framework's own data) is kept as it is. */
bool addChoiceTo (juce::MemoryBlock& componentState)
{
    if (componentState.getSize() <= 8 || juce::ByteOrder::littleEndianInt (componentState.getData()) != xmlMagic)
        return false;
    const auto length =
        (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (componentState.getData(), 4));
    if (length == 0 || 8 + length > componentState.getSize())
        return false;

    const auto document = juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) (8 + length));
    if (document == nullptr)
        return false;
    (void) LatencyElement::takeFrom (*document);
    LatencyElement::appendTo (*document, true);

    juce::MemoryBlock updated;
    juce::AudioProcessor::copyXmlToBinary (*document, updated);
    updated.append (juce::addBytesToPointer (componentState.getData(), 8 + length),
                    componentState.getSize() - 8 - length);
    componentState = std::move (updated);
    return true;
}
} // namespace

bool selectFixedLatency (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return false;

    juce::MemoryBlock componentState;
    if (! componentState.fromBase64Encoding (component->getAllSubText()) || ! addChoiceTo (componentState))
        return false;
    component->deleteAllTextElements();
    component->addTextElement (componentState.toBase64Encoding());

    juce::MemoryBlock updated;
    juce::AudioProcessor::copyXmlToBinary (*host, updated);
    plugin.setStateInformation (updated.getData(), (int) updated.getSize());
    return true;
}
} // namespace qrvrender
