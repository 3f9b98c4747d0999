#pragma once
// What the whole capture dialog library shares: its texts, the camera device library's entry
// points and the recognition front end's binding.
#include <memory>
#include <string>

#include "capcore/capture_flow.h"

namespace snapdesk {

// The library's start-up, run once by the first export: the camera device library, the
// string tables (the language file first) and the exclusive-device flag.
void StartLibrary();
bool ExclusiveDevice();

// A text of the library's string table: the language file's first, then the library's own.
std::wstring Text(unsigned id);
// A message box with the library's caption "PALLWICK" unless one is given.
void Message(const std::wstring& text, const std::wstring& caption = L"PALLWICK");

// device.so's entry points; each call is skipped while its entry point is not bound.
void EnableLed(int on, const std::wstring& displayName);
void SetCameraFocus(int mode, const std::wstring& displayName);

// Recogate.so, bound by a dialog whose graph was built and released when it is torn down.
class CRecogateBinding : public capture::IRecognizer {
 public:
  CRecogateBinding();
  ~CRecogateBinding() override;
  // Loads and initialises the front end; false (with "Can't found Recogate.so") when missing.
  bool Bind();
  // RGAT_UnInitialize once, then the library is let go.
  void Unbind();
  int Recg(const std::wstring& image, const std::wstring& result, int language, int portrait) override;
  int RecgOnlyCapture(const std::wstring& image, const std::wstring& result, int language,
                      int portrait) override;

 private:
  struct Entries;
  std::unique_ptr<Entries> entries_;
};

}  // namespace snapdesk
