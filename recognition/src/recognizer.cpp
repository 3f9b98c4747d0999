// Recognition of a card image by language.
#include "recogcore/recognizer.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "common/xml_document.h"
#include "lexcore/lexcore.h"
#include "plat/process.h"
#include "plat/progdir.h"
#include "plat/textconv.h"
#include "recogcore/engines.h"
#include "recogcore/field_classes.h"
#include "recogcore/field_passes.h"
#include "recogcore/passes.h"
#include "recogcore/preparation.h"
#include "recogcore/recog_page.h"
#include "recogimage/recog_image.h"

namespace recog {

using namespace classes;

namespace {

bool WriteText(const std::wstring& path, const std::wstring& text) {
  CXmlDocument doc;
  // Text that the document class refuses is never saved, so an existing file at the path is left
  // alone.
  if (!doc.SetText(text)) return false;
  return doc.SaveFile(path);
}

bool ReadText(const std::wstring& path, std::wstring& text) {
  CXmlDocument doc;
  if (!doc.LoadFile(path)) return false;
  text = doc.GetDocumentText();
  return true;
}

// Reads a layout or answer document into a field page with the English and the language's
// rules; false when the document does not parse.
bool ReadFieldPage(CFieldPage& page, const std::wstring& document, CRecogImage& image, int code,
                   const std::wstring& imageFile) {
  if (!ReadResultText(page, document, &image, code, imageFile)) return false;
  page.LoadRules(code);
  return true;
}

// The classification a field page ends with, once its texts are read.
void ClassifyFieldPage(CFieldPage& page, CRecogEngines& engines) {
  ApplyLanguageRulesToUndecided(page);
  RegionLabelPasses(page);
  FieldDecisions(page, engines);
}

}  // namespace

// The same fixed file carries the request out and the answer back, so only one exchange may be
// under way per program folder.
std::wstring ExchangeFilePath() { return (plat::ProgramFolder() / "XJResult.xml").wstring(); }

EastAsianRunner ProgramRunner(int limitSeconds) {
  return [limitSeconds](const std::wstring& exchangeFile) {
    const auto folder = plat::ProgramFolder();
    const auto program = folder / "XJ" / "Tallyocr";
    // Without the program the exchange file is left as it was, and ExchangeWithEastAsian then
    // reads its own request back as the answer.
    if (!std::filesystem::exists(program)) return;
    plat::RunAndWait(program, {plat::WideToUtf8(exchangeFile)},
                     std::chrono::seconds(limitSeconds), folder, true);
  };
}

// Returns 1 as soon as the request is written, which does not prove that a reader ran. With no
// runner, or one that leaves the file alone, the answer is the request itself; an unreadable file
// gives the same result.
int CRecognizer::ExchangeWithEastAsian(const std::wstring& request, std::wstring& answer) {
  const std::wstring path = ExchangeFilePath();
  if (!WriteText(path, request)) return 0;
  if (runner_) runner_(path);
  if (!ReadText(path, answer)) answer = request;
  return 1;
}

int CRecognizer::CaptureOnly(const std::wstring& resultPath) {
  // No recognition follows, so pixels still held from an earlier card are released here.
  work_.FreePixels();
  return WriteText(resultPath, CaptureOnlyResultText()) ? 1 : 0;
}

int CRecognizer::Recognize(const std::wstring& imagePath, const std::wstring& resultPath,
                           RecogLanguage language, int portrait) {
  CPreparation prep(work_, source_, engines_);
  if (!PrepareImage(prep, imagePath, language, portrait)) return 0;
  // Declared once the image is prepared, so each return below releases the pixels, failures
  // included.
  struct FreeAtEnd {
    CRecogImage& image;
    ~FreeAtEnd() { image.FreePixels(); }
  } freeAtEnd{work_};

  // Braced initializers run from left to right, so the layout is finished before Photographed is
  // asked.
  const PreparedCard card{LayOut(prep, imagePath, language), ResultImageFile(imagePath),
                          resultPath, prep.Photographed()};
  if (!card.layout) return 0;
  // Detection overwrites the local language, and the switch below goes by the new value. The
  // layout has by then been made under the automatic code and is not made again.
  if (language == RecogLanguage::kAutomatic && !DetectLanguage(card, language)) return 0;
  switch (FamilyOf(language)) {
    case LanguageFamily::kEngineFields: return RecognizeEngineFields(card);
    case LanguageFamily::kRegions: return RecognizeRegions(card, language);
    case LanguageFamily::kEastAsian: return RecognizeEastAsian(card, language);
    case LanguageFamily::kLines: return RecognizeLines(card, language);
    case LanguageFamily::kAutomatic:
    case LanguageFamily::kUnsupported: break;
  }
  return 0;
}

int CRecognizer::PrepareImage(CPreparation& prep, const std::wstring& imagePath,
                              RecogLanguage language, int portrait) {
  if (portrait && !prep.ChooseOrientation(imagePath)) return 0;
  const LanguageFamily family = FamilyOf(language);
  // The Japanese/Korean reader opens the file itself with the page's rectangles.
  return prep.PrepareImage(imagePath, family != LanguageFamily::kEastAsian,
                           family == LanguageFamily::kRegions);
}

std::optional<std::wstring> CRecognizer::LayOut(CPreparation& prep, const std::wstring& imagePath,
                                                RecogLanguage language) {
  const int polarity = prep.TestPolarity();
  std::wstring layout;
  // Success here returns at once and skips SetImage and LayoutToXml. Any other polarity, or a
  // failed attempt, goes on to the plain layout.
  if ((polarity == 2 || polarity == 3) && prep.TwoPolarityLayout(layout, polarity)) return layout;
  // A mixed card whose two-polarity layout failed is laid out as it stands.
  if (!prep.SetImage() || !prep.LayoutToXml(layout, imagePath, LanguageCode(language)))
    return std::nullopt;
  return layout;
}

std::optional<std::wstring> CRecognizer::ReadCardFields() {
  std::vector<EngineFieldRecord> fields(kNameCardMaxFields);
  // Passed by address: it goes in as 30 and is read afterwards as the number of records. The check
  // against kNameCardMaxFields, the size of the vector, keeps FieldRecordsToXml inside the
  // records.
  int32_t count = 30;
  if (engines_.RecogNameCard(0, 0xFFFF, fields.data(), &count) != VQ_OK || count <= 0 ||
      count > kNameCardMaxFields)
    return std::nullopt;
  return FieldRecordsToXml(fields.data(), count, work_.width, work_.height);
}

// Reads the card once with the name card engine and judges the script on a scratch page. Script 1
// selects English and 2 the Chinese regions; any other result leaves the language unchanged and
// ends the recognition.
int CRecognizer::DetectLanguage(const PreparedCard& card, RecogLanguage& language) {
  const auto fields = ReadCardFields();
  if (!fields) return 0;
  CFieldPage test;
  ReadResultText(test, *fields, &work_, LanguageCode(RecogLanguage::kAutomatic), card.imageFile);
  const int script = test.DetectScript();
  if (script == 1) language = RecogLanguage::kEnglish;
  else if (script == 2) language = RecogLanguage::kChineseRegions;
  else return 0;
  return 1;
}

// The engine's records are the result as they stand. The layout is not used, and none of the page
// passes run.
int CRecognizer::RecognizeEngineFields(const PreparedCard& card) {
  const auto fields = ReadCardFields();
  if (!fields) return 0;
  return WriteText(card.resultPath, *fields) ? 1 : 0;
}

int CRecognizer::RecognizeRegions(const PreparedCard& card, RecogLanguage language) {
  CFieldPage page;
  if (!ReadFieldPage(page, *card.layout, work_, LanguageCode(language), card.imageFile)) return 0;
  // The passes before ReadRegions settle the shape of the blocks, because each region is read as
  // it then stands. The passes after it work on text.
  page.JoinLineHalves();
  page.SplitAtRules();
  page.AddMissedInk();
  page.SplitOffMarks();
  page.SplitAtBlankRows();
  page.SplitAtSizeChanges();
  page.JoinRepeatedBlocks();
  page.photographed = card.photographed;
  page.ReadRegions(engines_);
  page.RemoveShortBlocks(1);
  MendLegalForms(page);
  DropStrayMarks(page);
  MendWebSchemes(page);
  MendMailAtSigns(page);
  // Addresses are whole before they are classified ("http://www. example.cn" is no address);
  // the contacts read again in English are closed once more at the end.
  CloseSpacesInAddresses(page);
  SplitAtBars(page);
  SplitChineseFromEnglish(page);
  SplitByLanguageRules(page, 0);
  MarkAllReadable(page);
  ClassifyFieldPage(page, engines_);
  CloseSpacesInAddresses(page);
  AgreeNetHosts(page);
  AgreeMailWithName(page);
  return WriteResultFile(page, card.resultPath);
}

int CRecognizer::RecognizeEastAsian(const PreparedCard& card, RecogLanguage language) {
  const int code = LanguageCode(language);
  CFieldPage page;
  if (!ReadFieldPage(page, *card.layout, work_, code, card.imageFile)) return 0;
  std::error_code ec;
  // The error code overload keeps a folder that cannot be created from throwing. The file written
  // next is only a trace, so its result is not checked and recognition goes on without it.
  std::filesystem::create_directories(plat::ProgramFolder() / "log", ec);
  WriteResultFile(page, (plat::ProgramFolder() / "log" / "ResultXJ0.xml").wstring());
  // The page reads its lines with the English engine under its own code as language index; the
  // engine gets back the index it held, which a later one-field re-read uses.
  struct RestoreEnglishLanguage {
    CRecogEngines& engines;
    int32_t held;
    ~RestoreEnglishLanguage() {
      if (engines.EnglishLanguage() != held) engines.SetEnglishLanguage(held);
    }
  } restore{engines_, engines_.EnglishLanguage()};
  page.ReadLinesInEnglish(engines_);
  SplitByLanguageRules(page, 0);
  EastAsianPrePass(page);
  MarkForEastAsianReader(page);
  std::wstring answer;
  // The page read in English serves to build the request; the result is built from the answer. If
  // no reader ran, the answer holds these same English lines, and the passes below work on them.
  if (!ExchangeWithEastAsian(WriteResultText(page), answer)) return 0;
  // Blocks that come back as "key" elements get keyMark set in ReadResultText, and WriteResultText
  // leaves them out of the final file.
  CFieldPage read;
  if (!ReadFieldPage(read, answer, work_, code, card.imageFile)) return 0;
  SplitByLanguageRules(read, 1);
  CleanEastAsianNoise(read);
  ClassifyFieldPage(read, engines_);
  AgreeNetHosts(read);
  AgreeMailWithName(read);
  return WriteResultFile(read, card.resultPath);
}

int CRecognizer::RecognizeLines(const PreparedCard& card, RecogLanguage language) {
  const int code = LanguageCode(language);
  CLinePage page;
  if (!ReadResultText(page, *card.layout, &work_, code, card.imageFile)) return 0;
  // The result is not checked: when the rule file cannot be loaded, the lines are still read and
  // written.
  page.SetLanguage(code);
  page.photographed = card.photographed;
  // On a photograph the layout can leave a line of blurred type out altogether.
  page.AddMissedInk();
  page.ReadLinesInEnglish(engines_);
  page.ReadEmptyLinesAsNumbers(engines_);
  MendLegalForms(page);
  SplitAtBars(page, true);
  SplitAtNumberSymbols(page);
  CloseSpacesInAddresses(page);
  SplitBySplitRules(page);
  // These two clean-ups are for English alone; other languages of this family go straight to the
  // rules.
  if (language == RecogLanguage::kEnglish) {
    CleanEnglishText(page);
    RemoveTinyBlocks(page);
  }
  ApplyRulesToUndecided(page);
  LabelPasses(page);
  FinalPass(page);
  page.RereadAddressesWithLineModel(engines_);
  AgreeNetHosts(page);
  AgreeMailWithName(page);
  return WriteResultFile(page, card.resultPath);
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
  // A rectangle wholly outside the image shrinks to nothing: on a width of 1000, left 1200 and
  // right 1300 both become 1000. That counts as success, with an empty text.
  if (rect.right <= rect.left || rect.bottom <= rect.top) {
    answer = OneFieldAnswer(rect, classId, L"");
    return 1;
  }

  const RecogLanguage lang = static_cast<RecogLanguage>(language);
  // Contact classes and post codes go to the English reader whatever the language asked for.
  const bool english = lang == RecogLanguage::kEnglish || lang > RecogLanguage::kFirstEuropean ||
                       IsContactClass(classId) || classId == kPostCode;
  std::wstring text;
  if (english) {
    // This page holds no blocks. It is there to turn the engine's bytes into text, so its language
    // must be set first.
    CRecogPage page;
    page.SetLanguage(language);
    char out[256] = {};
    // The engine is given one byte less than the buffer holds, and the last byte is then set to
    // zero, so the text is terminated even when the engine fills its share.
    engines_.EnglishRegion(work_.rows.data(), work_.width, work_.height, rect.left, rect.top,
                           rect.right, rect.bottom, out, 255);
    out[255] = 0;
    text = page.FromEngineText(out);
  } else if (FamilyOf(lang) == LanguageFamily::kEastAsian) {
    std::wstring reply;
    // A failed exchange leaves the reply empty. No field is then found, and the answer carries the
    // asked rectangle with no text.
    ExchangeWithEastAsian(
        OneFieldRequest(language, ResultImageFile(imagePath), work_.width, work_.height, rect, classId), reply);
    CXmlDocument doc;
    if (doc.SetText(reply) && doc.FindElement(L"rgat") && doc.EnterElement() &&
        doc.FindElement(L"field")) {
      // The reader's own rectangle replaces the asked one, so the caller may get back different
      // bounds. A missing attribute would give 0 here.
      rect.left = ParseInt(doc.GetAttribute(L"left"));
      rect.top = ParseInt(doc.GetAttribute(L"top"));
      rect.right = ParseInt(doc.GetAttribute(L"right"));
      rect.bottom = ParseInt(doc.GetAttribute(L"bottom"));
      text = doc.GetText();
    }
  } else {
    if (!prep.SetImage()) return 0;
    std::vector<LayoutRegion> regions(60);
    // The whole rectangle is passed as the one region filled in. The regions are not read back
    // after the call; the record below is built from the rectangle itself.
    regions[0] = LayoutRegion{rect.left, rect.top, rect.right, rect.bottom, 4};
    int32_t count = 60;
    if (engines_.Layout(60, &count, regions.data()) != VQ_OK) return 0;
    RegionRecord region{};
    // The record has 16-bit edges. The clamping above keeps them from being negative, and they fit
    // as long as neither image side exceeds 65535.
    region.left = static_cast<uint16_t>(rect.left);
    region.top = static_cast<uint16_t>(rect.top);
    region.right = static_cast<uint16_t>(rect.right);
    region.bottom = static_cast<uint16_t>(rect.bottom);
    region.type = 4;
    region.language = classId == kEnglishName ? int32_t{kLanguageEuropean} : 0;
    std::vector<CharResult> chars;
    if (ReadWholeRegion(engines_, region, chars) != VQ_OK) return 0;
    for (const CharResult& c : chars) {
      // However many spaces the engine counts before a character, one blank is written.
      if (c.spaces != 0) text += L' ';
      text += static_cast<wchar_t>(c.code);
    }
  }
  answer = OneFieldAnswer(rect, classId, text);
  return 1;
}

}  // namespace recog
