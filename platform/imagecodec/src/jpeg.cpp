// JPEG through libjpeg-turbo: decoded straight into the raster's BGR (or grey) rows.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "internal.h"

namespace imagecodec::detail {
namespace {

// Decodes JPEG data from memory into a raster, reads just its dimensions, or compresses a raster
// into a byte vector. The public functions set up a zeroed job with the error handlers and own
// whatever must survive a failure; RunDecode and RunEncode make the libjpeg calls. A libjpeg error
// jumps back to the setjmp at the top of those two, which destroy the codec state and return
// false. Since the jump runs no destructors, rasters and row buffers belong to the caller and are
// reached through the job.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void OnError(j_common_ptr info) {
  // The cast works because `pub` is the first member of ErrorManager, so both share one address;
  // keep it first.
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  // libjpeg requires that error_exit does not return, hence the jump.
  longjmp(err->jump, 1);
}
void OnMessage(j_common_ptr, int) {}  // warnings are not printed

int DpiFrom(int unit, int density) {
  if (unit == 1) return density;
  // Unit 2 is dots per centimetre: 118 gives 299.72, which rounds to 300.
  if (unit == 2) return static_cast<int>(density * 2.54 + 0.5);
  return 0;
}

// A progressive file may hold any number of scans, and every scan walks the whole frame: a
// small file of thousands of empty scans over a large frame would hold the decoder for tens of
// seconds. A real picture has a dozen scans or so. More than kMaxScans are refused, and fewer
// over large frames: the scans read so far times the frame's blocks stay within
// kMaxScanBlocks (ten scans of a 100-megapixel colour picture, 32 of an 8192 x 8192 grey one).
constexpr int kMaxScans = 100;
constexpr long long kMaxScanBlocks = 1ll << 25;

void OnProgress(j_common_ptr info) {
  auto* ci = reinterpret_cast<j_decompress_ptr>(info);
  long long blocks = 0;
  for (int c = 0; c < ci->num_components; ++c)
    blocks += static_cast<long long>(ci->comp_info[c].width_in_blocks) * ci->comp_info[c].height_in_blocks;
  const long long scans = ci->input_scan_number;
  // A grey 8192 x 8192 frame has 1048576 blocks, so scan 32 lands exactly on the limit and passes
  // while scan 33 is refused. error_exit ends in the longjmp, so RunDecode returns false.
  if (scans > kMaxScans || scans * blocks > kMaxScanBlocks) info->err->error_exit(info);
}

// Everything libjpeg touches lives in this plain struct so that a longjmp leaves no C++
// object half-built.
struct DecodeJob {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  jpeg_progress_mgr progress;
  Raster* out;
  uint8_t* cmykRow;
};

bool RunDecode(DecodeJob& job, const uint8_t* data, size_t size, int minW, int minH, bool headerOnly,
               int* headerW, int* headerH) {
  jpeg_decompress_struct& ci = job.cinfo;
  // Set before the first libjpeg call, since creating the decompressor can already raise an error.
  if (setjmp(job.err.jump)) {
    jpeg_destroy_decompress(&ci);
    return false;
  }
  jpeg_create_decompress(&ci);
  job.progress.progress_monitor = OnProgress;
  // jpeg_create_decompress clears the struct apart from the error handler, so the monitor must be
  // attached after it.
  ci.progress = &job.progress;
  // The source is not copied; `data` must stay valid until decoding ends.
  jpeg_mem_src(&ci, data, static_cast<unsigned long>(size));
  jpeg_read_header(&ci, TRUE);
  if (headerOnly) {
    *headerW = static_cast<int>(ci.image_width);
    *headerH = static_cast<int>(ci.image_height);
    jpeg_destroy_decompress(&ci);
    return true;
  }
  if (!SizeAllowed(ci.image_width, ci.image_height)) {
    jpeg_destroy_decompress(&ci);
    return false;
  }
  const bool grey = ci.jpeg_color_space == JCS_GRAYSCALE;
  const bool cmyk = ci.jpeg_color_space == JCS_CMYK || ci.jpeg_color_space == JCS_YCCK;
  // libjpeg turns YCCK into CMYK but offers no CMYK to BGR conversion, so those files are
  // converted by hand below.
  ci.out_color_space = grey ? JCS_GRAYSCALE : (cmyk ? JCS_CMYK : JCS_EXT_BGR);
  if (minW > 0 && minH > 0) {
    // Takes the strongest reduction that keeps both minimums: 4000 x 3000 with a minimum of 600 x
    // 400 fails at 8 (500 wide) and settles on 4 (1000 x 750).
    unsigned denom = 8;
    while (denom > 1 && (ci.image_width / denom < static_cast<unsigned>(minW) ||
                         ci.image_height / denom < static_cast<unsigned>(minH)))
      denom /= 2;
    ci.scale_num = 1;
    ci.scale_denom = denom;
  }
  jpeg_start_decompress(&ci);
  const int w = static_cast<int>(ci.output_width), h = static_cast<int>(ci.output_height);
  Raster& r = *job.out;
  if (!r.Create(w, h, grey ? 8 : 24, 0)) {
    jpeg_destroy_decompress(&ci);
    return false;
  }
  if (cmyk) {
    // Held in the job rather than in a local, so DecodeJpeg can free it even after a longjmp.
    job.cmykRow = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * 4 + 4));
    if (!job.cmykRow) {
      jpeg_destroy_decompress(&ci);
      return false;
    }
  }
  while (ci.output_scanline < ci.output_height) {
    int y = static_cast<int>(ci.output_scanline);
    if (cmyk) {
      JSAMPROW row = job.cmykRow;
      jpeg_read_scanlines(&ci, &row, 1);
      uint8_t* d = r.Row(y);
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = job.cmykRow + 4 * x;
        // Adobe writes inverted CMYK: the stored values are 255 - ink.
        unsigned c = p[0], m = p[1], yy = p[2], k = p[3];
        // Brings both conventions to 255 - ink, so that multiplying a channel by k darkens it: 200
        // with k = 128 gives 100.
        if (!ci.saw_Adobe_marker) { c = 255 - c; m = 255 - m; yy = 255 - yy; k = 255 - k; }
        d[3 * x] = static_cast<uint8_t>(yy * k / 255);
        d[3 * x + 1] = static_cast<uint8_t>(m * k / 255);
        d[3 * x + 2] = static_cast<uint8_t>(c * k / 255);
      }
    } else {
      JSAMPROW rowsAt[16];
      int n = 0;
      // Offers up to 16 rows, fewer at the bottom. libjpeg may deliver less than offered; the loop
      // resumes from output_scanline, which it advances itself.
      for (; n < 16 && y + n < h; ++n) rowsAt[n] = r.Row(y + n);
      jpeg_read_scanlines(&ci, rowsAt, static_cast<JDIMENSION>(n));
    }
  }
  if (ci.saw_JFIF_marker) {
    r.dpiX = DpiFrom(ci.density_unit, ci.X_density);
    r.dpiY = DpiFrom(ci.density_unit, ci.Y_density);
  }
  jpeg_finish_decompress(&ci);
  jpeg_destroy_decompress(&ci);
  return true;
}

}  // namespace

bool JpegSize(const uint8_t* data, size_t size, int& width, int& height) {
  // Zeroed, so `out` is null; that is fine because a header-only run returns before touching it.
  DecodeJob job{};
  job.cinfo.err = jpeg_std_error(&job.err.pub);
  job.err.pub.error_exit = OnError;
  job.err.pub.emit_message = OnMessage;
  return RunDecode(job, data, size, 0, 0, true, &width, &height);
}

bool DecodeJpeg(const uint8_t* data, size_t size, Raster& out, int minW, int minH) {
  // Decoding goes into a local raster, so `out` keeps its old picture on failure.
  Raster r;
  DecodeJob job{};
  job.out = &r;
  job.cinfo.err = jpeg_std_error(&job.err.pub);
  job.err.pub.error_exit = OnError;
  job.err.pub.emit_message = OnMessage;
  int w = 0, h = 0;
  bool ok = RunDecode(job, data, size, minW, minH, false, &w, &h);
  std::free(job.cmykRow);
  if (!ok) return false;
  out = std::move(r);
  return true;
}

namespace {
struct EncodeJob {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  unsigned char* buffer;
  unsigned long size;
  uint8_t* line;
};

bool RunEncode(EncodeJob& job, const Raster& im, int quality) {
  jpeg_compress_struct& ci = job.cinfo;
  if (setjmp(job.err.jump)) {
    jpeg_destroy_compress(&ci);
    return false;
  }
  jpeg_create_compress(&ci);
  jpeg_mem_dest(&ci, &job.buffer, &job.size);
  ci.image_width = static_cast<JDIMENSION>(im.width);
  ci.image_height = static_cast<JDIMENSION>(im.height);
  const bool colour = im.bitsPerPixel == 24;
  ci.input_components = colour ? 3 : 1;
  ci.in_color_space = colour ? JCS_EXT_BGR : JCS_GRAYSCALE;
  // The defaults depend on in_color_space, so it is set before this call, and the quality after
  // it, as the defaults reset the quantisation tables.
  jpeg_set_defaults(&ci);
  jpeg_set_quality(&ci, quality, TRUE);
  ci.write_JFIF_header = TRUE;
  ci.density_unit = 1;
  ci.X_density = static_cast<UINT16>(im.dpiX > 0 && im.dpiX < 65536 ? im.dpiX : 0);
  ci.Y_density = static_cast<UINT16>(im.dpiY > 0 && im.dpiY < 65536 ? im.dpiY : 0);
  // The density fields hold 16 bits. If either value is missing or out of range, both are dropped
  // for unit 0 with a 1:1 pixel aspect.
  if (ci.X_density == 0 || ci.Y_density == 0) {
    ci.density_unit = 0;
    ci.X_density = ci.Y_density = 1;
  }
  jpeg_start_compress(&ci, TRUE);
  while (ci.next_scanline < ci.image_height) {
    int y = static_cast<int>(ci.next_scanline);
    const uint8_t* src = im.Row(y);
    JSAMPROW row;
    if (im.bitsPerPixel == 1) {
      // One-bit rows are widened to a grey byte a pixel, ink as 0 and paper as 255.
      for (int x = 0; x < im.width; ++x) job.line[x] = InkAt(src, x) ? 0 : 255;
      row = job.line;
    } else {
      row = const_cast<JSAMPROW>(src);
    }
    jpeg_write_scanlines(&ci, &row, 1);
  }
  jpeg_finish_compress(&ci);
  jpeg_destroy_compress(&ci);
  return true;
}
}  // namespace

bool EncodeJpeg(const Raster& im, int quality, std::vector<uint8_t>& bytes) {
  // 65500 is libjpeg's own limit on either dimension.
  if (im.width > 65500 || im.height > 65500) return false;
  EncodeJob job{};
  job.cinfo.err = jpeg_std_error(&job.err.pub);
  job.err.pub.error_exit = OnError;
  job.err.pub.emit_message = OnMessage;
  if (im.bitsPerPixel == 1) {
    job.line = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(im.width) + 1));
    if (!job.line) return false;
  }
  bool ok = RunEncode(job, im, quality < 0 ? 0 : quality);
  // `buffer` and `size` are final only after jpeg_finish_compress, which a true result guarantees;
  // otherwise `bytes` is left alone.
  if (ok) bytes.assign(job.buffer, job.buffer + job.size);
  std::free(job.buffer);
  std::free(job.line);
  return ok;
}

}  // namespace imagecodec::detail
