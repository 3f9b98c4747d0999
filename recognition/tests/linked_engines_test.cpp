// The readers over the linked engines: a card rendered with DejaVu Sans is laid out by the page
// engine, its layout document read into a page, and its lines read by the English engine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "recogcore/engines.h"
#include "recogcore/recog_page.h"
#include "recogcore/result_xml.h"
#include "recogimage/recog_image.h"
#include "plat/textconv.h"
#include "rendered_page.h"

using namespace recog;

namespace {

// The card is rendered once and the engine SDK started once for the whole suite, and the tests
// share `image_`. Each test sets up an engine context of its own with `VQOCRInit` and must end it
// with `VQOCRTerm`.
class LinkedEngines : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's page.
    auto path = std::filesystem::temp_directory_path() /
                ("recog_linked_" + std::to_string(getpid()) + ".pbm");
    RenderedPage page = RenderPage(path, 800, 300,
                                   {"40,30,32,John Smith", "40,140,28,Tel: 555 1234",
                                    "40,220,28,www.example.com"});
    std::filesystem::remove(path);
    image_ = new CRecogImage;
    ASSERT_EQ(image_->Create(page.width, page.height, 1, 200), 1);
    // The two images may pad their rows differently, so only the shorter stride is copied; the
    // longer one would run past the end of a row.
    for (int y = 0; y < page.height; ++y)
      std::memcpy(image_->Row(y), page.rows[static_cast<size_t>(y)],
                  static_cast<size_t>(std::min(page.stride, image_->stride)));
    ASSERT_EQ(ScansoftSDKStart(), 0);
  }
  static void TearDownTestSuite() {
    ScansoftSDKEnd();
    delete image_;
  }
  static CRecogImage* image_;
};
CRecogImage* LinkedEngines::image_ = nullptr;

}  // namespace

TEST_F(LinkedEngines, LayoutThenLinesInEnglish) {
  // The context lives in this buffer, so the buffer must outlast `engines` and stay in place until
  // `VQOCRTerm`.
  alignas(16) uint8_t buffer[1000] = {};
  auto* context = reinterpret_cast<OcrEngineContext*>(buffer);
  ASSERT_EQ(VQOCRInit(1, 0, 0, context, sizeof buffer), VQ_OK);
  CLinkedEngines engines(context);
  ASSERT_EQ(engines.SetImage(image_->rows.data(), image_->width, image_->height, 0), VQ_OK);
  LayoutRegion regions[60] = {};
  int32_t count = 0;
  ASSERT_EQ(engines.Layout(60, &count, regions), VQ_OK);
  // The card has three separate lines of text; more regions are accepted, fewer mean that lines
  // were merged or lost.
  ASSERT_GE(count, 3);

  CLinePage page;
  const std::wstring layout =
      LayoutRegionsToXml(L"/prog/card.bmp", 1, image_->width, image_->height, regions, count);
  ASSERT_EQ(ReadResultText(page, layout, image_, 1, L"/prog/card.bmp"), 1);
  ASSERT_GE(page.BlockCount(), 3u);
  EXPECT_EQ(page.width, 800);
  ASSERT_EQ(page.ReadLinesInEnglish(engines), 1);
  std::wstring all;
  // The bar keeps the end of one block and the start of the next from forming a word that neither
  // holds.
  for (size_t i = 0; i < page.BlockCount(); ++i) all += page.Block(i).text + L"|";
  EXPECT_NE(all.find(L"Smith"), std::wstring::npos) << plat::WideToUtf8(all);
  EXPECT_NE(all.find(L"555"), std::wstring::npos);
  EXPECT_NE(all.find(L"example"), std::wstring::npos);
  // Character boxes lie inside the zones they were read from.
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    const CTextBlock& b = page.Block(i);
    for (int k = 0; k < b.BoxCount(); ++k) {
      const CharBox box = b.AbsoluteCharacterBox(k);
      // One pixel of slack is allowed on each side: in a zone starting at column 40, a box may
      // start at 39.
      EXPECT_GE(box.left, b.left - 1);
      EXPECT_LE(box.right, b.right + 1);
    }
  }
  VQOCRTerm(context);
}

// The reading grey reaches the page engine's 1-bit page of its size, given before or after the
// page, and is forgotten with it; the English engine gets it all the same.
TEST_F(LinkedEngines, TheReadingGreyGoesWithThePageOfItsSize) {
  alignas(16) uint8_t buffer[1000] = {};
  auto* context = reinterpret_cast<OcrEngineContext*>(buffer);
  ASSERT_EQ(VQOCRInit(1, 0, 0, context, sizeof buffer), VQ_OK);
  CLinkedEngines engines(context);
  std::vector<uint8_t> row(static_cast<size_t>(image_->width), 255);
  // Every row pointer leads to the same row, since the checks compare only the address of the
  // pointer table.
  std::vector<uint8_t*> grey(static_cast<size_t>(image_->height), row.data());
  const int32_t w = image_->width, h = image_->height;
  auto setImage = [&] {
    ASSERT_EQ(engines.SetImage(image_->rows.data(), uint32_t(w), uint32_t(h), 0), VQ_OK);
  };

  // No page is set yet, so the grey has to be held until `setImage` brings a page of its size.
  engines.SetReadingGrey(grey.data(), w, h);
  setImage();
  EXPECT_EQ(context->grayRows, grey.data()) << "given before the page";
  engines.SetReadingGrey(nullptr, 0, 0);
  EXPECT_EQ(context->grayRows, nullptr);
  setImage();
  EXPECT_EQ(context->grayRows, nullptr) << "forgotten stays forgotten";
  engines.SetReadingGrey(grey.data(), w, h);
  EXPECT_EQ(context->grayRows, grey.data()) << "given after the page";
  // One row fewer than the page is enough to detach the grey attached just before, and setting the
  // page again must not bring it back.
  engines.SetReadingGrey(grey.data(), w, h - 1);
  EXPECT_EQ(context->grayRows, nullptr) << "another size";
  setImage();
  EXPECT_EQ(context->grayRows, nullptr);
  engines.SetReadingGrey(nullptr, 0, 0);
  VQOCRTerm(context);
}
