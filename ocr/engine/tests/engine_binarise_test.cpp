// Binarisation of gray pages: the mean threshold of small areas, the sliding-window threshold,
// polarity, the shear, and the skew of a rendered page turned by a few degrees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "rendered_page.h"
#include "scripted.h"

namespace {

struct Gray {
  Gray(int width, int height, uint8_t v = 255)
      : w(width), h(height), data(height, std::vector<uint8_t>(width, v)) {
    for (auto& r : data) rows.push_back(r.data());
  }
  int w, h;
  std::vector<std::vector<uint8_t>> data;
  std::vector<uint8_t*> rows;
};

// A context holding a gray page.
struct GrayEngine {
  explicit GrayEngine(uint8_t** rows, int w, int h) {
    EXPECT_EQ(VQOCRInit(1, 0, 0, ctx(), sizeof buffer), VQ_OK);
    EXPECT_EQ(VQ_SetImage(rows, w, h, 1, ctx()), VQ_OK);
  }
  ~GrayEngine() { VQOCRTerm(ctx()); }
  OcrEngineContext* ctx() { return reinterpret_cast<OcrEngineContext*>(buffer); }
  bool Black(int x, int y) { return (ctx()->bitRows[y][x >> 3] >> (7 - (x & 7))) & 1; }
  int BlackIn(int l, int t, int r, int b) {
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) n += Black(x, y);
    return n;
  }
  alignas(16) uint8_t buffer[1000];
};

RenderedPage Render(const std::string& name, int w, int h, const std::vector<std::string>& items,
                    const std::vector<std::string>& extra = {}) {
  auto path = std::filesystem::temp_directory_path() /
              (name + "_" + std::to_string(getpid()) + ".pgm");
  RenderedPage page = RenderPage(path, w, h, items, extra);
  std::filesystem::remove(path);
  return page;
}

}  // namespace

TEST(Binarise, SmallAreaUsesItsIntegerMean) {
  // 30 x 10 = 300 pixels: 149 of 100, 149 of 200 and two of 150 make a mean of exactly 150.
  Gray page(30, 10);
  int i = 0;
  for (auto& row : page.data)
    for (auto& v : row) v = i < 2 ? 150 : (i % 2 ? 100 : 200), ++i;
  GrayEngine e(page.rows.data(), 30, 10);
  EXPECT_EQ(lexcore::BinariseArea({0, 0, 30, 10, 0, 0, 0, 0}, e.ctx()), lexcore::kBinariseDone);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 30; ++x) EXPECT_EQ(e.Black(x, y), page.data[y][x] == 100) << x << "," << y;
  // Areas outside the page, or empty, do nothing.
  EXPECT_EQ(lexcore::BinariseArea({5, 5, 5, 9, 0, 0, 0, 0}, e.ctx()), lexcore::kBinariseEmpty);
  EXPECT_EQ(lexcore::BinariseArea({40, 0, 60, 10, 0, 0, 0, 0}, e.ctx()), lexcore::kBinariseEmpty);
}

TEST(Binarise, WindowSizeDecidesBetweenMeanAndLocalThreshold) {
  // Left half dark (50), right half light (200), no detail: the mean threshold blackens the
  // left half; a local threshold finds nothing inside either half.
  struct Case {
    int height;
    bool meanThreshold;
  } cases[] = {{9, true}, {39, false}};
  for (const Case& c : cases) {
    Gray page(200, c.height, 200);
    for (auto& row : page.data)
      for (int x = 0; x < 100; ++x) row[x] = 50;
    std::vector<uint8_t> bitBlock(c.height * 25, 0);
    std::vector<uint8_t*> bits;
    for (int y = 0; y < c.height; ++y) bits.push_back(&bitBlock[y * 25]);
    EXPECT_EQ(lexcore::AdaptiveThreshold(page.rows.data(), bits.data(), c.height, 200, 0, 0, 200,
                                         c.height, 0, 80, 0, nullptr),
              lexcore::kBinariseDone);
    int black = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 20; x < 80; ++x) black += (bits[y][x >> 3] >> (7 - (x & 7))) & 1;
    EXPECT_EQ(black, c.meanThreshold ? 60 * c.height : 0) << c.height;
  }
}

TEST(Binarise, LocalThresholdFollowsPolarity) {
  // A 6 px stripe of 150 on a ground of 100 (light on dark) and one of 60 on 100 (dark on light).
  Gray page(120, 60, 100);
  for (int y = 27; y < 33; ++y)
    for (int x = 10; x < 50; ++x) page.data[y][x] = 150;
  for (int y = 27; y < 33; ++y)
    for (int x = 70; x < 110; ++x) page.data[y][x] = 60;
  for (uint8_t inverted : {0, 1}) {
    std::vector<uint8_t> block(60 * 15, 0);
    std::vector<uint8_t*> bits;
    for (int y = 0; y < 60; ++y) bits.push_back(&block[y * 15]);
    lexcore::AdaptiveThreshold(page.rows.data(), bits.data(), 60, 120, 0, 0, 120, 60, 0, 50,
                               inverted, nullptr);
    auto black = [&](int x, int y) { return (bits[y][x >> 3] >> (7 - (x & 7))) & 1; };
    EXPECT_EQ(black(30, 30), inverted == 1) << "light stripe";
    EXPECT_EQ(black(90, 30), inverted == 0) << "dark stripe";
    EXPECT_FALSE(black(30, 10));
    EXPECT_FALSE(black(90, 50));
  }
}

TEST(Binarise, TextLineRegionIsWidenedByFiftyRows) {
  Gray page(10, 200, 200);
  for (int y = 0; y < 100; ++y) page.data[y].assign(10, 50);
  GrayEngine e(page.rows.data(), 10, 200);
  // Rows 50-153 (widened 100-103), mean (50 * 50 + 54 * 200) / 104 = 127.
  lexcore::BinariseArea({0, 100, 10, 104, kRegionTextLine, 0, 0, 0}, e.ctx());
  EXPECT_EQ(e.BlackIn(0, 50, 10, 100), 500);
  EXPECT_EQ(e.BlackIn(0, 0, 10, 50), 0);
  EXPECT_EQ(e.BlackIn(0, 100, 10, 200), 0);
  GrayEngine plain(page.rows.data(), 10, 200);
  lexcore::BinariseArea({0, 100, 10, 104, 0, 0, 0, 0}, plain.ctx());
  EXPECT_EQ(plain.BlackIn(0, 0, 10, 200), 0);
}

TEST(Binarise, ShearMovesColumnsAndRowsAboutTheCentre) {
  // Skew 5 on a 1000-wide page: s = 87, column 0 moves down by 43, column 500 stays.
  const int W = 1000, H = 100;
  Gray page(W, H, 255);
  std::vector<uint8_t> block(H * 125, 0);
  std::vector<uint8_t*> bits;
  for (int y = 0; y < H; ++y) bits.push_back(&block[y * 125]);
  auto set = [&](int x, int y) {
    page.data[y][x] = 0;
    bits[y][x >> 3] |= 0x80 >> (x & 7);
  };
  auto black = [&](int x, int y) { return (bits[y][x >> 3] >> (7 - (x & 7))) & 1; };
  set(0, 5);
  set(500, 45);
  set(999, 90);  // d = 43 up: row 47
  lexcore::ShearPage(page.rows.data(), bits.data(), H, W, 5, 77);
  EXPECT_TRUE(black(0, 48));
  EXPECT_EQ(page.data[48][0], 0);
  EXPECT_TRUE(black(500, 45));
  EXPECT_TRUE(black(999, 47));
  EXPECT_EQ(page.data[47][999], 0);
  int total = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) total += black(x, y);
  EXPECT_EQ(total, 3);
  // Uncovered pixels take the fill value: column 0 rows 0-42.
  EXPECT_EQ(page.data[0][0], 77);
  EXPECT_EQ(page.data[42][0], 77);
  EXPECT_EQ(page.data[43][0], 255);
  // Rows far from the centre move sideways: row 0 moves left by (50 * 87) / 1000 = 4.
  EXPECT_EQ(page.data[0][W - 1], 77);
  EXPECT_EQ(page.data[0][W - 4], 77);
  EXPECT_EQ(page.data[0][W - 5], 255);
}

TEST(Binarise, RenderedPageTurnedByThreeDegreesIsDeskewed) {
  const int W = 800, H = 500;
  std::vector<std::string> lines = {"40,60,30,Northwind Trading Company",
                                    "40,140,30,Mary Johnson Sales Director",
                                    "40,230,30,Telephone 555 0100 and extension 2468 office",
                                    "40,320,30,Harbour Road Seaside Town",
                                    "40,400,30,www.northwind.example.com"};
  RenderedPage page = Render("turned", W, H, lines, {"--rotate", "3"});
  scripted::Scope scope;
  GrayEngine e(page.Rows(), W, H);
  LayoutRegion regions[4];
  int32_t n = 0;
  ASSERT_EQ(VQ_Layout(4, &n, regions, e.ctx()), VQ_OK);  // binarises the whole page first
  EXPECT_EQ(e.ctx()->wholeBinarised, 1);
  EXPECT_EQ(std::abs(e.ctx()->skew), 3);
  // The middle line's ink: its height centre at the left and at the right end now agree.
  auto centre = [&](int l, int r) {
    long sum = 0, count = 0;
    for (int y = 190; y < 290; ++y)
      for (int x = l; x < r; ++x)
        if (e.Black(x, y)) sum += y, ++count;
    return count ? double(sum) / count : -1.0;
  };
  double left = centre(60, 200), right = centre(520, 660);
  ASSERT_GT(left, 0);
  ASSERT_GT(right, 0);
  EXPECT_LT(std::abs(left - right), 5.0) << left << " " << right;  // about 26 px left turned
  // The gray page is sheared with it: its dark pixels follow the same line.
  long darkLeft = 0, darkRight = 0;
  for (int y = 190; y < 290; ++y) {
    for (int x = 60; x < 200; ++x) darkLeft += page.rows[y][x] < 128;
    for (int x = 520; x < 660; ++x) darkRight += page.rows[y][x] < 128;
  }
  EXPECT_GT(darkLeft, 0);
  EXPECT_GT(darkRight, 0);
  // Ink stays ink: about as many black pixels as dark gray pixels.
  long black = e.BlackIn(0, 0, W, H), dark = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) dark += page.rows[y][x] < 128;
  EXPECT_NEAR(double(black) / dark, 1.0, 0.35);
}

TEST(Binarise, UprightPageIsNotSheared) {
  RenderedPage page = Render("upright", 600, 300,
                             {"30,40,28,Upright text line one", "30,120,28,Upright line two",
                              "30,200,28,And a third upright line"});
  std::vector<uint8_t> before = page.bytes;
  GrayEngine e(page.Rows(), 600, 300);
  lexcore::BinariseArea({0, 0, 600, 300, 0, 0, 0, 0}, e.ctx());
  EXPECT_EQ(e.ctx()->skew, 0);
  EXPECT_EQ(page.bytes, before) << "gray rows untouched without a skew";
  EXPECT_GT(e.BlackIn(0, 0, 600, 300), 1000);
}

TEST(Binarise, LightTextOnADarkCardComesOutBlack) {
  RenderedPage page = Render("dark", 600, 200, {"30,60,40,White On Black"}, {"--invert"});
  GrayEngine e(page.Rows(), 600, 200);
  lexcore::BinariseArea({0, 0, 600, 200, 0, 0, 0, 0}, e.ctx());
  long lightBlack = 0, light = 0, darkBlack = 0, dark = 0;
  for (int y = 50; y < 110; ++y)
    for (int x = 20; x < 580; ++x) {
      bool isLight = page.rows[y][x] > 160, isDark = page.rows[y][x] < 60;
      light += isLight, dark += isDark;
      lightBlack += isLight && e.Black(x, y);
      darkBlack += isDark && e.Black(x, y);
    }
  ASSERT_GT(light, 500);
  EXPECT_GT(double(lightBlack) / light, 0.8);
  EXPECT_LT(double(darkBlack) / dark, 0.05);
}

TEST(Binarise, RegionsOfAGrayPageAreBinarisedBeforeRecognition) {
  RenderedPage page = Render("regions", 400, 120, {"20,20,30,Left", "220,20,30,Right"});
  scripted::Scope scope;  // outlives the engine, which ends its recogniser
  GrayEngine e(page.Rows(), 400, 120);
  CharResult out[8];
  int32_t n = 8;
  RegionRecord left{0, 0, 200, 120, 0, 0, 256, 0};
  ASSERT_EQ(VQ_RecogOneRegion(&left, out, &n, e.ctx()), VQ_OK);
  EXPECT_EQ(e.ctx()->wholeBinarised, 0);
  EXPECT_EQ(scope.script().requests.at(0).grayRows, page.Rows());
  EXPECT_GT(e.BlackIn(0, 0, 200, 120), 100);
  RegionRecord whole{0, 0, 400, 120, 0, 0, 256, 0};
  n = 8;
  ASSERT_EQ(VQ_RecogOneRegion(&whole, out, &n, e.ctx()), VQ_OK);
  EXPECT_EQ(e.ctx()->wholeBinarised, 1);
}
