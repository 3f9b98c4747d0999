// Memory pool: a chain of chunks, the first one the caller's buffer. Both builds share this
// layout; they differ only in where a block is placed (ZQ_DEBUG_BUILD: first-fit, cut from
// the end of the free block, largest record kept lazily; otherwise best-fit, cut from the
// start, largest record recomputed after every allocation).
#include "internal.h"

#include <cstdlib>
#include <cstring>

namespace {

// Hands out zeroed, aligned blocks from a chain of chunks, or from calloc when no pool is given.
// ZQMemInit turns the caller's buffer into one big free block; ZQMemAlloc rounds the request and
// lets Place pick a block or add a malloc'd chunk; ZQMemFree finds the chunk by address and
// Release merges the block with free neighbours. Each chunk has a used list, a free list in
// descending address order and a record of its largest free block, by which Place skips chunks.
// Nothing is locked, so callers must serialise calls on one pool.
constexpr uint32_t kChunkHeader = ZQ_MEM_CHUNK_HEADER;
constexpr uint32_t kBlockHeader = ZQ_MEM_BLOCK_HEADER;
constexpr uint32_t kAlign = ZQ_MEM_ALIGN;
// A free block is split only when the rest can hold a header and a minimal user area.
constexpr uint32_t kMinSpare = kBlockHeader + kAlign;

static_assert(kChunkHeader % kAlign == 0 && kBlockHeader % kAlign == 0,
              "headers must keep user areas aligned");

inline char* Bytes(void* p) { return static_cast<char*>(p); }
inline _zq_mem_block* FirstBlock(_zq_mem_chunk* c) {
  return reinterpret_cast<_zq_mem_block*>(Bytes(c) + kChunkHeader);
}

// A block's size includes its header. Bytes beyond the last full alignment unit stay unused,
// though the chunk's size still counts them.
void FormatChunk(_zq_mem_chunk* c, uint32_t size) {
  const uint32_t usable = (size - kChunkHeader) / kAlign * kAlign;
  _zq_mem_block* b = FirstBlock(c);
  b->size = usable;
  b->magic = ZQ_MEM_FREE_MAGIC;
  b->next = b->prev = nullptr;
  c->size = size;
  c->freeBytes = usable;
  c->largestSize = usable;
  c->largestBlock = b;
  c->freeCount = 1;
  c->usedCount = 0;
  c->freeList = b;
  c->usedList = nullptr;
  c->next = nullptr;
}

// Among equal sizes the block at the highest address wins, as it comes first in the list. With no
// free block the record becomes null and 0, and Place then passes the chunk by.
void RecomputeLargest(_zq_mem_chunk* c) {
  c->largestBlock = nullptr;
  c->largestSize = 0;
  for (_zq_mem_block* f = c->freeList; f; f = f->next) {
    if (f->size > c->largestSize) {
      c->largestSize = f->size;
      c->largestBlock = f;
    }
  }
}

// Only the list and its count change. The block's own links and mark stay stale and the free bytes
// untouched, so the caller must finish the job.
void UnlinkFree(_zq_mem_chunk* c, _zq_mem_block* b) {
  if (b->prev)
    b->prev->next = b->next;
  else
    c->freeList = b->next;
  if (b->next) b->next->prev = b->prev;
  c->freeCount--;
}

// need already includes the block header and is a multiple of the alignment, so the new chunk's
// single block is large enough. Appending at the tail keeps the caller's buffer first, which
// FreeGlobalMemery depends on.
_zq_mem_chunk* AddChunk(_zq_mem_chunk* first, uint32_t need) {
  uint64_t size = static_cast<uint64_t>(need) + kChunkHeader;
  if (size < ZQ_MEM_CHUNK_STEP) size = ZQ_MEM_CHUNK_STEP;
  if (size > UINT32_MAX) return nullptr;
  auto* c = static_cast<_zq_mem_chunk*>(std::malloc(static_cast<size_t>(size)));
  if (!c) return nullptr;
  FormatChunk(c, static_cast<uint32_t>(size));
  _zq_mem_chunk* last = first;
  while (last->next) last = last->next;
  last->next = c;
  return c;
}

#ifdef ZQ_DEBUG_BUILD

_zq_mem_block* Place(_zq_mem_chunk* first, uint32_t need) {
  _zq_mem_chunk* c = first;
  while (c && c->largestSize < need) c = c->next;
  if (!c) {
    // The lazily kept record can be lower than the truth, so the first chunk is measured again
    // before more memory is requested.
    RecomputeLargest(first);
    if (first->largestSize >= need) c = first;
  }
  if (!c) c = AddChunk(first, need);
  if (!c) return nullptr;

  _zq_mem_block* b = nullptr;
  // Only the two free blocks with the highest addresses are tried before falling back to the
  // recorded largest one.
  _zq_mem_block* head = c->freeList;
  if (head && head->size >= need)
    b = head;
  else if (head && head->next && head->next->size >= need)
    b = head->next;
  else
    b = c->largestBlock;
  if (!b || b->size < need) return nullptr;

  // A remainder too small to be a block goes along with the allocation, whose size then exceeds
  // need.
  if (b->size < need + kMinSpare) {
    const bool hadPrev = b->prev != nullptr;
    UnlinkFree(c, b);
    if (c->largestBlock == b) {
      c->largestBlock = nullptr;
      c->largestSize = 0;
    }
    // When the list head was taken and held the record, the record stays 0 until Release raises it
    // or the first chunk is measured again.
    if (hadPrev) RecomputeLargest(c);
  } else {
    // Cutting from the end leaves the free block's address and links as they were; only its size
    // shrinks, so the list needs no repair.
    b->size -= need;
    if (c->largestBlock == b) c->largestSize -= need;
    b = reinterpret_cast<_zq_mem_block*>(Bytes(b) + b->size);
    b->size = need;
  }
  b->magic = ZQ_MEM_USED_MAGIC;
  b->prev = nullptr;
  b->next = c->usedList;
  if (c->usedList) c->usedList->prev = b;
  c->usedList = b;
  c->usedCount++;
  c->freeBytes -= b->size;
  return b;
}

#else

// Replaces free block `old` in the free list by `repl` (same list position).
void ReplaceFree(_zq_mem_chunk* c, _zq_mem_block* old, _zq_mem_block* repl) {
  // The remainder starts inside the old block, so taking over its position keeps the list in
  // descending address order.
  repl->prev = old->prev;
  repl->next = old->next;
  if (repl->prev)
    repl->prev->next = repl;
  else
    c->freeList = repl;
  if (repl->next) repl->next->prev = repl;
}

_zq_mem_block* Place(_zq_mem_chunk* first, uint32_t need) {
  _zq_mem_chunk* c = first;
  while (c && c->largestSize < need) c = c->next;
  if (!c) c = AddChunk(first, need);
  if (!c) return nullptr;

  _zq_mem_block* b = nullptr;
  // Best fit applies within the first chunk whose record is large enough, not across the pool. On
  // equal sizes the block at the higher address is kept.
  for (_zq_mem_block* f = c->freeList; f; f = f->next) {
    if (f->size >= need && (!b || f->size < b->size)) b = f;
  }
  if (!b) return nullptr;

  const uint32_t spare = b->size - need;
  if (spare >= kMinSpare) {
    auto* rest = reinterpret_cast<_zq_mem_block*>(Bytes(b) + need);
    rest->size = spare;
    rest->magic = ZQ_MEM_FREE_MAGIC;
    ReplaceFree(c, b, rest);
    b->size = need;
  } else {
    UnlinkFree(c, b);
  }
  // Must follow the change to the free list, since the recorded block may be the one just taken or
  // cut.
  RecomputeLargest(c);
  b->magic = ZQ_MEM_USED_MAGIC;
  b->prev = nullptr;
  b->next = c->usedList;
  if (c->usedList) c->usedList->prev = b;
  c->usedList = b;
  c->usedCount++;
  c->freeBytes -= b->size;
  return b;
}

#endif

void Release(_zq_mem_chunk* c, _zq_mem_block* b) {
  if (b->prev)
    b->prev->next = b->next;
  else
    c->usedList = b->next;
  if (b->next) b->next->prev = b->prev;
  c->usedCount--;
  c->freeBytes += b->size;
  b->magic = ZQ_MEM_FREE_MAGIC;

  // Find the neighbours in the descending free list: pred above, succ below.
  _zq_mem_block* pred = nullptr;
  _zq_mem_block* succ = c->freeList;
  // The walk stops at the first block below b. Keeping this order makes the only possible merge
  // partners the two list neighbours.
  while (succ && succ > b) {
    pred = succ;
    succ = succ->next;
  }
  b->prev = pred;
  b->next = succ;
  if (pred)
    pred->next = b;
  else
    c->freeList = b;
  if (succ) succ->prev = b;
  c->freeCount++;

  // b absorbs the neighbour that begins exactly where b ends. Clearing the absorbed header's mark
  // makes ZQMemFree refuse a stale pointer to it.
  if (pred && Bytes(b) + b->size == Bytes(pred)) {
    b->size += pred->size;
    b->prev = pred->prev;
    if (b->prev)
      b->prev->next = b;
    else
      c->freeList = b;
    pred->magic = 0;
    c->freeCount--;
  }
  _zq_mem_block* result = b;
  // b may already contain pred, so this can join three blocks into one. The lower block survives
  // and takes over b's current upper link.
  if (succ && Bytes(succ) + succ->size == Bytes(b)) {
    succ->size += b->size;
    succ->prev = b->prev;
    if (succ->prev)
      succ->prev->next = succ;
    else
      c->freeList = succ;
    b->magic = 0;
    c->freeCount--;
    result = succ;
  }
  // Raising the record is enough: a merge that swallowed the recorded block is larger than it, so
  // the record never keeps pointing at an absorbed header.
  if (result->size > c->largestSize) {
    c->largestSize = result->size;
    c->largestBlock = result;
  }
}

}  // namespace

// The returned pool is the buffer itself, which stays the caller's and must outlive every block
// taken from it.
ZQ_API void* ZQMemInit(uint32_t size, void* buffer) {
  if (!buffer || size < kChunkHeader + kMinSpare) return nullptr;
  std::memset(buffer, 0, size);
  FormatChunk(static_cast<_zq_mem_chunk*>(buffer), size);
  return buffer;
}

// A block must be freed with the same pool argument: a null pool sends the pointer to std::free,
// while a pool that does not contain it ignores it.
ZQ_API void* ZQMemAlloc(uint32_t size, void* pool) {
  if (size == 0) return nullptr;
  if (!pool) return std::calloc(1, size);
  const uint64_t raised = (static_cast<uint64_t>(size) + kAlign - 1) / kAlign * kAlign;
  // Leaves room for both headers, so the narrowing below loses nothing and AddChunk's sum still
  // fits in 32 bits.
  if (raised + kBlockHeader + kChunkHeader > UINT32_MAX) return nullptr;
  _zq_mem_block* b =
      Place(static_cast<_zq_mem_chunk*>(pool), static_cast<uint32_t>(raised) + kBlockHeader);
  if (!b) return nullptr;
  std::memset(Bytes(b) + kBlockHeader, 0, b->size - kBlockHeader);
  return Bytes(b) + kBlockHeader;
}

ZQ_API void ZQMemFree(void* pointer, void* pool) {
  if (!pointer) return;
  if (!pool) {
    std::free(pointer);
    return;
  }
  char* p = Bytes(pointer);
  for (auto* c = static_cast<_zq_mem_chunk*>(pool); c; c = c->next) {
    // The lowest possible user address lies behind both headers, so stepping back to the block
    // header stays inside the chunk.
    char* lo = Bytes(c) + kChunkHeader + kBlockHeader;
    char* hi = Bytes(c) + c->size;
    if (p < lo || p >= hi) continue;
    if ((p - Bytes(c)) % kAlign != 0) return;
    auto* b = reinterpret_cast<_zq_mem_block*>(p - kBlockHeader);
    // Release leaves the free mark or 0 in the header, so an immediate second free of the same
    // pointer stops at this test.
    if (b->magic != ZQ_MEM_USED_MAGIC) return;
    if (b->size < kBlockHeader || b->size > static_cast<uint64_t>(hi - Bytes(b))) return;
    Release(c, b);
    return;
  }
}

ZQ_API void FreeGlobalMemery(void* pool) {
  if (!pool) return;
  auto* first = static_cast<_zq_mem_chunk*>(pool);
  _zq_mem_chunk* c = first->next;
  while (c) {
    _zq_mem_chunk* n = c->next;
    std::free(c);
    c = n;
  }
  // Blocks in the added chunks are gone, but the first chunk and its blocks remain usable;
  // clearing the link keeps later calls away from released memory.
  first->next = nullptr;
}
