/*
 * Joins two overlapping scans, side by side or one above the other. Stitch prepares the forms
 * needed for searching; FindMatch looks for a textured window of the second scan inside the first
 * and records it in match_, ChooseSeam picks the row or column where one scan gives way to the
 * other and keeps it in seam_, and Compose writes the merged page into source_. The order matters,
 * because match_ and seam_ carry results from step to step. The offsets dx and dy turn a position
 * in the second scan into one in the first.
 */
#include "imagelib/stitcher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagecodec/ops.h"
#include "imagelib/image_algorithms.h"
#include "plat/reporter.h"

using imagecodec::InkAt;

namespace {

constexpr int kLong = 400, kShort = 100, kSamples = 1200, kStopAt = 17, kAttempts = 200;

// Ink pixels of columns [x0, x1) of a 1-bit row.
int InkOfRow(const CImageCore& im, int y, int x0, int x1) {
  int ink = 0, paper = 0;
  imagecodec::CountInk(im, ink, paper, x0, y, x1, y + 1);
  return ink;
}

}  // namespace

bool CImageStitcher::FindMatch(const CImageCore& a, const CImageCore& b, bool vertical) {
  match_ = Match{};
  const int X = vertical ? a.height : a.width;
  // The window is expected 60 to 90 percent of the first scan's length further along than it lies
  // in the second. With X = 2000, P is 1200 and Q is 1800.
  const int P = static_cast<int>(0.6 * X), Q = static_cast<int>(0.9 * X);
  // The window must fit in the second scan wherever it is drawn, and the search range must be
  // non-empty with the window inside the first scan.
  const int winW = vertical ? kLong : kShort, winH = vertical ? kShort : kLong;
  // Three times 400 plus one: the window and 400 pixels kept free on either side of it, as wide as
  // the search across the stitch.
  const int spanAcross = (vertical ? b.width : b.height) - 1201;  // draws across the stitch
  // The 111 covers the 10 added to the draw and the 101 kept free at the far edge. With X = 2000
  // this is 89, so a draw of up to 32767 starts the window at 99 at most, and 99 + 1800 = 1899 is
  // just 2000 - 101.
  const int spanAlong = X - Q - 111;                              // draws along it
  if (spanAcross < 0 || spanAlong < 0) return false;
  if (vertical ? (10 + spanAlong + winH > b.height) : (10 + spanAlong + winW > b.width)) return false;

  int t = 0, r = 0, attempt = 0;
  for (; attempt < kAttempts; ++attempt) {
    if (vertical) {
      t = static_cast<int>(static_cast<long long>(random_.Next()) * spanAcross / 32767) + 400;
      if (t + kLong >= b.width) t = b.width - kLong - 1;
      r = static_cast<int>(static_cast<long long>(random_.Next()) * spanAlong / 32767) + 10;
    } else {
      t = static_cast<int>(static_cast<long long>(random_.Next()) * spanAlong / 32767) + 10;
      r = static_cast<int>(static_cast<long long>(random_.Next()) * spanAcross / 32767) + 400;
      if (r + kLong >= b.height) r = b.height - kLong - 1;
    }
    // Texture: edge pixels on both sides of the ink boundary, neither too few nor too many,
    // and about as many of one as of the other.
    int k = 0, e1 = 0, e2 = 0;
    auto at = [&](int x, int y) { return b.Row(y)[x]; };
    for (int y = r; y < r + winH; ++y)
      for (int x = t; x < t + winW; ++x) {
        const bool dark = at(x, y) == 0;
        k += dark;
        bool edge = false;
        if (x > 0 && (at(x - 1, y) == 0) != dark) edge = true;
        if (x + 1 < b.width && (at(x + 1, y) == 0) != dark) edge = true;
        if (y > 0 && (at(x, y - 1) == 0) != dark) edge = true;
        if (y + 1 < b.height && (at(x, y + 1) == 0) != dark) edge = true;
        if (edge) ++(dark ? e1 : e2);
      }
    const int S = winW * winH;
    // S is 40000, so 2000 to 8000 edge pixels are wanted on the dark side and on the light side.
    // With less than half the window dark, e1 = 3000 and e2 = 3200 pass, since 200 < 320.
    const bool accepted = e1 >= S / 20 && e1 <= S / 5 && e2 >= S / 20 && e2 <= S / 5 &&
                          (k < S / 2 ? std::abs(e1 - e2) < e2 / 10 : std::abs(e1 - e2) < e1 / 10);
    if (accepted) break;
  }
  if (attempt == kAttempts) {
    plat::ShowMessage(L"Error!");
    return false;
  }

  // Candidate corners in the first scan, the whole window inside it.
  int xFrom, xTo, yFrom, yTo;  // inclusive
  if (vertical) {
    xFrom = std::max(t - 400, 0);
    xTo = std::min(t + 400, a.width - winW) - 1;
    yFrom = r + P;
    yTo = std::min(r + Q, a.height - 101) - 1;
  } else {
    xFrom = t + P;
    xTo = std::min(t + Q, a.width - 101) - 1;
    yFrom = std::max(r - 400, 0);
    yTo = std::min(r + 400, a.height - 401) - 1;
  }
  // Samples reach up to winW - 1 and winH - 1 from the corner, so a corner beyond these limits
  // would read outside the first scan.
  xTo = std::min(xTo, a.width - winW);
  yTo = std::min(yTo, a.height - winH);
  if (xFrom > xTo || yFrom > yTo) return false;

  std::vector<int> ox(kSamples), oy(kSamples);
  for (int s = 0; s < kSamples; ++s) {
    ox[static_cast<size_t>(s)] = random_.Next() % winW;
    oy[static_cast<size_t>(s)] = random_.Next() % winH;
  }
  // Samples as byte offsets from a candidate corner, with the template's values.
  std::vector<ptrdiff_t> offset(kSamples);
  std::vector<uint8_t> probe(kSamples);
  for (int s = 0; s < kSamples; ++s) {
    const size_t k = static_cast<size_t>(s);
    offset[k] = static_cast<ptrdiff_t>(oy[k]) * a.stride + ox[k];
    probe[k] = b.Row(r + oy[k])[t + ox[k]];
  }
  int best = -1, bestX = xFrom, bestY = yFrom;
  for (int y = yFrom; y <= yTo && best < kSamples; ++y) {
    const uint8_t* corner = a.Row(y);
    for (int x = xFrom; x <= xTo; ++x) {
      const uint8_t* at = corner + x;
      int differ = 0, s = 0;
      for (; s < kSamples; ++s) {
        // The score is how many samples were passed before the 17th mismatch. A candidate that
        // meets it at s = 300 scores 300; one with 16 mismatches or fewer reaches 1200 and ends
        // the search.
        if (at[offset[static_cast<size_t>(s)]] != probe[static_cast<size_t>(s)] && ++differ == kStopAt) break;
      }
      if (s > best) {
        best = s;
        bestX = x;
        bestY = y;
        if (best == kSamples) break;  // nothing later can score higher
      }
    }
  }
  match_.bestX = bestX;
  match_.bestY = bestY;
  match_.templateX = t;
  match_.templateY = r;
  for (int y = 0; y < winH; ++y)
    for (int x = 0; x < winW; ++x) match_.mismatches += a.Row(bestY + y)[bestX + x] != b.Row(r + y)[t + x];
  std::fprintf(stderr, "SSDA nMaxDot:%d\n", best);
  return true;
}

// Leaves seam_ in the second scan's coordinates, or -1 with a false answer when the rows or
// columns tried hold no ink, since a score must exceed 0.
bool CImageStitcher::ChooseSeam(const CImageCore& a, const CImageCore& b, bool vertical) {
  const int dx = OffsetX(), dy = OffsetY();
  int best = 0;
  seam_ = -1;
  if (vertical) {
    // Columns where the rows of both scans overlap, in each scan's own coordinates.
    const int bx0 = std::max(0, -dx), bx1 = std::min(b.width, a.width - dx);
    if (bx0 >= bx1) return false;
    const int last = std::min(a.height - dy - 8, b.height);
    for (int i = std::max(8, -dy); i < last; ++i) {
      const int score = InkOfRow(b, i, bx0, bx1) + InkOfRow(a, i + dy, bx0 + dx, bx1 + dx);
      if (score > best) {
        best = score;
        seam_ = i;
      }
    }
  } else {
    const int y0 = std::max(0, dy), y1 = std::min(a.height, dy + b.height);  // in the first scan
    const int overlapEnd = std::min(b.width, a.width - dx);                 // B columns over A
    if (y0 >= y1 || overlapEnd <= 0) return false;
    // Strips of 4 columns, judged by the second scan's ink alone. With overlapEnd = 100 the limit
    // is 96, so the last strip starts at 92.
    for (int x = 8; x + 4 <= 8 * ((overlapEnd - 1) / 8); x += 4) {
      int ink = 0, paper = 0;
      imagecodec::CountInk(b, ink, paper, x, y0 - dy, x + 4, y1 - dy);
      if (ink > best) {
        best = ink;
        seam_ = x;
      }
    }
  }
  return seam_ >= 0;
}

void CImageStitcher::Compose(const CImageCore& a, const CImageCore& b, bool vertical) {
  const int dx = OffsetX(), dy = OffsetY();
  // Shifts both scans so that neither starts at a negative position: dx = -30 gives ax = 30 and bx
  // = 0, dx = 50 gives ax = 0 and bx = 50.
  const int ax = std::max(-dx, 0), ay = std::max(-dy, 0), bx = ax + dx, by = ay + dy;
  const int W = std::max(ax + a.width, bx + b.width), H = std::max(ay + a.height, by + b.height);
  const int bpp = a.bitsPerPixel;
  CImageCore& out = *source_;
  out.Create(W, H, bpp, 300);
  if (out.IsEmpty()) return;
  // Copies columns [x0, x1) of a source row to output columns from x0 + shift.
  auto copy = [&](const CImageCore& src, int sy, int x0, int x1, int oy, int shift) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, src.width);
    if (x0 >= x1) return;
    const uint8_t* s = src.Row(sy);
    uint8_t* d = out.Row(oy);
    if (bpp == 1) {
      for (int x = x0; x < x1; ++x) {
        // Bits are both set and cleared, so a later copy replaces an earlier one. Output column 13
        // is byte 1, mask 0x04.
        const uint8_t mask = static_cast<uint8_t>(0x80 >> ((x + shift) & 7));
        uint8_t& byte = d[(x + shift) >> 3];
        byte = InkAt(s, x) ? (byte | mask) : (byte & static_cast<uint8_t>(~mask));
      }
    } else {
      const int n = bpp / 8;
      std::memcpy(d + static_cast<size_t>(x0 + shift) * n, s + static_cast<size_t>(x0) * n, static_cast<size_t>(x1 - x0) * n);
    }
  };
  if (bpp != 1) {
    for (int y = 0; y < H; ++y) std::memset(out.Row(y), 0xFF, static_cast<size_t>(out.stride));
  }
  // The first scan up to the seam, the second beyond it; where the scan chosen has nothing,
  // the other one shows.
  for (int y = 0; y < H; ++y) {
    const bool inA = y >= ay && y < ay + a.height, inB = y >= by && y < by + b.height;
    if (vertical) {
      const bool fromA = inA && (!inB || y - by <= seam_);
      // The scan that loses this row is copied first and the chosen one over it, so the loser
      // still shows in columns the chosen one does not reach. Swapping the copies would reverse
      // the choice.
      if (fromA && inB) copy(b, y - by, 0, b.width, y, bx);
      if (!fromA && inA) copy(a, y - ay, 0, a.width, y, ax);
      if (fromA) copy(a, y - ay, 0, a.width, y, ax);
      else if (inB) copy(b, y - by, 0, b.width, y, bx);
    } else {
      if (inA) copy(a, y - ay, 0, a.width, y, ax);
      if (inB) copy(b, y - by, inA ? seam_ + 1 : 0, b.width, y, bx);
      // With dx = -30, columns 0 to 29 of the second scan lie left of the first and are filled
      // here, unless the copy above already took them. With dx >= 0 the range is empty.
      if (inA && inB) copy(b, y - by, 0, std::min(seam_ + 1, ax - bx), y, bx);  // left of the first
    }
  }
}

// Answers 0 for null or empty scans, unequal depths, depths other than 1, 8 and 24, and when no
// match or seam is found; in those cases source_ is left as it was.
int CImageStitcher::Stitch(CImageCore* first, CImageCore* second, int direction) {
  if (!first || !second || first->IsEmpty() || second->IsEmpty()) return 0;
  const int bpp = first->bitsPerPixel;
  if (bpp != second->bitsPerPixel || (bpp != 1 && bpp != 8 && bpp != 24)) return 0;
  const bool vertical = direction != 0;
  CImageCore workA, workB;
  if (bpp == 1) {
    CBitonalToGrey(first).Run(&workA);
    CBitonalToGrey(second).Run(&workB);
    if (!FindMatch(workA, workB, vertical)) return 0;
    if (!ChooseSeam(*first, *second, vertical)) return 0;
  } else if (bpp == 24) {
    CImageCore greyA, greyB, bitsA, bitsB;
    first->ConvertToGrey(&greyA, 0);
    second->ConvertToGrey(&greyB, 0);
    greyA.Binarise(&bitsA, 6);
    greyB.Binarise(&bitsB, 6);
    CBitonalToGrey(&bitsA).Run(&workA);
    CBitonalToGrey(&bitsB).Run(&workB);
    if (!FindMatch(workA, workB, vertical)) return 0;
    if (!ChooseSeam(bitsA, bitsB, vertical)) return 0;
  } else {
    first->Binarise(&workA, 6);
    second->Binarise(&workB, 6);
    if (!FindMatch(*first, *second, vertical)) return 0;
    if (!ChooseSeam(workA, workB, vertical)) return 0;
  }
  Compose(*first, *second, vertical);
  return source_->IsEmpty() ? 0 : 1;
}
