/*
 * Clears ink along the edges of a 1-bit page in place, or copies the page inside a nearly ink-free
 * ring to another image. CleanBorders drives the in-place route. For each side it collects the
 * inner ends of ink runs near the edge as votes for a line, clears what lies outside the winning
 * line and keeps its end positions in lines_. Components are then judged by their distance from
 * those lines, and last the margins are cleared where bands or byte columns are unusually dense or
 * empty. Each step reads the image as the one before left it. Sides are numbered 0 top, 1 right, 2
 * bottom, 3 left.
 */
#include "imagelib/border_removal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bit_runs.h"
#include "imagecodec/ops.h"
#include "imagelib/components.h"
#include "imagelib/page_cleanup.h"

using imagecodec::InkAt;
using imagelib_detail::PaintSpan;

// ---- line votes ----------------------------------------------------------------------------

void CHoughAccumulator::Setup(int angles, int bins, double maxDistance, double smallest, double largest) {
  angles_ = std::max(angles, 1);
  smallest_ = smallest;
  // Dividing by angles_ - 1 puts the first angle on smallest and the last on largest. With 800
  // angles over 60 degrees a step is about 0.075 degrees.
  step_ = angles_ > 1 ? (largest - smallest) / (angles_ - 1) : 0.0;
  if (bins > 0) {
    bins_ = bins;
    // The bins cover distances from -maxDistance to maxDistance: for 3000 and 1200 bins each is 5
    // pixels wide. Without a bin count, each bin is one pixel wide and there are 6000.
    binSize_ = 2 * maxDistance / bins;
  } else {
    binSize_ = 1.0;
    bins_ = static_cast<int>(2 * maxDistance);
  }
  // Keeps a zero distance from giving an empty table, or a bin size of 0 that Vote would divide
  // by.
  if (bins_ < 1 || !(binSize_ > 0)) {
    bins_ = 1;
    binSize_ = 1.0;
  }
  cos_.resize(static_cast<size_t>(angles_));
  sin_.resize(static_cast<size_t>(angles_));
  for (int i = 0; i < angles_; ++i) {
    const double theta = smallest_ + i * step_;
    cos_[static_cast<size_t>(i)] = std::cos(theta);
    sin_[static_cast<size_t>(i)] = std::sin(theta);
  }
  votes_.assign(static_cast<size_t>(bins_) * static_cast<size_t>(angles_), 0);
}

void CHoughAccumulator::Vote(int x, int y) {
  for (int i = 0; i < angles_; ++i) {
    const double rho = y * sin_[static_cast<size_t>(i)] + x * cos_[static_cast<size_t>(i)];
    // Distance 0 falls in the middle bin, and the cast rounds towards zero. With 1200 bins of 5
    // pixels, a rho of -7 goes to bin 599, while 4 and -4 both go to bin 600.
    const long long bin = bins_ / 2 + static_cast<long long>(rho / binSize_);
    if (bin < 0 || bin >= bins_) continue;
    ++votes_[static_cast<size_t>(bin) * static_cast<size_t>(angles_) + static_cast<size_t>(i)];
  }
}

int CHoughAccumulator::FindPeak(double* angle, double* distance) const {
  uint32_t best = 0;
  size_t at = 0;
  // The comparison is >=, so among equal counts the last cell wins, which is the one with the
  // larger distance and then the larger angle. With no votes cast, the last cell is reported with
  // a count of 0.
  for (size_t k = 0; k < votes_.size(); ++k)
    if (votes_[k] >= best) {
      best = votes_[k];
      at = k;
    }
  if (votes_.empty()) return 0;
  const int bin = static_cast<int>(at / static_cast<size_t>(angles_)), i = static_cast<int>(at % static_cast<size_t>(angles_));
  if (angle) *angle = smallest_ + i * step_;
  if (distance) *distance = (bin - bins_ / 2) * binSize_;
  return static_cast<int>(best);
}

// ---- border removal ------------------------------------------------------------------------

CBorderRemoval::CBorderRemoval(CImageCore* source) : CImageAlgorithm(source) {
  const int w = source->width, h = source->height;
  // Each pair holds the line's position at its two ends: y at the left and right for sides 0 and
  // 2, x at the top and bottom for sides 1 and 3. Starting on the image edge gives NearBorder a
  // usable line for a side where none is found.
  lines_[0][0] = lines_[0][1] = 0;
  lines_[1][0] = lines_[1][1] = w - 1;
  lines_[2][0] = lines_[2][1] = h - 1;
  lines_[3][0] = lines_[3][1] = 0;
}

bool CBorderRemoval::Usable() const { return !source_->IsEmpty() && source_->bitsPerPixel == 1; }

int CBorderRemoval::CutFrame(CImageCore* target) {
  // The source cannot be its own target, because Create runs before the source pixels are read.
  if (!Usable() || !target || target == source_) return 0;
  const CImageCore& src = *source_;
  const int W = src.width, H = src.height;
  if (!target->Create(W, H, 1, src.dpiX)) return 0;
  const int d = static_cast<int>(std::sqrt(static_cast<double>(W) * W + static_cast<double>(H) * H));
  auto ink = [&](int l, int t, int r, int b) {
    int black = 0, white = 0;
    imagecodec::CountInk(src, black, white, l, t, r, b);
    return black;
  };
  // Tries rings ever further in, keeping the page's proportions, up to about a twentieth of each
  // dimension. For 3000 x 4000, d is 5000, so k stays below 250, and k = 100 insets the ring by 60
  // columns and 80 rows.
  for (int k = 0; d > 0 && k < d / 20; ++k) {
    const int hx = static_cast<int>(static_cast<long long>(k) * W / d);
    const int vy = static_cast<int>(static_cast<long long>(k) * H / d);
    const int across = W - 2 * hx - 1, down = H - 2 * vy - 1;
    if (across <= 0 || down <= 0) break;
    const long long count = ink(hx, vy, W - hx - 1, vy + 1) + ink(hx, H - vy - 1, W - hx - 1, H - vy) +
                            ink(hx, vy, hx + 1, H - vy - 1) + ink(W - hx - 1, vy, W - hx, H - vy - 1);
    // The ring passes when under 0.1 percent of it is ink. In the 3000 x 4000 example at k = 100
    // the length is 2 * (2879 + 3839) = 13436, so 13 ink pixels pass and 14 do not.
    if (static_cast<double>(count) / (2.0 * (across + down)) < 0.001) {
      // Everything inside the ring and the ring itself.
      for (int y = vy; y < H - vy; ++y) {
        const uint8_t* s = src.Row(y);
        uint8_t* out = target->Row(y);
        // Only ink is written, so the area outside the ring stays as Create made it.
        for (int x = hx; x < W - hx; ++x)
          if (InkAt(s, x)) imagecodec::SetInk(out, x);
      }
      return 1;
    }
  }
  // No ring was clear enough, so the page is copied whole.
  std::memcpy(target->pixels.data(), src.pixels.data(), std::min(target->pixels.size(), src.pixels.size()));
  return 1;
}

int CBorderRemoval::CleanBorders() {
  if (!Usable()) return 0;
  // A page that passes the blank test skips all the steps below and still counts as done.
  if (CBlankPageTest(source_).Test(300, 300, 70)) return 1;
  for (int side = 0; side < 4; ++side) FindBorderLine(side);
  RemoveBorderComponents();
  ClearMargins();
  return 1;
}

void CBorderRemoval::FindBorderLine(int side) {
  if (!Usable()) return;
  const CImageCore& im = *source_;
  const int W = im.width, H = im.height;
  const double D = std::sqrt(static_cast<double>(W) * W + static_cast<double>(H) * H);
  const bool horizontal = side == 0 || side == 2;
  CHoughAccumulator hough;
  // The angles belong to the line's normal: 60 to 120 degrees for top and bottom, -60 to 60 for
  // the sides. So the sine or cosine divided by further down never drops below about 0.5.
  if (horizontal)
    hough.Setup(800, 1200, D, 1.0471975511666667, 2.0943951023333334);
  else
    hough.Setup(800, side == 1 ? 0 : 1200, D, -1.0471975511666667, 1.0471975511666667);
  auto ink = [&](int x, int y) { return InkAt(im.Row(y), x); };

  if (side == 0) {
    for (int x = W / 16; x < W * 15 / 16; ++x) {
      // Uses four columns, then skips four, which halves the work.
      if (x & 4) continue;
      int y = 0;
      while (true) {
        while (y < H / 5 && !ink(x, y)) ++y;
        if (y >= H / 5 || y > H / 10) break;
        const int start = y;
        while (y < H / 5 && ink(x, y)) ++y;
        if (y - 1 > H / 10) break;
        // A run votes with its last row, the edge facing the page, if it is longer than 10 pixels
        // or touches the image edge. Rows 0 to 5 vote at 5 and rows 40 to 60 vote at 60, while a
        // run of rows 100 to 106 is passed over and the scan goes on. A run ending below H / 10
        // stops the column without a vote.
        if (y - start > 10 || start == 0) hough.Vote(x, y - 1);
      }
    }
  } else if (side == 2) {
    for (int x = W / 16; x < W * 15 / 16; ++x) {
      if (x & 4) continue;
      int y = H - 1;
      while (true) {
        while (y >= 0 && !ink(x, y)) --y;
        if (y < 0 || y < H * 9 / 10) break;
        const int start = y;
        while (y >= 0 && ink(x, y)) --y;
        if (y + 1 < H * 9 / 10) break;
        // The mirror of the top: the scan goes upwards, so the edge facing the page is the run's
        // topmost row, y + 1.
        if (start - y > 10 || start == H - 1) hough.Vote(x, y + 1);
      }
    }
  } else if (side == 1) {
    for (int y = H / 10; y < H * 9 / 10; y += 8) {
      int x = W - 1;
      while (true) {
        while (x >= 0 && !ink(x, y)) --x;
        if (x < 0 || x < W * 9 / 10) break;
        const int start = x;
        while (x >= 0 && ink(x, y)) --x;
        if (x + 1 < W * 9 / 10) break;
        if (start - x > 10 || start == W - 1) hough.Vote(x + 1, y);
      }
    }
  } else {
    for (int y = H / 10; y < H * 9 / 10; y += 8) {
      int x = 0;
      while (true) {
        while (x < W / 10 && !ink(x, y)) ++x;
        if (x >= W / 10) break;
        const int start = x;
        while (x < W / 10 && ink(x, y)) ++x;
        if (x - 1 > W / 10) break;
        if (x - start > 10 || start == 0) hough.Vote(x - 1, y);
      }
    }
  }
  double theta = 0, rho = 0;
  const int votes = hough.FindPeak(&theta, &rho);
  // With too few votes the side keeps the line it had and nothing is cleared.
  if (votes < (horizontal ? 300 : 120)) return;
  // Moves the line into the page, by 10 pixels at the top and left and by 5 at the bottom and
  // right, where inward means a smaller rho.
  rho += (side == 0 || side == 3) ? 10 : -5;
  const double c = std::cos(theta), s = std::sin(theta);
  int a, b;
  if (horizontal) {
    // Solves x * c + y * s = rho for y at the first and last column; the branch below solves it
    // for x at the first and last row. A level line with rho 50 gives 50 at both ends.
    a = static_cast<int>(rho / s);
    b = static_cast<int>((rho - (W - 1) * c) / s);
  } else {
    a = static_cast<int>(rho / c);
    b = static_cast<int>((rho - (H - 1) * s) / c);
  }
  lines_[side][0] = a;
  lines_[side][1] = b;
  ClearOutside(side, a, b);
}

void CBorderRemoval::ClearOutside(int side, int a, int b) {
  if (!Usable()) return;
  CImageCore& im = *source_;
  const long long W = im.width, H = im.height;
  auto clearRow = [&](long long y, long long x0, long long x1) {
    if (y < 0 || y >= H) return;
    // Clamping here lets the callers pass line positions that lie beyond the image.
    x0 = std::clamp(x0, 0LL, W);
    x1 = std::clamp(x1, 0LL, W);
    PaintSpan(im.Row(static_cast<int>(y)), static_cast<int>(x0), static_cast<int>(x1), false);
  };
  const long long lo = std::min(a, b), hi = std::max(a, b);
  if (side == 0 || side == 2) {
    if (side == 0)
      for (long long y = 0; y < std::min(lo, H); ++y) clearRow(y, 0, W);
    else
      for (long long y = std::max(hi, 0LL); y < H; ++y) clearRow(y, 0, W);
    if (a == b) return;
    for (long long y = std::max(lo, 0LL); y < std::min(hi, H); ++y) {
      // Where the line crosses the row; the side away from the page is cleared.
      const long long x = a < b ? (y - a) * W / (b - a) : (a - y) * W / (a - b);
      const bool clearRight = (side == 0) == (a < b);
      if (clearRight)
        clearRow(y, x, W);
      else
        clearRow(y, 0, x);
    }
    return;
  }
  // A row in which the line falls outside the image is left as it is.
  for (long long y = 0; y < H; ++y) {
    if (side == 1) {
      const long long x = a + y * (b - a) / H;
      if (x >= 0 && x < W) clearRow(y, x, W);
    } else {
      const long long x = a + (H > 1 ? y * (b - a) / (H - 1) : 0);
      if (x >= 0 && x < W) clearRow(y, 0, x);
    }
  }
}

// Measures from the line to the far edge of the box, the one facing the page, so a component that
// merely starts at the border and reaches deep into the page does not count as near. For a level
// top line at 0 and e = 75, a box with bottom 60 is near and one with bottom 200 is not.
bool CBorderRemoval::NearBorder(int l, int t, int r, int b, int side, int e) const {
  const long long p = lines_[side][0], q = lines_[side][1];
  const long long W = std::max(source_->width, 1), H = std::max(source_->height, 1);
  switch (side) {
    case 0: return b - (q - p) * (q < p ? l : r) / W - p < e;
    case 1: return (q - p) * (q < p ? t : b) / H + p - l < e;
    case 2: return (q - p) * (q < p ? r : l) / W + p - t < e;
    default: return r - (q - p) * (q < p ? b : t) / H - p < e;
  }
}

void CBorderRemoval::RemoveBorderComponents() {
  if (!Usable()) return;
  const int W = source_->width, H = source_->height;
  CComponentFinder finder(source_);
  finder.Label();
  // Erasing changes pixels only and leaves the records in place, so the indices hold throughout
  // the loop.
  for (int i = 0; i < finder.Count(); ++i) {
    const ComponentRecord& c = finder.Records()[static_cast<size_t>(i)];
    auto near = [&](int dv, int dh) {
      return NearBorder(c.left, c.top, c.right, c.bottom, 0, dv) || NearBorder(c.left, c.top, c.right, c.bottom, 2, dv) ||
             NearBorder(c.left, c.top, c.right, c.bottom, 1, dh) || NearBorder(c.left, c.top, c.right, c.bottom, 3, dh);
    };
    bool erase = near(H / 40, W / 40);
    // Specks under 50 pixels are given twice the reach: on a 2000 x 3000 page 100 columns and 150
    // rows instead of 50 and 75. Larger components go as well when their box spans nearly the
    // whole image, as a frame does.
    if (!erase && c.pixelCount < 50) erase = near(H / 20, W / 20);
    if (!erase && c.pixelCount >= 50) erase = c.right - c.left > W - 50 && c.bottom - c.top > H - 50;
    if (erase) finder.EraseComponent(i);
  }
  finder.Clear();
}

void CBorderRemoval::ClearMargins() {
  if (!Usable()) return;
  CImageCore& im = *source_;
  const int H = im.height, S = im.stride;
  const int o = H / 30;
  auto bytesInk = [&](int y, int b0, int b1) {
    if (y < 0 || y >= H) return 0;
    const uint8_t* row = im.Row(y);
    int n = 0;
    for (int k = b0; k < b1; ++k) n += std::popcount(row[k]);
    return n;
  };
  // A column here is one byte, eight pixels wide; the top and bottom H / 30 rows are left out of
  // its count.
  auto columnInk = [&](int col) {
    int n = 0;
    for (int y = o; y < H - o; ++y) n += std::popcount(im.Row(y)[col]);
    return n;
  };
  auto clearRows = [&](int y0, int y1, int b0, int b1) {  // rows y0 .. y1 inclusive
    for (int y = std::max(y0, 0); y <= std::min(y1, H - 1); ++y)
      if (b1 > b0) std::memset(im.Row(y) + b0, 0, static_cast<size_t>(b1 - b0));
  };
  int m = columnInk(std::min(S / 4, S - 1)), M = m;
  // Both limits mean half ink. With S = 300, half is 150: a band of four rows holds 4800 pixels
  // and T is 2400, a single row holds 1200 and rowLimit is 600.
  const int u = H / 20, half = S / 2, T = half * 16, rowLimit = half * 4;
  auto band = [&](int y0, int b0, int b1) {
    int n = 0;
    for (int y = y0; y < y0 + 4; ++y) n += bytesInk(y, b0, b1);
    return n;
  };
  const int halves[2][2] = {{0, half}, {half, S}};
  for (const auto& hb : halves) {
    // Bottom: a dense band near the edge and what lies below it.
    int found = H - o;
    // If the band at H - u is light, the search moves towards the edge for the first dense one; if
    // it is dense, found climbs to where the density ends. When neither applies, found stays H - o
    // and the range cleared below is empty.
    if (band(H - u, hb[0], hb[1]) < T) {
      for (int y = H - u + 4; y + 4 <= H; y += 4)
        if (band(y, hb[0], hb[1]) >= T) {
          found = y;
          break;
        }
    } else {
      found = H - u;
      while (found > 1 && bytesInk(found, hb[0], hb[1]) >= rowLimit) --found;
    }
    clearRows(found, H - o - 1, hb[0], hb[1]);
  }
  for (const auto& hb : halves) {
    // Top, the mirror image.
    int found = o;
    if (band(u - 3, hb[0], hb[1]) < T) {
      for (int y = u - 4; y - 3 >= 0; y -= 4)
        if (band(y - 3, hb[0], hb[1]) >= T) {
          found = y;
          break;
        }
    } else {
      found = u;
      while (found < H - 2 && bytesInk(found, hb[0], hb[1]) >= rowLimit) ++found;
    }
    clearRows(o + 1, found, hb[0], hb[1]);
  }
  // Left margin: walk out from a quarter of the row until the ink stops looking like the page's.
  int stop = 0;
  for (int col = std::min(S / 4, S - 1); col >= 1; --col) {
    const int c = columnInk(col);
    // A column ends the walk when it has at most a twentieth of the least ink met so far or at
    // least five times the most. After columns of 400 only, 20 or fewer and 2000 or more both stop
    // it.
    if (c <= m / 20 || c >= 5 * M) {
      stop = col;
      break;
    }
    m = std::min(m, c);
    M = std::max(M, c);
  }
  clearRows(0, H - 1, 0, stop);
  // Right margin, from three quarters of the row.
  const int from = std::min(S * 3 / 4, S - 1);
  m += columnInk(from);
  M = m;
  stop = S;
  for (int col = from; col < S; ++col) {
    const int c = columnInk(col);
    if (c <= m / 20 || c >= 5 * M) {
      stop = col;
      break;
    }
    m = std::min(m, c);
    M = std::max(M, c);
  }
  // The stopping column is cleared here too, while on the left it stays; a walk that never stopped
  // leaves stop at S and clears nothing.
  clearRows(0, H - 1, stop, S);
}

void CBorderRemoval::ClearCorners() {
  if (!Usable()) return;
  CImageCore& im = *source_;
  const int W = im.width, H = im.height, S = im.stride;
  // The corner blocks are whole bytes wide, about a fortieth of the width rounded to the nearest
  // byte. For W = 2480 the left block is (62 + 4) / 8 = 8 bytes and the right one runs from byte
  // 302 to the end of the stride.
  const int leftBytes = std::min((W / 40 + 4) / 8, S), rightFrom = std::min((W * 39 / 40 + 4) / 8, S);
  auto clear = [&](int y) {
    std::memset(im.Row(y), 0, static_cast<size_t>(leftBytes));
    std::memset(im.Row(y) + rightFrom, 0, static_cast<size_t>(S - rightFrom));
  };
  for (int y = 0; y < std::min(H / 40, H); ++y) clear(y);
  for (int y = std::max(H * 39 / 40, 0); y < H; ++y) clear(y);
}
