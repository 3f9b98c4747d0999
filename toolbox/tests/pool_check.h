/*
 * Rebuilds the state of a pool from raw memory and compares it with what the chunk headers claim.
 * In each chunk a first pass steps from block to block by size and sorts them by magic into free
 * and used sets; the counters, both linked lists and the largest-block record are then held
 * against these sets. The first mismatch ends the check with a message naming the chunk. Nothing
 * is modified, and a null pool passes.
 */
#pragma once
// Walks every chunk of a pool and checks its bookkeeping against the blocks themselves.
#include <gtest/gtest.h>
#include <zq/zqtoolbox.h>

#include <set>

inline ::testing::AssertionResult PoolIsConsistent(void* pool) {
  using ::testing::AssertionFailure;
  int index = 0;
  for (auto* c = static_cast<_zq_mem_chunk*>(pool); c; c = c->next, ++index) {
    char* base = reinterpret_cast<char*>(c);
    // Rounded down to whole alignment units; leftover bytes at the end belong to no block.
    char* end =
        base + ZQ_MEM_CHUNK_HEADER + (c->size - ZQ_MEM_CHUNK_HEADER) / ZQ_MEM_ALIGN * ZQ_MEM_ALIGN;
    std::set<_zq_mem_block*> freeBlocks, usedBlocks;
    uint32_t freeBytes = 0, maxFree = 0;
    bool previousFree = false;
    for (char* p = base + ZQ_MEM_CHUNK_HEADER; p < end;) {
      auto* b = reinterpret_cast<_zq_mem_block*>(p);
      // Checked before stepping on, since a size of 0 would loop forever.
      if (b->size < ZQ_MEM_BLOCK_HEADER || b->size % ZQ_MEM_ALIGN || p + b->size > end)
        return AssertionFailure() << "chunk " << index << ": bad block size " << b->size;
      if (b->magic == ZQ_MEM_FREE_MAGIC) {
        if (previousFree)
          return AssertionFailure() << "chunk " << index << ": adjacent free blocks";
        freeBlocks.insert(b);
        freeBytes += b->size;
        if (b->size > maxFree) maxFree = b->size;
        previousFree = true;
      } else if (b->magic == ZQ_MEM_USED_MAGIC) {
        usedBlocks.insert(b);
        previousFree = false;
      } else {
        return AssertionFailure() << "chunk " << index << ": bad magic";
      }
      p += b->size;
    }
    if (freeBytes != c->freeBytes) return AssertionFailure() << "chunk " << index << ": free bytes";
    if (freeBlocks.size() != c->freeCount || usedBlocks.size() != c->usedCount)
      return AssertionFailure() << "chunk " << index << ": counts";
    size_t n = 0;
    _zq_mem_block* prev = nullptr;
    for (_zq_mem_block* f = c->freeList; f; prev = f, f = f->next, ++n) {
      // Membership is tested first, so a stray pointer isn't followed. Free blocks must run from
      // high to low addresses, which also rules out a cycle.
      if (!freeBlocks.count(f) || f->prev != prev || (prev && !(prev > f)))
        return AssertionFailure() << "chunk " << index << ": free list order or links";
    }
    if (n != freeBlocks.size())
      return AssertionFailure() << "chunk " << index << ": free list length";
    n = 0;
    prev = nullptr;
    for (_zq_mem_block* u = c->usedList; u; prev = u, u = u->next, ++n) {
      if (!usedBlocks.count(u) || u->prev != prev)
        return AssertionFailure() << "chunk " << index << ": used list links";
    }
    if (n != usedBlocks.size())
      return AssertionFailure() << "chunk " << index << ": used list length";
    // The record may lag behind: a block smaller than the biggest free one passes, and so does no
    // block with size 0.
    if (c->largestBlock) {
      if (!freeBlocks.count(c->largestBlock) || c->largestBlock->size != c->largestSize)
        return AssertionFailure() << "chunk " << index << ": largest record names a wrong block";
    } else if (c->largestSize != 0) {
      return AssertionFailure() << "chunk " << index << ": largest size without a block";
    }
    if (c->largestSize > maxFree)
      return AssertionFailure() << "chunk " << index << ": largest too large";
  }
  return ::testing::AssertionSuccess();
}
