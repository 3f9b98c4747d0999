// Rectangles, queue and stack.
#include "test_util.h"

namespace {

// Lets the tables use plain ints in the order left, top, right, bottom. The casts are needed
// because braces reject narrowing, and values outside 0 to 65535 would wrap.
_zq_rect R(int l, int t, int r, int b) {
  return {uint16_t(l), uint16_t(t), uint16_t(r), uint16_t(b)};
}

// The numbers behind the named keys, relations and kinds are part of the C interface: libraries
// built against an older header pass them as plain numbers.
static_assert(ZQ_SORT_LEFT_ASC == 101 && ZQ_SORT_TOP_ASC == 103 && ZQ_SORT_PIXELS_DESC == 112 &&
              ZQ_SORT_RIGHT_DESC_TOP_ASC == 23 && ZQ_SORT_LEFT_ASC_TOP_ASC == 41 &&
              ZQ_SORT_BOTTOM_DESC_LEFT_ASC == 62 && ZQ_SORT_TOP_ASC_LEFT_ASC == 81);
static_assert(ZQ_OVERLAP_HORIZONTAL == 1 && ZQ_OVERLAP_VERTICAL == 2 && ZQ_IN_HORIZONTAL == 1 &&
              ZQ_IN_VERTICAL == 2 && ZQ_IN_BOTH == 3);
static_assert(ZQ_DIFF_HEIGHT == 72 && ZQ_DIFF_WIDTH == 87 && ZQ_DIFF_CENTRE_X == 165 &&
              ZQ_DIFF_CENTRE_Y == 166);
static_assert(ZQ_POS_UPPER_RIGHT == 1 && ZQ_POS_ABOVE == 5 && ZQ_POS_RIGHT == 8 &&
              ZQ_POS_COVERS == 9 && ZQ_POS_WITHIN == 10 && ZQ_POS_BELOW_LEFT == 14);

TEST(Rect, InitAssignMergeEqu) {
  _zq_rect a = R(1, 2, 3, 4);
  ZQRectInit(&a);
  // An empty rectangle is inverted, with left and top at 0x7fff and right and bottom at 0, so it
  // differs from an all-zero rectangle. Merging must treat both as having no area to contribute.
  const _zq_rect empty = R(0x7fff, 0x7fff, 0, 0);
  EXPECT_TRUE(ZQRectEqu(&a, &empty));

  const _zq_rect src = R(10, 10, 20, 20);
  struct Case {
    _zq_rect destination;
    _zq_rect want;
  };
  // In the last row the union takes the smaller left and top and the larger right and bottom:
  // min(12, 10) = 10, min(0, 10) = 0, max(30, 20) = 30, max(15, 20) = 20.
  const Case merges[] = {
      {R(0x7fff, 0x7fff, 0, 0), src},    // empty
      {R(0, 0, 0, 0), src},              // fresh zero rectangle
      {R(5, 5, 5, 9), R(5, 5, 20, 20)},  // zero width but some height is a real rectangle
      {R(12, 0, 30, 15), R(10, 0, 30, 20)},
  };
  for (const Case& c : merges) {
    _zq_rect d = c.destination;
    ZQRectMerge(&d, &src);
    EXPECT_TRUE(ZQRectEqu(&d, &c.want))
        << d.left << "," << d.top << "," << d.right << "," << d.bottom;
  }

  _zq_rect d;
  const _zq_rect odd = R(3, 1, 13, 2);
  ZQRectAssign(&d, &odd, 0);
  EXPECT_TRUE(ZQRectEqu(&d, &odd));
  // A nonzero last argument widens the rectangle horizontally: left goes down from 3 to 0 and
  // right up from 13 to 16, while top and bottom keep their values.
  ZQRectAssign(&d, &odd, 1);
  const _zq_rect aligned = R(0, 1, 16, 2);
  EXPECT_TRUE(ZQRectEqu(&d, &aligned));
}

TEST(Rect, Overlaps) {
  struct Case {
    int as, ae, bs, be;
    int overlap, up, ap, bp;
  };
  // Intervals exclude their end. For 0..10 and 5..15 the overlap is 5 and the union 15, giving 5 *
  // 100 / 15 = 33 percent of the union and 50 percent of each interval. In the first row only the
  // union percentage is lifted to 1; the share of the second interval, 1 in 1000, stays 0.
  const Case cases[] = {
      {0, 1, 0, 1000, 1, 1, 100, 0},                             // tiny union percent lifted to 1
      {0, 10, 10, 20, 0, 0, 0, 0},                               // touching
      {0, 10, 5, 15, 5, 33, 50, 50}, {5, 5, 0, 10, 0, 0, 0, 0},  // empty interval
      {0, 10, 20, 30, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting at 9 shows that the expected zeros were really written.
    uint8_t up = 9, ap = 9, bp = 9;
    EXPECT_EQ(ZQLineOverlap(c.as, c.ae, c.bs, c.be, &up, &ap, &bp), c.overlap);
    EXPECT_EQ((std::vector<int>{up, ap, bp}), (std::vector<int>{c.up, c.ap, c.bp}))
        << c.as << " " << c.ae << " " << c.bs << " " << c.be;
  }
  EXPECT_EQ(ZQLineOverlap(0, 10, 5, 15, nullptr, nullptr, nullptr), 5);

  const _zq_rect a = R(0, 0, 10, 10), b = R(10, 5, 20, 15);
  uint8_t up = 7;
  // Horizontally a ends at 10 where b starts, so nothing is shared. Vertically 0..10 and 5..15
  // share 5.
  EXPECT_EQ(ZQRectOverlap(&a, &b, ZQ_OVERLAP_HORIZONTAL, &up, nullptr, nullptr), 0);
  EXPECT_EQ(ZQRectOverlap(&a, &b, ZQ_OVERLAP_VERTICAL, &up, nullptr, nullptr), 5);
  up = 7;
  EXPECT_EQ(ZQRectOverlap(&a, &b, 3, &up, nullptr, nullptr), 0);
  EXPECT_EQ(up, 7);  // no output for an unknown direction

  EXPECT_FLOAT_EQ(VEdgeOverlapRatio(a, b), 0.5f);
  EXPECT_FLOAT_EQ(HEdgeOverlapRatio(a, b), 0.0f);
  // The shared width of 2 is divided by the narrower width, 2, not by the 10 of a, so full
  // containment gives 1.
  EXPECT_FLOAT_EQ(HEdgeOverlapRatio(a, R(2, 0, 4, 1)), 1.0f);
}

TEST(Rect, InDifferencePositionDistance) {
  const _zq_rect outer = R(0, 0, 100, 50), inner = R(10, 60, 20, 70);
  // Horizontally 10..20 lies inside 0..100, but vertically 60..70 is outside 0..50. Asking for
  // both therefore fails although one direction holds.
  EXPECT_EQ(ZQRectIn(&inner, &outer, ZQ_IN_HORIZONTAL), 1);
  EXPECT_EQ(ZQRectIn(&inner, &outer, ZQ_IN_BOTH), 0);
  EXPECT_EQ(ZQRectIn(&inner, &outer, ZQ_IN_VERTICAL), 0);
  EXPECT_EQ(ZQRectIn(&outer, &outer, 6), 1);  // bit 2 set: vertical test
  // The value 4 contains neither direction bit, so even a rectangle compared with itself gives 0.
  EXPECT_EQ(ZQRectIn(&outer, &outer, 4), 0);

  const _zq_rect a = R(0, 0, 10, 20), b = R(4, 0, 24, 10);
  struct DiffCase {
    uint8_t kind;
    int result, ap, bp;
  };
  // Each difference is given as a percentage of a's size and of b's, and the result is the larger
  // one. The centres in x are 5 and 14: a difference of 9 is 90 percent of width 10 and 45 percent
  // of width 20. The unknown kind 1 returns 0 and leaves both outputs at 7.
  const DiffCase diffs[] = {{ZQ_DIFF_HEIGHT, 100, 50, 100},
                            {ZQ_DIFF_WIDTH, 100, 100, 50},
                            {ZQ_DIFF_CENTRE_X, 90, 90, 45},
                            {ZQ_DIFF_CENTRE_Y, 50, 25, 50},
                            {1, 0, 7, 7}};
  for (const DiffCase& c : diffs) {
    uint8_t ap = 7, bp = 7;
    EXPECT_EQ(ZQRectDifference(&a, &b, c.kind, &ap, &bp), c.result) << int(c.kind);
    EXPECT_EQ(ap, c.ap) << int(c.kind);
    EXPECT_EQ(bp, c.bp) << int(c.kind);
  }
  const _zq_rect flat = R(0, 5, 10, 5);
  // A height of zero leaves no base for a percentage, and 255 is returned instead.
  EXPECT_EQ(ZQRectDifference(&flat, &a, ZQ_DIFF_HEIGHT, nullptr, nullptr), 255);

  const _zq_rect ref = R(100, 100, 200, 200);
  struct PosCase {
    _zq_rect a;
    uint8_t strict, code;
  };
  // The first six rows lie wholly above or below ref, and the horizontal place picks the variant:
  // 120..140 falls within 100..200 and gives plain ABOVE, while 300..320 lies beyond it and gives
  // ABOVE_RIGHT. Small rectangles inside ref get a corner code when they sit near a corner, and
  // WITHIN when centred.
  const PosCase positions[] = {
      {R(120, 10, 140, 50), 0, ZQ_POS_ABOVE},
      {R(300, 10, 320, 50), 0, ZQ_POS_ABOVE_RIGHT},
      {R(10, 10, 20, 50), 0, ZQ_POS_ABOVE_LEFT},
      {R(120, 250, 140, 260), 0, ZQ_POS_BELOW},
      {R(300, 250, 310, 260), 0, ZQ_POS_BELOW_RIGHT},
      {R(10, 250, 20, 260), 0, ZQ_POS_BELOW_LEFT},
      {R(110, 100, 120, 110), 0, ZQ_POS_UPPER_LEFT},
      {R(180, 100, 190, 110), 0, ZQ_POS_UPPER_RIGHT},
      {R(110, 190, 120, 200), 0, ZQ_POS_LOWER_LEFT},
      {R(180, 190, 190, 200), 0, ZQ_POS_LOWER_RIGHT},
      {R(60, 140, 90, 160), 0, ZQ_POS_LEFT},
      {R(210, 140, 230, 160), 0, ZQ_POS_RIGHT},
      {R(140, 140, 160, 160), 0, ZQ_POS_WITHIN},
      {R(0, 130, 300, 170), 0, ZQ_POS_COVERS},
      {ref, 0, ZQ_POS_COVERS},  // itself: equal areas
      {ref, 1, ZQ_POS_COVERS},  // equal percentage sums: only the last rule applies
      {R(105, 105, 195, 195), 1, ZQ_POS_WITHIN},
      {R(90, 90, 210, 210), 1, ZQ_POS_COVERS},
  };
  for (const PosCase& c : positions)
    EXPECT_EQ(ZQRectPosition(&c.a, &ref, c.strict), c.code)
        << c.a.left << "," << c.a.top << "," << c.a.right << "," << c.a.bottom << " strict "
        << int(c.strict);

  struct DistCase {
    _zq_rect a, b;
    int h, v, centre;
  };
  // Gaps are 0 where the projections overlap. The centre distance is rounded to nearest: in the
  // second row the centres (5, 5) and (10, 25) are sqrt(425) = 20.6 apart, which gives 21.
  const DistCase distances[] = {
      {R(0, 0, 10, 10), R(5, 5, 15, 15), 0, 0, 7},
      {R(0, 0, 10, 10), R(5, 20, 15, 30), 0, 10, 21},
      {R(0, 0, 10, 10), R(30, 2, 40, 12), 20, 0, 30},
      {R(0, 0, 10, 10), R(13, 14, 20, 20), 3, 4, 17},
  };
  for (const DistCase& c : distances) {
    uint16_t h = 99, v = 99, centre = 99;
    EXPECT_EQ(ZQRectDistance(&c.a, &c.b, &h, &v, nullptr), uint32_t(c.h + c.v));
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(v, c.v);
    // The return value depends on the outputs requested: with a centre pointer it is the centre
    // distance, whereas the call above returns the sum of the two gaps.
    EXPECT_EQ(ZQRectDistance(&c.a, &c.b, nullptr, nullptr, &centre), uint32_t(c.centre));
    EXPECT_EQ(centre, c.centre);
  }
  EXPECT_EQ(ZQRectDistance(&a, &b, nullptr, nullptr, nullptr), 0u);
}

TEST(Containers, QueueWrapsAndDropsOverflow) {
  TestPool pool;
  // Only the addresses of these variables are used, so they need no values.
  int A, B, C, D, E;
  _zq_queue* q = ZQQueueInit(3, pool.handle);
  ASSERT_NE(q, nullptr);
  // The capacity is 3, so the fourth push is dropped and the stored elements are not overwritten.
  for (int* e : {&A, &B, &C, &D}) ZQQueueElementPush(e, q);
  EXPECT_EQ(ZQQueueElementNumber(q), 3);
  EXPECT_EQ(ZQQueueElementGet(2, q), &C);
  EXPECT_EQ(ZQQueueElementPop(q), &A);
  // Popping A freed a slot, so E is accepted and index 2 now reaches it. Indexes count from the
  // oldest element, not from a fixed slot.
  ZQQueueElementPush(&E, q);
  EXPECT_EQ(ZQQueueElementGet(0, q), &B);
  EXPECT_EQ(ZQQueueElementGet(2, q), &E);
  EXPECT_EQ(ZQQueueElementGet(3, q), nullptr);
  EXPECT_EQ(ZQQueueElementGet(-1, q), nullptr);
  EXPECT_EQ(ZQQueueElementPop(q), &B);
  EXPECT_EQ(ZQQueueElementPop(q), &C);
  EXPECT_EQ(ZQQueueElementPop(q), &E);
  EXPECT_EQ(ZQQueueElementPop(q), nullptr);
  EXPECT_EQ(ZQQueueElementNumber(nullptr), 0);
  EXPECT_EQ(ZQQueueElementPop(nullptr), nullptr);
  ZQQueueElementPush(&A, nullptr);
  ZQQueueDestroy(q, pool.handle);

  _zq_stack* s = ZQStackInit(2, pool.handle);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ZQStackElementPop(s), nullptr);
  EXPECT_EQ(ZQStackElementGetTop(s), nullptr);
  // The third push exceeds the capacity of 2 and is dropped, which leaves B on top. Stack indexes
  // count from the bottom.
  for (int* e : {&A, &B, &C}) ZQStackElementPush(e, s);
  EXPECT_EQ(ZQStackElementNumber(s), 2);
  EXPECT_EQ(ZQStackElementGet(0, s), &A);
  EXPECT_EQ(ZQStackElementGet(2, s), nullptr);
  EXPECT_EQ(ZQStackElementGetTop(s), &B);
  EXPECT_EQ(ZQStackElementPop(s), &B);
  EXPECT_EQ(ZQStackElementPop(s), &A);
  EXPECT_EQ(ZQStackElementNumber(nullptr), 0);
  ZQStackDestroy(s, pool.handle);
  // With no used block left in the first chunk, both destroy calls have returned what their
  // containers took from it.
  EXPECT_EQ(static_cast<_zq_mem_chunk*>(pool.handle)->usedCount, 0u);
}

}  // namespace
