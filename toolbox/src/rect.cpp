// Rectangles (right and bottom exclusive), the pointer queue and the pointer stack.
#include "internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Compares rectangles by overlap, size, position and distance, and stores pointers in a queue and
// a stack of fixed capacity. ZQLineOverlap does the work for one axis; ZQRectOverlap selects the
// axis, and ZQRectPosition and ZQRectDistance build on it. Percentages are whole numbers capped at
// 255 to fit a byte. The queue and the stack are each one allocation with the slots behind the
// header, and neither owns the elements put into it.
constexpr uint16_t kEmptyLow = 0x7fff;

// Subtracting as int makes an inverted rectangle give a negative extent instead of a huge positive
// one.
inline int Width(const _zq_rect* r) { return int(r->right) - int(r->left); }
inline int Height(const _zq_rect* r) { return int(r->bottom) - int(r->top); }

// Rounds down, so 2 of 300 gives 0; an empty or inverted whole also gives 0.
uint8_t Percent(int part, int whole) {
  if (whole <= 0) return 0;
  const int v = part * 100 / whole;
  return static_cast<uint8_t>(std::min(v, 255));
}

// Relates the overlap to the shorter span: 0..10 and 5..25 share 5 of 10, giving 0.5. A short span
// fully inside a long one therefore gives 1.
float EdgeRatio(int aStart, int aEnd, int bStart, int bEnd) {
  const int overlap = std::min(aEnd, bEnd) - std::max(aStart, bStart);
  if (overlap <= 0) return 0.0f;
  const int smaller = std::min(aEnd - aStart, bEnd - bStart);
  return smaller > 0 ? float(overlap) / float(smaller) : 0.0f;
}

uint8_t DifferencePercent(int d, int measure) {
  // With nothing to measure against, the difference counts as the largest possible, unlike
  // Percent, which answers 0.
  if (measure <= 0) return 255;
  const int v = d * 100 / measure;
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

}  // namespace

ZQ_API void ZQRectInit(_zq_rect* a) {
  if (!a) return;
  // High left and top with zero right and bottom let the first ZQRectMerge adopt the source's
  // edges through plain min and max. For left and top that holds up to 0x7fff.
  a->left = a->top = kEmptyLow;
  a->right = a->bottom = 0;
}

ZQ_API void ZQRectAssign(_zq_rect* destination, const _zq_rect* source, uint8_t align) {
  if (!destination || !source) return;
  *destination = *source;
  if (align) {
    // Widens outwards to byte boundaries, so no column is lost: left 13 becomes 8 and right 21
    // becomes 24. Top and bottom stay as they are.
    destination->left = static_cast<uint16_t>(destination->left & ~7u);
    destination->right = static_cast<uint16_t>((uint32_t(destination->right) + 7) & ~7u);
  }
}

ZQ_API void ZQRectMerge(_zq_rect* destination, const _zq_rect* source) {
  if (!destination || !source) return;
  // A destination with neither width nor height, such as all zeros, is reset first; otherwise its
  // corner would be drawn into the union. One that is empty in a single direction is merged as it
  // stands.
  if (destination->top == destination->bottom && destination->left == destination->right)
    ZQRectInit(destination);
  destination->left = std::min(destination->left, source->left);
  destination->top = std::min(destination->top, source->top);
  destination->right = std::max(destination->right, source->right);
  destination->bottom = std::max(destination->bottom, source->bottom);
}

ZQ_API uint8_t ZQRectEqu(const _zq_rect* a, const _zq_rect* b) {
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

ZQ_API uint16_t ZQLineOverlap(uint16_t aStart, uint16_t aEnd, uint16_t bStart, uint16_t bEnd,
                              uint8_t* unionPercent, uint8_t* aPercent, uint8_t* bPercent) {
  // Ends are exclusive, so spans that merely touch overlap by 0.
  const int overlap = std::max(0, std::min<int>(aEnd, bEnd) - std::max<int>(aStart, bStart));
  if (unionPercent || aPercent || bPercent) {
    const uint8_t ap = Percent(overlap, int(aEnd) - int(aStart));
    const uint8_t bp = Percent(overlap, int(bEnd) - int(bStart));
    uint8_t up = Percent(overlap, std::max<int>(aEnd, bEnd) - std::min<int>(aStart, bStart));
    // Keeps rounding from hiding a real overlap: 0..300 and 100..102 share 2, which is 100 percent
    // of the second but 0 percent of the union. ZQRectPosition depends on it, as it reads a union
    // of 0 as no shared columns or rows.
    if (up == 0 && (ap > 50 || bp > 50)) up = 1;
    if (unionPercent) *unionPercent = up;
    if (aPercent) *aPercent = ap;
    if (bPercent) *bPercent = bp;
  }
  return static_cast<uint16_t>(overlap);
}

ZQ_API uint16_t ZQRectOverlap(const _zq_rect* a, const _zq_rect* b, uint8_t direction,
                              uint8_t* unionPercent, uint8_t* aPercent, uint8_t* bPercent) {
  if (direction == ZQ_OVERLAP_HORIZONTAL)
    return ZQLineOverlap(a->left, a->right, b->left, b->right, unionPercent, aPercent, bPercent);
  if (direction == ZQ_OVERLAP_VERTICAL)
    return ZQLineOverlap(a->top, a->bottom, b->top, b->bottom, unionPercent, aPercent, bPercent);
  // An unknown direction leaves the output percentages unwritten, so callers should initialise
  // them.
  return 0;
}

ZQ_API float VEdgeOverlapRatio(const _zq_rect& a, const _zq_rect& b) {
  return EdgeRatio(a.top, a.bottom, b.top, b.bottom);
}

ZQ_API float HEdgeOverlapRatio(const _zq_rect& a, const _zq_rect& b) {
  return EdgeRatio(a.left, a.right, b.left, b.right);
}

ZQ_API uint8_t ZQRectIn(const _zq_rect* a, const _zq_rect* b, uint8_t mode) {
  // Shared edges count as inside, so a rectangle lies within itself.
  const bool h = b->left <= a->left && a->right <= b->right;
  const bool v = b->top <= a->top && a->bottom <= b->bottom;
  if (mode == ZQ_IN_HORIZONTAL) return h;
  if (mode == ZQ_IN_BOTH) return h && v;
  // The vertical mode is tested as a bit, after the two exact comparisons, so a request for both
  // directions has already been answered.
  if (mode & ZQ_IN_VERTICAL) return v;
  return 0;
}

// Expresses one difference relative to each rectangle and returns the larger percentage. Heights
// 20 and 25 differ by 5, which is 25 and 20 percent, so the result is 25.
ZQ_API uint8_t ZQRectDifference(const _zq_rect* a, const _zq_rect* b, uint8_t kind,
                                uint8_t* aPercent, uint8_t* bPercent) {
  int d, ma, mb;
  switch (kind) {
    case ZQ_DIFF_HEIGHT:
      d = std::abs(Height(a) - Height(b));
      ma = Height(a);
      mb = Height(b);
      break;
    case ZQ_DIFF_WIDTH:
      d = std::abs(Width(a) - Width(b));
      ma = Width(a);
      mb = Width(b);
      break;
    case ZQ_DIFF_CENTRE_X:
      // Adding 1 rounds a half centre up: edges 10 and 21 give 16. The offset is then measured
      // against each rectangle's width.
      d = std::abs((a->left + a->right + 1) / 2 - (b->left + b->right + 1) / 2);
      ma = Width(a);
      mb = Width(b);
      break;
    case ZQ_DIFF_CENTRE_Y:
      d = std::abs((a->top + a->bottom + 1) / 2 - (b->top + b->bottom + 1) / 2);
      ma = Height(a);
      mb = Height(b);
      break;
    default:
      // An unknown kind returns 0, the same as no difference, and leaves both outputs unwritten.
      return 0;
  }
  const uint8_t ap = DifferencePercent(d, ma);
  const uint8_t bp = DifferencePercent(d, mb);
  if (aPercent) *aPercent = ap;
  if (bPercent) *bPercent = bp;
  return std::max(ap, bp);
}

// Places a relative to b, and the order of tests matters: entirely above or below comes first,
// then near-complete coverage if strict, then the upper and lower bands, then the sides, and
// finally the larger area.
ZQ_API uint8_t ZQRectPosition(const _zq_rect* a, const _zq_rect* b, uint8_t strict) {
  const int cx = (a->left + a->right) / 2;
  const int cy = (a->top + a->bottom) / 2;
  const int bx = (b->left + b->right) / 2;
  // The bands are a quarter of b's height, rounded up. For b from 20 to 30, q is 3, so a centre at
  // 23 or less is upper and one at 27 or more is lower.
  const int q = (Height(b) + 3) / 4;
  const int upper = b->top + q;
  const int lower = b->bottom - q;
  uint8_t hu = 0, ha = 0, hb = 0, vu = 0, va = 0, vb = 0;
  ZQRectOverlap(a, b, ZQ_OVERLAP_HORIZONTAL, &hu, &ha, &hb);
  ZQRectOverlap(a, b, ZQ_OVERLAP_VERTICAL, &vu, &va, &vb);
  // With shared columns a is straight above; otherwise the right edges decide between the two
  // diagonal answers.
  if (a->bottom <= b->top)
    return hu ? ZQ_POS_ABOVE : (a->right > b->right ? ZQ_POS_ABOVE_RIGHT : ZQ_POS_ABOVE_LEFT);
  if (a->top >= b->bottom)
    return hu ? ZQ_POS_BELOW : (a->right > b->right ? ZQ_POS_BELOW_RIGHT : ZQ_POS_BELOW_LEFT);
  // One rectangle must be covered by at least 80 percent in both directions, and by more in total
  // than the other. Equal sums, as with identical rectangles, fall through to the tests below.
  if (strict && hu && vu) {
    if (hb >= 80 && vb >= 80 && hb + vb > ha + va) return ZQ_POS_COVERS;
    if (ha >= 80 && va >= 80 && ha + va > hb + vb) return ZQ_POS_WITHIN;
  }
  if (cy <= upper) return cx < bx ? ZQ_POS_UPPER_LEFT : ZQ_POS_UPPER_RIGHT;
  if (cy >= lower) return cx < bx ? ZQ_POS_LOWER_LEFT : ZQ_POS_LOWER_RIGHT;
  if (cx < b->left) return ZQ_POS_LEFT;
  if (cx > b->right) return ZQ_POS_RIGHT;
  // Equal areas count as covering.
  return Width(a) * Height(a) >= Width(b) * Height(b) ? ZQ_POS_COVERS : ZQ_POS_WITHIN;
}

// The return value depends on the outputs requested: the sum of both gaps if either gap is wanted,
// otherwise the centre distance, or 0 with none. For 0,0,10,10 and 13,14,20,20 the gaps are 3 and
// 4, giving 7, and the centre distance rounds to 17.
ZQ_API uint32_t ZQRectDistance(const _zq_rect* a, const _zq_rect* b, uint16_t* horizontalGap,
                               uint16_t* verticalGap, uint16_t* centreDistance) {
  uint32_t result = 0;
  if (centreDistance) {
    // Dividing by 2.0 keeps half-pixel centres, so rounding happens once, on the final distance.
    const double dx = (a->left + a->right) / 2.0 - (b->left + b->right) / 2.0;
    const double dy = (a->top + a->bottom) / 2.0 - (b->top + b->bottom) / 2.0;
    *centreDistance = static_cast<uint16_t>(std::lround(std::sqrt(dx * dx + dy * dy)));
    result = *centreDistance;
  }
  if (horizontalGap || verticalGap) {
    const bool h = ZQRectOverlap(a, b, ZQ_OVERLAP_HORIZONTAL, nullptr, nullptr, nullptr) > 0;
    const bool v = ZQRectOverlap(a, b, ZQ_OVERLAP_VERTICAL, nullptr, nullptr, nullptr) > 0;
    int hg = 0, vg = 0;
    if (!v) vg = std::max(a->top, b->top) - std::min(a->bottom, b->bottom);
    if (!h) hg = std::max(a->left, b->left) - std::min(a->right, b->right);
    if (h && v) hg = vg = 0;
    hg = std::max(hg, 0);
    vg = std::max(vg, 0);
    if (horizontalGap) *horizontalGap = static_cast<uint16_t>(hg);
    if (verticalGap) *verticalGap = static_cast<uint16_t>(vg);
    // Replaces a centre distance computed above; that value then reaches the caller only through
    // its pointer.
    result = static_cast<uint32_t>(hg + vg);
  }
  return result;
}

// ---------------------------------------------------------------- queue

ZQ_API _zq_queue* ZQQueueInit(int32_t capacity, void* pool) {
  // A capacity of 0 is allowed and makes a queue that refuses every element; the count checks in
  // push, pop and get return before the modulo by capacity.
  if (capacity < 0) return nullptr;
  const uint64_t bytes = sizeof(_zq_queue) + uint64_t(capacity) * sizeof(void*);
  if (bytes > UINT32_MAX) return nullptr;
  auto* q = static_cast<_zq_queue*>(ZQMemAlloc(static_cast<uint32_t>(bytes), pool));
  if (!q) return nullptr;
  // Head, tail and count need no assignment because ZQMemAlloc returns zeroed memory.
  q->capacity = capacity;
  // The slots begin right behind the header, so a single ZQMemFree in ZQQueueDestroy releases
  // both.
  q->slots = reinterpret_cast<void**>(q + 1);
  return q;
}

ZQ_API void ZQQueueDestroy(_zq_queue* queue, void* pool) { ZQMemFree(queue, pool); }

ZQ_API void ZQQueueElementPush(void* element, _zq_queue* queue) {
  // A full queue drops the element without notice; a caller that must know can compare
  // ZQQueueElementNumber before and after.
  if (!queue || queue->count >= queue->capacity) return;
  queue->slots[queue->tail] = element;
  queue->tail = (queue->tail + 1) % queue->capacity;
  queue->count++;
}

// Null means an empty queue or a stored null pointer; only the element count tells them apart.
ZQ_API void* ZQQueueElementPop(_zq_queue* queue) {
  if (!queue || queue->count <= 0) return nullptr;
  void* e = queue->slots[queue->head];
  queue->slots[queue->head] = nullptr;
  queue->head = (queue->head + 1) % queue->capacity;
  queue->count--;
  return e;
}

ZQ_API int32_t ZQQueueElementNumber(const _zq_queue* queue) { return queue ? queue->count : 0; }

ZQ_API void* ZQQueueElementGet(int32_t index, const _zq_queue* queue) {
  if (!queue || index < 0 || index >= queue->count) return nullptr;
  // Index 0 is the oldest element. With capacity 4 and head 3, index 2 is found in slot (3 + 2) %
  // 4 = 1.
  return queue->slots[(queue->head + index) % queue->capacity];
}

// ---------------------------------------------------------------- stack

ZQ_API _zq_stack* ZQStackInit(int32_t capacity, void* pool) {
  if (capacity < 0) return nullptr;
  const uint64_t bytes = sizeof(_zq_stack) + uint64_t(capacity) * sizeof(void*);
  if (bytes > UINT32_MAX) return nullptr;
  auto* s = static_cast<_zq_stack*>(ZQMemAlloc(static_cast<uint32_t>(bytes), pool));
  if (!s) return nullptr;
  s->capacity = capacity;
  // Same single-block layout as the queue; the count starts at 0 from the zeroed memory and
  // doubles as the index of the next free slot.
  s->slots = reinterpret_cast<void**>(s + 1);
  return s;
}

ZQ_API void ZQStackDestroy(_zq_stack* stack, void* pool) { ZQMemFree(stack, pool); }

ZQ_API void ZQStackElementPush(void* element, _zq_stack* stack) {
  // As with the queue, an element pushed at full capacity is silently dropped.
  if (!stack || stack->count >= stack->capacity) return;
  stack->slots[stack->count++] = element;
}

ZQ_API void* ZQStackElementPop(_zq_stack* stack) {
  if (!stack || stack->count <= 0) return nullptr;
  // The count drops first, since the top element sits one below it; the emptied slot is then
  // cleared so no old pointer lingers.
  void* e = stack->slots[--stack->count];
  stack->slots[stack->count] = nullptr;
  return e;
}

ZQ_API void* ZQStackElementGetTop(const _zq_stack* stack) {
  if (!stack || stack->count <= 0) return nullptr;
  return stack->slots[stack->count - 1];
}

ZQ_API void* ZQStackElementGet(int32_t index, const _zq_stack* stack) {
  if (!stack || index < 0 || index >= stack->count) return nullptr;
  // Index 0 is the bottom, the element pushed first, so indices run opposite to the order of
  // popping.
  return stack->slots[index];
}

ZQ_API int32_t ZQStackElementNumber(const _zq_stack* stack) { return stack ? stack->count : 0; }
