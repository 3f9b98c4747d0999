#include "recogimage/card_finder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace recogimage {

namespace {

// The photograph is searched at about this many pixels along its longer side.
constexpr int kSearchSide = 500;
// How far into the image (share of its size) a card edge is looked for from each side.
constexpr double kDeepestEdge = 0.45;
// The smallest step of grey (or of any colour channel) that can be a card edge.
constexpr double kLeastStep = 12.0;
// A point lies on an edge line when it is this close to it (search pixels).
constexpr double kOnLine = 2.0;
// The steepest edge line: a card turned by more than about 8 degrees is not looked for.
constexpr double kSteepest = 0.15;
// Share of an edge's length over which the edge must have been seen.
constexpr double kSeenShare = 0.4;
// A measure of the desk across the border this many times the measure along it is inflated by
// the card's edge in the strip; the edge is then looked for no deeper than kNearBorder.
constexpr double kInflated = 2.0;
constexpr int kNearBorder = 30;
// The largest difference of a channel's share of the desk's colour between two sides.
constexpr double kDeskColourSpread = 0.05;
// How far a corner may lie outside the image (search pixels): a card lying with a narrow margin
// may have a corner just beyond the frame; the inset brings it back in.
constexpr double kCornerOutside = 2.0;
// A faint edge is looked for in front of the line a side's text gave, this many search pixels
// clear of it, as each scan line's largest step where that is at least kFaintStep and
// kFaintOverDesk times the step the desk's strip mostly stays under.
constexpr int kClearOfText = 3;
constexpr double kFaintStep = 8.0;
constexpr double kFaintOverDesk = 1.5;
// Share of every side's length over which a frame printed round a card is seen (lines of text
// leave gaps between lines and words).
constexpr double kFrameSeenShare = 0.9;
// The border stands for a side seen too little only where that side's line lies this close to
// it (search pixels).
constexpr double kBorderStandsWithin = 30;
// A desk with broad blotches (a light card on a mottled light desk) is looked at with its slow
// changes of level taken away: each level less the mean of the square of this half-width about
// it (search pixels). The card's edge is sharp and stays; the blotches' gentle slopes go.
constexpr int kDetailRadius = 8;

// The photograph reduced by a whole factor, one plane of levels per channel.
struct Reduced {
  int factor = 1;
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<std::vector<float>> planes;
  float At(int c, int x, int y) const {
    return planes[static_cast<size_t>(c)][static_cast<size_t>(y) * static_cast<size_t>(width) +
                                          static_cast<size_t>(x)];
  }
};

Reduced Reduce(const imagecodec::Raster& image) {
  Reduced r;
  const int longer = std::max(image.width, image.height);
  r.factor = std::max(1, (longer + kSearchSide - 1) / kSearchSide);
  r.width = image.width / r.factor;
  r.height = image.height / r.factor;
  r.channels = image.bitsPerPixel == 24 ? 3 : 1;
  const size_t n = static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
  r.planes.assign(static_cast<size_t>(r.channels), std::vector<float>(n, 0.0f));
  const float cell = static_cast<float>(r.factor * r.factor);
  for (int y = 0; y < r.height; ++y) {
    for (int dy = 0; dy < r.factor; ++dy) {
      const uint8_t* row = image.Row(y * r.factor + dy);
      for (int x = 0; x < r.width; ++x) {
        for (int dx = 0; dx < r.factor; ++dx) {
          const int sx = x * r.factor + dx;
          for (int c = 0; c < r.channels; ++c)
            r.planes[static_cast<size_t>(c)][static_cast<size_t>(y) * static_cast<size_t>(r.width) +
                                             static_cast<size_t>(x)] +=
                static_cast<float>(row[sx * r.channels + c]);
        }
      }
    }
  }
  for (auto& plane : r.planes)
    for (float& v : plane) v /= cell;
  return r;
}

// The largest spread of a channel along a row or column of a plain bar, and how far past a
// bar its blurred edge reaches (search pixels).
constexpr float kPlainSpread = 10.0f;
constexpr int kBarEdge = 2;

// Plain bars along the image's borders (a picture letterboxed into a frame of another shape, in
// black, white or any flat colour): rows or columns whose every channel stays within
// kPlainSpread, counted from each border in, in pairs on opposite sides. Left, top, right, bottom.
std::array<int, 4> PlainBars(const Reduced& r) {
  auto plain = [&](bool row, int i) {
    const int n = row ? r.width : r.height;
    for (int c = 0; c < r.channels; ++c) {
      float low = 255.0f, high = 0.0f;
      for (int k = 0; k < n; ++k) {
        const float v = row ? r.At(c, k, i) : r.At(c, i, k);
        low = std::min(low, v);
        high = std::max(high, v);
      }
      if (high - low > kPlainSpread) return false;
    }
    return true;
  };
  std::array<int, 4> bars{};
  while (bars[0] < r.width / 3 && plain(false, bars[0])) ++bars[0];
  while (bars[1] < r.height / 3 && plain(true, bars[1])) ++bars[1];
  while (bars[2] < r.width / 3 && plain(false, r.width - 1 - bars[2])) ++bars[2];
  while (bars[3] < r.height / 3 && plain(true, r.height - 1 - bars[3])) ++bars[3];
  // Bars come in pairs of one colour on opposite sides; a band along one side of a scanned card,
  // or a panel down it, is no bar.
  auto sameColour = [&](int x0, int y0, int x1, int y1) {
    for (int c = 0; c < r.channels; ++c)
      if (std::abs(r.At(c, x0, y0) - r.At(c, x1, y1)) > kPlainSpread) return false;
    return true;
  };
  if (bars[0] == 0 || bars[2] == 0 || !sameColour(0, 0, r.width - 1, 0)) bars[0] = bars[2] = 0;
  if (bars[1] == 0 || bars[3] == 0 || !sameColour(0, 0, 0, r.height - 1)) bars[1] = bars[3] = 0;
  return bars;
}

// The part of `r` inside the bars.
Reduced Inside(const Reduced& r, const std::array<int, 4>& bars) {
  Reduced in;
  in.factor = r.factor;
  in.channels = r.channels;
  in.width = r.width - bars[0] - bars[2];
  in.height = r.height - bars[1] - bars[3];
  in.planes.assign(static_cast<size_t>(r.channels),
                   std::vector<float>(static_cast<size_t>(in.width) * static_cast<size_t>(in.height)));
  for (int c = 0; c < r.channels; ++c)
    for (int y = 0; y < in.height; ++y)
      for (int x = 0; x < in.width; ++x)
        in.planes[static_cast<size_t>(c)][static_cast<size_t>(y) * static_cast<size_t>(in.width) +
                                          static_cast<size_t>(x)] = r.At(c, x + bars[0], y + bars[1]);
  return in;
}

// `r` with each level less the mean of the levels within kDetailRadius of it (a square, cut
// short at the image's border): what is left is the image's detail, sharp steps such as a card's
// edge, without the slow changes of a blotched desk or of the light across the photograph.
Reduced Detail(const Reduced& r) {
  Reduced d = r;
  const int w = r.width, h = r.height;
  const size_t stride = static_cast<size_t>(w) + 1;
  std::vector<double> sums(stride * (static_cast<size_t>(h) + 1));
  for (int c = 0; c < r.channels; ++c) {
    for (int y = 0; y < h; ++y) {
      double row = 0;
      for (int x = 0; x < w; ++x) {
        row += r.At(c, x, y);
        sums[(static_cast<size_t>(y) + 1) * stride + static_cast<size_t>(x) + 1] =
            sums[static_cast<size_t>(y) * stride + static_cast<size_t>(x) + 1] + row;
      }
    }
    auto& plane = d.planes[static_cast<size_t>(c)];
    for (int y = 0; y < h; ++y) {
      const size_t y0 = static_cast<size_t>(std::max(0, y - kDetailRadius));
      const size_t y1 = static_cast<size_t>(std::min(h, y + kDetailRadius + 1));
      for (int x = 0; x < w; ++x) {
        const size_t x0 = static_cast<size_t>(std::max(0, x - kDetailRadius));
        const size_t x1 = static_cast<size_t>(std::min(w, x + kDetailRadius + 1));
        const double sum = sums[y1 * stride + x1] - sums[y0 * stride + x1] - sums[y1 * stride + x0] +
                           sums[y0 * stride + x0];
        const double mean = sum / static_cast<double>((x1 - x0) * (y1 - y0));
        plane[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
            static_cast<float>(r.At(c, x, y) - mean);
      }
    }
  }
  return d;
}

// One side of the image: the scan lines run across the side's edge, from the image border in.
struct Side {
  bool vertical;  // the edge runs up and down (left and right sides)
  bool far;       // scanned from the right or bottom border
};

// A point where a scan line crossed the card's edge: `along` the edge and `across` it, in
// search pixels (`across` is the pixel boundary where the step lies).
struct EdgePoint {
  double along;
  double across;
};

// across = slope * along + offset
struct EdgeLine {
  double slope = 0;
  double offset = 0;
  double At(double along) const { return slope * along + offset; }
};

// How the desk's own unevenness, which sets the least step that counts as the card's edge, is
// measured in the strip along a side's border: across the border (steps the way the scan lines
// run), or along it (steps from one scan line to the next) where the measure across is inflated.
// Across is the plainer measure, but where the margin is narrow the card's edge lies in the strip
// and inflates it past every step of the edge itself; along the border the edge, nearly parallel
// to it, adds next to nothing. The least of the two, searched as deep as across, is the last
// resort for a faint edge (a dark card on a dark desk) that both measures set too high to be
// seen over its length.
enum class DeskMeasure { kAcross, kAlong, kLeast };

// The levels of `r` seen from one side: scan line `line`, `p` pixels in from the border.
struct SideView {
  const Reduced& r;
  Side side;
  int lines() const { return side.vertical ? r.height : r.width; }
  int depth() const { return side.vertical ? r.width : r.height; }
  float Level(int c, int line, int p) const {
    const int q = side.far ? depth() - 1 - p : p;
    return side.vertical ? r.At(c, q, line) : r.At(c, line, q);
  }
  // The step between the three pixels before position p and the three from p on.
  double Step(int line, int p) const {
    double most = 0;
    for (int c = 0; c < r.channels; ++c) {
      const double before = Level(c, line, p - 3) + Level(c, line, p - 2) + Level(c, line, p - 1);
      const double after = Level(c, line, p) + Level(c, line, p + 1) + Level(c, line, p + 2);
      most = std::max(most, std::abs(after - before) / 3.0);
    }
    return most;
  }
  // The step that nine in ten of the steps across the strip along the border stay under.
  double StripStep() const {
    std::vector<double> steps;
    for (int line = 0; line < lines(); ++line) steps.push_back(Step(line, 3));
    if (steps.empty()) return 0;
    auto q = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() * 9 / 10);
    std::nth_element(steps.begin(), q, steps.end());
    return *q;
  }
};

std::vector<EdgePoint> ScanSide(const Reduced& r, Side side, DeskMeasure measure) {
  const SideView view{r, side};
  const int lines = view.lines();
  const int depth = view.depth();
  auto level = [&view](int c, int line, int p) { return view.Level(c, line, p); };
  auto step = [&view](int line, int p) { return view.Step(line, p); };
  // The step between the three scan lines before `line` and the three from it on, one pixel in
  // from the border (as many pixels on each side as a step across the border takes).
  auto stepAlong = [&](int line) {
    double most = 0;
    for (int c = 0; c < r.channels; ++c) {
      double before = 0, after = 0;
      for (int k = 1; k <= 3; ++k) before += level(c, line - k, 1), after += level(c, line + k - 1, 1);
      most = std::max(most, std::abs(after - before) / 3.0);
    }
    return most;
  };
  // The desk's own unevenness (texture, noise) sets how large a step must be to count: 2.5 times
  // the step that nine in ten of the strip's steps stay under.
  auto least = [](std::vector<double> steps) {
    if (steps.empty()) return kLeastStep;
    auto q = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() * 9 / 10);
    std::nth_element(steps.begin(), q, steps.end());
    return std::max(kLeastStep, 2.5 * *q);
  };
  double threshold = std::max(kLeastStep, 2.5 * view.StripStep());
  std::vector<double> steps;
  int deepest = static_cast<int>(kDeepestEdge * depth);
  if (measure != DeskMeasure::kAcross) {
    steps.clear();
    for (int line = 3; line + 3 <= lines; ++line) steps.push_back(stepAlong(line));
    const double alongThreshold = least(std::move(steps));
    // Only where the measure across is inflated does the card's edge lie in the strip: it is
    // looked for near the border alone, where no line of text deeper in can stand for it.
    if (measure == DeskMeasure::kLeast) {
      threshold = std::min(threshold, alongThreshold);
    } else if (threshold > kInflated * alongThreshold) {
      threshold = alongThreshold;
      deepest = std::min(deepest, kNearBorder);
    }
  }
  std::vector<EdgePoint> points;
  for (int line = 0; line < lines; ++line) {
    for (int p = 3; p + 6 < deepest; ++p) {
      if (step(line, p) <= threshold) continue;
      int best = p;
      double most = step(line, p);
      for (int k = p + 1; k <= p + 3; ++k) {
        const double s = step(line, k);
        if (s > most) most = s, best = k;
      }
      const double across = side.far ? depth - best : best;
      points.push_back({line + 0.5, across});
      break;
    }
  }
  return points;
}

// A faint edge (a light card on a light desk with a texture) stands out from the desk's
// blotches over part of its length only, so the first step above the desk's measure is the
// card's text deeper in. In front of `deeper` (the line that text gave), each scan line's
// largest step is taken where it clearly exceeds the desk's usual step: the desk's blotches
// scatter, the card's edge lines up.
std::vector<EdgePoint> ScanFaintSide(const Reduced& r, Side side, const EdgeLine& deeper) {
  const SideView view{r, side};
  const double least = std::max(kFaintStep, kFaintOverDesk * view.StripStep());
  std::vector<EdgePoint> points;
  for (int line = 0; line < view.lines(); ++line) {
    const double at = std::clamp(deeper.At(line + 0.5), 0.0, static_cast<double>(view.depth()));
    const int limit = std::min(static_cast<int>(side.far ? view.depth() - at : at) - kClearOfText,
                               view.depth() - 3);
    int best = -1;
    double most = least;
    for (int p = 3; p < limit; ++p) {
      const double s = view.Step(line, p);
      if (s > most) most = s, best = p;
    }
    if (best < 0) continue;
    points.push_back({line + 0.5, static_cast<double>(side.far ? view.depth() - best : best)});
  }
  return points;
}

// The straight line through most points (pairs of points tried as candidates), refitted by
// least squares through the points on it.
std::optional<EdgeLine> FitEdge(const std::vector<EdgePoint>& points) {
  const size_t n = points.size();
  if (n < 8) return std::nullopt;
  const size_t stride = std::max<size_t>(1, n / 32);
  const double spread = points.back().along - points.front().along;
  EdgeLine best;
  size_t bestCount = 0;
  for (size_t i = 0; i < n; i += stride) {
    for (size_t j = i + stride; j < n; j += stride) {
      const double da = points[j].along - points[i].along;
      if (da < spread / 4) continue;
      EdgeLine line;
      line.slope = (points[j].across - points[i].across) / da;
      if (std::abs(line.slope) > kSteepest) continue;
      line.offset = points[i].across - line.slope * points[i].along;
      size_t count = 0;
      for (const EdgePoint& p : points)
        if (std::abs(line.At(p.along) - p.across) <= kOnLine) ++count;
      if (count > bestCount) bestCount = count, best = line;
    }
  }
  if (bestCount < 8) return std::nullopt;
  double sa = 0, sb = 0, saa = 0, sab = 0, m = 0;
  for (const EdgePoint& p : points) {
    if (std::abs(best.At(p.along) - p.across) > kOnLine) continue;
    sa += p.along, sb += p.across, saa += p.along * p.along, sab += p.along * p.across, m += 1;
  }
  const double det = m * saa - sa * sa;
  if (det <= 0) return best;
  EdgeLine fitted;
  fitted.slope = (m * sab - sa * sb) / det;
  fitted.offset = (sb - fitted.slope * sa) / m;
  return fitted;
}

// Points of `points` on `line` whose `along` lies between a and b, against the number of scan
// lines between them.
double SeenShare(const std::vector<EdgePoint>& points, const EdgeLine& line, double a, double b) {
  if (a > b) std::swap(a, b);
  if (b - a < 1) return 0;
  int seen = 0;
  for (const EdgePoint& p : points)
    if (p.along >= a && p.along <= b && std::abs(line.At(p.along) - p.across) <= kOnLine) ++seen;
  return seen / (b - a);
}

// Crossing of a vertical edge (x = f(y)) and a horizontal one (y = g(x)).
QuadPoint Cross(const EdgeLine& vertical, const EdgeLine& horizontal) {
  const double d = 1 - vertical.slope * horizontal.slope;
  QuadPoint p;
  p.x = (vertical.slope * horizontal.offset + vertical.offset) / d;
  p.y = horizontal.slope * p.x + horizontal.offset;
  return p;
}

double Distance(QuadPoint a, QuadPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

double Cross2(QuadPoint o, QuadPoint a, QuadPoint b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool Convex(const CardQuad& q) {
  for (int i = 0; i < 4; ++i)
    if (Cross2(q[static_cast<size_t>(i)], q[static_cast<size_t>((i + 1) % 4)],
               q[static_cast<size_t>((i + 2) % 4)]) <= 0)
      return false;
  return true;
}

// Solves the 8 x 8 system a x = b in place (partial pivoting); false when singular.
bool Solve8(double a[8][9]) {
  for (int col = 0; col < 8; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 8; ++r)
      if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
    if (std::abs(a[pivot][col]) < 1e-12) return false;
    if (pivot != col)
      for (int k = 0; k < 9; ++k) std::swap(a[col][k], a[pivot][k]);
    for (int r = 0; r < 8; ++r) {
      if (r == col) continue;
      const double f = a[r][col] / a[col][col];
      for (int k = col; k < 9; ++k) a[r][k] -= f * a[col][k];
    }
  }
  for (int r = 0; r < 8; ++r) a[r][8] /= a[r][r];
  return true;
}

}  // namespace

// What is done with the one side whose edge line is seen over too little of its length while
// the other sides' are seen: nothing (no card), a faint edge looked for in front of that line,
// or the image's border taken for the edge where the line lies near it (a card that nearly fills
// the photograph, its edge lost in the strip along the border and its text flush to that side
// giving the line).
enum class WeakSide { kRefuse, kFaintEdge, kBorder };

// What the scan lines of each side found with one measure of the desk: the points where they
// crossed an edge, and the line fitted through them. Kept so that a later search with the same
// measure on the same image does not scan again.
struct SideScan {
  std::vector<EdgePoint> points;
  std::optional<EdgeLine> line;
};
using SideScans = std::array<std::optional<std::array<SideScan, 4>>, 3>;

// A card found: its corners, and whether the image's border stood for one of its edges.
struct Found {
  CardQuad quad;
  bool onBorder = false;
};

// The card in `r`, the part of the reduced photograph inside `bars`; its corners in the
// photograph's pixels. `weakSide` says what is done with a side whose edge line is seen over too
// little of its length while the other sides' are seen.
static std::optional<Found> FindIn(const Reduced& r, const std::array<int, 4>& bars, DeskMeasure measure,
                                   WeakSide weakSide = WeakSide::kRefuse,
                                   const Reduced* detail = nullptr, SideScans* scans = nullptr,
                                   bool* allSeen = nullptr) {
  // The edges are looked for in `detail` where given, the desk and the paper judged in `r`.
  // Scans of `r` itself are kept in `scans` where given.
  const Reduced& scanned = detail ? *detail : r;
  if (r.width < 40 || r.height < 40) return std::nullopt;
  const Side sides[4] = {{true, false}, {false, false}, {true, true}, {false, true}};
  std::optional<std::array<SideScan, 4>> scanned4;
  auto& found = detail || !scans ? scanned4 : (*scans)[static_cast<size_t>(measure)];
  if (!found) {
    found.emplace();
    for (int s = 0; s < 4; ++s) {
      SideScan& scan = (*found)[static_cast<size_t>(s)];
      scan.points = ScanSide(scanned, sides[s], measure);
      scan.line = FitEdge(scan.points);
    }
  }
  std::vector<EdgePoint> points[4];
  EdgeLine lines[4];
  bool border[4] = {};
  int borders = 0;
  for (int s = 0; s < 4; ++s) {
    points[s] = (*found)[static_cast<size_t>(s)].points;
    const auto& line = (*found)[static_cast<size_t>(s)].line;
    if (line) {
      lines[s] = *line;
      continue;
    }
    // One edge may lie on the image's border (a narrow margin on that side): the border
    // stands for it.
    border[s] = true;
    ++borders;
    lines[s].offset = !sides[s].far ? 0.0 : sides[s].vertical ? r.width : r.height;
  }
  if (borders > 1) return std::nullopt;
  // left 0, top 1, right 2, bottom 3
  CardQuad q;
  double seen[4] = {};
  auto corners = [&] {
    q = {Cross(lines[0], lines[1]), Cross(lines[2], lines[1]), Cross(lines[2], lines[3]),
         Cross(lines[0], lines[3])};
    // Each edge seen over most of its length: text, a band or a panel gives no such edge on
    // all four sides.
    seen[0] = SeenShare(points[0], lines[0], q[0].y, q[3].y);
    seen[1] = SeenShare(points[1], lines[1], q[0].x, q[1].x);
    seen[2] = SeenShare(points[2], lines[2], q[1].y, q[2].y);
    seen[3] = SeenShare(points[3], lines[3], q[3].x, q[2].x);
    return Convex(q);
  };
  if (!corners()) return std::nullopt;
  int weak = -1, weakSides = 0;
  for (int s = 0; s < 4; ++s)
    if (!border[s] && seen[s] < kSeenShare) weak = s, ++weakSides;
  if (weakSide == WeakSide::kFaintEdge && weakSides == 1) {
    points[weak] = ScanFaintSide(scanned, sides[weak], lines[weak]);
    const auto line = FitEdge(points[weak]);
    if (!line) return std::nullopt;
    lines[weak] = *line;
    if (!corners()) return std::nullopt;
  } else if (weakSide == WeakSide::kBorder && weakSides == 1 && borders == 0) {
    const SideView view{r, sides[weak]};
    const double middle = lines[weak].At(view.lines() / 2.0);
    if ((sides[weak].far ? view.depth() - middle : middle) > kBorderStandsWithin) return std::nullopt;
    border[weak] = true;
    ++borders;
    lines[weak] = EdgeLine{};
    lines[weak].offset = !sides[weak].far ? 0.0 : view.depth();
    if (!corners()) return std::nullopt;
  }
  for (int s = 0; s < 4; ++s)
    if (!border[s] && seen[s] < kSeenShare) return std::nullopt;
  // Every edge seen: what follows judges the quadrilateral they make.
  if (allSeen) *allSeen = true;
  // The same desk beyond every edge: its colour (not its brightness, which the light changes
  // across the photograph) alike on all sides. A band or a panel of a scanned card, with the
  // paper beyond the text on the other sides, fails this.
  // What lies just beyond each edge, channel by channel: the sum over the edge's points on its
  // line, and how many they are.
  double beyond[4][3] = {};
  int beyondCount[4] = {};
  for (int s = 0; s < 4; ++s) {
    if (border[s]) continue;
    for (const EdgePoint& p : points[s]) {
      if (std::abs(lines[s].At(p.along) - p.across) > kOnLine) continue;
      const int across = static_cast<int>(p.across) + (sides[s].far ? 2 : -3);
      const int along = static_cast<int>(p.along);
      const int x = std::clamp(sides[s].vertical ? across : along, 0, r.width - 1);
      const int y = std::clamp(sides[s].vertical ? along : across, 0, r.height - 1);
      for (int c = 0; c < r.channels; ++c) beyond[s][c] += r.At(c, x, y);
      ++beyondCount[s];
    }
  }
  if (r.channels == 3) {
    double shares[4][3] = {};
    for (int s = 0; s < 4; ++s) {
      if (border[s]) continue;
      const double all = beyond[s][0] + beyond[s][1] + beyond[s][2] + 1e-9;
      for (int c = 0; c < 3; ++c) shares[s][c] = beyond[s][c] / all;
    }
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b)
        for (int c = 0; c < 3 && !border[a] && !border[b]; ++c)
          if (std::abs(shares[a][c] - shares[b][c]) > kDeskColourSpread) return std::nullopt;
  }
  // A desk beyond the edges, not the card's own paper: on a scanned card white to its borders,
  // lines of text set flush left, flush right, across the top and across the foot give straight
  // steps on every side with paper beyond them. The paper is the middle level inside the edges.
  // A frame printed round the card, seen all along every side, is still cut along: what lies
  // inside it is the card's text.
  bool framed = borders == 0;
  for (int s = 0; s < 4; ++s) framed = framed && seen[s] >= kFrameSeenShare;
  if (!framed) {
    // (a corner may lie just beyond the frame: the inner box is kept to the image)
    double l = std::max({q[0].x, q[3].x, 0.0}), t = std::max({q[0].y, q[1].y, 0.0});
    // A panel printed to one border of such a card (the name on a dark panel down its right
    // side) gives one more edge: paper beyond two edges or more and a desk beyond one alone is
    // no desk either.
    double rr = std::min({q[1].x, q[2].x, r.width - 1.0}),
           b = std::min({q[2].y, q[3].y, r.height - 1.0});
    bool paperSide[4] = {true, true, true, true};
    bool measured = l < rr && t < b;
    for (int c = 0; c < r.channels && measured; ++c) {
      std::vector<float> inside;
      for (int y = static_cast<int>(t) + 1; y < static_cast<int>(b); ++y)
        for (int x = static_cast<int>(l) + 1; x < static_cast<int>(rr); ++x)
          inside.push_back(r.At(c, x, y));
      if (inside.empty()) break;
      auto mid = inside.begin() + static_cast<std::ptrdiff_t>(inside.size() / 2);
      std::nth_element(inside.begin(), mid, inside.end());
      const double paper = *mid;
      for (int s = 0; s < 4; ++s) {
        const int n = beyondCount[s];
        if (!border[s])
          paperSide[s] = paperSide[s] && n > 0 && std::abs(beyond[s][c] / n - paper) < kLeastStep;
      }
    }
    int deskSides = 0, paperSides = 0;
    for (int s = 0; s < 4; ++s) {
      deskSides += !border[s] && !paperSide[s];
      paperSides += !border[s] && paperSide[s];
    }
    if (measured && (deskSides == 0 || (deskSides == 1 && paperSides >= 2))) return std::nullopt;
  }
  // Every corner inside the image, or just beyond its border.
  for (const QuadPoint& p : q)
    if (p.x < -kCornerOutside || p.y < -kCornerOutside || p.x > r.width + kCornerOutside ||
        p.y > r.height + kCornerOutside)
      return std::nullopt;
  // A card's proportions, landscape or upright.
  const double w = (Distance(q[0], q[1]) + Distance(q[3], q[2])) / 2;
  const double h = (Distance(q[0], q[3]) + Distance(q[1], q[2])) / 2;
  const double ratio = std::max(w, h) / std::max(std::min(w, h), 1.0);
  if (ratio < 1.3 || ratio > 2.1) return std::nullopt;
  if (w * h < 0.15 * r.width * r.height) return std::nullopt;
  // Back to the photograph's pixels, each corner moved in along its diagonal so that the
  // blurred edge and the desk beyond it stay out.
  QuadPoint centre;
  for (const QuadPoint& p : q) centre.x += p.x / 4, centre.y += p.y / 4;
  const double inset = 2.5 * std::sqrt(2.0);
  for (QuadPoint& p : q) {
    const double d = Distance(p, centre);
    const double k = d > inset ? inset / d : 0;
    p.x = (p.x + (centre.x - p.x) * k + bars[0]) * r.factor;
    p.y = (p.y + (centre.y - p.y) * k + bars[1]) * r.factor;
  }
  return Found{q, borders > 0};
}

// The card in `r` with the desk measured across the border first. Where that finds no card, or
// lets the border stand for an edge (a turned card whose edge runs into the border at one end
// lies in the strip where the desk is measured there), the desk is measured along the border,
// and a card found with all four edges of its own is taken. Where neither finds a card, the
// least of the two measures is tried, then a faint edge in front of the one side seen too
// little, then the edges in the image's detail, and last the border for the one side seen too
// little.
static std::optional<CardQuad> FindEitherWay(const Reduced& r, const std::array<int, 4>& bars) {
  SideScans scans;
  const auto across = FindIn(r, bars, DeskMeasure::kAcross, WeakSide::kRefuse, nullptr, &scans);
  if (across && !across->onBorder) return across->quad;
  const auto along = FindIn(r, bars, DeskMeasure::kAlong, WeakSide::kRefuse, nullptr, &scans);
  if (along && (!across || !along->onBorder)) return along->quad;
  if (across) return across->quad;
  if (const auto least = FindIn(r, bars, DeskMeasure::kLeast)) return least->quad;
  bool allSeen = false;
  if (const auto faint = FindIn(r, bars, DeskMeasure::kAcross, WeakSide::kFaintEdge, nullptr, &scans, &allSeen))
    return faint->quad;
  // Then, where an edge was not seen, the edges are looked for in the image's detail: on a
  // blotched desk the blotches' slopes set the desk's measure above the card's edge where the
  // desk beyond is about as light as the card. Where every edge was seen and the quadrilateral
  // they make was refused, the detail is not asked again: it places a steep edge a few pixels
  // out, and would let a quadrilateral just past a limit through.
  if (!allSeen) {
    const Reduced detail = Detail(r);
    if (const auto sharp = FindIn(r, bars, DeskMeasure::kAcross, WeakSide::kFaintEdge, &detail))
      return sharp->quad;
  }
  if (const auto onBorder = FindIn(r, bars, DeskMeasure::kAlong, WeakSide::kBorder, nullptr, &scans))
    return onBorder->quad;
  return std::nullopt;
}

std::optional<CardQuad> FindCardOnDesk(const imagecodec::Raster& image) {
  if (image.IsEmpty() || (image.bitsPerPixel != 24 && image.bitsPerPixel != 8)) return std::nullopt;
  const Reduced whole = Reduce(image);
  if (auto q = FindEitherWay(whole, {})) return q;
  // A letterboxed photograph: the card is looked for again inside the plain bars (whose inner
  // edges are no card's), clear of the bars' blurred edge.
  std::array<int, 4> bars = PlainBars(whole);
  if (bars == std::array<int, 4>{}) return std::nullopt;
  for (int& b : bars)
    if (b > 0) b += kBarEdge;
  if (bars[0] + bars[2] >= whole.width || bars[1] + bars[3] >= whole.height) return std::nullopt;
  // Measured across only: along the bars' inner edges the measure across is inflated by the bars
  // themselves, not by a card's edge.
  const auto found = FindIn(Inside(whole, bars), bars, DeskMeasure::kAcross);
  if (!found) return std::nullopt;
  return found->quad;
}

bool WarpQuadToRectangle(const imagecodec::Raster& grey, const CardQuad& quad, int width, int height,
                         imagecodec::Raster& target) {
  if (grey.IsEmpty() || grey.bitsPerPixel != 8) return false;
  if (width < 1 || height < 1 || width > 8000 || height > 8000 || !Convex(quad)) return false;
  // The map from target (u, v) to source (x, y): x = (a u + b v + c) / (g u + h v + 1),
  // y = (d u + e v + f) / (g u + h v + 1), fixed by the four corners.
  const double us[4] = {0, static_cast<double>(width), static_cast<double>(width), 0};
  const double vs[4] = {0, 0, static_cast<double>(height), static_cast<double>(height)};
  double a[8][9] = {};
  for (int i = 0; i < 4; ++i) {
    const double u = us[i], v = vs[i], x = quad[static_cast<size_t>(i)].x, y = quad[static_cast<size_t>(i)].y;
    double* rx = a[2 * i];
    double* ry = a[2 * i + 1];
    rx[0] = u, rx[1] = v, rx[2] = 1, rx[6] = -u * x, rx[7] = -v * x, rx[8] = x;
    ry[3] = u, ry[4] = v, ry[5] = 1, ry[6] = -u * y, ry[7] = -v * y, ry[8] = y;
  }
  if (!Solve8(a)) return false;
  double m[8];
  for (int i = 0; i < 8; ++i) m[i] = a[i][8];
  imagecodec::Raster out;
  if (!out.Create(width, height, 8, grey.dpiX)) return false;
  const int maxX = grey.width - 1;
  const int maxY = grey.height - 1;
  for (int v = 0; v < height; ++v) {
    uint8_t* row = out.Row(v);
    const double vc = v + 0.5;
    for (int u = 0; u < width; ++u) {
      const double uc = u + 0.5;
      const double den = m[6] * uc + m[7] * vc + 1;
      const double x = std::clamp((m[0] * uc + m[1] * vc + m[2]) / den - 0.5, 0.0, static_cast<double>(maxX));
      const double y = std::clamp((m[3] * uc + m[4] * vc + m[5]) / den - 0.5, 0.0, static_cast<double>(maxY));
      const int x0 = static_cast<int>(x);
      const int y0 = static_cast<int>(y);
      const int x1 = std::min(x0 + 1, maxX);
      const int y1 = std::min(y0 + 1, maxY);
      const double fx = x - x0, fy = y - y0;
      const uint8_t* r0 = grey.Row(y0);
      const uint8_t* r1 = grey.Row(y1);
      const double top = r0[x0] + (r0[x1] - r0[x0]) * fx;
      const double bottom = r1[x0] + (r1[x1] - r1[x0]) * fx;
      row[u] = static_cast<uint8_t>(std::lround(top + (bottom - top) * fy));
    }
  }
  out.dpiX = out.dpiY = grey.dpiX;
  target = std::move(out);
  return true;
}

}  // namespace recogimage
