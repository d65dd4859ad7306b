#pragma once

#include <juce_core/juce_core.h>

/** The page words by page index (0 Rare, 1 Medium, 2 Well): the suffixes of page-specific layer
    names. */
inline const char* pageWord (int page) noexcept
{
    static constexpr const char* words[] = { "Rare", "Medium", "Well" };
    return words[juce::jlimit (0, 2, page)];
}
