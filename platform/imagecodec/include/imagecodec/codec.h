#pragma once
// The one image codec of the program: JPEG (libjpeg-turbo), PNG (libpng), GIF (giflib),
// TIFF (libtiff) and BMP. Files are recognised by their content, never by their name.
//
// Decoded pictures follow the Raster conventions: two-colour pictures become 1 bit with the
// darker colour as ink; grey pictures (grey JPEG/PNG/TIFF, palettes holding only greys) become
// 8 bits; everything else becomes 24-bit BGR. Transparent pixels are composited on white.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imagecodec/raster.h"

namespace imagecodec {

enum class Format { Unknown, Bmp, Jpeg, Png, Gif, Tiff };

// Recognises a format from the first bytes of a file.
Format Sniff(const uint8_t* data, size_t size);

// Paths are UTF-8 file-system paths; the wide forms convert.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
std::string PathFromWide(const std::wstring& path);

// Decodes the first frame. On failure returns false and leaves `out` untouched. On success
// `out` holds the pixels, dpiX/dpiY (truncated whole dots per inch, 0 when the file states
// none) and resolutionFlag (1 when either value is non-zero).
bool DecodeMemory(const uint8_t* data, size_t size, Raster& out);
bool DecodeFile(const std::string& path, Raster& out);

struct FileInfo {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;   // 1, 8 or 24 as the picture would load
  int dpiX = 0;
  int dpiY = 0;
  int frames = 0;         // pages of a TIFF, frames of a GIF, 1 otherwise
};
// Reads size, depth, resolution and frame count; false when the file is no picture we read.
bool ReadFileInfo(const std::string& path, FileInfo& info);
// Frames of the file's first frame dimension; 0 when it cannot be read.
int FrameCount(const std::string& path);
// The same, writing the three trace lines of the frame count to standard output: the number
// of dimensions, the dimension's identifier (pages for TIFF, time for GIF, else pages) as a
// braced GUID, and the number of frames.
int FrameCountTraced(const std::string& path);

// Thumbnail box: the picture W x H fitted into maxW x maxH keeping its aspect ratio; when
// maxW/W >= maxH/H the thumbnail is maxH*W/H x maxH, else maxW x maxW*H/W (at least 1 x 1).
void ThumbnailSize(int width, int height, int maxWidth, int maxHeight, int& outWidth, int& outHeight);
// Decodes the file and reduces it (area average) to the thumbnail box; the result is 24-bit.
// The resolution fields of `out` are not touched. False when the file cannot be decoded.
bool LoadThumbnail(const std::string& path, int maxWidth, int maxHeight, Raster& out);
// The same reduction for pixels already in memory (any depth; the result is 24-bit).
bool ScaleToBgr(const Raster& source, int width, int height, Raster& out);

// Encoding.
enum class Compression { Default, None, Lzw, CcittG3, CcittG4 };
struct EncodeOptions {
  Format format = Format::Unknown;
  int jpegQuality = -1;                       // 0..100; -1 = the encoder's default (75)
  Compression compression = Compression::Default;
};
// The flags word of a save: bits 24-31 the mode (2 quality, 1 compression, else default),
// bits 0-7 the value. The encoder is chosen by the path's last three characters ("jpg",
// "tif", "bmp", "gif", in any case); mode 2 on an 8- or 24-bit image always uses JPEG. 1-bit
// images: mode 1 value 3 is CCITT group 4, value 9 group 3, else no compression. 8/24-bit
// images: mode 1 value 2 is LZW, else no compression. False when no encoder is found.
bool EncodingFromFlags(const std::wstring& path, int bitsPerPixel, unsigned flags, EncodeOptions& options);

// Encodes the image in memory. False for an empty image or an unsupported combination.
bool EncodeMemory(const Raster& image, const EncodeOptions& options, std::vector<uint8_t>& bytes);
// Encodes, writes a temporary file beside `path` and renames it over `path`. False when the
// image is empty, cannot be encoded or the file cannot be written; the old file is then left
// as it was.
bool SaveFile(const Raster& image, const std::string& path, const EncodeOptions& options);
// Writes bytes through a temporary file renamed over the target.
bool WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size);

}  // namespace imagecodec
