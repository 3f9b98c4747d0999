#pragma once
// Recognition of one card image file into a result file, by language, and the re-reading of one
// rectangle as one field. Holds no state of its own beyond the images and engines it is given.
#include <cstdint>
#include <functional>
#include <string>

#include "recogcore/result_xml.h"

class CRecogImage;

namespace recog {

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

  // 1 when the result file was written.
  int Recognize(const std::wstring& imagePath, const std::wstring& resultPath, int language,
                int portrait);
  // Writes the capture-only result; 1 when written.
  int CaptureOnly(const std::wstring& resultPath);
  // The one-field answer of a rectangle; 0 on failure (nothing written to `answer`).
  int RecognizeOneRegion(const std::wstring& imagePath, const FieldRect& rect, int classId,
                         int language, std::wstring& answer);

 private:
  int ExchangeWithEastAsian(const std::wstring& request, std::wstring& answer);

  CRecogImage& work_;
  CRecogImage& source_;
  CRecogEngines& engines_;
  EastAsianRunner runner_;
};

// The exchange file in the program folder.
std::wstring ExchangeFilePath();

}  // namespace recog
