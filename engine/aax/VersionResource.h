#pragma once

#include <array>
#include <cstdint>

// The values of the library's version resource (a Windows version block; US English, code page
// 1252), from the identity the build sets.
namespace aax::versionResource
{
constexpr std::uint16_t language = 0x0409;
constexpr std::uint16_t codePage = 1252;

constexpr const char* companyName = CHARREL_MAKER_NAME;
constexpr const char* fileDescription = JucePlugin_Name;
constexpr const char* fileVersion = CHARREL_VERSION_STRING;
constexpr const char* productName = JucePlugin_Name;
constexpr const char* productVersion = CHARREL_VERSION_STRING;

/** The fixed file and product version: major, minor, build and 0. */
constexpr std::array<std::uint16_t, 4> fixedVersion{ std::uint16_t ((JucePlugin_VersionCode >> 16) & 0xffff),
                                                     std::uint16_t ((JucePlugin_VersionCode >> 8) & 0xff),
                                                     std::uint16_t (JucePlugin_VersionCode & 0xff), 0 };
} // namespace aax::versionResource
