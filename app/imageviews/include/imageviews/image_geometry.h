#pragma once
// The arithmetic of the card image views, without windows: coordinate transforms between a
// stored image and its display size, marked regions, best-fit sizes, the enable states of the
// image commands, where a pane draws an image, how big the browse dialog gets, the one-field
// answer and the stamp of a copied image.
#include <array>
#include <string>

namespace imagecodec {
class Raster;
}

namespace imageviews {

// A rectangle, right and bottom exclusive.
struct IRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const IRect&) const = default;
};

struct IPoint {
  int x = 0, y = 0;
  bool operator==(const IPoint&) const = default;
};

// A field's box: its rectangle and its place in its category's list when it was added.
struct FieldBox {
  IRect rect;
  int ordinal = 0;
  bool operator==(const FieldBox&) const = default;
};

// Categories a view keeps boxes for.
inline constexpr int kBoxCategories = 30;

// Sides: 1 front, 2 back.
inline constexpr int kFrontSide = 1;
inline constexpr int kBackSide = 2;

// Image pixels (w x h) to display pixels (W x H): x' = W * x / w, y' = H * y / h, quotients
// truncated toward zero. A zero image size gives the empty rectangle.
IRect ImageToDisplay(const IRect& r, int W, int H, int w, int h);
// Display pixels back to image pixels: x = w * x' / W. A zero display size gives the empty
// rectangle.
IRect DisplayToImage(const IRect& r, int W, int H, int w, int h);

// The rectangle spanned by two points, left <= right and top <= bottom.
IRect NormalizeRect(IPoint a, IPoint b);
// A drag point while the button is down: at or beyond W (H) becomes W (H), 0 or less 0.
IPoint ClampDragPoint(IPoint p, int W, int H);
// The end of a drag: each coordinate held within 1 .. W - 1 (1 .. H - 1).
IPoint ClampDragEnd(IPoint p, int W, int H);
// True when the region may be re-read: all four corners inside (0, 0, W, H) (right and bottom
// edges excluded) and both sides longer than 3 pixels. An empty image has no area.
bool IsMarkableRegion(const IRect& region, int W, int H, bool imageEmpty);
// The band shown on screen: the drag in client coordinates (scroll subtracted), normalised,
// held within (0, 0, viewW, viewH).
IRect BandRect(IPoint start, IPoint point, IPoint scroll, int viewW, int viewH);

// Display factors by scale index: 0 best fit (shown at the stored size before fitting),
// 1 50 %, 2 66 %, 3 100 %.
inline constexpr std::array<double, 4> kScaleTable = {0.38, 0.5, 0.66, 1.0};
// The scale popup's commands: 32830 best fit -> 0, 32831 100 % -> 3, 32832 66 % -> 2,
// 32833 50 % -> 1; -1 for any other command.
int ScaleIndexOfCommand(int command);
// trunc(size x factor of the index); an index outside 0..3 counts as 0.
int ScaledLength(int length, int scaleIndex);

// Best-fit sizes of the image edit view's client area (W x H) for the scaled sizes of the two
// images (a side that is not loaded passes loaded = false). One image takes the whole area, two
// share it in halves of H / 2. (W, W * h / w) when W < H * w / h, else (H * w / h, H); a
// zero size never divides: that side's fit stays empty.
struct FitRects {
  IRect front, back;
};
FitRects ComputeFitRects(int W, int H, bool frontLoaded, int fw, int fh, bool backLoaded, int bw, int bh);

// Where a view of the display rectangle's size sits in its pane: centred across a wider pane,
// centred down a taller one, else at the pane's top left.
IRect PlaceInPane(const IRect& display, const IRect& pane);

// The enable states the image edit view reports after an action: kinds 1 and 2 after turning
// the front or back, 3 and 4 after scaling the front or back (flag: the new index is 0), 5 and
// 6 everything available. False when the states are to be left unchanged.
struct ImageCommandState {
  int rotateFront = 0, rotateBack = 0, scaleFront = 0, scaleBack = 0;
  bool operator==(const ImageCommandState&) const = default;
};
bool UpdateImageCommands(int kind, int flag, bool frontLoaded, bool backLoaded, int frontScale, int backScale,
                         ImageCommandState& out);
// The states when a card is shown: each side's rotate and scale commands follow its image.
ImageCommandState LoadedCommandState(bool frontLoaded, bool backLoaded);

// The quarter-turn mode of a rotate action (1-4: 1 a quarter turn clockwise; 5: undo the
// stored direction: 1 -> 2, 2 -> 3, 3 -> 1, other -> 0); 0 for no turn.
int RotationMode(int action, int storedDirection);
// The rotate commands' direction cycle 1 -> 2 -> 3 -> 4 -> 1 (4 or more -> 1).
int NextDirection(int direction);

// Where the card image pane draws an image of w x h into the rectangle R: fitted by width, or
// by height when too tall, centred, never above or left of 0, never bigger than R. Empty for an
// image without size.
IRect FitInPaneRect(const IRect& R, int w, int h);

// The browse dialog's window for an image of w x h on a screen of sw x sh: half the width
// plus 10 and 0.55 of the height plus 35, centred on the screen.
IRect BrowseWindowRect(int w, int h, int sw, int sh);

// The recognition language column of a side: the front's language for side 1, the back's
// for side 2.
int SideLanguage(int side, int languageFront, int languageBack);

// The one-field answer of the recognition front end: the text of the first `field` element of
// the root `rgat`, tabs as eight blanks and line feeds as CR LF. Empty when the answer is not
// XML or lacks either element.
std::wstring ReadFieldAnswer(const std::wstring& answer);

// The copied image: 640 x 400.
inline constexpr int kCopyWidth = 640;
inline constexpr int kCopyHeight = 400;
// Blends the mark (24-bit) into the bottom-right corner of the image (24-bit): every mark pixel
// that is not pure magenta becomes (int)(mark * (100 / 255.0) + image * (1 - 100 / 255.0)) per
// channel. A mark larger than the image is clipped to the image's bottom-right part. False
// when either is not 24-bit or empty.
bool StampMark(imagecodec::Raster& image, const imagecodec::Raster& mark);
// The image as the clipboard gets it: converted to 24 bits, scaled to 640 x 400 and stamped with
// the mark (when the mark is not empty). False for an empty source.
bool MakeClipboardImage(const imagecodec::Raster& source, const imagecodec::Raster& mark,
                        imagecodec::Raster& out);

}  // namespace imageviews
