// The .clap renders what the VST3 renders, sample for sample, on the same input and automation;
// and automation inside a block takes effect at its own sample (the VST3, which applies changes
// at block starts, is given a block boundary there).
#include "ClapTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qrvclaptest;

namespace
{
/** `count` blocks of `frames` samples, no changes. */
std::vector<Block> steadyBlocks (int count, std::uint32_t frames)
{
    return std::vector<Block> ((size_t) count, Block{ frames, {} });
}

/** The CLAP's render equals the VST3's, with separate buffers and processing in place. */
void expectSameRender (const Script& script, const std::string& what)
{
    const auto clap = renderClap (script);
    const auto vst3 = renderVst3 (script);
    ASSERT_EQ (clap.problem, "") << what;
    ASSERT_EQ (vst3.problem, "") << what;
    ASSERT_FALSE (clap.left.empty()) << what;
    EXPECT_EQ (firstDifference (clap, vst3), "") << what;
    EXPECT_EQ (firstDifference (renderClap (script, true), vst3), "") << what << ", in place";
    float loudest = 0.0f;
    for (const float x : clap.left)
        loudest = std::max (loudest, std::abs (x));
    EXPECT_GT (loudest, 0.05f) << what << ": the render is silent";
}

/** Every parameter away from its default (CRUSH), as automation at the start of the first block. */
std::vector<Change> everyParameterMoved()
{
    return { { 0, "drive", "6.5" },     { 0, "mix", "80" },      { 0, "low_freq", "55" }, { 0, "high_freq", "420" },
             { 0, "mode", "CRUSH" },    { 0, "output", "-4.5" }, { 0, "tone", "3.25" },   { 0, "presence", "-6" },
             { 0, "auto_gain", "Off" }, { 0, "bypass", "Off" } };
}
} // namespace

TEST (HostClapRender, EqualsTheVst3AtTheDefaultSettings)
{
    Script script;
    script.maxBlock = 512;
    script.blocks = steadyBlocks (qrvhosttest::scaled (120, 12), 512);
    expectSameRender (script, "defaults");
}

TEST (HostClapRender, EqualsTheVst3At1X)
{
    Script script;
    script.sampleRate = 44100.0;
    script.maxBlock = 256;
    script.before = { { 0, "oversampling", "1X" } };
    script.blocks = steadyBlocks (qrvhosttest::scaled (200, 20), 256);
    expectSameRender (script, "1X");
}

TEST (HostClapRender, EqualsTheVst3AtCrush8XWithEveryParameterMoved)
{
    Script script;
    script.maxBlock = 512;
    script.before = { { 0, "oversampling", "8X" } };
    script.blocks = steadyBlocks (qrvhosttest::scaled (120, 12), 512);
    script.blocks[0].changes = everyParameterMoved();
    // And moved again later, at block starts, while the signal runs.
    script.blocks[5].changes = { { 0, "drive", "9.9" }, { 0, "mix", "100" }, { 0, "tone", "-12" } };
    script.blocks[9].changes = { { 0, "bypass", "On" } };
    script.blocks[11].changes = { { 0, "bypass", "Off" }, { 0, "output", "6" } };
    expectSameRender (script, "CRUSH 8X");
}

TEST (HostClapRender, EqualsTheVst3WithTheBlockSizeChangingEveryBlock)
{
    for (const char* oversampling : { "1X", "8X" })
    {
        Script script;
        script.maxBlock = 1024;
        script.before = { { 0, "oversampling", oversampling } };
        juce::Random sizes (11);
        for (int b = 0, n = qrvhosttest::scaled (150, 20); b < n; ++b)
            script.blocks.push_back ({ b % 10 == 0   ? 1u
                                       : b % 10 == 1 ? 1024u
                                                     : (std::uint32_t) (1 + sizes.nextInt (1024)),
                                       {} });
        script.blocks[3].changes = { { 0, "drive", "8" }, { 0, "mode", "GRIT" } };
        expectSameRender (script, std::string ("changing block sizes at ") + oversampling);
    }
}

// A change at sample t of a block is heard from sample t on: the same as the VST3 given a block
// boundary at t. (Were it applied at the block's start, the render would differ from t's block on.)
TEST (HostClapRender, AutomationInsideABlockLandsAtItsSample)
{
    struct Case
    {
        const char* name;
        std::vector<Change> changes;
    };
    const Case cases[]{
        { "one change at 200", { { 200, "drive", "8.5" } } },
        { "several at one sample", { { 301, "mode", "GRIT" }, { 301, "mix", "100" }, { 301, "tone", "9" } } },
        { "at the second and the last sample", { { 1, "output", "-9" }, { 511, "presence", "10" } } },
        { "two changes of one parameter", { { 100, "drive", "9" }, { 400, "drive", "1.5" } } },
        { "bypass in the middle", { { 257, "bypass", "On" } } },
    };
    for (const auto& c : cases)
    {
        Script script;
        script.maxBlock = 512;
        script.blocks = steadyBlocks (qrvhosttest::scaled (40, 12), 512);
        script.blocks[6].changes = c.changes;
        expectSameRender (script, c.name);

        // And it is not the block start: moving the changes to it gives another render.
        if (qrvhosttest::workScale() >= 1.0)
        {
            auto early = script;
            for (auto& change : early.blocks[6].changes)
                change.time = 0;
            const auto clap = renderClap (script);
            const auto atStart = renderVst3 (early);
            EXPECT_NE (firstDifference (clap, atStart), "") << c.name << ": the change made no audible difference";
        }
    }
}
