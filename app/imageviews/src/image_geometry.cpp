/*
 * Does the arithmetic for showing, marking and copying card images, without touching a window. One
 * group of functions maps rectangles between image pixels and displayed pixels, fits and places
 * images in their panes, and clamps a mouse drag; another turns commands, scales and loaded sides
 * into scale indexes, turning modes and enabled states. The rest reads the text out of a
 * recognition answer and blends a mark into the picture made for the clipboard. The functions keep
 * no state between calls, and sizes of zero are answered with empty rectangles rather than a
 * division by zero.
 */
#include "imageviews/image_geometry.h"

#include <algorithm>
#include <cstdint>

#include "carddb/global_card_db.h"
#include "common/xml_document.h"
#include "imagecodec/codec.h"
#include "imagecodec/raster.h"

namespace imageviews {

namespace {

// a * b / c in 64 bits, truncated toward zero; 0 when c is 0.
int MulDiv(int a, int b, int c) {
  if (c == 0) return 0;
  return static_cast<int>(static_cast<int64_t>(a) * b / c);
}

}  // namespace

// W x H is the displayed size and w x h the image's. An image 2000 wide shown 500 wide puts x =
// 400 at 500 * 400 / 2000 = 100.
IRect ImageToDisplay(const IRect& r, int W, int H, int w, int h) {
  if (w == 0 || h == 0) return {};
  return {MulDiv(W, r.left, w), MulDiv(H, r.top, h), MulDiv(W, r.right, w), MulDiv(H, r.bottom, h)};
}

// The inverse of ImageToDisplay, but both truncate, so a round trip can lose a pixel: for 1000
// image pixels shown on 300, display x 100 becomes 333 and comes back as 99. Match boxes by their
// image rectangles, not by converted ones.
IRect DisplayToImage(const IRect& r, int W, int H, int w, int h) {
  if (W == 0 || H == 0) return {};
  return {MulDiv(w, r.left, W), MulDiv(h, r.top, H), MulDiv(w, r.right, W), MulDiv(h, r.bottom, H)};
}

IRect NormalizeRect(IPoint a, IPoint b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Lets the point reach the limit itself, so a band can be drawn right up to the image's edge.
IPoint ClampDragPoint(IPoint p, int W, int H) {
  auto one = [](int v, int limit) { return v >= limit ? limit : (v <= 0 ? 0 : v); };
  return {one(p.x, W), one(p.y, H)};
}

// Stricter than ClampDragPoint: the end stays within 1 and limit - 1, because IsMarkableRegion
// counts a corner on the limit as outside. With W = 500, an x of 600 becomes 499 and -5 becomes 1.
IPoint ClampDragEnd(IPoint p, int W, int H) {
  auto one = [](int v, int limit) { return std::max(1, std::min(v, limit - 1)); };
  return {one(p.x, W), one(p.y, H)};
}

// All four corners have to lie on the displayed image, right and bottom edges excluded. An empty
// image has an empty area, so nothing passes. A region 3 pixels wide or high is refused as too
// small, 4 is enough.
bool IsMarkableRegion(const IRect& region, int W, int H, bool imageEmpty) {
  const IRect area = imageEmpty ? IRect{} : IRect{0, 0, W, H};
  auto inside = [&area](int x, int y) { return x >= area.left && x < area.right && y >= area.top && y < area.bottom; };
  if (!inside(region.left, region.top) || !inside(region.right, region.top) || !inside(region.left, region.bottom) ||
      !inside(region.right, region.bottom))
    return false;
  return region.Width() > 3 && region.Height() > 3;
}

// Moves the drag from image display coordinates to client ones and cuts it to the view. From x 120
// to 300 with a scroll of 100 and a view 150 wide, the band runs from 20 to 150.
IRect BandRect(IPoint start, IPoint point, IPoint scroll, int viewW, int viewH) {
  IRect band = NormalizeRect({start.x - scroll.x, start.y - scroll.y}, {point.x - scroll.x, point.y - scroll.y});
  band.left = std::max(band.left, 0);
  band.top = std::max(band.top, 0);
  band.right = std::min(band.right, viewW);
  band.bottom = std::min(band.bottom, viewH);
  return band;
}

int ScaleIndexOfCommand(int command) {
  switch (command) {
    case 32830: return 0;
    case 32831: return 3;
    case 32832: return 2;
    case 32833: return 1;
    // Not a scale command; SetDisplayScale turns a negative index away.
    default: return -1;
  }
}

int ScaledLength(int length, int scaleIndex) {
  // An index outside the table falls back to entry 0 rather than reading past its end.
  const double f = kScaleTable[scaleIndex >= 0 && scaleIndex <= 3 ? static_cast<size_t>(scaleIndex) : 0];
  return static_cast<int>(length * f);
}

namespace {

// The fit of w x h into W x H; empty when either size of the image is 0.
IRect FitOne(int W, int H, int w, int h) {
  if (w <= 0 || h <= 0) return {};
  // MulDiv(H, w, h) is the width the image would have at full height. For 1000 x 800 and H = 250
  // that is 312: a pane 500 wide gives 312 x 250, while one 200 wide is too narrow, so the width
  // rules and gives 200 x 160.
  if (W < MulDiv(H, w, h)) return {0, 0, W, MulDiv(W, h, w)};
  return {0, 0, MulDiv(H, w, h), H};
}

}  // namespace

FitRects ComputeFitRects(int W, int H, bool frontLoaded, int fw, int fh, bool backLoaded, int bw, int bh) {
  FitRects fit;
  // Two loaded sides share the height, one half each; a single side gets all of it. A side that
  // isn't loaded keeps an empty rectangle.
  if (frontLoaded && backLoaded) {
    fit.front = FitOne(W, H / 2, fw, fh);
    fit.back = FitOne(W, H / 2, bw, bh);
  } else if (frontLoaded) {
    fit.front = FitOne(W, H, fw, fh);
  } else if (backLoaded) {
    fit.back = FitOne(W, H, bw, bh);
  }
  return fit;
}

// Centres across when there is width to spare and otherwise down, never both: a display 312 wide
// in a pane from 0 to 500 lands at 94 to 406 and stays at the pane's top.
IRect PlaceInPane(const IRect& display, const IRect& pane) {
  const int width = display.Width(), height = display.Height();
  if (pane.Width() > width)
    return {pane.left + (pane.Width() - width) / 2, pane.top, pane.left + (pane.Width() + width) / 2,
            pane.top + height};
  if (pane.Height() > height)
    return {pane.left, pane.top + (pane.Height() - height) / 2, pane.left + width,
            pane.top + (pane.Height() + height) / 2};
  return {pane.left, pane.top, pane.left + width, pane.top + height};
}

// In each set of four values the first and third belong to the front side, the second and fourth
// to the back. Kinds 1 and 3 concern the front, 2 and 4 the back, 5 and 6 whatever is loaded. With
// both sides loaded, kind 4, flag 1 and a front scale other than 0 the result is {0, 1, 1, 1}.
// False means the kind doesn't suit the loaded sides; out is then untouched and must not be used.
bool UpdateImageCommands(int kind, int flag, bool frontLoaded, bool backLoaded, int frontScale, int backScale,
                         ImageCommandState& out) {
  const int F = frontScale == 0 ? 1 : 0;
  const int B = backScale == 0 ? 1 : 0;
  const int g = flag ? 1 : 0;
  if (!frontLoaded && !backLoaded) {
    out = {};
    return true;
  }
  if (frontLoaded && backLoaded) {
    switch (kind) {
      case 1: out = {1, B, 1, 1}; return true;
      case 2: out = {F, 1, 1, 1}; return true;
      case 3: out = {g, B, 1, 1}; return true;
      case 4: out = {F, g, 1, 1}; return true;
      case 5:
      case 6: out = {1, 1, 1, 1}; return true;
      default: return false;
    }
  }
  if (frontLoaded) {
    switch (kind) {
      case 1:
      case 5:
      case 6: out = {1, 0, 1, 0}; return true;
      case 3: out = {g, 0, 1, 0}; return true;
      default: return false;
    }
  }
  switch (kind) {
    case 2:
    case 5:
    case 6: out = {0, 1, 0, 1}; return true;
    case 4: out = {0, g, 0, 1}; return true;
    default: return false;
  }
}

ImageCommandState LoadedCommandState(bool frontLoaded, bool backLoaded) {
  const int f = frontLoaded ? 1 : 0, b = backLoaded ? 1 : 0;
  return {f, b, f, b};
}

// 0 means no turn, and RotateImage then leaves the file alone. Only action 5 looks at the stored
// direction; actions 1 to 4 share one mode.
int RotationMode(int action, int storedDirection) {
  if (action >= 1 && action <= 4) return 1;
  if (action != 5) return 0;
  switch (storedDirection) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 1;
    default: return 0;
  }
}

// Directions run from 1 to 4 and start over at 1.
int NextDirection(int direction) { return direction >= 4 ? 1 : direction + 1; }

IRect FitInPaneRect(const IRect& R, int w, int h) {
  if (w <= 0 || h <= 0) return {};
  int dw = R.Width();
  int dh = MulDiv(dw, h, w);
  // The full width is tried first. An image of 200 x 100 in a pane of 300 x 100 would need a
  // height of 150, so the height is held at 100 and the width becomes 200.
  if (dh > R.Height()) {
    dh = R.Height();
    dw = MulDiv(dh, w, h);
  }
  int x = (R.Width() - dw) / 2;
  int y = (R.Height() - dh) / 2 + R.top;
  x = std::max(x, 0);
  y = std::max(y, 0);
  dw = std::min(dw, R.Width());
  dh = std::min(dh, R.Height());
  return {x, y, x + dw, y + dh};
}

IRect BrowseWindowRect(int w, int h, int sw, int sh) {
  const int ww = static_cast<int>(w * 0.5);
  const int hh = static_cast<int>(h * 0.55);
  const int left = (sw - ww) / 2, top = (sh - hh) / 2;
  // The extra 10 and 35 pixels are added after centring, so they extend the window right and down
  // only. An image of 1000 x 600 on a 1920 x 1080 screen gives 500 x 330 at (710, 375), with the
  // far corner at (1220, 740).
  return {left, top, left + ww + 10, top + hh + 35};
}

int SideLanguage(int side, int languageFront, int languageBack) {
  return side == kBackSide ? languageBack : languageFront;
}

std::wstring ReadFieldAnswer(const std::wstring& answer) {
  std::wstring text;
  CXmlDocument xml;
  // The root, then its first child named field, entered to read its text.
  if (xml.SetText(answer) && xml.FindElement(L"rgat") && xml.FindChildElement(L"field") && xml.EnterElement())
    text = xml.GetText();
  // Runs for a failed parse too; the text is then still empty.
  CGlobalCardDb::NormalizeText(text);
  return text;
}

// Blends the mark into the bottom right corner of the image in place; both need 24 bits per pixel,
// otherwise nothing is changed and the result is false.
bool StampMark(imagecodec::Raster& image, const imagecodec::Raster& mark) {
  if (image.IsEmpty() || mark.IsEmpty() || image.bitsPerPixel != 24 || mark.bitsPerPixel != 24) return false;
  constexpr double kShare = 100 / 255.0;
  // Bottom rows meet bottom rows and right columns right columns; what lies beyond the image
  // is left out.
  const int rows = std::min(mark.height, image.height);
  const int cols = std::min(mark.width, image.width);
  for (int r = 0; r < rows; ++r) {
    const uint8_t* m = mark.Row(mark.height - 1 - r);
    uint8_t* p = image.Row(image.height - 1 - r);
    for (int c = 0; c < cols; ++c) {
      const int mx = mark.width - 1 - c;
      const int ix = image.width - 1 - c;
      const uint8_t* mp = m + 3 * mx;
      // Pixels of exactly this colour are the mark's transparent part.
      if (mp[0] == 255 && mp[1] == 0 && mp[2] == 255) continue;
      uint8_t* ip = p + 3 * ix;
      // The mark weighs 100/255 and the image the rest: a mark byte of 0 over an image byte of 200
      // leaves 121, truncated.
      for (int k = 0; k < 3; ++k) ip[k] = static_cast<uint8_t>(static_cast<int>(mp[k] * kShare + ip[k] * (1 - kShare)));
    }
  }
  return true;
}

// The result has the fixed copy size whatever the source's proportions. The mark is optional: if
// it is empty or can't be converted, the picture goes out without it and the result is still true.
bool MakeClipboardImage(const imagecodec::Raster& source, const imagecodec::Raster& mark, imagecodec::Raster& out) {
  if (source.IsEmpty()) return false;
  if (!imagecodec::ScaleToBgr(source, kCopyWidth, kCopyHeight, out)) return false;
  if (mark.IsEmpty()) return true;
  if (mark.bitsPerPixel == 24) {
    StampMark(out, mark);
  } else {
    imagecodec::Raster colour;
    // Scaling the mark to its own size only changes its pixel format, since StampMark refuses
    // anything but 24 bits.
    if (imagecodec::ScaleToBgr(mark, mark.width, mark.height, colour)) StampMark(out, colour);
  }
  return true;
}

}  // namespace imageviews
