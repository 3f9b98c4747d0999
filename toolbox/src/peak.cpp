// Extrema (peaks and valleys) of integer profiles in which -1 marks a missing value.
#include "internal.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Finds runs of equal values that stand out from their neighbours in a profile, describes each
// together with the opposite extrema around it, and levels small ones. ExtremumTest decides
// whether an index belongs to an extremum, and FillPeak builds a record from a plateau's last
// index. ZQPeakFindFirst and ZQPeakFindNext walk through peaks and valleys in order,
// ZQPeakArrayFind collects one kind, and ZQArrayRemoveSmallPeak edits the profile during such a
// walk. Records come from the given pool and must be freed with it.
constexpr int32_t kValley = 1024;
// The two kinds, 1024 and 2048, are 0x400 and 0x800, the same bits as the valley and peak flags
// described in internal.h.
constexpr int32_t kPeak = 2048;
constexpr uint16_t kStrict = ZQ_PEAK_STRICT;

void InitPeak(_zq_peak* p) {
  *p = _zq_peak{};
  // Index 0 is a valid position, so an unset plateau is marked with -1.
  p->plateauStart = p->plateauEnd = -1;
}

// Fills the record of the extremum whose plateau ends at `end`.
void FillPeak(const int32_t* p, int32_t len, int32_t end, bool valley, uint16_t strict,
              _zq_peak* r) {
  r->kind = valley ? kValley : kPeak;
  r->plateauEnd = end;
  r->value = p[end];
  r->plateauStart = -1;
  // Walks back to the plateau's first index. In 1 5 5 2 4 the peak ending at 2 starts at 1; its
  // left neighbour is the valley at 0 with value 1, and its right one the valley at 3 with value
  // 2.
  for (int32_t j = end; j >= 0; --j) {
    if (zq::ExtremumTest(p, len, j, valley, strict | ZQ_PEAK_FIRST)) {
      r->plateauStart = j;
      break;
    }
  }
  r->leftFirst = r->leftLast = r->rightFirst = r->rightLast = -1;
  r->leftValue = r->rightValue = -1;
  bool haveLast = false;
  // Scanning leftwards meets the opposite extremum's last index first, then its first; for a
  // single cell both tests succeed in one step. A gap ends the search for a peak, while a valley
  // looks on beyond it and keeps the gap's index only if nothing else turns up.
  for (int32_t j = (r->plateauStart >= 0 ? r->plateauStart : end) - 1; j >= 0; --j) {
    if (p[j] == -1) {
      r->leftFirst = r->leftLast = j;
      r->leftValue = -1;
      haveLast = false;
      if (!valley) break;
      continue;
    }
    if (!haveLast && zq::ExtremumTest(p, len, j, !valley, strict | ZQ_PEAK_LAST)) {
      r->leftLast = j;
      r->leftValue = p[j];
      haveLast = true;
    }
    if (haveLast && zq::ExtremumTest(p, len, j, !valley, strict | ZQ_PEAK_FIRST)) {
      r->leftFirst = j;
      break;
    }
  }
  bool haveFirst = false;
  // To the right, either kind stops at a gap and records its index with value -1. Reaching the end
  // without a find leaves rightFirst at -1, which stops ZQPeakFindNext.
  for (int32_t j = end + 1; j < len; ++j) {
    if (p[j] == -1) {
      r->rightFirst = r->rightLast = j;
      r->rightValue = -1;
      break;
    }
    if (!haveFirst && zq::ExtremumTest(p, len, j, !valley, strict | ZQ_PEAK_FIRST)) {
      r->rightFirst = j;
      r->rightValue = p[j];
      haveFirst = true;
    }
    if (haveFirst && zq::ExtremumTest(p, len, j, !valley, strict | ZQ_PEAK_LAST)) {
      r->rightLast = j;
      break;
    }
  }
  if (r->plateauStart == -1 && r->plateauEnd == -1) {
    r->plateauStart = 0;
    r->plateauEnd = len - 1;
    r->value = (p[0] + p[len - 1]) / 2;
  }
}

// The first strict extremum at or after `from`, valley test first.
_zq_peak* FindFrom(const int32_t* p, int32_t len, int32_t from, void* pool) {
  if (!p || from < 0) return nullptr;
  for (int32_t i = from; i < len; ++i) {
    // Both tests can succeed at one index, for instance for a lone value between two gaps; it is
    // then reported as a valley.
    for (bool valley : {true, false}) {
      // Testing for the last index means a plateau that began before `from` is still found if it
      // ends at or after it.
      if (zq::ExtremumTest(p, len, i, valley, kStrict | ZQ_PEAK_LAST)) {
        _zq_peak* r = ZQPeakAlloc(pool);
        if (!r) return nullptr;
        FillPeak(p, len, i, valley, kStrict, r);
        return r;
      }
    }
  }
  return nullptr;
}

// Clips the stretch between the neighbouring extrema: 3 7 5 becomes 3 5 5 for a peak, and 6 2 4
// becomes 6 4 4 for a valley. Gaps are left alone, and the result tells whether a value changed.
bool Flatten(int32_t* p, int32_t len, const _zq_peak* e) {
  const int32_t lo = e->leftLast >= 0 ? e->leftLast : 0;
  const int32_t hi = e->rightFirst >= 0 ? std::min(e->rightFirst, len - 1) : len - 1;
  int32_t a, b;
  if (e->leftLast >= 0 && e->rightFirst >= 0) {
    a = p[e->leftLast];
    b = p[std::min(e->rightFirst, len - 1)];
  } else if (e->leftLast >= 0) {
    a = b = p[e->leftLast];
  } else if (e->rightFirst >= 0) {
    a = b = p[std::min(e->rightFirst, len - 1)];
  } else {
    a = p[0];
    b = p[len - 1];
  }
  // A side that is a gap borrows the other side's value; with neither known there is no level to
  // clip to.
  if (a == -1) a = b;
  if (b == -1) b = a;
  if (a == -1) return false;
  bool changed = false;
  if (e->kind == kValley) {
    // The lower neighbour limits how far a valley is raised, so the fill does not rise above
    // either side.
    const int32_t bound = std::min(a, b);
    for (int32_t i = lo; i <= hi; ++i)
      if (p[i] != -1 && p[i] < bound) p[i] = bound, changed = true;
  } else {
    const int32_t bound = std::max(a, b);
    for (int32_t i = lo; i <= hi; ++i)
      if (p[i] != -1 && p[i] > bound) p[i] = bound, changed = true;
  }
  return changed;
}

}  // namespace

namespace zq {

bool ExtremumTest(const int32_t* p, int32_t len, int32_t i, bool valley, uint16_t flags) {
  if (!p || i < 0 || i >= len) return false;
  const int32_t a = p[i];
  if (a == -1) return false;
  int32_t b = i, e = i;
  while (b > 0 && p[b - 1] == a) --b;
  while (e + 1 < len && p[e + 1] == a) ++e;
  auto favourable = [&](int32_t k) {
    // The profile's ends and gaps count as favourable, so a run next to them can still be an
    // extremum.
    if (k < 0 || k >= len || p[k] == -1) return true;
    return valley ? p[k] > a : p[k] < a;
  };
  const bool left = favourable(b - 1), right = favourable(e + 1);
  // Without the strict flag one favourable side is enough for a plateau of two or more cells: in 1
  // 3 3 5 the run of 3s passes as a valley, and also as a peak. A single cell needs both sides.
  const bool passes = (left && right) || (!(flags & ZQ_PEAK_STRICT) && (left || right) && e > b);
  if (!passes) return false;
  // At least one position flag is required; without one the answer is false even for a genuine
  // extremum.
  return ((flags & ZQ_PEAK_FIRST) && i == b) || ((flags & ZQ_PEAK_LAST) && i == e) ||
         ((flags & ZQ_PEAK_INSIDE) && i > b && i < e);
}

}  // namespace zq

ZQ_API _zq_peak* ZQPeakAlloc(void* pool) {
  auto* p = zq::New<_zq_peak>(pool);
  if (p) InitPeak(p);
  return p;
}

ZQ_API void ZQPeakFree(_zq_peak* peak, void* pool) { ZQMemFree(peak, pool); }

// A count of 0 yields a valid array with null peaks, so a null result means that allocation
// failed.
ZQ_API _zq_peak_array* ZQPeakArrayAlloc(uint16_t count, void* pool) {
  auto* a = zq::New<_zq_peak_array>(pool);
  if (!a) return nullptr;
  a->count = count;
  if (count) {
    a->peaks = zq::New<_zq_peak>(pool, count);
    if (!a->peaks) {
      ZQMemFree(a, pool);
      return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) InitPeak(&a->peaks[i]);
  }
  return a;
}

ZQ_API void ZQPeakArrayFree(_zq_peak_array* array, void* pool) {
  if (!array) return;
  ZQMemFree(array->peaks, pool);
  ZQMemFree(array, pool);
}

ZQ_API _zq_peak_array* ZQPeakArrayFind(const int32_t* profile, int32_t length, int32_t from,
                                       int32_t to, uint16_t flags, void* pool) {
  if (!profile || length <= 0) return nullptr;
  // Clears the three position bits, because the search sets its own. If both kinds are requested,
  // the valley takes precedence.
  flags &= 0x8fff;
  bool valley;
  if (flags & ZQ_PEAK_VALLEY)
    valley = true;
  else if (flags & ZQ_PEAK_PEAK)
    valley = false;
  else
    return nullptr;
  from = std::clamp(from, 0, length);
  // A reversed range collapses to an empty one.
  to = std::clamp(to, from, length);
  const uint16_t strict = flags & kStrict;
  std::vector<int32_t> ends;
  // Ends are collected first because the array's size must be known, and they stop at 65535 to fit
  // its 16-bit count. The range limits only where a plateau ends; its neighbours may lie outside.
  for (int32_t i = from; i < to && ends.size() < 0xffff; ++i)
    if (zq::ExtremumTest(profile, length, i, valley, strict | ZQ_PEAK_LAST)) ends.push_back(i);
  _zq_peak_array* a = ZQPeakArrayAlloc(static_cast<uint16_t>(ends.size()), pool);
  if (!a) return nullptr;
  for (size_t k = 0; k < ends.size(); ++k)
    FillPeak(profile, length, ends[k], valley, strict, &a->peaks[k]);
  return a;
}

ZQ_API void ZQPeakArraySort(_zq_peak_array* array) {
  if (!array || !array->peaks) return;
  // Sorts by rising value; the stable sort keeps extrema of equal value in their previous order.
  std::stable_sort(array->peaks, array->peaks + array->count,
                   [](const _zq_peak& a, const _zq_peak& b) { return a.value < b.value; });
}

ZQ_API _zq_peak* ZQPeakFindFirst(const int32_t* profile, int32_t length, void* pool) {
  return FindFrom(profile, length, 0, pool);
}

ZQ_API _zq_peak* ZQPeakFindNext(const int32_t* profile, int32_t length, const _zq_peak* peak,
                                void* pool) {
  if (!peak || peak->rightFirst < 0) return nullptr;
  // Resumes at the neighbouring opposite extremum or gap, so a walk normally alternates kinds. The
  // record passed in is only read and remains the caller's to free.
  return FindFrom(profile, length, peak->rightFirst, pool);
}

ZQ_API void ZQArrayRemoveSmallPeak(int32_t* profile, int32_t length, uint16_t threshold,
                                   void* pool) {
  if (!profile || length <= 0) return;
  // Every flattening strictly lowers the sum of distances to the bounds; the cap only guards
  // against profiles that would need an unreasonable number of walks.
  for (int64_t walks = 0; walks < int64_t(length) * 4 + 16; ++walks) {
    bool restart = false;
    _zq_peak* p = ZQPeakFindFirst(profile, length, pool);
    while (p && !restart) {
      _zq_peak* q = ZQPeakFindNext(profile, length, p, pool);
      const _zq_peak* flatten = nullptr;
      const bool noLeft = p->leftValue == -1, noRight = p->rightValue == -1;
      // A step equal to the threshold counts as small. With threshold 2, 0 9 8 9 0 keeps its first
      // valley (step 9), but the peak at 1 differs from the valley at 2 by only 1, so that valley
      // is raised and the profile becomes 0 9 9 9 0.
      if (std::abs(p->value - p->rightValue) > threshold) {
        flatten = nullptr;
      } else if (noLeft || noRight) {
        if (!noRight) {
          // Without a left neighbour, the next extremum is levelled only if it is the last one and
          // its plateau is no longer than this one's; otherwise this one is levelled.
          const bool qNoRight = !q || q->rightValue == -1;
          const int32_t pLen = p->plateauEnd - p->plateauStart;
          const int32_t qLen = q ? q->plateauEnd - q->plateauStart : 0;
          flatten = q && qNoRight && pLen >= qLen ? q : p;
        }
      } else {
        flatten = q;
      }
      // A changed profile makes the remaining records stale, so the walk starts over. The loop
      // moves q into p first, and the call after the loop frees it.
      if (flatten && Flatten(profile, length, flatten)) restart = true;
      ZQPeakFree(p, pool);
      p = q;
    }
    ZQPeakFree(p, pool);
    if (!restart) return;
  }
}
