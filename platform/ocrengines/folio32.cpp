// The page-layout library over Tesseract: the text lines of the clip rectangle of a 1-bit page,
// split at wide gaps, clipped to the rectangle, at most the caller's maximum.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "lexcore/recognisers.h"
#include "ocrengines/tess_layer.h"

namespace {
constexpr int kLayoutMargin = 16;
constexpr int kInvertedShare = 500;  // per thousand black pixels
constexpr long kMissedInk = 400;      // black pixels outside every region worth a second look
// True when column x has ink in rows [top, bottom).
bool ColumnInked(const ocrtess::BitPage& page, int x, int top, int bottom) {
  for (int y = top; y < bottom; ++y)
    if (page.Black(x, y)) return true;
  return false;
}

// Tesseract's page layout at times leaves out a whole block of lines (a name in large type
// with the lines below it). When much ink lies outside every region, the page is laid out again
// as sparse text with the regions found blanked out, and the text lines found there are added.
void AddMissedLines(ocrtess::Engine& engine, const ocrtess::BitPage& page,
                    const ocrtess::Box& area, std::vector<ocrtess::LayoutLine>& lines) {
  ocrtess::Crop rest = ocrtess::Crop::FromBits(page, area, kLayoutMargin);
  for (const ocrtess::LayoutLine& line : lines)
    for (int y = std::max(line.box.top - 2, rest.originY);
         y < std::min(line.box.bottom + 2, rest.originY + rest.height); ++y)
      for (int x = std::max(line.box.left - 2, rest.originX);
           x < std::min(line.box.right + 2, rest.originX + rest.width); ++x)
        rest.pixels[size_t(y - rest.originY) * size_t(rest.width) + size_t(x - rest.originX)] = 255;
  const long left = std::count(rest.pixels.begin(), rest.pixels.end(), uint8_t(0));
  if (left < kMissedInk) return;
  const size_t had = lines.size();
  for (const ocrtess::LayoutLine& found : engine.Layout(rest, ocrtess::Segmentation::SparseText)) {
    const ocrtess::Box& b = found.box;
    if (found.type != 0 || b.Height() < 8) continue;
    bool overlaps = false;
    for (size_t i = 0; i < had; ++i) {
      const ocrtess::Box& o = lines[i].box;
      overlaps |= b.left < o.right && o.left < b.right && b.top < o.bottom && o.top < b.bottom;
    }
    if (!overlaps) lines.push_back(found);
  }
}

// Tesseract at times cuts one line of large characters into lines side by side, or keeps a
// sliver of a line as a line of its own. Text lines on one row whose heights agree and whose gap
// is no wider than the widest gap a line keeps are joined, and a text line lying inside
// another joins it.
void JoinRowNeighbours(std::vector<ocrtess::LayoutLine>& lines) {
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < lines.size() && !changed; ++i) {
      for (size_t j = 0; j < lines.size() && !changed; ++j) {
        if (i == j || lines[i].type != 0 || lines[j].type != 0) continue;
        ocrtess::Box& a = lines[i].box;
        const ocrtess::Box& b = lines[j].box;
        const bool inside = b.left >= a.left - 2 && b.right <= a.right + 2 &&
                            b.top >= a.top - 2 && b.bottom <= a.bottom + 2;
        const int low = std::min(a.Height(), b.Height());
        const int high = std::max(a.Height(), b.Height());
        const int shared = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
        const int gap = std::max(a.left, b.left) - std::min(a.right, b.right);
        const bool row = low > 0 && shared * 5 >= low * 4 && high * 10 < low * 14 &&
                         gap <= high * 3 / 2;
        if (!inside && !row) continue;
        a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
             std::max(a.bottom, b.bottom)};
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(j));
        changed = true;
      }
    }
  }
}

// Tesseract's line finder takes a stack of short labels whose vertical strokes line up
// (Chinese labels above one another) for a rule line and drops their ink, so the labels are
// lost from the lines beside them. Each text line is grown over ink beside it that no other
// region holds, that stays within the line's band (a little above and below it) and that lies
// nearer than the widest gap a line keeps.
void GrowOverMissedInk(const ocrtess::BitPage& page, const ocrtess::Box& area,
                       std::vector<ocrtess::LayoutLine>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].type != 0) continue;
    ocrtess::Box& box = lines[i].box;
    const int h = box.Height();
    if (h <= 0) continue;
    const int top = std::max(area.top, box.top - h / 2);
    const int bottom = std::min(area.bottom, box.bottom + h / 2);
    const int widest = h * 3 / 2;
    auto taken = [&](int x) {
      for (size_t j = 0; j < lines.size(); ++j) {
        const ocrtess::Box& o = lines[j].box;
        if (j != i && x >= o.left && x < o.right && o.top < bottom && o.bottom > top) return true;
      }
      return false;
    };
    // Ink crossing the band's edges belongs to something taller than the line.
    auto crosses = [&](int x) {
      return (top > area.top && page.Black(x, top - 1)) ||
             (bottom < area.bottom && page.Black(x, bottom));
    };
    const ocrtess::Box before = box;
    for (int step : {-1, 1}) {
      const int edge = step < 0 ? box.left : box.right - 1;
      int inked = edge;
      for (int x = edge + step; x >= area.left && x < area.right; x += step) {
        if (std::abs(x - inked) > widest || taken(x)) break;
        if (!ColumnInked(page, x, top, bottom)) continue;
        if (crosses(x)) break;
        inked = x;
      }
      if (step < 0) box.left = inked;
      else box.right = inked + 1;
    }
    // The rows the added columns ink.
    for (int x = box.left; x < box.right; ++x) {
      if (x == before.left) x = before.right;
      if (x >= box.right) break;
      for (int y = top; y < bottom; ++y)
        if (page.Black(x, y)) {
          box.top = std::min(box.top, y);
          break;
        }
      for (int y = bottom - 1; y >= top; --y)
        if (page.Black(x, y)) {
          box.bottom = std::max(box.bottom, y + 1);
          break;
        }
    }
  }
}

}  // namespace

LEXCORE_API int32_t AutoLayout(LayoutParams* params) {
  if (params == nullptr || params->bitRows == nullptr || params->width <= 0 ||
      params->height <= 0 || params->maximum < 0 || (params->maximum > 0 && !params->regions))
    return 1;
  params->count = 0;
  ocrtess::Box area{0, 0, params->width, params->height};
  if (params->clip != nullptr)  // the clip rectangle's right and bottom are inclusive
    area = {params->clip->left, params->clip->top, params->clip->right + 1,
            params->clip->bottom + 1};
  area.left = std::max(area.left, 0);
  area.top = std::max(area.top, 0);
  area.right = std::min(area.right, params->width);
  area.bottom = std::min(area.bottom, params->height);
  if (area.Empty()) return 0;
  ocrtess::Engine* engine = ocrtess::Engine::Get("eng");
  if (engine == nullptr) return 1;
  ocrtess::BitPage page{params->width, params->height, params->bitRows};
  auto lines = engine->Layout(ocrtess::Crop::FromBits(page, area, kLayoutMargin));
  AddMissedLines(*engine, page, area, lines);
  JoinRowNeighbours(lines);
  GrowOverMissedInk(page, area, lines);
  int32_t n = 0;
  for (const ocrtess::LayoutLine& line : lines) {
    if (n >= params->maximum) break;
    ocrtess::Box box{std::max(line.box.left, area.left), std::max(line.box.top, area.top),
                     std::min(line.box.right, area.right), std::min(line.box.bottom, area.bottom)};
    if (box.Empty()) continue;
    int32_t invert = ocrtess::BlackShare(page, box) > kInvertedShare ? 1 : 0;
    params->regions[n++] = {box.left, box.top, box.right, box.bottom, line.type | (invert << 8)};
  }
  params->count = n;
  return 0;
}
