#pragma once
// Test helper: a committed 1-bit fixture (binary PBM) read into packed rows, 1 = black.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct PbmImage {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t*> rows;
  uint8_t** Rows() { return rows.data(); }
};

inline PbmImage ReadPbm(const std::string& path) {
  PbmImage image;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  if (magic != "P4") return image;
  auto number = [&in]() {
    int value = 0;
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    in >> value;
    return value;
  };
  image.width = number();
  image.height = number();
  in.get();
  // Rows padded to a multiple of 4 bytes, as a region image of the recogniser may read past
  // the last full byte.
  const int packed = (image.width + 7) / 8;
  image.stride = (packed + 3) / 4 * 4;
  image.bytes.assign(size_t(image.stride) * image.height, 0);
  for (int y = 0; y < image.height; ++y)
    in.read(reinterpret_cast<char*>(&image.bytes[size_t(y) * image.stride]), packed);
  for (int y = 0; y < image.height; ++y) image.rows.push_back(&image.bytes[size_t(y) * image.stride]);
  return image;
}

inline std::string FixturePath(const std::string& name) {
  const char* source = std::getenv("CARD_SOURCE_DIR");
  return std::string(source ? source : ".") + "/ocr/linesplit/tests/fixtures/" + name;
}
