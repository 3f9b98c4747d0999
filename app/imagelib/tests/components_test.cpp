// Components, run morphology, pixel counts and the seed fill of 1-bit images, checked against
// scipy.ndimage and numpy on seeded random images of odd sizes, and on hand-made cases.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imagelib/components.h"
#include "imagelib/morphology.h"
#include "imagelib/raster_image.h"
#include "peer_fixtures.h"

namespace {

using Grid = std::vector<std::string>;  // rows of '0' / '1'

// The first row alone sets the width, so the rows of a grid must all have equal length: a longer
// row would set bits past the image's width. A grid without rows asks for a 0 x 0 image instead of
// reading g[0]. Both '1' and '#' become ink, and any other character stays paper.
CRasterImage FromGrid(const Grid& g, int dpi = 300) {
  CRasterImage im;
  im.Create(static_cast<int>(g.empty() ? 0 : g[0].size()), static_cast<int>(g.size()), 1, dpi);
  for (size_t y = 0; y < g.size(); ++y)
    for (size_t x = 0; x < g[y].size(); ++x)
      if (g[y][x] == '1' || g[y][x] == '#') imagecodec::SetInk(im.Row(static_cast<int>(y)), static_cast<int>(x));
  return im;
}

// Writes '0' and '1' only, so a picture drawn with '#' does not come back as the same text.
// Expected grids that are compared with this result have to use the digits.
Grid ToGrid(const CImageCore& im) {
  Grid g(static_cast<size_t>(im.height), std::string(static_cast<size_t>(im.width), '0'));
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x)
      if (imagecodec::InkAt(im.Row(y), x)) g[static_cast<size_t>(y)][static_cast<size_t>(x)] = '1';
  return g;
}

// Seeded random pictures: plain noise of a density, and noise smeared into blobs so that
// components branch and merge.
Grid RandomGrid(int w, int h, unsigned seed) {
  std::mt19937 gen(seed);
  // Gives 25 to 64 percent ink. It is the first draw from the generator, and the pixels follow row
  // by row, so the same size and seed rebuild the same picture.
  const int density = 25 + static_cast<int>(gen() % 40);
  Grid g(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '0'));
  for (auto& row : g)
    for (auto& c : row) c = static_cast<int>(gen() % 100) < density ? '1' : '0';
  return g;
}

std::vector<std::pair<int, int>> Sizes() {
  // No width here is a multiple of 8, so in each image the last byte of a 1-bit row is only partly
  // used. The first four sizes consist of frame pixels alone, so clearing the frame leaves them
  // without any component.
  return {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 5}, {13, 11}, {31, 7}, {33, 17}, {61, 47}, {127, 9}, {65, 65}};
}

// Must match the text of records() in the Python program: the count on a line of its own, then
// size, box and first pixel for each record. Right and bottom lie one past the last pixel, so two
// pixels touching at a corner at the origin give "1\n2 0 0 2 2 0 0\n". The kind is not part of the
// text.
std::string Records(const std::vector<ComponentRecord>& recs) {
  std::ostringstream out;
  out << recs.size() << "\n";
  for (const auto& r : recs)
    out << r.pixelCount << " " << r.left << " " << r.top << " " << r.right << " " << r.bottom << " " << r.startX << " "
        << r.startY << "\n";
  return out.str();
}

// The scipy/numpy side: for every case the components (8-connected) in the order of their first
// pixel, the same after clearing the outermost frame, the window operations and the seed fills.
const char* kReference = R"(
import sys
import numpy as np
from scipy import ndimage

def records(img):
    lab, n = ndimage.label(img, structure=np.ones((3, 3), int))
    out = []
    for k in range(1, n + 1):
        ys, xs = np.nonzero(lab == k)
        first = np.argmin(ys * img.shape[1] + xs)
        out.append((len(ys), xs.min(), ys.min(), xs.max() + 1, ys.max() + 1, xs[first], ys[first]))
    out.sort(key=lambda r: (r[6], r[5]))
    return "%d\n" % len(out) + "".join("%d %d %d %d %d %d %d\n" % r for r in out)

def window(img, axis, lo, hi, op, outside):
    # op over offsets lo..hi (inclusive) along the axis, outside pixels reading as `outside`.
    h, w = img.shape
    pad = max(abs(lo), abs(hi))
    padded = np.pad(img, ((pad, pad), (0, 0)) if axis == 0 else ((0, 0), (pad, pad)), constant_values=outside)
    res = np.full(img.shape, op == "and", bool)
    for d in range(lo, hi + 1):
        shifted = padded[pad + d:pad + d + h, :] if axis == 0 else padded[:, pad + d:pad + d + w]
        res = (res & shifted) if op == "and" else (res | shifted)
    return res

def long_runs_removed(img, L):
    out = img.copy()
    h, w = img.shape
    for x in range(w):
        y = 0
        while y < h:
            if img[y, x]:
                s = y
                while y < h and img[y, x]: y += 1
                if y - s > L: out[s:y, x] = False
            else:
                y += 1
    return out

def grid(img):
    return "".join("".join("1" if v else "0" for v in row) + "\n" for row in img)

src, dst = sys.argv[1], sys.argv[2]
lines = open(src).read().split("\n")
out = []
i = 0
while i < len(lines):
    head = lines[i].split()
    i += 1
    if not head: continue
    name, w, h = head[0], int(head[1]), int(head[2])
    img = np.array([[c == "1" for c in lines[i + r]] for r in range(h)], bool).reshape(h, w)
    i += h
    out.append("case %s\n" % name)
    out.append("labels\n" + records(img))
    framed = img.copy()
    framed[0, :] = framed[-1, :] = False
    framed[:, 0] = framed[:, -1] = False
    out.append("framed\n" + records(framed))
    for L in (2, 3, 5, 16):
        out.append("dilate_rows %d\n" % L + grid(window(img, 1, 0, L - 1, "or", False)))
        out.append("erode_rows %d\n" % L + grid(window(img, 1, -(L - 1), 0, "and", True)))
        out.append("dilate_columns %d\n" % L + grid(window(img, 0, 0, L - 1, "or", False)))
        out.append("erode_columns %d\n" % L + grid(window(img, 0, -(L - 1), 0, "and", True)))
        out.append("long_runs %d\n" % L + grid(long_runs_removed(img, L)))
    # Seed fills from a few pixels, both ways.
    rng = np.random.RandomState(w * 1000 + h)
    seeds = sorted(set((rng.randint(w), rng.randint(h)) for s in range(3)))
    for x, y in seeds:
        for eight in (0, 1):
            st = np.ones((3, 3), int) if eight else ndimage.generate_binary_structure(2, 1)
            v = img[y, x]
            lab, _ = ndimage.label(img == v, structure=st)
            filled = img.copy()
            filled[lab == lab[y, x]] = not v
            out.append("fill %d %d %d\n" % (x, y, eight) + grid(filled))
open(dst, "w").write("".join(out))
)";

struct Reference {
  std::map<std::string, std::string> sections;  // "case/what" -> text
};

// Runs the reference over the cases once and splits its answer by case and section.
Reference RunReference(const std::vector<std::pair<std::string, Grid>>& cases) {
  peer::TempDir dir;
  {
    // The inner block closes the stream, and so flushes it, before Python opens the file.
    std::ofstream in(dir / "cases.txt");
    for (const auto& [name, g] : cases) {
      in << name << " " << g[0].size() << " " << g.size() << "\n";
      for (const auto& row : g) in << row << "\n";
    }
  }
  // An ASSERT would not compile in a function that returns a value. If the run fails, the failure
  // is recorded here, and lookups through Want then give "(missing)".
  EXPECT_EQ(peer::Python(kReference, {(dir / "cases.txt").string(), (dir / "out.txt").string()}), 0);
  Reference ref;
  std::ifstream out(dir / "out.txt");
  std::string line, current, section;
  while (std::getline(out, line)) {
    // rfind with position 0 is a prefix test. The case name is kept until the next such line,
    // because all the sections after it belong to that case.
    if (line.rfind("case ", 0) == 0) {
      current = line.substr(5);
      continue;
    }
    // Rows of pixels and records begin with a digit, so a leading letter marks a section heading.
    // The whole heading becomes part of the key, parameters included, as in "13x11_0/dilate_rows
    // 3" or "13x11_0/fill 4 2 1".
    if (!line.empty() && (std::isalpha(static_cast<unsigned char>(line[0])))) {
      section = current + "/" + line;
      ref.sections[section];
      continue;
    }
    // getline drops the line end, and it is put back so that a section equals the output of Text
    // or Records character for character.
    ref.sections[section] += line + "\n";
  }
  return ref;
}

std::string Text(const Grid& g) {
  std::string s;
  for (const auto& row : g) s += row + "\n";
  return s;
}

// Shares one Python run between all tests of the suite: 11 sizes with 3 pictures each make 33
// cases. The tests only read cases_ and ref_, and build a new image from the grid whenever an
// operation changes pixels.
class AgainstScipy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    unsigned seed = 1;
    for (const auto& [w, h] : Sizes())
      for (int k = 0; k < 3; ++k) {
        const std::string name = std::to_string(w) + "x" + std::to_string(h) + "_" + std::to_string(k);
        // The seed moves on with every case, so the three pictures of one size differ, and the
        // number at the end of the name keeps their keys apart.
        cases_.emplace_back(name, RandomGrid(w, h, seed++));
      }
    // Has to come after the loop, since the reference is computed from the finished list of cases.
    ref_ = new Reference(RunReference(cases_));
  }
  static void TearDownTestSuite() {
    delete ref_;
    ref_ = nullptr;
  }
  // Looks up with find, so a wrong key adds no entry to the map. The fallback is static because
  // the function returns a reference, and its text equals no real section, so a missing one shows
  // up as a failed comparison.
  static const std::string& Want(const std::string& name, const std::string& what) {
    auto it = ref_->sections.find(name + "/" + what);
    static const std::string none = "(missing)";
    return it == ref_->sections.end() ? none : it->second;
  }
  static inline std::vector<std::pair<std::string, Grid>> cases_;
  static inline Reference* ref_ = nullptr;
};

TEST_F(AgainstScipy, FindersAndLabellerAgreeWithLabel) {
  for (const auto& [name, g] : cases_) {
    SCOPED_TRACE(name);
    CRasterImage im = FromGrid(g);
    CComponentFinder finder(&im);
    ASSERT_EQ(finder.Label(), 1);
    EXPECT_EQ(Records(finder.Records()), Want(name, "labels"));

    // Works on the row pointers of the same image, so im must outlive it. The count and the order
    // of the records have to equal those of the other finder, as both are compared with the same
    // section.
    CRunComponentFinder runs(im.rows.data(), 0, 0, im.width, im.height);
    EXPECT_EQ(runs.Label(), finder.Count());
    EXPECT_EQ(Records(runs.Records()), Want(name, "labels"));

    // The labeller on an 8-bit copy (foreground 0): the frame is cleared first.
    const int w = im.width, h = im.height;
    // A separate buffer of one byte per pixel, with ink as 0 and paper as 255. The clearing of the
    // frame therefore lands here and not in im.
    std::vector<unsigned char> bytes(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bytes[static_cast<size_t>(y * w + x)] = g[y][x] == '1' ? 0 : 255;
    CComponentLabeler labeler;
    labeler.SetImage(w, h, w, 0, 255, bytes.data());
    labeler.Label();
    std::vector<ComponentRecord> asRecords;
    for (const auto& s : labeler.Statistics()) {
      ComponentRecord r;
      r.pixelCount = static_cast<int>(s.pixelCount);
      r.left = static_cast<int>(s.left);
      r.top = static_cast<int>(s.top);
      // The labeller's right and bottom are the last column and row inside the component, while
      // the records hold one past them. A lone pixel at column 4 has right 4 here and 5 in the
      // record.
      r.right = static_cast<int>(s.right) + 1;
      r.bottom = static_cast<int>(s.bottom) + 1;
      asRecords.push_back(r);
    }
    // The first pixel of component k is where label k first shows in the label buffer.
    std::vector<bool> seen(asRecords.size());
    // The scan runs row by row, so the first hit of a label is its topmost pixel and, within that
    // row, the leftmost one. That is the same choice as argmin over y * width + x in the
    // reference. Labels count from 1, hence the index k - 1.
    for (int i = 0; i < w * h; ++i) {
      const int k = labeler.Labels()[static_cast<size_t>(i)];
      if (k > 0 && !seen[static_cast<size_t>(k - 1)]) {
        seen[static_cast<size_t>(k - 1)] = true;
        asRecords[static_cast<size_t>(k - 1)].startX = i % w;
        asRecords[static_cast<size_t>(k - 1)].startY = i / w;
      }
    }
    EXPECT_EQ(Records(asRecords), Want(name, "framed"));
    EXPECT_EQ(labeler.ComponentCount(), static_cast<int>(asRecords.size()));
  }
}

TEST_F(AgainstScipy, RunOperationsEqualSlidingWindows) {
  for (const auto& [name, g] : cases_) {
    SCOPED_TRACE(name);
    // These lengths must be the same as in the Python loop, otherwise the lookup finds no section.
    // 16 is longer than a whole row or column of the smaller images, which tests windows reaching
    // past both ends.
    for (int L : {2, 3, 5, 16}) {
      SCOPED_TRACE(L);
      // Dilation looks at a pixel and the L - 1 after it, so ink grows left or up. Erosion looks
      // at the pixel and the L - 1 before it, with the outside read as ink. For L = 3, a run in
      // columns 5..9 dilates to 3..9 and erodes to 7..9.
      struct Op {
        const char* what;
        int (CRunMorphology::*run)(int);
      } ops[] = {{"dilate_rows", &CRunMorphology::DilateRows},
                 {"erode_rows", &CRunMorphology::ErodeRows},
                 {"dilate_columns", &CRunMorphology::DilateColumns},
                 {"erode_columns", &CRunMorphology::ErodeColumns},
                 {"long_runs", &CRunMorphology::RemoveLongColumnRuns}};
      for (const Op& op : ops) {
        // The operation changes the image in place, so each one starts from a new copy of the
        // grid.
        CRasterImage im = FromGrid(g);
        CRunMorphology morph(&im);
        EXPECT_EQ((morph.*op.run)(L), 1);
        EXPECT_EQ(Text(ToGrid(im)), Want(name, std::string(op.what) + " " + std::to_string(L))) << op.what;
      }
    }
  }
}

TEST_F(AgainstScipy, SeedFillReplacesTheSeedsRegion) {
  for (const auto& [name, g] : cases_) {
    SCOPED_TRACE(name);
    for (const auto& [key, want] : ref_->sections) {
      // The seeds were drawn on the Python side, so the keys are the only place to learn them. The
      // text "/fill " has 6 characters, which is why the numbers start at name.size() + 6.
      if (key.rfind(name + "/fill ", 0) != 0) continue;
      int x = 0, y = 0, eight = 0;
      std::istringstream(key.substr(name.size() + 6)) >> x >> y >> eight;
      CRasterImage im = FromGrid(g);
      const int old = imagecodec::InkAt(im.Row(y), x);
      // Fills with the opposite of the seed's value, as the reference does. The seed's own value
      // would change nothing.
      EXPECT_EQ(im.SeedFill(x, y, !old, eight), 1);
      EXPECT_EQ(Text(ToGrid(im)), want) << key;
      // EraseFrom does the same to ink seeds.
      if (old) {
        CRasterImage again = FromGrid(g);
        CComponentFinder finder(&again);
        std::vector<int> counters;
        // The callback is passed as a plain function pointer, so the lambda can't capture
        // anything. A static pointer is reachable without a capture, and it is set anew for each
        // fill because counters is a new vector every time.
        static std::vector<int>* sink;
        sink = &counters;
        EXPECT_EQ(finder.EraseFrom(x, y, eight, [](int n, int, int, int) { sink->push_back(n); return 0; }, 0), 1);
        EXPECT_EQ(Text(ToGrid(again)), want) << key;
        // The first callback argument has to count 0, 1, 2 and so on without a gap.
        for (size_t k = 0; k < counters.size(); ++k) ASSERT_EQ(counters[k], static_cast<int>(k));
      }
    }
  }
}

// ---- hand-made cases ----------------------------------------------------------------------

TEST(ComponentFinder, CornerTouchUMergeAndLargest) {
  struct Case {
    const char* what;
    Grid grid;
    std::string records;
  } cases[] = {
      {"corner touch", {"1000", "0100", "0000"}, "1\n2 0 0 2 2 0 0\n"},
      // Two arms recorded apart, joined by the bottom row: the first arm's record survives.
      {"U", {"10001", "10001", "11111"}, "1\n9 0 0 5 3 0 0\n"},
      // A later record merging two earlier ones keeps the lowest.
      {"W", {"1010100", "1010100", "1111100", "0000001"}, "2\n11 0 0 5 3 0 0\n1 6 3 7 4 6 3\n"},
      {"no ink", {"000", "000"}, "0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRasterImage im = FromGrid(c.grid);
    CComponentFinder finder(&im);
    finder.Label();
    EXPECT_EQ(Records(finder.Records()), c.records);
    // Records fresh from Label carry kind 6 until a caller changes it.
    for (const auto& r : finder.Records()) EXPECT_EQ(r.kind, 6);
    int largest = -1;
    const int got = im.GetLargestComponent(&largest);
    EXPECT_EQ(got, largest);
    // In these grids the first component is also the largest (2, 9 and 11 pixels), so the first
    // record is enough for the comparison. Without ink the answer is 0.
    EXPECT_EQ(got, finder.Records().empty() ? 0 : finder.Records()[0].pixelCount);
  }
  // A grey image is refused.
  CRasterImage grey;
  grey.Create(4, 4, 8, 300);
  EXPECT_EQ(CComponentFinder(&grey).Label(), 0);
}

TEST(ComponentFinder, SearchRectangleAndKinds) {
  CRasterImage im = FromGrid({"11000011", "00000000", "00011000"});
  CComponentFinder finder(&im);
  // The range is columns 2..6, as searchX1 is exclusive. The left pair falls outside, and of the
  // right pair in columns 6 and 7 only column 6 counts, which gives a record of one pixel.
  finder.searchX0 = 2;
  finder.searchX1 = 7;
  finder.Label();
  EXPECT_EQ(Records(finder.Records()), "2\n1 6 0 7 1 6 0\n2 3 2 5 3 3 2\n");
  // Records() hands out the finder's own list, so the kind set here is what RemoveKind looks at.
  finder.Records()[0].kind = 11;
  finder.RemoveKind(11);
  EXPECT_EQ(Records(finder.Records()), "1\n2 3 2 5 3 3 2\n");
  // A search rectangle reaching outside the image is cut to it.
  CComponentFinder wide(&im);
  wide.searchX0 = -5;
  wide.searchY1 = 100;
  wide.searchX1 = 100;
  EXPECT_EQ(wide.Label(), 1);
  EXPECT_EQ(wide.Count(), 3);
  // Labelling again without Clear appends a second set after the first.
  const std::string once = Records(wide.Records());
  EXPECT_EQ(wide.Label(), 1);
  // The text once begins with "3\n". substr(1) keeps the line end and the three records, and
  // substr(2) adds the three records again, so the expected text is a count of 6 and the same list
  // twice.
  EXPECT_EQ(Records(wide.Records()), "6" + once.substr(1) + once.substr(2));
}

TEST(ComponentFinder, EraseFourWayLeavesDiagonalAndSetSpan) {
  CRasterImage im = FromGrid({"0000", "0110", "0001"});
  CComponentFinder finder(&im);
  // With four-way connection the pair in row 1 goes, but the pixel at (3, 2) touches it only by a
  // corner and stays.
  EXPECT_EQ(finder.EraseFrom(1, 1, 0, nullptr, 0), 1);
  EXPECT_EQ(ToGrid(im), (Grid{"0000", "0000", "0001"}));
  EXPECT_EQ(finder.EraseFrom(0, 0, 1, nullptr, 0), 0);   // paper seed
  EXPECT_EQ(finder.EraseFrom(9, 0, 1, nullptr, 0), 0);   // outside
  CRasterImage wide = FromGrid({std::string(40, '0')});
  CComponentFinder spans(&wide);
  // The end is exclusive: columns 3..28 are set, 26 pixels. The span starts and ends inside a byte
  // with whole bytes between, so both partial ends and the middle are tested.
  EXPECT_EQ(spans.SetSpan(0, 3, 29, 1), 1);
  EXPECT_EQ(ToGrid(wide)[0], std::string(3, '0') + std::string(26, '1') + std::string(11, '0'));
  EXPECT_EQ(spans.SetSpan(0, -10, 100, 0), 1);  // cut to the row
  EXPECT_EQ(ToGrid(wide)[0], std::string(40, '0'));
  // Row 1 lies outside an image of one row, and the next call has an empty span from 5 to 5. Both
  // are refused with 0, unlike the span above that is merely cut.
  EXPECT_EQ(spans.SetSpan(1, 0, 5, 1), 0);
  EXPECT_EQ(spans.SetSpan(0, 5, 5, 1), 0);
}

TEST(ComponentFinder, TraceContourEndsOnEveryShape) {
  // Static so that the lambda below can reach it without a capture and still be passed as a plain
  // callback. It therefore keeps its points between cases and has to be cleared in the loop.
  static std::vector<std::pair<int, int>> points;
  auto record = [](int, int x, int y, int) {
    points.emplace_back(x, y);
    return 0;
  };
  struct Case {
    const char* what;
    Grid grid;
    int x, y, result;
    // A lower bound, as a trace may visit a pixel more than once. The 4 x 3 block has 12 pixels, 2
    // of them inside, which leaves 10 on its outline.
    size_t minPoints;
  } cases[] = {
      {"square", {"000000", "011110", "011110", "011110", "000000"}, 2, 3, 1, 10},
      {"lone pixel", {"000", "010", "000"}, 1, 1, 1, 1},
      {"on the frame", {"0110", "0110", "0000"}, 1, 0, 0, 0},
      // The top row counts as paper: the trace runs along row 1.
      {"cut by the frame", {"0110", "0110", "0110", "0000"}, 1, 2, 1, 3},
      {"paper", {"000", "000", "000"}, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    points.clear();
    CRasterImage im = FromGrid(c.grid);
    CComponentFinder finder(&im);
    EXPECT_EQ(finder.TraceContour(c.x, c.y, record, 0), c.result);
    EXPECT_GE(points.size(), c.minPoints);
    for (const auto& [x, y] : points) {
      EXPECT_GE(y, 1);
      EXPECT_TRUE(imagecodec::InkAt(im.Row(y), x));
    }
    // A finished trace is closed: its last point repeats the first. A lone pixel may report just
    // one point, so there is nothing to compare then.
    if (c.result == 1 && points.size() > 1) {
      EXPECT_EQ(points.front(), points.back());
    }
  }
}

TEST(ComponentFinder, FitLineOfBarsSquaresAndDegenerateShapes) {
  // A bar 200 x 5 is flat; a slanted bar gives its slope; a square is too thick.
  auto slopeOf = [](const Grid& g, double maxResidual, double* slope) {
    CRasterImage im = FromGrid(g);
    CComponentFinder finder(&im);
    // FitLine takes the index of a record, so the image has to be labelled first. Index 0 is the
    // only component in each of these grids.
    finder.Label();
    return finder.FitLine(0, slope, maxResidual);
  };
  Grid bar(12, std::string(210, '0'));
  for (int y = 4; y < 9; ++y)
    for (int x = 5; x < 205; ++x) bar[static_cast<size_t>(y)][static_cast<size_t>(x)] = '1';
  // A start value that no fit here gives, so the 0.0 expected below can only come from a write by
  // FitLine.
  double slope = 7.0;
  EXPECT_EQ(slopeOf(bar, 0.0, &slope), 1);
  EXPECT_DOUBLE_EQ(slope, 0.0);

  Grid slanted(40, std::string(310, '0'));
  // The integer division x / 10 moves the bar down one row every 10 columns, which is the slope of
  // 0.1 expected below. The steps are not an exact line, so this fit gets a residual limit of 1.0
  // where the flat bar passes with 0.0.
  for (int x = 5; x < 305; ++x)
    for (int k = 0; k < 4; ++k) slanted[static_cast<size_t>(5 + x / 10 + k)][static_cast<size_t>(x)] = '1';
  EXPECT_EQ(slopeOf(slanted, 1.0, &slope), 1);
  EXPECT_NEAR(slope, 0.1, 0.005);

  Grid square(30, std::string(30, '0'));
  for (int y = 5; y < 25; ++y)
    for (int x = 5; x < 25; ++x) square[static_cast<size_t>(y)][static_cast<size_t>(x)] = '1';
  slope = 7.0;
  EXPECT_EQ(slopeOf(square, 1.0, &slope), 0);
  // A refused fit must leave the caller's slope as it was.
  EXPECT_EQ(slope, 7.0);

  // A lone pixel and a component on the frame end without a fit.
  EXPECT_EQ(slopeOf({"000", "010", "000"}, 1.0, &slope), 0);
  EXPECT_EQ(slopeOf({std::string(30, '1'), std::string(30, '0')}, 1.0, &slope), 0);
}

TEST(Labeller, FrameFiltersAndRunningExtremes) {
  // 12 x 8, foreground 0: a blot of 12, a dot, a vertical stroke and a frame pixel.
  Grid g = {"100000000000", "001110000000", "001110000010", "001110000010", "000000000010",
            "000000100000", "000000000000", "000000000001"};
  std::vector<unsigned char> px(12 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) px[static_cast<size_t>(y * 12 + x)] = g[y][x] == '1' ? 0 : 255;
  CComponentLabeler lab;
  // The values before any labelling: so low and so high that the first component replaces both.
  EXPECT_EQ(lab.Largest(), 0);
  EXPECT_EQ(lab.Smallest(), 1000000000);
  lab.SetImage(12, 8, 12, 0, 255, px.data());
  lab.Label();
  EXPECT_EQ(px[0], 255);   // the frame is cleared in the caller's buffer
  EXPECT_EQ(px[95], 255);
  ASSERT_EQ(lab.ComponentCount(), 3);
  // Statistics follow the order of the first pixels: the 3 x 3 block starts in row 1, the stroke
  // of 3 in row 2 and the dot in row 5. The two frame pixels are gone before counting.
  EXPECT_EQ(lab.Statistics()[0].pixelCount, 9u);
  EXPECT_EQ(lab.Statistics()[1].pixelCount, 3u);
  EXPECT_EQ(lab.Statistics()[2].pixelCount, 1u);
  EXPECT_EQ(lab.Largest(), 9);
  EXPECT_EQ(lab.Smallest(), 1);

  // Shape: the dot (0/0) goes, the stroke (infinite) stays, the square (1) stays at 1.0.
  lab.FilterByShape(1.0f);
  // The count is read only after labelling again, as the filter works on the pixels and the
  // statistics come from Label.
  lab.Label();
  EXPECT_EQ(lab.ComponentCount(), 2);
  // Size: fewer than 5 pixels go; the extremes keep the first labelling's.
  lab.FilterBySize(5, 0);
  lab.Label();
  ASSERT_EQ(lab.ComponentCount(), 1);
  EXPECT_EQ(lab.Statistics()[0].pixelCount, 9u);
  // The dot of one pixel is long gone, yet the smallest size is still 1: the extremes run on over
  // all labellings and are not worked out again from what is left.
  EXPECT_EQ(lab.Smallest(), 1);
  // Larger than 5 go.
  lab.FilterBySize(5, 0x101);
  // The same limit of 5 works the other way with this second argument: mode 0 took the stroke of 3
  // pixels, and 0x101 takes the block of 9.
  lab.Label();
  EXPECT_EQ(lab.ComponentCount(), 0);
  EXPECT_TRUE(lab.Statistics().empty());
}

TEST(Labeller, ManyComponentsBeyondFixedTables) {
  // 40000 separate dots: more labels than any fixed table of 20000 holds.
  const int w = 402, h = 402;
  std::vector<unsigned char> px(static_cast<size_t>(w) * h, 255);
  // The dots sit on odd rows and columns from 1 to 399, 200 each way. One paper pixel lies between
  // neighbours, so none touch even by a corner, and the frame holds no ink that clearing could
  // remove.
  for (int y = 1; y < h - 1; y += 2)
    for (int x = 1; x < w - 1; x += 2) px[static_cast<size_t>(y * w + x)] = 0;
  CComponentLabeler lab;
  lab.SetImage(w, h, w, 0, 255, px.data());
  lab.Label();
  EXPECT_EQ(lab.ComponentCount(), 200 * 200);
  // Labels run in row order: the first row of dots takes 1..200, and (3, 3) is the second dot of
  // the second row, so 200 + 2.
  EXPECT_EQ(lab.Labels()[static_cast<size_t>(3 * w + 3)], 202);
  EXPECT_EQ(lab.Largest(), 1);
}

TEST(RunComponentFinder, SizeTests) {
  Grid g = {"1000000000", "0000111000", "0110111000", "0000111000", "0000000001"};
  CRasterImage im = FromGrid(g);
  CRunComponentFinder finder(im.rows.data(), 0, 0, im.width, im.height);
  EXPECT_EQ(finder.HasComponentOver(0), 1);
  EXPECT_TRUE(finder.Records().empty());
  // The limit is exclusive. The largest component has 9 pixels, so "over 9" is false and "over 8"
  // is true.
  EXPECT_EQ(finder.HasComponentOver(9), 0);
  EXPECT_EQ(finder.HasComponentOver(8), 1);
  CRasterImage blank = FromGrid({"000", "000"});
  EXPECT_EQ(CRunComponentFinder(blank.rows.data(), 0, 0, 3, 2).HasComponentOver(0), 0);

  // Clear comes before Label so that the records checked below come from this labelling alone.
  finder.Clear();
  finder.Label();
  EXPECT_EQ(finder.RemoveBySize(3, 0), 1);  // dots of 1 and 2 pixels go, the 3 x 3 block stays
  // The finder was given the rows of im, so removing a component erases its pixels there as well
  // as its record.
  EXPECT_EQ(ToGrid(im), (Grid{"0000000000", "0000111000", "0000111000", "0000111000", "0000000000"}));
  ASSERT_EQ(finder.Records().size(), 1u);
  // A second argument of 1 removes the components above the limit, here the block of 9.
  EXPECT_EQ(finder.RemoveBySize(2, 1), 1);
  EXPECT_EQ(finder.Records().size(), 0u);
  EXPECT_EQ(ToGrid(im), (Grid(5, "0000000000")));
}

TEST(RunMorphology, FacadeEdgeCases) {
  // The 0 passed as the first argument is a null target, so the operation changes im itself.
  // Direction 2 works along rows and direction 1 along columns.
  auto run = [](Grid g, int (CRasterImage::*op)(int, int, int), int direction, int length, int* result) {
    CRasterImage im = FromGrid(g);
    *result = (im.*op)(0, direction, length);
    return ToGrid(im);
  };
  int r = 0;
  // Dilation by 3 grows the pixel in column 5 leftwards to columns 3..5. The erosion below drops
  // the first two pixels of that run and so returns to column 5, which is why closing and opening
  // keep a run in its place.
  EXPECT_EQ(run({"0000010000"}, &CRasterImage::DilateRuns, 2, 3, &r), (Grid{"0001110000"}));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(run({"0001110000"}, &CRasterImage::ErodeRuns, 2, 3, &r), (Grid{"0000010000"}));
  // A row starting with ink keeps it; direction 4 changes nothing.
  EXPECT_EQ(run({"1100111"}, &CRasterImage::ErodeRuns, 2, 3, &r), (Grid{"1100001"}));
  EXPECT_EQ(run({"0101"}, &CRasterImage::DilateRuns, 4, 3, &r), (Grid{"0101"}));
  EXPECT_EQ(r, 1);
  // Closing and opening never move a run: a vertical run of rows 10..19 stays, a shorter one
  // than the element goes.
  Grid column(30, "010");
  for (int y = 0; y < 30; ++y) column[static_cast<size_t>(y)][1] = (y >= 10 && y < 20) ? '1' : '0';
  EXPECT_EQ(run(column, &CRasterImage::CloseRuns, 1, 4, &r), column);
  EXPECT_EQ(run({"0000000011110000"}, &CRasterImage::CloseRuns, 2, 4, &r), (Grid{"0000000011110000"}));
  EXPECT_EQ(run({"0000000011100000"}, &CRasterImage::OpenRuns, 2, 4, &r), (Grid{"0000000000000000"}));
  // A run exactly as long as the element survives opening: 10 rows stay with length 10 and vanish
  // with length 11.
  EXPECT_EQ(run(column, &CRasterImage::OpenRuns, 1, 10, &r), column);
  EXPECT_EQ(run(column, &CRasterImage::OpenRuns, 1, 11, &r), Grid(30, "000"));
  // A grey image is refused.
  CRasterImage grey;
  grey.Create(5, 5, 8, 300);
  EXPECT_EQ(grey.ErodeRuns(0, 1, 3), 0);
  EXPECT_EQ(grey.DilateRuns(0, 2, 3), 1);  // rows alone always answer 1
}

TEST(RunMorphology, LongColumnRuns) {
  Grid g(14, "000");
  // Column 0 gets a run of 11 rows and column 2 one of 10. With the limit 10 only the first goes,
  // as a run has to be longer than the limit to be removed.
  for (int y = 1; y <= 11; ++y) g[static_cast<size_t>(y)][0] = '1';
  for (int y = 2; y <= 11; ++y) g[static_cast<size_t>(y)][2] = '1';
  CRasterImage im = FromGrid(g);
  EXPECT_EQ(CRunMorphology(&im).RemoveLongColumnRuns(10), 1);
  for (int y = 0; y < 14; ++y) {
    EXPECT_FALSE(imagecodec::InkAt(im.Row(y), 0));
    EXPECT_EQ(imagecodec::InkAt(im.Row(y), 2), y >= 2 && y <= 11);
  }
}

TEST(PixelCount, PaddingNeverCounts) {
  struct Case {
    int width;
    std::vector<uint8_t> bytes;
    int ink, paper;
  } cases[] = {{10, {0xFF, 0xC0}, 10, 0}, {10, {0xFF, 0xFF}, 10, 0}, {10, {0x00, 0x3F}, 0, 10}, {9, {0x81, 0x80}, 3, 6}};
  // The bytes are written directly because SetInk would leave the padding clear. At width 10 the
  // second byte holds two pixels in its high bits, so 0x3F is padding alone and adds no ink. At
  // width 9, 0x81 and 0x80 give 2 + 1 ink pixels and 6 of paper.
  for (const Case& c : cases) {
    CRasterImage im;
    im.Create(c.width, 1, 1, 300);
    for (size_t k = 0; k < c.bytes.size(); ++k) im.Row(0)[k] = c.bytes[k];
    int ink = -1, paper = -1;
    EXPECT_EQ(im.CountPixels(&ink, &paper), 1);
    EXPECT_EQ(ink, c.ink);
    EXPECT_EQ(paper, c.paper);
  }
  CRasterImage grey;
  grey.Create(3, 3, 8, 300);
  int ink = -1, paper = -1;
  // For a grey image the answer is 1 although nothing is counted. The start value -1 shows that
  // the output was not written, so callers can't tell this from the result.
  EXPECT_EQ(grey.CountPixels(&ink, &paper), 1);
  EXPECT_EQ(ink, -1);
}

TEST(SeedFill, RingsAndRefusals) {
  Grid ring = {"00000", "01110", "01010", "01110", "00000"};
  Grid gap = {"00000", "01100", "01010", "01110", "00000"};  // a diagonal gap at the top right
  auto fill = [](const Grid& g, int x, int y, int value, int eight) {
    CRasterImage im = FromGrid(g);
    EXPECT_EQ(im.SeedFill(x, y, value, eight), 1);
    return ToGrid(im);
  };
  // The third and fourth arguments are the new value and whether corners connect. Four-way, the
  // hole is a single pixel closed in by the ring.
  EXPECT_EQ(fill(ring, 2, 2, 1, 0), (Grid{"00000", "01110", "01110", "01110", "00000"}));
  EXPECT_EQ(fill(ring, 1, 1, 1, 0), ring);  // already ink: nothing
  EXPECT_EQ(fill(gap, 2, 2, 1, 0), (Grid{"00000", "01100", "01110", "01110", "00000"}));
  // The paper at (3, 1) touches the hole at (2, 2) by a corner, so eight-way the hole and the
  // outside are one region and the whole image turns to ink.
  EXPECT_EQ(fill(gap, 2, 2, 1, 1), Grid(5, "11111"));  // leaks through the corner
  // A seed outside the image changes nothing but still answers 1, which the lambda checks for each
  // call.
  EXPECT_EQ(fill(gap, -1, 2, 1, 1), gap);
  EXPECT_EQ(fill(gap, 1, 1, 0, 1), Grid(5, "00000"));
}

}  // namespace
