/*
 * Replaces the program's global operator new and delete with versions over malloc and free that
 * can refuse large requests. AllocationCap stores the limit when built and clears it when
 * destroyed; the plain throwing new checks it, and the array and nothrow forms go through that
 * one.
 */
#include "allocation_cap.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> largestAllowed{0};  // 0: no cap
}  // namespace

AllocationCap::AllocationCap(size_t largest) { largestAllowed.store(largest); }
AllocationCap::~AllocationCap() { largestAllowed.store(0); }

// The replaceable allocation functions of the program, over malloc and free.
void* operator new(size_t n) {
  const size_t cap = largestAllowed.load(std::memory_order_relaxed);
  // A request of exactly the cap still succeeds.
  if (cap && n > cap) throw std::bad_alloc();
  // malloc(0) may return null, which would look like a failure here, so one byte is requested.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
