#pragma once
// While an AllocationCap lives, every operator new of more than `largest` bytes in this test
// program fails with std::bad_alloc, as it would on a machine without the memory: decoders can
// be shown to answer "not loaded" instead of letting the exception out.
#include <cstddef>

class AllocationCap {
 public:
  explicit AllocationCap(size_t largest);
  ~AllocationCap();
  AllocationCap(const AllocationCap&) = delete;
  AllocationCap& operator=(const AllocationCap&) = delete;
};
