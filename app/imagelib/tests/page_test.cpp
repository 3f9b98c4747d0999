// Page-level operations of 1-bit scans: speckles, punch holes, content bounds, the blank-page
// test, border removal, skew estimation and stitching, on pages drawn here and on A4 text pages
// rendered with a real font by Pillow.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "imagelib/border_removal.h"
#include "imagelib/components.h"
#include "imagecodec/ops.h"
#include "imagelib/image_algorithms.h"
#include "imagelib/page_cleanup.h"
#include "imagelib/raster_image.h"
#include "imagelib/skew.h"
#include "imagelib/stitcher.h"
#include "peer_fixtures.h"
#include "plat/reporter.h"

namespace {

using imagecodec::InkAt;

// Fills a half-open rectangle: r and b are one past the last inked column and row, so 100 to 104
// is 4 pixels wide. Coordinates are clipped to the image, so a caller may pass a box that hangs
// over the edge.
void Box(CImageCore& im, int l, int t, int r, int b) {
  for (int y = std::max(t, 0); y < std::min(b, im.height); ++y)
    for (int x = std::max(l, 0); x < std::min(r, im.width); ++x) imagecodec::SetInk(im.Row(y), x);
}

// Inks the pixels whose squared distance from the centre lies between hole and radius, both
// included, so a radius of 50 gives a disc 101 pixels across. With hole 0 the lower test always
// holds and the disc is solid; a positive hole leaves a ring.
void Disc(CImageCore& im, int cx, int cy, int radius, int hole = 0) {
  for (int y = cy - radius; y <= cy + radius; ++y)
    for (int x = cx - radius; x <= cx + radius; ++x) {
      const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      if (d2 <= radius * radius && d2 >= hole * hole && x >= 0 && y >= 0 && x < im.width && y < im.height)
        imagecodec::SetInk(im.Row(y), x);
    }
}

// The default right and bottom lie far beyond the pages used here, so a plain Ink(im) depends on
// CountInk cutting the rectangle to the image.
int Ink(const CImageCore& im, int l = 0, int t = 0, int r = 1 << 30, int b = 1 << 30) {
  int ink = 0, paper = 0;
  imagecodec::CountInk(im, ink, paper, l, t, r, b);
  return ink;
}

// Compares size, depth and pixels, but not the resolution. Padding at the end of a row is left
// out, because two equal images may differ there.
bool SamePixels(const CImageCore& a, const CImageCore& b) {
  if (a.width != b.width || a.height != b.height || a.bitsPerPixel != b.bitsPerPixel) return false;
  // For 1 bit this rounds down to the whole bytes of a row: a width of 61 gives 7 bytes, and the 5
  // pixels left over are compared one by one below.
  const int bytes = a.bitsPerPixel == 1 ? a.width / 8 : a.width * a.bitsPerPixel / 8;
  for (int y = 0; y < a.height; ++y) {
    if (std::memcmp(a.Row(y), b.Row(y), static_cast<size_t>(bytes)) != 0) return false;
    for (int x = bytes * 8; a.bitsPerPixel == 1 && x < a.width; ++x)
      if (InkAt(a.Row(y), x) != InkAt(b.Row(y), x)) return false;
  }
  return true;
}

// The tests draw ink straight onto this page and compare exact counts, so they depend on Create
// leaving the page all paper.
CRasterImage Blank(int w, int h, int dpi = 300) {
  CRasterImage im;
  im.Create(w, h, 1, dpi);
  return im;
}

// ---- rendered A4 pages ---------------------------------------------------------------------

const char* kPages = R"(
import math, random, sys
from PIL import Image, ImageDraw, ImageFont
out = sys.argv[1]
W, H = 2480, 3508
font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 42)
words = ("the of and card name office phone street company manager email address city mobile "
         "fax number sales north river garden house market").split()

def text_page(seed):
    rng = random.Random(seed)
    im = Image.new("L", (W, H), 255)
    d = ImageDraw.Draw(im)
    y = 300
    while y < 3150:
        line = ""
        while True:
            w = rng.choice(words)
            cand = (line + " " + w).strip()
            if d.textlength(cand, font=font) > W - 500: break
            line = cand
        d.text((250, y), line, font=font, fill=0)
        y += 70
    return im

def bits(im):
    return im.point(lambda v: 0 if v < 128 else 255).convert("1", dither=Image.Dither.NONE)

def save(im, name):
    bits(im).save("%s/%s.png" % (out, name), dpi=(300, 300))

page = text_page(5)
save(page, "text")
for a in (-3, -1, -0.5, 0.5, 1, 3):
    save(page.rotate(a, resample=Image.BILINEAR, fillcolor=255), "skew_%s" % a)
rules = Image.new("L", (W, H), 255)
d = ImageDraw.Draw(rules)
for x in range(300, 2300, 400):
    d.rectangle([x, 400, x + 5, 3100], fill=0)
save(rules, "rules")
frame = Image.new("L", (W, H), 255)
d = ImageDraw.Draw(frame)
for box in ((0, 0, W, 70), (0, H - 70, W, H), (0, 0, 70, H), (W - 70, 0, W, H)):
    d.rectangle([box[0], box[1], box[2] - 1, box[3] - 1], fill=0)
save(Image.composite(frame, page, frame.point(lambda v: 255 if v < 128 else 0)), "frame")
turned = frame.rotate(0.4, resample=Image.BILINEAR, fillcolor=0)
save(Image.composite(turned, page, turned.point(lambda v: 255 if v < 128 else 0)), "frame_turned")
Image.new("L", (W, H), 255).convert("1").save("%s/blank.png" % out, dpi=(300, 300))
)";

// Renders the pages on the first call and hands the same directory to later callers, so the slow
// Python run happens once per test process. A failure of the script is reported in whichever test
// asks first.
const std::filesystem::path& Pages() {
  // Must be declared before made, whose initialiser writes into it. Being static, the directory
  // lives until the process ends, so a test may load pages from it at any time.
  static peer::TempDir dir;
  static bool made = [] {
    EXPECT_EQ(peer::Python(kPages, {dir.Path().string()}), 0);
    return true;
  }();
  (void)made;
  return dir.Path();
}

// The two checks also catch a page that did not load, since the width would not be 2480. They do
// not stop the test, so the caller still gets the image.
CRasterImage LoadPage(const std::string& name) {
  CRasterImage im;
  im.LoadFile((Pages() / (name + ".png")).wstring());
  EXPECT_EQ(im.bitsPerPixel, 1) << name;
  EXPECT_EQ(im.width, 2480) << name;
  return im;
}

// ---- speckles ------------------------------------------------------------------------------

TEST(Speckles, IsolatedSpecksGoTextStays) {
  // At 300 dpi the unit is 3: a 4 x 4 speck alone is removed, the dot of an "i" (its stem
  // right below) and a speck between letters on a line stay.
  CRasterImage page = Blank(900, 400);
  Box(page, 100, 100, 104, 104);                                          // lone speck
  Box(page, 300, 100, 304, 104), Box(page, 300, 110, 304, 140);           // "i"
  // The speck has 10 free columns on either side, 520 to 530 and 534 to 544, and shares its top
  // row with both blocks.
  Box(page, 500, 100, 520, 130), Box(page, 530, 100, 534, 104), Box(page, 544, 100, 564, 130);  // between letters
  CRasterImage before(page);
  EXPECT_EQ(page.RemoveSpeckles(nullptr, 0), 1);
  EXPECT_EQ(Ink(page, 90, 90, 120, 120), 0);
  // The window starts at column 250 to leave out the lone speck, which is gone from page but still
  // present in before.
  EXPECT_EQ(Ink(page, 250, 0, 900, 400), Ink(before, 250, 0, 900, 400));

  // The unit is at least 2: an isolated 15 x 15 blob is beyond 7 units at 200 dpi and below,
  // small enough to be judged (and removed) at 300.
  for (const auto& [dpi, kept] : std::vector<std::pair<int, bool>>{{75, true}, {100, true}, {200, true}, {300, false}}) {
    CRasterImage blob = Blank(300, 300, dpi);
    // At 300 dpi the limit is 7 * 3 = 21 pixels, so a side of 15 is judged. With the smallest unit
    // it is 7 * 2 = 14, and the blob is one pixel too large.
    Box(blob, 100, 100, 115, 115);
    blob.RemoveSpeckles(nullptr, 0);
    EXPECT_EQ(Ink(blob) == 225, kept) << dpi;
  }

  // With a target: the image is painted and copied; with nothing to paint the target stays.
  CRasterImage speck = Blank(200, 200), target;
  Box(speck, 50, 50, 54, 54);
  EXPECT_EQ(speck.RemoveSpeckles(&target, 7), 1);
  EXPECT_EQ(Ink(speck), 0);
  // The source is cleaned as well as the target, so the two must match afterwards; a target does
  // not protect the input.
  EXPECT_TRUE(SamePixels(target, speck));
  CRasterImage clean = Blank(200, 200), untouched;
  // A return of 1 does not mean that something was removed. A caller that passes a target has to
  // check whether it was filled.
  EXPECT_EQ(clean.RemoveSpeckles(&untouched, 0), 1);
  EXPECT_TRUE(untouched.IsEmpty());

  CRasterImage grey;
  grey.Create(10, 10, 8, 300);
  // Zero is the refusal: an 8-bit image is not accepted here, unlike in RemovePunchHoles below.
  EXPECT_EQ(grey.RemoveSpeckles(nullptr, 0), 0);
}

// ---- punch holes ---------------------------------------------------------------------------

TEST(PunchHoles, SolidDiscsInTheBorderBands) {
  struct Case {
    const char* what;
    int cx, cy, hole;
    bool painted;
  } cases[] = {
      {"disc in the left quarter", 150, 800, 0, true},
      {"disc in the right quarter", 1100, 1500, 0, true},
      {"disc in the middle", 620, 877, 0, false},
      {"ring in the left quarter", 150, 800, 35, false},
  };
  // On a page 1240 wide the quarters end at column 310 and begin at column 930. The disc at 150
  // spans 100 to 200 and the one at 1100 spans 1050 to 1150, so both lie wholly inside a border
  // band, while 620 is the centre of the page.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRasterImage page = Blank(1240, 1754);
    Disc(page, c.cx, c.cy, 50, c.hole);
    const int before = Ink(page);
    EXPECT_EQ(page.RemovePunchHoles(nullptr, 40, 160, 10), 1);
    // The outcome is all or nothing: a hole disappears without a rim left behind, and a rejected
    // shape keeps its exact pixel count. The ring has the same outer size as the accepted discs,
    // so only its open middle sets it apart.
    EXPECT_EQ(Ink(page), c.painted ? 0 : before);
  }
  // The sizes given are honoured in place: a disc of 100 is outside 120 .. 160.
  CRasterImage page = Blank(1240, 1754);
  Disc(page, 150, 800, 50);
  EXPECT_EQ(page.RemovePunchHoles(nullptr, 120, 160, 10), 1);
  // A disc of radius 50 covers about 3.14 * 2500 = 7850 pixels, so more than 7000 means it is
  // still there.
  EXPECT_GT(Ink(page), 7000);
  // A grey scan is painted too (paper is white).
  CRasterImage grey;
  CRasterImage bits = Blank(1240, 1754);
  Disc(bits, 150, 800, 50);
  bits.BitonalToGrey(&grey);
  EXPECT_EQ(grey.RemovePunchHoles(nullptr, 40, 160, 10), 1);
  // Row 800, column 150 is the centre of the disc, which was black before the call.
  EXPECT_EQ(grey.Row(800)[150], 255);
  CRasterImage empty;
  EXPECT_EQ(empty.RemovePunchHoles(nullptr, 40, 160, 10), 0);
}

// ---- content bounds ------------------------------------------------------------------------

TEST(ContentBounds, RectanglesCutAndWidened) {
  struct Case {
    const char* what;
    std::vector<std::array<int, 4>> boxes;
    // The wanted bounds are inclusive and 4 pixels wider than the ink. The block 100 to 200 has
    // its last ink in column 199, giving 100 - 4 = 96 and 199 + 4 = 203. Widening stops at the
    // image edge: ink ending in column 399 stays at 399.
    RegionRect request, want;
  } cases[] = {
      {"no ink", {}, {0, 0, 400, 300}, {0, 0, 0, 0}},
      {"a block", {{100, 50, 200, 80}}, {0, 0, 400, 300}, {96, 46, 203, 83}},
      {"request outside the image", {{100, 50, 200, 80}}, {-50, -50, 1000, 1000}, {96, 46, 203, 83}},
      {"at the edge", {{0, 0, 30, 20}}, {0, 0, 400, 300}, {0, 0, 33, 23}},
      {"at the far edge", {{380, 290, 400, 300}}, {0, 0, 400, 300}, {376, 286, 399, 299}},
      {"part of the page", {{100, 50, 200, 80}, {300, 200, 350, 250}}, {250, 150, 400, 300}, {296, 196, 353, 253}},
      {"too small", {{100, 100, 103, 103}}, {0, 0, 400, 300}, {0, 0, 0, 0}},
      {"single pixels on a line", {{10, 10, 11, 11}, {20, 10, 21, 11}}, {0, 0, 400, 300}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRasterImage im = Blank(400, 300);
    for (const auto& b : c.boxes) Box(im, b[0], b[1], b[2], b[3]);
    // The rectangle is both input and output, so a copy is passed and the request in the table
    // stays as written.
    RegionRect r = c.request;
    // The result is 1 even where nothing is found; a rectangle of four zeros is what tells the
    // caller that there is no content.
    EXPECT_EQ(im.FindContentBounds(&r), 1);
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
              std::vector<int>({c.want.left, c.want.top, c.want.right, c.want.bottom}));
  }
  // A grey page is judged after thresholding.
  CRasterImage bits = Blank(400, 300), grey;
  Box(bits, 100, 50, 200, 80);
  bits.BitonalToGrey(&grey);
  RegionRect r{0, 0, 400, 300};
  EXPECT_EQ(grey.FindContentBounds(&r), 1);
  EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({96, 46, 203, 83}));
  CRasterImage empty;
  EXPECT_EQ(empty.FindContentBounds(&r), 0);
}

// The lengths up to 800 agree with a fortieth of the length, rounded down and never below 2: 160
// gives 4 and 800 gives 20. Pairs such as 800 and 801 or 1499 and 1500 pin both sides of a jump,
// and 9000 shows that the value stays at 50.
TEST(ContentBounds, LineThresholds) {
  const std::pair<int, int> cases[] = {{1, 2},    {100, 2},    {101, 2},   {160, 4},  {800, 20},
                                       {801, 24}, {1499, 43},  {1500, 50}, {9000, 50}};
  for (const auto& [length, want] : cases) EXPECT_EQ(CContentBounds::LineThreshold(length), want) << length;
}

// ---- blank pages ---------------------------------------------------------------------------

TEST(BlankPage, InkAndComponentLimits) {
  struct Case {
    const char* what;
    int blot;  // side of a square blot, 0 none, -1 all ink
    int a, b, c;
    int want;
  } cases[] = {
      {"white", 0, 300, 1, 100000, 1},
      {"white, odd parameters", 0, 0, 0, 0, 1},
      {"all ink", -1, 300, 1, 100000, 1},
      {"10000-pixel blot over the limit", 100, 300, 5000, 70, 0},
      {"blot under the limit, little ink", 100, 300, 20000, 70, 1},
      {"blot under the limit, ratio demanding", 100, 300, 20000, 1000, 0},
      {"reference below 50 means 300", 100, 10, 5000, 70, 0},
      {"reference of 600 quarters the limit", 100, 600, 20000, 70, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRasterImage page = Blank(2480, 3508);
    if (c.blot > 0) Box(page, 1000, 1000, 1000 + c.blot, 1000 + c.blot);
    // A page of solid ink is expected to count as blank too, so a caller cannot read a result of 1
    // as "white paper".
    if (c.blot < 0) Box(page, 0, 0, 2480, 3508);
    // The blot has 100 * 100 = 10000 pixels on a page of 2480 * 3508 = 8699840, about 869 paper
    // pixels for each ink pixel: enough for a demanded 70, too few for 1000. With a reference of
    // 600 the limit of 20000 shrinks to a quarter, 5000, and the blot exceeds it.
    EXPECT_EQ(page.IsBlank(c.a, c.b, c.c), c.want);
  }
  CRasterImage grey;
  Blank(50, 50).BitonalToGrey(&grey);
  EXPECT_EQ(grey.IsBlank(300, 300, 70), 1);
}

// ---- border removal ------------------------------------------------------------------------

TEST(BorderRemoval, FramesGoTextStays) {
  // Both framed pages were composed from this same rendering, so the text can be compared pixel by
  // pixel at the same coordinates.
  const CRasterImage text = LoadPage("text");
  // The text lies in 250..2230 x 300..3160; the frames are 70 pixels deep (turned a little).
  const int textInk = Ink(text);
  // Stops the test if the page came out without text, since the check for lost pixels would then
  // pass with nothing to lose.
  ASSERT_GT(textInk, 100000);
  for (const char* name : {"frame", "frame_turned"}) {
    SCOPED_TRACE(name);
    CRasterImage page = LoadPage(name);
    EXPECT_EQ(page.RemoveBorder(nullptr), 1);
    // The four strips reach deeper than the frame but stop short of the text. Turning by 0.4
    // degrees moves the frame's inner edge by about 12 pixels at the ends of the long sides, so
    // ink up to roughly 82 pixels deep must go.
    EXPECT_EQ(Ink(page, 0, 0, 2480, 200), 0);
    EXPECT_EQ(Ink(page, 0, 3300, 2480, 3508), 0);
    EXPECT_EQ(Ink(page, 0, 0, 200, 3508), 0);
    EXPECT_EQ(Ink(page, 2300, 0, 2480, 3508), 0);
    // Every text pixel is still there.
    int lost = 0;
    // Counts only text pixels that vanished. Ink left over from the frame is covered by the strip
    // checks above.
    for (int y = 0; y < 3508; ++y)
      for (int x = 0; x < 2480; ++x) lost += InkAt(text.Row(y), x) && !InkAt(page.Row(y), x);
    EXPECT_EQ(lost, 0);
  }
  // Cut out with a target: the first ring free of ink lies inside the frame.
  CRasterImage framed = LoadPage("frame"), cut;
  EXPECT_EQ(framed.RemoveBorder(&cut), 1);
  EXPECT_EQ(Ink(cut, 0, 0, 2480, 70), 0);
  EXPECT_EQ(Ink(cut, 0, 0, 70, 3508), 0);
  // An equal count leaves no room for remains of the frame unless the same amount of text was
  // lost.
  EXPECT_EQ(Ink(cut), textInk);
}

TEST(BorderRemoval, CleanAndBlankPagesAndRefusals) {
  // A clean page: the frame cut stops at ring 0 and keeps every pixel; the clean-up finds no
  // frame and leaves the text.
  CRasterImage text = LoadPage("text"), cut;
  EXPECT_EQ(text.RemoveBorder(&cut), 1);
  EXPECT_TRUE(SamePixels(cut, text));
  // A separate copy is needed because a null target makes RemoveBorder work in place, and text is
  // still the reference for the comparisons below.
  CRasterImage cleaned(text);
  EXPECT_EQ(cleaned.RemoveBorder(nullptr), 1);
  EXPECT_TRUE(SamePixels(cleaned, text));
  CBorderRemoval removal(&text);
  // The lines have to be found for the four sides before their intercepts are read.
  for (int side = 0; side < 4; ++side) removal.FindBorderLine(side);
  // The sides run 0 top, 1 right, 2 bottom, 3 left. Without a frame each line falls on the
  // outermost row or column, here 0, 2479, 3507 and 0. The second argument picks the end of the
  // line, and both ends are sampled.
  EXPECT_EQ(std::vector<int>({removal.Intercept(0, 0), removal.Intercept(1, 1), removal.Intercept(2, 0), removal.Intercept(3, 1)}),
            std::vector<int>({0, 2479, 3507, 0}));

  CRasterImage blank = LoadPage("blank");
  for (int k = 0; k < 6; ++k) Box(blank, 10 + 400 * k, 10, 15 + 400 * k, 15);  // specks along the edge: still blank
  CRasterImage before(blank);
  EXPECT_EQ(blank.RemoveBorder(nullptr), 1);
  // The specks must survive: a page judged blank is returned as it was, and still with a result of
  // 1.
  EXPECT_TRUE(SamePixels(blank, before));

  CRasterImage grey, empty, target;
  grey.Create(100, 100, 8, 300);
  EXPECT_EQ(grey.RemoveBorder(nullptr), 0);
  EXPECT_EQ(grey.RemoveBorder(&target), 0);
  EXPECT_EQ(empty.RemoveBorder(nullptr), 0);
}

// Sides 0 and 3 keep the line itself: with intercept 10, row 9 is cleared and row 10 stays. Sides
// 1 and 2 clear it: with 90, row 90 goes and row 89 stays. A slanted line from 10 to 30 is near 30
// at column 99, so row 25 is cleared there, but near 10 at column 1, where row 25 stays. Lines
// wholly off the page clear nothing.
TEST(BorderRemoval, ClearOutsideLines) {
  // Lines through intercepts a (start) and b (end); straight lines clear the band outside too.
  struct Case {
    int side, a, b;
    int x, y;
    bool cleared;
  } cases[] = {
      {0, 10, 10, 50, 9, true},    {0, 10, 10, 50, 10, false},  {0, 10, 30, 99, 25, true},
      {0, 10, 30, 1, 25, false},   {2, 90, 90, 50, 90, true},   {2, 90, 90, 50, 89, false},
      {1, 80, 80, 80, 50, true},   {1, 80, 80, 79, 50, false},  {3, 20, 20, 19, 50, true},
      {3, 20, 20, 20, 50, false},  {0, -50, -40, 0, 0, false},  {2, 500, 600, 0, 99, false},
      {1, 500, 500, 99, 0, false}, {3, -20, -10, 0, 0, false},
  };
  for (const Case& c : cases) {
    CRasterImage im = Blank(100, 100);
    // Starts from solid ink, so any cleared pixel shows up as paper.
    Box(im, 0, 0, 100, 100);
    CBorderRemoval removal(&im);
    removal.ClearOutside(c.side, c.a, c.b);
    EXPECT_EQ(!InkAt(im.Row(c.y), c.x), c.cleared) << c.side << " " << c.a << " " << c.b;
  }
}

TEST(BorderRemoval, HoughPeaksAndVotesOutsideTheTable) {
  CHoughAccumulator hough;
  // 181 angles from -90 to 90 degrees, both ends included, are one degree apart and put one
  // exactly on 0. The tight tolerance on the angle below depends on that.
  hough.Setup(181, 0, 100.0, -1.5707963267948966, 1.5707963267948966);
  for (int y = 0; y < 50; ++y) hough.Vote(30, y);  // the line x = 30
  // At angle 0 this point lies at distance 1000, beyond the table's 100, so it must neither add to
  // the peak of 50 nor write outside the table.
  hough.Vote(1000, 1000);                             // far away: most of its lines miss the table
  // The starting values differ from the expected ones, so the test fails if FindPeak leaves either
  // of them unset.
  double angle = 1, distance = 0;
  EXPECT_EQ(hough.FindPeak(&angle, &distance), 50);
  EXPECT_NEAR(angle, 0.0, 1e-9);
  EXPECT_NEAR(distance, 30.0, 1.0);
}

// ---- skew ----------------------------------------------------------------------------------

TEST(Skew, TurnedTextPages) {
  for (const char* a : {"-3", "-1", "-0.5", "0.5", "1", "3"}) {
    SCOPED_TRACE(a);
    CRasterImage page = LoadPage(std::string("skew_") + a);
    // Pillow turns anticlockwise: the lines rise to the right, y grows downward.
    const double want = -std::tan(std::stod(a) * M_PI / 180.0);
    // The estimate is a slope, not an angle: a turn of 3 degrees gives about -0.052. The tolerance
    // of 0.005 is below the 0.0087 of half a degree, so even the smallest turn has to come out
    // with the right sign.
    EXPECT_NEAR(page.EstimateSkew(), want, 0.005);
  }
  // The same turns reduced by 6 (no resolution stated), by 1 (a 75 dpi grey scan) and by 4
  // from colour.
  for (const char* a : {"-1", "3"}) {
    SCOPED_TRACE(a);
    const double want = -std::tan(std::stod(a) * M_PI / 180.0);
    CRasterImage page = LoadPage(std::string("skew_") + a);
    CRasterImage colour, small;
    page.BitonalToColour(&colour);
    // The flag says whether the stated resolution counts. It is set here so that the 300 dpi are
    // used and the reduction is 4.
    colour.resolutionFlag = 1;
    EXPECT_NEAR(colour.EstimateSkew(), want, 0.005);
    page.Downscale(small, 4);
    // After shrinking by 4 the page really has 75 dpi. Stating that selects a reduction of 1, so
    // the page is not reduced a second time.
    small.dpiX = small.dpiY = 75;
    small.resolutionFlag = 1;
    EXPECT_NEAR(small.EstimateSkew(), want, 0.005);
    page.resolutionFlag = 0;
    EXPECT_NEAR(page.EstimateSkew(), want, 0.005);
  }
  CRasterImage rules = LoadPage("rules");
  // Five vertical bars offer no text lines to measure, and the answer must be exactly 0. An empty
  // image gives the same value, so 0 can mean "no estimate" as well as "straight".
  EXPECT_EQ(rules.EstimateSkew(), 0.0);
  CRasterImage empty;
  EXPECT_EQ(empty.EstimateSkew(), 0.0);
}

TEST(Skew, ReductionByResolution) {
  struct Case {
    int flag, dpi, k;
  } cases[] = {{1, 300, 4}, {1, 75, 1}, {0, 300, 6}, {1, 100, 4}, {1, 99, 1}};
  // The cases at 99 and 100 dpi pin the step from no reduction to 4. Without the flag the factor
  // is 6 even though 300 dpi are stored.
  for (const Case& c : cases) {
    CRasterImage im = Blank(61, 37, c.dpi);
    im.resolutionFlag = c.flag;
    CSkewEstimation skew(&im);
    EXPECT_EQ(skew.ChooseReduction(), c.k);
  }
  // 1 bit: a full block is 0, paper 255; padding columns count as paper.
  CRasterImage im = Blank(10, 8);
  Box(im, 0, 0, 4, 4);
  // Inks 4 of the 16 pixels in the second block of the second row, which should give 255 - 63 =
  // 192 in integer arithmetic.
  Box(im, 4, 4, 6, 6);
  CSkewEstimation skew(&im);
  skew.ReduceToGrey(4);
  const CImageCore& r = skew.Reduced();
  // The reduced width follows from the stride in bytes, not from the 10 pixels of the image. With
  // a stride of 4, for example, it is (32 + 7) / 4 = 9 columns, the last of which holds no image
  // pixels.
  ASSERT_EQ(r.width, (im.stride * 8 + 7) / 4);
  ASSERT_EQ(r.height, 2);
  EXPECT_EQ(r.Row(0)[0], 0);
  EXPECT_EQ(r.Row(1)[1], 255 - 4 * 255 / 16);
  EXPECT_EQ(r.Row(0)[r.width - 1], 255);
}

// ---- stitching -----------------------------------------------------------------------------

TEST(Stitch, TwoScansOfOnePage) {
  const CRasterImage page = LoadPage("text");
  // Crop is not const, hence the cast. The page is the reference for the stitched result later, so
  // the test relies on Crop leaving its source unchanged.
  auto crop = [&](int x0, int y0, int x1, int y1) {
    CRasterImage part;
    const_cast<CRasterImage&>(page).Crop(&part, x0, y0, x1, y1);
    return part;
  };
  struct Case {
    const char* what;
    int direction;
    std::array<int, 4> a, b;
    // The expected offset is where the second scan begins within the first. Vertically the scans
    // share rows 1314 to 2190, 876 in all; horizontally they share columns 930 to 1550, 620 in
    // all.
    int dx, dy;
  } cases[] = {
      {"vertical", 1, {0, 0, 2480, 2190}, {0, 1314, 2480, 3508}, 0, 1314},
      {"horizontal", 0, {0, 0, 1550, 3508}, {930, 0, 2480, 3508}, 930, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRasterImage a = crop(c.a[0], c.a[1], c.a[2], c.a[3]), b = crop(c.b[0], c.b[1], c.b[2], c.b[3]);
    // Every depth one way; the other way in 1 bit only (the matching is the same code).
    for (int depth : {1, 8, 24}) {
      if (c.direction == 0 && depth != 1) continue;
      SCOPED_TRACE(depth);
      CRasterImage sa, sb, want;
      if (depth == 1) {
        sa.CopyFrom(a), sb.CopyFrom(b), want.CopyFrom(page);
      } else if (depth == 8) {
        a.BitonalToGrey(&sa), b.BitonalToGrey(&sb), const_cast<CRasterImage&>(page).BitonalToGrey(&want);
      } else {
        a.BitonalToColour(&sa), b.BitonalToColour(&sb), const_cast<CRasterImage&>(page).BitonalToColour(&want);
      }
      CRasterImage out;
      // A fixed seed makes the random choices of the matching repeatable, so a failure can be
      // reproduced. Adding the depth gives each depth its own sequence.
      CImageStitcher stitcher(&out, 12345u + static_cast<unsigned>(depth));
      // Stops here on failure, because the offsets and the output mean nothing without a match.
      ASSERT_EQ(stitcher.Stitch(&sa, &sb, c.direction), 1);
      EXPECT_EQ(stitcher.OffsetX(), c.dx);
      EXPECT_EQ(stitcher.OffsetY(), c.dy);
      // The colour scans are matched after thresholding each on its own, which may differ a
      // little between the two crops.
      if (depth != 24) {
        EXPECT_EQ(stitcher.LastMatch().mismatches, 0);
      }
      EXPECT_EQ(out.bitsPerPixel, depth);
      EXPECT_EQ(out.dpiX, 300);
      // The overlap must appear once and without a seam: the result has to equal the whole page
      // converted to the same depth.
      EXPECT_TRUE(SamePixels(out, want));
    }
  }
  // Through the facade, seeded by the clock.
  CRasterImage a = crop(0, 0, 2480, 2190), b = crop(0, 1314, 2480, 3508), out;
  // The seed changes from run to run here, so the match must not hang on one lucky sequence.
  EXPECT_EQ(out.Stitch(&a, &b, 1), 1);
  EXPECT_TRUE(SamePixels(out, page));
}

TEST(Stitch, FailuresLeaveTheOutputAlone) {
  const CRasterImage page = LoadPage("text");
  CRasterImage a, b;
  const_cast<CRasterImage&>(page).Crop(&a, 0, 0, 2480, 2190);
  const_cast<CRasterImage&>(page).Crop(&b, 0, 1314, 2480, 3508);
  // A second scan blank in its top rows has no textured window: "Error!" and 0.
  auto recorder = std::make_shared<plat::RecordingReporter>();
  {
    plat::ScopedReporter scoped(recorder);
    CRasterImage blankTop(b), out;
    // Wipes the first 400 rows of the second scan, the part that would have to be found again in
    // the first.
    CFillRegion(&blankTop, 0, 0, 2480, 400, 0).RunInPlace();
    CImageStitcher stitcher(&out, 7u);
    EXPECT_EQ(stitcher.Stitch(&a, &blankTop, 1), 0);
    EXPECT_TRUE(out.IsEmpty());
  }
  // Read after the block has ended; the shared pointer keeps the recorder alive. The failure must
  // be reported exactly once.
  EXPECT_EQ(recorder->Texts(), std::vector<std::wstring>({L"Error!"}));

  struct Case {
    const char* what;
    int aw, ah, bw, bh, abpp, bbpp, direction;
  } cases[] = {
      {"depths differ", 2480, 2190, 2480, 2194, 1, 8, 1},
      {"depth 32 is not stitched", 0, 0, 0, 0, 1, 1, 1},
      {"too narrow for the window", 1100, 2190, 1100, 2194, 1, 1, 1},
      {"too short for the search", 2480, 100, 2480, 100, 1, 1, 1},
      {"too short across a horizontal stitch", 1550, 1000, 1550, 1000, 1, 1, 0},
      {"tiny", 1, 1, 1, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRasterImage sa, sb, out;
    if (c.aw > 0) {
      sa.Create(c.aw, c.ah, c.abpp, 300);
      sb.Create(c.bw, c.bh, c.bbpp, 300);
    }
    // A new stitcher for each case keeps state from one refusal from reaching the next.
    EXPECT_EQ(CImageStitcher(&out, 1u).Stitch(&sa, &sb, c.direction), 0);
    EXPECT_TRUE(out.IsEmpty());
  }
}

}  // namespace
