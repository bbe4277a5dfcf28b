/*
 * Checks Base64, SHA-1 and UUID creation against published vectors, round trips and malformed
 * input. The Base64 tests cover strict decoding and decoding that skips unknown characters, over
 * both 8-bit and 16-bit text. The SHA-1 tests compare one-shot hashing with hashing in pieces. The
 * UUID tests look at format and uniqueness, including across a fork.
 */
#include "crypto/Base64.h"
#include "crypto/SHA1.h"
#include "crypto/UUID.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace Orvex;

// Copies by range, so zero bytes inside the data are kept and do not end the string.
static std::string bytesToString(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(Base64, RFC4648Vectors)
{
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64::encode(std::string_view(c.plain)), c.encoded);
        auto decoded = Base64::decode(std::string_view(c.encoded));
        // Empty input must succeed with no bytes, which is different from the empty result that
        // marks a failure.
        ASSERT_TRUE(decoded) << c.encoded;
        EXPECT_EQ(bytesToString(*decoded), c.plain);
        // The 16-bit overload has to give the same bytes as the 8-bit one.
        auto decoded16 = Base64::decode(String(c.encoded).view());
        ASSERT_TRUE(decoded16);
        EXPECT_EQ(bytesToString(*decoded16), c.plain);
    }
}

TEST(Base64, AllByteValuesRoundTrip)
{
    // Three rounds of 256 bytes. As 256 leaves a remainder of 1 when divided by 3, a value moves
    // one place within its three-byte group in each round and so passes through all three places.
    std::vector<uint8_t> bytes;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 256; ++i)
            bytes.push_back(static_cast<uint8_t>(i));
    // Lengths 0 to 3 cover the forms of padding. 57 bytes encode to exactly 76 characters and 58
    // go beyond that, which shows that no line breaks appear unless asked for.
    for (size_t length : { size_t(0), size_t(1), size_t(2), size_t(3), size_t(57), size_t(58), bytes.size() }) {
        std::span<const uint8_t> piece(bytes.data(), length);
        std::string encoded = Base64::encode(piece);
        EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
        auto decoded = Base64::decode(encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, std::vector<uint8_t>(piece.begin(), piece.end()));
    }
}

TEST(Base64, LinesOf76WithCRLF)
{
    std::string input(200, 'x');
    std::string encoded = Base64::encode(input, Base64::LineBreaks::Every76WithCRLF);
    // 200 bytes give 268 characters: lines of 76, 76, 76 and 40, no break after the last.
    ASSERT_EQ(encoded.size(), 268u + 3 * 2);
    // The first break follows 76 characters; the second starts at 76 + 2 + 76 = 154.
    EXPECT_EQ(encoded.substr(76, 2), "\r\n");
    EXPECT_EQ(encoded.substr(154, 2), "\r\n");
    EXPECT_NE(encoded.substr(encoded.size() - 2), "\r\n");
    // Exactly one full line: no break at all.
    EXPECT_EQ(Base64::encode(std::string(57, 'y'), Base64::LineBreaks::Every76WithCRLF).size(), 76u);

    // Decoding is strict by default, so the encoder's own line breaks make it fail; the skipping
    // mode is needed to read such text back.
    EXPECT_FALSE(Base64::decode(encoded));
    auto decoded = Base64::decode(encoded, Base64::Decoding::IgnoreUnknownCharacters);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(bytesToString(*decoded), input);
}

TEST(Base64, MalformedInputGivesNothing)
{
    // Covers missing, surplus and leading padding, data after padding, and characters outside the
    // alphabet, a trailing newline among them.
    const char* malformed[]
        = { "Zg", "Zg=", "Z===", "=Zg=", "Zm9v=", "Zm9vYg==Zg==", "Zm9v!", "Zm 9v", "Zg==\n", "====" };
    for (const char* text : malformed)
        EXPECT_FALSE(Base64::decode(std::string_view(text))) << text;
    // Skipping unknown characters does not excuse a bad length or misplaced padding.
    EXPECT_FALSE(Base64::decode(std::string_view("Zg= ="), Base64::Decoding::Strict));
    // Once the space is skipped, "Zg==" remains, which is well formed.
    EXPECT_TRUE(Base64::decode(std::string_view("Zg= ="), Base64::Decoding::IgnoreUnknownCharacters));
    // Dropping the newline leaves "Zm9vZ", five characters, which is not a multiple of four.
    EXPECT_FALSE(Base64::decode(std::string_view("Zm9v\nZ"), Base64::Decoding::IgnoreUnknownCharacters));
    // The unit 0x0100 must be refused as a whole; cut down to its low byte it would be taken for a
    // different character.
    EXPECT_FALSE(Base64::decode(std::u16string_view(u"Zm9v\u0100"), Base64::Decoding::Strict));
    // The escape takes exactly four digits, so "9v" follows it as ordinary text and "Zm9v" is left
    // after skipping.
    auto skipped = Base64::decode(std::u16string_view(u"Zm\u01009v"), Base64::Decoding::IgnoreUnknownCharacters);
    ASSERT_TRUE(skipped);
    EXPECT_EQ(bytesToString(*skipped), "foo");
}

TEST(SHA1, FIPS180Vectors)
{
    // The lengths exercise the padding. 56 bytes leave too little of a 64-byte block for the end
    // marker and the 8-byte length, so a second block is needed; a million bytes fill exactly
    // 15625 blocks.
    struct Case {
        std::string input;
        const char* digest;
    } cases[] = {
        { "abc", "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { "", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1" },
        { "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
          "rstu",
            "a49b2446a02c645bf419f995b67091253a04a259" },
        { std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f" },
    };
    // The label is cut to 20 characters so that a failure does not print the million-byte input.
    for (const auto& c : cases)
        EXPECT_EQ(SHA1::hex(SHA1::hash(c.input)), c.digest) << c.input.substr(0, 20);
}

TEST(SHA1, PiecewiseUpdatesMatchOneShot)
{
    std::string input;
    for (int i = 0; i < 1000; ++i)
        input.push_back(static_cast<char>(i * 7));
    auto expected = SHA1::hash(input);
    // 63, 64 and 65 lie around the 64-byte block size, and 200 spans several blocks in one call.
    // The last piece may be shorter, since substr stops at the end of the input.
    for (size_t step : { 1, 3, 63, 64, 65, 200 }) {
        SHA1 sha;
        for (size_t offset = 0; offset < input.size(); offset += step)
            sha.update(std::string_view(input).substr(offset, step));
        EXPECT_EQ(sha.finalize(), expected) << step;
    }
    // After finalize the object starts over.
    SHA1 sha;
    // Anything left over from "zzz" would change the digest of "abc" below.
    sha.update("zzz");
    sha.finalize();
    sha.update("abc");
    EXPECT_EQ(SHA1::hex(sha.finalize()), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(UUID, RandomVersion4InUpperCase)
{
    std::set<std::u16string> seen;
    for (int i = 0; i < 200; ++i) {
        String uuid = UUID::createString();
        ASSERT_EQ(uuid.length(), 36u);
        EXPECT_TRUE(UUID::isUUIDShaped(uuid));
        EXPECT_EQ(uuid, uuid.uppercased());
        // Index 14 is the first digit of the third group (8 + 1 + 4 + 1) and holds the version.
        EXPECT_EQ(uuid[14], u'4');
        // Index 19 opens the fourth group; its top two bits are fixed to the variant, which leaves
        // 8, 9, A or B.
        EXPECT_NE(String("89AB").find(uuid[19]), -1) << uuid.utf8();
        seen.insert(uuid.toU16());
    }
    EXPECT_EQ(seen.size(), 200u);
}

// Random bytes are drawn from a per-thread pool; a forked child must not hand out what its parent will.
TEST(UUID, ParentAndForkedChildNeverShareUIDs)
{
    (void)UUID::createString(); // the pool is filled before the fork
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string text;
        for (int i = 0; i < 8; ++i)
            text += UUID::createString().utf8();
        ssize_t written = write(fds[1], text.data(), text.size());
        // _exit leaves the child at once, without running the exit handlers or flushing the
        // buffers it inherited from the test process.
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    // The parent must close its own write end, or the read loop would wait forever if the child
    // ended without sending everything.
    close(fds[1]);
    std::set<std::string> parent;
    for (int i = 0; i < 8; ++i)
        parent.insert(UUID::createString().utf8());
    std::string received(8 * 36, '\0');
    size_t got = 0;
    // A read may return fewer bytes than asked for, so the loop continues until all 288 have come,
    // or stops at end of file or an error.
    while (got < received.size()) {
        ssize_t n = read(fds[0], received.data() + got, received.size() - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    // The child is collected before the length check, so a failed check does not leave it behind
    // as a zombie.
    waitpid(child, &status, 0);
    ASSERT_EQ(got, received.size());
    // The UUIDs were sent without separators, so they are cut apart by their fixed length of 36.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_FALSE(parent.count(received.substr(i * 36, 36))) << received.substr(i * 36, 36);
}

TEST(UUID, ShapeValidator)
{
    // Either letter case is accepted. The refused texts are one character too short or too long,
    // have a hyphen moved by one place at the right length, or hold a slash where a digit belongs.
    struct Case {
        const char* text;
        bool shaped;
    } cases[] = {
        { "0F8FAD5B-D9CB-469F-A165-70867728950E", true },
        { "0f8fad5b-d9cb-469f-a165-70867728950e", true },
        { "0F8FAD5B-D9CB-469F-A165-70867728950", false },
        { "0F8FAD5B-D9CB-469F-A165-70867728950EE", false },
        { "0F8FAD5BD-9CB-469F-A165-70867728950E", false },
        { "0F8FAD5B-D9CB-469F-A165-7086772895/E", false },
        { "../../../../../../../../../etc/passwd", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(UUID::isUUIDShaped(c.text), c.shaped) << c.text;
    // A default-constructed String is tried as well as the empty literal above.
    EXPECT_FALSE(UUID::isUUIDShaped(String()));
}
