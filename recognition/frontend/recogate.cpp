// Recogate.so: the recognition front end's entry points. The engines keep one state per process,
// so every entry point takes one lock; the engines start on the first RGAT_Initialize and end on
// the last RGAT_UnInitialize (the Chinese recogniser with them, so that its models load at the
// start), and entry points called while no initialisation stands return 0.
#include <cstdint>
#include <mutex>
#include <string>

#include "lexcore/lexcore.h"
#include "recogcore/engines.h"
#include "recogcore/recognizer.h"
#include "recogcore/result_xml.h"
#include "recogimage/recog_image.h"
#include "secondpass/secondpass.h"

#define RGAT_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kContextBytes = 1000;
// The page engine's language code of the regions of Chinese cards.
constexpr int32_t kChineseWithEnglish = 0;

struct FrontEndState {
  std::mutex lock;
  int starts = 0;  // RGAT_Initialize calls not yet matched by RGAT_UnInitialize
  bool englishStarted = false;
  alignas(16) uint8_t context[kContextBytes] = {};
  CRecogImage work;
  CRecogImage source;

  OcrEngineContext* Context() { return reinterpret_cast<OcrEngineContext*>(context); }
};

FrontEndState& State() {
  static FrontEndState* state = new FrontEndState;  // outlives every caller's last call
  return *state;
}

std::wstring Text(const wchar_t* s) { return s ? std::wstring(s) : std::wstring(); }

}  // namespace

RGAT_API int RGAT_Initialize() {
  FrontEndState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.starts > 0) {
    ++s.starts;
    return s.englishStarted ? 1 : 0;
  }
  if (VQOCRInit(1, 0, 0, s.Context(), kContextBytes) != VQ_OK) return 0;
  s.starts = 1;
  // The Chinese line recogniser's models load here, once, not inside the first Chinese card.
  // Without the Chinese recogniser the engines read European cards only; nothing to report.
  VQ_StartRecogniser(kChineseWithEnglish, s.Context());
  s.englishStarted = ScansoftSDKStart() == 0;
  if (s.englishStarted) recog::CLinkedEngines::EnglishEngineStarted();
  return s.englishStarted ? 1 : 0;
}

RGAT_API int RGAT_UnInitialize() {
  FrontEndState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.starts == 0) return 1;
  if (--s.starts > 0) return 1;
  if (s.englishStarted) ScansoftSDKEnd();
  s.englishStarted = false;
  VQOCRTerm(s.Context());
  s.work.FreePixels();
  s.source.FreePixels();
  return 1;
}

RGAT_API int RGAT_Recg(const wchar_t* imagePath, const wchar_t* resultPath, int language,
                       int portrait) {
  FrontEndState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.starts == 0 || !imagePath || !resultPath) return 0;
  recog::CLinkedEngines engines(s.Context());
  recog::CRecognizer recognizer(s.work, s.source, engines, recog::ProgramRunner());
  return recognizer.Recognize(imagePath, resultPath, static_cast<recog::RecogLanguage>(language),
                              portrait);
}

RGAT_API int RGAT_RecgOneRegion(const wchar_t* imagePath, const uint16_t* rect, int classId,
                                int language, wchar_t* answer) {
  FrontEndState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.starts == 0 || !imagePath || !rect || !answer) return 0;
  recog::CLinkedEngines engines(s.Context());
  recog::CRecognizer recognizer(s.work, s.source, engines, recog::ProgramRunner());
  const recog::FieldRect asked{rect[0], rect[1], rect[2], rect[3]};
  std::wstring text;
  if (!recognizer.RecognizeOneRegion(imagePath, asked, classId, language, text)) return 0;
  return recog::CopyAnswer(text, answer, 1024) ? 1 : 0;
}

RGAT_API int RGAT_RecgOnlyCapture(const wchar_t* imagePath, const wchar_t* resultPath,
                                  int language, int portrait) {
  (void)imagePath;
  (void)language;
  (void)portrait;
  FrontEndState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.starts == 0 || !resultPath) return 0;
  recog::CLinkedEngines engines(s.Context());
  recog::CRecognizer recognizer(s.work, s.source, engines, recog::ProgramRunner());
  return recognizer.CaptureOnly(Text(resultPath));
}
