// Text-line segmentation: finds the text lines of a 1-bit region, cleans them of noise, splits
// bands holding several lines, re-attaches stray components, cuts the lines into pieces and
// measures the gaps between pieces.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "internal.h"

namespace rowsplit {
namespace {

// RegionSegment drives the work: FindLines cuts the region at blank rows or columns, collects each
// line's connected components and runs the cleaning passes its region type asks for; CutPieces,
// RemoveSmallLines and MeasureGaps then follow in that order. Components are moved, not copied,
// between a line, the region's stray list and the pieces, so each has one owner and is released
// with it. Removing a line frees it, so loops fetch the next node first. After CutPieces the
// components belong to the pieces, and a line is judged by its box and pieces.
constexpr int kFar = 0x7FFF;

template <typename T>
T* NewNode(void* pool) {
  // Zeroed memory gives null links, zero counts and no component list, which the insert and free
  // functions rely on. Callers check for null when memory runs out.
  void* p = ZQMemAlloc(sizeof(T), pool);
  if (p) std::memset(p, 0, sizeof(T));
  return static_cast<T*>(p);
}

bool IsBand(const RegionNode* r) { return (r->flags & kRegionBands) != 0; }
bool EmptyBox(const _zq_rect& b) { return b.right <= b.left || b.bottom <= b.top; }
int Height(const _zq_rect& b) { return int(b.bottom) - int(b.top); }
int Width(const _zq_rect& b) { return int(b.right) - int(b.left); }

// The component list may still be null, as for a piece in CutPieces that gathered nothing.
void FreePiece(LineNode* piece, void* pool) {
  ZQCCLineFree(piece->components, pool);
  ZQMemFree(piece, pool);
}

// Components moved into pieces have left the line's own list, so releasing both frees each one
// once.
void FreeLine(BlockNode* line, void* pool) {
  for (LineNode* p = line->first; p;) {
    LineNode* next = p->next;
    FreePiece(p, pool);
    p = next;
  }
  ZQCCLineFree(line->components, pool);
  ZQMemFree(line, pool);
}

void FreeRegion(RegionNode* region, void* pool) {
  // The first segmentation has no earlier tree to release.
  if (!region) return;
  for (BlockNode* l = region->first; l;) {
    BlockNode* next = l->next;
    FreeLine(l, pool);
    l = next;
  }
  ZQCCLineFree(region->strays, pool);
  ZQMemFree(region, pool);
}

// Inserts a line in the region's reading order; a refused line is released.
bool InsertLine(RegionNode* region, BlockNode* line, void* pool) {
  // A line whose component extraction failed has a null list and is refused too. Either way
  // ownership has passed, so the caller must not use the line after a false result.
  if (region->lineCount >= kMaxLinesPerRegion || !line->components) {
    FreeLine(line, pool);
    return false;
  }
  const uint8_t f = region->flags;
  // A line with an equal edge counts as later, so the new line goes in front of it.
  auto goesBefore = [&](const BlockNode* l) {
    if (f & kRegionBands) {
      if (f & 1) return l->box.top >= line->box.top;
      return l->box.bottom <= line->box.bottom;
    }
    if (f & 4) return l->box.left >= line->box.left;
    // Used for the vertical region, whose columns run from right to left: a column ending at 500
    // passes the one ending at 900 and is linked behind it.
    return l->box.right <= line->box.right;
  };
  BlockNode* before = region->first;
  BlockNode* after = nullptr;
  while (before && !goesBefore(before)) {
    after = before;
    before = before->next;
  }
  line->next = before;
  line->prev = after;
  if (before) before->prev = line;
  if (after) after->next = line; else region->first = line;
  region->lineCount++;
  return true;
}

// Unlinks the line and frees it with its pieces and whatever components it still holds.
void RemoveLine(RegionNode* region, BlockNode* line, void* pool) {
  if (line->prev) line->prev->next = line->next; else region->first = line->next;
  if (line->next) line->next->prev = line->prev;
  region->lineCount--;
  FreeLine(line, pool);
}

// Inserts a piece in the line's piece order; a refused piece is released with its components.
bool InsertPiece(BlockNode* line, LineNode* piece, void* pool) {
  if (line->pieceCount >= kMaxPiecesPerLine) {
    FreePiece(piece, pool);
    return false;
  }
  const _zq_rect& n = piece->box;
  // Pieces that start at the same edge are ordered by their far edge, the shorter first; identical
  // boxes keep the order of insertion.
  auto after = [&](const LineNode* p) {  // true when p comes after the new piece
    const _zq_rect& b = p->box;
    switch (line->order) {
      case kOrderRightToLeft:
        return b.right != n.right ? b.right < n.right : b.left < n.left;
      case kOrderTopToBottom:
        return b.top != n.top ? b.top > n.top : b.bottom > n.bottom;
      case kOrderBottomToTop:
        return b.bottom != n.bottom ? b.bottom < n.bottom : b.top < n.top;
      default:
        return b.left != n.left ? b.left > n.left : b.right > n.right;
    }
  };
  LineNode* before = line->first;
  LineNode* prev = nullptr;
  while (before && !after(before)) {
    prev = before;
    before = before->next;
  }
  piece->next = before;
  piece->prev = prev;
  if (before) before->prev = piece;
  if (prev) prev->next = piece; else line->first = piece;
  line->pieceCount++;
  // This is the height on the page, for columns as well as bands.
  line->tallestPiece = std::max(line->tallestPiece, Height(piece->box));
  return true;
}

// Typical component sizes of a line: the rounded mean over the components of at least two
// thirds of the mean size, or the plain mean when too few count.
void TypicalSizes(BlockNode* line) {
  const _zq_cc_line* cc = line->components;
  int sumH = 0, nH = 0, sumW = 0, nW = 0;
  for (const _zq_cc* c = cc->first; c; c = c->next) {
    // Leaves dots and small marks out of the average: with a mean height of 30 only components of
    // 21 and more count.
    if (3 * c->height > 2 * cc->meanHeight) { sumH += c->height; ++nH; }
    if (3 * c->width > 2 * cc->meanWidth) { sumW += c->width; ++nW; }
  }
  // The height needs six samples, the width only one. Adding half the count rounds the result: 185
  // over 6 gives 31, not 30.
  line->typicalHeight = (sumH == 0 || nH < 6) ? cc->meanHeight : (sumH + nH / 2) / nH;
  line->typicalWidth = (sumW == 0 || nW == 0) ? cc->meanWidth : (sumW + nW / 2) / nW;
}

// Connected components of a new line's box.
void ExtractComponents(BlockNode* line, RegionSegmenter* s) {
  _zq_getcc_option option{};
  option.image = s->image;
  option.area = line->box;
  option.xReduction = option.yReduction = 1;
  option.mode = ZQ_CC_BLACK;
  _zq_cc_line* cc = ZQCCLineGet(&option, s->pool);
  // At least 200 components with a mean height under 6 are treated as speckle. They are collected
  // again with four-way connection, so that pixels touching only at a corner separate, and the
  // small ones are then deleted.
  if (cc && cc->first && cc->meanHeight < 6 && cc->count >= 200) {
    ZQCCLineFree(cc, s->pool);
    option = {};
    option.image = s->image;
    option.area = line->box;
    option.xReduction = option.yReduction = 1;
    option.mode = ZQ_CC_BLACK;
    option.fourConnected = 1;
    cc = ZQCCLineGet(&option, s->pool);
    if (cc) {
      // Taken before the loop so that the limit stays the same while components go. A mean of 4
      // removes what is at most 8 high and less than 8 wide.
      const int mean = cc->meanHeight;
      for (_zq_cc* c = cc->first; c;) {
        _zq_cc* next = c->next;
        if (c->height <= 2 * mean && c->width < 2 * mean) ZQCCRemove(cc, c, s->pool, 1);
        c = next;
      }
    }
  }
  if (cc) cc->option = nullptr;  // the option lives on this stack frame
  line->components = cc;
  if (cc && cc->first) {
    // Shrinks the line from the cut band to the ink it really holds.
    line->box = cc->box;
    TypicalSizes(line);
  }
}

BlockNode* NewLine(RegionSegmenter* s, const _zq_rect& box, uint8_t order) {
  auto* line = NewNode<BlockNode>(s->pool);
  if (!line) return nullptr;
  line->box = box;
  line->order = order;
  line->segmenter = s;
  return line;
}

// Guards the passes that read the component box or means; a line can lose its last component in an
// earlier pass and stay linked.
bool HasComponents(const BlockNode* l) {
  return l->components && l->components->count && l->components->first &&
         !EmptyBox(l->components->box);
}

// ---------------------------------------------------------------- noise pass

_zq_cc_line* Strays(RegionNode* region, void* pool) {
  // Created on first use. When memory is short this gives null, and the callers then leave the
  // component in its line.
  if (!region->strays) region->strays = ZQCCLineNew(pool, nullptr);
  return region->strays;
}

// The size across the reading direction: height in a band, width in a column.
int Size(const BlockNode* l, bool band) { return band ? l->typicalHeight : l->typicalWidth; }

// Gap from line a to the following line b along the reading direction.
int LineGap(const RegionNode* r, const BlockNode* a, const BlockNode* b) {
  const uint8_t f = r->flags;
  // For bands running downwards this is the next top minus this bottom: a line at 100 to 140
  // followed by one at 152 has a gap of 12. Overlapping lines give a negative gap.
  if (f & kRegionBands) return (f & 1) ? b->box.top - a->box.top - Height(a->box) : a->box.top - b->box.bottom;
  return (f & 4) ? b->box.left - a->box.right : a->box.left - b->box.right;
}

void ClearNoiseComponents(RegionNode* region, BlockNode* line, bool band, void* pool) {
  _zq_cc_line* cc = line->components;
  for (_zq_cc* c = cc->first; c;) {
    _zq_cc* next = c->next;
    // Specks of up to three pixels are deleted for good. Larger doubtful components move to the
    // strays, where Reattach can still give them to a line.
    if (c->pixelCount <= 3) {
      ZQCCRemove(cc, c, pool, 1);
    } else if (!KeepComponent(c, line->typicalHeight, line->typicalWidth, band,
                              region->segmenter->language)) {
      if (_zq_cc_line* strays = Strays(region, pool)) {
        ZQCCRemove(cc, c, pool, 0);
        ZQCCInsert(strays, c, ZQ_SORT_NONE);
      }
    }
    c = next;
  }
  // A line emptied here keeps its old box; NoisePass then drops it.
  if (cc->first) line->box = cc->box;
}

void NoisePass(RegionNode* region, void* pool) {
  const bool band = IsBand(region);
  // This sweep only marks lines. Dropped ones stay linked until the second sweep, so they still
  // serve as neighbours when the following line is judged.
  for (BlockNode* L = region->first; L; L = L->next) {
    if (!HasComponents(L)) continue;
    BlockNode* P = L->prev;
    BlockNode* N = L->next;
    const int s = Size(L, band);
    const int sP = P ? Size(P, band) : 0;
    const int sN = N ? Size(N, band) : 0;
    const int hL = Height(L->box), hP = P ? Height(P->box) : 0, hN = N ? Height(N->box) : 0;
    const bool many = region->lineCount > 1;
    bool drop = false;
    // The first test finds a small line standing alone: between neighbours of size 30, a line of
    // size 10 goes when both gaps reach 90. The second finds a line under 6 squeezed against its
    // neighbours, with gaps below a third of their heights. At the region's end, where no next
    // line exists, the size must be below 10 and below half of the previous line's.
    if (many && s < 16 && (!P || LineGap(region, P, L) >= 3 * sP) &&
        ((N && LineGap(region, L, N) >= 3 * std::max(s, sN)) || (!N && s < std::min(sP / 2, 10))))
      drop = true;
    else if (many && s < 6 && (!P || (hL < hP * 3 / 2 && LineGap(region, P, L) < hP / 3)) &&
             ((N && hL < hN * 3 / 2 && LineGap(region, L, N) < hN / 3 && s < sN / 2) ||
              (!N && s < std::min(sP / 2, 10))))
      drop = true;
    else {
      // Only lines that passed both tests are cleaned, and the noise test then sees what the
      // cleaning left.
      ClearNoiseComponents(region, L, band, pool);
      if (!L->components->first || (s < 11 && LooksLikeNoise(L->components, band))) drop = true;
    }
    if (drop) L->dropMark = 2;
  }
  for (BlockNode* L = region->first; L;) {
    BlockNode* next = L->next;
    if (L->dropMark == 2) RemoveLine(region, L, pool);
    L = next;
  }
}

// ---------------------------------------------------------------- multi-line split

int SplitScore(const _zq_cc_line* line, const _zq_cc* c, bool band) {
  // Components count as near within five mean sizes along the line, 100 pixels for a mean of 20.
  // The score is the best overlap across the line among those; if none is that near, the overlap
  // with the closest one counts.
  const int reach = 5 * (band ? line->meanHeight : line->meanWidth);
  int bestInReach = -1, nearestGap = -1, nearestQ = 0;
  for (const _zq_cc* d = line->first; d; d = d->next) {
    int g;
    uint8_t q = 0;
    if (band) {
      // One of the two differences is the gap and the other is negative: 10 to 30 against 45 to 60
      // gives the larger of -50 and 15. Both are negative when the spans overlap, which is then
      // taken as a gap of 0.
      g = std::max(int(c->box.left) - int(d->box.right), int(d->box.left) - int(c->box.right));
      ZQRectOverlap(&c->box, &d->box, ZQ_OVERLAP_VERTICAL, nullptr, &q, nullptr);
    } else {
      g = std::max(int(c->box.top) - int(d->box.bottom), int(d->box.top) - int(c->box.bottom));
      ZQRectOverlap(&c->box, &d->box, ZQ_OVERLAP_HORIZONTAL, &q, nullptr, nullptr);
    }
    g = std::max(g, 0);
    if (g <= reach) bestInReach = std::max(bestInReach, int(q));
    // Among equally close components the one with more overlap decides.
    if (nearestGap < 0 || g < nearestGap || (g == nearestGap && q > nearestQ)) {
      nearestGap = g;
      nearestQ = q;
    }
  }
  return bestInReach >= 0 ? bestInReach : nearestQ;
}

bool HoldsSeveralLines(const _zq_cc_line* cc, bool band) {
  // Counts pairs lying wholly above or below each other, or side by side in a column. One or two
  // such pairs are not enough; the third ends the search.
  int pairs = 0;
  for (const _zq_cc* a = cc->first; a; a = a->next)
    for (const _zq_cc* b = a->next; b; b = b->next) {
      const uint8_t pos = ZQRectPosition(&a->box, &b->box, 0);
      if (band ? (pos == ZQ_POS_ABOVE || pos == ZQ_POS_BELOW)
               : (pos == ZQ_POS_LEFT || pos == ZQ_POS_RIGHT)) {
        if (++pairs >= 3) return true;
      }
    }
  return false;
}

void SplitLine(RegionNode* region, BlockNode* old, void* pool) {
  const bool band = IsBand(region);
  _zq_cc_line* cc = old->components;
  uint8_t key = band ? (old->order == kOrderRightToLeft ? ZQ_SORT_RIGHT_DESC_TOP_ASC
                                                      : ZQ_SORT_LEFT_ASC_TOP_ASC)
                     : (old->order == kOrderBottomToTop ? ZQ_SORT_BOTTOM_DESC_LEFT_ASC
                                                        : ZQ_SORT_TOP_ASC_LEFT_ASC);
  // Components are handed out along the reading direction, so each is compared with parts already
  // built up to its position.
  ZQCCLineSort(cc, key);
  std::vector<_zq_cc_line*> parts;
  for (_zq_cc* c = cc->first; c;) {
    _zq_cc* next = c->next;
    int best = -1, bestScore = -1;
    for (size_t i = 0; i < parts.size(); ++i) {
      const int score = SplitScore(parts[i], c, band);
      if (score > bestScore) { bestScore = score; best = int(i); }
    }
    _zq_cc_line* target = nullptr;
    // A component joins the part it overlaps best; a score under 2 against each part opens a new
    // one.
    if (best >= 0 && bestScore >= 2) {
      target = parts[best];
    } else if ((target = ZQCCLineNew(pool, nullptr))) {
      parts.push_back(target);
    } else {
      break;  // out of memory: what is left stays with the old line
    }
    ZQCCRemove(cc, c, pool, 0);
    ZQCCInsert(target, c, ZQ_SORT_NONE);
    c = next;
  }
  RegionSegmenter* s = region->segmenter;
  // Copied now, because the next line frees `old` together with any component that was not moved
  // out.
  const uint8_t order = old->order;
  RemoveLine(region, old, pool);
  for (_zq_cc_line* part : parts) {
    // Frees the part when no node can be had, since nothing else owns it.
    BlockNode* line = NewLine(s, part->box, order);
    if (!line) {
      ZQCCLineFree(part, pool);
      continue;
    }
    line->components = part;
    TypicalSizes(line);
    // Puts the part at its place in reading order, or releases it when the region is full.
    InsertLine(region, line, pool);
  }
}

void MultiLineSplit(RegionNode* region, void* pool) {
  // Splitting removes and inserts lines, so the loop runs over a copy of the list. The new lines
  // are not examined again.
  std::vector<BlockNode*> lines;
  for (BlockNode* L = region->first; L; L = L->next) lines.push_back(L);
  for (BlockNode* L : lines)
    if (HasComponents(L) && HoldsSeveralLines(L->components, IsBand(region))) SplitLine(region, L, pool);
}

// ---------------------------------------------------------------- centre-line filter

void CentreLineFilter(RegionNode* region, void* pool) {
  const bool band = IsBand(region);
  RegionSegmenter* s = region->segmenter;
  BlockNode* target = nullptr;
  // A region of type 6 keeps a single line, the one whose centre is closest to the region's. The
  // others lose their components to the strays, and FindLines then removes them as empty.
  if (s->regionType == 6 && band) {
    int best = 0;
    for (BlockNode* L = region->first; L; L = L->next) {
      if (!HasComponents(L)) continue;
      const _zq_rect& b = L->components->box;
      // Compares doubled centres to avoid halving: a region from 0 to 100 and a line from 40 to 64
      // give 4, that is 2 pixels apart.
      const int d = std::abs(int(b.top) + b.bottom - region->box.top - region->box.bottom);
      if (!target || d < best) { target = L; best = d; }
    }
  }
  for (BlockNode* L = region->first; L; L = L->next) {
    if (!L->components) continue;
    _zq_cc_line* cc = L->components;
    // Stays empty for a line other than the chosen one, so the loop at the end moves out
    // everything it holds.
    std::unordered_set<const _zq_cc*> marked;
    const bool treated = !target || L == target;
    if (treated && cc->first) {
      const _zq_rect b = cc->box;
      auto lo = [&](const _zq_cc* c) { return band ? int(c->box.top) : int(c->box.left); };
      auto hi = [&](const _zq_cc* c) { return band ? int(c->box.bottom) : int(c->box.right); };
      const int mean = band ? cc->meanHeight : cc->meanWidth;
      const int sum = band ? int(b.top) + b.bottom : int(b.left) + b.right;
      // A strip one mean component thick around the line's centre: a box from 100 to 160 with a
      // mean of 30 gives 115 to 145. A component is kept if either edge falls into the strip or if
      // it spans the strip.
      const int s0 = (sum - mean) / 2, s1 = (sum + mean) / 2;
      for (const _zq_cc* c = cc->first; c; c = c->next) {
        const bool in = (lo(c) >= s0 && lo(c) <= s1) || (hi(c) >= s0 && hi(c) <= s1) ||
                        (lo(c) <= s0 && hi(c) >= s1);
        if (in) marked.insert(c);
      }
      // Rescues components outside the strip, such as marks, when kept ones of similar reach
      // extend at least as far on both sides. One rescued here counts as kept for the components
      // after it, so the list order can change the result.
      for (const _zq_cc* u = cc->first; u; u = u->next) {
        if (marked.count(u)) continue;
        bool before = false, after = false;
        for (const _zq_cc* m : marked) {
          const _zq_rect& mb = m->box;
          const _zq_rect& ub = u->box;
          const bool near = band ? (mb.top <= ub.top + 1 || mb.bottom + 1 >= ub.bottom)
                                 : (mb.left <= ub.left + 1 || mb.right + 1 >= ub.right);
          if (!near) continue;
          if (band ? mb.left <= ub.left : mb.top <= ub.top) before = true;
          if (band ? mb.right >= ub.right : mb.bottom >= ub.bottom) after = true;
        }
        if (before && after) marked.insert(u);
      }
    }
    for (_zq_cc* c = cc->first; c;) {
      _zq_cc* next = c->next;
      if (!marked.count(c)) {
        if (_zq_cc_line* strays = Strays(region, pool)) {
          ZQCCRemove(cc, c, pool, 0);
          ZQCCInsert(strays, c, ZQ_SORT_NONE);
        }
      }
      c = next;
    }
  }
}

// ---------------------------------------------------------------- re-attachment

int Distance(const BlockNode* L, const _zq_cc* c, bool band) {
  // Half the difference of the doubled centres: a line from 100 to 140 and a component from 150 to
  // 160 are 35 apart.
  const _zq_rect& b = L->components->box;
  if (band) return std::abs(int(b.top) + b.bottom - c->box.top - c->box.bottom) / 2;
  return std::abs(int(b.left) + b.right - c->box.left - c->box.right) / 2;
}

bool Overlaps(const _zq_rect& a, const _zq_rect& b) {
  return ZQRectOverlap(&a, &b, ZQ_OVERLAP_HORIZONTAL, nullptr, nullptr, nullptr) != 0 &&
         ZQRectOverlap(&a, &b, ZQ_OVERLAP_VERTICAL, nullptr, nullptr, nullptr) != 0;
}

// Rates how well a component fits a line, lower being better. It first looks for strokes of much
// larger components that run over or under it and takes the distance to the nearest; if there are
// none, it measures against the centres of its neighbours.
int Score(const BlockNode* L, _zq_cc* c, bool band, void* pool) {
  const _zq_rect& cb = c->box;
  const int cx = (cb.left + cb.right) / 2, cy = (cb.top + cb.bottom) / 2;
  // Along the line: columns in a band, rows in a column; across: the other axis.
  const int cAlongLo = band ? cb.left : cb.top, cAlongHi = band ? cb.right : cb.bottom;
  const int cAcross = band ? cy : cx;
  // The span is shortened by two pixels at each end, but never past its middle, so a mere touch at
  // the edge does not count: 10 to 30 becomes 12 to 28, and 10 to 12 becomes the single position
  // 11.
  const int ws = std::min(cAlongLo + 2, band ? cx : cy);
  const int we = std::max(cAlongHi - 2, band ? cx : cy);
  int score = kFar;
  for (_zq_cc* d = L->components->first; d; d = d->next) {
    // Only components more than twice the size of this one can carry it.
    if (band ? d->height <= 2 * c->height : d->width <= 2 * c->width) continue;
    if (ZQRectIn(&cb, &d->box, ZQ_IN_BOTH)) {
      score = 0;
      break;
    }
    if (ZQRectOverlap(&d->box, &cb, band ? ZQ_OVERLAP_HORIZONTAL : ZQ_OVERLAP_VERTICAL, nullptr, nullptr,
                      nullptr) == 0) continue;
    const _zq_run_region* runs = ZQCCRunRegionGet(d, band ? 1 : 2, pool);
    if (!runs) continue;
    // Run starts and ends are image positions, but the lines of runs are counted from the
    // component's own edge, so its origin has to be added.
    const int origin = band ? d->box.top : d->box.left;
    for (int i = 0; i < runs->lineCount; ++i) {
      const _zq_run_line& rl = runs->lines[i];
      for (int k = 0; k < rl.runCount; ++k) {
        const int rs = rl.runs[k].start, re = rl.runs[k].end;
        // True when the run starts in the span, ends in it or covers it.
        if ((ws <= rs && rs < we) || (ws < re && re <= we) || (rs <= ws && we <= re))
          score = std::min(score, std::abs(origin + i - cAcross));
      }
    }
  }
  // A score of kFar means that no stroke lay over or under the component.
  if (score != kFar) return score;
  const _zq_cc* before = nullptr;
  const _zq_cc* after = nullptr;
  int bestBefore = 0, bestAfter = 0;
  for (const _zq_cc* d = L->components->first; d; d = d->next) {
    // Distances are taken between equal edges, left to left before and right to right after, so a
    // neighbour that overlaps the component can still be found.
    const int db = band ? cb.left - d->box.left : cb.top - d->box.top;
    const int da = band ? d->box.right - cb.right : d->box.bottom - cb.bottom;
    if (db > 0 && (!before || db < bestBefore)) { before = d; bestBefore = db; }
    if (da > 0 && (!after || da < bestAfter)) { after = d; bestAfter = da; }
  }
  auto twice = [&](const _zq_cc* d) {
    return band ? int(d->box.top) + d->box.bottom : int(d->box.left) + d->box.right;
  };
  int reference = 0;
  // Two doubled centres are added, hence the division by four: centres of 120 and 124 give 122.
  if (before && after) reference = (twice(before) + twice(after)) / 4;
  else if (before) reference = twice(before) / 2;
  else if (after) reference = twice(after) / 2;
  score = std::abs(reference - cAcross);
  if (band) {
    const _zq_rect& lb = L->components->box;
    _zq_rect lower = lb;
    lower.bottom = static_cast<uint16_t>(lb.bottom + (lb.bottom - lb.top) / 10);
    if (Overlaps(cb, lb) && ZQRectIn(&cb, &lower, ZQ_IN_BOTH)) score = score * 3 / 4;
  }
  return score;
}

// Used in bands with one candidate line. It can only lower the score: to 0 inside a taller
// component, otherwise to the vertical distance from the first taller one that shares columns. A
// dot at 90 to 96 over a letter at 100 to 130 gets at most 4.
int SingleCandidateScore(const BlockNode* L, const _zq_cc* c, int score) {
  const _zq_rect& lb = L->components->box;
  if (!Overlaps(c->box, lb)) return score;
  for (const _zq_cc* d = L->components->first; d; d = d->next) {
    if (d->height <= c->height) continue;
    if (ZQRectIn(&c->box, &d->box, ZQ_IN_BOTH)) return 0;
    if (ZQRectOverlap(&d->box, &c->box, ZQ_OVERLAP_HORIZONTAL, nullptr, nullptr, nullptr) &&
        ZQRectIn(&d->box, &lb, ZQ_IN_BOTH))
      return std::min({score, std::abs(int(c->box.top) - d->box.bottom),
                       std::abs(int(d->box.top) - c->box.bottom)});
  }
  return score;
}

bool Beside(const BlockNode* L, const _zq_cc* c, bool band) {
  const _zq_cc_line* cc = L->components;
  // A neighbour must be clear of the component, at most five mean sizes away along the line, and
  // must enclose its extent across the line.
  const int reach = 5 * (band ? cc->meanHeight : cc->meanWidth);
  for (const _zq_cc* d = cc->first; d; d = d->next) {
    if (d == c) continue;
    const int dLo = band ? d->box.left : d->box.top, dHi = band ? d->box.right : d->box.bottom;
    const int cLo = band ? c->box.left : c->box.top, cHi = band ? c->box.right : c->box.bottom;
    const bool apart = (dHi < cLo && cLo - dHi <= reach) || (cHi < dLo && dLo - cHi <= reach);
    const bool within = band ? (d->box.top <= c->box.top && c->box.bottom <= d->box.bottom)
                             : (d->box.left <= c->box.left && c->box.right <= d->box.right);
    if (apart && within) return true;
  }
  return false;
}

void Reattach(RegionNode* region, void* pool) {
  _zq_cc_line* strays = region->strays;
  if (!strays || !strays->first) return;
  const bool band = IsBand(region);
  const int32_t language = region->segmenter->language;
  // Large strays go first, so that smaller ones are scored against lines that already hold them.
  ZQCCLineSort(strays, ZQ_SORT_PIXELS_DESC);
  auto lo = [&](const BlockNode* l) { return band ? l->components->box.top : l->components->box.left; };
  auto hi = [&](const BlockNode* l) { return band ? l->components->box.bottom : l->components->box.right; };
  auto largest = [&](const BlockNode* l) { return int(band ? l->components->maxHeight : l->components->maxWidth); };
  auto mean = [&](const BlockNode* l) { return int(band ? l->components->meanHeight : l->components->meanWidth); };
  for (_zq_cc* c = strays->first; c;) {
    _zq_cc* next = c->next;
    BlockNode* best = nullptr;
    BlockNode* second = nullptr;
    int bestD = kFar, secondD = kFar;
    // Finds the two nearest lines. They are in reading order, so distances fall and then rise, and
    // the search ends at the first line that beats neither.
    for (BlockNode* L = region->first; L; L = L->next) {
      if (!HasComponents(L)) continue;
      const int d = Distance(L, c, band);
      if (d < bestD) {
        second = best; secondD = bestD;
        best = L; bestD = d;
      } else if (d < secondD) {
        second = L; secondD = d;
      } else {
        break;
      }
    }
    BlockNode* U = best;
    BlockNode* V = second;
    // U becomes the upper or left line whatever the reading order; the comparisons below depend on
    // that.
    if (U && V && lo(V) < lo(U)) std::swap(U, V);
    int dU = U ? Distance(U, c, band) : 0, dV = V ? Distance(V, c, band) : 0;
    // A line is out of reach when the centres are more than twice its largest component apart, 60
    // pixels for a largest one of 30. If only V is left it takes the place of U.
    if (V && dV > 2 * largest(V)) V = nullptr;
    if (U && dU > 2 * largest(U)) {
      U = V; dU = dV;
      V = nullptr;
    }
    BlockNode* chosen = nullptr;
    int chosenScore = 0, chosenRawScore = 0;
    if (U && !V) {
      const int raw = Score(U, c, band, pool);
      const int score = band ? SingleCandidateScore(U, c, raw) : raw;
      // A single candidate takes the component if its extent across the line encloses it, or if
      // twice the score is below the mean size and the distance is less than the largest
      // component.
      if (ZQRectIn(&c->box, &U->components->box, band ? ZQ_IN_VERTICAL : ZQ_IN_HORIZONTAL) ||
          (2 * score < mean(U) && dU < largest(U))) {
        chosen = U; chosenScore = score; chosenRawScore = raw;
      }
    } else if (U && V) {
      const int sU = Score(U, c, band, pool), sV = Score(V, c, band, pool);
      const int cLo = band ? c->box.top : c->box.left, cHi = band ? c->box.bottom : c->box.right;
      // For separate lines at 100 to 140 and 160 to 200: a component at 150 to 165 touches only
      // the second and goes there; one at 130 to 138 stays with the first. One at 145 to 152, in
      // the gap, goes to the smaller sum of distance and score, provided a line is near enough.
      if (hi(U) < lo(V)) {
        if (hi(U) < cLo && lo(V) <= cHi) chosen = V;
        else if (hi(U) < cHi || lo(V) <= cHi) {
          if (std::min(dU, dV) < std::min(largest(U), largest(V))) chosen = dU + sU < dV + sV ? U : V;
        } else chosen = U;
      } else if (std::min(sU, sV) < 2 * std::min(mean(U), mean(V))) {
        // Where the lines touch or overlap, position says little, so the better score decides, as
        // long as it is below twice the smaller mean.
        chosen = sU < sV ? U : V;
      }
      if (chosen) chosenScore = chosenRawScore = chosen == U ? sU : sV;
    }
    // For these two languages a component with a score above a third of the mean must also share
    // enough of the line's vertical extent, or it stays a stray.
    if (chosen && band && (language == 1 || language == 2) && chosenScore > mean(chosen) / 3 &&
        VEdgeOverlapRatio(chosen->box, c->box) < 0.3f)
      chosen = nullptr;
    // Holds back a speck of under 16 pixels that has no enclosing neighbour nearby and an
    // unreduced score of at least half the mean, 15 for a mean of 30.
    if (chosen && !(c->pixelCount < 16 && !Beside(chosen, c, band) && 2 * chosenRawScore >= mean(chosen))) {
      ZQCCRemove(strays, c, pool, 0);
      ZQCCInsert(chosen->components, c, ZQ_SORT_NONE);
    }
    c = next;
  }
}

// ---------------------------------------------------------------- pieces, small lines, gaps

void CutPieces(RegionNode* region, BlockNode* line, void* pool) {
  const bool band = IsBand(region);
  _zq_cc_line* cc = line->components;
  if (!cc || !cc->first) return;
  // Must be measured before the loop below moves the components into the pieces.
  line->strokeWidth = ZQCCLineStrokeWidth(cc, 1, pool);
  const _zq_rect lb = cc->box;
  const int length = band ? Width(lb) : Height(lb);
  if (length <= 0) return;
  // Room for one start and end pair for each column or row of the line.
  auto* segments = static_cast<uint16_t*>(ZQMemAlloc(uint32_t(length) * 2 * sizeof(uint16_t), pool));
  if (!segments) return;
  int count;
  // A region of type 5 is not cut: the whole line becomes one piece.
  if (region->segmenter->regionType == 5) {
    segments[0] = band ? lb.left : lb.top;
    segments[1] = band ? lb.right : lb.bottom;
    count = 1;
  } else {
    ZQCCLineSort(cc, ZQ_SORT_PIXELS_DESC);
    count = ZQCCLineFindCutPoint(cc, band ? 33 : 17, segments, pool);
  }
  for (int i = 0; i < count; ++i) {
    auto* piece = NewNode<LineNode>(pool);
    if (!piece) break;
    piece->segmenter = region->segmenter;
    // Unbounded across the line, so only the cut positions decide which components belong to the
    // piece.
    _zq_rect span{0, 0, 0xFFFF, 0xFFFF};
    if (band) { span.left = segments[2 * i]; span.right = segments[2 * i + 1]; }
    else { span.top = segments[2 * i]; span.bottom = segments[2 * i + 1]; }
    ZQRectInit(&piece->box);
    for (_zq_cc* c = cc->first; c;) {
      _zq_cc* next = c->next;
      // A component must lie wholly between two cuts. One that does not stays in the line's list
      // and is released with the line.
      if (ZQRectIn(&c->box, &span, band ? ZQ_IN_HORIZONTAL : ZQ_IN_VERTICAL)) {
        if (!piece->components) piece->components = ZQCCLineNew(pool, nullptr);
        if (piece->components) {
          ZQCCRemove(cc, c, pool, 0);
          ZQCCInsert(piece->components, c, ZQ_SORT_NONE);
          ZQRectMerge(&piece->box, &c->box);
        }
      }
      c = next;
    }
    if (!piece->components) {
      FreePiece(piece, pool);
      continue;
    }
    // Along the line the box takes the cut positions, while across it stays tight around the ink.
    if (band) { piece->box.left = span.left; piece->box.right = span.right; }
    else { piece->box.top = span.top; piece->box.bottom = span.bottom; }
    InsertPiece(line, piece, pool);
  }
  ZQMemFree(segments, pool);
}

void RemoveSmallLines(RegionNode* region, void* pool) {
  for (BlockNode* L = region->first; L;) {
    BlockNode* next = L->next;
    // A line without pieces counts as small too and is removed. To stay, a line needs a piece
    // longer than 10 on either side and a height of at least 11.
    bool big = false;
    for (const LineNode* p = L->first; p && !big; p = p->next)
      big = Height(p->box) > 10 || Width(p->box) > 10;
    if (!big || Height(L->box) < 11) RemoveLine(region, L, pool);
    L = next;
  }
}

void MeasureGaps(RegionNode* region, void* pool) {
  const bool band = IsBand(region);
  int widest = 0, narrowest = 0xFFFF;
  bool found = false;
  for (BlockNode* L = region->first; L; L = L->next) {
    // In a reversed order the next piece lies to the left or above, so the two are swapped to give
    // PieceGap the left or upper one first.
    const bool reversed = L->order == kOrderRightToLeft || L->order == kOrderBottomToTop;
    for (LineNode* p = L->first; p; p = p->next) {
      p->gap = 0;
      if (!p->next) continue;
      const int g = reversed ? PieceGap(p->next, p, band, pool) : PieceGap(p, p->next, band, pool);
      // The stored gap is limited to 0 to 20, but the region's widest and narrowest gaps use the
      // unlimited value. Gaps of exactly 0 do not count there.
      p->gap = std::clamp(g, 0, 20);
      if (g != 0) {
        widest = std::max(widest, g);
        narrowest = std::min(narrowest, g);
        found = true;
      }
    }
  }
  // Without a measured gap both are 0, and the threshold becomes 1.
  if (!found) narrowest = widest;
  region->widestGap = widest;
  region->narrowestGap = narrowest;
  region->gapThreshold = GapThreshold(widest, narrowest);
}

// ---------------------------------------------------------------- finding the lines

// Large characters with a blank row across all of them (磊 above 兰) are cut into an upper and
// a lower half: two lines that touch or overlap and whose left and right edges agree.
bool HalvesOfOneLine(const _zq_rect& a, const _zq_rect& b) {
  const _zq_rect& upper = a.top <= b.top ? a : b;
  const _zq_rect& lower = a.top <= b.top ? b : a;
  const int gap = int(lower.top) - int(upper.bottom);
  const int h = std::min(Height(a), Height(b));
  // For halves 45 high the side edges may differ by 15 and the gap may be 5; an overlap gives a
  // negative gap and passes. Requiring both edges to agree keeps separate text lines of different
  // length apart.
  const int slack = std::max(2, h / 3);
  return h > 0 && gap <= std::max(1, h / 8) &&
         std::abs(int(a.left) - int(b.left)) <= slack &&
         std::abs(int(a.right) - int(b.right)) <= slack;
}

void FindLines(RegionNode* region, RegionSegmenter* s) {
  void* pool = s->pool;
  const bool band = IsBand(region);
  const _zq_rect box = region->box;
  const int length = band ? Height(box) : Width(box);
  if (length <= 0 || !s->image) return;
  auto* cuts = static_cast<uint16_t*>(ZQMemAlloc(uint32_t(length) * 2 * sizeof(uint16_t), pool));
  if (!cuts) return;
  int count;
  // These types are taken as one band, so blank rows inside the region do not cut it.
  if (band && (s->regionType == 4 || s->regionType == 5)) {
    cuts[0] = box.top;
    cuts[1] = box.bottom;
    count = 1;
  } else {
    count = ZQImageFindCutPoint(s->image, &box, band ? ZQ_PROJ_ROWS : ZQ_PROJ_COLUMNS, cuts, pool,
                                1, 0, 0);
  }
  for (int i = 0; i < count; ++i) {
    // Bands of one or two pixels are too thin for text and are skipped.
    if (cuts[2 * i + 1] - cuts[2 * i] <= 2) continue;
    _zq_rect lb = box;
    if (band) { lb.top = cuts[2 * i]; lb.bottom = cuts[2 * i + 1]; }
    else { lb.left = cuts[2 * i]; lb.right = cuts[2 * i + 1]; }
    BlockNode* line = NewLine(s, lb, band ? kOrderLeftToRight : kOrderTopToBottom);
    if (!line) break;
    // If this fails the component list is null, and InsertLine releases the line.
    ExtractComponents(line, s);
    InsertLine(region, line, pool);
  }
  ZQMemFree(cuts, pool);

  switch (s->regionType) {
    case 0:
    case 1:
      NoisePass(region, pool);
      MultiLineSplit(region, pool);
      // Runs after the split, so a stray is matched with a single text line and not with a band
      // that holds several.
      Reattach(region, pool);
      break;
    case 4:
      CentreLineFilter(region, pool);
      break;
    case 6:
      NoisePass(region, pool);
      MultiLineSplit(region, pool);
      Reattach(region, pool);
      // Comes last, so that marks are back in their lines before the others are emptied. What it
      // moves to the strays is not re-attached.
      CentreLineFilter(region, pool);
      break;
    default:
      break;
  }

  // Removes lines the passes emptied and brings the boxes of the rest up to date with gained or
  // lost components. CutPieces and the merge below depend on both.
  for (BlockNode* L = region->first; L;) {
    BlockNode* next = L->next;
    if (!HasComponents(L) || EmptyBox(L->box)) RemoveLine(region, L, pool);
    else L->box = L->components->box;
    L = next;
  }

  if (s->regionType == 0) {
    for (BlockNode* L = region->first; L;) {
      BlockNode* N = L->next;
      // Merges a line with the next when their boxes nearly coincide or when they are two halves
      // of one line.
      const bool same = N && HEdgeOverlapRatio(L->box, N->box) > 0.9f &&
                        VEdgeOverlapRatio(L->box, N->box) > 0.85f;
      if (N && (same || HalvesOfOneLine(L->box, N->box))) {
        ZQCCLineMerge(L->components, N->components, ZQ_SORT_NONE, pool);
        RemoveLine(region, N, pool);
        // L stays current with its larger box, so a third part can be merged in the next round.
        L->box = L->components->box;
      } else {
        L = N;
      }
    }
  }
}

}  // namespace

// Nearly equal gaps give a threshold on one side of them: 2 and 1 give 3, above both, while 8 and
// 7 give 6, below both. Otherwise it is the rounded-up middle, at most 4: 5 and 1 give 3, but 12
// and 2 give 4 instead of 7.
int32_t GapThreshold(int32_t widest, int32_t narrowest) {
  if (widest - narrowest < 3) return narrowest < 3 ? widest + 1 : narrowest - 1;
  return std::min((widest + 1 + narrowest) / 2, 4);
}

// Measures between the ink of the first component of each piece, on the rows or columns both
// occupy. The boxes alone would understate the gap where slanted or overhanging shapes reach over
// each other.
int32_t PieceGap(const LineNode* a, const LineNode* b, bool band, void* pool) {
  _zq_cc* ca = a->components ? a->components->first : nullptr;
  _zq_cc* cb = b->components ? b->components->first : nullptr;
  int A, B, D;
  const int aLo = band ? a->box.left : a->box.top, aHi = band ? a->box.right : a->box.bottom;
  const int bLo = band ? b->box.left : b->box.top, bHi = band ? b->box.right : b->box.bottom;
  int from = 0, to = 0;
  if (ca && cb) {
    from = band ? std::max(ca->box.top, cb->box.top) : std::max(ca->box.left, cb->box.left);
    to = band ? std::min(ca->box.bottom, cb->box.bottom) : std::min(ca->box.right, cb->box.right);
  }
  const _zq_run_region* ra = from < to ? ZQCCRunRegionGet(ca, band ? 1 : 2, pool) : nullptr;
  const _zq_run_region* rb = from < to ? ZQCCRunRegionGet(cb, band ? 1 : 2, pool) : nullptr;
  // Without shared rows or run data only the distance between the boxes is left.
  if (!ra || !rb) {
    A = aHi;
    B = bLo;
    D = B - A;
  } else {
    // A collects the farthest end of the first piece, B the nearest start of the second, and D the
    // smallest distance on any row where both have ink.
    A = 0;
    B = 0xFFFF;
    D = 0xFFFF;
    const int originA = band ? ca->box.top : ca->box.left;
    const int originB = band ? cb->box.top : cb->box.left;
    for (int p = from; p < to; ++p) {
      const int ia = p - originA, ib = p - originB;
      const bool hasA = ia < ra->lineCount && ra->lines[ia].runCount;
      const bool hasB = ib < rb->lineCount && rb->lines[ib].runCount;
      int lastEnd = 0, firstStart = 0;
      if (hasA) {
        lastEnd = ra->lines[ia].runs[ra->lines[ia].runCount - 1].end;
        A = std::max(A, lastEnd);
      }
      if (hasB) {
        firstStart = rb->lines[ib].runs[0].start;
        B = std::min(B, firstStart);
      }
      if (hasA && hasB) D = std::min(D, firstStart - lastEnd);
    }
    if (band) {
      bool changed = false;
      // If the shared rows reach only the near half of a piece, they miss its real edge, so the
      // box edge is used: for a box from 10 to 50 and an A of 28, A becomes 50. B is treated
      // alike.
      if (2 * A <= aLo + aHi) { A = aHi; changed = true; }
      if (bLo + bHi <= 2 * B) { B = bLo; changed = true; }
      if (changed) D = B - A;
    }
  }
  // A positive difference means a straight blank strip separates the pieces. Otherwise the
  // distance row by row counts: with A at 52 and B at 50 it can still be 3.
  return B - A > 0 ? B - A : D;
}

bool KeepComponent(const _zq_cc* c, int32_t tH, int32_t tW, bool band, int32_t language) {
  const int h = c->height, w = c->width, p = c->pixelCount;
  // For these languages size alone decides. In a band the full typical height is needed but only
  // two thirds of the typical width, 20 for a width of 30.
  if ((language >= 1 && language <= 4) || language == 8) {
    if (h >= tH && w >= tW) return true;
    return band ? (h >= tH && 3 * w >= 2 * tW) : (3 * h >= 2 * tH && w >= tW);
  }
  // Along the reading direction the roles of height and width swap in a column.
  const int across = band ? h : w, along = band ? w : h, t = band ? tH : tW;
  // Below half the typical size nothing is kept. Above that, 200 pixels are always enough and 50
  // never are; the tests that follow settle the range between.
  if (2 * across < t) return false;
  if (p > 199) return true;
  if (p < 51) return false;
  // A shape over three times longer across the line than along it must exceed the typical size.
  if (3 * along < across) return across > t;
  // Four fifths of the typical size are enough: 24 for a typical 30.
  if (4 * t <= 5 * across) return true;
  if (p > 100 && 2 * across > t) return true;
  // Saves long flat strokes of few pixels, which must extend more than 50 along the line.
  return 2 * across > t && along > 50;
}

bool LooksLikeNoise(const _zq_cc_line* cc, bool band) {
  int m = 0, k = 0, count = 0;
  for (const _zq_cc* c = cc->first; c; c = c->next) {
    const int size = std::max(c->height, c->width);
    m = std::max(m, size);
    if (size > 5) ++k;
    ++count;
  }
  // Also true for an empty list, whose largest side is 0.
  if (m < 6) return true;
  // With no side reaching 10, about a fifth of the components must exceed 5: of 20, at least five.
  if (m < 10 && k < count / 5 + 1) return true;
  // In a band with nothing larger than 14, one component over 5 is expected for every 140 columns,
  // so a band 700 wide needs five.
  return band && m <= 14 && k < Width(cc->box) / 140;
}

}  // namespace rowsplit

using namespace rowsplit;

ROWSPLIT_API RegionSegmenter* RegionSegmentStart(void* pool) {
  auto* s = NewNode<RegionSegmenter>(pool);
  // The tree is still null, so the first RegionSegment has nothing to release.
  if (s) s->pool = pool;
  return s;
}

ROWSPLIT_API RegionNode* RegionSegment(RegionSegmenter* s) {
  if (!s) return nullptr;
  void* pool = s->pool;
  FreeRegion(s->tree, pool);
  // Cleared before the new allocation, so that a failure there leaves no pointer to the freed
  // tree.
  s->tree = nullptr;
  auto* region = NewNode<RegionNode>(pool);
  if (!region) return nullptr;
  region->box = s->box;
  region->flags = s->regionType == 1 ? kRegionVertical : kRegionHorizontal;
  region->segmenter = s;
  // Stored before the passes run, so the next call or RegionSegmentEnd releases whatever they
  // build.
  s->tree = region;
  FindLines(region, s);
  for (BlockNode* L = region->first; L; L = L->next) CutPieces(region, L, pool);
  // Needs the pieces made just before, and runs before the gaps are measured so that removed lines
  // do not affect the threshold.
  RemoveSmallLines(region, pool);
  MeasureGaps(region, pool);
  return region;
}

ROWSPLIT_API void RegionSegmentEnd(RegionSegmenter** segmenter) {
  if (!segmenter || !*segmenter) return;
  RegionSegmenter* s = *segmenter;
  // The tree goes first, since the pool it belongs to is read from the segmenter.
  FreeRegion(s->tree, s->pool);
  ZQMemFree(s, s->pool);
  *segmenter = nullptr;
}
