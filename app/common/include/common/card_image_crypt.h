#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// Stored card images have their head scrambled: the first 1024 bytes (128 blocks of 8) are
// enciphered with DES in ECB mode under the card-image key; bytes from 1024 on stay plain.
namespace cardimage {

using Key = std::array<uint8_t, 8>;

// Bytes at the start of a card image that are scrambled.
inline constexpr size_t kScrambledBytes = 1024;

// The card-image key, built afresh on every call: the application profile's entry
// "ImageKey" of section "CardImage" (16 hexadecimal digits) or, when that entry is missing or
// malformed, the built-in default. Never log or show it.
Key CardImageKey();

// Enciphers / deciphers in place the whole 8-byte blocks that lie within the first 1024 bytes
// of the buffer (a shorter buffer: only its whole blocks; a partial last block stays as it is).
// Nothing outside [data, data + size) is read or written.
void EncipherHead(uint8_t* data, size_t size, const Key& key);
void DecipherHead(uint8_t* data, size_t size, const Key& key);
void EncipherHead(uint8_t* data, size_t size);  // with CardImageKey()
void DecipherHead(uint8_t* data, size_t size);

// True when the buffer starts with the JPEG start-of-image marker FF D8 (a plain image).
bool IsPlainImage(const uint8_t* data, size_t size);

// For loading a stored image into memory: a plain image is left alone (false); any other
// buffer has its head deciphered with the card-image key (true).
bool DecipherForLoading(uint8_t* data, size_t size);

}  // namespace cardimage
