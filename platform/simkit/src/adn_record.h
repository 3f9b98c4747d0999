#pragma once
// The bytes of one EF ADN record: an alpha identifier of (length - 14) bytes, then the number's
// length, its type, ten bytes of BCD digits, a capability and an extension byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace simkit {

struct AdnEntry {
  std::u16string name;
  std::u16string number;  // digits, '*', '#', and '+' first when international
};

// The entry a record holds; a free record (or one too short to be an ADN record) gives an empty
// entry.
AdnEntry DecodeAdnRecord(const uint8_t* record, size_t length);

// A record of `length` bytes (at least 14) for the entry; see FTADN_WriteItemW for the rules.
std::vector<uint8_t> EncodeAdnRecord(const std::u16string& name, const std::u16string& number,
                                     size_t length);

}  // namespace simkit
