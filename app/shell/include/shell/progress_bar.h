#pragma once
// A progress bar inside one pane of the main window's status bar, with an optional label in
// front of it; the pane gets its text back when the bar goes.
#include <wx/gauge.h>
#include <wx/string.h>
#include <wx/weakref.h>

class wxStatusBar;

class CProgressBar {
 public:
  CProgressBar() = default;
  ~CProgressBar();
  CProgressBar(const CProgressBar&) = delete;
  CProgressBar& operator=(const CProgressBar&) = delete;

  // Makes the bar in pane `pane` of the main window's status bar: range 1..maximum, step 1,
  // shown. False without a status bar.
  bool Create(const wxString& label, int sizePercent, int maximum, bool smooth, int pane);
  void SetText(const wxString& label);
  bool SetRange(int lower, int upper, int step);
  // Each shows the bar first; the control's answer (the old position), 0 without a bar.
  int SetPos(int position);
  int SetStep(int step);
  int StepIt();
  // Hides the bar and gives the pane its text back (pane 0: the idle message).
  void Clear();

  wxGauge* Gauge() const { return gauge_.get(); }

 private:
  static wxStatusBar* FindStatusBar();
  void Place();

  // The control goes with the status bar when the window closes first.
  wxWeakRef<wxGauge> gauge_;
  int size_ = 100;
  int pane_ = 0;
  int step_ = 1;
  wxString label_;
  wxString savedText_;
  wxRect last_;
};
