#include "Chains/TON/Checksums.h"

#include <gtest/gtest.h>

using namespace tarnwell;

TEST(TonChecksums, CheckValuesOfTheCatalogue)
{
    // The "check" values of the CRC catalogue: the checksum of "123456789".
    EXPECT_EQ(ton::crc16Xmodem(asBytes("123456789")), 0x31C3);
    EXPECT_EQ(ton::crc32c(asBytes("123456789")), 0xE3069283u);
    EXPECT_EQ(ton::crc16Xmodem({}), 0);
    EXPECT_EQ(ton::crc32c({}), 0u);
}
