/*
 * Checks the version resource constants against literal values, so a new name or version has to be
 * entered here as well.
 */
#include "engine/aax/VersionResource.h"

#include <gtest/gtest.h>

#include <string>

TEST (VersionResource, HoldsTheIdentityForUsEnglish)
{
    namespace v = aax::versionResource;
    EXPECT_EQ (v::language, 0x0409);
    EXPECT_EQ (v::codePage, 1252);
    EXPECT_EQ (std::string (v::companyName), "Tamsel");
    EXPECT_EQ (std::string (v::fileDescription), "Charrel");
    EXPECT_EQ (std::string (v::fileVersion), "0.1.3");
    EXPECT_EQ (std::string (v::productName), "Charrel");
    EXPECT_EQ (std::string (v::productVersion), "0.1.3");
    // The fourth number stays 0 beside version 0.1.3.
    EXPECT_EQ (v::fixedVersion, (std::array<std::uint16_t, 4>{ 0, 1, 3, 0 }));
}
