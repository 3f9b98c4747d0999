#pragma once
// The print layout at the toolkit's edge: a device-context surface, the printout the toolkit's
// printing and preview drive, PDF output through cairo, and the print and preview commands.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/print.h>

#include "print/card_print.h"

// A surface over a device context whose logical units are the printer's device pixels.
// "宋体" and "黑体" are drawn with Noto Serif CJK SC and Noto Sans CJK SC. Fonts are asked for
// by pixel height: the point size that gives it is measured once on the context.
class WxPrintSurface : public IPrintSurface {
 public:
  WxPrintSurface(wxDC& dc, int pageWidth, int pageHeight);
  int PageWidth() const override { return pageWidth_; }
  int PageHeight() const override { return pageHeight_; }
  void SelectFont(const PrintFont& font) override;
  const PrintFont& CurrentFont() const override { return current_; }
  int LineHeight() override;
  int MaxCharWidth() override;
  int TextWidth(const std::wstring& text) override;
  void DrawTextLine(const std::wstring& text, int x, int y, const PrintRect& clip) override;
  void DrawLine(int x1, int y1, int x2, int y2, int penWidth) override;

  // The face a font name is drawn with.
  static wxString MachineFace(const std::wstring& face);

 private:
  struct FontState {
    wxFont font;
    int lineHeight = 0;
    int maxCharWidth = 0;
    std::unordered_map<std::wstring, int> widths;
  };
  FontState& State();
  wxDC& dc_;
  int pageWidth_;
  int pageHeight_;
  double pixelsPerPoint_ = 0;
  PrintFont current_;
  std::wstring currentKey_;
  std::unordered_map<std::wstring, FontState> fonts_;
};

// The toolkit's printout over the layout: preparing plans the job, each page prints through
// the layout. The layout outlives the printout.
class CCardPrintout : public wxPrintout {
 public:
  CCardPrintout(CQXCardPrint& print, const wxString& title);
  void OnPreparePrinting() override;
  bool HasPage(int page) override;
  void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
  bool OnPrintPage(int page) override;
  void OnEndPrinting() override;
  // False when the job has no page (margins leaving no body).
  bool Planned() const { return planned_; }

 private:
  std::unique_ptr<WxPrintSurface> Surface(wxDC& dc);
  void Plan();
  CQXCardPrint& print_;
  bool prepared_ = false;
  bool planned_ = false;
  wxSize plannedSize_;
};

// Renders pages `fromPage` to `toPage` (1-based; 0 for the whole job) of the printout into a
// PDF file of `widthPt` x `heightPt` points, as a printer of `dpi` dots per inch would get
// them (cairo PDF surface under a graphics-context DC). False when the file can't be written
// or the job has no page.
bool RenderPrintoutToPdf(wxPrintout& printout, const std::string& path, double widthPt,
                         double heightPt, int dpi, int fromPage = 0, int toPage = 0);

// Whether the print system has a default printer (libcups: the default destination). Tests
// and machines with a queue of their own replace the check.
bool HasDefaultPrinter();
void SetDefaultPrinterCheck(std::function<bool()> check);

// The print (preview false: straight to the default printer with the toolkit's page progress)
// and preview (a preview frame over `parent`) commands of the card list: the profile's print
// style ("APPLATION"/"PrintStyle", non-zero: envelope labels, else the address book of
// `style`), refusal 61500 without a default printer, refusal 14497 when none of `cardIds` is a
// card. True when a job or preview started.
bool RunCardPrintCommand(CQXCardPrint& print, const AddressBookStyle& style,
                         const std::vector<uint32_t>& cardIds, bool preview, wxWindow* parent);
