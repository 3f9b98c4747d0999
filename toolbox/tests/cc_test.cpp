// Connected components and component lines.
#include <algorithm>
#include <cstdio>
#include <tuple>

#include "temp_program_folder.h"
#include "test_util.h"

namespace {

using Box = std::tuple<int, int, int, int>;

// Runs the extraction over the whole image. The defaults are 8-connected black components at full
// resolution.
_zq_cc_line* Extract(_zq_image* img, void* pool, uint8_t four = 0, uint8_t mode = ZQ_CC_BLACK,
                     uint8_t xr = 1, uint8_t yr = 1) {
  _zq_getcc_option o{img, {0, 0, img->width, img->height}, xr, yr, mode, four, nullptr};
  return ZQCCLineGet(&o, pool);
}

// Accepts a null line and gives an empty list, since extraction returns null when it finds no
// component. Boxes follow the line's order, so tests that don't care about order sort them first.
std::vector<Box> Boxes(const _zq_cc_line* line) {
  std::vector<Box> out;
  for (const _zq_cc* c = line ? line->first : nullptr; c; c = c->next)
    out.emplace_back(c->box.left, c->box.top, c->box.right, c->box.bottom);
  return out;
}

// Unlike Boxes, this needs a non-null line.
std::vector<int> Lefts(const _zq_cc_line* line) {
  std::vector<int> out;
  for (const _zq_cc* c = line->first; c; c = c->next) out.push_back(c->box.left);
  return out;
}

// Builds a component from its box and pixel count alone, with no runs filled in, which is enough
// for sorting, linking and line statistics. Right and bottom are exclusive.
_zq_cc* MakeCC(void* pool, uint16_t l, uint16_t t, uint16_t r, uint16_t b, uint16_t pixels = 0) {
  _zq_cc* c = static_cast<_zq_cc*>(ZQMemAlloc(sizeof(_zq_cc), pool));
  c->box = {l, t, r, b};
  c->width = uint16_t(r - l);
  c->height = uint16_t(b - t);
  c->pixelCount = pixels;
  return c;
}

_zq_cc_line* LineOf(void* pool, const std::vector<_zq_cc*>& ccs) {
  _zq_cc_line* line = ZQCCLineNew(pool, nullptr);
  // ZQ_SORT_NONE inserts at the head, so feeding the components backwards leaves the line in the
  // order of ccs. The line then owns them, and ZQCCLineFree releases them.
  for (auto it = ccs.rbegin(); it != ccs.rend(); ++it) ZQCCInsert(line, *it, ZQ_SORT_NONE);
  return line;
}

TEST(Components, ConnectivityShapesAndModes) {
  TestPool pool;
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    uint8_t four, mode;
    std::vector<Box> boxes;  // sorted
  };
  // The diagonal pair tells the two connectivities apart. The U and the W have arms that look
  // separate until the bottom row joins them, so labels must be merged late. The ring checks that
  // white mode finds the enclosed hole, and unknown modes must find nothing.
  const Case cases[] = {
      {"corner pair, 8-connected", {"#.", ".#"}, 0, ZQ_CC_BLACK, {{0, 0, 2, 2}}},
      {"corner pair, 4-connected", {"#.", ".#"}, 1, ZQ_CC_BLACK, {{0, 0, 1, 1}, {1, 1, 2, 2}}},
      {"U opening at the top",
       {"#...#", "#...#", "#...#", "#####"},
       0,
       ZQ_CC_BLACK,
       {{0, 0, 5, 4}}},
      {"W with three arms", {"#.#.#", "#.#.#", "#####"}, 1, ZQ_CC_BLACK, {{0, 0, 5, 3}}},
      {"white hole of a ring", {"####", "#..#", "####"}, 0, ZQ_CC_WHITE, {{1, 1, 3, 2}}},
      {"blank area", {"....", "...."}, 0, ZQ_CC_BLACK, {}},
      {"unknown mode 3", {"#"}, 0, 3, {}},
      {"unknown mode 5", {"#"}, 0, 5, {}},
  };
  for (const Case& c : cases) {
    _zq_image* img = ImageFromText(c.rows, pool.handle);
    _zq_cc_line* line = Extract(img, pool.handle, c.four, c.mode);
    std::vector<Box> got = Boxes(line);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.boxes) << c.name;
    // No component means a null line, not an empty one.
    EXPECT_EQ(line == nullptr, c.boxes.empty()) << c.name;
    if (line) {
      EXPECT_EQ(line->count, c.boxes.size()) << c.name;
    }
    // For the blank and unknown-mode cases this passes null, which ZQCCLineFree has to accept.
    ZQCCLineFree(line, pool.handle);
    ZQImageFree(img, pool.handle);
  }
  EXPECT_TRUE(PoolIsConsistent(pool.handle));
}

TEST(Components, AreaIsClippedAndStatisticsFilled) {
  TestPool pool;
  _zq_image* img = ImageFromText({"##..#", "##..#", "....#", "#...."}, pool.handle);
  // The area leaves out column 0 and row 3 and reaches far past the right edge. The 2 by 2 blob is
  // therefore cut to one column, and the lone pixel in the last row disappears. Reductions 3 and 0
  // are not usable values and must come back as 1.
  _zq_getcc_option o{img, {1, 0, 900, 3}, 3, 0, ZQ_CC_BLACK, 0, nullptr};
  _zq_cc_line* line = ZQCCLineGet(&o, pool.handle);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(o.xReduction, 1);  // normalised reductions are written back
  EXPECT_EQ(o.yReduction, 1);
  EXPECT_EQ(o.area.right, 900);  // the area is clipped on a copy
  std::vector<Box> got = Boxes(line);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<Box>{{1, 0, 2, 2}, {4, 0, 5, 3}}));
  EXPECT_EQ(line->count, 2);
  EXPECT_EQ(line->maxHeight, 3);
  // The mean is rounded by adding half the count before dividing: heights 2 and 3 average 2.5 and
  // give 3.
  EXPECT_EQ(line->meanHeight, 3);  // (2 + 3 + 1) / 2
  EXPECT_EQ(line->maxWidth, 1);
  const _zq_rect box{1, 0, 5, 3};
  EXPECT_TRUE(ZQRectEqu(&line->box, &box));
  // The line keeps the address of the caller's option rather than a copy.
  EXPECT_EQ(line->option, &o);
  ZQCCLineFree(line, pool.handle);
  ZQImageFree(img, pool.handle);
}

TEST(Components, RunCountStopsAtAThousand) {
  TestPool pool;
  _zq_image* img = ZQImageGenerateEmpty(3, 1200, pool.handle, ZQ_IMAGE_BINARY, 0, 0);
  // A one-pixel-wide column gives one run per row, 1200 in total. The run count stops at 1000,
  // while the pixel count and the height must still cover the full column.
  for (uint16_t y = 0; y < 1200; ++y) ZQImagePixelSet(img, 1, y, 1);
  _zq_cc_line* line = Extract(img, pool.handle);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->first->runCount, 1000);
  EXPECT_EQ(line->first->pixelCount, 1200);
  EXPECT_EQ(line->first->height, 1200);
  ZQCCLineFree(line, pool.handle);
  ZQImageFree(img, pool.handle);
}

TEST(Components, ReducedAndTwoPassExtraction) {
  TestPool pool;
  // Two blobs 3 columns apart: one component at x reduction 8, two at full resolution.
  _zq_image* img = ZQImageGenerateEmpty(64, 16, pool.handle, ZQ_IMAGE_BINARY, 0, 0);
  for (uint16_t y = 2; y < 6; ++y) {
    // The blobs cover columns 17-20 and 24-27. In cells of 8 columns these are cells 2 and 3,
    // which touch, so the coarse pass reports one box from 16 to 32, rounded out to cell borders.
    ZQImageStripeSet(img, 17, y, 4, 1);
    ZQImageStripeSet(img, 24, y, 4, 1);
  }
  _zq_cc_line* coarse = Extract(img, pool.handle, 0, ZQ_CC_BLACK, 8, 1);
  ASSERT_NE(coarse, nullptr);
  EXPECT_EQ(Boxes(coarse), (std::vector<Box>{{16, 2, 32, 6}}));
  ZQCCLineFree(coarse, pool.handle);

  // Two-pass mode gets the same reduction of 8 but must end with exact boxes at full resolution,
  // so the blobs are separate again. The option's reduction and area have to read as before the
  // call.
  _zq_getcc_option o{img, {0, 0, 64, 16}, 8, 1, ZQ_CC_TWO_PASS, 0, nullptr};
  _zq_cc_line* fine = ZQCCLineGet(&o, pool.handle);
  ASSERT_NE(fine, nullptr);
  std::vector<Box> got = Boxes(fine);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<Box>{{17, 2, 21, 6}, {24, 2, 28, 6}}));
  EXPECT_EQ(o.xReduction, 8);  // restored
  EXPECT_EQ(o.area.right, 64);
  ZQCCLineFree(fine, pool.handle);
  ZQImageFree(img, pool.handle);
  EXPECT_TRUE(PoolIsConsistent(pool.handle));
}

// Jobs for an independent labeller are queued for all images and run in one batch, then its
// component lists are compared with the toolbox's. The images stay alive between the two loops
// because the second one extracts from them.
TEST(Components, MatchIndependentLabellerOnRandomImages) {
  TempProgramFolder dir;
  TestPool pool;
  std::mt19937 rng(2024);
  ReferenceBatch reference(dir / "jobs.txt");
  std::vector<_zq_image*> images;
  auto path = [&](const std::string& name) { return (dir / name).string(); };
  for (int round = 0; round < 8; ++round) {
    const uint16_t w = uint16_t(40 + rng() % 150), h = uint16_t(30 + rng() % 90);
    // Densities run through 0.15, 0.25, 0.35 and 0.45 twice, from sparse specks to heavily joined
    // shapes.
    const double density = 0.15 + 0.1 * (round % 4);
    images.push_back(RandomImage(rng, w, h, density, pool.handle));
    const std::string img = path("img" + std::to_string(round) + ".txt");
    WriteImageForReference(images.back(), img);
    for (const char* conn : {"8", "4"})
      reference.Add({"cc", conn, img, path("cc" + std::to_string(round) + "_" + conn + ".txt")});
  }
  // Must follow the last Add and precede the first ReadLines, as the result files are read in the
  // loop below.
  reference.Run();
  for (int round = 0; round < 8; ++round) {
    for (uint8_t four : {0, 1}) {
      _zq_cc_line* line = Extract(images[round], pool.handle, four);
      ASSERT_NE(line, nullptr);
      std::vector<std::string> got;
      uint32_t n = 0;
      // n counts the linked components independently, to be checked against line->count.
      for (_zq_cc* c = line->first; c; c = c->next, ++n) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%d %d %d %d %d", c->box.left, c->box.top, c->box.right,
                      c->box.bottom, c->pixelCount);
        got.push_back(buf);
        // The component's own run region holds exactly its pixels.
        _zq_run_region* rows = ZQCCRunRegionGet(c, 1, pool.handle);
        ASSERT_NE(rows, nullptr);
        uint32_t total = 0;
        for (uint32_t i = 0; i < rows->lineCount; ++i) total += rows->lines[i].total;
        EXPECT_EQ(total, c->pixelCount);
      }
      // The two labellers may list components in different orders, so both sides are sorted as
      // text.
      std::sort(got.begin(), got.end());
      std::vector<std::string> want =
          ReadLines(path("cc" + std::to_string(round) + "_" + (four ? "4" : "8") + ".txt"));
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want) << "round " << round << " four-connected " << int(four);
      EXPECT_EQ(line->count, n);
      ZQCCLineFree(line, pool.handle);
    }
    ZQImageFree(images[round], pool.handle);
  }
  EXPECT_TRUE(PoolIsConsistent(pool.handle));
  // The run regions requested above were not freed one by one; a zero count shows they went with
  // their components in ZQCCLineFree.
  EXPECT_EQ(static_cast<_zq_mem_chunk*>(pool.handle)->usedCount, 0u);
}

TEST(ComponentLines, SortKeys) {
  TestPool pool;
  // Boxes chosen so that every key orders them differently from the input order.
  struct Item {
    uint16_t l, t, r, b, pixels;
  };
  // Widths are 3, 10, 1, 1 and heights 20, 4, 2, 1, giving areas 60, 40, 2 and 1. Items 1 and 3
  // share left 2, items 0 and 2 share top 10, and items 2 and 3 share width 1, so tie handling
  // shows.
  const Item items[] = {
      {5, 10, 8, 30, 40}, {2, 0, 12, 4, 7}, {9, 10, 10, 12, 2}, {2, 20, 3, 21, 1}};
  struct Case {
    uint8_t key;
    std::vector<int> order;  // indices into items
  };
  // With a single key, the later of two equal items comes first: left ascending gives 3 before 1.
  // A second key settles the tie instead: left then top puts item 1 (top 0) before item 3 (top
  // 20).
  const Case cases[] = {
      {ZQ_SORT_NONE, {0, 1, 2, 3}},
      {ZQ_SORT_LEFT_ASC, {3, 1, 0, 2}},
      {ZQ_SORT_LEFT_DESC, {2, 0, 3, 1}},
      {ZQ_SORT_TOP_ASC, {1, 2, 0, 3}},
      {ZQ_SORT_TOP_DESC, {3, 2, 0, 1}},
      {ZQ_SORT_HEIGHT_ASC, {3, 2, 1, 0}},
      {ZQ_SORT_HEIGHT_DESC, {0, 1, 2, 3}},
      {ZQ_SORT_WIDTH_ASC, {3, 2, 0, 1}},
      {ZQ_SORT_WIDTH_DESC, {1, 0, 3, 2}},
      {ZQ_SORT_AREA_ASC, {3, 2, 1, 0}},
      {ZQ_SORT_AREA_DESC, {0, 1, 2, 3}},
      {ZQ_SORT_PIXELS_ASC, {3, 2, 1, 0}},
      {ZQ_SORT_PIXELS_DESC, {0, 1, 2, 3}},
      {ZQ_SORT_LEFT_ASC_TOP_ASC, {1, 3, 0, 2}},
      {31, {3, 1, 0, 2}},
      {11, {2, 0, 3, 1}},
      {ZQ_SORT_RIGHT_DESC_TOP_ASC, {1, 2, 0, 3}},
      {ZQ_SORT_TOP_ASC_LEFT_ASC, {1, 0, 2, 3}},
      {ZQ_SORT_BOTTOM_DESC_LEFT_ASC, {0, 3, 2, 1}},
      {74, {1, 2, 3, 0}},
      {95, {3, 2, 1, 0}},  // not a key: every component goes to the head in turn
  };
  // Each case gets fresh components. ccs keeps their pointers in input order, so a pointer's
  // position there is its index in items.
  for (const Case& c : cases) {
    std::vector<_zq_cc*> ccs;
    for (const Item& it : items)
      ccs.push_back(MakeCC(pool.handle, it.l, it.t, it.r, it.b, it.pixels));
    _zq_cc_line* line = LineOf(pool.handle, ccs);
    ZQCCLineSort(line, c.key);
    std::vector<int> order;
    for (_zq_cc* x = line->first; x; x = x->next)
      order.push_back(int(std::find(ccs.begin(), ccs.end(), x) - ccs.begin()));
    EXPECT_EQ(order, c.order) << "key " << int(c.key);
    // The backward links agree with the forward ones.
    std::vector<int> back;
    // Walking from the tail and inserting at the front must rebuild the forward order, which
    // proves that last and the prev links were updated too.
    for (_zq_cc* x = line->last; x; x = x->prev)
      back.insert(back.begin(), int(std::find(ccs.begin(), ccs.end(), x) - ccs.begin()));
    EXPECT_EQ(back, order);
    ZQCCLineFree(line, pool.handle);
  }
}

TEST(ComponentLines, InsertRemoveMergeCopy) {
  TestPool pool;
  _zq_cc_line* line =
      LineOf(pool.handle, {MakeCC(pool.handle, 5, 0, 7, 4), MakeCC(pool.handle, 2, 0, 3, 2),
                           MakeCC(pool.handle, 9, 0, 12, 6)});
  ZQCCLineSort(line, ZQ_SORT_LEFT_ASC);
  EXPECT_EQ(Lefts(line), (std::vector<int>{2, 5, 9}));
  ZQCCLineSort(line, ZQ_SORT_LEFT_DESC);
  EXPECT_EQ(Lefts(line), (std::vector<int>{9, 5, 2}));
  // ZQ_SORT_NONE leaves the current order alone.
  ZQCCLineSort(line, ZQ_SORT_NONE);
  EXPECT_EQ(Lefts(line), (std::vector<int>{9, 5, 2}));

  // Equal keys: the inserted component comes first.
  ZQCCLineSort(line, ZQ_SORT_LEFT_ASC);
  // Shares left 5 with an existing component but differs in top and size, so the pointer check
  // below can tell them apart.
  _zq_cc* twin = MakeCC(pool.handle, 5, 1, 6, 2);
  ZQCCInsert(line, twin, ZQ_SORT_LEFT_ASC);
  EXPECT_EQ(Lefts(line), (std::vector<int>{2, 5, 5, 9}));
  EXPECT_EQ(line->first->next, twin);
  EXPECT_EQ(line->count, 4);
  EXPECT_EQ(line->maxHeight, 6);
  EXPECT_EQ(line->meanHeight, 3);  // (4 + 2 + 6 + 1 + 2) / 4

  // The last argument 0 unlinks the component without freeing it, which is why twin can still be
  // read and inserted again.
  ZQCCRemove(line, twin, pool.handle, 0);
  EXPECT_EQ(twin->prev, nullptr);
  EXPECT_EQ(twin->next, nullptr);
  EXPECT_EQ(line->count, 3);
  ZQCCRemove(line, twin, pool.handle, 0);  // not in the line any more: nothing happens
  EXPECT_EQ(line->count, 3);
  ZQCCInsert(line, twin, ZQ_SORT_NONE);
  EXPECT_EQ(line->first, twin);
  EXPECT_EQ(line->count, 4);

  // Taken before the merge, so the copy holds four components of its own that can later be merged
  // into other.
  _zq_cc_line* deep = ZQCCLineCopy(line, pool.handle, 1);
  EXPECT_EQ(Lefts(deep), Lefts(line));
  EXPECT_EQ(deep->count, line->count);

  _zq_cc_line* other =
      LineOf(pool.handle, {MakeCC(pool.handle, 0, 0, 1, 10), MakeCC(pool.handle, 20, 0, 30, 1)});
  // Merging moves the components: other ends up empty but remains allocated, so it can be reused
  // below and still has to be freed.
  ZQCCLineMerge(line, other, ZQ_SORT_LEFT_ASC, pool.handle);
  EXPECT_EQ(Lefts(line), (std::vector<int>{0, 2, 5, 5, 9, 20}));
  EXPECT_EQ(line->count, 6);
  EXPECT_EQ(line->maxHeight, 10);
  EXPECT_EQ(line->maxWidth, 10);
  EXPECT_EQ(other->count, 0);
  EXPECT_EQ(other->first, nullptr);
  // Weighted means: (mean 3 x 4 + mean 6 x 2 + 3) / 6 for the heights.
  EXPECT_EQ(line->meanHeight, (3 * 4 + 6 * 2 + 3) / 6);

  // Merging into an empty line takes the source as it stands.
  ZQCCLineMerge(other, deep, ZQ_SORT_NONE, pool.handle);
  EXPECT_EQ(other->count, 4);
  EXPECT_EQ(deep->count, 0);

  // A one-component line becomes empty when that component goes.
  _zq_cc_line* single = LineOf(pool.handle, {MakeCC(pool.handle, 1, 1, 2, 2)});
  // With 1 as the last argument the component is freed as well; the zero usedCount at the end
  // depends on it.
  ZQCCRemove(single, single->first, pool.handle, 1);
  EXPECT_EQ(single->first, nullptr);
  EXPECT_EQ(single->count, 0);
  // Emptying the line resets its box rather than keeping the old left of 1.
  EXPECT_EQ(single->box.left, 0x7fff);

  for (_zq_cc_line* l : {line, other, deep, single}) ZQCCLineFree(l, pool.handle);
  EXPECT_TRUE(PoolIsConsistent(pool.handle));
  EXPECT_EQ(static_cast<_zq_mem_chunk*>(pool.handle)->usedCount, 0u);
}

TEST(ComponentLines, CopyKeepsRunsOnlyWhenDeep) {
  TestPool pool;
  _zq_image* img = ImageFromText({"##.", ".##"}, pool.handle);
  _zq_cc_line* line = Extract(img, pool.handle);
  ASSERT_NE(line, nullptr);
  // A user value shows that even a shallow copy carries the plain fields.
  line->first->user[0] = 77;
  _zq_cc* shallow = ZQCCCopy(line->first, pool.handle, 0);
  _zq_cc* deep = ZQCCCopy(line->first, pool.handle, 1);
  EXPECT_EQ(shallow->runHead, nullptr);
  EXPECT_EQ(shallow->user[0], 77);
  ASSERT_NE(deep->runHead, nullptr);

  // Painting from the run list and from the run region gives the same pixels.
  _zq_image* a = ZQImageGenerateEmpty(3, 2, pool.handle, ZQ_IMAGE_BINARY, 0, 0);
  ZQImageCCSet(a, deep, 0, 0);
  EXPECT_EQ(ImageToText(a), (std::vector<std::string>{"##.", ".##"}));
  // Asking for regions replaces the run list, so the painting calls after this point work from the
  // regions. runCount still reports the 2 original runs.
  ASSERT_NE(ZQCCRunRegionGet(deep, 2, pool.handle), nullptr);
  EXPECT_EQ(deep->runHead, nullptr);  // released once the regions exist
  EXPECT_EQ(deep->runCount, 2);
  ZQImageCCClear(a, deep, 0, 0);
  EXPECT_EQ(ImageToText(a), (std::vector<std::string>{"...", "..."}));
  // Shifted painting: a run that does not lie wholly inside is skipped.
  ZQImageCCSet(a, deep, 1, 0);
  EXPECT_EQ(ImageToText(a), (std::vector<std::string>{"...", "##."}));
  // Wipes the previous painting, so the next check sees just the pixels shifted up by one row.
  ZQImageSet(a, 0);
  ZQImageCCSet(a, deep, -1, 0);
  EXPECT_EQ(ImageToText(a), (std::vector<std::string>{".##", "..."}));
  // Direction 3 is neither rows (1) nor columns (2).
  EXPECT_EQ(ZQCCRunRegionGet(deep, 3, pool.handle), nullptr);

  ZQMemFree(shallow, pool.handle);
  // The deep copy owns regions, so it is wrapped in a line and released through ZQCCLineFree; the
  // shallow copy has no runs and goes back as a plain block.
  ZQCCLineFree(LineOf(pool.handle, {deep}), pool.handle);
  ZQImageFree(a, pool.handle);
  ZQCCLineFree(line, pool.handle);
  ZQImageFree(img, pool.handle);
}

TEST(ComponentMeasures, AboveLeftAndDistances) {
  TestPool pool;
  // a: a bar on rows 0-1 over columns 0-5; b: a hook whose ink starts lower on the left.
  _zq_image* img = ImageFromText(
      {
          "######....",
          "######....",
          "..........",
          "...###....",
          "#..###....",
          "#.........",
          "#.......##",
      },
      pool.handle);
  _zq_cc_line* line = Extract(img, pool.handle);
  ASSERT_NE(line, nullptr);
  ZQCCLineSort(line, ZQ_SORT_LEFT_ASC);
  // The four tops differ, so this second sort alone fixes the order used below.
  ZQCCLineSort(line, ZQ_SORT_TOP_ASC);
  // Order by top: bar (0), block (3), left stroke (4), right dot (6).
  _zq_cc* bar = line->first;
  _zq_cc* block = bar->next;
  _zq_cc* stroke = block->next;
  _zq_cc* dot = stroke->next;
  ASSERT_EQ(bar->box.top, 0);
  ASSERT_EQ(block->box.top, 3);
  ASSERT_EQ(stroke->box.left, 0);
  ASSERT_EQ(dot->box.left, 8);

  EXPECT_EQ(ZQCCAboveCC(bar, block, pool.handle), 0);   // wholly above
  EXPECT_EQ(ZQCCAboveCC(block, bar, pool.handle), -1);  // wholly below
  // A component does not count as above itself.
  EXPECT_EQ(ZQCCAboveCC(bar, bar, pool.handle), -1);
  EXPECT_EQ(ZQCCAboveCC(block, dot, pool.handle), 0);
  EXPECT_EQ(ZQCCAboveCC(stroke, block, pool.handle), -1);  // rows overlap, no shared column
  EXPECT_EQ(ZQCCLeftCC(stroke, block, pool.handle), 0);
  EXPECT_EQ(ZQCCLeftCC(block, dot, pool.handle), 0);

  EXPECT_EQ(ZQCCDistance(bar, block, 2, pool.handle), 1);  // rows 2 empty
  EXPECT_EQ(ZQCCDistance(block, bar, 2, pool.handle), 1);  // either order
  // Direction 1 measures the gap between columns: the stroke ends at 1 and the block starts at 3.
  // Direction 2 above measured rows in the same way, from 2 to 3.
  EXPECT_EQ(ZQCCDistance(stroke, block, 1, pool.handle), 2);
  // A direction other than 1 or 2 gives 0.
  EXPECT_EQ(ZQCCDistance(bar, block, 7, pool.handle), 0);
  EXPECT_EQ(ZQCCLineDistance(block, line, 1, pool.handle), 0);  // the block itself is in the line

  _zq_cc_line* empty = ZQCCLineNew(pool.handle, nullptr);
  // With no component to measure against, the result is the largest distance, 0x7fff, rather than
  // 0, which would mean touching.
  EXPECT_EQ(ZQCCLineDistance(block, empty, 1, pool.handle), 0x7fff);
  ZQCCLineFree(empty, pool.handle);

  // The ratio is width * 100 / height, truncated and capped at 255, so 100 / 3 gives 33.
  EXPECT_EQ(ZQCCWHRatio(bar, pool.handle), 255);    // 6 wide, 2 high: 300
  EXPECT_EQ(ZQCCWHRatio(stroke, pool.handle), 33);  // 1 wide, 3 high
  EXPECT_EQ(ZQCCWHRatio(block, pool.handle), 150);  // 3 wide, 2 high

  // Row runs: 6,6,3,3,1,1,1,2 -> bins 1 (3 times), 3 (2), 6 (2)
  EXPECT_EQ(ZQCCLineStrokeWidth(line, 1, pool.handle), 1);
  ZQCCLineFree(line, pool.handle);
  ZQImageFree(img, pool.handle);
}

}  // namespace
