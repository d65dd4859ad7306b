#pragma once

// Build-time settings of the framework. The values come from the build (the root CMakeLists.txt
// defines them for every target that uses the shared code), so one place names the plug-in and
// its maker for the framework's own texts. Constants; readable from any thread.

namespace rk
{
/** The product name shown in the editor's header and on the about panel. */
inline constexpr const char* productName = JucePlugin_Name;

/** The plug-in's version text, e.g. "0.1.3". */
inline constexpr const char* versionText = JucePlugin_VersionString;

/** The maker's name: the logo badge's button name and title, and the about panel's credit line. */
inline constexpr const char* makerName = JucePlugin_Manufacturer;

/** The maker's web host name, shown on the about panel's site button and in its title. */
inline constexpr const char* makerSiteHost = CHARREL_MAKER_SITE_HOST;

/** The full web address the about panel's site button opens; nothing else is ever opened. */
inline constexpr const char* makerSiteAddress = CHARREL_MAKER_SITE_ADDRESS;
} // namespace rk
