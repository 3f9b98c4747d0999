// Connected components: run-based extraction, component lines, sort keys, painting and
// measures between components.
#include "internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Caps only the runCount statistic. The run list keeps every run, so runCount may be lower than
// the list length.
constexpr uint16_t kMaxRunCount = 1000;
// Caps how many components feed a line's count, means and maxima. It also keeps the count within
// the uint16_t it is stored in.
constexpr uint32_t kMaxStatCount = 10000;
// Number of rows between sweeps that retire finished components from the open list while
// extraction runs.
constexpr uint32_t kFlushRows = 10;

// During extraction the two run-region fields of a component hold run cursors.
inline _zq_run* PrevCursor(const _zq_cc* c) { return reinterpret_cast<_zq_run*>(c->rowRuns); }
// While a row is scanned, the current cursor is the component's first run in that row and the
// previous cursor is its first run in the row above. Both point into the component's own run list
// and own nothing.
inline _zq_run* CurCursor(const _zq_cc* c) { return reinterpret_cast<_zq_run*>(c->colRuns); }
inline void SetPrevCursor(_zq_cc* c, _zq_run* r) {
  c->rowRuns = reinterpret_cast<_zq_run_region*>(r);
}
inline void SetCurCursor(_zq_cc* c, _zq_run* r) {
  c->colRuns = reinterpret_cast<_zq_run_region*>(r);
}

// Reads next before releasing a run, and nulls both ends so that a later FreeCC or copy sees an
// empty list.
void FreeRuns(_zq_cc* c, void* pool) {
  for (_zq_run* r = c->runHead; r;) {
    _zq_run* n = r->next;
    ZQMemFree(r, pool);
    r = n;
  }
  c->runHead = c->runTail = nullptr;
}

// Treats rowRuns and colRuns as real regions, so it must not be called on a component whose fields
// still hold run cursors.
void FreeCC(_zq_cc* c, void* pool) {
  if (!c) return;
  FreeRuns(c, pool);
  ZQRunRegionFree(c->rowRuns, pool);
  ZQRunRegionFree(c->colRuns, pool);
  ZQMemFree(c, pool);
}

void FreeChain(_zq_cc* c, void* pool) {
  while (c) {
    _zq_cc* n = c->next;
    FreeCC(c, pool);
    c = n;
  }
}

// Rebuilds the line's statistics from its list. The box covers every component, while count, means
// and maxima stop at kMaxStatCount.
void Recompute(_zq_cc_line* line) {
  ZQRectInit(&line->box);
  uint32_t n = 0, sumH = 0, sumW = 0;
  line->maxHeight = line->maxWidth = 0;
  for (_zq_cc* c = line->first; c; c = c->next) {
    ZQRectMerge(&line->box, &c->box);
    if (n >= kMaxStatCount) continue;
    ++n;
    sumH += c->height;
    sumW += c->width;
    line->maxHeight = std::max(line->maxHeight, c->height);
    line->maxWidth = std::max(line->maxWidth, c->width);
  }
  line->count = static_cast<uint16_t>(n);
  // Adding n / 2 rounds to nearest: heights 3 and 4 give (7 + 1) / 2 = 4. An empty line gets 0
  // instead of a division by zero.
  line->meanHeight = static_cast<uint16_t>(n ? (sumH + n / 2) / n : 0);
  line->meanWidth = static_cast<uint16_t>(n ? (sumW + n / 2) / n : 0);
}

// ------------------------------------------------------------------ sort keys

int Edge(const _zq_cc* c, char e) {
  switch (e) {
    case 'l':
      return c->box.left;
    case 't':
      return c->box.top;
    case 'r':
      return c->box.right;
    default:
      return c->box.bottom;
  }
}

// Accepts the named single-criterion keys and the two-digit keys whose tens are 1 to 8 and units 0
// to 4, which are the ones Compare can decode.
bool ValidKey(uint8_t key) {
  if (key >= ZQ_SORT_LEFT_ASC && key <= ZQ_SORT_PIXELS_DESC) return true;
  return key >= 10 && key <= 89 && key % 10 <= 4;
}

// Negative when a comes before b under the key.
int Compare(const _zq_cc* a, const _zq_cc* b, uint8_t key) {
  auto cmp = [](long x, long y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (key >= ZQ_SORT_LEFT_ASC) {
    // Areas are box areas, height times width, not ink counts; pixelCount has its own keys.
    const long areaA = long(a->height) * a->width, areaB = long(b->height) * b->width;
    int r = 0;
    switch (key) {
      case ZQ_SORT_LEFT_ASC:
        return cmp(a->box.left, b->box.left);
      case ZQ_SORT_LEFT_DESC:
        return cmp(b->box.left, a->box.left);
      case ZQ_SORT_TOP_ASC:
        return cmp(a->box.top, b->box.top);
      case ZQ_SORT_TOP_DESC:
        return cmp(b->box.top, a->box.top);
      case ZQ_SORT_HEIGHT_ASC:
        r = cmp(a->height, b->height);
        break;
      case ZQ_SORT_HEIGHT_DESC:
        r = cmp(b->height, a->height);
        break;
      case ZQ_SORT_WIDTH_ASC:
        r = cmp(a->width, b->width);
        break;
      case ZQ_SORT_WIDTH_DESC:
        r = cmp(b->width, a->width);
        break;
      case ZQ_SORT_AREA_ASC:
        return cmp(areaA, areaB);
      case ZQ_SORT_AREA_DESC:
        return cmp(areaB, areaA);
      case ZQ_SORT_PIXELS_ASC:
        return cmp(a->pixelCount, b->pixelCount);
      default:
        return cmp(b->pixelCount, a->pixelCount);  // ZQ_SORT_PIXELS_DESC
    }
    // Equal heights or widths fall back to the left edge, ascending. The other named keys return 0
    // on a tie and leave the order to the caller.
    return r ? r : cmp(a->box.left, b->box.left);
  }
  // Two-digit keys: units pick the edges, tens pick which axis leads and both directions. Key 32
  // gives left and bottom, horizontal first, t = 2, so left ascending then bottom descending. Key
  // 71 gives left and top, vertical first, t = 2, so top ascending then left descending.
  const int tens = key / 10, units = key % 10;
  const char horizontal = units <= 2 ? 'l' : 'r';
  const char vertical = (units == 2 || units == 4) ? 'b' : 't';
  const bool horizontalFirst = tens <= 4;
  const int t = (tens - 1) % 4;  // 0: desc/desc, 1: desc/asc, 2: asc/desc, 3: asc/asc
  const bool primaryAsc = t >= 2, secondaryAsc = t % 2 == 1;
  const char pe = horizontalFirst ? horizontal : vertical;
  const char se = horizontalFirst ? vertical : horizontal;
  int r = primaryAsc ? cmp(Edge(a, pe), Edge(b, pe)) : cmp(Edge(b, pe), Edge(a, pe));
  if (r) return r;
  return secondaryAsc ? cmp(Edge(a, se), Edge(b, se)) : cmp(Edge(b, se), Edge(a, se));
}

// Links c in front of `before`, or at the tail when `before` is null. It overwrites c's links, so
// c must not be in another list, and it leaves the line's statistics alone: callers run Recompute
// or have copied them.
void LinkBefore(_zq_cc_line* line, _zq_cc* c, _zq_cc* before) {
  c->next = before;
  c->prev = before ? before->prev : line->last;
  if (c->prev)
    c->prev->next = c;
  else
    line->first = c;
  if (before)
    before->prev = c;
  else
    line->last = c;
}

// ------------------------------------------------------------------ extraction

struct Extraction {
  void* pool;
  bool fourConnected;
  // Components that may still grow, doubly linked in creation order. Together with the closed list
  // they hold everything extracted so far, so both must be joined to a line before the pass ends.
  _zq_cc* openHead = nullptr;
  _zq_cc* openTail = nullptr;
  _zq_cc* closed = nullptr;  // most recently closed first
  bool failed = false;

  // Clears both links as well, because Close reuses next for the closed list.
  void Unlink(_zq_cc* c) {
    if (c->prev)
      c->prev->next = c->next;
    else
      openHead = c->next;
    if (c->next)
      c->next->prev = c->prev;
    else
      openTail = c->prev;
    c->prev = c->next = nullptr;
  }
  // The closed list is linked through next only. Prev stays null until OnePass rebuilds it for the
  // whole result.
  void Close(_zq_cc* c) {
    Unlink(c);
    c->next = closed;
    closed = c;
  }
  void CloseAll() {
    while (openHead) Close(openHead);
  }
  // Bottom is exclusive, so a component whose last run is in row y - 1 has bottom == y and must
  // stay open, since a run in row y can still touch it. One ending in row y - 2 has bottom y - 1
  // and is closed.
  void CloseEndedAbove(uint32_t y) {
    for (_zq_cc* c = openHead; c;) {
      _zq_cc* n = c->next;
      if (c->box.bottom < y) Close(c);
      c = n;
    }
  }
  // Tells whether run [s, e) in row y touches a run of c in the row above. With t = 0 the runs
  // must share a column; with t = 1 a diagonal touch is enough. For [3, 5) above and [5, 8) below,
  // 5 < 5 fails with four-connectivity, but 5 < 5 + 1 holds otherwise.
  bool Connects(_zq_cc* c, uint32_t s, uint32_t e, uint32_t y) const {
    const uint32_t t = fourConnected ? 0 : 1;
    // Cheap rejection by the component's horizontal extent before its runs are walked.
    if (s > uint32_t(c->box.right) + t || e + t <= c->box.left) return false;
    // The list is ordered by row, so the walk ends at the first run that is not in row y - 1. A
    // component with no run in that row has a null previous cursor and never connects.
    for (_zq_run* r = PrevCursor(c); r && r->row + 1u == y; r = r->next) {
      const uint32_t s2 = r->start, e2 = r->end;
      if ((s2 + t >= s && s2 < e + t) || (s + t >= s2 && s < e2 + t)) return true;
    }
    return false;
  }
  // Moves every run and the box of `other` into `c` and releases `other`.
  void Merge(_zq_cc* c, _zq_cc* other) {
    Unlink(other);
    _zq_run* a = c->runHead;
    _zq_run* b = other->runHead;
    // Stack sentinel, so the first appended run needs no special case.
    _zq_run head{};
    _zq_run* tail = &head;
    while (a && b) {
      // Merging by row, then start, keeps the runs of each row contiguous, which the cursor walk
      // in Connects depends on.
      const bool takeA = a->row < b->row || (a->row == b->row && a->start <= b->start);
      // The reference advances whichever list the run came from, a or b.
      _zq_run*& src = takeA ? a : b;
      tail->next = src;
      tail = src;
      src = src->next;
    }
    tail->next = a ? a : b;
    while (tail->next) tail = tail->next;
    c->runHead = head.next;
    c->runTail = tail;
    // Both cursors of a pair refer to the same row, so comparing start is enough to find which
    // comes first in the merged list.
    auto earlier = [](_zq_run* x, _zq_run* y) {
      if (!x) return y;
      if (!y) return x;
      return x->start <= y->start ? x : y;
    };
    SetPrevCursor(c, earlier(PrevCursor(c), PrevCursor(other)));
    SetCurCursor(c, earlier(CurCursor(c), CurCursor(other)));
    ZQRectMerge(&c->box, &other->box);
    c->pixelCount = static_cast<uint16_t>(c->pixelCount + other->pixelCount);
    c->runCount = static_cast<uint16_t>(
        std::min<uint32_t>(uint32_t(c->runCount) + other->runCount, kMaxRunCount));
    // The runs now belong to c, so only the bare component is released. FreeCC would be wrong
    // here, because the region fields held cursors.
    other->runHead = other->runTail = nullptr;
    SetPrevCursor(other, nullptr);
    SetCurCursor(other, nullptr);
    ZQMemFree(other, pool);
  }
  // Adds run [s, e) of row y. The first open component it touches absorbs all others it touches,
  // as when the two arms of a U meet; if it touches none, a new component is opened. An allocation
  // failure sets `failed` and leaves the lists consistent, so OnePass can still release them.
  void AddRun(uint32_t s, uint32_t e, uint32_t y) {
    _zq_cc* first = nullptr;
    for (_zq_cc* c = openHead; c;) {
      // Taken before Merge, which frees c.
      _zq_cc* n = c->next;
      if (Connects(c, s, e, y)) {
        if (!first)
          first = c;
        else
          Merge(first, c);
      }
      c = n;
    }
    if (!first) {
      // Relies on zq::New returning null links and zero counts, since only the box and prev are
      // set here.
      first = zq::New<_zq_cc>(pool);
      if (!first) {
        failed = true;
        return;
      }
      ZQRectInit(&first->box);
      first->prev = openTail;
      if (openTail)
        openTail->next = first;
      else
        openHead = first;
      openTail = first;
    }
    auto* run = zq::New<_zq_run>(pool);
    if (!run) {
      failed = true;
      return;
    }
    run->start = static_cast<uint16_t>(s);
    run->end = static_cast<uint16_t>(e);
    run->row = static_cast<uint16_t>(y);
    if (first->runTail)
      first->runTail->next = run;
    else
      first->runHead = run;
    first->runTail = run;
    // Only the first run of the row becomes the current cursor; later ones are reached through
    // next.
    if (!CurCursor(first)) SetCurCursor(first, run);
    const _zq_rect r{static_cast<uint16_t>(s), static_cast<uint16_t>(y), static_cast<uint16_t>(e),
                     static_cast<uint16_t>(y + 1)};
    ZQRectMerge(&first->box, &r);
    first->pixelCount = static_cast<uint16_t>(first->pixelCount + (e - s));
    if (first->runCount < kMaxRunCount) first->runCount++;
  }
};

// One extraction pass; an empty line when nothing is found, NULL on failure.
_zq_cc_line* OnePass(_zq_getcc_option* option, uint8_t value, void* pool) {
  _zq_image* image = option->image;
  _zq_rect area = option->area;
  // Clamps the area to the image and collapses an inverted one to zero size.
  area.right = std::min(area.right, image->width);
  area.bottom = std::min(area.bottom, image->height);
  if (area.left > area.right) area.left = area.right;
  if (area.top > area.bottom) area.top = area.bottom;
  const uint8_t xr = option->xReduction, yr = option->yReduction;
  _zq_image* reduced = nullptr;
  if (xr > 1 || yr > 1) {
    reduced = ZQImageResize(image, static_cast<uint16_t>(image->width / xr),
                            static_cast<uint16_t>(image->height / yr), pool, 0.0f, 0, 1);
    if (!reduced) return nullptr;
    image = reduced;
    // Run extraction works on the reduced image, so the area is brought to its scale. With a
    // reduction of 8, left 20 becomes 2.
    area.left = static_cast<uint16_t>(area.left / xr);
    area.right = static_cast<uint16_t>(area.right / xr);
    area.top = static_cast<uint16_t>(area.top / yr);
    area.bottom = static_cast<uint16_t>(area.bottom / yr);
  }
  _zq_cc_line* line = ZQCCLineNew(pool, nullptr);
  if (!line) {
    ZQImageFree(reduced, pool);
    return nullptr;
  }
  line->option = option;
  option->closed = nullptr;
  _zq_run_region* rows = ZQRunRegionGet(image, &area, value, ZQ_RUN_ROWS, pool);
  // The row region is all the pass needs from here on, so the temporary image can go. It is null
  // when no reduction took place.
  ZQImageFree(reduced, pool);
  if (!rows) return line;

  Extraction ex{pool, option->fourConnected != 0};
  uint32_t flush = 0;
  for (uint32_t i = 0; i < rows->lineCount && !ex.failed; ++i) {
    const _zq_run_line& rl = rows->lines[i];
    const uint32_t y = rl.position;
    if (rl.runCount == 0) {
      // An empty row separates everything above it from everything below, so no open component can
      // grow further.
      ex.CloseAll();
      flush = i;
      continue;
    }
    // Sweeping only every kFlushRows rows, counted from the last sweep or empty row, keeps the
    // open list that AddRun searches short without walking it on every row.
    if (i == flush + kFlushRows) {
      ex.CloseEndedAbove(y);
      flush = i;
    }
    for (uint32_t k = 0; k < rl.runCount && !ex.failed; ++k)
      ex.AddRun(rl.runs[k].start, rl.runs[k].end, y);
    for (_zq_cc* c = ex.openHead; c; c = c->next) {
      // Moves every open component on by one row: this row's first run becomes the previous
      // cursor. A component that got no run here ends up with null and can no longer connect.
      SetPrevCursor(c, CurCursor(c));
      SetCurCursor(c, nullptr);
    }
  }
  ZQRunRegionFree(rows, pool);

  // Result order: the open components in creation order, then the closed ones.
  if (ex.openTail) {
    // Prev pointers are mended for the whole chain in the loop below.
    ex.openTail->next = ex.closed;
    if (ex.closed) ex.closed->prev = ex.openTail;
  } else {
    ex.openHead = ex.closed;
  }
  _zq_cc* last = nullptr;
  for (_zq_cc* c = ex.openHead; c; c = c->next) {
    c->prev = last;
    last = c;
    // Boxes return to full image scale: with a reduction of 8, columns 3 to 5 become 24 to 40.
    if (xr > 1 || yr > 1) {
      c->box.left = static_cast<uint16_t>(c->box.left * xr);
      c->box.right = static_cast<uint16_t>(c->box.right * xr);
      c->box.top = static_cast<uint16_t>(c->box.top * yr);
      c->box.bottom = static_cast<uint16_t>(c->box.bottom * yr);
    }
    c->height = static_cast<uint16_t>(c->box.bottom - c->box.top);
    c->width = static_cast<uint16_t>(c->box.right - c->box.left);
    // The fields must stop holding cursors before the line is used or freed, because FreeCC and
    // ZQCCRunRegionGet read them as regions.
    SetPrevCursor(c, nullptr);
    SetCurCursor(c, nullptr);
  }
  line->first = ex.openHead;
  line->last = last;
  option->closed = nullptr;
  // Checked only after all components are linked into the line, so that freeing the line releases
  // everything built so far.
  if (ex.failed) {
    ZQCCLineFree(line, pool);
    return nullptr;
  }
  Recompute(line);
  return line;
}

// ------------------------------------------------------------------ measures

// Vertical relation when `vertical`, else horizontal: 0 when a lies wholly before b, -1 when
// not before it, else the smallest ink gap.
int16_t Relate(_zq_cc* a, _zq_cc* b, bool vertical, void* pool) {
  // Lo and Hi run along the measured axis, Cross0 and Cross1 along the other one. Boxes are
  // half-open.
  const int aLo = vertical ? a->box.top : a->box.left,
            aHi = vertical ? a->box.bottom : a->box.right;
  const int bLo = vertical ? b->box.top : b->box.left,
            bHi = vertical ? b->box.bottom : b->box.right;
  const int aCross0 = vertical ? a->box.left : a->box.top,
            aCross1 = vertical ? a->box.right : a->box.bottom;
  const int bCross0 = vertical ? b->box.left : b->box.top,
            bCross1 = vertical ? b->box.right : b->box.bottom;
  if (aHi <= bLo) return 0;
  // Only rows or columns covered by both boxes can be compared. Without any the result is -1, as
  // it is when a starts at or beyond the end of b.
  const int from = std::max(aCross0, bCross0), to = std::min(aCross1, bCross1);
  if (aLo >= bHi || from >= to) return -1;
  // Columns (kind 2) measure a vertical gap, rows (kind 1) a horizontal one. The call may build
  // and cache the regions, which is why a and b are not const.
  _zq_run_region* ra = ZQCCRunRegionGet(a, vertical ? 2 : 1, pool);
  _zq_run_region* rb = ZQCCRunRegionGet(b, vertical ? 2 : 1, pool);
  if (!ra || !rb) return -1;
  // Starts at the combined extent, which is also the result if no shared line has ink from both.
  int g = std::max(aHi, bHi) - std::min(aLo, bLo);
  for (int p = from; p < to; ++p) {
    // Region lines are indexed from each component's own box edge, so the same position p has a
    // different index in a and b.
    const uint32_t ia = p - aCross0, ib = p - bCross0;
    if (ia >= ra->lineCount || ib >= rb->lineCount) continue;
    const _zq_run_line& la = ra->lines[ia];
    const _zq_run_line& lb = rb->lines[ib];
    if (!la.runCount || !lb.runCount) continue;
    // For a last of 12 and a first of 15 the gap is 3. A gap of 0 or less on one shared line is
    // enough to answer -1.
    g = std::min(g, int(lb.first) - int(la.last));
    if (g <= 0) return -1;
  }
  return static_cast<int16_t>(g);
}

// Smallest ink gap from u to l along the axis, for u wholly before l. With u in rows 10 to 20 and
// l in rows 25 to 40, a shared column with last 18 and first 27 gives 9. If no shared column has
// ink from both, the result is the combined extent, 40 - 10 = 30.
uint16_t InkDistance(_zq_cc* u, _zq_cc* l, bool vertical, void* pool) {
  const int uLo = vertical ? u->box.top : u->box.left,
            uHi = vertical ? u->box.bottom : u->box.right;
  const int lLo = vertical ? l->box.top : l->box.left,
            lHi = vertical ? l->box.bottom : l->box.right;
  const int uCross0 = vertical ? u->box.left : u->box.top,
            uCross1 = vertical ? u->box.right : u->box.bottom;
  const int lCross0 = vertical ? l->box.left : l->box.top,
            lCross1 = vertical ? l->box.right : l->box.bottom;
  int m = std::max(uHi, lHi) - std::min(uLo, lLo);
  _zq_run_region* ru = ZQCCRunRegionGet(u, vertical ? 2 : 1, pool);
  _zq_run_region* rl = ZQCCRunRegionGet(l, vertical ? 2 : 1, pool);
  if (ru && rl) {
    for (int p = std::max(uCross0, lCross0); p < std::min(uCross1, lCross1); ++p) {
      const uint32_t iu = p - uCross0, il = p - lCross0;
      if (iu >= ru->lineCount || il >= rl->lineCount) continue;
      if (!ru->lines[iu].runCount || !rl->lines[il].runCount) continue;
      m = std::min(m, int(rl->lines[il].first) - int(ru->lines[iu].last));
    }
  }
  // The distance is at least the gap between the boxes, and is clamped to fit the return type.
  return static_cast<uint16_t>(std::clamp(std::max(m, lLo - uHi), 0, 0xffff));
}

// Relate returns 0 for "wholly before", so the real distance then comes from InkDistance. A
// positive result is already a gap between interlocking shapes. The reversed order is tried only
// after a negative result, and 0 is returned if that does not separate them either.
uint16_t Distance(_zq_cc* a, _zq_cc* b, bool vertical, void* pool) {
  const int16_t r = Relate(a, b, vertical, pool);
  if (r == 0) return InkDistance(a, b, vertical, pool);
  if (r < 0 && Relate(b, a, vertical, pool) == 0) return InkDistance(b, a, vertical, pool);
  return r < 0 ? 0 : static_cast<uint16_t>(r);
}

void Paint(_zq_image* image, const _zq_cc* c, int32_t dx, int32_t dy, bool value) {
  if (!image || !c || image->type != ZQ_IMAGE_BINARY) return;
  // The offset is subtracted: a run starting at column 120 with dx = 100 is painted from column
  // 20. A run that does not fit wholly inside the image is skipped, not clipped. The 64-bit type
  // keeps the subtraction from overflowing.
  auto put = [&](int64_t start, int64_t end, int64_t row) {
    const int64_t x = start - dx, y = row - dy, len = end - start;
    if (y < 0 || y >= image->height || x < 0 || len <= 0 || x + len > image->width) return;
    zq::StripeFill(image->lines[y], static_cast<uint32_t>(x), static_cast<uint32_t>(len), value);
  };
  // Once regions exist the run list has been released, so they are the source of the ink. Line i
  // of the region is row box.top + i.
  if (c->rowRuns) {
    const _zq_run_region* r = c->rowRuns;
    for (uint32_t i = 0; i < r->lineCount; ++i)
      for (uint32_t k = 0; k < r->lines[i].runCount; ++k)
        put(r->lines[i].runs[k].start, r->lines[i].runs[k].end, r->box.top + i);
  } else {
    for (const _zq_run* run = c->runHead; run; run = run->next) put(run->start, run->end, run->row);
  }
}

// Deep copy of a region with its lines and runs. Returns null for a null source and on allocation
// failure, after releasing what was built.
_zq_run_region* CopyRegion(const _zq_run_region* src, void* pool) {
  if (!src) return nullptr;
  auto* r = zq::New<_zq_run_region>(pool);
  if (!r) return nullptr;
  *r = *src;
  r->lines = nullptr;
  if (src->lineCount) {
    r->lines = zq::New<_zq_run_line>(pool, src->lineCount);
    if (!r->lines) {
      ZQMemFree(r, pool);
      return nullptr;
    }
    for (uint32_t i = 0; i < src->lineCount; ++i) {
      r->lines[i] = src->lines[i];
      // Drops the pointer copied from the source before allocating, so that freeing a half-built
      // copy cannot release the source's runs.
      r->lines[i].runs = nullptr;
      if (src->lines[i].runCount) {
        r->lines[i].runs = zq::New<_zq_span>(pool, src->lines[i].runCount);
        if (!r->lines[i].runs) {
          r->lines[i].runCount = 0;
          ZQRunRegionFree(r, pool);
          return nullptr;
        }
        std::copy(src->lines[i].runs, src->lines[i].runs + src->lines[i].runCount,
                  r->lines[i].runs);
      }
    }
  }
  return r;
}

}  // namespace

ZQ_API _zq_cc_line* ZQCCLineNew(void* pool, const _zq_rect* box) {
  auto* line = zq::New<_zq_cc_line>(pool);
  if (!line) return nullptr;
  if (box)
    line->box = *box;
  else
    ZQRectInit(&line->box);
  return line;
}

// Releases the line and every component still linked in it.
ZQ_API void ZQCCLineFree(_zq_cc_line* line, void* pool) {
  if (!line) return;
  FreeChain(line->first, pool);
  ZQMemFree(line, pool);
}

ZQ_API _zq_cc_line* ZQCCLineGet(_zq_getcc_option* option, void* pool) {
  if (!option || !option->image || option->image->type != ZQ_IMAGE_BINARY) return nullptr;
  const uint8_t mode = option->mode;
  if (mode != ZQ_CC_BLACK && mode != ZQ_CC_WHITE && mode != ZQ_CC_TWO_PASS) return nullptr;
  // The horizontal reduction is rounded down to a multiple of 8 and limited to 32: 20 becomes 16,
  // 5 becomes 1, 40 becomes 32. The vertical one is only clamped to 1 to 32. Both values are
  // written back and stay in the caller's option.
  uint8_t xr = static_cast<uint8_t>(option->xReduction / 8 * 8);
  if (xr == 0) xr = 1;
  option->xReduction = std::min<uint8_t>(xr, 32);
  option->yReduction = std::clamp<uint8_t>(option->yReduction, 1, 32);

  _zq_cc_line* result;
  if (mode != ZQ_CC_TWO_PASS) {
    result = OnePass(option, mode == ZQ_CC_WHITE ? 0 : 1, pool);
  } else {
    // The coarse pass only supplies boxes. Each box is then searched again at full resolution, and
    // the components of those searches make up the result.
    _zq_cc_line* coarse = OnePass(option, 1, pool);
    if (!coarse) return nullptr;
    result = ZQCCLineNew(pool, nullptr);
    const _zq_rect area = option->area;
    const uint8_t sx = option->xReduction, sy = option->yReduction;
    // OnePass reads its settings from the option, so the fields are changed for the fine passes
    // and restored below. The failure path leaves the loop with break so that it reaches the
    // restore too.
    option->xReduction = option->yReduction = 1;
    for (_zq_cc* c = coarse->first; c && result; c = c->next) {
      option->area = c->box;
      _zq_cc_line* found = OnePass(option, 1, pool);
      if (!found) {
        ZQCCLineFree(result, pool);
        result = nullptr;
        break;
      }
      ZQCCLineMerge(result, found, ZQ_SORT_NONE, pool);
      // The merge has emptied `found`, so this releases only the line itself.
      ZQCCLineFree(found, pool);
    }
    ZQCCLineFree(coarse, pool);
    option->area = area;
    option->xReduction = sx;
    option->yReduction = sy;
    if (result) result->option = option;
  }
  // Callers get null for "nothing found" as well as for failure, never an empty line.
  if (result && !result->first) {
    ZQCCLineFree(result, pool);
    return nullptr;
  }
  return result;
}

// A shallow copy has the box, counts and user values but no runs or regions, so there is nothing
// to paint from it. Neither kind of copy is linked into a line.
ZQ_API _zq_cc* ZQCCCopy(const _zq_cc* component, void* pool, uint8_t deep) {
  if (!component) return nullptr;
  auto* c = zq::New<_zq_cc>(pool);
  if (!c) return nullptr;
  c->box = component->box;
  c->height = component->height;
  c->width = component->width;
  c->pixelCount = component->pixelCount;
  c->runCount = component->runCount;
  c->user[0] = component->user[0];
  c->user[1] = component->user[1];
  if (!deep) return c;
  bool ok = true;
  if (component->rowRuns && !(c->rowRuns = CopyRegion(component->rowRuns, pool))) ok = false;
  if (component->colRuns && !(c->colRuns = CopyRegion(component->colRuns, pool))) ok = false;
  for (const _zq_run* r = component->runHead; r && ok; r = r->next) {
    auto* n = zq::New<_zq_run>(pool);
    if (!n) {
      ok = false;
      break;
    }
    *n = *r;
    n->next = nullptr;
    if (c->runTail)
      c->runTail->next = n;
    else
      c->runHead = n;
    c->runTail = n;
  }
  if (!ok) {
    FreeCC(c, pool);
    return nullptr;
  }
  return c;
}

ZQ_API _zq_cc_line* ZQCCLineCopy(const _zq_cc_line* line, void* pool, uint8_t deep) {
  if (!line) return nullptr;
  auto* copy = zq::New<_zq_cc_line>(pool);
  if (!copy) return nullptr;
  *copy = *line;
  copy->first = copy->last = nullptr;
  for (const _zq_cc* c = line->first; c; c = c->next) {
    _zq_cc* n = ZQCCCopy(c, pool, deep);
    if (!n) {
      ZQCCLineFree(copy, pool);
      return nullptr;
    }
    LinkBefore(copy, n, nullptr);
  }
  return copy;
}

// Inserts before the first component that does not come earlier under the key, so a new component
// goes ahead of its equals. The line must already be in that order. Key 0 or an unknown key
// inserts at the head. The line takes ownership.
ZQ_API void ZQCCInsert(_zq_cc_line* line, _zq_cc* component, uint8_t key) {
  if (!line || !component) return;
  _zq_cc* before = line->first;
  if (key && ValidKey(key)) {
    while (before && Compare(component, before, key) > 0) before = before->next;
  }
  LinkBefore(line, component, before);
  Recompute(line);
}

ZQ_API void ZQCCRemove(_zq_cc_line* line, _zq_cc* component, void* pool, uint8_t release) {
  if (!line || !component) return;
  // Only a component of this line can be unlinked from it.
  if ((component->prev ? component->prev->next : line->first) != component) return;
  if ((component->next ? component->next->prev : line->last) != component) return;
  if (component->prev)
    component->prev->next = component->next;
  else
    line->first = component->next;
  if (component->next)
    component->next->prev = component->prev;
  else
    line->last = component->prev;
  // Without release the component goes back to the caller, unlinked and ready to be inserted
  // elsewhere.
  component->prev = component->next = nullptr;
  Recompute(line);
  if (release) FreeCC(component, pool);
}

ZQ_API void ZQCCLineSort(_zq_cc_line* line, uint8_t key) {
  if (!line || key == 0 || !line->first || line->first == line->last) return;
  std::vector<_zq_cc*> items;
  for (_zq_cc* c = line->first; c; c = c->next) items.push_back(c);
  if (ValidKey(key)) {
    // Reinserting in the former order puts each component before the first one that does
    // not precede it: a stable sort of the reversed order.
    std::reverse(items.begin(), items.end());
    std::stable_sort(items.begin(), items.end(),
                     [key](const _zq_cc* a, const _zq_cc* b) { return Compare(a, b, key) < 0; });
  }
  // Unknown keys put every component at the head in turn: the order is reversed.
  else
    std::reverse(items.begin(), items.end());
  // The line is emptied first because LinkBefore appends to its current tail. The vector keeps the
  // components reachable meanwhile.
  line->first = line->last = nullptr;
  for (_zq_cc* c : items) LinkBefore(line, c, nullptr);
  Recompute(line);
}

ZQ_API void ZQCCLineMerge(_zq_cc_line* destination, _zq_cc_line* source, uint8_t key,
                          void* /*pool*/) {
  // Merging a line with itself would tie its list into a loop.
  if (!destination || !source || destination == source) return;
  if (source->first) {
    // An empty destination takes over the source's box and statistics outright, dropping any box
    // it was created with.
    if (!destination->first) {
      destination->box = source->box;
      destination->first = source->first;
      destination->last = source->last;
      destination->count = source->count;
      destination->maxHeight = source->maxHeight;
      destination->maxWidth = source->maxWidth;
      destination->meanHeight = source->meanHeight;
      destination->meanWidth = source->meanWidth;
    } else {
      const uint32_t n1 = destination->count, n2 = source->count, n = n1 + n2;
      destination->last->next = source->first;
      source->first->prev = destination->last;
      destination->last = source->last;
      ZQRectMerge(&destination->box, &source->box);
      destination->maxHeight = std::max(destination->maxHeight, source->maxHeight);
      destination->maxWidth = std::max(destination->maxWidth, source->maxWidth);
      // Means are weighted by count: means 10 and 20 with counts 2 and 3 give (20 + 60 + 2) / 5 =
      // 16. They start from means already rounded, so they may differ slightly from what Recompute
      // yields.
      if (n) {
        destination->meanHeight = static_cast<uint16_t>(
            (uint32_t(destination->meanHeight) * n1 + uint32_t(source->meanHeight) * n2 + n / 2) /
            n);
        destination->meanWidth = static_cast<uint16_t>(
            (uint32_t(destination->meanWidth) * n1 + uint32_t(source->meanWidth) * n2 + n / 2) / n);
      }
      destination->count = static_cast<uint16_t>(std::min(n, kMaxStatCount));
    }
  }
  // The source keeps no components but still exists, and the caller has to free it.
  source->first = source->last = nullptr;
  source->count = source->maxHeight = source->maxWidth = source->meanHeight = source->meanWidth = 0;
  ZQRectInit(&source->box);
  ZQCCLineSort(destination, key);
}

// Builds both regions on first use and caches them in the component, which owns them: callers must
// not free the result. The pool must be the one the runs came from, since the run list is released
// into it.
ZQ_API _zq_run_region* ZQCCRunRegionGet(_zq_cc* component, uint8_t kind, void* pool) {
  if (!component || (kind != 1 && kind != 2)) return nullptr;
  if (!component->rowRuns || !component->colRuns) {
    if (component->box.right < component->box.left || component->box.bottom < component->box.top)
      return nullptr;
    // The scratch image reaches from the origin to the box's far corner, so runs can be drawn at
    // their absolute coordinates.
    _zq_image* img = ZQImageGenerateEmpty(component->box.right, component->box.bottom, pool,
                                          ZQ_IMAGE_BINARY, 0, 0);
    if (!img) return nullptr;
    for (const _zq_run* r = component->runHead; r; r = r->next) {
      if (r->row < img->height && r->end <= img->width && r->start < r->end)
        zq::StripeFill(img->lines[r->row], r->start, r->end - r->start, true);
    }
    _zq_run_region* rows = component->rowRuns
                               ? component->rowRuns
                               : ZQRunRegionGet(img, &component->box, 1, ZQ_RUN_ROWS, pool);
    _zq_run_region* cols = component->colRuns
                               ? component->colRuns
                               : ZQRunRegionGet(img, &component->box, 1, ZQ_RUN_COLUMNS, pool);
    ZQImageFree(img, pool);
    // On failure only regions made by this call are released. The run list is still intact, so a
    // later call can try again.
    if (!rows || !cols) {
      if (rows != component->rowRuns) ZQRunRegionFree(rows, pool);
      if (cols != component->colRuns) ZQRunRegionFree(cols, pool);
      return nullptr;
    }
    component->rowRuns = rows;
    component->colRuns = cols;
    // The regions now carry the ink. Both had to exist first, because neither could be built after
    // this.
    FreeRuns(component, pool);
  }
  return kind == 1 ? component->rowRuns : component->colRuns;
}

ZQ_API void ZQImageCCSet(_zq_image* image, const _zq_cc* component, int32_t dx, int32_t dy) {
  Paint(image, component, dx, dy, true);
}

ZQ_API void ZQImageCCClear(_zq_image* image, const _zq_cc* component, int32_t dx, int32_t dy) {
  Paint(image, component, dx, dy, false);
}

ZQ_API int16_t ZQCCAboveCC(_zq_cc* a, _zq_cc* b, void* pool) {
  if (!a || !b) return -1;
  return Relate(a, b, true, pool);
}

ZQ_API int16_t ZQCCLeftCC(_zq_cc* a, _zq_cc* b, void* pool) {
  if (!a || !b) return -1;
  return Relate(a, b, false, pool);
}

ZQ_API uint16_t ZQCCDistance(_zq_cc* a, _zq_cc* b, uint8_t direction, void* pool) {
  if (!a || !b || (direction != 1 && direction != 2)) return 0;
  return Distance(a, b, direction == 2, pool);
}

// Smallest distance from the component to any in the line: ink distance when vertical, box
// distance otherwise. A null argument or an empty line gives 0x7fff.
ZQ_API uint16_t ZQCCLineDistance(_zq_cc* component, const _zq_cc_line* line, uint8_t vertical,
                                 void* pool) {
  if (!component || !line || !line->first) return 0x7fff;
  uint32_t best = UINT32_MAX;
  for (_zq_cc* c = line->first; c; c = c->next) {
    uint32_t d;
    if (vertical) {
      d = Distance(component, c, true, pool);
    } else {
      uint16_t h = 0, v = 0;
      d = ZQRectDistance(&component->box, &c->box, &h, &v, nullptr);
    }
    best = std::min(best, d);
  }
  return static_cast<uint16_t>(std::min<uint32_t>(best, 0xffff));
}

ZQ_API uint8_t ZQCCWHRatio(_zq_cc* component, void* pool) {
  if (!component || !component->height) return 0;
  _zq_run_region* rows = ZQCCRunRegionGet(component, 1, pool);
  if (!rows) return 0;
  uint32_t widest = 0;
  for (uint32_t i = 0; i < rows->lineCount; ++i)
    widest = std::max<uint32_t>(widest, rows->lines[i].span);
  // Percentage of the widest row span to the height, capped to fit a byte: span 30 over height 20
  // gives 150, span 60 gives 300 and is returned as 255.
  return static_cast<uint8_t>(std::min<uint32_t>(255, widest * 100 / component->height));
}

ZQ_API uint16_t ZQCCLineStrokeWidth(const _zq_cc_line* line, uint8_t flags, void* pool) {
  if (!line) return 0;
  // One bin for each length up to the largest box side recorded for the line, plus bin 0. Longer
  // runs are ignored below.
  const uint32_t bins = uint32_t(std::max(line->maxHeight, line->maxWidth)) + 1;
  std::vector<uint32_t> histogram(bins, 0);
  for (_zq_cc* c = line->first; c; c = c->next) {
    // The region kind doubles as its flag bit: 1 counts row runs, 2 column runs, 3 both.
    for (uint8_t kind : {uint8_t(1), uint8_t(2)}) {
      if (!(flags & kind)) continue;
      _zq_run_region* r = ZQCCRunRegionGet(c, kind, pool);
      if (!r) continue;
      for (uint32_t i = 0; i < r->lineCount; ++i)
        for (uint32_t k = 0; k < r->lines[i].runCount; ++k) {
          const uint32_t len = r->lines[i].runs[k].end - r->lines[i].runs[k].start;
          if (len < bins) histogram[len]++;
        }
    }
  }
  // The most frequent run length wins, and the strict comparison gives ties to the shorter one.
  // Without any counted run the result is 0.
  uint32_t best = 0;
  for (uint32_t i = 1; i < bins; ++i)
    if (histogram[i] > histogram[best]) best = i;
  return static_cast<uint16_t>(best);
}
