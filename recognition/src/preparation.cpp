// Image preparation, polarity, orientation and layout.
#include "recogcore/preparation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "imagecodec/ops.h"
#include "lexcore/lexcore.h"
#include "plat/progdir.h"
#include "recogcore/engines.h"
#include "recogcore/recog_page.h"
#include "recogcore/result_xml.h"
#include "recogimage/card_finder.h"
#include "recogimage/recog_image.h"

namespace recog {

namespace {

constexpr int kLayoutCapacity = 60;
constexpr unsigned kSaveUncompressed = 0x3000000;
// Slopes below this many degrees move a line end by less than a stroke: left as they are.
constexpr double kSmallestSkew = 0.3;
// Rotation mode of a skew turn whose uncovered corners are filled black.
constexpr int kDarkFill = 0xFF00;
// A card found on a desk is enlarged until its longer side has about this many pixels (the
// size of a card scanned at 300 dpi), and never by more than kMostEnlargement.
constexpr double kCardLongSide = 1080.0;
constexpr double kMostEnlargement = 2.0;
// Percent black of the rows above and below a line, added: readings of one line in the two
// polarities whose edges differ by this much lie on paper in one and on a dark ground in the
// other.
constexpr int32_t kClearEdgeDifference = 60;
// Blocks lower than this (pixels) are strokes or dots found on their own, never lines.
constexpr int32_t kLeastLineHeight = 8;
// A card whose cells of kSolidCell pixels are solid ink (kSolidCellInk percent or more) over
// kPanelShare percent of it or more holds a band or panel of the other polarity.
constexpr int kSolidCell = 24;
constexpr int kSolidCellInk = 97;
constexpr double kPanelShare = 6.0;
// A line taken from the other polarity turns round with at least this many pixels about it.
constexpr int32_t kLeastTurnMargin = 5;

// With CARD_SAVE_PREPARED naming a folder, the images that preparation makes of a card are
// written there for a developer to look at, named after the card's file with `suffix` added:
// the grey cut-out of a card lifted off a desk (".cut.bmp") and the binary image the readers
// get (".prepared.bmp").
void SaveForInspection(CRecogImage& image, const std::wstring& cardPath, const wchar_t* suffix) {
  const char* folder = std::getenv("CARD_SAVE_PREPARED");
  if (!folder || !*folder || image.IsEmpty()) return;
  const std::filesystem::path name = std::filesystem::path(cardPath).filename();
  if (name.empty()) return;
  image.SaveFile((std::filesystem::path(folder) / name).wstring() + suffix, kSaveUncompressed);
}

double Share(int black, int white) {
  if (black + white <= 0) return -1.0;
  return static_cast<double>(black) * 100.0 / static_cast<double>(black + white);
}

}  // namespace

std::wstring ResultImageFile(const std::wstring& imagePath) {
  const std::filesystem::path p(imagePath);
  if (p.is_absolute()) return imagePath;
  return (plat::ProgramFolder() / p).wstring();
}

CPreparation::~CPreparation() { engines_.SetReadingGrey(nullptr, 0, 0); }

int CPreparation::PrepareImage(const std::wstring& path, bool straighten, bool denseScript) {
  const int done = LoadAndBinarise(path, straighten, denseScript);
  if (done) SaveForInspection(work_, path, L".prepared.bmp");
  return done;
}

int CPreparation::LoadAndBinarise(const std::wstring& path, bool straighten, bool denseScript) {
  // The grey of an earlier card goes, and the English engine forgets it first.
  if (grey_) engines_.SetReadingGrey(nullptr, 0, 0);
  grey_.reset();
  photographed_ = false;
  work_.LoadFile(path);
  if (work_.IsEmpty() || work_.width < 1 || work_.height < 1 || work_.width > kMaxImageSide ||
      work_.height > kMaxImageSide) {
    work_.FreePixels();
    return 0;
  }
  const bool colour = work_.bitsPerPixel == 24;
  // A card lying on a desk is lifted out of the photograph first: found by its four edges,
  // straightened out of its perspective and enlarged to the size of a scanned card.
  const auto card = straighten ? recogimage::FindCardOnDesk(work_) : std::nullopt;
  work_.ConvertToGrey(nullptr, 0);
  if (card && work_.bitsPerPixel == 8 && LiftCard(*card, denseScript)) {
    photographed_ = true;
    return 1;
  }
  CRecogImage grey;
  if (work_.bitsPerPixel == 8) grey.CopyFrom(work_);
  work_.Binarise(nullptr, 6);
  if (work_.IsEmpty() || work_.bitsPerPixel != 1) {
    work_.FreePixels();
    return 0;
  }
  // A photographed card: the desk around it goes, a card that lies slightly turned is turned
  // straight so that each text line keeps to its own rectangle, and the small, blurred text of
  // a camera picture is binarised with thresholds that keep its strokes thin.
  const bool onDesk = work_.ClearEdgeFrame() > 0;
  const double skew = work_.MeasureSkew();
  const bool turn = straighten && colour && std::abs(skew) >= kSmallestSkew;
  photographed_ = onDesk || turn;
  if (!onDesk && !turn) {
    // A clean scan in Latin letters: the wide block extremes thicken small type until its
    // strokes touch ("rr" read as "n", "fl" as "fi"); the fine extremes keep them apart.
    // Chinese characters are laid out from the fuller strokes, but their lines are read from
    // the grey: the 1-bit image fills the close strokes of bold or small characters (责 read
    // as 贵, 图 as 围).
    if (grey.IsEmpty() || grey.bitsPerPixel != 8) return 1;
    if (denseScript) {
      grey_ = std::make_unique<CRecogImage>();
      grey_->CopyFrom(grey);
      return 1;
    }
    work_.FreePixels();
    work_.CopyFrom(grey);
    if (!work_.BinarisePhotograph() || work_.IsEmpty() || work_.bitsPerPixel != 1) {
      work_.FreePixels();
      return 0;
    }
    // Small type reads better from the grey than from its bits ("Berlin" read as "Berin").
    if (grey.width == work_.width && grey.height == work_.height) {
      grey_ = std::make_unique<CRecogImage>();
      grey_->CopyFrom(grey);
    }
    return 1;
  }
  if (turn) {
    grey.LoadFile(path);
    if (grey.IsEmpty() || grey.bitsPerPixel != 24) {
      work_.FreePixels();
      return 0;
    }
    // The corners uncovered by the turn take the desk's side: dark on a desk, else paper.
    grey.Rotate(nullptr, onDesk ? kDarkFill : 0, std::tan(-skew * 3.14159265358979 / 180.0));
    grey.ConvertToGrey(nullptr, 0);
  }
  if (grey.IsEmpty() || grey.bitsPerPixel != 8) return 1;
  // A card on a desk that could not be lifted off it (its edges not all found): when the card
  // was to be straightened, the line readers get this grey, unsharpened, as a lifted card's.
  auto reading = std::make_unique<CRecogImage>();
  reading->CopyFrom(grey);
  if (denseScript) grey.Sharpen();
  work_.FreePixels();
  work_.CopyFrom(grey);
  work_.BinarisePhotograph();
  if (work_.IsEmpty() || work_.bitsPerPixel != 1) {
    work_.FreePixels();
    return 0;
  }
  work_.ClearEdgeFrame();
  if (straighten && reading->bitsPerPixel == 8 && reading->width == work_.width &&
      reading->height == work_.height)
    grey_ = std::move(reading);
  return 1;
}

namespace {

// A card lifted off a desk whose ground is dark (light type on a dark card): most of its
// pixels are darker than mid grey.
bool DarkCard(const CRecogImage& grey) {
  if (grey.bitsPerPixel != 8 || grey.IsEmpty()) return false;
  int64_t hist[256] = {};
  imagecodec::GreyHistogram(grey, hist);
  int64_t dark = 0, all = 0;
  for (int v = 0; v < 256; ++v) {
    all += hist[v];
    if (v < 128) dark += hist[v];
  }
  return all > 0 && dark * 10 >= all * 7;
}

}  // namespace

bool CPreparation::LiftCard(const recogimage::CardQuad& q, bool denseScript) {
  auto length = [](recogimage::QuadPoint a, recogimage::QuadPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
  };
  const double w = (length(q[0], q[1]) + length(q[3], q[2])) / 2;
  const double h = (length(q[0], q[3]) + length(q[1], q[2])) / 2;
  const double scale = std::clamp(kCardLongSide / std::max(w, h), 1.0, kMostEnlargement);
  CRecogImage card;
  if (!recogimage::WarpQuadToRectangle(work_, q, static_cast<int>(std::lround(w * scale)),
                                       static_cast<int>(std::lround(h * scale)), card))
    return false;
  SaveForInspection(card, work_.FileName(), L".cut.bmp");
  // The line readers get the grey as the camera saw it: sharpening only keeps a dense
  // script's strokes apart in the 1-bit image.
  auto grey = std::make_unique<CRecogImage>();
  grey->CopyFrom(card);
  if (denseScript) card.Sharpen();
  if (!card.BinarisePhotograph(DarkCard(*grey)) || card.IsEmpty()) return false;
  work_.FreePixels();
  work_.CopyFrom(card);
  if (work_.bitsPerPixel != 1) return false;
  if (grey->bitsPerPixel == 8 && grey->width == work_.width && grey->height == work_.height)
    grey_ = std::move(grey);
  return true;
}

double CPreparation::BandShare() {
  const int w = work_.width;
  const int h = work_.height;
  const int a = static_cast<int>(0.57 * w);
  const int y0 = (h - a) / 2;
  int black = 0, white = 0;
  work_.CountInk(&black, &white, 0, std::max(y0, 0), w, std::min(y0 + a, h));
  return Share(black, white);
}

void CPreparation::InvertAll() { work_.InvertRect(nullptr, 0, 0, work_.width, work_.height); }

double CPreparation::SolidInkShare() {
  const int w = work_.width;
  const int h = work_.height;
  int solid = 0, cells = 0;
  for (int y = 0; y + kSolidCell <= h; y += kSolidCell)
    for (int x = 0; x + kSolidCell <= w; x += kSolidCell) {
      int black = 0, white = 0;
      work_.CountInk(&black, &white, x, y, x + kSolidCell, y + kSolidCell);
      ++cells;
      if (black * 100 >= kSolidCellInk * (black + white)) ++solid;
    }
  return cells ? solid * 100.0 / cells : 0.0;
}

int CPreparation::TestPolarity() {
  const double x = BandShare();
  if (x < 0) return 0;
  if (x >= 58) {
    InvertAll();
    return SolidInkShare() >= kPanelShare ? 3 : 1;
  }
  if (x > 48) return 2;
  if (x > 28) return 3;
  return SolidInkShare() >= kPanelShare ? 3 : 0;
}

int CPreparation::SetImage() {
  uint32_t type;
  switch (work_.bitsPerPixel) {
    case 1: type = 0; break;
    case 8: type = 1; break;
    case 24: type = 2; break;
    default: return 0;
  }
  if (grey_ && type == 0 && grey_->width == work_.width && grey_->height == work_.height)
    engines_.SetReadingGrey(grey_->rows.data(), grey_->width, grey_->height);
  else
    engines_.SetReadingGrey(nullptr, 0, 0);
  return engines_.SetImage(work_.rows.data(), static_cast<uint32_t>(work_.width),
                           static_cast<uint32_t>(work_.height), type) == VQ_OK;
}

int CPreparation::LayoutToXml(std::wstring& out, const std::wstring& imagePath, int language) {
  std::vector<LayoutRegion> regions(kLayoutCapacity);
  int32_t count = 0;
  if (engines_.Layout(kLayoutCapacity, &count, regions.data()) != VQ_OK || count <= 0) return 0;
  count = std::min(count, kLayoutCapacity);
  out = LayoutRegionsToXml(imagePath.empty() ? std::wstring() : ResultImageFile(imagePath),
                           language, work_.width, work_.height, regions.data(), count);
  return 1;
}

void CPreparation::MeasureEdges(CRecogPage& page) {
  auto darkness = [&](int l, int t, int r, int b) {
    int black = 0, white = 0;
    work_.CountInk(&black, &white, l, t, r, b);
    const double s = Share(black, white);
    return s < 0 ? 0 : static_cast<int32_t>(s);
  };
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    b.edgeTop = darkness(b.left, b.top - 1, b.right, b.top);
    b.edgeBottom = darkness(b.left, b.bottom, b.right, b.bottom + 1);
    b.edgeLeft = darkness(b.left - 1, b.top, b.left, b.bottom);
    b.edgeRight = darkness(b.right, b.top, b.right + 1, b.bottom);
  }
}

void KeepAlignedLines(CRecogPage& page) {
  // Short blocks (a name of two characters in large type, a mark) are set aside while the
  // lines are aligned and come back undecided: they never make a line aligned, but they can
  // still take the place of their reading in the other polarity when the edges show that this
  // one is the right way round.
  std::vector<std::unique_ptr<CTextBlock>> aside;
  for (size_t i = 0; i < page.BlockCount();) {
    CTextBlock& b = page.Block(i);
    const int32_t w = b.right - b.left;
    const int32_t h = b.bottom - b.top;
    if (h <= 0 || w / h < 5) {
      if (h > 0 && w > 0) {
        aside.push_back(std::make_unique<CTextBlock>());
        aside.back()->CopyGeometry(b);
        aside.back()->decided = 0;
      }
      page.RemoveBlock(&b);
      continue;
    }
    b.charWidth = w;
    b.lineHeight = h;
    b.UpdateCentre();
    b.decided = 0;
    ++i;
  }
  page.LinkNeighbours();
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& p = page.Block(i);
    if (p.decided) continue;
    for (CTextBlock* u : {p.upperNeighbour, p.lowerNeighbour}) {
      if (!u) continue;
      const bool near = std::abs(p.left - u->left) < p.lineHeight ||
                        std::abs(p.right - u->right) < p.lineHeight ||
                        std::abs(p.centreX - u->centreX) < p.lineHeight;
      if (near && p.GapTo(*u).Sum() < 2 * p.lineHeight) p.decided = u->decided = 1;
    }
    for (CTextBlock* l : {p.leftNeighbour, p.rightNeighbour}) {
      if (!l) continue;
      if (std::abs(p.centreY - l->centreY) < p.lineHeight / 2 &&
          std::abs(p.lineHeight - l->lineHeight) < p.lineHeight / 3)
        p.decided = l->decided = 1;
    }
  }
  for (auto& b : aside) page.AppendBlock(std::move(b));
}

namespace {

bool CornerInside(const CTextBlock& a, const CTextBlock& b) {
  const int32_t xs[2] = {a.left, a.right};
  const int32_t ys[2] = {a.top, a.bottom};
  for (int32_t x : xs)
    for (int32_t y : ys)
      if (y > b.top && y < b.bottom && x > b.left && x < b.right) return true;
  return false;
}

bool CentreInside(const CTextBlock& a, const CTextBlock& b) {
  const int32_t cx = a.left + (a.right - a.left) / 2;
  const int32_t cy = a.top + (a.bottom - a.top) / 2;
  return cx > b.left && cx < b.right && cy > b.top && cy < b.bottom;
}

int64_t Area(const CTextBlock& b) {
  return static_cast<int64_t>(b.right - b.left) * static_cast<int64_t>(b.bottom - b.top);
}

// Two readings of one line: a corner of one strictly inside the other, or (lines laid out
// alike in both polarities come out with the same edges, which the corner test misses) the
// rectangles share at least half of the smaller one.
bool SameLine(const CTextBlock& a, const CTextBlock& b) {
  const int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  // A block reaching into the top or foot of the other (a mark standing over a line) shares
  // less than half of the lower one's rows: no reading of that line.
  if (2 * h < std::min(a.bottom - a.top, b.bottom - b.top)) return false;
  if (CornerInside(a, b) || CornerInside(b, a)) return true;
  if (w <= 0 || h <= 0) return false;
  return 2 * w * h >= std::min(Area(a), Area(b));
}

// Removes the blocks of `page` that hold two or more lines of `other` set one above the other:
// a panel or band the layout took whole in the polarity that does not suit it, not a line.
// Blocks of `other` lower than kLeastLineHeight are strokes or dots of a line's characters
// found on their own (a line on a band in the other polarity), not lines. The rectangles of the
// dropped blocks that were mostly ink (the panels themselves) are added to `panels` when given.
void DropWholePanels(CRecogPage& page, const CRecogPage& other,
                     std::vector<std::array<int32_t, 4>>* panels = nullptr) {
  for (size_t i = 0; i < page.BlockCount();) {
    CTextBlock& b = page.Block(i);
    const CTextBlock* first = nullptr;
    bool stacked = false;
    for (size_t k = 0; k < other.BlockCount() && !stacked; ++k) {
      const CTextBlock& o = other.Block(k);
      if (o.bottom - o.top < kLeastLineHeight) continue;
      const int32_t cx = o.left + (o.right - o.left) / 2;
      const int32_t cy = o.top + (o.bottom - o.top) / 2;
      if (cx <= b.left || cx >= b.right || cy <= b.top || cy >= b.bottom) continue;
      if (first) {
        stacked = o.top >= first->bottom || first->top >= o.bottom;
      } else {
        first = &o;
      }
    }
    if (stacked) {
      if (panels && b.inverted) panels->push_back({b.left, b.top, b.right, b.bottom});
      page.RemoveBlock(&b);
    } else {
      ++i;
    }
  }
}

// Removes the blocks of `page` mostly of ink that hold the middle of a block of the page at most
// half as high: a band the layout took whole around a line it also found on its own (and the
// ink of lines beside it, which then come back as ink the layout left out).
void DropPanelsAroundLines(CRecogPage& page) {
  for (size_t i = 0; i < page.BlockCount();) {
    CTextBlock& b = page.Block(i);
    bool holds = false;
    for (size_t k = 0; k < page.BlockCount() && b.inverted && !holds; ++k) {
      const CTextBlock& o = page.Block(k);
      holds = k != i && 2 * (o.bottom - o.top) <= b.bottom - b.top && CentreInside(o, b);
    }
    if (holds) {
      page.RemoveBlock(&b);
    } else {
      ++i;
    }
  }
}

// Inverts every pixel that lies in one or more of the rectangles (left, top, right, bottom;
// right and bottom exclusive) once.
void InvertUnion(CRecogImage& image, const std::vector<std::array<int32_t, 4>>& rects) {
  std::vector<std::pair<int32_t, int32_t>> spans;
  for (int32_t y = 0; y < image.height; ++y) {
    spans.clear();
    for (const auto& r : rects)
      if (y >= r[1] && y < r[3] && r[0] < r[2]) spans.emplace_back(r[0], r[2]);
    std::sort(spans.begin(), spans.end());
    for (size_t i = 0; i < spans.size();) {
      int32_t right = spans[i].second;
      size_t k = i + 1;
      for (; k < spans.size() && spans[k].first <= right; ++k)
        right = std::max(right, spans[k].second);
      image.InvertRect(nullptr, spans[i].first, y, right, y + 1);
      i = k;
    }
  }
}

// The rectangle (left, top, right, bottom; right and bottom exclusive) a line taken from the
// other polarity turns round in: the line grown by `side` pixels to the left and right and by
// `margin` above and below, as far as the ground it stands on reaches. Beyond the edge of a
// band or a panel lies paper, which would turn to ink and be taken into the lines beside it (a
// name beside a panel read as one block with the line under it). The ground has the colour of
// most pixels just outside the line; a column beside the line (a row above or below it) is
// ground while at least half of its pixels along the line have that colour.
std::array<int32_t, 4> TurnRectangle(CRecogImage& image, const CTextBlock& p, int32_t side,
                                     int32_t margin) {
  const int32_t l = std::max(p.left, 0), t = std::max(p.top, 0);
  const int32_t r = std::min(p.right, image.width), b = std::min(p.bottom, image.height);
  // Ink and paper pixels of a rectangle, cut to the image.
  auto count = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
    left = std::max(left, 0), top = std::max(top, 0);
    right = std::min(right, image.width), bottom = std::min(bottom, image.height);
    int black = 0, white = 0;
    if (left < right && top < bottom) image.CountInk(&black, &white, left, top, right, bottom);
    return std::pair<int, int>(black, white);
  };
  int ringInk = 0, ringPaper = 0;
  for (const auto& [k, w] : {count(l, t - 1, r, t), count(l, b, r, b + 1), count(l - 1, t, l, b),
                             count(r, t, r + 1, b)}) {
    ringInk += k;
    ringPaper += w;
  }
  const bool inkGround = ringInk > ringPaper;
  auto ground = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const auto [k, w] = count(left, top, right, bottom);
    return k + w > 0 && 2 * (inkGround ? k : w) >= k + w;
  };
  int32_t left = l, right = r, top = t, bottom = b;
  while (left > std::max(l - side, 0) && ground(left - 1, t, left, b)) --left;
  while (right < std::min(r + side, image.width) && ground(right, t, right + 1, b)) ++right;
  while (top > std::max(t - margin, 0) && ground(l, top - 1, r, top)) --top;
  while (bottom < std::min(b + margin, image.height) && ground(l, bottom, r, bottom + 1)) ++bottom;
  return {left, top, right, bottom};
}

}  // namespace

void CPreparation::MergeFromOtherPolarity(CRecogPage& target, CRecogPage& source) {
  DropPanelsAroundLines(target);
  std::vector<std::array<int32_t, 4>> panels;
  DropWholePanels(target, source, &panels);
  DropWholePanels(source, target);
  // A line of the other polarity on a panel dropped above stands on the panel's ink: it is the
  // panel's text even when nothing beside or above it is aligned with it (a company line under
  // a mark on a side panel), unless a line of this polarity in its place wins below. A mark on
  // the panel (about square) or a stroke of a character found on its own is no line.
  for (size_t i = 0; i < source.BlockCount(); ++i) {
    CTextBlock& p = source.Block(i);
    const int32_t w = p.right - p.left, h = p.bottom - p.top;
    if (p.decided || h < kLeastLineHeight || w < 2 * h) continue;
    const int32_t cx = p.left + w / 2, cy = p.top + h / 2;
    for (const auto& r : panels)
      if (cx > r[0] && cx < r[2] && cy > r[1] && cy < r[3]) p.decided = 1;
  }
  for (size_t i = 0; i < source.BlockCount(); ++i) {
    CTextBlock& p = source.Block(i);
    CTextBlock* t = nullptr;
    for (size_t k = 0; k < target.BlockCount() && !t; ++k) {
      CTextBlock& c = target.Block(k);
      if (SameLine(p, c)) t = &c;
    }
    if (!t) continue;
    // A line read in its own polarity has paper around it: the reading with the lighter edges
    // is the right one, unless it is only a piece of the other (part of a character the
    // layout found on its own). Only when the edges do not tell (both on paper, or both on a
    // dark ground) do alignment and size decide.
    const int32_t pe = p.edgeTop + p.edgeBottom;
    const int32_t te = t->edgeTop + t->edgeBottom;
    bool sourceWins;
    // A line of heavy or blurred type is mostly ink in its box too, but it stands on paper: its
    // edges are clearly lighter than those of its reading in the other polarity.
    const bool onPaper = t->inverted && te + kClearEdgeDifference <= pe;
    if (t->inverted != p.inverted && !onPaper && (CentreInside(p, *t) || CentreInside(*t, p))) {
      // A block mostly of ink (a band holding a line and a mark beside it, whose edges are
      // paper like the line's own) is the ground the other polarity's line stands on; a mark
      // on the band (about square) or a stroke of a character doesn't take its place.
      sourceWins = t->inverted != 0 && p.right - p.left >= 2 * (p.bottom - p.top) &&
                   p.bottom - p.top >= kLeastLineHeight;
    } else if (t->inverted != 0 && CentreInside(p, *t) && 2 * (p.bottom - p.top) <= t->bottom - t->top &&
               p.right - p.left >= 2 * (p.bottom - p.top) && p.bottom - p.top >= kLeastLineHeight) {
      // A band taken whole, mostly ink and on paper like a line, holding a line found on it:
      // the line is the reading, whichever polarity marked it mostly ink.
      sourceWins = true;
    } else if (std::abs(pe - te) >= kClearEdgeDifference) {
      sourceWins = pe < te && 2 * Area(p) >= Area(*t);
    } else {
      sourceWins = p.decided && Area(p) > Area(*t);
    }
    if (sourceWins) {
      // A line of about the same height that reaches further is the whole of the line this
      // polarity found a piece of (a gap between characters on a band cut it).
      const int32_t ph = p.bottom - p.top, th = t->bottom - t->top;
      if (2 * th <= 3 * ph && 2 * ph <= 3 * th && t->right - t->left > p.right - p.left) {
        p.left = std::min(p.left, t->left);
        p.top = std::min(p.top, t->top);
        p.right = std::max(p.right, t->right);
        p.bottom = std::max(p.bottom, t->bottom);
      }
      target.RemoveBlock(t);
      p.decided = 1;
    } else {
      p.decided = 0;
      // A line of blurred type whose strokes run together is mostly ink in its box: the layout
      // may find only specks of it as it stands and the whole line in the other polarity, where
      // it stands on ink. The specks become the line, read as it stands.
      // A piece: its middle column within the line's, at least half its rows in the line's.
      auto pieceOf = [](const CTextBlock& c, const CTextBlock& line) {
        const int32_t cx = c.left + (c.right - c.left) / 2;
        const int32_t shared = std::min(c.bottom, line.bottom) - std::max(c.top, line.top);
        return cx > line.left && cx < line.right && 2 * shared >= c.bottom - c.top &&
               4 * Area(c) <= Area(line);
      };
      if (!p.inverted && pieceOf(*t, p) && te + kClearEdgeDifference <= pe) {
        t->left = p.left;
        t->top = p.top;
        t->right = p.right;
        t->bottom = p.bottom;
        t->inverted = p.inverted;
        for (size_t k = 0; k < target.BlockCount();) {
          CTextBlock& c = target.Block(k);
          if (&c != t && pieceOf(c, *t)) {
            target.RemoveBlock(&c);
            continue;
          }
          ++k;
        }
      }
    }
  }
  // The lines taken from the source turn round with a margin that the readers' zones stay
  // inside; where the margins of neighbouring lines meet, the pixels turn once.
  std::vector<std::array<int32_t, 4>> turned;
  for (size_t i = 0; i < source.BlockCount(); ++i) {
    const CTextBlock& p = source.Block(i);
    if (!p.decided) continue;
    // A piece of a line taken whole goes with it.
    bool piece = false;
    for (size_t k = 0; k < source.BlockCount() && !piece; ++k) {
      const CTextBlock& q = source.Block(k);
      piece = k != i && q.decided && Area(q) > Area(p) && CentreInside(p, q);
    }
    if (piece) continue;
    // Readers grow a line's zone sideways (a character box at the end of the line) more than
    // up and down: a line height to the sides, a third of it above and below.
    const int32_t h = p.bottom - p.top;
    const int32_t m = std::max(kLeastTurnMargin, h / 3);
    const int32_t side = std::max(kLeastTurnMargin, h);
    turned.push_back(TurnRectangle(work_, p, side, m));
    CTextBlock* b = target.AppendBlock();
    b->CopyGeometry(p);
    b->decided = 0;
    b->classId = kUndecidedClass;
  }
  InvertUnion(work_, turned);
}

int CPreparation::TwoPolarityLayout(std::wstring& out, int kind) {
  if (!SetImage()) return 0;
  std::wstring text;
  CLayoutPage a, b;
  if (!LayoutToXml(text, L"", 0) || !ReadResultText(a, text, &work_, 0, L"")) return 0;
  MeasureEdges(a);
  InvertAll();
  if (!LayoutToXml(text, L"", 0) || !ReadResultText(b, text, &work_, 0, L"")) {
    InvertAll();
    return 0;
  }
  MeasureEdges(b);
  if (kind == 3) {
    KeepAlignedLines(b);
    MergeFromOtherPolarity(a, b);
    InvertAll();
    out = WriteResultText(a);
  } else {
    KeepAlignedLines(a);
    MergeFromOtherPolarity(b, a);
    out = WriteResultText(b);
  }
  return 1;
}

int CPreparation::OrientationScore() {
  if (!SetImage()) return 0;
  std::vector<LayoutRegion> regions(kLayoutCapacity);
  int32_t count = 0;
  if (engines_.Layout(kLayoutCapacity, &count, regions.data()) != VQ_OK || count <= 0) return 0;
  count = std::min(count, kLayoutCapacity);
  int64_t sum = 0;
  for (int i = 0; i < count; ++i) sum += regions[i].right - regions[i].left;
  const int64_t w = sum / count;
  int read = 0, all = 0, sure = 0;
  for (int i = 0; i < count && read < 5; ++i) {
    const LayoutRegion& r = regions[i];
    if ((r.kind & 0xFF) != 0 || r.right - r.left < w) continue;
    ++read;
    RegionRecord rec{};
    rec.left = static_cast<uint16_t>(std::max(r.left - 2, 0));
    rec.top = static_cast<uint16_t>(std::max(r.top - 2, 0));
    rec.right = static_cast<uint16_t>(std::min(r.right + 5, work_.width));
    rec.bottom = static_cast<uint16_t>(std::min(r.bottom + 5, work_.height));
    rec.type = 0;
    std::vector<CharResult> chars(80);
    int32_t n = 80;
    if (engines_.RecogOneRegion(&rec, chars.data(), &n) != VQ_OK) return 0;
    n = std::clamp(n, 0, 80);
    all += n;
    for (int k = 0; k < n; ++k)
      if (chars[k].attribute == 0) ++sure;
  }
  return all > 15 ? sure * 100 / all : 0;
}

int CPreparation::ChooseOrientation(const std::wstring& path) {
  source_.LoadFile(path);
  if (source_.IsEmpty() || source_.width > kMaxImageSide || source_.height > kMaxImageSide) {
    source_.FreePixels();
    return 0;
  }
  auto binarise = [&]() {
    if (source_.bitsPerPixel == 24) {
      source_.ConvertToGrey(&work_, 0);
    } else {
      work_.FreePixels();
      work_.CopyFrom(source_);
    }
    work_.Binarise(nullptr, 6);
  };
  binarise();
  const bool dark = BandShare() >= 58;
  int scores[4] = {};
  for (int i = 0; i < 4; ++i) {
    binarise();
    if (dark) InvertAll();
    scores[i] = OrientationScore();
    if (scores[i] > 95) {
      source_.SaveFile(path, kSaveUncompressed);
      source_.FreePixels();
      return 1;
    }
    source_.Rotate(nullptr, 1, 0.0);
  }
  int best = -1, bestScore = 0;
  for (int i = 0; i < 4; ++i)
    if (scores[i] > bestScore) best = i, bestScore = scores[i];
  source_.LoadFile(path);
  for (int i = 0; i < std::max(best, 0); ++i) source_.Rotate(nullptr, 1, 0.0);
  source_.SaveFile(path, kSaveUncompressed);
  source_.FreePixels();
  return 1;
}

}  // namespace recog
