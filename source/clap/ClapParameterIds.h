#pragma once

#include "plugin/ParameterModel.h"

#include <cstdint>
#include <string_view>

/** CLAP parameter ids: a 32-bit FNV-1a hash of each parameter's string id, top bit cleared.
    Hosts store them in projects and automation, so they follow the string ids (never the
    position in the table): renaming a string id would break saved automation. */
namespace ClapParameterIds
{
constexpr std::uint32_t hashOf (std::string_view id) noexcept
{
    std::uint32_t h = 2166136261u;
    for (const char c : id)
    {
        h ^= (std::uint8_t) c;
        h *= 16777619u;
    }
    return h & 0x7fffffffu;
}

constexpr std::uint32_t idOf (const ParameterInfo& info) noexcept { return hashOf (info.id); }

/** The index in parameterTable of the parameter with this CLAP id, or -1. */
constexpr int indexOf (std::uint32_t clapId) noexcept
{
    for (size_t i = 0; i < parameterTable.size(); ++i)
        if (idOf (parameterTable[i]) == clapId)
            return (int) i;
    return -1;
}

constexpr bool allDistinct() noexcept
{
    for (size_t i = 0; i < parameterTable.size(); ++i)
        for (size_t j = i + 1; j < parameterTable.size(); ++j)
            if (idOf (parameterTable[i]) == idOf (parameterTable[j]))
                return false;
    return true;
}
static_assert (allDistinct(), "two parameters' string ids hash to the same CLAP id");
} // namespace ClapParameterIds
