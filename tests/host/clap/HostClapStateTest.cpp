// The .clap's state through the host's streams: the same bytes as the VST3's state, streams that
// move a few bytes per call, damaged and cut streams (refused, nothing changed), the states saved
// by 1.0.0, and loads while audio runs.
#include "ClapTestSupport.h"
#include "support/FuzzCorpus.h"
#include "support/SavedStates.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qrvclaptest;
using Bytes = std::vector<unsigned char>;

namespace
{
Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const unsigned char*> (block.getData());
    return { data, data + block.getSize() };
}

/** Every parameter's value, in host order. */
std::vector<double> valuesOf (ClapRig& rig)
{
    std::vector<double> values;
    for (const auto& p : rig.plugin->paramInfos())
        values.push_back (rig.plugin->value (p.id).value_or (std::nan ("")));
    return values;
}

/** Random values for every parameter (whole numbers for the stepped ones), flushed while
    inactive; bypass stays off. */
void randomise (ClapRig& rig, juce::Random& rng)
{
    qrvclap::InputEvents events;
    for (const auto& p : rig.plugin->paramInfos())
    {
        double v = p.minValue + (p.maxValue - p.minValue) * rng.nextDouble();
        if ((p.flags & CLAP_PARAM_IS_STEPPED) != 0)
            v = std::floor (p.minValue + (p.maxValue - p.minValue + 1.0) * rng.nextDouble());
        if ((p.flags & CLAP_PARAM_IS_BYPASS) != 0)
            v = 0.0;
        events.setValue (0, p.id, std::min (v, p.maxValue));
    }
    rig.plugin->flushInactive (events);
}

/** The plug-in's own state at the start of a VST3 component state: the framework's VST3 wrapper
    appends a private block of its own after it. */
Bytes processorStateOf (const Bytes& componentState)
{
    if (componentState.size() < 9)
        return componentState;
    const auto length = juce::ByteOrder::littleEndianInt (componentState.data() + 4);
    return Bytes (componentState.begin(),
                  componentState.begin()
                      + (std::ptrdiff_t) std::min<size_t> (componentState.size(), 9 + (size_t) length));
}

bool loadBytes (ClapRig& rig, const Bytes& bytes, std::uint64_t perCall = ~0ull)
{
    qrvclap::InputStream stream (bytes, perCall);
    return rig.plugin->load (stream);
}

/** Processes a few blocks of the test signal; empty when every output sample was fine. */
std::string processSome (ClapRig& rig)
{
    std::string problem;
    if (! rig.plugin->activate (48000.0, 1, 256))
        return "activate failed";
    rig.onAudioThread (
        [&]
        {
            if (! rig.plugin->startProcessing())
            {
                problem = "start_processing failed";
                return;
            }
            qrvhosttest::TestSignal signal (48000.0);
            juce::AudioBuffer<float> in (2, 256), out (2, 256);
            qrvclap::InputEvents none;
            for (int b = 0; b < 20 && problem.empty(); ++b)
            {
                signal.fill (in, 0, 256);
                rig.plugin->process (in.getArrayOfReadPointers(), out.getArrayOfWritePointers(), 2, 256, none);
                problem = qrvhosttest::findBadSample (out, 256);
            }
            rig.plugin->stopProcessing();
        });
    rig.plugin->deactivate();
    return problem;
}
} // namespace

// A project moves between formats: the CLAP saves the bytes the VST3 saves, and each loads the
// other's.
TEST (HostClapState, RoundTripGivesTheVst3sBytes)
{
    juce::Random rng (31);
    auto vst3 = qrvhosttest::loadPrepared (48000.0, 256);
    ASSERT_NE (vst3, nullptr);
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto source = makeRig();
        ASSERT_NE (source, nullptr);
        randomise (*source, rng);
        const auto saved = source->plugin->saveToBytes();
        ASSERT_FALSE (saved.empty());

        auto target = makeRig();
        ASSERT_NE (target, nullptr);
        ASSERT_TRUE (loadBytes (*target, saved));
        EXPECT_EQ (target->plugin->saveToBytes(), saved);
        EXPECT_EQ (valuesOf (*target), valuesOf (*source));

        // The VST3 takes the CLAP's state and saves it unchanged...
        vst3->setStateInformation (vst3HostState (saved).getData(), (int) vst3HostState (saved).getSize());
        EXPECT_EQ (stateDifference (processorStateOf (vst3ComponentState (*vst3)), saved), "");

        // ...and the CLAP takes the VST3's.
        for (auto* p : vst3->getParameters())
            p->setValueNotifyingHost (rng.nextFloat());
        qrvhosttest::setNormalised (*vst3, "bypass", 0.0f);
        qrvhosttest::runOnAudioThread (
            [&]
            {
                juce::AudioBuffer<float> silence (2, 256);
                silence.clear();
                juce::MidiBuffer midi;
                vst3->processBlock (silence, midi);
            });
        const auto fromVst3 = processorStateOf (vst3ComponentState (*vst3));
        ASSERT_FALSE (fromVst3.empty());
        ASSERT_TRUE (loadBytes (*target, fromVst3));
        EXPECT_EQ (stateDifference (target->plugin->saveToBytes(), fromVst3), "");
    }
}

// CLAP lets a stream move fewer bytes than asked: the plug-in keeps writing and reading until done.
TEST (HostClapState, StreamsMovingAFewBytesPerCall)
{
    juce::Random rng (37);
    auto source = makeRig();
    ASSERT_NE (source, nullptr);
    randomise (*source, rng);
    const auto whole = source->plugin->saveToBytes();
    ASSERT_GT (whole.size(), 64u);

    for (const std::uint64_t perCall : { 7ull, 1ull })
    {
        SCOPED_TRACE (std::to_string (perCall) + " bytes per call");
        qrvclap::OutputStream out (perCall);
        ASSERT_TRUE (source->plugin->save (out));
        EXPECT_EQ (out.bytes(), whole);
        EXPECT_GE (out.writeCalls(), (int) (whole.size() / perCall));

        auto target = makeRig();
        ASSERT_NE (target, nullptr);
        qrvclap::InputStream in (whole, perCall);
        ASSERT_TRUE (target->plugin->load (in));
        EXPECT_EQ (in.bytesRead(), whole.size());
        EXPECT_EQ (valuesOf (*target), valuesOf (*source));
        EXPECT_EQ (target->plugin->saveToBytes(), whole);
    }
}

// Damaged project data: the documents fuzzing found, blobs broken in their framing, states cut
// short and streams failing with a read error. Each is refused and leaves every parameter (and
// the state the host would save) as it was; the plug-in keeps working. (A readable document whose
// values are all unusable, NaN, may be taken as one that changes nothing.)
TEST (HostClapState, DamagedAndTruncatedStatesAreRefusedAndChangeNothing)
{
    const std::string valid = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"drive\" "
                              "value=\"7\"/></PARAMETERS>";
    struct Case
    {
        std::string name;
        Bytes bytes;
        std::uint64_t errorAfter = ~0ull;
        bool mayBeTaken = false;
    };
    std::vector<Case> cases;
    const auto documents = qrvtest::regressionDocuments();
    ASSERT_FALSE (documents.empty()) << "no regression entries in " << QRV_FUZZ_CORPUS_DIR;
    for (const auto& d : documents)
        if (d.name != "fuzz_state/regression-repeated-attributes") // sets values (a valid state)
            cases.push_back ({ d.name.toStdString(), bytesOf (qrvtest::stateBlob (d.text)), ~0ull,
                               d.name == "fuzz_state/regression-nan-values" });
    cases.push_back (
        { "UTF-8 sequence cut by the length field", bytesOf (qrvtest::stateBlob ("<PARAMETERS>\xe2\x88", 14, 13)) });
    cases.push_back ({ "other root element",
                       bytesOf (qrvtest::stateBlob (
                           "<?xml version=\"1.0\"?> <SOMETHING><PARAM id=\"drive\" value=\"7\"/></SOMETHING>")) });
    cases.push_back ({ "negative length", bytesOf (qrvtest::stateBlob (valid.data(), valid.size(), 0xffffff00u)) });
    cases.push_back ({ "length beyond the data", bytesOf (qrvtest::stateBlob (valid.data(), 20, 100000)) });
    cases.push_back ({ "eight bytes", bytesOf (juce::MemoryBlock ("VC2!\x10\0\0\0", 8)) });
    cases.push_back ({ "other magic", bytesOf (juce::MemoryBlock ("XC2!\x10\0\0\0<PARAMETERS/>", 21)) });
    cases.push_back ({ "empty", {} });
    juce::MemoryBlock noise (4096);
    juce::Random (99).fillBitsRandomly (noise.getData(), noise.getSize());
    cases.push_back ({ "random bytes", bytesOf (noise) });

    // A valid state of other settings, cut short or failing part way.
    juce::Random rng (41);
    auto other = makeRig();
    ASSERT_NE (other, nullptr);
    randomise (*other, rng);
    const auto otherState = other->plugin->saveToBytes();
    ASSERT_GT (otherState.size(), 64u);
    for (const size_t keep : { (size_t) 4, (size_t) 8, (size_t) 9, otherState.size() / 2, otherState.size() - 20 })
        cases.push_back ({ "cut to " + std::to_string (keep) + " of " + std::to_string (otherState.size()) + " bytes",
                           Bytes (otherState.begin(), otherState.begin() + (std::ptrdiff_t) keep) });
    for (const std::uint64_t at : { (std::uint64_t) 0, (std::uint64_t) 10, (std::uint64_t) otherState.size() / 2 })
        cases.push_back ({ "read error after " + std::to_string (at) + " bytes", otherState, at });

    auto rig = makeRig();
    ASSERT_NE (rig, nullptr);
    randomise (*rig, rng);
    const auto before = rig->plugin->saveToBytes();
    const auto valuesBefore = valuesOf (*rig);
    ASSERT_FALSE (before.empty());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const std::uint64_t perCall : { ~0ull, 7ull })
        {
            qrvclap::InputStream in (c.bytes, perCall, c.errorAfter);
            const bool taken = rig->plugin->load (in);
            if (! c.mayBeTaken)
                EXPECT_FALSE (taken) << "accepted, " << perCall << " bytes per call";
            EXPECT_EQ (valuesOf (*rig), valuesBefore);
            EXPECT_EQ (rig->plugin->saveToBytes(), before);
        }
    }
    EXPECT_EQ (processSome (*rig), "");
    EXPECT_EQ (rig->plugin->saveToBytes(), before);
}

// States saved by version 1.0.0, handed back by a host: every parameter holds what was saved.
TEST (HostClapState, StatesSavedBy100RestoreEveryParameter)
{
    for (const auto& state : qrvtest::statesSavedBy100())
    {
        SCOPED_TRACE (state.file);
        const auto blob = bytesOf (state.blob());
        ASSERT_GT (blob.size(), 0u);
        for (const std::uint64_t perCall : { ~0ull, 7ull })
        {
            auto rig = makeRig();
            ASSERT_NE (rig, nullptr);
            ASSERT_TRUE (loadBytes (*rig, blob, perCall));
            for (const auto& p : state.parameters)
            {
                const auto id = rig->idOf (p.id);
                const auto v = rig->plugin->value (id);
                ASSERT_TRUE (v.has_value()) << p.id;
                EXPECT_NEAR (*v, p.value, 1e-5) << p.id;
                // The value the VST3 shows as this text.
                EXPECT_EQ (rig->plugin->textToValue (id, p.text), v) << p.id << " = " << p.text;
            }
        }
    }
}

// A host loads a state on its main thread while the audio thread processes: each load is whole
// (the state saved right after is the one loaded) and the audio stays clean.
TEST (HostClapState, LoadsWhileAudioRuns)
{
    juce::Random rng (43);
    auto rig = makeRig();
    ASSERT_NE (rig, nullptr);
    randomise (*rig, rng);
    const auto a = rig->plugin->saveToBytes();
    randomise (*rig, rng);
    const auto b = rig->plugin->saveToBytes();
    ASSERT_NE (a, b);

    ASSERT_TRUE (rig->plugin->activate (48000.0, 1, 256));
    std::atomic<bool> done{ false };
    std::string problem;
    int round = 0, mismatches = 0, refused = 0;
    const int rounds = qrvhosttest::scaled (100, 10);
    rig->host.runOnAudioThread (
        [&]
        {
            if (! rig->plugin->startProcessing())
                return;
            qrvhosttest::TestSignal signal (48000.0);
            juce::AudioBuffer<float> in (2, 256), out (2, 256);
            qrvclap::InputEvents none;
            while (! done.load())
            {
                signal.fill (in, 0, 256);
                rig->plugin->process (in.getArrayOfReadPointers(), out.getArrayOfWritePointers(), 2, 256, none);
                if (problem.empty())
                    problem = qrvhosttest::findBadSample (out, 256);
            }
            rig->plugin->stopProcessing();
        },
        [&]
        {
            // The main thread's work, between its other duties.
            if (round < rounds)
            {
                const auto& state = round % 2 == 0 ? b : a;
                if (! loadBytes (*rig, state, 7))
                    ++refused;
                else if (rig->plugin->saveToBytes() != state)
                    ++mismatches;
                ++round;
            }
            else
                done.store (true);
            qrvtest::pumpMessages (1);
        });
    rig->plugin->deactivate();
    EXPECT_EQ (problem, "");
    EXPECT_EQ (refused, 0);
    EXPECT_EQ (mismatches, 0) << "a state saved right after a load differed from it";
}
