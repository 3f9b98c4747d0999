/*
 * Checks the DES cipher against known vectors and its own rules, then the scrambling of card image
 * heads with the same cipher. The cipher works on buffers in place, so the tests keep a copy of
 * the plain data and compare it after the way back. Padding, refused calls and the key schedule
 * they leave behind are checked on the cipher alone. The image tests run with an application
 * profile in a temporary folder, since the image key is read from there.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/card_image_crypt.h"
#include "common/des.h"
#include "plat/profile.h"
#include "temp_program_folder.h"

namespace {

using Block = std::array<uint8_t, 8>;

// Needs at least 16 hex digits, two for each byte; std::stoul throws if a pair does not begin with
// a digit.
Block Hex(const char* hex) {
  Block b{};
  for (int i = 0; i < 8; ++i) b[i] = uint8_t(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
  return b;
}

// The standard fixes the output of mt19937 for a given seed, so a failure can be repeated with the
// same bytes.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(gen());
  return v;
}

struct Vector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Published and independently computed FIPS 46 vectors.
const Vector kVectors[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"FEDCBA9876543210", "0000000000000000", "A68CDCA90C9021F9"},
    {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
    {"3B3898371520F75E", "4E6F772069732074", "9C418FB51A857F85"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"E0FEE0FEF1FEF1FE", "FFFFFFFFFFFFFFFF", "E9AEC295B28D27E2"},
};

TEST(DesCipher, StandardVectorsBothWays) {
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.key);
    Block key = Hex(v.key), data = Hex(v.plain);
    CDesCipher des;
    // A refused call would make the comparisons meaningless, so the test stops here. The
    // decryption below works on the ciphertext this call leaves in `data`.
    ASSERT_EQ(des.EncryptBlocks(key.data(), data.data(), 1), 1);
    EXPECT_EQ(data, Hex(v.cipher));
    ASSERT_EQ(des.DecryptBlocks(key.data(), data.data(), 1), 1);
    EXPECT_EQ(data, Hex(v.plain));
  }
}

// Rivest's iterated check: alternately encipher and decipher a block under itself.
TEST(DesCipher, IteratedSelfKeyedChain) {
  Block x = Hex("9474B8E8C73BCA7D");
  CDesCipher des;
  for (int i = 0; i < 16; ++i) {
    // The key must be a copy, because x is overwritten in place while it is being processed.
    Block key = x;
    if (i % 2 == 0) des.EncryptBlocks(key.data(), x.data(), 1);
    else des.DecryptBlocks(key.data(), x.data(), 1);
  }
  EXPECT_EQ(x, Hex("1B1A2DDB4C642438"));
}

TEST(DesCipher, BlocksAreIndependentAndRoundTrip) {
  Block key = Hex("133457799BBCDFF1");
  auto plain = RandomBytes(1024, 7);
  auto data = plain;
  CDesCipher des;
  // 1024 bytes are 128 blocks of 8. The sample below includes the first and the last block.
  ASSERT_EQ(des.EncryptBlocks(key.data(), data.data(), 128), 1);
  // Each block enciphered on its own gives the same bytes (ECB).
  for (int b : {0, 1, 77, 127}) {
    Block one;
    std::copy_n(plain.begin() + 8 * b, 8, one.begin());
    des.EncryptBlocks(key.data(), one.data(), 1);
    EXPECT_TRUE(std::equal(one.begin(), one.end(), data.begin() + 8 * b)) << b;
  }
  ASSERT_EQ(des.DecryptBlocks(key.data(), data.data(), 128), 1);
  EXPECT_EQ(data, plain);
}

TEST(DesCipher, ParityBitsOfTheKeyAreIgnored) {
  Block key = Hex("133457799BBCDFF1"), flipped = key;
  // The lowest bit of each DES key byte is parity and takes no part in the key schedule, so both
  // keys must give the same ciphertext.
  for (auto& b : flipped) b ^= 1;
  Block a = Hex("0123456789ABCDEF"), b = a;
  CDesCipher des;
  des.EncryptBlocks(key.data(), a.data(), 1);
  des.EncryptBlocks(flipped.data(), b.data(), 1);
  EXPECT_EQ(a, b);
}

TEST(DesCipher, RefusedCallsChangeNothingNotEvenTheSchedule) {
  Block key = Hex("133457799BBCDFF1"), other = Hex("0123456789ABCDEF");
  CDesCipher des;
  // Installs `key`, while the refused calls below pass `other`. If one of them set its key before
  // refusing, the ProcessBlock further down would give a different result.
  des.SetKey(key.data(), 0);
  Block data = Hex("0123456789ABCDEF"), before = data;
  EXPECT_EQ(des.EncryptBlocks(other.data(), data.data(), 0), 0);
  EXPECT_EQ(des.DecryptBlocks(other.data(), data.data(), -3), 0);
  EXPECT_EQ(des.EncryptBlocks(other.data(), nullptr, 1), 0);
  EXPECT_EQ(des.EncryptPadded(other.data(), data.data(), 0, 8), 0);
  EXPECT_EQ(des.DecryptPadded(other.data(), data.data(), 0, nullptr), 0);
  EXPECT_EQ(data, before);
  // The schedule is still the one of `key`.
  Block out;
  des.ProcessBlock(data.data(), out.data());
  EXPECT_EQ(out, Hex("85E813540F0AB405"));
  // Mode 1 deciphers; ProcessBlocks works in place.
  des.SetKey(key.data(), 1);
  EXPECT_EQ(des.ProcessBlocks(out.data(), out.data(), 1), 1);
  EXPECT_EQ(out, before);
}

// Padding is added even to whole blocks, so 8 bytes become 16 and at least one padding byte exists
// to mark the end. The single byte 0x41 is followed by seven bytes 0xBE. A complement always
// differs from the last data byte, so data ending in a run of equal bytes is still cut at the
// right place.
TEST(DesCipher, PaddedFormFillsWithComplementOfLastByte) {
  Block key = Hex("0123456789ABCDEF");
  CDesCipher des;
  struct Case {
    std::vector<uint8_t> data;
    int padded;
  };
  const Case cases[] = {
      {{0x41}, 8},
      {{1, 2, 3, 4, 5, 6, 7, 8}, 16},
      {{9, 9, 9, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}, 16},  // ends in a run
      {std::vector<uint8_t>(15, 0xFF), 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data.size());
    int len = int(c.data.size());
    ASSERT_EQ(CDesCipher::PaddedSize(len), c.padded);
    // The four bytes 0xEE after the padded size are a guard that shows a write beyond it.
    std::vector<uint8_t> buf(c.padded + 4, 0xEE);
    std::copy(c.data.begin(), c.data.end(), buf.begin());
    ASSERT_EQ(des.EncryptPadded(key.data(), buf.data(), len, c.padded), 1);
    EXPECT_EQ(std::vector<uint8_t>(buf.end() - 4, buf.end()), std::vector<uint8_t>(4, 0xEE));
    // The expected form: data, then the complement of its last byte up to the block end.
    std::vector<uint8_t> expect(c.data);
    expect.resize(c.padded, uint8_t(~c.data.back()));
    des.EncryptBlocks(key.data(), expect.data(), c.padded / 8);
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), buf.begin()));

    // Starts at -1, which is no valid length, so a call that leaves it unset is noticed.
    int out = -1;
    ASSERT_EQ(des.DecryptPadded(key.data(), buf.data(), c.padded / 8, &out), 1);
    EXPECT_EQ(out, len);
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), buf.begin()));
  }
}

TEST(DesCipher, PaddedFormNeverWritesPastItsBuffer) {
  Block key = Hex("0123456789ABCDEF");
  CDesCipher des;
  // The buffer is larger than the stated 15 bytes, so a wrong write would change bytes inside the
  // vector and show in the comparison.
  std::vector<uint8_t> buf(24, 0xEE);
  for (int i = 0; i < 8; ++i) buf[i] = uint8_t(i);
  auto before = buf;
  EXPECT_EQ(des.EncryptPadded(key.data(), buf.data(), 8, 15), 0);  // needs 16
  EXPECT_EQ(buf, before);
}

TEST(DesCipher, DecryptPaddedRejectsBadPadding) {
  Block key = Hex("0123456789ABCDEF");
  CDesCipher des;
  // The second plain text ends in nine bytes 0x77, one more than padding can have, and the 0x10
  // before them is not the complement 0x88.
  const std::vector<uint8_t> plains[] = {
      std::vector<uint8_t>(16, 0x33),                    // all equal: no complement before the run
      {1, 2, 3, 4, 5, 6, 0x10, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77},
  };
  for (const auto& plain : plains) {
    auto buf = plain;
    des.EncryptBlocks(key.data(), buf.data(), 2);
    int out = -1;
    EXPECT_EQ(des.DecryptPadded(key.data(), buf.data(), 2, &out), 0);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(buf, plain);  // left deciphered
    // Without a length out there is no check.
    des.EncryptBlocks(key.data(), buf.data(), 2);
    EXPECT_EQ(des.DecryptPadded(key.data(), buf.data(), 2, nullptr), 1);
  }
}

// Each test gets its own profile in a temporary folder. TearDown points the application to another
// file name, so that the settings written here do not reach later tests.
class CardImageKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(plat::OpenAppProfile(folder_ / "profile.ini")); }
  void TearDown() override { plat::OpenAppProfile(folder_ / "none.ini"); }
  TempProgramFolder folder_;
};

TEST_F(CardImageKeyTest, ComesFromTheSettingWithABuiltInDefault) {
  const cardimage::Key builtIn = cardimage::CardImageKey();
  EXPECT_NE(builtIn, cardimage::Key{});
  ASSERT_TRUE(plat::AppProfile().WriteString(L"CardImage", L"ImageKey", L"133457799bbcdff1"));
  EXPECT_EQ(cardimage::CardImageKey(), Hex("133457799BBCDFF1"));
  // Covers values that are too short, too long or end in a character that is no hex digit. The key
  // must then be the built-in one, not a partly read value.
  for (const wchar_t* bad : {L"", L"1334", L"133457799BBCDFFG", L"133457799BBCDFF1AA"}) {
    plat::AppProfile().WriteString(L"CardImage", L"ImageKey", bad);
    EXPECT_EQ(cardimage::CardImageKey(), builtIn) << bad;
  }
}

TEST_F(CardImageKeyTest, HeadScramblingTouchesOnlyWholeBlocksOfTheFirst1024Bytes) {
  const cardimage::Key key = Hex("133457799BBCDFF1");
  for (size_t size : {size_t(0), size_t(7), size_t(13), size_t(1024), size_t(1030), size_t(5000)}) {
    SCOPED_TRACE(size);
    // The 16 bytes beyond `size` belong to no image and must come through unchanged.
    auto plain = RandomBytes(size + 16, unsigned(size));
    auto buf = plain;
    cardimage::EncipherHead(buf.data(), size, key);
    // Rounds down to whole blocks: a size of 13 gives 8 scrambled bytes, and 7 gives none.
    size_t scrambled = std::min(size, cardimage::kScrambledBytes) / 8 * 8;
    // Exactly the ECB form of the whole blocks, nothing after them.
    auto expect = plain;
    CDesCipher des;
    if (scrambled) des.EncryptBlocks(key.data(), expect.data(), int(scrambled / 8));
    EXPECT_EQ(buf, expect);
    cardimage::DecipherHead(buf.data(), size, key);
    EXPECT_EQ(buf, plain);
  }
}

TEST_F(CardImageKeyTest, LoadingTakesJpegStartAsPlainAndDeciphersTheRest) {
  auto jpeg = RandomBytes(2048, 3);
  // FF D8 is the marker that starts a JPEG file; with it the buffer counts as plain and is left
  // alone.
  jpeg[0] = 0xFF;
  jpeg[1] = 0xD8;
  auto buf = jpeg;
  EXPECT_FALSE(cardimage::DecipherForLoading(buf.data(), buf.size()));
  EXPECT_EQ(buf, jpeg);

  cardimage::EncipherHead(buf.data(), buf.size());
  // If the enciphered head still looked like a plain image, the loading call below would not
  // decipher it.
  ASSERT_FALSE(cardimage::IsPlainImage(buf.data(), buf.size()));
  EXPECT_TRUE(std::equal(buf.begin() + 1024, buf.end(), jpeg.begin() + 1024));
  EXPECT_TRUE(cardimage::DecipherForLoading(buf.data(), buf.size()));
  EXPECT_EQ(buf, jpeg);

  // The key in the profile is the one used.
  plat::AppProfile().WriteString(L"CardImage", L"ImageKey", L"0123456789ABCDEF");
  cardimage::EncipherHead(buf.data(), buf.size());
  auto withSetting = buf;
  // Deciphers with the key given outright. The image comes back only if the call without a key
  // took the one from the profile.
  cardimage::DecipherHead(withSetting.data(), withSetting.size(), Hex("0123456789ABCDEF"));
  EXPECT_EQ(withSetting, jpeg);
}

}  // namespace
