#pragma once
#include <cstdint>
#include <random>
#include <string>

// Card-like text for codec and parser tests and benchmarks: lines of words drawn from a small
// vocabulary, so that it compresses like real text.
inline std::string MakeCardText(size_t bytes, unsigned seed) {
  static const char* const kWords[] = {
      "Manager", "Sales", "Street", "Road", "Tel", "Fax", "Mobile", "E-mail", "www",
      "Company", "Limited", "Group", "Director", "Engineer", "Office", "Floor", "Building",
      "Avenue", "Suite", "Department", "International", "Trading", "Technology", "Service"};
  std::mt19937 gen(seed);
  std::string out;
  out.reserve(bytes + 64);
  while (out.size() < bytes) {
    int words = 2 + int(gen() % 6);
    for (int w = 0; w < words; ++w) {
      if (w) out += ' ';
      out += kWords[gen() % (sizeof kWords / sizeof kWords[0])];
      if (gen() % 4 == 0) out += std::to_string(gen() % 100000);
    }
    out += "\r\n";
  }
  out.resize(bytes);
  return out;
}
