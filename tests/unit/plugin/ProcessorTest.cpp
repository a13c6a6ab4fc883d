/*
 * Tests the whole audio processor through its public calls: identity and program stubs, accepted
 * bus layouts, the byte layout of the saved state, restoring states and ignoring damaged ones,
 * latency reporting, bypass, metering and processing before preparation or after reset. Each test
 * gets a fresh processor and an empty MIDI buffer from the fixture, with helpers that read
 * parameters, set them in own units and save the state. Several tests build their own processors
 * in loops, one for each oversampling index, so that every index starts from a freshly prepared
 * instance. Most audio checks use exact float equality, so any change in processing order shows up
 * as a failure.
 */
#include "plugin/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/ParameterChange.h"
#include "support/SavedStates.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

using qrvtest::setParameter;
using qrvtest::stateBlob;

namespace
{
// midi stays empty and is passed to every processBlock call, since the processor takes no MIDI.
struct ProcessorTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    QRVHmx07AudioProcessor processor;
    juce::MidiBuffer midi;

    juce::RangedAudioParameter& param (const char* id) { return *processor.apvts.getParameter (id); }
    float raw (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }
    void setValue (const char* id, float v) { setParameter (processor, id, v); }

    juce::MemoryBlock saveState()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // offset continues the phase across blocks: block b passes b * blockSize, so consecutive
    // blocks form one unbroken sine. Every channel gets the same signal.
    void fillSine (juce::AudioBuffer<float>& buffer, float freq, double rate, float amp, int offset = 0)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (
                    ch, i, amp * (float) std::sin (2.0 * juce::MathConstants<double>::pi * freq * (i + offset) / rate));
    }
};

// Builds a layout with one input bus and one output bus, for checkBusesLayoutSupported and
// setBusesLayout.
juce::AudioProcessor::BusesLayout layout (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}
} // namespace

TEST_F (ProcessorTest, IdentityAndProgramStubs)
{
    EXPECT_EQ (processor.getName(), "QRV-HMX07");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // There is one program, and it is named "Default" whatever index is asked for. Selecting or
    // renaming a program changes nothing, not even the saved bytes.
    EXPECT_EQ (processor.getProgramName (5), "Default");

    const auto before = saveState();
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Other");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (saveState(), before);
}

TEST_F (ProcessorTest, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    // A layout passes only when input and output match and are both mono or both stereo.
    // Mismatched, disabled, 5.1 and quad layouts are refused.
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::disabled(), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::quadraphonic(), Set::quadraphonic())));
}

TEST_F (ProcessorTest, StateBlobLayoutHoldsElevenDefaults)
{
    const auto blob = saveState();
    // The blob holds 4 magic bytes, a 32-bit length at bytes 4 to 7, the XML text from byte 8 and
    // a closing zero byte. Its size is therefore 8 + length + 1, which is why the length must
    // equal size - 9.
    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length is read little-endian: bytes[4] is the lowest byte.
    const auto length = (juce::uint32) bytes[4] | ((juce::uint32) bytes[5] << 8) | ((juce::uint32) bytes[6] << 16)
                        | ((juce::uint32) bytes[7] << 24);
    EXPECT_EQ (length, blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)), (size_t) length);
    // The XML is written on a single line, with one PARAM child for each of the eleven parameters.
    EXPECT_FALSE (text.containsChar ('\n'));
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMETERS"));
    EXPECT_EQ (xml->getNumChildElements(), 11);

    const std::pair<const char*, double> defaults[] = { { "drive", 2 },       { "mix", 0.5 },    { "low_freq", 80 },
                                                        { "high_freq", 250 }, { "mode", 0 },     { "output", 0 },
                                                        { "tone", 0 },        { "presence", 0 }, { "oversampling", 2 },
                                                        { "auto_gain", 1 },   { "bypass", 0 } };
    for (auto [id, value] : defaults)
    {
        auto* e = xml->getChildByAttribute ("id", id);
        ASSERT_NE (e, nullptr) << id;
        EXPECT_TRUE (e->hasTagName ("PARAM"));
        EXPECT_DOUBLE_EQ (e->getDoubleAttribute ("value", -1), value) << id;
    }
}

TEST_F (ProcessorTest, StateRestoresInAFreshInstance)
{
    // Six parameters are moved away from their defaults. The fresh instance must take every one of
    // them, and saving it again must give the same bytes.
    setValue ("drive", 7.25f);
    setValue ("mode", 2.0f);
    setValue ("oversampling", 3.0f);
    setValue ("auto_gain", 0.0f);
    setValue ("bypass", 1.0f);
    setValue ("tone", -3.5f);
    const auto blob = saveState();

    QRVHmx07AudioProcessor other;
    other.setStateInformation (blob.getData(), (int) blob.getSize());
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        EXPECT_FLOAT_EQ (other.apvts.getParameter (ranged->getParameterID())->getValue(), ranged->getValue())
            << ranged->getParameterID();
    }
    juce::MemoryBlock again;
    other.getStateInformation (again);
    EXPECT_EQ (again, blob);
}

// States saved by version 1.0.0 load with every parameter as it was saved, and saving again
// writes the same bytes.
TEST_F (ProcessorTest, StatesSavedBy100RestoreEveryParameter)
{
    // Each saved state comes with the raw value and shown text expected for each parameter.
    // SCOPED_TRACE labels any failure with the state's file.
    for (const auto& state : qrvtest::statesSavedBy100())
    {
        SCOPED_TRACE (state.file);
        const auto blob = state.blob();
        ASSERT_GT (blob.getSize(), 0u);

        QRVHmx07AudioProcessor restored;
        restored.setStateInformation (blob.getData(), (int) blob.getSize());

        std::set<juce::String> listed;
        for (const auto& p : state.parameters)
        {
            listed.insert (p.id);
            auto* parameter = restored.apvts.getParameter (p.id);
            ASSERT_NE (parameter, nullptr) << p.id;
            EXPECT_NEAR (restored.apvts.getRawParameterValue (p.id)->load(), p.value, 1.0e-4f) << p.id;
            EXPECT_EQ (parameter->getCurrentValueAsText(), p.text) << p.id;
        }
        // Every parameter of the restored processor must be listed exactly once, so a parameter
        // that has no expected value fails here.
        for (auto* p : restored.getParameters())
            EXPECT_EQ (listed.count (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID()), 1u)
                << p->getName (64) << " has no expected value";

        juce::MemoryBlock again;
        restored.getStateInformation (again);
        EXPECT_EQ (again, blob) << "saved again:\n" << again.toString();
    }
}

TEST_F (ProcessorTest, DamagedBlobsChangeNothing)
{
    setValue ("drive", 4.0f);
    const auto before = saveState();

    // The damaged variants below are made from this well-formed blob's bytes, so each one differs
    // from a valid state in a single way.
    auto good = stateBlob ("<PARAMETERS><PARAM id=\"drive\" value=\"9\"/></PARAMETERS>");
    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back (good.getData(), 8); // header only
    bad.emplace_back (good.getData(), 3); // too short
    bad.push_back (good);
    static_cast<char*> (bad.back().getData())[0] = 'X'; // wrong magic
    bad.push_back (good);
    std::memset (static_cast<char*> (bad.back().getData()) + 4, 0, 4);                        // zero length
    bad.push_back (stateBlob ("<OTHER><PARAM id=\"drive\" value=\"9\"/></OTHER>"));           // foreign root
    bad.push_back (stateBlob ("<parameters><PARAM id=\"drive\" value=\"9\"/></parameters>")); // root in other case
    {
        juce::MemoryBlock notXml (good);
        // Overwrites the start of the text with '<' characters, so the header stays valid but the
        // XML no longer parses.
        std::memcpy (static_cast<char*> (notXml.getData()) + 8, "<<<<<<<<<<", 10);
        bad.push_back (notXml);
    }

    // After each damaged blob, and after a null pointer with size zero, the saved state must match
    // the state from before byte for byte.
    for (size_t i = 0; i < bad.size(); ++i)
    {
        processor.setStateInformation (bad[i].getData(), (int) bad[i].getSize());
        EXPECT_EQ (saveState(), before) << "case " << i;
    }
    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (saveState(), before);
}

TEST_F (ProcessorTest, MissingParamKeepsValueAndMissingValueGivesDefault)
{
    setValue ("tone", 5.0f);
    setValue ("presence", 4.0f);
    // tone has no element and keeps its 5, while presence has an element without a value and falls
    // back to its default of 0.
    auto blob = stateBlob ("<PARAMETERS><PARAM id=\"drive\" value=\"6\"/><PARAM id=\"presence\"/></PARAMETERS>");
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (raw ("drive"), 6.0f);
    EXPECT_FLOAT_EQ (raw ("tone"), 5.0f);     // no element: unchanged
    EXPECT_FLOAT_EQ (raw ("presence"), 0.0f); // element without value: default
}

TEST_F (ProcessorTest, NonNumericValueInStateLeavesParameterAlone)
{
    setValue ("drive", 3.0f);
    setValue ("tone", 2.0f);
    // drive's "nan" is ignored and mix is applied. The OTHER element carries tone's id but is not
    // a PARAM, so it is skipped.
    auto blob = stateBlob ("<PARAMETERS><PARAM id=\"drive\" value=\"nan\"/><PARAM id=\"mix\" value=\"0.25\"/>"
                           "<OTHER id=\"tone\" value=\"nan\"/></PARAMETERS>");
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (raw ("drive"), 3.0f);
    EXPECT_FLOAT_EQ (raw ("mix"), 0.25f);
    EXPECT_FLOAT_EQ (raw ("tone"), 2.0f); // a non-PARAM element never reaches a parameter
}

// The latency reaches the host from the message thread: processBlock never reports it itself,
// the message loop does soon after the block that changed it, and prepareToPlay at once (an
// offline render prepares again after its settings arrive, with no message loop running).
TEST_F (ProcessorTest, LatencyFollowsOversamplingChoiceThroughTheMessageThread)
{
    processor.prepareToPlay (48000.0, 256);
    // At the default oversampling index 2, preparing gives a non-zero latency, which the later
    // steps return to.
    const int latency4x = processor.getLatencySamples();
    EXPECT_GT (latency4x, 0);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    // Pumps the message loop through qrvtest::pumpUntil until the reported latency equals
    // expected, and returns whether that happened.
    auto latencyBecomes = [this] (int expected)
    { return qrvtest::pumpUntil ([&] { return processor.getLatencySamples() == expected; }); };

    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.getLatencySamples(), latency4x);

    setValue ("oversampling", 0.0f);
    processor.processBlock (buffer, midi);
    // The block that changed oversampling leaves the reported latency as it was, and only the
    // message loop then moves it to 0.
    EXPECT_EQ (processor.getLatencySamples(), latency4x) << "reported from the audio thread";
    EXPECT_TRUE (latencyBecomes (0));

    setValue ("oversampling", 2.0f);
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (latencyBecomes (latency4x));

    // While bypassed the latency in effect stays; the first processed block after bypass reports it.
    setValue ("bypass", 1.0f);
    setValue ("oversampling", 0.0f);
    processor.processBlock (buffer, midi);
    // Pumps messages for five polling periods, time in which a change would otherwise be reported.
    // While bypassed, the 4x latency must stay.
    qrvtest::pumpMessages (5 * QRVHmx07AudioProcessor::latencyPollMs);
    EXPECT_EQ (processor.getLatencySamples(), latency4x);
    setValue ("bypass", 0.0f);
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (latencyBecomes (0));

    // Preparing again reports the new latency before returning.
    setValue ("oversampling", 3.0f);
    processor.processBlock (buffer, midi);
    // Release and prepare again at index 3: the larger latency is in place as soon as
    // prepareToPlay returns, with no pumping.
    processor.releaseResources();
    processor.prepareToPlay (48000.0, 256);
    EXPECT_GT (processor.getLatencySamples(), latency4x);
}

TEST_F (ProcessorTest, BypassPlaysTheInputDelayedByTheReportedLatency)
{
    // Both ways a host bypasses: the bypass parameter, and the bypassed processing call. Once the
    // fade is over the output is the input delayed by the latency the host compensates, bit for
    // bit, and the output meters show what leaves the plug-in.
    constexpr int block = 256, blocks = 12;
    // With hostCall false, the bypass parameter is set from block 2 onward. With hostCall true,
    // processBlockBypassed is called from block 2 onward instead.
    for (bool hostCall : { false, true })
        for (int os = 0; os < 4; ++os)
        {
            QRVHmx07AudioProcessor p;
            setParameter (p, "oversampling", (float) os);
            setParameter (p, "drive", 10.0f);
            p.prepareToPlay (48000.0, block);
            const int latency = p.getLatencySamples();
            // The latency is zero only at oversampling index 0.
            EXPECT_EQ (latency == 0, os == 0);

            juce::Random rng (os);
            juce::AudioBuffer<float> input (2, block * blocks), output (2, block * blocks);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    input.setSample (ch, i, rng.nextFloat() * 1.6f - 0.8f);

            // Processed for two blocks, then bypassed: the fade lasts 20 ms (960 samples).
            for (int b = 0; b < blocks; ++b)
            {
                if (b == 2 && ! hostCall)
                    setParameter (p, "bypass", 1.0f);
                juce::AudioBuffer<float> buffer (2, block);
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, input, ch, b * block, block);
                if (b >= 2 && hostCall)
                    p.processBlockBypassed (buffer, midi);
                else
                    p.processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    output.copyFrom (ch, b * block, buffer, ch, 0, block);

                if (b == blocks - 1)
                {
                    // On the last block, each output meter holds exactly the peak of its channel
                    // in the buffer just processed.
                    EXPECT_EQ (p.analysisFeed.outputLevelLeft.load(), buffer.getMagnitude (0, 0, block));
                    EXPECT_EQ (p.analysisFeed.outputLevelRight.load(), buffer.getMagnitude (1, 0, block));
                }
            }
            EXPECT_EQ (p.getLatencySamples(), latency);
            // Comparison starts at 2 * 256 + 960 = 1472, after the two processed blocks and the
            // fade. From there output[i] must equal input[i - latency] exactly. At index 0 the
            // latency is 0, so the output equals the input.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 2 * block + 960; i < output.getNumSamples(); ++i)
                    ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency))
                        << (hostCall ? "processBlockBypassed " : "bypass parameter ") << os << " " << ch << " " << i;
        }
}

TEST_F (ProcessorTest, LeavingBypassNeverReplaysAudioFromBeforeIt)
{
    // Loud audio, then bypass, then silence: when bypass ends nothing from before it may sound.
    for (int os = 0; os < 4; ++os)
    {
        QRVHmx07AudioProcessor p;
        // Bypass is driven straight through the parameter with setValueNotifyingHost, where 1
        // means on.
        auto& bypass = *p.apvts.getParameter ("bypass");
        setParameter (p, "oversampling", (float) os);
        p.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        for (int b = 0; b < 8; ++b)
        {
            fillSine (buffer, 120.0f, 48000.0, 0.9f, 512 * b);
            p.processBlock (buffer, midi);
        }
        bypass.setValueNotifyingHost (1.0f);
        for (int b = 0; b < 8; ++b)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }
        bypass.setValueNotifyingHost (0.0f);
        for (int b = 0; b < 8; ++b)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
            // getMagnitude with two arguments spans every channel, so all channels must be exactly
            // silent in each block after bypass ends.
            EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f) << os << " block " << b;
        }
    }
}

TEST_F (ProcessorTest, MonoLayoutShowsChannelZeroOnBothMeters)
{
    // With a mono layout, both input meters must show the single channel's peak, and the two
    // output meters must be equal and non-zero.
    ASSERT_TRUE (processor.setBusesLayout (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    processor.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (1, 64);
    fillSine (buffer, 90.0f, 44100.0, 0.3f, 100);
    const float inPeak = buffer.getMagnitude (0, 0, 64);
    processor.processBlock (buffer, midi);
    auto& feed = processor.analysisFeed;
    EXPECT_EQ (feed.inputLevelLeft.load(), inPeak);
    EXPECT_EQ (feed.inputLevelRight.load(), inPeak);
    EXPECT_EQ (feed.outputLevelLeft.load(), feed.outputLevelRight.load());
    EXPECT_GT (feed.outputLevelLeft.load(), 0.0f);
}

TEST_F (ProcessorTest, MixZeroAtOneXIsBitExactThroughTheProcessor)
{
    // Mix 0 at oversampling index 0 must give back the random input bit for bit, in each of five
    // blocks.
    setValue ("mix", 0.0f);
    setValue ("oversampling", 0.0f);
    processor.prepareToPlay (44100.0, 100);
    juce::Random rng (7);
    for (int block = 0; block < 5; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 100);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 100; ++i)
                buffer.setSample (ch, i, rng.nextFloat() * 2.0f - 1.0f);
        juce::AudioBuffer<float> original (buffer);
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 100; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i)) << block << " " << ch << " " << i;
    }
}

// A host that processes before preparing (any channel count, any length) hears its input
// unchanged: nothing is sized yet.
TEST_F (ProcessorTest, BlockBeforePrepareToPlayPassesTheInputThrough)
{
    juce::Random rng (3);
    // Three channels is beyond any accepted layout, and lengths run from 0 to 4096. Through either
    // call, an unprepared processor must leave every sample as it was.
    for (int channels : { 1, 2, 3 })
        for (int n : { 0, 1, 64, 4096 })
            for (bool bypassCall : { false, true })
            {
                QRVHmx07AudioProcessor p;
                juce::AudioBuffer<float> buffer (channels, n), input (channels, n);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        input.setSample (ch, i, rng.nextFloat() * 2.0f - 1.0f);
                buffer.makeCopyOf (input);
                if (bypassCall)
                    p.processBlockBypassed (buffer, midi);
                else
                    p.processBlock (buffer, midi);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i))
                            << channels << " " << n << " " << ch;
            }
}

// A host that stops processing calls reset(): what it plays next starts clean and takes the
// settings that come with its first block at once, exactly as a freshly prepared instance would.
TEST_F (ProcessorTest, AfterResetTheFirstBlockTakesItsSettingsAtOnce)
{
    constexpr int block = 256, numBlocks = 40;
    // play feeds a continuous 110 Hz sine block by block and collects the whole output.
    auto play = [this] (QRVHmx07AudioProcessor& p, int blocks)
    {
        juce::AudioBuffer<float> all (2, blocks * block), buffer (2, block);
        for (int b = 0; b < blocks; ++b)
        {
            fillSine (buffer, 110.0f, 48000.0, 0.5f, b * block);
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                all.copyFrom (ch, b * block, buffer, ch, 0, block);
        }
        return all;
    };
    auto configure = [] (QRVHmx07AudioProcessor& p)
    {
        setParameter (p, "mode", 2.0f);
        setParameter (p, "drive", 8.0f);
        setParameter (p, "oversampling", 1.0f);
        setParameter (p, "tone", 6.0f);
    };

    // The reference is a fresh instance, prepared and then configured before its first block.
    QRVHmx07AudioProcessor fresh;
    fresh.prepareToPlay (48000.0, block);
    configure (fresh);
    const auto expected = play (fresh, numBlocks);

    processor.prepareToPlay (48000.0, block);
    // Ten blocks at the defaults leave filter and smoothing state behind, and reset() must clear
    // it. After that, the configured output must equal the reference sample for sample.
    play (processor, 10); // at the defaults
    processor.reset();
    configure (processor);
    const auto afterReset = play (processor, numBlocks);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_EQ (afterReset.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;
}
