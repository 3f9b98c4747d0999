// Business-card recognition as delivered: an English and a Chinese card, rendered with real
// fonts, read by VQ_RecogNameCard with the Tesseract stand-ins behind the engine. Every line of
// a card comes back as its field records, whose texts put together are the line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lexcore/lexcore.h"
#include "plat/textconv.h"
#include "rendered_page.h"
#include "temp_program_folder.h"

namespace {

struct Item {
  int x, y, size;
  std::string text;
  std::vector<int> types;  // the field types of the line's records, left to right
};

RenderedPage Render(const std::vector<Item>& card, int width, int height, const char* font) {
  std::vector<std::string> items;
  for (const Item& i : card)
    items.push_back(std::to_string(i.x) + "," + std::to_string(i.y) + "," +
                    std::to_string(i.size) + "," + i.text);
  auto path = std::filesystem::temp_directory_path() /
              ("namecard_" + std::to_string(getpid()) + ".pbm");
  RenderedPage page = RenderPage(path, width, height, items, {"--font", font});
  std::filesystem::remove(path);
  return page;
}

std::string WithoutSpaces(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// Reads the card and checks that each line's records, left to right, carry the line's text
// (spaces aside) and types.
void ExpectCard(const std::vector<Item>& card, int width, int height, const char* font,
                int32_t language) {
  RenderedPage page = Render(card, width, height, font);
  alignas(16) uint8_t buffer[1000];
  auto* ctx = reinterpret_cast<OcrEngineContext*>(buffer);
  ASSERT_EQ(VQOCRInit(1, 0, 0, ctx, sizeof buffer), VQ_OK);
  ASSERT_EQ(VQ_SetImage(page.Rows(), page.width, page.height, 0, ctx), VQ_OK);
  std::vector<EngineFieldRecord> fields(kNameCardMaxFields);
  int32_t count = -1;
  EXPECT_EQ(VQ_RecogNameCard(language, 0xFFFF, reinterpret_cast<int16_t*>(fields.data()), &count,
                             ctx),
            VQ_OK);
  VQOCRTerm(ctx);

  std::map<size_t, std::vector<const EngineFieldRecord*>> byLine;
  for (int i = 0; i < count; ++i) {
    const EngineFieldRecord& f = fields[i];
    size_t line = card.size();
    for (size_t l = 0; l < card.size(); ++l)
      if (f.top >= card[l].y && f.top < card[l].y + card[l].size) line = l;
    ASSERT_LT(line, card.size()) << "a field at " << f.left << "," << f.top;
    byLine[line].push_back(&f);
  }
  for (size_t l = 0; l < card.size(); ++l) {
    SCOPED_TRACE(card[l].text);
    auto& records = byLine[l];
    std::sort(records.begin(), records.end(),
              [](auto* a, auto* b) { return a->left < b->left; });
    std::string text;
    std::vector<int> types;
    for (const EngineFieldRecord* f : records) {
      text += plat::WideToUtf8(plat::Utf16ToWide(std::u16string(f->text)));
      types.push_back(f->type);
    }
    EXPECT_EQ(WithoutSpaces(text), WithoutSpaces(card[l].text));
    EXPECT_EQ(types, card[l].types);
  }
}

}  // namespace

TEST(NameCardWithTesseract, EnglishCard) {
  const std::vector<Item> card = {
      {40, 30, 34, "John Smith", {2048}},
      {40, 80, 26, "Chief Engineer", {1024}},
      {40, 140, 26, "Acme Trading Co. Ltd", {256}},
      {40, 200, 24, "Tel: 555 1234", {0x8004, 4}},
      {40, 250, 24, "john@example.com", {2}},
      {40, 300, 24, "www.example.com", {1}},
  };
  ExpectCard(card, 800, 360, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", kLanguageEuropean);
}

TEST(NameCardWithTesseract, ChineseCard) {
  TempProgramFolder folder;
  std::filesystem::copy_file(TESS_CHARSPLIT, folder / "Charsplit.so");
  const std::vector<Item> card = {
      {40, 30, 40, "张伟", {4096}},
      {40, 90, 30, "经理", {1024}},
      {40, 150, 30, "北京大地科技有限公司", {256}},
      {40, 210, 28, "电话:010-12345678", {0x8004, 4}},
      {40, 270, 28, "地址:北京市人民路1号", {0x8080, 128}},
  };
  ExpectCard(card, 800, 330, "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0);
}
