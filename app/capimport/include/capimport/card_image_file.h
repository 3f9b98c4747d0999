#pragma once
// Stored card image files: a picture whose first 1024 bytes (the whole 8-byte blocks of them,
// for a shorter file) are enciphered under the card-image key, as the in-memory loader
// (cardimage::DecipherForLoading) reads them.
#include <string>

namespace cardimage {

// Scrambles a plain picture in place. 1 when its head was enciphered and written back; 0 when
// the file does not load as a picture (already scrambled, or no picture), or on a file error.
// A file shorter than 1024 bytes keeps its length; a partial last block stays plain.
int EncipherImageFile(const std::wstring& path);

// Turns a scrambled file back into the plain picture in place. 1 when its head was deciphered
// and written back; 0 when the file already loads as a picture (left untouched, time stamps
// included) or on a file error.
int DecipherImageFile(const std::wstring& path);

// True when the file loads as a picture (non-zero width, height and depth).
bool LoadsAsPicture(const std::wstring& path);

}  // namespace cardimage
