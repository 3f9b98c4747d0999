// Run regions, projections, segments, cut points and extrema.
#include <sstream>

#include "temp_program_folder.h"
#include "test_util.h"

namespace {

// Turns a flat start, end, start, end array into pairs. n counts segments, so seg must hold at
// least 2 * n values. Callers may pass the filling call as the second argument, because it
// finishes before this body reads seg.
std::vector<std::pair<int, int>> Segments(const uint16_t* seg, uint16_t n) {
  std::vector<std::pair<int, int>> out;
  for (uint16_t i = 0; i < n; ++i) out.emplace_back(seg[2 * i], seg[2 * i + 1]);
  return out;
}

// Builds the text form compared with the reference files: the kind letter, the line position, then
// start and end of each run, as in "C 2 0 1 3 6".
std::string LineText(char kind, const _zq_run_line& l) {
  std::ostringstream s;
  s << kind << ' ' << l.position;
  for (uint32_t k = 0; k < l.runCount; ++k) s << ' ' << l.runs[k].start << ' ' << l.runs[k].end;
  return s.str();
}

TEST(RunRegions, WhiteBoxAndColumnRuns) {
  TestPool pool;
  _zq_image* img =
      ImageFromText({"......", "..#...", "..#...", "......", "......", "......"}, pool.handle);
  const _zq_rect box{1, 0, 5, 6};
  const _zq_rect blank{3, 0, 6, 6};
  // The box covers columns 3 to 5, which hold no black pixel. Lines without runs are still
  // present, with zero counters and a null run pointer, so callers must check runCount before
  // using runs.
  _zq_run_region* rows = ZQRunRegionGet(img, &blank, 1, ZQ_RUN_ROWS, pool.handle);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->lineCount, 6);
  for (uint32_t i = 0; i < rows->lineCount; ++i) {
    const _zq_run_line& l = rows->lines[i];
    EXPECT_EQ(l.position, i);
    EXPECT_EQ(l.runCount + l.first + l.last + l.total + l.span, 0);
    EXPECT_EQ(l.runs, nullptr);
  }
  _zq_run_region* white = ZQRunRegionGet(img, &box, 0, ZQ_RUN_COLUMNS, pool.handle);
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(white->lineCount, 4);
  EXPECT_EQ(white->direction, 90);
  EXPECT_EQ(white->value, 0);
  // The box starts at column 1, so lines[1] is image column 2. Its black pixels are in rows 1 and
  // 2, leaving white runs 0..1 and 3..6: total is 1 + 3 = 4, while span is 6 - 0 = 6 and includes
  // the black gap.
  const _zq_run_line& col2 = white->lines[1];
  EXPECT_EQ(LineText('C', col2), "C 2 0 1 3 6");
  EXPECT_EQ(col2.first, 0);
  EXPECT_EQ(col2.last, 6);
  EXPECT_EQ(col2.total, 4);
  EXPECT_EQ(col2.span, 6);
  // 45 is neither the row nor the column direction, so no region is made.
  EXPECT_EQ(ZQRunRegionGet(img, &box, 1, 45, pool.handle), nullptr);
  ZQRunRegionFree(rows, pool.handle);
  ZQRunRegionFree(white, pool.handle);
  ZQRunRegionFree(nullptr, pool.handle);
  ZQImageFree(img, pool.handle);
}

TEST(RunRegions, RunsAndProfilesMatchReferenceOnRandomImages) {
  TempProgramFolder dir;
  TestPool pool;
  std::mt19937 rng(77);
  // Jobs are only collected here and run together later. The images and boxes are therefore kept
  // in rounds until the results can be compared.
  ReferenceBatch reference(dir / "jobs.txt");
  auto path = [&](const std::string& name, int round) {
    return (dir / (name + std::to_string(round) + ".txt")).string();
  };
  auto num = [](int v) { return std::to_string(v); };
  struct Round {
    _zq_image* img;
    _zq_rect box;
  };
  std::vector<Round> rounds;
  for (int round = 0; round < 6; ++round) {
    const uint16_t w = uint16_t(20 + rng() % 120), h = uint16_t(10 + rng() % 60);
    _zq_image* img = RandomImage(rng, w, h, 0.2 + 0.1 * (round % 5), pool.handle);
    const uint16_t l = uint16_t(rng() % (w / 2)), t = uint16_t(rng() % (h / 2));
    // r lies between l + 1 and w, and b between t + 1 and h, so the box has at least one pixel and
    // stays inside the image.
    const uint16_t r = uint16_t(l + 1 + rng() % (w - l)), b = uint16_t(t + 1 + rng() % (h - t));
    rounds.push_back({img, {l, t, r, b}});
    WriteImageForReference(img, path("img", round));
    for (int value : {0, 1})
      reference.Add({"runs", path("img", round), path("runs" + num(value) + "_", round), num(l),
                     num(t), num(r), num(b), num(value)});
    reference.Add(
        {"proj", path("img", round), path("proj", round), num(l), num(t), num(r), num(b)});
  }
  // The result files read in the second loop are produced by this call, so it must come after the
  // last Add and before the first ReadLines.
  reference.Run();

  for (int round = 0; round < 6; ++round) {
    _zq_image* img = rounds[round].img;
    const _zq_rect box = rounds[round].box;
    const int l = box.left, t = box.top, r = box.right, b = box.bottom;
    for (uint8_t value : {0, 1}) {
      std::vector<std::string> got;
      _zq_run_region* rows = ZQRunRegionGet(img, &box, value, ZQ_RUN_ROWS, pool.handle);
      _zq_run_region* cols = ZQRunRegionGet(img, &box, value, ZQ_RUN_COLUMNS, pool.handle);
      ASSERT_TRUE(rows && cols);
      // Rows are appended before columns because the whole list is compared in order with the
      // reference file.
      for (uint32_t i = 0; i < rows->lineCount; ++i) got.push_back(LineText('R', rows->lines[i]));
      for (uint32_t i = 0; i < cols->lineCount; ++i) got.push_back(LineText('C', cols->lines[i]));
      EXPECT_EQ(got, ReadLines(path("runs" + num(value) + "_", round)))
          << "round " << round << " value " << int(value);
      ZQRunRegionFree(rows, pool.handle);
      ZQRunRegionFree(cols, pool.handle);
    }

    std::vector<uint16_t> rowProfile(b - t, 1), colProfile(r - l, 1);  // added to, not cleared
    ZQImageProjection(img, &box, ZQ_PROJ_ROWS, rowProfile.data(), pool.handle);
    ZQImageProjection(img, &box, ZQ_PROJ_COLUMNS, colProfile.data(), pool.handle);
    std::ostringstream rs, cs;
    rs << "ROWS";
    // The profile started at 1, so 1 is taken off again to get the pixel count.
    for (uint16_t v : rowProfile) rs << ' ' << v - 1;
    cs << "COLS";
    for (uint16_t v : colProfile) cs << ' ' << v - 1;
    EXPECT_EQ((std::vector<std::string>{rs.str(), cs.str()}), ReadLines(path("proj", round)))
        << "round " << round;

    // Cut points are the non-empty bands of that profile, in image coordinates.
    std::vector<uint16_t> seg(2 * (b - t) + 2);
    const uint16_t n =
        ZQImageFindCutPoint(img, &box, ZQ_PROJ_ROWS, seg.data(), pool.handle, 1, 0, 0);
    std::vector<std::pair<int, int>> want;
    // Rebuilds the expected bands from the profile. Because of the starting 1, a value of 1 means
    // an empty row. Adding t turns box rows into image rows: with t = 4, rows 2 up to 5 of the box
    // become the band 6..9.
    for (int y = 0; y < b - t;) {
      if (rowProfile[y] == 1) {
        ++y;
        continue;
      }
      const int s = y;
      while (y < b - t && rowProfile[y] > 1) ++y;
      want.emplace_back(s + t, y + t);
    }
    EXPECT_EQ(Segments(seg.data(), n), want);

    // The projection of the components' line equals the image's over the line's box.
    _zq_getcc_option o{img, box, 1, 1, ZQ_CC_BLACK, 0, nullptr};
    // A box without black pixels may yield no line, in which case there is nothing to compare.
    if (_zq_cc_line* line = ZQCCLineGet(&o, pool.handle)) {
      // The line's own box is used because it can be tighter than the requested one, and both
      // profiles must start at the same column and have the same length.
      const _zq_rect lb = line->box;
      std::vector<uint16_t> a(lb.right - lb.left), c(lb.right - lb.left);
      ZQCCLineProjection(line, ZQ_PROJ_COLUMNS | 4, a.data(), pool.handle);
      ZQImageProjection(img, &lb, ZQ_PROJ_COLUMNS, c.data(), pool.handle);
      EXPECT_EQ(a, c);
      ZQCCLineFree(line, pool.handle);
    }
    ZQImageFree(img, pool.handle);
  }
  EXPECT_TRUE(PoolIsConsistent(pool.handle));
}

TEST(Segments, RunsGetTable) {
  struct Case {
    std::vector<uint16_t> profile;
    uint8_t mode;
    uint16_t threshold, gap;
    std::vector<std::pair<int, int>> want;
  };
  // Mode 1 keeps values above the threshold, mode 0 those at or below it: with threshold 1 the
  // profile 5 1 5 gives 1..2 in mode 0. Neighbouring segments join when the space between them is
  // smaller than gap, so 1..3 and 5..6, which are 2 apart, become 1..6 only with gap 3.
  const Case cases[] = {
      {{0, 3, 3, 0, 0, 2, 0}, 1, 0, 0, {{1, 3}, {5, 6}}},
      {{0, 3, 3, 0, 0, 2, 0}, 1, 0, 3, {{1, 6}}},
      {{0, 3, 3, 0, 0, 2, 0}, 1, 0, 2, {{1, 3}, {5, 6}}},  // gap of exactly 2 is not below 2
      {{0, 3, 3, 0, 0, 2, 0}, 1, 2, 0, {{1, 3}}},
      {{0, 0, 0, 0}, 0, 0, 0, {{0, 4}}},
      {{0, 0, 0, 0}, 1, 0, 0, {}},
      {{5, 1, 5}, 0, 1, 0, {{1, 2}}},
      {{}, 1, 0, 0, {}},
  };
  for (const Case& c : cases) {
    uint16_t seg[16] = {};
    const uint16_t n = ZQRunsGet(c.profile.data(), uint16_t(c.profile.size()), seg, nullptr, c.mode,
                                 c.threshold, c.gap);
    EXPECT_EQ(Segments(seg, n), c.want)
        << "mode " << int(c.mode) << " gap " << c.gap << " thr " << c.threshold;
  }
}

TEST(CutPoints, ImageAndLineBands) {
  TestPool pool;
  _zq_image* img = ImageFromText(
      {"........", "..#.....", "..#..##.", "........", ".....#..", "........"}, pool.handle);
  const _zq_rect box{0, 1, 8, 6};
  uint16_t seg[32];
  // The box starts at row 1, yet the bands come back in image rows: black lies in rows 1, 2 and 4,
  // giving 1..3 and 4..5.
  EXPECT_EQ(Segments(seg, ZQImageFindCutPoint(img, &box, 0x10, seg, pool.handle, 1, 0, 0)),
            (std::vector<std::pair<int, int>>{{1, 3}, {4, 5}}));
  EXPECT_EQ(Segments(seg, ZQImageFindCutPoint(img, &box, 0x20, seg, pool.handle, 1, 0, 0)),
            (std::vector<std::pair<int, int>>{{2, 3}, {5, 7}}));
  // 0x40 names neither rows nor columns, so no segment is reported.
  EXPECT_EQ(ZQImageFindCutPoint(img, &box, 0x40, seg, pool.handle, 1, 0, 0), 0);

  _zq_getcc_option o{img, {0, 0, 8, 6}, 1, 1, ZQ_CC_BLACK, 0, nullptr};
  _zq_cc_line* line = ZQCCLineGet(&o, pool.handle);
  ASSERT_NE(line, nullptr);
  // After this the order rests on pixel counts (2, 2 and 1) instead of position. The cut points
  // below must still come out in ascending order.
  ZQCCLineSort(line, ZQ_SORT_PIXELS_DESC);
  EXPECT_EQ(Segments(seg, ZQCCLineFindCutPoint(line, 17, seg, pool.handle)),
            (std::vector<std::pair<int, int>>{{1, 3}, {4, 5}}));
  EXPECT_EQ(Segments(seg, ZQCCLineFindCutPoint(line, 33, seg, pool.handle)),
            (std::vector<std::pair<int, int>>{{2, 3}, {5, 7}}));
  // Weights: 1 per component (flag 1), its width (flag 2), its own pixels (flag 4).
  struct Case {
    uint8_t flags;
    std::vector<uint16_t> rows;
  };
  // The profile starts at the line's top, image row 1. Row 2 meets two components, one of width 1
  // and one of width 2, so it counts 2 with flag 1 and 1 + 2 = 3 with flag 2. Row 3 is empty and
  // stays 0 for each flag.
  const Case cases[] = {{0x11, {1, 2, 0, 1}}, {0x12, {1, 3, 0, 1}}, {0x14, {1, 3, 0, 1}}};
  for (const Case& c : cases) {
    std::vector<uint16_t> profile(4, 0);
    ZQCCLineProjection(line, c.flags, profile.data(), pool.handle);
    EXPECT_EQ(profile, c.rows) << int(c.flags);
  }
  ZQCCLineFree(line, pool.handle);
  ZQImageFree(img, pool.handle);
}

// A plain copy of a peak record that can be compared in one expectation and printed when it fails.
struct PeakView {
  int kind, start, end, lf, ll, rf, rl, value, lv, rv;
  bool operator==(const PeakView&) const = default;
};
// The braces fill PeakView by position, so this order must match its field order; a swap would
// compile and silently compare the wrong values.
PeakView View(const _zq_peak& p) {
  return {p.kind,       p.plateauStart, p.plateauEnd, p.leftFirst, p.leftLast,
          p.rightFirst, p.rightLast,    p.value,      p.leftValue, p.rightValue};
}
std::ostream& operator<<(std::ostream& o, const PeakView& p) {
  return o << p.kind << " [" << p.start << "," << p.end << "] L[" << p.lf << "," << p.ll << "] R["
           << p.rf << "," << p.rl << "] v" << p.value << " lv" << p.lv << " rv" << p.rv;
}

TEST(Peaks, ExtremaAndRecords) {
  TestPool pool;
  // index:             0  1  2  3  4  5  6  7  8
  const int32_t p[] = {9, 5, 5, 7, 8, 8, 3, -1, 4};
  const int32_t n = 9;
  struct Case {
    uint16_t flags;
    int32_t from, to;
    std::vector<int> ends;
  };
  // The expected numbers are the last index of each plateau, so the valley 5 5 at 1..2 is listed
  // as 2. The end of the range is excluded. A reversed range such as 7..2 gives an empty array,
  // not null.
  const Case cases[] = {
      // 4 between a missing value and the end counts both ways.
      {ZQ_PEAK_VALLEY, 0, n, {2, 6, 8}},
      {ZQ_PEAK_PEAK, 0, n, {0, 5, 8}},
      {ZQ_PEAK_PEAK | ZQ_PEAK_FIRST, 0, n, {0, 5, 8}},  // position bits are ignored
      {ZQ_PEAK_VALLEY, 3, n, {6, 8}},
      {ZQ_PEAK_VALLEY | ZQ_PEAK_STRICT, 0, 4, {2}},
      {ZQ_PEAK_VALLEY, -50, 5000, {2, 6, 8}},  // the range is clamped to the profile
      {ZQ_PEAK_VALLEY, 7, 2, {}},
  };
  for (const Case& c : cases) {
    _zq_peak_array* a = ZQPeakArrayFind(p, n, c.from, c.to, c.flags, pool.handle);
    ASSERT_NE(a, nullptr);
    std::vector<int> ends;
    for (uint16_t i = 0; i < a->count; ++i) ends.push_back(a->peaks[i].plateauEnd);
    EXPECT_EQ(ends, c.ends) << std::hex << c.flags << std::dec << " " << c.from << ".." << c.to;
    ZQPeakArrayFree(a, pool.handle);
  }
  // Flags that choose neither peaks nor valleys give null, unlike a search that merely finds
  // nothing.
  EXPECT_EQ(ZQPeakArrayFind(p, n, 0, n, 0x100, pool.handle), nullptr);

  _zq_peak_array* valleys = ZQPeakArrayFind(p, n, 0, n, ZQ_PEAK_VALLEY, pool.handle);
  ASSERT_EQ(valleys->count, 3);
  // The neighbours recorded are the adjoining extrema, not the adjoining entries. The valley 5 5
  // has the 9 at index 0 on its left and the plateau 8 8 at 4..5 on its right; the 7 at index 3 is
  // only part of the climb.
  EXPECT_EQ(View(valleys->peaks[0]), (PeakView{1024, 1, 2, 0, 0, 4, 5, 5, 9, 8}));
  // On the right this valley borders the missing entry at index 7, which is recorded with its
  // value of -1.
  EXPECT_EQ(View(valleys->peaks[1]), (PeakView{1024, 6, 6, 4, 5, 7, 7, 3, 8, -1}));
  ZQPeakArrayFree(valleys, pool.handle);

  _zq_peak_array* peaks = ZQPeakArrayFind(p, n, 0, n, ZQ_PEAK_PEAK, pool.handle);
  ASSERT_EQ(peaks->count, 3);
  // Sorting is by ascending value: the peaks were found as 9, 8, 4 and end up as 4, 8, 9.
  ZQPeakArraySort(peaks);
  EXPECT_EQ(peaks->peaks[0].value, 4);
  EXPECT_EQ(peaks->peaks[1].value, 8);
  EXPECT_EQ(peaks->peaks[2].value, 9);
  ZQPeakArrayFree(peaks, pool.handle);

  // Strict walk: 9 (peak), 5 5 (valley), 8 8 (peak), 3 (valley), then the -1 ends it.
  std::vector<int> walk;
  for (_zq_peak* e = ZQPeakFindFirst(p, n, pool.handle); e;) {
    walk.push_back(e->plateauEnd);
    // The next record is searched from the current one, so e may only be freed after this call.
    _zq_peak* next = ZQPeakFindNext(p, n, e, pool.handle);
    ZQPeakFree(e, pool.handle);
    e = next;
  }
  // The walk goes on past the missing value: the lone 4 at index 8 is the fifth extremum.
  EXPECT_EQ(walk, (std::vector<int>{0, 2, 5, 6, 8}));

  const int32_t flat[] = {2, 2, 2};
  _zq_peak* first = ZQPeakFindFirst(flat, 3, pool.handle);
  ASSERT_NE(first, nullptr);  // no neighbours at all: a plateau over the whole profile
  EXPECT_EQ(first->plateauStart, 0);
  EXPECT_EQ(first->plateauEnd, 2);
  ZQPeakFree(first, pool.handle);
  const int32_t missing[] = {-1, -1};
  EXPECT_EQ(ZQPeakFindFirst(missing, 2, pool.handle), nullptr);
  EXPECT_TRUE(PoolIsConsistent(pool.handle));
}

TEST(Peaks, PlateauPositions) {
  // A valley plateau 5 5 between 9 and 7.
  TestPool pool;
  const int32_t p[] = {9, 5, 5, 7};
  // The region is built by hand on the stack, so its lines and spans must outlive the calls and
  // must not go to ZQRunRegionFree.
  _zq_run_region region{};
  _zq_run_line lines[4] = {};
  _zq_span spans[4];
  // Each column gets a single run one row high at row p[i], so the contour read from the region is
  // the profile 9 5 5 7.
  for (int i = 0; i < 4; ++i) {
    spans[i] = {uint16_t(p[i]), uint16_t(p[i] + 1)};
    lines[i] = {1, uint16_t(10 + i), uint16_t(p[i]), uint16_t(p[i] + 1), 1, 1, &spans[i]};
  }
  // The box starts at column 10, so column 10 stands for index 0 and the valley plateau covers
  // columns 11 and 12.
  region.box = {10, 0, 14, 20};
  region.lineCount = 4;
  region.direction = 90;
  region.value = 1;
  region.lines = lines;
  struct Case {
    uint16_t column, position;
    bool valley;
  };
  // Only the matching end of the plateau counts: column 11 for FIRST and column 12 for LAST.
  // Column 10 holds the 9 and is no valley, while columns 9 and 14 lie just outside the box and
  // give 0.
  const Case cases[] = {{11, ZQ_PEAK_FIRST, true},   {12, ZQ_PEAK_FIRST, false},
                        {11, ZQ_PEAK_LAST, false},   {12, ZQ_PEAK_LAST, true},
                        {11, ZQ_PEAK_INSIDE, false}, {10, ZQ_PEAK_LAST, false},
                        {9, ZQ_PEAK_LAST, false},    {14, ZQ_PEAK_LAST, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(ZQFramePointIsPeak(&region, c.column, 1 | ZQ_PEAK_VALLEY | c.position, pool.handle),
              c.valley)
        << c.column << " " << std::hex << c.position;
  }
  // On the top contour the first entry (9) is a peak, the last (7) too.
  EXPECT_EQ(ZQFramePointIsPeak(&region, 10, 1 | ZQ_PEAK_PEAK | ZQ_PEAK_STRICT | ZQ_PEAK_LAST,
                               pool.handle),
            1);
  EXPECT_EQ(ZQFramePointIsPeak(&region, 11, 1 | ZQ_PEAK_LAST, pool.handle), 0);  // no test chosen
}

TEST(Peaks, RemoveSmallPeaks) {
  TestPool pool;
  struct Case {
    std::vector<int32_t> in;
    uint16_t threshold;
    std::vector<int32_t> out;
  };
  // The dent from 10 to 9 is 1 deep, within the threshold of 2, and is raised to 10. The drop from
  // 10 to 2 is 8 deep and is kept. In the last row 3 2 3 differs by only 1 and becomes 2 2 2.
  const Case cases[] = {
      // A small dent in a rise is filled; a deep valley stays.
      {{0, 10, 9, 10, 0, 10}, 2, {0, 10, 10, 10, 0, 10}},
      {{0, 10, 2, 10, 0, 10}, 2, {0, 10, 2, 10, 0, 10}},
      {{5, 5, 5}, 3, {5, 5, 5}},
      // Missing values stay; the small peak and valley beside them are levelled.
      {{1, -1, 3, 2, 3}, 1, {1, -1, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    // The function changes the array in place, so it works on a copy and the table stays intact.
    std::vector<int32_t> v = c.in;
    ZQArrayRemoveSmallPeak(v.data(), int32_t(v.size()), c.threshold, pool.handle);
    EXPECT_EQ(v, c.out);
  }
  EXPECT_TRUE(PoolIsConsistent(pool.handle));
  // Working memory taken from the first chunk during smoothing must have been returned by now.
  EXPECT_EQ(static_cast<_zq_mem_chunk*>(pool.handle)->usedCount, 0u);
}

}  // namespace
