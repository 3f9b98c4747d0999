/*
 * Builds a list of thumbnails and saves it as an image list stream: a short header followed by one
 * 32-bit bitmap that holds the images in rows of four. CThumbnailSaveDialog::Run shows a modal
 * notice while a worker thread writes the file through WriteImageListStream. The worker reports
 * back with a queued event, whose handler on the window's thread stores the result and ends the
 * dialog. The images and the folder are members that the worker reads, so they must stay unchanged
 * until it is done.
 */
#include "views/thumbnail_save.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <thread>

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "res/resources.h"

namespace {

// Low byte first, built by shifting, so the file does not depend on the byte order of the machine.
void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

constexpr int kThumbnailSize = 200;
constexpr int kThumbnailCount = 17;
constexpr int kImagesPerRow = 4;
// The worker's event and the handler bound in the constructor must use the same id, or the dialog
// would not close.
constexpr int kSaveDoneEvent = 0x4FF;

}  // namespace

std::vector<wxImage> MakeThumbnailList() {
  std::vector<wxImage> images;
  for (int i = 0; i < kThumbnailCount; ++i) {
    wxImage image(kThumbnailSize, kThumbnailSize, true);
    image.InitAlpha();
    images.push_back(image);
  }
  // The writer refuses an image that is not exactly cx by cy, so the placeholder has to match
  // kThumbnailSize.
  images[0] = res::CardPlaceholder().ConvertToImage();
  if (!images[0].HasAlpha()) images[0].InitAlpha();
  return images;
}

bool WriteImageListStream(const std::filesystem::path& path, const std::vector<wxImage>& images,
                          int cx, int cy) {
  const auto count = static_cast<unsigned>(images.size());
  std::string out;
  // Header: magic, version, current and maximum count, growth, size, background (none),
  // flags (32-bit colour), four overlay slots (none).
  Put16(out, 0x4C49);
  Put16(out, 0x101);
  Put16(out, count);
  Put16(out, count);
  Put16(out, 1);
  Put16(out, static_cast<unsigned>(cx));
  Put16(out, static_cast<unsigned>(cy));
  Put32(out, 0xFFFFFFFF);
  Put16(out, 0x20);
  for (int i = 0; i < 4; ++i) Put16(out, 0xFFFF);

  // Rounds up to whole rows: 17 images need (17 + 3) / 4 = 5 rows, at 200 pixels a bitmap of 800
  // by 1000 and 3,200,000 bytes. An empty list still gets one blank row.
  const int rows = static_cast<int>((count + kImagesPerRow - 1) / kImagesPerRow);
  const int width = cx * kImagesPerRow;
  const int height = cy * std::max(rows, 1);
  const uint32_t bits = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4;
  Put16(out, 0x4D42);  // "BM"
  Put32(out, 14 + 40 + bits);
  Put32(out, 0);
  Put32(out, 14 + 40);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);  // no compression
  Put32(out, bits);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  // Rows bottom-up, pixels as blue, green, red, alpha.
  std::string pixels(bits, '\0');
  for (unsigned n = 0; n < count; ++n) {
    const wxImage& image = images[n];
    if (!image.IsOk() || image.GetWidth() != cx || image.GetHeight() != cy) return false;
    const int left = static_cast<int>(n % kImagesPerRow) * cx;
    const int top = static_cast<int>(n / kImagesPerRow) * cy;
    for (int y = 0; y < cy; ++y) {
      // Image 5 sits at left 200, top 200. Its first line goes to stored row 999 - 200 = 799,
      // because the bottom line comes first. Four bytes a pixel need no padding at the row ends.
      const size_t row = static_cast<size_t>(height - 1 - (top + y));
      for (int x = 0; x < cx; ++x) {
        const size_t at = (row * static_cast<size_t>(width) + static_cast<size_t>(left + x)) * 4;
        pixels[at] = static_cast<char>(image.GetBlue(x, y));
        pixels[at + 1] = static_cast<char>(image.GetGreen(x, y));
        pixels[at + 2] = static_cast<char>(image.GetRed(x, y));
        pixels[at + 3] = static_cast<char>(image.HasAlpha() ? image.GetAlpha(x, y) : 255);
      }
    }
  }
  out += pixels;

  // Writing to a neighbouring file first keeps the previous file intact when the write fails.
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // Flushing brings out errors of buffered data before the stream is tested. The inner scope
    // then closes the file ahead of the rename.
    file.flush();
    if (!file) {
      file.close();
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  if (error) std::filesystem::remove(temp, error);
  return !error;
}

CThumbnailSaveDialog::CThumbnailSaveDialog(wxWindow* parent, std::vector<wxImage> images,
                                           std::filesystem::path dataFolder)
    : wxDialog(parent, 181, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxBORDER_RAISED),
      images_(std::move(images)), folder_(std::move(dataFolder)) {
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("正在保存系统数据，请稍候 ..."),
                            wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL),
           0, wxALL | wxEXPAND, 14);
  SetSizerAndFit(box);
  CentreOnScreen();
  // Nothing the user presses ends the dialog: only the worker does.
  Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
    const int key = e.GetKeyCode();
    // Returning without Skip swallows the key.
    if (key == WXK_ESCAPE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER || e.AltDown()) return;
    e.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
    if (e.CanVeto()) e.Veto();
  });
  Bind(wxEVT_THREAD, [this](wxThreadEvent& e) {
    // The dialog ends with wxID_CANCEL whether or not the write worked, so the outcome travels in
    // written_.
    written_ = e.GetInt() != 0;
    EndModal(wxID_CANCEL);
  }, kSaveDoneEvent);
}

bool CThumbnailSaveDialog::Run() {
  std::jthread worker;
  // The queued call runs once ShowModal processes events, so the worker cannot report before the
  // modal loop exists. The jthread joins when Run returns, which keeps the dialog's members alive
  // for it.
  CallAfter([this, &worker] {
    worker = std::jthread([this] {
      const bool ok = WriteImageListStream(folder_ / "imglst.dat", images_, kThumbnailSize, kThumbnailSize);
      auto* done = new wxThreadEvent(wxEVT_THREAD, kSaveDoneEvent);
      done->SetInt(ok ? 1 : 0);
      // wxQueueEvent may be called from another thread and takes ownership of the event.
      wxQueueEvent(this, done);
    });
  });
  ShowModal();
  return written_;
}
