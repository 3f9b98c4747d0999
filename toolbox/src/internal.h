#pragma once
// Helpers shared by the toolbox's source files; not exported.
#include <zq/zqtoolbox.h>

#include <cstddef>
#include <cstdint>

namespace zq {

// Allocation helpers over ZQMemAlloc / ZQMemFree (zeroed memory).
template <typename T>
T* New(void* pool, size_t count = 1) {
  const size_t bytes = sizeof(T) * count;
  if (count == 0 || bytes > UINT32_MAX) return nullptr;
  return static_cast<T*>(ZQMemAlloc(static_cast<uint32_t>(bytes), pool));
}
inline void Delete(void* p, void* pool) { ZQMemFree(p, pool); }

// Builds <debug folder>/<file> into out; false when no debug folder is set.
bool DebugPath(const char* file, char* out, size_t size);

// Bit counts of every byte value.
extern const uint8_t kBitCount[256];

// Extremum test of a profile (-1 = no value) at index i with the given flags
// (valley 0x400 / peak 0x800, strict 0x8000, positions 0x1000 / 0x2000 / 0x4000).
bool ExtremumTest(const int32_t* p, int32_t len, int32_t i, bool valley, uint16_t flags);

// Clears or sets one packed row's pixels [x, x + length).
void StripeFill(uint8_t* row, uint32_t x, uint32_t length, bool value);

}  // namespace zq
