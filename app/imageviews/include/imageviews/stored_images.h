#pragma once
// Stored card images as the image views reach them: paths inside the data folder's Image
// folder, a plain working copy for the recognition front end, and the rewrite of a turned
// image. The stored files stay scrambled throughout; nothing here deciphers one in place.
#include <filesystem>
#include <string>

class CImageCore;

namespace imageviews {

// The stored image of a card: dataFolder/Image/name. Empty when the name is empty or is not a
// bare file name (holds '/', or is "." or ".."): such a name counts as a missing image.
std::filesystem::path StoredImagePath(const std::wstring& dataFolder, const std::wstring& name);

// A plain copy of a stored image in the data folder's working folder `work`, readable by the
// owner only (mode 0600), for the recognition front end. The copy is removed when the object
// goes. Path() is empty when the stored file could not be read or the copy not written.
class PlainWorkingCopy {
 public:
  PlainWorkingCopy(const std::wstring& dataFolder, const std::filesystem::path& stored);
  ~PlainWorkingCopy();
  PlainWorkingCopy(const PlainWorkingCopy&) = delete;
  PlainWorkingCopy& operator=(const PlainWorkingCopy&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes `image` over the stored file `stored` as a JPEG of quality 64 with its head scrambled,
// through a temporary file in the same folder renamed over the old one. False (the old file
// left as it was) for an empty image or when the file cannot be encoded or written.
bool StoreTurnedImage(const CImageCore& image, const std::filesystem::path& stored);

}  // namespace imageviews
