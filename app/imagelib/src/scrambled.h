#pragma once
#include <cstdint>
#include <vector>

namespace imagelib {
// Deciphers in memory the scrambled head of a stored card image: the whole 8-byte blocks of
// its first 1024 bytes (a shorter file only its whole blocks). True when deciphered.
bool DecipherStoredImageHead(std::vector<uint8_t>& bytes);
}  // namespace imagelib
