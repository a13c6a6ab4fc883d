#include "clap/ClapParameterIds.h"

#include <gtest/gtest.h>

#include <iterator>
#include <utility>

// Hosts keep these ids in projects and automation: they must never change. The hash is 32-bit
// FNV-1a with the top bit cleared; the published FNV-1a vectors pin the function itself.
TEST (ClapParameterIds, AreFnv1aOfTheStringIdsWithTheTopBitCleared)
{
    EXPECT_EQ (ClapParameterIds::hashOf (""), 0x811c9dc5u & 0x7fffffffu);
    EXPECT_EQ (ClapParameterIds::hashOf ("a"), 0xe40c292cu & 0x7fffffffu);
    EXPECT_EQ (ClapParameterIds::hashOf ("foobar"), 0xbf9cf968u & 0x7fffffffu);

    const std::pair<const char*, std::uint32_t> saved[]{
        { "drive", 0x1faee677u },     { "mix", 0x578f5b61u },      { "low_freq", 0x6e1a3d2cu },
        { "high_freq", 0x3992abe8u }, { "mode", 0x6c6ee012u },     { "output", 0x79a94f04u },
        { "tone", 0x5c714e81u },      { "presence", 0x0cd34f84u }, { "oversampling", 0x726f1cd6u },
        { "auto_gain", 0x16989d04u }, { "bypass", 0x5dcb1cadu },
    };
    ASSERT_EQ (std::size (saved), parameterTable.size());
    for (const auto& [id, clapId] : saved)
    {
        const auto* info = findParameterInfo (id);
        ASSERT_NE (info, nullptr) << id;
        EXPECT_EQ (ClapParameterIds::idOf (*info), clapId) << id;
    }
}

TEST (ClapParameterIds, LeadBackToTheirParameterAndNothingElse)
{
    for (size_t i = 0; i < parameterTable.size(); ++i)
        EXPECT_EQ (ClapParameterIds::indexOf (ClapParameterIds::idOf (parameterTable[i])), (int) i);

    for (const std::uint32_t unknown : { 0u, 1u, 0xffffffffu, ClapParameterIds::hashOf ("drive") ^ 1u })
        EXPECT_EQ (ClapParameterIds::indexOf (unknown), -1) << unknown;
}
