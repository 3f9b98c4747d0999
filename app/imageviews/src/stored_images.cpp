/*
 * Turns a card's image name into a path, gives the front end a short-lived readable copy of an
 * enciphered image, and writes a turned image back. PlainWorkingCopy deciphers the stored bytes in
 * memory and puts them in a new file under work, which its destructor removes. StoreTurnedImage
 * goes the other way: encode, encipher, then replace the stored file. An empty path stands for
 * failure.
 */
#include "imageviews/stored_images.h"

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "common/card_image_crypt.h"
#include "imagecodec/codec.h"
#include "raster/image_core.h"

namespace fs = std::filesystem;

namespace imageviews {

fs::path StoredImagePath(const std::wstring& dataFolder, const std::wstring& name) {
  // A name with a slash, such as sub/x.jpg, could lead out of the Image folder, so it yields an
  // empty path.
  if (name.empty() || name == L"." || name == L".." || name.find(L'/') != std::wstring::npos ||
      name.find(L'\0') != std::wstring::npos)
    return {};
  return fs::path(dataFolder) / "Image" / name;
}

namespace {

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take part of the buffer, so the loop goes on from done; an interrupted call is
    // simply repeated.
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

PlainWorkingCopy::PlainWorkingCopy(const std::wstring& dataFolder, const fs::path& stored) {
  std::vector<uint8_t> bytes;
  if (stored.empty() || !imagecodec::ReadWholeFile(stored.string(), bytes) || bytes.empty()) return;
  cardimage::DecipherForLoading(bytes.data(), bytes.size());
  const fs::path folder = fs::path(dataFolder) / "work";
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  // The front end decodes by content; the ending only keeps the file recognisable.
  const std::string ending = stored.extension().string().empty() ? ".jpg" : stored.extension().string();
  std::random_device rd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, "reread_%08x", static_cast<unsigned>(rd()));
    const fs::path candidate = folder / (name + ending);
    // O_EXCL refuses a name already in use, and the loop then draws another, up to 16 times.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return;
    }
    const bool ok = WriteAll(fd, bytes);
    if (::close(fd) != 0 || !ok) {
      ::unlink(candidate.c_str());
      return;
    }
    // Set after a complete write, so the destructor never unlinks a file this object did not
    // finish.
    path_ = candidate;
    return;
  }
}

PlainWorkingCopy::~PlainWorkingCopy() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

bool StoreTurnedImage(const CImageCore& image, const fs::path& stored) {
  if (image.IsEmpty() || stored.empty()) return false;
  imagecodec::EncodeOptions options;
  options.format = imagecodec::Format::Jpeg;
  options.jpegQuality = 64;
  std::vector<uint8_t> bytes;
  if (!imagecodec::EncodeMemory(image, options, bytes) || bytes.empty()) return false;
  cardimage::EncipherHead(bytes.data(), bytes.size());
  return imagecodec::WriteFileAtomically(stored.string(), bytes.data(), bytes.size());
}

}  // namespace imageviews
