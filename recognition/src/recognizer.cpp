// Recognition of a card image by language.
#include "recogcore/recognizer.h"

#include <filesystem>
#include <vector>

#include "common/xml_document.h"
#include "lexcore/lexcore.h"
#include "plat/process.h"
#include "plat/progdir.h"
#include "plat/textconv.h"
#include "recogcore/engines.h"
#include "recogcore/field_passes.h"
#include "recogcore/passes.h"
#include "recogcore/preparation.h"
#include "recogcore/recog_page.h"
#include "recogimage/recog_image.h"

namespace recog {

namespace {

bool WriteText(const std::wstring& path, const std::wstring& text) {
  CXmlDocument doc;
  if (!doc.SetText(text)) return false;
  return doc.SaveFile(path);
}

bool ReadText(const std::wstring& path, std::wstring& text) {
  CXmlDocument doc;
  if (!doc.LoadFile(path)) return false;
  text = doc.GetDocumentText();
  return true;
}

}  // namespace

std::wstring ExchangeFilePath() { return (plat::ProgramFolder() / "XJResult.xml").wstring(); }

EastAsianRunner ProgramRunner(int limitSeconds) {
  return [limitSeconds](const std::wstring& exchangeFile) {
    const auto folder = plat::ProgramFolder();
    const auto program = folder / "XJ" / "Tallyocr";
    if (!std::filesystem::exists(program)) return;
    plat::RunAndWait(program, {plat::WideToUtf8(exchangeFile)},
                     std::chrono::seconds(limitSeconds), folder, true);
  };
}

int CRecognizer::ExchangeWithEastAsian(const std::wstring& request, std::wstring& answer) {
  const std::wstring path = ExchangeFilePath();
  if (!WriteText(path, request)) return 0;
  if (runner_) runner_(path);
  if (!ReadText(path, answer)) answer = request;
  return 1;
}

int CRecognizer::CaptureOnly(const std::wstring& resultPath) {
  work_.FreePixels();
  return WriteText(resultPath, CaptureOnlyResultText()) ? 1 : 0;
}

int CRecognizer::Recognize(const std::wstring& imagePath, const std::wstring& resultPath,
                           int language, int portrait) {
  CPreparation prep(work_, source_, engines_);
  if (portrait && !prep.ChooseOrientation(imagePath)) return 0;
  // The Japanese/Korean reader opens the file itself with the page's rectangles.
  if (!prep.PrepareImage(imagePath, language != 4 && language != 5, language == 6 || language == 7))
    return 0;
  struct FreeAtEnd {
    CRecogImage& image;
    ~FreeAtEnd() { image.FreePixels(); }
  } freeAtEnd{work_};

  const int polarity = prep.TestPolarity();
  std::wstring layout;
  bool haveLayout = false;
  if (polarity == 2 || polarity == 3) haveLayout = prep.TwoPolarityLayout(layout, polarity) != 0;
  if (!haveLayout) {
    // A mixed card whose two-polarity layout failed is laid out as it stands.
    if (!prep.SetImage() || !prep.LayoutToXml(layout, imagePath, language)) return 0;
  }
  const std::wstring imageFile = ResultImageFile(imagePath);

  std::vector<EngineFieldRecord> fields(kNameCardMaxFields);
  auto nameCard = [&](int32_t& count) {
    count = 30;
    return engines_.RecogNameCard(0, 0xFFFF, fields.data(), &count) == VQ_OK && count > 0 &&
           count <= kNameCardMaxFields;
  };

  if (language == 0) {
    int32_t count = 0;
    if (!nameCard(count)) return 0;
    CFieldPage test;
    ReadResultText(test, FieldRecordsToXml(fields.data(), count, work_.width, work_.height),
                   &work_, 0, imageFile);
    const int script = test.DetectScript();
    language = script == 1 ? 1 : script == 2 ? 6 : 0;
    if (language == 0) return 0;
  }

  if (language == 2 || language == 3) {
    int32_t count = 0;
    if (!nameCard(count)) return 0;
    return WriteText(resultPath, FieldRecordsToXml(fields.data(), count, work_.width,
                                                   work_.height))
               ? 1
               : 0;
  }
  if (language == 6 || language == 7) {
    CFieldPage page;
    if (!ReadResultText(page, layout, &work_, language, imageFile)) return 0;
    page.LoadRules(language);
    page.JoinLineHalves();
    page.SplitAtSizeChanges();
    page.ReadRegions(engines_);
    page.RemoveShortBlocks(1);
    page.UpdateAllMetrics();
    SplitAtBars(page);
    SplitByLanguageRules(page, 0);
    MarkAllReadable(page);
    page.UpdateAllMetrics();
    ApplyLanguageRulesToUndecided(page);
    RegionLabelPasses(page);
    FieldDecisions(page, engines_);
    CloseSpacesInAddresses(page);
    return WriteResultFile(page, resultPath);
  }
  if (language == 4 || language == 5) {
    CFieldPage page;
    if (!ReadResultText(page, layout, &work_, language, imageFile)) return 0;
    page.LoadRules(language);
    std::error_code ec;
    std::filesystem::create_directories(plat::ProgramFolder() / "log", ec);
    WriteResultFile(page, (plat::ProgramFolder() / "log" / "ResultXJ0.xml").wstring());
    page.ReadLinesInEnglish(engines_);
    page.UpdateAllMetrics();
    SplitByLanguageRules(page, 0);
    page.UpdateAllMetrics();
    EastAsianPrePass(page);
    MarkForEastAsianReader(page);
    std::wstring answer;
    if (!ExchangeWithEastAsian(WriteResultText(page), answer)) return 0;
    CFieldPage read;
    if (!ReadResultText(read, answer, &work_, language, imageFile)) return 0;
    read.LoadRules(language);
    SplitByLanguageRules(read, 1);
    read.UpdateAllMetrics();
    CleanEastAsianNoise(read);
    read.UpdateAllMetrics();
    ApplyLanguageRulesToUndecided(read);
    RegionLabelPasses(read);
    FieldDecisions(read, engines_);
    return WriteResultFile(read, resultPath);
  }
  if (language == 1 || language >= 10) {
    CLinePage page;
    if (!ReadResultText(page, layout, &work_, language, imageFile)) return 0;
    page.SetLanguage(language);
    page.ReadLinesInEnglish(engines_);
    CloseSpacesInAddresses(page);
    SplitBySplitRules(page);
    page.UpdateAllMetrics();
    if (language == 1) {
      CleanEnglishText(page);
      page.UpdateAllMetrics();
      RemoveTinyBlocks(page);
      page.UpdateAllMetrics();
    }
    ApplyRulesToUndecided(page);
    LabelPasses(page);
    FinalPass(page);
    return WriteResultFile(page, resultPath);
  }
  return 0;
}

int CRecognizer::RecognizeOneRegion(const std::wstring& imagePath, const FieldRect& asked,
                                    int classId, int language, std::wstring& answer) {
  CPreparation prep(work_, source_, engines_);
  // The caller's rectangle is in the file's pixels: the card is not turned.
  if (!prep.PrepareImage(imagePath, false)) return 0;
  prep.TestPolarity();

  // The caller's rectangle, cut to the image.
  FieldRect rect = asked;
  rect.left = std::clamp(rect.left, 0, work_.width);
  rect.right = std::clamp(rect.right, 0, work_.width);
  rect.top = std::clamp(rect.top, 0, work_.height);
  rect.bottom = std::clamp(rect.bottom, 0, work_.height);
  if (rect.right <= rect.left || rect.bottom <= rect.top) {
    answer = OneFieldAnswer(rect, classId, L"");
    return 1;
  }

  const bool english = language == 1 || language > 10 ||
                       (classId >= 4 && classId <= 9) || classId == 11;
  std::wstring text;
  if (english) {
    CRecogPage page;
    page.SetLanguage(language);
    char out[256] = {};
    engines_.EnglishRegion(work_.rows.data(), work_.width, work_.height, rect.left, rect.top,
                           rect.right, rect.bottom, out, 255);
    out[255] = 0;
    text = page.FromEngineText(out);
  } else if (language == 4 || language == 5) {
    std::wstring reply;
    ExchangeWithEastAsian(
        OneFieldRequest(language, ResultImageFile(imagePath), work_.width, work_.height, rect, classId), reply);
    CXmlDocument doc;
    if (doc.SetText(reply) && doc.FindElement(L"rgat") && doc.EnterElement() &&
        doc.FindElement(L"field")) {
      rect.left = ParseInt(doc.GetAttribute(L"left"));
      rect.top = ParseInt(doc.GetAttribute(L"top"));
      rect.right = ParseInt(doc.GetAttribute(L"right"));
      rect.bottom = ParseInt(doc.GetAttribute(L"bottom"));
      text = doc.GetText();
    }
  } else {
    if (!prep.SetImage()) return 0;
    std::vector<LayoutRegion> regions(60);
    regions[0] = LayoutRegion{rect.left, rect.top, rect.right, rect.bottom, 4};
    int32_t count = 60;
    if (engines_.Layout(60, &count, regions.data()) != VQ_OK) return 0;
    RegionRecord region{};
    region.left = static_cast<uint16_t>(rect.left);
    region.top = static_cast<uint16_t>(rect.top);
    region.right = static_cast<uint16_t>(rect.right);
    region.bottom = static_cast<uint16_t>(rect.bottom);
    region.type = 4;
    region.language = classId == 13 ? 256 : 0;
    std::vector<CharResult> chars(80);
    int32_t n = 80;
    if (engines_.RecogOneRegion(&region, chars.data(), &n) != VQ_OK) return 0;
    n = std::clamp(n, 0, 80);
    for (int32_t i = 0; i < n && text.size() < 79; ++i) {
      if (chars[i].spaces != 0) text += L' ';
      if (text.size() < 79) text += static_cast<wchar_t>(chars[i].code);
    }
  }
  answer = OneFieldAnswer(rect, classId, text);
  return 1;
}

}  // namespace recog
