// The page-layout library over Tesseract: the text lines of the clip rectangle of a 1-bit page,
// split at wide gaps, clipped to the rectangle, at most the caller's maximum.
#include <algorithm>
#include <vector>

#include "ocrapi/recognisers.h"
#include "ocrengines/tess_layer.h"

namespace {
constexpr int kLayoutMargin = 16;
constexpr int kInvertedShare = 500;  // per thousand black pixels
constexpr long kMissedInk = 400;      // black pixels outside every region worth a second look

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

}  // namespace

OCRAPI_EXPORT int32_t AutoLayout(LayoutParams* params) {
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
  ocrtess::DropLinesHoldingRows(lines);
  ocrtess::DropPicturesAcrossPage(area, lines);
  ocrtess::FindLinesInBands(*engine, page, area, lines);
  AddMissedLines(*engine, page, area, lines);
  ocrtess::JoinRowNeighbours(lines);
  ocrtess::CutAtColumnRules(page, lines);
  ocrtess::GrowOverCutInk(page, area, lines);
  ocrtess::GrowOverMissedInk(page, area, lines);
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
