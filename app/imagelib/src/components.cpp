/*
 * Finds connected ink in packed 1-bit rows and in byte images, then erases, filters or measures
 * what it found. Both finders for packed rows go through LabelRows, which feeds runs to a
 * RunLabeller and ends with records of boxes, pixel counts and a start pixel. That start pixel
 * later seeds a fill or a contour walk, so it serves only while its ink is still there.
 * CComponentLabeler feeds byte runs to the same labeller and also writes a label for each pixel.
 * Its filters read those labels and statistics, so Label has to come first.
 */
#include "imagelib/components.h"

#include <algorithm>

#include "bit_runs.h"

using imagecodec::InkAt;
using imagelib_detail::ForEachRun;
using imagelib_detail::RunLabeller;

namespace {

// Directions 0..7 in image coordinates (y down); direction + 1 turns clockwise on screen.
constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// Both tables share an index: 0 is right, 2 down, 4 left and 6 up. Adding 7 and masking with 7
// turns one step anticlockwise.
constexpr int kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Labels the ink runs of rows[y0 .. y1) x [x0 .. x1). With a limit >= 0, stops with true as
// soon as a component grows past it.
bool LabelRows(uint8_t* const* rows, int x0, int y0, int x1, int y1, std::vector<ComponentRecord>& records,
               long long limit) {
  RunLabeller labeller(records);
  for (int y = y0; y < y1; ++y) {
    labeller.BeginRow(y);
    bool over = false;
    ForEachRun(rows[y], x0, x1, [&](int s, int e) {
      // ForEachRun cannot be stopped from inside, so once the limit is passed the remaining runs
      // of the row are ignored here and the function returns after the row.
      if (over) return;
      const int index = labeller.AddRun(s, e);
      if (limit >= 0 && records[static_cast<size_t>(index)].pixelCount > limit) over = true;
    });
    if (over) return true;
  }
  // Only a full labelling is tidied up. With a limit the records stay raw, with kind 0 for live
  // ones and kind 7 for those merged into another.
  if (limit < 0) labeller.Finish(6, nullptr);
  return false;
}

void RemoveKindFrom(std::vector<ComponentRecord>& records, uint8_t kind) {
  records.erase(std::remove_if(records.begin(), records.end(), [kind](const ComponentRecord& r) { return r.kind == kind; }),
                records.end());
}

// The first index in [x, end) whose byte equals (want) or differs from `value`; `end` if none.
size_t NextByte(const unsigned char* row, size_t x, size_t end, unsigned char value, bool want) {
  const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  const uint64_t broadcast = ones * value;
  while (x + 8 <= end) {
    uint64_t word;
    std::memcpy(&word, row + x, 8);
    const uint64_t diff = word ^ broadcast;  // zero bytes where the byte equals the value
    // Non-zero exactly when some byte of diff is zero. The borrow of the subtraction can mark a
    // byte above a real match as well, so the word only tells that there is a match, and the byte
    // loop after it finds the place.
    const uint64_t zeros = (diff - ones) & ~diff & highs;
    if (want ? zeros != 0 : diff != 0) break;
    x += 8;
  }
  while (x < end && (row[x] == value) != want) ++x;
  return x;
}

}  // namespace

// ---- CComponentFinder ----------------------------------------------------------------------

CComponentFinder::CComponentFinder(CImageCore* image) : CImageAnalyzer(image) {
  searchX1 = image->width;
  searchY1 = image->height;
}

int CComponentFinder::Label() {
  if (source_->IsEmpty() || source_->bitsPerPixel != 1) return 0;
  const int x0 = std::max(searchX0, 0), y0 = std::max(searchY0, 0);
  const int x1 = std::min(searchX1, source_->width), y1 = std::min(searchY1, source_->height);
  // An empty search rectangle is a success without records; 0 is kept for an image that is empty
  // or not 1-bit.
  if (x0 >= x1 || y0 >= y1) return 1;
  // Records are appended, so labelling again without clearing lists the same components twice.
  LabelRows(source_->rows.data(), x0, y0, x1, y1, records_, -1);
  return 1;
}

void CComponentFinder::RemoveKind(uint8_t kind) { RemoveKindFrom(records_, kind); }

// Treats the outermost rows and columns as paper. The contour walks can then test any neighbour of
// an inner pixel without bounds checks and cannot leave the image.
bool CComponentFinder::InnerInk(int x, int y) const {
  return x >= 1 && y >= 1 && x < source_->width - 1 && y < source_->height - 1 && InkAt(source_->Row(y), x);
}

int CComponentFinder::TraceContour(int x, int y, ComponentPixelCallback callback, int user) {
  if (source_->IsEmpty() || source_->bitsPerPixel != 1 || !InnerInk(x, y)) return 0;
  while (InnerInk(x, y - 1)) --y;
  const int sx = x, sy = y;
  if (callback) callback(0, x, y, user);
  // A contour visits every pixel from at most eight sides.
  const long long bound = 8LL * source_->width * source_->height + 8;
  int d = 0;
  for (long long step = 0; step < bound; ++step) {
    // Keeps to the outline: with ink ahead it turns anticlockwise as long as the next direction
    // also holds ink, and with paper ahead it turns clockwise to the first ink.
    if (InnerInk(x + kDx[d], y + kDy[d])) {
      for (int k = 0; k < 7 && InnerInk(x + kDx[(d + 7) & 7], y + kDy[(d + 7) & 7]); ++k) d = (d + 7) & 7;
    } else {
      int k = 0;
      for (; k < 7; ++k) {
        d = (d + 1) & 7;
        if (InnerInk(x + kDx[d], y + kDy[d])) break;
      }
      if (k == 7) return 1;  // a lone pixel
    }
    x += kDx[d];
    y += kDy[d];
    if (callback) callback(0, x, y, user);
    // The walk ends on its first return to the start, after the callback, so a closed contour
    // reports its start pixel twice and a lone pixel is reported once.
    if (x == sx && y == sy) return 1;
  }
  return 0;
}

int CComponentFinder::EraseFrom(int x, int y, int eightConnected, ComponentPixelCallback callback, int user) {
  if (source_->IsEmpty() || source_->bitsPerPixel != 1) return 0;
  // The seed has to be ink, because the fill swaps the seed's value: started on paper it would
  // paint the background black.
  if (x < 0 || y < 0 || x >= source_->width || y >= source_->height || !InkAt(source_->Row(y), x)) return 0;
  imagelib_detail::FillFromSeed(*source_, x, y, eightConnected != 0, callback, user);
  return 1;
}

int CComponentFinder::EraseComponent(int index) {
  if (index >= 0 && index < Count()) {
    const ComponentRecord& r = records_[static_cast<size_t>(index)];
    // The fill is 8-connected like the labelling, but knows no search rectangle, so it also
    // removes ink that the component has beyond it. If the start pixel is already paper, EraseFrom
    // declines and nothing changes.
    EraseFrom(r.startX, r.startY, 1, nullptr, 0);
  }
  return 1;
}

int CComponentFinder::SetSpan(int row, int x0, int x1, int value) {
  if (source_->IsEmpty() || source_->bitsPerPixel != 1 || row < 0 || row >= source_->height) return 0;
  x0 = std::clamp(x0, 0, source_->width - 1);
  x1 = std::clamp(x1, 0, source_->width);
  if (x0 >= x1) return 0;
  imagelib_detail::PaintSpan(source_->Row(row), x0, x1, value != 0);
  return 1;
}

// Tests whether a component is a thin straight stroke: it walks the outline, takes the middle of
// top and bottom in each column, fits a line by least squares and judges the residual. The slope
// is written only when the answer is 1.
int CComponentFinder::FitLine(int index, double* slope, double maxResidual) {
  if (source_->IsEmpty() || source_->bitsPerPixel != 1 || index < 0 || index >= Count()) return 0;
  const ComponentRecord& rec = records_[static_cast<size_t>(index)];
  int x = rec.startX, y = rec.startY;
  if (!InnerInk(x, y)) return 0;
  while (InnerInk(x, y - 1)) --y;
  // The outer contour, the start point first.
  std::vector<std::pair<int, int>> points{{x, y}};
  const int sx = x, sy = y;
  const long long bound = 8LL * source_->width * source_->height + 8;
  int d = 0;
  bool closed = false;
  for (long long step = 0; step < bound; ++step) {
    // The search begins just clockwise of the pixel the walk came from, which is direction d + 4
    // and so is tried last. That lets the walk turn back at the tip of a one-pixel stroke.
    int k = 0, nd = (d + 5) & 7;  // d - 3
    for (; k < 8 && !InnerInk(x + kDx[nd], y + kDy[nd]); ++k) nd = (nd + 1) & 7;
    if (k == 8) {  // a lone pixel
      closed = true;
      break;
    }
    d = nd;
    x += kDx[d];
    y += kDy[d];
    if (x == sx && y == sy) {
      closed = true;
      break;
    }
    points.emplace_back(x, y);
  }
  if (!closed) return 0;

  const int w = rec.right - rec.left;
  if (w <= 0) return 0;
  // Starts from the opposite ends of the box, so the first contour point in a column replaces both
  // values.
  std::vector<int> upper(static_cast<size_t>(w), rec.bottom), lower(static_cast<size_t>(w), rec.top);
  std::vector<bool> seen(static_cast<size_t>(w), false);
  for (const auto& [px, py] : points) {
    // The contour follows the ink past the search rectangle, while the arrays cover only the
    // columns of the record.
    if (px < rec.left || px >= rec.right) continue;
    const size_t c = static_cast<size_t>(px - rec.left);
    upper[c] = std::min(upper[c], py);
    lower[c] = std::max(lower[c], py);
    seen[c] = true;
  }
  int thickness = 0;
  for (size_t c = 0; c < upper.size(); ++c)
    if (seen[c]) thickness = std::max(thickness, lower[c] - upper[c]);
  // The thickness is a difference of rows, one less than the rows covered. A stroke 200 columns
  // wide may differ by 20, which is 21 rows; one under 10 columns has to be a single row thick.
  if (thickness > w / 10) return 0;

  long double n = 0, sx1 = 0, sy1 = 0, sxx = 0, sxy = 0;
  std::vector<std::pair<long double, long double>> mid;
  for (size_t c = 0; c < upper.size(); ++c) {
    if (!seen[c]) continue;  // a column the contour never reached adds no point
    // The middle is taken in whole rows: 10 and 13 give 11.
    const long double px = rec.left + static_cast<int>(c), py = (upper[c] + lower[c]) / 2;
    mid.emplace_back(px, py);
    n += 1;
    sx1 += px;
    sy1 += py;
    sxx += px * px;
    sxy += px * py;
  }
  const long double det = n * sxx - sx1 * sx1;
  // The determinant is 0 when all points share one column, and no slope exists then.
  if (det == 0) return 0;
  const long double m = (n * sxy - sx1 * sy1) / det;
  const long double b = (sxx * sy1 - sx1 * sxy) / det;
  // Sums the squared vertical distances from the line. With 50 points, an intercept of 100 and a
  // sum of 25, the value compared is 25 / (50 * 100) = 0.005.
  long double residual = 0;
  for (const auto& [px, py] : mid) residual += (m * px + b - py) * (m * px + b - py);
  // The residual is judged relative to points x intercept; with an intercept of 0 only an
  // exact fit passes.
  if (b == 0) {
    if (residual > 0) return 0;
  } else if (residual / (n * b) > maxResidual) {
    return 0;
  }
  *slope = static_cast<double>(m);
  return 1;
}

// ---- CRunComponentFinder -------------------------------------------------------------------

int CRunComponentFinder::Label() {
  LabelWithLimit(-1);
  // Counts the whole list, including records that were there before this call.
  return static_cast<int>(records_.size());
}

int CRunComponentFinder::LabelWithLimit(long long limit) {
  if (!rows_ || x0_ >= x1_ || y0_ >= y1_) return 0;
  return LabelRows(rows_, x0_, y0_, x1_, y1_, records_, limit) ? 1 : 0;
}

void CRunComponentFinder::RemoveKind(uint8_t kind) { RemoveKindFrom(records_, kind); }

int CRunComponentFinder::HasComponentOver(int limit) {
  // A negative limit would mean no limit to LabelRows, hence the floor of 0, at which any ink at
  // all is over.
  if (LabelWithLimit(std::max(limit, 0)) == 1) {
    records_.clear();
    return 1;
  }
  return 0;
}

int CRunComponentFinder::RemoveBySize(int size, int mode) {
  if (mode != 0 && mode != 1) return 1;
  for (ComponentRecord& r : records_) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Mode 0 needs both sides under the size, mode 1 needs only one above it. For a size of 10,
    // mode 0 takes a 9 x 9 box but not 9 x 10, and mode 1 takes 11 x 2.
    const bool hit = mode == 0 ? (w < size && h < size) : (w > size || h > size);
    if (!hit) continue;
    r.kind = 11;
    // Clears the whole box, including ink of other components that reaches into it; their records
    // are not adjusted. The record itself is only marked, so the loop can go on, and is dropped
    // afterwards.
    ClearBox(r.left, r.top, r.right, r.bottom);
  }
  RemoveKind(11);
  return 1;
}

void CRunComponentFinder::ClearBox(int left, int top, int right, int bottom) {
  // Clamping to the search area keeps PaintSpan within the columns it was given and the row index
  // within the rows that were labelled.
  left = std::max(left, x0_);
  right = std::min(right, x1_);
  top = std::max(top, y0_);
  bottom = std::min(bottom, y1_);
  for (int y = top; y < bottom; ++y) imagelib_detail::PaintSpan(rows_[y], left, right, false);
}

// ---- CComponentLabeler ---------------------------------------------------------------------

void CComponentLabeler::SetImage(unsigned width, unsigned height, int stride, unsigned char foreground,
                                 unsigned char background, unsigned char* pixels) {
  width_ = width;
  height_ = height;
  stride_ = stride;
  foreground_ = foreground;
  background_ = background;
  pixels_ = pixels;
}

void CComponentLabeler::Label() {
  const size_t w = width_, h = height_;
  // Labels are packed width_ to a row, without the stride of the pixels, so the two arrays need
  // separate row offsets.
  labels_.assign(w * h, 0);
  componentCount_ = 0;
  if (!pixels_ || w == 0 || h == 0) {
    CollectStatistics();
    return;
  }
  // The frame: the outermost rows and columns become background.
  std::memset(pixels_, background_, w);
  std::memset(pixels_ + (h - 1) * static_cast<size_t>(stride_), background_, w);
  // These writes go into the caller's pixels. With the ring blank, the scan below can leave out
  // the first and last row and column.
  for (size_t y = 0; y < h; ++y) {
    pixels_[y * static_cast<size_t>(stride_)] = background_;
    pixels_[y * static_cast<size_t>(stride_) + w - 1] = background_;
  }
  // Runs of the foreground value, labelled 8-connected; the records come out in the order of
  // their first pixel, which is the numbering.
  struct Run {
    int y, s, e, index;
  };
  std::vector<Run> runs;
  std::vector<ComponentRecord> records;
  RunLabeller labeller(records);
  const unsigned char fg = foreground_;
  for (size_t y = 1; y + 1 < h; ++y) {
    labeller.BeginRow(static_cast<int>(y));
    const unsigned char* row = pixels_ + y * static_cast<size_t>(stride_);
    size_t x = 1;
    while (x + 1 < w) {
      x = NextByte(row, x, w - 1, fg, true);
      if (x + 1 >= w) break;
      const size_t e = NextByte(row, x + 1, w - 1, fg, false);
      const int s = static_cast<int>(x);
      // The index is the component's at this moment and may be merged away by a later run, so it
      // is translated only after Finish.
      runs.push_back({static_cast<int>(y), s, static_cast<int>(e), labeller.AddRun(s, static_cast<int>(e))});
      x = e + 1;
    }
  }
  std::vector<int> renumber;
  labeller.Finish(6, &renumber);
  componentCount_ = static_cast<int>(records.size());
  for (const Run& r : runs) {
    int* out = labels_.data() + static_cast<size_t>(r.y) * w;
    // Label 0 stays for the background, hence the + 1. If component 1 was merged into 0 and 2
    // survives, the new indices are 0, 0 and 1 and the labels written are 1, 1 and 2.
    std::fill(out + r.s, out + r.e, renumber[static_cast<size_t>(r.index)] + 1);
  }
  // The statistics of the labels just written are those of the records.
  stats_.clear();
  // Records end one past the last pixel, while these statistics name the last pixel itself: a
  // record from 10 to 15 becomes left 10 and right 14.
  for (const ComponentRecord& r : records)
    stats_.push_back(Stats{static_cast<uint32_t>(r.pixelCount), static_cast<uint32_t>(r.left),
                           static_cast<uint32_t>(r.right - 1), static_cast<uint32_t>(r.top),
                           static_cast<uint32_t>(r.bottom - 1)});
  for (const Stats& st : stats_) {
    largest_ = std::max(largest_, static_cast<int>(st.pixelCount));
    smallest_ = std::min(smallest_, static_cast<int>(st.pixelCount));
  }
}

void CComponentLabeler::CollectStatistics() {
  stats_.clear();
  if (componentCount_ <= 0) return;
  // Left and top start at the image size and right and bottom at 0, so the first pixel of a
  // component sets all four.
  stats_.assign(static_cast<size_t>(componentCount_), Stats{0, width_, 0, height_, 0});
  for (unsigned y = 0; y < height_; ++y) {
    const int* row = labels_.data() + static_cast<size_t>(y) * width_;
    for (unsigned x = 0; x < width_; ++x) {
      const int k = row[x];
      if (k <= 0 || k > componentCount_) continue;
      Stats& s = stats_[static_cast<size_t>(k - 1)];
      ++s.pixelCount;
      s.left = std::min(s.left, x);
      s.right = std::max(s.right, x);
      s.top = std::min(s.top, y);
      s.bottom = std::max(s.bottom, y);
    }
  }
  for (const Stats& s : stats_) {
    largest_ = std::max(largest_, static_cast<int>(s.pixelCount));
    smallest_ = std::min(smallest_, static_cast<int>(s.pixelCount));
  }
}

// Entry k stands for label k + 1. Only pixels change; labels and statistics stay as labelled, so
// filters applied one after another each judge the components as first found.
void CComponentLabeler::EraseWhere(const std::vector<bool>& erase) {
  if (!pixels_ || labels_.size() < static_cast<size_t>(width_) * height_) return;
  for (unsigned y = 0; y < height_; ++y) {
    const int* row = labels_.data() + static_cast<size_t>(y) * width_;
    unsigned char* px = pixels_ + static_cast<size_t>(y) * static_cast<size_t>(stride_);
    for (unsigned x = 0; x < width_; ++x)
      if (row[x] > 0 && static_cast<size_t>(row[x]) <= erase.size() && erase[static_cast<size_t>(row[x] - 1)])
        px[x] = background_;
  }
}

void CComponentLabeler::FilterBySize(unsigned threshold, int removeLarger) {
  // A component of exactly the threshold stays in both modes. Only the low byte of removeLarger
  // counts, so 0x100 acts as 0.
  std::vector<bool> erase(stats_.size());
  for (size_t k = 0; k < stats_.size(); ++k)
    erase[k] = (removeLarger & 0xFF) ? stats_[k].pixelCount > threshold : stats_[k].pixelCount < threshold;
  EraseWhere(erase);
}

void CComponentLabeler::FilterByShape(float minRatio) {
  std::vector<bool> erase(stats_.size());
  for (size_t k = 0; k < stats_.size(); ++k) {
    const Stats& s = stats_[k];
    // Both differences are one less than the extent in pixels. With minRatio 0.5, a component 21
    // wide and 11 tall gives 10 / 20 and stays, while one 10 tall gives 9 / 20 and goes.
    const float h = static_cast<float>(s.bottom - s.top), w = static_cast<float>(s.right - s.left);
    if (w == 0) {
      erase[k] = h == 0;  // a lone pixel goes, a one-column stroke stays
      continue;
    }
    erase[k] = !(h / w >= minRatio);
  }
  EraseWhere(erase);
}
