/*
 * Carries the card layout onto wxWidgets device contexts and cairo PDF pages. WxPrintSurface
 * measures and draws for the layout, and CCardPrintout turns the calls of the print framework into
 * BeginPrinting for the plan and PrintPage for each page. RenderPrintoutToPdf makes those
 * framework calls itself, in the same order, on a PDF surface. RunCardPrintCommand picks the
 * style, checks for a printer, loads the cards and starts either a preview or a print job.
 */
#include "print/printout.h"

#include <cups/cups.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/printdlg.h>
#include <wx/prntbase.h>

#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/strtable.h"

namespace {

// GetCharHeight returns whole numbers, so measuring at 100 points gives the ratio to a hundredth
// of a unit.
constexpr double kReferencePoints = 100.0;

std::wstring Str(unsigned id, const wchar_t* fallback) {
  std::wstring text = plat::LoadStr(id);
  return text.empty() ? std::wstring(fallback) : text;
}

// A weight of 0 or less stands for normal, which is what the layout passes for plain text. Sizes
// under one point are raised to one.
wxFont MakeFont(const wxString& face, double points, int weight) {
  wxFont font(wxFontInfo(std::max(points, 1.0)).FaceName(face));
  font.SetNumericWeight(weight <= 0 ? wxFONTWEIGHT_NORMAL : std::clamp(weight, 1, 1000));
  return font;
}

bool CupsHasDefaultPrinter() {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  // With no name given, cupsGetDest looks for the default entry. Its result points into dests, so
  // it is tested before the list is freed.
  const bool found = cupsGetDest(nullptr, nullptr, count, dests) != nullptr;
  cupsFreeDests(count, dests);
  return found;
}

// Guards g_printerCheck, which can be replaced while another thread asks for a printer.
std::mutex g_checkMutex;
std::function<bool()> g_printerCheck;

}  // namespace

// --- surface ---------------------------------------------------------------------------------

WxPrintSurface::WxPrintSurface(wxDC& dc, int pageWidth, int pageHeight)
    : dc_(dc), pageWidth_(pageWidth), pageHeight_(pageHeight) {
  // How many of the context's units a point of font size gives: measured, so that the same
  // pixel heights come out on a printer, a preview and a PDF page.
  dc_.SetFont(MakeFont(MachineFace(L"宋体"), kReferencePoints, 400));
  const int height = dc_.GetCharHeight();
  // State divides by this ratio. If 100 points measure 400 units, the ratio is 4 and a font height
  // of 120 becomes 30 points. The fallback of 1.0 avoids a division by zero.
  pixelsPerPoint_ = height > 0 ? height / kReferencePoints : 1.0;
}

// Maps the two faces the layout asks for by default to installed-font names; other names pass
// through unchanged.
wxString WxPrintSurface::MachineFace(const std::wstring& face) {
  if (face == L"宋体") return "Noto Serif CJK SC";
  if (face == L"黑体") return "Noto Sans CJK SC";
  return wxString(face.c_str());
}

// Builds a font and its metrics on first use and finds them by key afterwards. Measuring needs the
// font set on the context, so a miss changes the context's font.
WxPrintSurface::FontState& WxPrintSurface::State() {
  auto it = fonts_.find(currentKey_);
  if (it != fonts_.end()) return it->second;
  FontState state;
  state.font = MakeFont(MachineFace(current_.face), current_.height / pixelsPerPoint_, current_.weight);
  dc_.SetFont(state.font);
  state.lineHeight = dc_.GetCharHeight();
  state.maxCharWidth = dc_.GetTextExtent(wxString(L"宋")).x;
  return fonts_.emplace(currentKey_, std::move(state)).first->second;
}

void WxPrintSurface::SelectFont(const PrintFont& font) {
  current_ = font;
  // The key must tell apart everything that State builds the font from, for example "124/700/黑体".
  // Both members are set before State reads them.
  currentKey_ = std::to_wstring(font.height) + L"/" + std::to_wstring(font.weight) + L"/" + font.face;
  dc_.SetFont(State().font);
}

int WxPrintSurface::LineHeight() { return State().lineHeight; }
int WxPrintSurface::MaxCharWidth() { return State().maxCharWidth; }

// Widths are cached per font, as fitting and line breaking measure the same pieces again and
// again. The context must hold the current font here, which SelectFont sees to.
int WxPrintSurface::TextWidth(const std::wstring& text) {
  if (text.empty()) return 0;
  FontState& state = State();
  auto it = state.widths.find(text);
  if (it != state.widths.end()) return it->second;
  const int width = dc_.GetTextExtent(wxString(text.c_str())).x;
  state.widths.emplace(text, width);
  return width;
}

void WxPrintSurface::DrawTextLine(const std::wstring& text, int x, int y, const PrintRect& clip) {
  dc_.SetTextForeground(*wxBLACK);
  // A graphics-context DC over a surface of its own knows no size, and its clip reset would
  // clip everything after: clip on the context's saved state instead.
  wxGraphicsContext* gc = dc_.GetGraphicsContext();
  if (gc) {
    gc->PushState();
    gc->Clip(clip.left, clip.top, clip.Width(), clip.Height());
    dc_.DrawText(wxString(text.c_str()), x, y);
    gc->PopState();
    return;
  }
  wxDCClipper clipper(dc_, wxRect(clip.left, clip.top, clip.Width(), clip.Height()));
  dc_.DrawText(wxString(text.c_str()), x, y);
}

void WxPrintSurface::DrawLine(int x1, int y1, int x2, int y2, int penWidth) {
  // The width is kept at 1 or more, since a scaled width can come to 0.
  dc_.SetPen(wxPen(*wxBLACK, std::max(penWidth, 1), wxPENSTYLE_SOLID));
  dc_.DrawLine(x1, y1, x2, y2);
  dc_.SetPen(wxNullPen);
}

// --- printout --------------------------------------------------------------------------------

CCardPrintout::CCardPrintout(CQXCardPrint& print, const wxString& title)
    : wxPrintout(title), print_(print) {}

// Tries the printout's page size first, then the size of its context, then a fixed page. The
// surface draws on dc, so dc has to outlive it.
std::unique_ptr<WxPrintSurface> CCardPrintout::Surface(wxDC& dc) {
  int w = 0;
  int h = 0;
  GetPageSizePixels(&w, &h);
  if ((w <= 0 || h <= 0) && GetDC()) GetDC()->GetSize(&w, &h);
  if (w <= 0 || h <= 0) {
    // An A4 page at 600 dpi until the printer says otherwise.
    w = 4961;
    h = 7016;
  }
  return std::make_unique<WxPrintSurface>(dc, w, h);
}

void CCardPrintout::OnPreparePrinting() { Plan(); }

void CCardPrintout::Plan() {
  // Set before planning, so HasPage and GetPageInfo do not plan again when the plan fails;
  // planned_ holds the outcome.
  prepared_ = true;
  if (GetDC()) {
    std::unique_ptr<WxPrintSurface> surface = Surface(*GetDC());
    plannedSize_ = wxSize(surface->PageWidth(), surface->PageHeight());
    planned_ = print_.BeginPrinting(*surface);
    return;
  }
  // A preview asks for its pages before it has a device context: the plan is measured on a
  // memory context, in the printer's pixels all the same.
  wxBitmap bitmap(8, 8);
  // The small bitmap only makes the context usable for measuring. Surface never takes its size for
  // the page, because GetDC() is null on this path.
  wxMemoryDC measuring(bitmap);
  std::unique_ptr<WxPrintSurface> surface = Surface(measuring);
  plannedSize_ = wxSize(surface->PageWidth(), surface->PageHeight());
  planned_ = print_.BeginPrinting(*surface);
}

bool CCardPrintout::HasPage(int page) {
  if (!prepared_) Plan();
  return planned_ && page >= 1 && page <= print_.PageCount();
}

void CCardPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
  if (!prepared_) Plan();
  // Without a usable plan the whole range is reported as 0, which tells the caller that there is
  // no page.
  const int count = planned_ ? print_.PageCount() : 0;
  *minPage = count > 0 ? 1 : 0;
  *maxPage = count;
  *pageFrom = *minPage;
  *pageTo = count;
}

bool CCardPrintout::OnPrintPage(int page) {
  if (!GetDC() || !HasPage(page)) return false;
  std::unique_ptr<WxPrintSurface> surface = Surface(*GetDC());
  // A printer or preview context is scaled so that its logical units are the printer's
  // pixels on the paper; a surface of our own (PDF) already is.
  int dcWidth = 0, dcHeight = 0;
  GetDC()->GetSize(&dcWidth, &dcHeight);
  if (dcWidth > 0 && dcHeight > 0) {
    FitThisSizeToPaper(wxSize(surface->PageWidth(), surface->PageHeight()));
    // FitThisSizeToPaper changes the context's scale, and the surface measured its units per point
    // in the constructor, so it is built anew.
    surface = Surface(*GetDC());
  }
  // The page the device context really has decides the scale: a preview learns it late.
  if (plannedSize_ != wxSize(surface->PageWidth(), surface->PageHeight())) {
    plannedSize_ = wxSize(surface->PageWidth(), surface->PageHeight());
    planned_ = print_.BeginPrinting(*surface);
    // The new plan can have another page count; PrintPage checks the page number against it.
    if (!planned_) return false;
  }
  print_.PrintPage(*surface, page, PrintRect{0, 0, surface->PageWidth(), surface->PageHeight()});
  return true;
}

void CCardPrintout::OnEndPrinting() { print_.EndPrinting(); }

// --- PDF ---------------------------------------------------------------------------------------

bool RenderPrintoutToPdf(wxPrintout& printout, const std::string& path, double widthPt,
                         double heightPt, int dpi, int fromPage, int toPage) {
  cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), widthPt, heightPt);
  if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS) {
    // cairo returns a surface object even on failure, so it is destroyed on this path too.
    cairo_surface_destroy(pdf);
    return false;
  }
  cairo_t* cr = cairo_create(pdf);
  // One drawing unit becomes one pixel at the given resolution: at 600 dpi it is 72 / 600 = 0.12
  // points.
  cairo_scale(cr, 72.0 / dpi, 72.0 / dpi);
  bool printed = false;
  {
    // The wxGCDC takes ownership of gc. The inner scope ends both before the cairo context beneath
    // them is destroyed.
    wxGraphicsContext* gc = wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr);
    wxGCDC dc(gc);
    const int w = static_cast<int>(std::lround(widthPt * dpi / 72.0));
    const int h = static_cast<int>(std::lround(heightPt * dpi / 72.0));
    // The context and page size must be in place before OnPreparePrinting, because planning reads
    // them.
    printout.SetDC(&dc);
    printout.SetPageSizePixels(w, h);
    printout.SetPPIPrinter(dpi, dpi);
    printout.SetPPIScreen(dpi, dpi);
    printout.SetPaperRectPixels(wxRect(0, 0, w, h));
    printout.OnPreparePrinting();
    int minPage = 0, maxPage = 0, pageFrom = 0, pageTo = 0;
    printout.GetPageInfo(&minPage, &maxPage, &pageFrom, &pageTo);
    // A bound of 0 or less means the printout's own first or last page. With no pages the first is
    // 0 and the loop does not run.
    const int first = fromPage > 0 ? fromPage : minPage;
    const int last = toPage > 0 ? toPage : maxPage;
    printout.OnBeginPrinting();
    for (int page = first; page >= 1 && page <= last; ++page) {
      if (!printout.HasPage(page)) continue;
      printout.OnPrintPage(page);
      // Pushes out pending drawing before cairo_show_page ends the page, so that it lands on this
      // page and not the next.
      gc->Flush();
      cairo_show_page(cr);
      printed = true;
    }
    printout.OnEndPrinting();
    // dc is about to go out of scope, so the printout must not keep a pointer to it.
    printout.SetDC(nullptr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(pdf);
  // Finishing the surface writes out the rest of the file, so the status is read afterwards, while
  // the surface still exists.
  const bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(pdf);
  return ok && printed;
}

// --- printer check and commands ---------------------------------------------------------------

bool HasDefaultPrinter() {
  std::function<bool()> check;
  {
    std::lock_guard<std::mutex> lock(g_checkMutex);
    // The check is copied under the lock and called outside it, so a slow check blocks nobody and
    // one that calls SetDefaultPrinterCheck does not deadlock.
    check = g_printerCheck;
  }
  return check ? check() : CupsHasDefaultPrinter();
}

// An empty function brings back the CUPS lookup.
void SetDefaultPrinterCheck(std::function<bool()> check) {
  std::lock_guard<std::mutex> lock(g_checkMutex);
  g_printerCheck = std::move(check);
}

bool RunCardPrintCommand(CQXCardPrint& print, const AddressBookStyle& style,
                         const std::vector<uint32_t>& cardIds, bool preview, wxWindow* parent) {
  // A missing entry counts as 0 and selects the address book. For envelopes the style argument is
  // not loaded.
  if (plat::AppProfile().GetInt(L"APPLATION", L"PrintStyle", 0) != 0) {
    print.style = CQXCardPrint::kEnvelope;
    print.LoadEnvelopeStyle(plat::AppProfile());
  } else {
    print.style = CQXCardPrint::kAddressBook;
    print.LoadAddressBookStyle(style);
  }
  print.directPrint = preview ? 0 : 1;
  // The print system always offers printing to a file: only a real default printer counts.
  if (!HasDefaultPrinter()) {
    plat::ShowMessage(Str(61500, L"系统没有默认的打印机,请在'控制面板'中添加"), Str(54043, L"错误"),
                      plat::kOk | plat::kIconError);
    return false;
  }
  print.SetCardList(cardIds);
  if (print.Cards().empty()) {
    plat::ShowMessage(Str(14497, L"请先选择要打印的名片"), Str(16481, L"提示"), plat::kOk);
    return false;
  }
  const wxString title = wxString(Str(55046, L"琪沃斯").c_str());
  if (preview) {
    // The first printout serves the screen, the second is used when the user prints from the
    // preview. wxPrintPreview owns both, so deleting job on failure frees them as well.
    auto* job = new wxPrintPreview(new CCardPrintout(print, title), new CCardPrintout(print, title));
    if (!job->IsOk()) {
      delete job;
      return false;
    }
    auto* frame = new wxPreviewFrame(job, parent, title, wxDefaultPosition, wxSize(900, 700));
    // Initialize builds the frame's canvas and controls and must come before Show. The true
    // returned below means that the preview opened, not that anything was printed.
    frame->Initialize();
    frame->Show();
    return true;
  }
  wxPrintDialogData data;
  wxPrinter printer(&data);
  CCardPrintout printout(print, title);
  // The last argument suppresses the print dialog, so the job goes out with the default settings.
  return printer.Print(parent, &printout, false);
}
