// EF ADN records both ways: the name forms of a SIM (GSM alphabet, UCS2 in its three forms) and
// BCD numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adn_record.h"

namespace {

// Takes two characters a byte and ignores an odd last one; std::stoi throws on a pair that doesn't
// start with a hex digit.
std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Gives lower-case digits, so the expected records below must be written in lower case.
std::string ToHex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}

// Records of 28 bytes: 14 for the name, 14 for the number.
const std::string kNoNumber = "ffffffffffffffffffffffffffff";

// Each record is split in the source into name, length and type, digits and filler. In "0781" the
// 7 stands for the type byte and six digit bytes; 31 08 00 00 00 f0 then reads as 13800000000,
// with the last f as filler.
TEST(AdnRecord, ReadsEveryNameFormAndNumber) {
  struct Case {
    const char* what;
    std::string record;
    std::u16string name;
    std::u16string number;
  };
  const std::vector<Case> cases = {
      {"free", std::string(56, 'f'), u"", u""},
      {"GSM alphabet", "416c696365ffffffffffffffffff" "0781" "3108000000f0" "ffffffffffff", u"Alice",
       u"13800000000"},
      {"GSM specials", "00011b5f7fffffffffffffffffff" + kNoNumber, u"@£\x1B§à", u""},
      {"UCS2", "805f204e09ffffffffffffffffff" "0891" "683108000000f0" "ffffffffff", u"张三",
       u"+8613800000000"},
      {"UCS2 with one base byte", "8103" "9c" "8180" "41" "ffffffffffffffff" + kNoNumber,
       u"\u4E01\u4E00A", u""},
      {"UCS2 with two base bytes", "8202" "4e00" "8980" "ffffffffffffffff" + kNoNumber,
       u"\u4E09\u4E00", u""},
      {"star and hash", "ffffffffffffffffffffffffffff" "0381" "1a2b" "ffffffffffffffffffff", u"",
       u"*1#2"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> record = Hex(c.record);
    // Catches a miscounted literal before it is taken for a decoding error, since the number is
    // found from the record's end.
    ASSERT_EQ(record.size(), 28u) << c.what;
    simkit::AdnEntry entry = simkit::DecodeAdnRecord(record.data(), record.size());
    EXPECT_EQ(entry.name, c.name) << c.what;
    EXPECT_EQ(entry.number, c.number) << c.what;
  }
}

// The expected bytes show the cuts: 14 GSM characters, or six UCS2 units with one byte left over,
// fit the name. In "010-1234 5678" the hyphen and the space take no nibble, so 11 digits remain
// and the last byte is f8. Twenty digits fill ten bytes, giving the length 0b.
TEST(AdnRecord, WritesGsmWhenItCanElseUcs2AndCutsToTheRecord) {
  struct Case {
    const char* what;
    std::u16string name, number;
    std::string record;
  };
  const std::vector<Case> cases = {
      {"GSM name, national number", u"Bob", u"010-1234 5678",
       "426f62ffffffffffffffffffffff" "0781" "1010325476f8" "ffffffffffff"},
      {"UCS2 name, international", u"张三", u"+8613800000000",
       "805f204e09ffffffffffffffffff" "0891" "683108000000f0" "ffffffffff"},
      {"name cut to 6 UCS2 units", u"一二三四五六七", u"1",
       "804e004e8c4e0956db4e94516dff" "0281" "f1" "ffffffffffffffffffffff"},
      {"GSM name cut to 14", u"ABCDEFGHIJKLMNOP", u"",
       "4142434445464748494a4b4c4d4e" + std::string(28, 'f')},
      {"at most 20 digits", u"", u"123456789012345678901234",
       "ffffffffffffffffffffffffffff" "0b81" "21436587092143658709" "ffff"},
      {"empty frees the slot", u"", u"", std::string(56, 'f')},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> record = simkit::EncodeAdnRecord(c.name, c.number, 28);
    EXPECT_EQ(ToHex(record), c.record) << c.what;
  }
  // What is written reads back.
  std::vector<uint8_t> record = simkit::EncodeAdnRecord(u"王五 Wang", u"+86#139*", 40);
  // The 40-byte record leaves 26 for the name, of which 0x80 and seven units take 15; the 0xFF
  // pair after them ends the reading. The number has seven symbols after the '+', so its last byte
  // also carries a filler nibble.
  simkit::AdnEntry back = simkit::DecodeAdnRecord(record.data(), record.size());
  EXPECT_EQ(back.name, u"王五 Wang");
  EXPECT_EQ(back.number, u"+86#139*");
}

}  // namespace
