/*
 * Tests the secure text and byte types. SecureString must keep its content through moves, copies
 * and appends for lengths on both sides of its inline limit, SecureBytes must act as a byte vector
 * through its wiping allocator, and secureWipe must zero memory. kTexts spans empty, short and
 * long texts so that each test crosses both storage paths. The last test builds a SecureString in
 * a raw buffer so it can scan the object's own bytes after destruction.
 */
#include "Platform/SecureBytes.h"
#include "support/TestPhrase.h"

#include <gtest/gtest.h>

#include <array>

namespace tarnwell {
namespace {

// Short texts live inside the string object, long ones on the heap: both paths matter.
const std::vector<std::string> kTexts = {
    "", "pw", "fifteen chars!!", "sixteen chars!!!", testing::testPhrase,
};

TEST(SecureBytesTest, SecureStringMoveKeepsContent)
{
    for (const auto& text : kTexts) {
        SecureString original(text);
        SecureString moved(std::move(original));
        EXPECT_TRUE(moved.view() == text) << "length " << text.size();
        EXPECT_EQ(moved.size(), text.size());
    }
}

// Every pair of earlier and later lengths, so assignments from inline to heap, from heap to inline
// and between texts of the same kind all run.
TEST(SecureBytesTest, SecureStringMoveAssignKeepsContent)
{
    for (const auto& before : kTexts) {
        for (const auto& text : kTexts) {
            SecureString target(before);
            SecureString source(text);
            target = std::move(source);
            EXPECT_TRUE(target.view() == text) << before.size() << " <- " << text.size();
        }
    }
}

TEST(SecureBytesTest, SecureStringCopyAndAssign)
{
    for (const auto& text : kTexts) {
        const SecureString original(text);
        SecureString copy(original);
        EXPECT_TRUE(copy == original);
        SecureString assigned("something else entirely, long enough for the heap");
        assigned = original;
        EXPECT_TRUE(assigned == original);
        // Copying and assigning leave the source unchanged.
        EXPECT_TRUE(original.view() == text);
    }
}

TEST(SecureBytesTest, SecureStringViewsAndBytes)
{
    // The constructor that takes a length keeps the embedded zero byte, so the size is 3 and not
    // 1.
    const SecureString text("a\0b", 3);
    EXPECT_EQ(text.size(), 3u);
    EXPECT_TRUE(text.view() == std::string_view("a\0b", 3));
    const ByteView bytes = text.bytes();
    ASSERT_EQ(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 'a');
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 'b');
    // The append grows a short text past its inline size, and the joined content must be intact.
    SecureString grown("x");
    grown += std::string_view("y and a tail that moves the text to the heap");
    EXPECT_TRUE(grown.view() == "xy and a tail that moves the text to the heap");
}

TEST(SecureBytesTest, SecureWipeZeroes)
{
    // An odd length of 33 checks that the last bytes are wiped too.
    std::array<std::uint8_t, 33> buffer{};
    buffer.fill(0xAB);
    secureWipe(buffer.data(), buffer.size());
    for (const auto byte : buffer) EXPECT_EQ(byte, 0);
    // A null pointer with a length of zero must be accepted.
    secureWipe(nullptr, 0);
}

TEST(SecureBytesTest, SecureBytesBehaveAsBytes)
{
    const Bytes plain = {1, 2, 3, 250};
    SecureBytes secure = toSecure(plain);
    EXPECT_TRUE(std::equal(secure.begin(), secure.end(), plain.begin(), plain.end()));
    // Growing to 1000 bytes reallocates. The old bytes and the new fill value must both be present
    // afterwards.
    secure.resize(1000, 7); // reallocation through the wiping allocator
    EXPECT_EQ(secure[3], 250);
    EXPECT_EQ(secure[999], 7);
    SecureBytes moved(std::move(secure));
    EXPECT_EQ(moved.size(), 1000u);
    // Two bytes for "ab": no terminating zero is included.
    EXPECT_TRUE(asBytes("ab").size() == 2);
}

} // namespace
} // namespace tarnwell

namespace tarnwell {
namespace {

// Searches the raw bytes for a substring. string_view over the buffer lets the bytes contain
// zeros.
bool storageContains(const unsigned char* storage, std::size_t size, std::string_view needle)
{
    const std::string_view bytes(reinterpret_cast<const char*>(storage), size);
    return bytes.find(needle) != std::string_view::npos;
}

TEST(SecureBytesTest, GrowingPastTheInlineBufferLeavesNoTailBehind)
{
    // A text typed in one character at a time starts inline and moves to the heap;
    // nothing of it may stay in the object's own bytes once it is gone.
    alignas(SecureString) unsigned char storage[sizeof(SecureString)];
    // Placing the object in a local array lets the test scan that array after destroy_at.
    auto* text = std::construct_at(reinterpret_cast<SecureString*>(storage));
    // One character at a time: the first characters sit in the inline buffer until growth moves
    // the text to the heap.
    for (const char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ")) text->push_back(c);
    std::destroy_at(text);
    // Pieces from the start and the middle of the text. None may remain in the object's bytes
    // after destruction.
    for (const std::string_view piece : {"IJKL", "MNO", "ABCD"})
        EXPECT_FALSE(storageContains(storage, sizeof storage, piece)) << "left in the object: " << piece;
}

} // namespace
} // namespace tarnwell
