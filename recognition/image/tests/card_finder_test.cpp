// Finding a card on a desk photograph and lifting it out.
#include "recogimage/card_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using recogimage::CardQuad;
using recogimage::QuadPoint;

struct Colour {
  uint8_t b, g, r;
};

void Fill(imagecodec::Raster& im, Colour c) {
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      uint8_t* p = im.Row(y) + 3 * x;
      p[0] = c.b, p[1] = c.g, p[2] = c.r;
    }
}

bool Inside(const CardQuad& q, double x, double y) {
  for (int i = 0; i < 4; ++i) {
    const QuadPoint a = q[static_cast<size_t>(i)], b = q[static_cast<size_t>((i + 1) % 4)];
    if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < 0) return false;
  }
  return true;
}

void PaintQuad(imagecodec::Raster& im, const CardQuad& q, Colour c) {
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x)
      if (Inside(q, x + 0.5, y + 0.5)) {
        uint8_t* p = im.Row(y) + 3 * x;
        p[0] = c.b, p[1] = c.g, p[2] = c.r;
      }
}

void PaintRect(imagecodec::Raster& im, int l, int t, int r, int b, Colour c) {
  PaintQuad(im, CardQuad{{{double(l), double(t)}, {double(r), double(t)}, {double(r), double(b)}, {double(l), double(b)}}}, c);
}

// A card of 600 x 350 turned by `degrees` about the centre of a 900 x 640 photograph, with a
// few lines of text on it.
CardQuad TurnedCard(double degrees) {
  const double a = degrees * 3.14159265358979 / 180.0, cx = 450, cy = 320;
  CardQuad q;
  const double xs[4] = {-300, 300, 300, -300}, ys[4] = {-175, -175, 175, 175};
  for (int i = 0; i < 4; ++i)
    q[static_cast<size_t>(i)] = {cx + xs[i] * std::cos(a) - ys[i] * std::sin(a), cy + xs[i] * std::sin(a) + ys[i] * std::cos(a)};
  return q;
}

TEST(CardFinder, FindsATurnedCardOnDesksOfSeveralColours) {
  const Colour white{250, 250, 250}, ink{30, 30, 30};
  struct Case {
    Colour desk;
    double degrees;
  } cases[] = {{{60, 90, 120}, 3.0}, {{40, 36, 36}, -2.0}, {{210, 220, 224}, 0.5}, {{64, 92, 44}, -4.0}};
  for (const Case& c : cases) {
    imagecodec::Raster photo;
    ASSERT_TRUE(photo.Create(900, 640, 24, 300));
    Fill(photo, c.desk);
    const CardQuad card = TurnedCard(c.degrees);
    PaintQuad(photo, card, white);
    for (int line = 0; line < 4; ++line) PaintRect(photo, 250, 220 + 50 * line, 560, 240 + 50 * line, ink);
    const auto found = recogimage::FindCardOnDesk(photo);
    ASSERT_TRUE(found.has_value()) << c.degrees;
    for (size_t i = 0; i < 4; ++i) {
      // Inside the card, by no more than the few pixels kept clear of the edge's blur.
      EXPECT_TRUE(Inside(card, (*found)[i].x, (*found)[i].y)) << c.degrees << " corner " << i;
      EXPECT_LT(std::hypot((*found)[i].x - card[i].x, (*found)[i].y - card[i].y), 14.0)
          << c.degrees << " corner " << i;
    }
  }
}

// A photograph fitted into a frame of another shape, with plain bars (black, white) above and
// below it or to its sides: the bars' inner edges are no card's, and the card is found inside.
TEST(CardFinder, FindsTheCardInsidePlainBarsAlongTheBorders) {
  const Colour white{250, 250, 250}, ink{30, 30, 30};
  struct Case {
    Colour bar;
    int across, down;  // bar width on the left and right, height above and below
  } cases[] = {{{0, 0, 0}, 0, 90}, {{255, 255, 255}, 0, 90}, {{0, 0, 0}, 120, 0}, {{255, 255, 255}, 120, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.across << " " << c.down << " " << int(c.bar.g));
    imagecodec::Raster photo;
    ASSERT_TRUE(photo.Create(900 + 2 * c.across, 640 + 2 * c.down, 24, 300));
    Fill(photo, c.bar);
    // The desk's light falls off across the photograph.
    for (int y = 0; y < 640; ++y)
      for (int x = 0; x < 900; ++x) {
        uint8_t* p = photo.Row(y + c.down) + 3 * (x + c.across);
        const uint8_t v = static_cast<uint8_t>(70 + (x + y) / 30);
        p[0] = v, p[1] = static_cast<uint8_t>(v + 20), p[2] = static_cast<uint8_t>(v + 40);
      }
    CardQuad card = TurnedCard(2.0);
    for (QuadPoint& q : card) q.x += c.across, q.y += c.down;
    PaintQuad(photo, card, white);
    for (int line = 0; line < 4; ++line)
      PaintRect(photo, 250 + c.across, 220 + 50 * line + c.down, 560 + c.across, 240 + 50 * line + c.down, ink);
    const auto found = recogimage::FindCardOnDesk(photo);
    ASSERT_TRUE(found.has_value());
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_TRUE(Inside(card, (*found)[i].x, (*found)[i].y)) << "corner " << i;
      EXPECT_LT(std::hypot((*found)[i].x - card[i].x, (*found)[i].y - card[i].y), 14.0) << "corner " << i;
    }
  }
}

TEST(CardFinder, AnEdgeOnTheImageBorderStandsForThatSide) {
  imagecodec::Raster photo;
  ASSERT_TRUE(photo.Create(900, 560, 24, 300));
  Fill(photo, {40, 40, 40});
  PaintRect(photo, 100, 0, 800, 420, {245, 245, 245});
  const auto found = recogimage::FindCardOnDesk(photo);
  ASSERT_TRUE(found.has_value());
  EXPECT_NEAR((*found)[0].y, 0.0, 8.0);
  EXPECT_NEAR((*found)[3].y, 420.0, 8.0);
  EXPECT_NEAR((*found)[1].x, 800.0, 8.0);
}

// A card that nearly fills the photograph, on a desk with a texture: a margin of a few pixels on
// two opposite sides, or a turned card whose edge runs into the image's border at one end (the
// card's edge lies where the desk's own unevenness is measured).
TEST(CardFinder, FindsACardWhoseEdgesComeCloseToTheBorder) {
  const Colour white{245, 245, 240}, ink{30, 30, 30};
  struct Case {
    const char* what;
    int width, height;
    CardQuad card;
  } cases[] = {
      {"narrow left and right", 900, 640, {{{6, 70}, {894, 73}, {894, 570}, {6, 568}}}},
      {"narrow top and bottom", 900, 560, {{{40, 5}, {860, 8}, {860, 555}, {40, 553}}}},
      {"narrow all round", 900, 540, {{{7, 6}, {893, 9}, {893, 534}, {7, 532}}}},
      {"top edge running into the border", 900, 560, {{{40, 40}, {860, 4}, {866, 530}, {34, 540}}}},
      {"left edge running into the border", 900, 560, {{{36, 52}, {860, 45}, {858, 500}, {5, 520}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    imagecodec::Raster photo;
    ASSERT_TRUE(photo.Create(c.width, c.height, 24, 300));
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        uint8_t* p = photo.Row(y) + 3 * x;
        const double grain = 14 * std::sin(x / 17.0) * std::cos(y / 23.0);
        p[0] = static_cast<uint8_t>(50 + grain), p[1] = static_cast<uint8_t>(80 + grain),
        p[2] = static_cast<uint8_t>(110 + grain);
      }
    PaintQuad(photo, c.card, white);
    const int left = static_cast<int>(c.card[0].x), top = static_cast<int>(c.card[0].y);
    for (int line = 0; line < 4; ++line)
      PaintRect(photo, left + 200, top + 150 + 50 * line, left + 500, top + 170 + 50 * line, ink);
    const auto found = recogimage::FindCardOnDesk(photo);
    ASSERT_TRUE(found.has_value());
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_TRUE(Inside(c.card, (*found)[i].x, (*found)[i].y)) << "corner " << i;
      EXPECT_LT(std::hypot((*found)[i].x - c.card[i].x, (*found)[i].y - c.card[i].y), 14.0) << "corner " << i;
    }
  }
}

// Cards on a noisy desk lying close to the image's border: a dark card on a dark desk whose faint
// left edge lies in the strip where the desk is measured across the border, yet not so far above
// the desk's own unevenness that the measure along the border is taken for it; and a card with
// narrow margins above and below whose top right corner lies just beyond the frame.
TEST(CardFinder, FindsACardOnANoisyDeskCloseToTheBorder) {
  struct Case {
    const char* what;
    int width, height;
    CardQuad card;
    Colour desk, paper;
    int noise;
  } cases[] = {
      // clang-format off
      {"faint left edge", 900, 640, {{{10, 44}, {880, 52}, {872, 600}, {14, 596}}},
       {44, 42, 40}, {40, 56, 30}, 12},
      {"corner beyond the border", 900, 560, {{{40, 14}, {860, -6}, {862, 548}, {38, 552}}},
       {80, 50, 110}, {240, 245, 245}, 8},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    imagecodec::Raster photo;
    ASSERT_TRUE(photo.Create(c.width, c.height, 24, 300));
    uint32_t state = 12345;
    auto noise = [&state, &c] {
      state = state * 1664525u + 1013904223u;
      return static_cast<int>(state >> 24) % (2 * c.noise + 1) - c.noise;
    };
    for (int y = 0; y < photo.height; ++y)
      for (int x = 0; x < photo.width; ++x) {
        const Colour& k = Inside(c.card, x + 0.5, y + 0.5) ? c.paper : c.desk;
        const int n = noise();
        uint8_t* p = photo.Row(y) + 3 * x;
        p[0] = static_cast<uint8_t>(std::clamp(k.b + n, 0, 255));
        p[1] = static_cast<uint8_t>(std::clamp(k.g + n, 0, 255));
        p[2] = static_cast<uint8_t>(std::clamp(k.r + n, 0, 255));
      }
    const auto found = recogimage::FindCardOnDesk(photo);
    EXPECT_TRUE(found.has_value());
    for (size_t i = 0; i < 4 && found; ++i)
      EXPECT_LT(std::hypot((*found)[i].x - c.card[i].x, (*found)[i].y - c.card[i].y), 14.0)
          << "corner " << i;
  }
}

// A light card on a light, noisy desk lit from above: the card's top edge stands out from the
// desk's noise over part of its length only, and the first clear step below the top border is
// the company line. The edge is the faint step in front of that line; paper reaching the top
// border, with no step in front of the line, gives no card.
TEST(CardFinder, FindsAFaintTopEdgeInFrontOfTheCompanyLine) {
  const CardQuad card{{{150, 60}, {750, 66}, {746, 416}, {146, 410}}};
  for (const bool edge : {true, false}) {
    SCOPED_TRACE(edge ? "faint edge" : "no edge");
    imagecodec::Raster photo;
    ASSERT_TRUE(photo.Create(900, 640, 24, 300));
    uint32_t state = 2024;
    auto noise = [&state] {
      state = state * 1664525u + 1013904223u;
      return static_cast<int>(state >> 24) % 61 - 30;
    };
    const int paper = 235;
    for (int y = 0; y < photo.height; ++y)
      for (int x = 0; x < photo.width; ++x) {
        const bool on = Inside(card, x + 0.5, y + 0.5);
        // the desk darkens below the top edge, away from the light; without the edge the paper
        // reaches the top border
        const bool paperHere = on || (!edge && y < 200 && x > 140 && x < 760);
        int level = paperHere ? paper : paper - 18 - 100 * std::max(0, y - 60) / 640;
        level += noise();
        uint8_t* p = photo.Row(y) + 3 * x;
        p[0] = p[1] = static_cast<uint8_t>(std::clamp(level, 0, 255));
        p[2] = static_cast<uint8_t>(std::clamp(level - 6, 0, 255));
      }
    PaintRect(photo, 300, 110, 500, 132, {40, 90, 30});
    for (int line = 0; line < 3; ++line)
      PaintRect(photo, 250, 220 + 50 * line, 420, 236 + 50 * line, {30, 30, 30});
    const auto found = recogimage::FindCardOnDesk(photo);
    ASSERT_EQ(found.has_value(), edge);
    for (size_t i = 0; i < 4 && found; ++i)
      EXPECT_LT(std::hypot((*found)[i].x - card[i].x, (*found)[i].y - card[i].y), 14.0)
          << "corner " << i;
  }
}

// A light card on a light desk mottled with broad, soft blotches that grows lighter towards the
// left: beside the card's left edge the desk is about as light as the card, and the blotches' own
// slopes are as steep as the edge is elsewhere. The edge is sharp, the blotches are not; the
// same desk without a card gives none.
TEST(CardFinder, FindsALightCardOnABlotchedLightDesk) {
  for (const double degrees : {2.5, -4.0, 0.0}) {
    for (const bool withCard : {true, false}) {
      SCOPED_TRACE(testing::Message() << degrees << (withCard ? " card" : " no card"));
      imagecodec::Raster photo;
      ASSERT_TRUE(photo.Create(900, 640, 24, 300));
      const CardQuad card = TurnedCard(degrees);
      uint32_t state = 77;
      auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>(state >> 24) % 25 - 12;
      };
      for (int y = 0; y < photo.height; ++y)
        for (int x = 0; x < photo.width; ++x) {
          const double desk = 185 + 45 * std::sin(x / 30.0 + 1.3 * std::sin(y / 40.0)) * std::cos(y / 40.0 - 0.7) +
                              15 * std::sin((x + 2 * y) / 60.0) + 70 * std::max(0.0, 1 - x / 400.0);
          const bool on = withCard && Inside(card, x + 0.5, y + 0.5);
          const int level = (on ? 232 : static_cast<int>(desk)) + noise();
          uint8_t* p = photo.Row(y) + 3 * x;
          p[0] = p[1] = static_cast<uint8_t>(std::clamp(level, 0, 255));
          p[2] = static_cast<uint8_t>(std::clamp(level + 2, 0, 255));
        }
      if (withCard)
        for (int line = 0; line < 4; ++line) PaintRect(photo, 300, 230 + 40 * line, 600, 246 + 40 * line, {30, 30, 30});
      const auto found = recogimage::FindCardOnDesk(photo);
      ASSERT_EQ(found.has_value(), withCard);
      for (size_t i = 0; i < 4 && found; ++i) {
        EXPECT_TRUE(Inside(card, (*found)[i].x, (*found)[i].y)) << "corner " << i;
        EXPECT_LT(std::hypot((*found)[i].x - card[i].x, (*found)[i].y - card[i].y), 14.0) << "corner " << i;
      }
    }
  }
}

// A card that nearly fills the photograph with one edge on the image's border, where a line of
// its text set close to that side stands out as a straight step seen over a small part of the
// side: the border stands for that edge, on the near side and on the far side.
TEST(CardFinder, TheBorderStandsForAnEdgeWhereTextCloseToItGaveAShortLine) {
  const Colour desk{70, 80, 90}, white{245, 245, 245}, ink{30, 30, 30};
  struct Case {
    const char* what;
    CardQuad card;
    int textLeft, textTop, textRight, textBottom;  // a block of text lines close to the edge
  } cases[] = {
      {"left edge on the border", {{{0, 40}, {860, 44}, {860, 520}, {0, 516}}}, 40, 200, 300, 300},
      {"bottom edge on the border", {{{40, 60}, {860, 56}, {860, 560}, {40, 560}}}, 300, 500, 560, 534},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    imagecodec::Raster photo;
    ASSERT_TRUE(photo.Create(900, 560, 24, 300));
    Fill(photo, desk);
    PaintQuad(photo, c.card, white);
    for (int top = c.textTop; top + 20 <= c.textBottom; top += 34)
      PaintRect(photo, c.textLeft, top, c.textRight, top + 20, ink);
    const auto found = recogimage::FindCardOnDesk(photo);
    ASSERT_TRUE(found.has_value());
    for (size_t i = 0; i < 4; ++i)
      EXPECT_LT(std::hypot((*found)[i].x - c.card[i].x, (*found)[i].y - c.card[i].y), 14.0) << "corner " << i;
  }
}

TEST(CardFinder, NoCardWhereTheImageHoldsNoDeskFramedCard) {
  // A scanned card with a band across its top and a panel down its left: straight edges, but
  // not all round.
  imagecodec::Raster scan;
  ASSERT_TRUE(scan.Create(1050, 600, 24, 300));
  Fill(scan, {255, 255, 255});
  PaintRect(scan, 0, 0, 1050, 120, {140, 30, 30});
  PaintRect(scan, 0, 0, 160, 600, {140, 30, 30});
  for (int line = 0; line < 6; ++line) PaintRect(scan, 240, 200 + 60 * line, 700, 230 + 60 * line, {20, 20, 20});
  EXPECT_FALSE(recogimage::FindCardOnDesk(scan).has_value());
  // A plain image, a desk without a card, and a 1-bit page.
  imagecodec::Raster plain;
  ASSERT_TRUE(plain.Create(800, 500, 24, 300));
  Fill(plain, {90, 90, 90});
  EXPECT_FALSE(recogimage::FindCardOnDesk(plain).has_value());
  imagecodec::Raster bits;
  ASSERT_TRUE(bits.Create(800, 500, 1, 300));
  EXPECT_FALSE(recogimage::FindCardOnDesk(bits).has_value());
  // A strip of paper on the desk is no card.
  imagecodec::Raster strip;
  ASSERT_TRUE(strip.Create(900, 640, 24, 300));
  Fill(strip, {60, 90, 120});
  PaintRect(strip, 100, 250, 800, 390, {250, 250, 250});
  EXPECT_FALSE(recogimage::FindCardOnDesk(strip).has_value());
}

TEST(CardFinder, NoCardWhereLinesOfTextOnPaperStandForItsEdges) {
  // A scanned card, white to its borders, with a line across the top, a line across the foot,
  // and between them a column set flush left and one set flush right: straight ink steps on
  // every side, with the card's own paper beyond them.
  imagecodec::Raster scan;
  ASSERT_TRUE(scan.Create(1063, 638, 24, 300));
  Fill(scan, {255, 255, 255});
  PaintRect(scan, 56, 42, 1000, 70, {140, 60, 20});
  for (int top = 110; top + 30 < 527; top += 50) {
    PaintRect(scan, 56, top, 256 + top % 170, top + 30, {30, 30, 30});
    PaintRect(scan, 800 - top % 150, top, 1000, top + 30, {30, 30, 30});
  }
  PaintRect(scan, 56, 527, 1000, 555, {30, 30, 30});
  EXPECT_FALSE(recogimage::FindCardOnDesk(scan).has_value());
  // A scanned card with a grey panel printed down its right side: a mark and the company at
  // the top left, the contacts in small type at the foot left. The panel's edge and the ink's
  // steps make a quadrilateral with paper beyond all its edges but the panel's.
  imagecodec::Raster panel;
  ASSERT_TRUE(panel.Create(1004, 650, 24, 300));
  Fill(panel, {255, 255, 255});
  PaintRect(panel, 700, 0, 1004, 650, {40, 40, 40});
  PaintRect(panel, 56, 50, 112, 106, {40, 40, 40});
  PaintRect(panel, 128, 62, 560, 92, {40, 40, 40});
  for (int row = 0; row < 6; ++row)
    PaintRect(panel, 56, 440 + 24 * row, 206 + 37 * row, 456 + 24 * row, {30, 30, 30});
  EXPECT_FALSE(recogimage::FindCardOnDesk(panel).has_value());
  // The same on a desk of about the paper's brightness but another colour is still a card.
  imagecodec::Raster photo;
  ASSERT_TRUE(photo.Create(1063, 638, 24, 300));
  Fill(photo, {150, 190, 215});
  PaintRect(photo, 40, 30, 1020, 600, {255, 255, 255});
  for (int top = 110; top + 30 < 527; top += 50) PaintRect(photo, 80, top, 280 + top % 170, top + 30, {30, 30, 30});
  EXPECT_TRUE(recogimage::FindCardOnDesk(photo).has_value());
  // A frame printed round a scanned card, paper on both sides of it, is still cut along.
  imagecodec::Raster framed;
  ASSERT_TRUE(framed.Create(1050, 600, 24, 300));
  Fill(framed, {255, 255, 255});
  PaintRect(framed, 24, 24, 1026, 576, {147, 82, 0});
  PaintRect(framed, 28, 28, 1022, 572, {255, 255, 255});
  for (int top = 110; top + 30 < 527; top += 50) PaintRect(framed, 80, top, 280 + top % 170, top + 30, {30, 30, 30});
  EXPECT_TRUE(recogimage::FindCardOnDesk(framed).has_value());
}

TEST(CardFinder, WarpTakesTheQuadrilateralToTheRectangle) {
  // Grey levels that grow with x: a warp of the rectangle (100, 50)-(300, 250) to 100 x 100
  // halves the scale, so target column u reads source column 100 + 2u + 0.5.
  imagecodec::Raster grey;
  ASSERT_TRUE(grey.Create(400, 300, 8, 300));
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) grey.Row(y)[x] = static_cast<uint8_t>(x * 255 / 399);
  // A dark square at (150..170, 100..120) of the source.
  for (int y = 100; y < 120; ++y)
    for (int x = 150; x < 170; ++x) grey.Row(y)[x] = 0;
  const CardQuad q{{{100, 50}, {300, 50}, {300, 250}, {100, 250}}};
  imagecodec::Raster out;
  ASSERT_TRUE(recogimage::WarpQuadToRectangle(grey, q, 100, 100, out));
  ASSERT_EQ(out.bitsPerPixel, 8);
  ASSERT_EQ(out.width, 100);
  ASSERT_EQ(out.height, 100);
  EXPECT_NEAR(out.Row(5)[80], (100 + 160.5) * 255 / 399, 2);
  EXPECT_EQ(out.Row(30)[30], 0);  // source (160.5, 110.5)
  EXPECT_GT(out.Row(40)[30], 50);  // source (160.5, 130.5), below the square
  // Refused: not grey, sizes out of range, corners out of order.
  imagecodec::Raster colour;
  ASSERT_TRUE(colour.Create(40, 40, 24, 300));
  EXPECT_FALSE(recogimage::WarpQuadToRectangle(colour, q, 10, 10, out));
  EXPECT_FALSE(recogimage::WarpQuadToRectangle(grey, q, 0, 10, out));
  EXPECT_FALSE(recogimage::WarpQuadToRectangle(grey, q, 10, 9000, out));
  const CardQuad crossed{{{100, 50}, {300, 250}, {300, 50}, {100, 250}}};
  EXPECT_FALSE(recogimage::WarpQuadToRectangle(grey, crossed, 10, 10, out));
  EXPECT_EQ(out.width, 100);  // left as it was
}

}  // namespace
