/*
 * Converts between the bytes of one phone-book record and a name and number in UTF-16. Decoding
 * splits the record 14 bytes before its end: DecodeAlpha reads the front, and the BCD digits are
 * unpacked from the tail. Encoding starts from a record full of 0xFF and overwrites only what the
 * entry needs, so whatever stays untouched reads back as unused. The functions share only the
 * constant alphabet table and report no errors: unfit input gives empty or shortened text.
 */
#include "adn_record.h"

namespace simkit {

namespace {

// The GSM 03.38 default alphabet.
constexpr char16_t kGsm[128] = {
    u'@',    u'£',    u'$',    u'¥',    u'è',    u'é',    u'ù',    u'ì',    u'ò',    u'Ç',
    u'\n',   u'Ø',    u'ø',    u'\r',   u'Å',    u'å',    u'Δ',    u'_',    u'Φ',    u'Γ',
    u'Λ',    u'Ω',    u'Π',    u'Ψ',    u'Σ',    u'Θ',    u'Ξ',    u'\x1B', u'Æ',    u'æ',
    u'ß',    u'É',    u' ',    u'!',    u'"',    u'#',    u'¤',    u'%',    u'&',    u'\'',
    u'(',    u')',    u'*',    u'+',    u',',    u'-',    u'.',    u'/',    u'0',    u'1',
    u'2',    u'3',    u'4',    u'5',    u'6',    u'7',    u'8',    u'9',    u':',    u';',
    u'<',    u'=',    u'>',    u'?',    u'¡',    u'A',    u'B',    u'C',    u'D',    u'E',
    u'F',    u'G',    u'H',    u'I',    u'J',    u'K',    u'L',    u'M',    u'N',    u'O',
    u'P',    u'Q',    u'R',    u'S',    u'T',    u'U',    u'V',    u'W',    u'X',    u'Y',
    u'Z',    u'Ä',    u'Ö',    u'Ñ',    u'Ü',    u'§',    u'¿',    u'a',    u'b',    u'c',
    u'd',    u'e',    u'f',    u'g',    u'h',    u'i',    u'j',    u'k',    u'l',    u'm',
    u'n',    u'o',    u'p',    u'q',    u'r',    u's',    u't',    u'u',    u'v',    u'w',
    u'x',    u'y',    u'z',    u'ä',    u'ö',    u'ñ',    u'ü',    u'à'};

// The index in the table is the code itself, so '@' gives 0 and a caller must test for < 0, not
// for 0.
int GsmCode(char16_t c) {
  if (c == u'\x1B') return -1;  // the escape to the extension table isn't a character
  for (int i = 0; i < 128; ++i)
    if (kGsm[i] == c) return i;
  return -1;
}

char16_t BcdDigit(uint8_t nibble) {
  static const char16_t digits[] = u"0123456789*#";
  return nibble < 12 ? digits[nibble] : u'\0';
}

int BcdNibble(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c == u'*') return 10;
  if (c == u'#') return 11;
  return -1;
}

// The first byte picks the form: 0x80 for plain UCS2 pairs, 0x81 or 0x82 for one-byte characters
// over a base, else GSM codes up to the first 0xFF.
std::u16string DecodeAlpha(const uint8_t* a, size_t n) {
  std::u16string name;
  if (n == 0) return name;
  if (a[0] == 0x80) {
    for (size_t i = 1; i + 1 < n; i += 2) {
      if (a[i] == 0xFF && a[i + 1] == 0xFF) break;
      name.push_back(static_cast<char16_t>((a[i] << 8) | a[i + 1]));
    }
    return name;
  }
  if (a[0] == 0x81 || a[0] == 0x82) {
    size_t head = a[0] == 0x81 ? 3 : 4;
    if (n < head) return name;
    size_t count = a[1];
    // For 0x81 the base byte holds bits 7 to 14: 0x9C << 7 is 0x4E00, and a following 0x81 then
    // gives 0x4E01.
    unsigned base = a[0] == 0x81 ? static_cast<unsigned>(a[2]) << 7
                                 : (static_cast<unsigned>(a[2]) << 8) | a[3];
    // The count comes from the card, so the end of the field bounds the loop as well.
    for (size_t i = 0; i < count && head + i < n; ++i) {
      uint8_t b = a[head + i];
      name.push_back(b & 0x80 ? static_cast<char16_t>(base + (b & 0x7F)) : kGsm[b]);
    }
    return name;
  }
  for (size_t i = 0; i < n && a[i] != 0xFF; ++i) name.push_back(kGsm[a[i] & 0x7F]);
  return name;
}

}  // namespace

AdnEntry DecodeAdnRecord(const uint8_t* record, size_t length) {
  AdnEntry entry;
  if (length < 14) return entry;
  const size_t alpha = length - 14;
  entry.name = DecodeAlpha(record, alpha);
  const uint8_t* tail = record + alpha;
  const uint8_t bytes = tail[0];
  // The length counts the type byte and the digit bytes, so 2 to 11 means 1 to 10 digit bytes,
  // which stay inside the 14-byte tail.
  if (bytes == 0xFF || bytes < 2 || bytes > 11) return entry;
  if (tail[1] == 0x91) entry.number.push_back(u'+');
  for (size_t i = 0; i + 1 < bytes; ++i) {
    uint8_t b = tail[2 + i];
    // The low nibble is the earlier digit: 0x31 gives "13", and 0xF0 gives '0' and then ends the
    // number.
    for (uint8_t nibble : {static_cast<uint8_t>(b & 0x0F), static_cast<uint8_t>(b >> 4)}) {
      char16_t digit = BcdDigit(nibble);
      if (!digit) break;
      entry.number.push_back(digit);
    }
    if ((b >> 4) == 0x0F) break;
  }
  return entry;
}

std::vector<uint8_t> EncodeAdnRecord(const std::u16string& name, const std::u16string& number,
                                     size_t length) {
  std::vector<uint8_t> record(length < 14 ? 14 : length, 0xFF);
  const size_t alpha = record.size() - 14;
  bool gsm = true;
  for (char16_t c : name)
    if (GsmCode(c) < 0) gsm = false;
  if (gsm) {
    for (size_t i = 0; i < name.size() && i < alpha; ++i)
      record[i] = static_cast<uint8_t>(GsmCode(name[i]));
  } else if (alpha > 0) {
    record[0] = 0x80;
    // Both bytes of a unit must fit: with 14 name bytes, six units fill bytes 1 to 12 and byte 13
    // stays 0xFF.
    for (size_t i = 0; i < name.size() && 1 + 2 * i + 1 < alpha; ++i) {
      record[1 + 2 * i] = static_cast<uint8_t>(name[i] >> 8);
      record[2 + 2 * i] = static_cast<uint8_t>(name[i] & 0xFF);
    }
  }
  std::vector<int> nibbles;
  for (char16_t c : number) {
    int n = BcdNibble(c);
    if (n >= 0 && nibbles.size() < 20) nibbles.push_back(n);
  }
  uint8_t* tail = record.data() + alpha;
  if (!nibbles.empty()) {
    tail[1] = (!number.empty() && number[0] == u'+') ? 0x91 : 0x81;
    size_t bytes = (nibbles.size() + 1) / 2;
    // 11 digits take 6 bytes, so the length byte is 7 with the type byte counted.
    tail[0] = static_cast<uint8_t>(bytes + 1);
    for (size_t i = 0; i < bytes; ++i) {
      int lo = nibbles[2 * i];
      int hi = 2 * i + 1 < nibbles.size() ? nibbles[2 * i + 1] : 0x0F;
      tail[2 + i] = static_cast<uint8_t>(lo | (hi << 4));
    }
  }
  return record;
}

}  // namespace simkit
