#pragma once
// Pixel algorithms shared by every raster image class of the program: quarter turns and skew
// rotation, colour to grey, block-threshold binarisation, inversion and ink counting.
//
// The functions that produce an image create their target with Raster::Create (so a target
// keeps whatever its own class holds beyond the pixels); the target must not be the source.
#include <cstdint>
#include <vector>

#include "imagecodec/raster.h"

namespace imagecodec {

// Turns the source into the target. Modes 1 (a quarter turn clockwise), 2 (a quarter turn
// anticlockwise) and 3 (a half turn) at every depth; any other mode rotates by the angle whose
// tangent is given, about the centre for 1 bit, by two shears on an enlarged canvas for
// 8 bits and by two shears at the same size for 24 bits, a positive tangent turning
// anticlockwise. Bits 8-15 of such a mode select the background: 255 - that byte. The 24-bit
// shear leaves the turned picture in the source as well.
// Results: 0 for an empty source or a target that cannot be created; 1 otherwise, also when
// a skew mode has |tangent| < 1e-7 (nothing is done then, the target is not touched).
int Rotate(Raster& source, Raster& target, int mode, double tangent);

// Grey level of one BGR pixel in mode 0: trunc(0.587 G + 0.299 R + 0.114 B) in double.
inline uint8_t LumaGrey(uint8_t b, uint8_t g, uint8_t r) {
  return static_cast<uint8_t>(static_cast<int>((0.587 * g + 0.299 * r) + 0.114 * b));
}

// 24-bit to 8-bit by mode: 1/2/3 one channel (R, G, B); 4 min(B,G) where R >= max(B,G), else
// the largest max(B,G) met so far; 5/6/7 red/green/blue dropout; 8 blue dropout keeping green
// light; 9 red or blue dropout; 10 luminance with pure white as 245; 11 darkest channel;
// 0 and any other mode luminance. 0 when the source is empty or not 24-bit, or the target
// cannot be created (the target is then left as it was).
int ConvertToGrey(const Raster& source, Raster& target, int mode);

// The block-threshold binarisation of an 8-bit grey source into the 1-bit target, which the
// caller has created with the source's size (all paper). 1 when done; 0, the target untouched,
// when the source is not 8-bit, the target does not fit or a work buffer cannot be had.
int BlockThreshold(const Raster& grey, Raster& target);
// The block-threshold method for a photographed card: the block extremes come from the
// lightly smoothed values that the decision compares instead of the wide smoothing, so that
// small, blurred text keeps its stroke width and its counters open. Results as BlockThreshold.
int PhotoThreshold(const Raster& grey, Raster& target);
// The block threshold with the pixel test's weighting: 16 (the method: 1 2 1 / 2 4 2 / 1 2 1)
// or 12 (centre 4, the eight neighbours 1). 0 for another weighting.
int BlockThresholdWeighted(const Raster& grey, Raster& target, int weighting);

// Global thresholds of an 8-bit grey image; a pixel below the threshold is ink.
// Peak walk: from the far end of the grey histogram of the interior (100-pixel margins)
// towards the background peak until 1/33 of the interior is passed or the peak is near.
int PeakWalkThreshold(const Raster& grey);
// Flat stretches of the light-to-dark transition histogram, decided by dark-run lengths,
// with Otsu's level of the whole image as the fallback.
int TransitionThreshold(const Raster& grey);
// Two Otsu levels (the second among the levels below the first) judged by dark-run lengths.
int OtsuRunThreshold(const Raster& grey);

// Steps of the transition-histogram threshold: the histogram of light-to-dark transitions
// inside margins of 5 %; its flatness profile (0 when the histogram is all zero, the profile
// then not valid); the threshold from the flat segments' candidates (written to `candidates`
// when given), decided by dark-run lengths, Otsu's level of the whole image when none is left.
void CountTransitions(const Raster& grey, int64_t transitions[256]);
int BuildFlatnessProfile(const int64_t transitions[256], float profile[256]);
int SelectThreshold(const Raster& grey, const int64_t transitions[256], const float profile[256], int valid,
                    std::vector<int>* candidates);

// Steps of the peak walk's block estimate. The level one 300 x 40 block's histogram of n pixels
// suggests for the paper-to-ink split (0 when fewer than 51 pixels lie at 100 or above).
int BlockLevel(int n, const int64_t histogram[256]);
// The rectangle of a large scan inside its 300-pixel margins where pixels above 200 begin.
void FindBrightBounds(const Raster& grey, int& left, int& top, int& right, int& bottom);
// The mean of the blocks' levels less 128 over the rectangle (left, top, right, bottom) or,
// when it is null, over FindBrightBounds; 0 when no block answers.
int EstimateBlockOffset(const Raster& grey, const int* rect);

// The Niblack-kind test into the 1-bit target (all paper) with windows of half-size s: above
// `globalLevel` paper, below 40 ink, else ink when the window mean less 0.2 standard
// deviations exceeds the level. With `greyOut` (8-bit, the source's size) the source with the
// ink taken out: 255 everywhere but at the pixels judged paper inside the margins of s.
int NiblackBinarise(const Raster& grey, Raster& target, int s, int globalLevel, Raster* greyOut);

// Grey filters of the local-window family, in place on an 8-bit image (0 for another depth).
// Impulse noise: a pixel at least 5 from every edge that differs by more than 30 from the mean
// of its neighbours (leaving out the values nearest the smallest and the largest, over 3 x 3,
// else 5 x 5, else the four pixels before it already filtered) takes that mean.
int RemoveImpulseNoise(Raster& grey);
// Edge marks: 255 where the cross differences of the (2s + 1)^2 window means at (x, y),
// (x + 1, y + 1), (x, y + 1) and (x + 1, y) add up above `limit`, else 0 (rows and columns s to
// size - s - 2; the others keep their values).
int MarkEdges(Raster& grey, int s, double limit);
// Max-min filter: the largest value on the border of each (2s + 1) square, then the smallest
// of those over each square; each pixel at least s from every edge takes the smaller of itself
// and that.
int MaxMinFilter(Raster& grey, int s);

// Steps of the global thresholds.
// The histogram of the grey levels of the whole image.
void GreyHistogram(const Raster& grey, int64_t hist[256]);
// t1: Otsu's level of the histogram (class one the levels 0..t1, the later level on ties);
// t2: Otsu's level among the levels below t1 alone (the earlier on ties), t1 when none beats
// level 0.
void OtsuPair(const int64_t hist[256], int& t1, int& t2);
// Dark runs (pixels below `level`) counted by length, the rows read as one sequence: every
// pixel that is not dark records the run before it when it is shorter than 256.
void CountRunLengths(const Raster& grey, int level, int64_t runs[256]);
// The most frequent run length from 2 to 255 (lowest on ties); 0 when there is none.
int PeakRunLength(const int64_t runs[256]);

// The Otsu-run decision between t1 and t2 (or their middle) from their dark-run histograms.
int OtsuRunChoice(int t1, int t2, const int64_t runs1[256], const int64_t runs2[256]);

// Marks every pixel of `grey` below `threshold` as ink in the 1-bit target of the same size.
int ApplyThreshold(const Raster& grey, Raster& target, int threshold);

// Sums of the (2s + 1) x (2s + 1) windows of an 8-bit image, one row of windows at a time from
// row s down, as 32-bit integers (any half-size). Row(r)[x] holds the window centred at (x, r)
// for s <= x < width - s, valid for the last 2s + 1 rows made.
class WindowSums {
 public:
  WindowSums(const Raster& grey, int halfSize);
  // Makes the next row of windows; false when the rows are done or the image is too small.
  bool Advance();
  // The row the next Advance makes (s at first).
  int Next() const { return next_; }
  const int32_t* Row(int r) const { return &ring_[static_cast<size_t>(r % rows_) * grey_.width]; }

 private:
  const Raster& grey_;
  int s_, rows_ = 1, next_ = 0;
  std::vector<int32_t> column_, ring_;
};

// Local-window test: a pixel is ink when the means of the (2w+1)^2 windows at distance w on
// both sides of it (across and along, and along both diagonals) exceed its level by more than
// `contrast`. A border of 2w pixels stays paper.
int LocalWindowBinarise(const Raster& grey, Raster& target, int halfWindow, double contrast);

// Binarisation by method number into a 1-bit target the caller created with the source's size
// (all paper): 0 peak walk, 1 transition histogram, 2 local window (4, 20.0), 3 and 4 leave the
// target as it is, 5 Otsu with run lengths, 6 block threshold. 1 on success; 0 for another
// method number or when the source is not 8-bit or the target does not fit.
int Binarise(const Raster& grey, Raster& target, int method);

// Inverts the rectangle [left, right) x [top, bottom), cut to the image; all four 0 means the
// whole image. 1-bit flips bits, 8-bit bytes, 24-bit the three bytes of each pixel.
void InvertRect(Raster& image, int left, int top, int right, int bottom);

// Adds the ink pixels of the rectangle (cut to the image) of a 1-bit image to `black` and sets
// `white` to the rectangle's area minus the new `black`. Nothing happens for an empty image or
// one that is not 1-bit.
void CountInk(const Raster& image, int& black, int& white, int left, int top, int right, int bottom);

// Unsharp masking of an 8-bit grey image in place: each pixel moves away from the mean of its
// 5 x 5 neighbourhood (tent weights, edges repeated) by as much as it differs from it, which
// opens the narrow gaps that blur closes between dense strokes. Flat areas stay as they are.
// Nothing happens for an image that is not 8-bit.
void Sharpen(Raster& grey);

// A card photographed on a desk comes out of binarisation inside a dark frame that touches
// every edge of the image. When the second row and column in from each edge are at least a
// quarter ink on every side and half ink all round, the ink connected (8 ways) to them is
// made paper, unless it covers
// more than a third of the image (a dark card, whose background is not a frame). Returns the
// number of pixels cleared. Nothing happens for an image that is not 1-bit.
long ClearEdgeFrame(Raster& bits);

// The angle in degrees (anticlockwise positive, as Rotate turns) by which the text lines of a
// 1-bit image rise from left to right, found among -limit .. limit in steps of `step` as the
// slope whose row profile of ink is sharpest. 0 when the image is not 1-bit, has too little
// ink, or no slope is clearly sharper than level lines.
double MeasureSkew(const Raster& bits, double limit, double step);

struct Bgr {
  uint8_t b = 0, g = 0, r = 0;
};

// Paints the source rectangle [sl, sl + sw) x [st, st + sh) (cut to the image) into the
// rectangle (dx, dy, dw, dh) of a 24-bit canvas, clipped to the canvas. Each canvas pixel takes
// the average of the source pixels it covers (at least one), so reductions are smooth and
// enlargements repeat pixels. Grey pixels paint grey; 1-bit pixels paint `paper` where clear
// and `ink` where set. Nothing happens for an empty source, a canvas that is not 24-bit or an
// empty rectangle.
void StretchToBgr(const Raster& source, int sl, int st, int sw, int sh, Raster& canvas, int dx, int dy,
                  int dw, int dh, Bgr paper = Bgr{255, 255, 255}, Bgr ink = Bgr{0, 0, 0});

}  // namespace imagecodec
