/*
 * Enciphers or deciphers the head of an image in place with DES, leaving everything after the
 * first kScrambledBytes untouched. The key comes from the profile or, failing that, from the
 * built-in default. Loading first looks for a plain image, which passes through unchanged.
 */
#include "common/card_image_crypt.h"

#include <algorithm>
#include <string>

#include "common/des.h"
#include "plat/profile.h"

namespace cardimage {
namespace {

constexpr wchar_t kSection[] = L"CardImage";
constexpr wchar_t kEntry[] = L"ImageKey";

// The key every stored card image of an installation shares unless the profile names another.
// Built byte by byte so that it does not sit in the binary as one string.
Key DefaultKey() {
  Key k;
  k[0] = 0x4B;
  k[1] = k[0] ^ 0xE6;
  k[2] = 0x1F;
  k[3] = uint8_t(k[2] * 5);
  k[4] = 0xC8;
  k[5] = uint8_t(k[4] + 0x2D);
  k[6] = 0x70;
  k[7] = k[6] ^ 0x9B;
  return k;
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Only whole 8-byte blocks change: a size of 13 below the limit gives 13 / 8 = 1 block and leaves
// the last 5 bytes as they were.
void TransformHead(uint8_t* data, size_t size, const Key& key, bool decipher) {
  if (!data) return;
  int blocks = int(std::min(size, kScrambledBytes) / 8);
  CDesCipher des;
  if (decipher) {
    des.DecryptBlocks(key.data(), data, blocks);
  } else {
    des.EncryptBlocks(key.data(), data, blocks);
  }
}

}  // namespace

// The profile is read on each call. A wrong length or one bad hex digit discards the whole entry,
// so no partly parsed key is returned.
Key CardImageKey() {
  std::wstring text = plat::AppProfile().GetString(kSection, kEntry, L"");
  if (text.size() != 16) return DefaultKey();
  Key k;
  for (size_t i = 0; i < 8; ++i) {
    int hi = HexValue(text[2 * i]);
    int lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return DefaultKey();
    k[i] = uint8_t(hi << 4 | lo);
  }
  return k;
}

void EncipherHead(uint8_t* data, size_t size, const Key& key) {
  TransformHead(data, size, key, false);
}

void DecipherHead(uint8_t* data, size_t size, const Key& key) {
  TransformHead(data, size, key, true);
}

void EncipherHead(uint8_t* data, size_t size) { EncipherHead(data, size, CardImageKey()); }

void DecipherHead(uint8_t* data, size_t size) { DecipherHead(data, size, CardImageKey()); }

// FF D8 is the start-of-image marker of JPEG.
bool IsPlainImage(const uint8_t* data, size_t size) {
  return data && size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

bool DecipherForLoading(uint8_t* data, size_t size) {
  if (!data || IsPlainImage(data, size)) return false;
  DecipherHead(data, size);
  return true;
}

}  // namespace cardimage
