#pragma once
// The card list's thumbnail image list and its saving to imglst.dat when the main window
// closes, behind a wait dialog the user cannot dismiss.
#include <filesystem>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/image.h>

// The thumbnail list as the card list makes it: 17 images of 200 x 200, image 0 the card
// placeholder picture, the others never drawn into (black).
std::vector<wxImage> MakeThumbnailList();

// Writes `images` (all cx x cy) to `path` as the classic image-list stream: a 28-byte header
// ("IL", version 0x101, counts, size, 32-bit colour without mask), then the images as one
// 32-bit BMP, four a row. The file is written under a temporary name and renamed over `path`;
// false (and `path` untouched) when it cannot be written.
bool WriteImageListStream(const std::filesystem::path& path, const std::vector<wxImage>& images,
                          int cx, int cy);

// The wait dialog: "正在保存系统数据，请稍候 ..." while a worker writes the list to
// <dataFolder>/imglst.dat; the worker closes it by a queued event. Escape, Enter and the close
// box do nothing.
class CThumbnailSaveDialog : public wxDialog {
 public:
  CThumbnailSaveDialog(wxWindow* parent, std::vector<wxImage> images, std::filesystem::path dataFolder);
  // Runs the dialog and the worker; answers whether the file was written.
  bool Run();

 private:
  std::vector<wxImage> images_;
  std::filesystem::path folder_;
  bool written_ = false;
};
