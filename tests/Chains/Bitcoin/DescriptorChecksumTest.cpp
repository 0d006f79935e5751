/*
 * Checks descriptor checksums against fixed examples: computing one, verifying and stripping it,
 * and refusing missing or damaged checksums.
 */
#include "Chains/Bitcoin/DescriptorChecksum.h"

#include <gtest/gtest.h>

using namespace tarnwell::btc;

TEST(DescriptorChecksum, PublishedExamples)
{
    EXPECT_EQ(descriptorChecksum("raw(deadbeef)"), "89f8spxm");
    // With the second argument true a checksum must be present, and verification returns the text
    // before '#'. Text without a checksum then fails, while with false it passes unchanged.
    EXPECT_EQ(verifyDescriptorChecksum("raw(deadbeef)#89f8spxm", true), "raw(deadbeef)");
    EXPECT_EQ(verifyDescriptorChecksum("raw(deadbeef)", false), "raw(deadbeef)");
    EXPECT_FALSE(verifyDescriptorChecksum("raw(deadbeef)", true));
}

TEST(DescriptorChecksum, PublishedFailures)
{
    const std::string cases[] = {
        "raw(deadbeef)#",          // missing checksum
        "raw(deadbeef)#89f8spxmx", // too long
        "raw(deadbeef)#89f8spx",   // too short
        "raw(dedbeef)#89f8spxm",   // error in payload
        "raw(deadbeef)##9f8spxm",  // error in checksum
        "raw(\xc3\x9c)#00000000",  // character outside the set
    };
    // Every damaged form fails even when no checksum is required.
    for (const auto& c : cases) EXPECT_FALSE(verifyDescriptorChecksum(c, false).has_value()) << c;
}
