// The TIFF-only codec.
#include "imagelib/tiff_codec.h"

#include <unistd.h>

#include <cstring>
#include <cwctype>
#include <filesystem>

#include "plat/dynlib.h"
#include "plat/progdir.h"
#include "plat/reporter.h"

namespace {

// Looks at the last three characters, in either case, and not for a dot: page.TIF passes,
// page.tiff ends in iff and does not.
bool EndsInTif(const std::wstring& path) {
  if (path.size() < 3) return false;
  const wchar_t* tail = path.c_str() + path.size() - 3;
  return std::towlower(tail[0]) == L't' && std::towlower(tail[1]) == L'i' && std::towlower(tail[2]) == L'f';
}

// Reads a ratio at `at` and `at` + 4. Unit 5 is per metre and ignores the denominator, 2 is per
// inch, 3 per centimetre; otherwise a zero denominator or another unit gives 300. Results are cut,
// not rounded: 11811 per metre is 299.9994 and gives 299.
int Dpi(const ImageBlock& block, std::size_t at) {
  const int unit = static_cast<int>(block.Get32(12));
  const std::uint32_t num = block.Get32(at), den = block.Get32(at + 4);
  if (unit == 5) return static_cast<int>(num * 0.0254);
  if (den == 0) return 300;
  if (unit == 2) return static_cast<int>(num / den);
  if (unit == 3) return static_cast<int>(num * 2.54 / den);
  return 300;
}

}  // namespace

int CTiffImageCodec::BlockToImage(imagecodec::Raster& image, const ImageBlock& block) {
  const int w = block.Width(), h = block.Height(), bits = block.BitsPerPixel(), photo = block.Photometric();
  const int dpi = Dpi(block, 24);
  const std::size_t r = block.RowBytes();
  const std::uint8_t* px = block.Pixels();
  if (photo == 3) {
    if (bits > 8) return 0;
    const std::uint8_t* pal = px + r * static_cast<std::size_t>(h);
    bool grey = true;
    for (int j = 0; j < (1 << bits); ++j)
      if (pal[3 * j] != pal[3 * j + 1] || pal[3 * j + 1] != pal[3 * j + 2]) grey = false;
    if (!image.Create(w, h, grey ? 8 : 24, dpi)) return 0;
    const int mask = (1 << bits) - 1, perByte = 8 / bits;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* in = px + static_cast<std::size_t>(y) * r;
      std::uint8_t* out = image.Row(y);
      for (int x = 0; x < w; ++x) {
        // Pixels are packed from the high bit down. With 4 bits, x = 2 takes byte 1 shifted by 4,
        // the high half, and x = 3 the same byte shifted by 0.
        const int index = (in[x / perByte] >> (8 - bits * (x % perByte + 1))) & mask;
        if (grey) {
          out[x] = pal[3 * index];
        } else {
          out[3 * x] = pal[3 * index + 2];
          out[3 * x + 1] = pal[3 * index + 1];
          out[3 * x + 2] = pal[3 * index];
        }
      }
    }
    return 1;
  }
  if (bits != 1 && bits != 8 && bits != 24) return 0;
  if (!image.Create(w, h, bits, dpi)) return 0;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = px + static_cast<std::size_t>(y) * r;
    std::uint8_t* out = image.Row(y);
    if (bits == 24) {
      for (int x = 0; x < w; ++x) {
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
      }
    } else if ((bits == 1 && photo == 1) || (bits == 8 && photo == 0)) {
      // Turns black-is-zero bilevel and white-is-zero grey round, so that a set bit is ink and
      // grey 0 is black.
      for (std::size_t i = 0; i < r; ++i) out[i] = static_cast<std::uint8_t>(~in[i]);
      // Inverting would turn zero padding bits into ink, so they are cleared. A width of 13 keeps
      // 5 bits of the last byte, mask 0xF8.
      if (bits == 1 && (w & 7)) out[r - 1] &= static_cast<std::uint8_t>(0xFF << (8 - (w & 7)));
    } else {
      std::memcpy(out, in, r);
    }
  }
  return 1;
}

ImageBlockPtr CTiffImageCodec::ImageToBlock(const imagecodec::Raster& image) {
  if (image.IsEmpty()) return nullptr;
  const int w = image.width, h = image.height, bits = image.bitsPerPixel;
  const std::size_t r = (static_cast<std::size_t>(w) * bits + 7) / 8;
  auto block = std::make_shared<ImageBlock>(ImageBlock::kHeaderSize + r * static_cast<std::size_t>(h));
  block->Data()[0] = 0x43;
  block->Data()[1] = 0x4C;
  const int photo = bits == 1 ? 0 : bits == 8 ? 1 : 2;
  // Samples per pixel sit in the low two bits, the depth from bit 2 and the photometric from bit
  // 8; Save puts the compression at bits 10 to 15. Colour gives 3 | 96 | 512 = 0x263.
  block->Put32(4, static_cast<std::uint32_t>((bits == 24 ? 3 : 1) | bits << 2 | photo << 8));
  // Width and height get 16 bits each, so neither may exceed 65535.
  block->Put32(8, static_cast<std::uint32_t>(w) | static_cast<std::uint32_t>(h) << 16);
  block->Put32(12, 2);
  block->Put32(16, static_cast<std::uint32_t>(image.dpiX > 0 ? image.dpiX : 300));
  block->Put32(20, 1);
  block->Put32(24, static_cast<std::uint32_t>(image.dpiY > 0 ? image.dpiY : 300));
  block->Put32(28, 1);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* out = block->Pixels() + static_cast<std::size_t>(y) * r;
    const std::uint8_t* in = image.Row(y);
    std::memcpy(out, in, r);
    if (bits == 24)
      for (int x = 0; x < w; ++x) std::swap(out[3 * x], out[3 * x + 2]);
  }
  return block;
}

// Answers 1 on every path, also when the page cannot be opened or read, so success shows in the
// image and not in the result.
int CTiffImageCodec::Load(imagecodec::Raster* image, const std::wstring& path, int reserved) {
  if (!EndsInTif(path)) {
    CGdiplusImageCodec::Load(image, path, reserved);
    return 1;
  }
  CTiffStream stream;
  if (!stream.OpenPage(path, CFile::modeRead, 1, nullptr)) {
    plat::ShowMessage(L"load err");
    return 1;
  }
  ImageBlockPtr block = stream.ReadImage();
  if (block) {
    BlockToImage(*image, *block);
    stream.FreeBlock(block);
  }
  return 1;
}

// Answers -1 for depths other than 1, 8 and 24, 0 when there is no image or the write fails, and 1
// for a name not ending in tif, for which nothing is written.
int CTiffImageCodec::Save(imagecodec::Raster* image, const std::wstring& path, unsigned) {
  if (!image || image->IsEmpty()) return 0;
  int code;
  switch (image->bitsPerPixel) {
    case 1: code = kCompressGroup4; break;
    case 8:
    case 24: code = kCompressLzw; break;
    default: return -1;
  }
  if (!EndsInTif(path)) return 1;
  ImageBlockPtr block = ImageToBlock(*image);
  if (!block) return 0;
  // The page goes to a temporary file beside the target, which replaces the target only when
  // the whole page is written.
  const std::filesystem::path target(path);
  std::filesystem::path temp = target;
  temp += L".saving-" + std::to_wstring(::getpid());
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  int ok = 0;
  {
    // The inner block ends the stream's life before the file is renamed or removed.
    CTiffStream stream(temp.wstring(), CFile::modeCreate | CFile::modeReadWrite, 1, nullptr);
    if (!stream.HasError()) {
      const std::uint32_t format = (block->FormatWord() & ~(0x3Fu << 10)) | static_cast<std::uint32_t>(code) << 10;
      ok = stream.WriteImage(block->Get32(8), format, *block);
      // This compares the exact error text of the stream, so a changed wording there would end the
      // fallback from Group 4 to PackBits.
      if (!ok && code == kCompressGroup4 && stream.ErrorText() == "Group4 can't benefit this image .") {
        CTiffStream again(temp.wstring(), CFile::modeCreate | CFile::modeReadWrite, 1, nullptr);
        ok = !again.HasError() &&
             again.WriteImage(block->Get32(8), (format & ~(0x3Fu << 10)) | kCompressPackBits << 10, *block);
      }
    }
  }
  if (ok) {
    // Both names are in one folder, so the rename needs no copy between file systems; if it fails,
    // the temporary file is removed below.
    std::filesystem::rename(temp, target, ec);
    if (ec) ok = 0;
  }
  if (!ok) std::filesystem::remove(temp, ec);
  return ok ? 1 : 0;
}

// Each out pointer may be null, and none is written when the answer is 0.
int GetTiffFileInfo(const std::wstring& path, int* width, int* height, int* bitsPerPixel, int* dpiX, int* dpiY,
                    int* compression) {
  if (!EndsInTif(path)) return 0;
  CTiffStream stream(path, CFile::modeRead, 1, nullptr);
  if (stream.HasError()) return 0;
  if (width) *width = stream.width;
  if (height) *height = stream.height;
  if (bitsPerPixel) *bitsPerPixel = stream.bitsPerPixel;
  if (dpiX) *dpiX = stream.dpiX;
  if (dpiY) *dpiY = stream.dpiY;
  if (compression) *compression = stream.compression;
  return 1;
}

int CallSplitTiffShell(int first, int second) {
  using Split = int (*)(int, int);
  // The library object has to outlive the call, as split points into code it keeps loaded.
  std::unique_ptr<plat::DynamicLibrary> library = plat::DynamicLibrary::LoadPath(plat::ProgramFolder() / "ZOduroRode.so");
  Split split = library ? library->Get<Split>("SplitTiffShell") : nullptr;
  if (!split) {
    plat::ShowMessage(L"Can not find the ZOduroRode.so");
    return 0;
  }
  return split(first, second);
}
