#pragma once
// Recognition of one card image file into a result file, by language, and the re-reading of one
// rectangle as one field. Holds no state of its own beyond the images and engines it is given.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "recogcore/recog_language.h"
#include "recogcore/result_xml.h"

class CRecogImage;

namespace recog {

class CPreparation;
class CRecogEngines;

// Runs the Japanese/Korean program on the exchange file (its full path); returns when the
// program has ended or been ended.
using EastAsianRunner = std::function<void(const std::wstring& exchangeFile)>;

// The Japanese/Korean program in the program folder's XJ folder, waited for at most `limit`.
EastAsianRunner ProgramRunner(int limitSeconds = 60);

class CRecognizer {
 public:
  CRecognizer(CRecogImage& work, CRecogImage& source, CRecogEngines& engines,
              EastAsianRunner runner)
      : work_(work), source_(source), engines_(engines), runner_(std::move(runner)) {}

  // 1 when the result file was written; 0 when the image could not be read, an engine failed
  // or the language is not supported.
  int Recognize(const std::wstring& imagePath, const std::wstring& resultPath,
                RecogLanguage language, int portrait);
  // Writes the capture-only result; 1 when written.
  int CaptureOnly(const std::wstring& resultPath);
  // The one-field answer of a rectangle; 0 on failure (nothing written to `answer`). The
  // language is a RecogLanguage code.
  int RecognizeOneRegion(const std::wstring& imagePath, const FieldRect& rect, int classId,
                         int language, std::wstring& answer);

 private:
  // A card on its way through Recognize: the layout document of its prepared image, the
  // image file its result names and where the result goes.
  struct PreparedCard {
    std::optional<std::wstring> layout;  // none when the layout failed
    std::wstring imageFile;
    std::wstring resultPath;
    bool photographed = false;  // see CPreparation::Photographed
  };

  // ---- the steps every card goes through ----
  // Turns a portrait capture upright, then loads and binarises the image as the language's
  // reader wants it; 0 when the image could not be read.
  int PrepareImage(CPreparation& prep, const std::wstring& imagePath, RecogLanguage language,
                   int portrait);
  // The layout document of the prepared image: a card of light and dark text in two
  // polarities, else the page engine's layout; none when the page engine failed.
  std::optional<std::wstring> LayOut(CPreparation& prep, const std::wstring& imagePath,
                                     RecogLanguage language);
  // The page engine's own card fields as a result document; none when it found none.
  std::optional<std::wstring> ReadCardFields();
  // English or Chinese read by region, by the script of the engine's card fields; 0 when the
  // engine found none.
  int DetectLanguage(const PreparedCard& card, RecogLanguage& language);

  // ---- one reader per language family; 1 when the result file was written ----
  int RecognizeEngineFields(const PreparedCard& card);
  int RecognizeRegions(const PreparedCard& card, RecogLanguage language);
  int RecognizeEastAsian(const PreparedCard& card, RecogLanguage language);
  int RecognizeLines(const PreparedCard& card, RecogLanguage language);

  int ExchangeWithEastAsian(const std::wstring& request, std::wstring& answer);

  CRecogImage& work_;
  CRecogImage& source_;
  CRecogEngines& engines_;
  EastAsianRunner runner_;
};

// The exchange file in the program folder.
std::wstring ExchangeFilePath();

}  // namespace recog
