// The TIFF stream: directory reading on hand-made files, hostile files, and pages written by
// libtiff's tiffcp and by Pillow read back to Pillow's pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imagelib/tiff_stream.h"
#include "peer_fixtures.h"

namespace {

// One directory entry to be written. Types 3, 4 and 5 are TIFF's SHORT, LONG and RATIONAL. When
// extra is not empty, MakeTiff ignores the given value and stores the offset of the extra bytes
// instead.
struct Tag {
  std::uint16_t tag, type;
  std::uint32_t count, value;
  std::string extra;  // out-of-line data; the value becomes its offset
};

// Appends the low bytes of v in the chosen order: 0x0102 in two bytes becomes 02 01 when little
// and 01 02 when big.
void Put(std::string& s, std::uint32_t v, int bytes, bool little) {
  for (int i = 0; i < bytes; ++i) {
    const int shift = little ? 8 * i : 8 * (bytes - 1 - i);
    s.push_back(static_cast<char>((v >> shift) & 0xFF));
  }
}

// A file: header, the pixel bytes at offset 8, then one IFD per page (each the same tags), then
// the out-of-line data. `nextOfLast` overrides the last page's next-IFD offset.
std::string MakeTiff(bool little, const std::vector<Tag>& tags, const std::string& pixels, int pages = 1,
                     std::int64_t nextOfLast = 0) {
  std::string s = little ? "II" : "MM";
  Put(s, 42, 2, little);
  // Two bytes of entry count, twelve per entry and four for the next-directory offset: six tags
  // take 78 bytes.
  const std::uint32_t ifdSize = 2 + 12 * static_cast<std::uint32_t>(tags.size()) + 4;
  // Directories must start on an even offset, so an odd pixel length is rounded up: both 3 and 4
  // pixel bytes put the first directory at 12. The padding byte added below keeps the string in
  // step with this figure.
  const std::uint32_t first = 8 + static_cast<std::uint32_t>((pixels.size() + 1) & ~1u);
  Put(s, first, 4, little);
  s += pixels;
  if (s.size() & 1) s.push_back('\0');
  // The extra data follows the last directory. With four pixel bytes, six tags and two pages that
  // is 12 + 2 * 78 = 168.
  std::uint32_t extraAt = first + ifdSize * static_cast<std::uint32_t>(pages);
  std::string extras;
  std::vector<std::uint32_t> values;
  // Offsets are settled before any directory is written, because the directories precede the data
  // they point to. They are worked out once, so the pages share the same extra data.
  for (const Tag& t : tags) {
    if (t.extra.empty()) {
      values.push_back(t.value);
    } else {
      values.push_back(extraAt + static_cast<std::uint32_t>(extras.size()));
      extras += t.extra;
    }
  }
  for (int p = 0; p < pages; ++p) {
    Put(s, static_cast<std::uint32_t>(tags.size()), 2, little);
    for (std::size_t i = 0; i < tags.size(); ++i) {
      Put(s, tags[i].tag, 2, little);
      Put(s, tags[i].type, 2, little);
      Put(s, tags[i].count, 4, little);
      // A single SHORT sits in the first two bytes of the four-byte value field. In a big-endian
      // file, writing 16 as a four-byte number would put zeros there and the reader would see 0.
      if (tags[i].type == 3 && tags[i].count == 1 && tags[i].extra.empty()) {
        Put(s, values[i], 2, little);
        Put(s, 0, 2, little);
      } else {
        Put(s, values[i], 4, little);
      }
    }
    // Each directory points to the one after it. The last takes nextOfLast, where 0 ends the chain
    // and the offset of an earlier directory makes a loop.
    const std::uint32_t next = p + 1 < pages ? first + ifdSize * static_cast<std::uint32_t>(p + 1)
                                             : static_cast<std::uint32_t>(nextOfLast);
    Put(s, next, 4, little);
  }
  return s + extras;
}

// Numerator first, then denominator, eight bytes in all. The order defaults to little-endian and
// has to match the file the value goes into.
std::string Rational(std::uint32_t num, std::uint32_t den, bool little = true) {
  std::string s;
  Put(s, num, 4, little);
  Put(s, den, 4, little);
  return s;
}

// A 16 x 2 1-bit page, uncompressed, with the given extra tags.
std::vector<Tag> Bilevel(std::vector<Tag> more = {}) {
  // Width 16, height 2, no compression, white as zero, and one strip of four bytes at offset 8,
  // right behind the header where MakeTiff puts the pixels. Two rows of 16 bits fill exactly those
  // four bytes.
  std::vector<Tag> tags = {{256, 3, 1, 16, {}}, {257, 3, 1, 2, {}}, {259, 3, 1, 1, {}}, {262, 3, 1, 0, {}},
                           {273, 4, 1, 8, {}},  {279, 4, 1, 4, {}}};
  tags.insert(tags.end(), more.begin(), more.end());
  // TIFF wants directory entries in ascending tag order; sorting also brings an added tag next to
  // the default it repeats.
  std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.tag < b.tag; });
  return tags;
}

// Keeps the stream even when opening failed, so a test can still read its error text.
struct Opened {
  std::unique_ptr<CTiffStream> stream;
  bool ok;
};

// Writes the bytes to page.tif in the given folder and opens the requested page, counted from 1.
// The next call with the same folder overwrites that file, so read what is needed from one result
// before opening another.
Opened Open(const peer::TempDir& dir, const std::string& bytes, int page = 1) {
  const auto path = dir / "page.tif";
  peer::WriteBytes(path, bytes);
  auto stream = std::make_unique<CTiffStream>();
  const bool ok = stream->OpenPage(path.wstring(), CFile::modeRead, page, nullptr) == 1;
  return {std::move(stream), ok};
}

// A file of length zero is accepted as having no page yet, which leaves the size at 0 and the
// other fields at their defaults. A file holding a single byte is refused in the next test.
TEST(TiffDirectory, EmptyFileOpensWithDefaults) {
  peer::TempDir dir;
  Opened o = Open(dir, "");
  ASSERT_TRUE(o.ok) << o.stream->ErrorText();
  EXPECT_EQ(o.stream->width, 0);
  EXPECT_EQ(o.stream->height, 0);
  EXPECT_EQ(o.stream->samplesPerPixel, 1);
  EXPECT_EQ(o.stream->bitsPerSample, 1);
  EXPECT_EQ(o.stream->compression, kCompressNone);
}

TEST(TiffDirectory, MissingFileAndBadHeaders) {
  peer::TempDir dir;
  // The constructor cannot return a result, so failure has to be read from HasError.
  CTiffStream missing((dir / "none.tif").wstring(), CFile::modeRead, 1, nullptr);
  EXPECT_TRUE(missing.HasError());
  EXPECT_EQ(missing.ErrorText(), "Can't open file .");
  // The cases are a header cut short, mixed byte-order letters, a version of 43 where 42 belongs,
  // and a first directory at 255 in an eight-byte file. The lengths are given explicitly because
  // the bytes contain zeros. The texts are compared exactly: only a trailing blank separates the
  // version error from the byte-order error.
  struct Case {
    std::string bytes;
    const char* error;
  } cases[] = {
      {"I", "error reading file ."},
      {std::string("IM\x2A\0\x08\0\0\0", 8), "not valid tiff file ."},
      {std::string("II\x2B\0\x08\0\0\0", 8), "not valid tiff file . "},
      {std::string("II\x2A\0\xFF\0\0\0", 8), "file seek error ."},
  };
  for (const Case& c : cases) {
    Opened o = Open(dir, c.bytes);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.stream->ErrorText(), c.error) << c.bytes;
  }
}

TEST(TiffDirectory, BigEndianShortsAndPages) {
  peer::TempDir dir;
  const std::string pixels("\xF0\x0F\x0F\xF0", 4);
  const std::string file = MakeTiff(false, Bilevel({{278, 3, 1, 1, {}}, {279, 3, 1, 2, {}}}), pixels, 2);
  // Several strips: the arrays are not used for two-row strips here, so give one strip per page.
  Opened o = Open(dir, MakeTiff(false, Bilevel(), pixels, 2), 2);
  ASSERT_TRUE(o.ok) << o.stream->ErrorText();
  EXPECT_EQ(o.stream->width, 16);
  EXPECT_EQ(o.stream->height, 2);
  EXPECT_EQ(o.stream->stripOffsets, 8u);
  EXPECT_EQ(o.stream->stripByteCounts, 4u);
  ImageBlockPtr block = o.stream->ReadImage();
  ASSERT_TRUE(block);
  // Uncompressed bits come through unchanged: big-endian order affects the directory numbers and
  // not the pixel bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->Pixels()), 4), pixels);
  EXPECT_EQ(block->Width(), 16);
  EXPECT_EQ(block->Height(), 2);
  // A block carries its own header, which starts with these two letters; the pixels follow it.
  EXPECT_EQ(block->Data()[0], 'C');
  EXPECT_EQ(block->Data()[1], 'L');

  Opened third = Open(dir, MakeTiff(false, Bilevel(), pixels, 2), 3);
  EXPECT_FALSE(third.ok);
  EXPECT_EQ(third.stream->ErrorText(), "no more image in file .");
  (void)file;
}

TEST(TiffDirectory, RefusalsAndResolution) {
  peer::TempDir dir;
  // Each case changes a few tags of the basic page. Where error is null the page must open with
  // the given resolution; otherwise dpi is not looked at. 118 per centimetre is 299.72 per inch
  // and is cut to 299. Without a usable unit or with a zero denominator the value becomes 300, and
  // 400/2 without a unit tag is read per inch.
  struct Case {
    const char* name;
    std::vector<Tag> tags;
    const char* error;  // nullptr: opens
    int dpi;
  } cases[] = {
      {"cm 118/1", Bilevel({{282, 5, 1, 0, Rational(118, 1)}, {283, 5, 1, 0, Rational(118, 1)}, {296, 3, 1, 3, {}}}),
       nullptr, 299},
      {"no unit", Bilevel({{282, 5, 1, 0, Rational(118, 1)}, {283, 5, 1, 0, Rational(118, 1)}, {296, 3, 1, 1, {}}}),
       nullptr, 300},
      {"zero denominator",
       Bilevel({{282, 5, 1, 0, Rational(200, 0)}, {283, 5, 1, 0, Rational(200, 0)}, {296, 3, 1, 2, {}}}), nullptr, 300},
      {"inch 200/1", Bilevel({{282, 5, 1, 0, Rational(400, 2)}, {283, 5, 1, 0, Rational(400, 2)}}), nullptr, 200},
      {"compression 7", Bilevel({{259, 3, 1, 7, {}}}), "compression method not supported .", 0},
      {"photometric 5", Bilevel({{262, 3, 1, 5, {}}}), "multi_image not supported .", 0},
      {"orientation 5", Bilevel({{274, 3, 1, 5, {}}}), "Orientation Value not supported .", 0},
      {"three samples grey", Bilevel({{262, 3, 1, 1, {}}, {277, 3, 1, 3, {}}}), "extra samples not support .", 0},
      {"four samples rgb", Bilevel({{262, 3, 1, 2, {}}, {277, 3, 1, 4, {}}}), "extra samples not support .", 0},
      {"T4 uncompressed", Bilevel({{292, 4, 1, 2, {}}}), "uncompressed mode not support .", 0},
      {"predictor 3", Bilevel({{317, 3, 1, 3, {}}}), "Differencing mode not supported.", 0},
      {"predictor 2 packbits", Bilevel({{259, 3, 1, 32773, {}}, {317, 3, 1, 2, {}}}), "Difference not supported.", 0},
      {"fill order 2 on 8 bits", Bilevel({{258, 3, 1, 8, {}}, {266, 3, 1, 2, {}}}), "FillOrder error .", 0},
      {"fill order 2 on 1-bit LZW", Bilevel({{259, 3, 1, 5, {}}, {266, 3, 1, 2, {}}}), "FillOrder error .", 0},
      {"rows per strip 0", Bilevel({{278, 3, 1, 0, {}}}), "RowsPerStrip error .", 0},
      {"tile width 0", Bilevel({{322, 3, 1, 0, {}}, {323, 3, 1, 16, {}}}), "tile size error .", 0},
      {"12-bit samples", Bilevel({{258, 3, 1, 12, {}}}), "BitsPerSample not supported .", 0},
      {"16-bit palette", Bilevel({{258, 3, 1, 16, {}}, {262, 3, 1, 3, {}}}), "palette not supported .", 0},
      {"65535 square", Bilevel({{256, 4, 1, 65535, {}}, {257, 4, 1, 65535, {}}, {258, 3, 1, 8, {}}}),
       "image too large .", 0},
      {"65536 wide", Bilevel({{256, 4, 1, 65536, {}}, {257, 4, 1, 1, {}}}), "image too large .", 0},
  };
  for (const Case& c : cases) {
    // Later entries with the same tag replace the defaults of Bilevel().
    std::vector<Tag> tags;
    // Works because Bilevel sorted the list: entries with the same tag are neighbours, so
    // comparing with the last one kept is enough to leave one entry per tag.
    for (const Tag& t : c.tags) {
      if (!tags.empty() && tags.back().tag == t.tag)
        tags.back() = t;
      else
        tags.push_back(t);
    }
    Opened o = Open(dir, MakeTiff(true, tags, std::string(4, '\0')));
    if (c.error) {
      EXPECT_FALSE(o.ok) << c.name;
      // The exact text shows which check refused the page, since several of these pages differ
      // from a valid one in a single tag.
      EXPECT_EQ(o.stream->ErrorText(), c.error) << c.name;
    } else {
      EXPECT_TRUE(o.ok) << c.name << ": " << o.stream->ErrorText();
      EXPECT_EQ(o.stream->dpiX, c.dpi) << c.name;
      EXPECT_EQ(o.stream->dpiY, c.dpi) << c.name;
    }
  }
}

TEST(TiffDirectory, HostileChainsAndStrips) {
  peer::TempDir dir;
  const std::string pixels(4, '\0');
  // The last IFD points back to the first: a loop, not endless pages.
  const std::string cyclic = MakeTiff(true, Bilevel(), pixels, 2, 12);
  Opened loop = Open(dir, cyclic, 5);
  EXPECT_FALSE(loop.ok);
  EXPECT_EQ(loop.stream->ErrorText(), "no more image in file .");
  // Asking for page 0 of the same chain must also come to an end with this error.
  Opened all = Open(dir, cyclic, 0);
  EXPECT_EQ(all.stream->ErrorText(), "no more image in file .");

  // A strip that lies past the end of the file.
  std::vector<Tag> tags = Bilevel();
  // Tag 273 is the strip offset. The whole file has 8 + 4 + 78 = 90 bytes, so 1000 is well past
  // its end.
  for (Tag& t : tags)
    if (t.tag == 273) t.value = 1000;
  Opened past = Open(dir, MakeTiff(true, tags, pixels));
  // Opening reads the directory without checking that the strip lies inside the file; the fault
  // shows when the pixels are read.
  ASSERT_TRUE(past.ok);
  EXPECT_FALSE(past.stream->ReadImage());
  EXPECT_EQ(past.stream->ErrorText(), "error reading file .");
  // The error is sticky.
  EXPECT_FALSE(past.stream->ReadImage());
}

TEST(TiffDirectory, WriteOnlyStreamRefusesReading) {
  peer::TempDir dir;
  peer::WriteBytes(dir / "w.tif", MakeTiff(true, Bilevel(), std::string(4, '\0')));
  CTiffStream stream;
  // The write flag lets the page open and its directory be parsed, but reading pixels is then
  // refused.
  ASSERT_EQ(stream.OpenPage((dir / "w.tif").wstring(), CFile::modeReadWrite | CFile::modeWrite, 1, nullptr), 1);
  EXPECT_FALSE(stream.ReadImage());
  EXPECT_EQ(stream.ErrorText(), "file reading not allowed .");
}

TEST(TiffDecoders, PackBitsRowsAndHeader128) {
  peer::TempDir dir;
  // Row 1: 128 (skipped), a literal of 2, a run of 0xAA twice; row 2: a run of 4 zeros.
  const std::string data("\x80\x01\x12\x34\xFF\xAA\xFD\x00", 8);
  std::vector<Tag> tags = Bilevel({{259, 3, 1, 32773, {}}});
  for (Tag& t : tags) {
    // Tag 256 is the width: 32 pixels make four bytes per row, which the vectors here are laid out
    // for.
    if (t.tag == 256) t.value = 32;
    if (t.tag == 279) t.value = 8;
  }
  Opened o = Open(dir, MakeTiff(true, tags, data));
  ASSERT_TRUE(o.ok) << o.stream->ErrorText();
  ImageBlockPtr block = o.stream->ReadImage();
  ASSERT_TRUE(block) << o.stream->ErrorText();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->Pixels()), 8),
            std::string("\x12\x34\xAA\xAA\x00\x00\x00\x00", 8));
  // A run longer than the row ends at the row's end.
  const std::string overrun("\x81\x55\x81\x66", 4);
  for (Tag& t : tags)
    if (t.tag == 279) t.value = 2;
  Opened o2 = Open(dir, MakeTiff(true, tags, overrun));
  ASSERT_TRUE(o2.ok);
  ImageBlockPtr clipped = o2.stream->ReadImage();
  ASSERT_TRUE(clipped) << o2.stream->ErrorText();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(clipped->Pixels()), 8), std::string("\x55\x55\x55\x55\x66\x66\x66\x66", 8));
}

// Pillow writes pages of each kind, tiffcp recompresses them; every page must read back to
// Pillow's own pixels. The script writes name.tif and name.pix (Pillow's pixel bytes: one byte
// a pixel for 1-bit and grey, index bytes for palette, three for RGB) and a list of names.
const char* kPeerScript = R"PY(
import sys, os, subprocess
from PIL import Image, ImageDraw
out = sys.argv[1]
names = []
def text_page(w, h):
    im = Image.new('L', (w, h), 255)
    d = ImageDraw.Draw(im)
    for y in range(4, h - 10, 14):
        d.text((3, y), 'Pallwick 0123456789 card ABCDEFG', fill=0)
    d.line((0, 0, w - 1, h - 1), fill=0, width=3)
    return im
def add(name, im, **kw):
    path = os.path.join(out, name + '.tif')
    im.save(path, **kw)
    names.append(name)
def cp(src, name, *opts):
    subprocess.run(['tiffcp'] + list(opts) + [os.path.join(out, src + '.tif'), os.path.join(out, name + '.tif')], check=True)
    names.append(name)
grey = text_page(203, 61)
bw = grey.point(lambda v: 255 if v > 128 else 0).convert('1')
rgb = Image.merge('RGB', (grey, grey.transpose(Image.FLIP_LEFT_RIGHT), grey.transpose(Image.FLIP_TOP_BOTTOM)))
pal = rgb.convert('P', palette=Image.ADAPTIVE, colors=16)
add('bw', bw)
add('grey', grey)
add('rgb', rgb)
add('pal', pal)
add('bw_ccitt', bw, compression='tiff_ccitt')
add('bw_g3', bw, compression='group3')
add('bw_g4', bw, compression='group4')
add('bw_pack', bw, compression='packbits')
for c in ['none', 'packbits', 'lzw', 'g3', 'g3:2d', 'g4']:
    cp('bw', 'bw_cp_' + c.replace(':', '_'), '-c', c)
    cp('bw', 'bw_cp_strips_' + c.replace(':', '_'), '-c', c, '-r', '7')
for c in ['g3', 'g4', 'none']:
    cp('bw', 'bw_cp_lsb_' + c, '-c', c, '-f', 'lsb2msb')
for src in ['grey', 'rgb', 'pal']:
    for c in ['none', 'packbits', 'lzw']:
        cp(src, src + '_cp_' + c, '-c', c)
    cp(src, src + '_cp_tiles', '-t', '-c', 'lzw')
    cp(src, src + '_cp_big', '-B')
    cp(src, src + '_cp_strips', '-r', '5', '-c', 'packbits')
for src in ['grey', 'rgb']:
    cp(src, src + '_cp_pred', '-c', 'lzw:2')
cp('bw', 'bw_cp_tiles', '-t', '-c', 'packbits')
for n in names:
    im = Image.open(os.path.join(out, n + '.tif'))
    im.load()
    data = im.convert('L').tobytes() if im.mode in ('1', 'L') else im.tobytes()
    open(os.path.join(out, n + '.pix'), 'wb').write(data)
    if im.mode == 'P':
        open(os.path.join(out, n + '.pal'), 'wb').write(bytes(im.getpalette()[:48]))
open(os.path.join(out, 'names.txt'), 'w').write('\n'.join(names))
)PY";

// The block's pixels in Pillow's layout: one byte a pixel for 1-bit and grey, read through the
// photometric value (0: white is zero).
std::string AsPillow(const ImageBlock& block) {
  const int w = block.Width(), h = block.Height(), bits = block.BitsPerPixel(), p = block.Photometric();
  std::string out;
  const std::uint8_t* px = block.Pixels();
  const std::size_t r = block.RowBytes();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = px + static_cast<std::size_t>(y) * r;
    // RGB samples and palette indexes already match Pillow's bytes, so whole rows are copied.
    if (p == 2 || p == 3) {
      out.append(reinterpret_cast<const char*>(row), r);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      int v;
      // The leftmost pixel is the highest bit: x = 10 reads byte 1, bit 5.
      if (bits == 1) v = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
      else v = row[x];
      // With photometric 0 the values are turned over, so a set bit becomes 255 and then 0, which
      // is black in Pillow's layout.
      out.push_back(static_cast<char>(p == 0 ? 255 - v : v));
    }
  }
  return out;
}

TEST(TiffPeers, PagesFromTiffcpAndPillowReadToPillowPixels) {
  peer::TempDir dir;
  ASSERT_EQ(peer::Python(kPeerScript, {dir.Path().string()}), 0);
  std::ifstream list(dir / "names.txt");
  std::string name;
  int checked = 0;
  while (std::getline(list, name)) {
    SCOPED_TRACE(name);
    CTiffStream stream;
    const bool lsbNotBilevel = false;
    (void)lsbNotBilevel;
    ASSERT_EQ(stream.OpenPage((dir / (name + ".tif")).wstring(), CFile::modeRead, 1, nullptr), 1) << stream.ErrorText();
    ImageBlockPtr block = stream.ReadImage();
    ASSERT_TRUE(block) << stream.ErrorText();
    // The reference comes from Pillow opening the same recompressed file, not from the page it was
    // made from.
    const std::string want = peer::ReadBytes(dir / (name + ".pix"));
    const std::string got = AsPillow(*block);
    EXPECT_TRUE(got == want) << "pixels differ";
    if (block->Photometric() == 3) {
      const std::string pal = peer::ReadBytes(dir / (name + ".pal"));
      // The colour table lies directly behind the last pixel row as red, green and blue bytes. The
      // script keeps the first 48 bytes, which are 16 colours.
      const std::uint8_t* ours = block->Pixels() + block->RowBytes() * static_cast<std::size_t>(block->Height());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(ours), pal.size()), pal);
    }
    // Line and region reading give ReadImage's rows where they apply.
    const int c = stream.compression;
    // The region check is limited to untiled, upright pages that are uncompressed, PackBits or
    // Huffman coded. LZW, Group 3 and Group 4 pages are covered by ReadImage alone.
    if (!stream.tiled && (c == kCompressNone || c == kCompressPackBits || c == kCompressHuffman) &&
        stream.orientation == 1) {
      // A region covering the whole page must give the same rows as ReadImage, byte for byte.
      ImageBlockPtr region = stream.ReadRegion(0, 0, stream.width, stream.height);
      ASSERT_TRUE(region) << stream.ErrorText();
      EXPECT_TRUE(std::memcmp(region->Pixels(), block->Pixels(), block->RowBytes() * block->Height()) == 0);
      if (stream.width > 16) {
        // Starting at column 3 means the region does not begin on a byte edge, so 1-bit rows have
        // to be shifted and joined from two source bytes.
        ImageBlockPtr shifted = stream.ReadRegion(3, 2, 8, 3);
        ASSERT_TRUE(shifted) << stream.ErrorText();
        const std::size_t r = block->RowBytes();
        for (int y = 0; y < 3; ++y)
          for (int x = 0; x < 8; ++x) {
            const int bits = block->BitsPerPixel();
            // Only 1-bit pages are compared pixel by pixel here; for deeper ones the test asks
            // just that the call succeeds.
            if (bits != 1) continue;
            const int sx = x + 3, sy = y + 2;
            // Region pixel x = 5 is page column 8, the top bit of byte 1. Eight pixels make one
            // byte per region row, so row y of the region is simply byte y.
            const int a = (block->Pixels()[sy * r + (sx >> 3)] >> (7 - (sx & 7))) & 1;
            const int b = (shifted->Pixels()[y] >> (7 - x)) & 1;
            EXPECT_EQ(a, b);
          }
      }
    }
    ++checked;
  }
  // Guards against a missing or shortened list, with which the loop would pass without testing
  // much. The script names 44 pages.
  EXPECT_GT(checked, 30);
}

}  // namespace

namespace {

// A block of the given page with every header field set; pixels zero.
ImageBlockPtr MakeBlock(int w, int h, int bits, int photometric, int code) {
  // Rows are rounded up to whole bytes with no further padding: 100 pixels of 1 bit take 13 bytes.
  const std::size_t r = (static_cast<std::size_t>(w) * bits + 7) / 8;
  // A palette needs three bytes per colour, so 8-bit indexes add 3 * 256 = 768 bytes after the
  // pixels.
  const std::size_t pal = photometric == 3 ? (3u << bits) : 0;
  auto block = std::make_shared<ImageBlock>(ImageBlock::kHeaderSize + r * static_cast<std::size_t>(h) + pal);
  block->Data()[0] = 'C';
  block->Data()[1] = 'L';
  // Packs the format into one word: samples per pixel in bits 0 and 1, bits per pixel from bit 2,
  // photometric from bit 8 and the compression code from bit 10. A 1-bit page with photometric 0
  // and code 3 gives 1 + 4 + 3072 = 3077.
  block->Put32(4, static_cast<std::uint32_t>((bits == 24 ? 3 : 1) | bits << 2 | photometric << 8 | code << 10));
  // Width takes the low 16 bits and height the high 16, so neither may exceed 65535. A page of 100
  // x 50 gives 3276900.
  block->Put32(8, static_cast<std::uint32_t>(w | h << 16));
  block->Put32(12, 2);
  block->Put32(16, 300);
  block->Put32(20, 1);
  block->Put32(24, 300);
  block->Put32(28, 1);
  return block;
}

std::uint32_t Le32(const std::string& s, std::size_t at) {
  // Each char is made unsigned first, or a byte of 0x80 and above would be sign-extended over the
  // others. The top byte is widened before its shift so that it cannot overflow a signed int.
  return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8 |
         static_cast<std::uint8_t>(s[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24;
}

// Creates the file when it is missing and otherwise keeps its contents, so a second call on the
// same path appends a page. The code argument replaces the compression field of the block's format
// word. If the file cannot be opened the result is 0 and error is left as it was.
int WritePage(const std::filesystem::path& path, ImageBlock& block, int code, std::string* error = nullptr) {
  CTiffStream stream;
  if (!stream.OpenPage(path.wstring(), CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate, 1, nullptr))
    return 0;
  // The mask clears the six bits from bit 10 on before the new code goes in; without it the old
  // code's bits would mix with the new ones.
  const int ok = stream.WriteImage(block.Get32(8), (block.FormatWord() & ~(0x3Fu << 10)) | (code << 10), block);
  if (error) *error = stream.ErrorText();
  return ok;
}

TEST(TiffWriter, Group4LayoutAndPackBitsVectors) {
  peer::TempDir dir;
  ImageBlockPtr bw = MakeBlock(100, 50, 1, 0, 3);
  // Rows are 13 bytes long, so byte 3 of rows 10 to 39 draws a bar over columns 24 to 27.
  for (int y = 10; y < 40; ++y) bw->Pixels()[y * 13 + 3] = 0xF0;
  ASSERT_EQ(WritePage(dir / "g4.tif", *bw, kCompressGroup4), 1);
  const std::string g4 = peer::ReadBytes(dir / "g4.tif");
  EXPECT_EQ(g4.substr(0, 8), std::string("II\x2A\0\x08\0\0\0", 8));
  // The directory starts at offset 8, and this is the low byte of its entry count.
  EXPECT_EQ(g4[8], 14);
  // Entry 6 starts at 8 + 2 + 72 and its value lies eight bytes in. The directory ends at 8 + 2 +
  // 14 * 12 + 4 = 182, and 16 further bytes, the size of two rationals, bring the strip to 198.
  EXPECT_EQ(Le32(g4, 8 + 2 + 6 * 12 + 8), 198u);                          // StripOffsets
  // The strip is the last thing in the file, so its length is whatever follows offset 198.
  EXPECT_EQ(Le32(g4, 8 + 2 + 9 * 12 + 8), g4.size() - 198);               // StripByteCounts

  // The 200 equal bytes must come out as runs of 257 - 131 = 126 and 257 - 183 = 74. In the second
  // row the lone 01 is a literal, and two equal bytes are already enough to be coded as a run.
  struct Case {
    std::string row, coded;
  } cases[] = {
      {std::string(200, 'x'), std::string("\x83x\xB7x", 4)},
      {std::string("\x01\x02\x02", 3), std::string("\x00\x01\xFF\x02", 4)},
  };
  for (const Case& c : cases) {
    ImageBlockPtr grey = MakeBlock(static_cast<int>(c.row.size()), 1, 8, 1, 4);
    std::memcpy(grey->Pixels(), c.row.data(), c.row.size());
    // WritePage appends to an existing file, so the previous case has to go first for the coded
    // bytes to belong to a one-page file.
    std::filesystem::remove(dir / "pb.tif");
    ASSERT_EQ(WritePage(dir / "pb.tif", *grey, kCompressPackBits), 1);
    const std::string file = peer::ReadBytes(dir / "pb.tif");
    // The strip ends the file, so the coded row can be compared with the last bytes without
    // reading the directory.
    EXPECT_EQ(file.substr(file.size() - c.coded.size()), c.coded);
  }
}

TEST(TiffWriter, RefusalsLeaveTheFileAlone) {
  peer::TempDir dir;
  ImageBlockPtr noise = MakeBlock(64, 64, 1, 0, 3);
  // Noise has hardly any runs or likeness between rows, so Group 4 coding does not make it
  // smaller, which is the refusal expected here.
  unsigned seed = 7;
  for (std::size_t i = 0; i < 8 * 64; ++i) noise->Pixels()[i] = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  ImageBlockPtr grey = MakeBlock(8, 8, 8, 1, 2);
  // The size and format words are passed separately from the block, so a case can contradict it:
  // 24 bits for an 8-bit block, or a width of 9 for one of 8. The last two ask for code 8, which
  // the writer does not know, and for Group 4 on a grey page.
  struct Case {
    ImageBlock* block;
    std::uint32_t sizeWord, formatWord;
    const char* error;
  } cases[] = {
      {noise.get(), noise->Get32(8), noise->FormatWord(), "Group4 can't benefit this image ."},
      {grey.get(), grey->Get32(8), (grey->FormatWord() & ~(0x3Fu << 2)) | 24u << 2, "bits per pixel not fit ."},
      {grey.get(), grey->Get32(8) + 1, grey->FormatWord(), "image size not fit ."},
      {grey.get(), grey->Get32(8), (grey->FormatWord() & ~(0x3Fu << 10)) | 8u << 10, "compression method not support ."},
      {grey.get(), grey->Get32(8), (grey->FormatWord() & ~(0x3Fu << 10)) | 3u << 10, "Group4 must be bi_level image ."},
  };
  // A valid page is written first, so that each refusal is tested on an append to a file with
  // contents to lose.
  ImageBlockPtr first = MakeBlock(16, 4, 8, 1, 1);
  ASSERT_EQ(WritePage(dir / "keep.tif", *first, kCompressNone), 1);
  const std::string before = peer::ReadBytes(dir / "keep.tif");
  for (const Case& c : cases) {
    CTiffStream stream;
    // A new stream for each case, because an error stays with its stream and would hide the next
    // one.
    ASSERT_EQ(stream.OpenPage((dir / "keep.tif").wstring(), CFile::modeReadWrite, 1, nullptr), 1);
    EXPECT_EQ(stream.WriteImage(c.sizeWord, c.formatWord, *c.block), 0);
    EXPECT_EQ(stream.ErrorText(), c.error);
    // The file must be unchanged byte for byte, directory links included, even while the refusing
    // stream is still open.
    EXPECT_EQ(peer::ReadBytes(dir / "keep.tif"), before) << c.error;
  }
  // Big-endian files take no appended page; read-only streams write nothing.
  peer::WriteBytes(dir / "mm.tif", MakeTiff(false, Bilevel(), std::string(4, '\0')));
  std::string error;
  // The writer produces little-endian numbers, as the Group 4 test shows, and it refuses to add
  // such a page to a big-endian file.
  EXPECT_EQ(WritePage(dir / "mm.tif", *first, kCompressNone, &error), 0);
  EXPECT_EQ(error, "write multi-image in MM_TIFF file not supported.");
  CTiffStream readOnly;
  ASSERT_EQ(readOnly.OpenPage((dir / "keep.tif").wstring(), CFile::modeRead, 1, nullptr), 1);
  EXPECT_EQ(readOnly.WriteImage(first->Get32(8), first->FormatWord(), *first), 0);
  EXPECT_EQ(readOnly.ErrorText(), "File writing not allowed .");
}

// Every peer page is written back with each compression that fits it, as an appended page of
// one file too; tiffinfo -D must accept the files and Pillow must read the source pixels.
TEST(TiffWriter, PagesReadBackInLibtiffAndPillow) {
  peer::TempDir dir;
  ASSERT_EQ(peer::Python(kPeerScript, {dir.Path().string()}), 0);
  const char* sources[] = {"bw", "grey", "rgb", "pal"};
  std::string list;
  for (const char* name : sources) {
    CTiffStream in;
    ASSERT_EQ(in.OpenPage((dir / (std::string(name) + ".tif")).wstring(), CFile::modeRead, 1, nullptr), 1);
    ImageBlockPtr block = in.ReadImage();
    ASSERT_TRUE(block) << in.ErrorText();
    const int codes[] = {kCompressNone, kCompressLzw, kCompressGroup4, kCompressPackBits};
    for (int code : codes) {
      // Group 4 exists only for 1-bit pages. That leaves four codes for bw and three each for
      // grey, rgb and pal, 13 pages in total.
      if (code == kCompressGroup4 && block->BitsPerPixel() != 1) continue;
      const std::string out = std::string(name) + "_out" + std::to_string(code);
      // Each write gets its own copy, because WritePage takes the block as non-const and the
      // source must stay intact for the next code.
      ImageBlock copy = *block;
      ASSERT_EQ(WritePage(dir / (out + ".tif"), copy, code), 1) << out;
      ImageBlock again = *block;
      // Each pass adds one page to all.tif, so the file ends up mixing depths and compressions in
      // a single chain.
      ASSERT_EQ(WritePage(dir / "all.tif", again, code), 1) << out;
      // The order of this list is also the page order in all.tif; the script relies on it when it
      // compares page i with entry i.
      list += out + " " + name + "\n";
    }
  }
  peer::WriteBytes(dir / "written.txt", list);
  // Checks the single-page files first and keeps their pixels, then steps through all.tif and
  // expects the same pixels page by page. A wrong link between directories shows up in the second
  // part only.
  const char* check = R"PY(
import sys, os, subprocess
from PIL import Image
d = sys.argv[1]
bad = 0
pages = []
for line in open(os.path.join(d, 'written.txt')):
    out, src = line.split()
    r = subprocess.run(['tiffinfo', '-D', os.path.join(d, out + '.tif')], capture_output=True, text=True)
    if r.returncode != 0 or 'rror' in r.stderr:
        print(out, r.stderr); bad += 1
    im = Image.open(os.path.join(d, out + '.tif')); im.load()
    data = im.convert('L').tobytes() if im.mode in ('1', 'L') else im.tobytes()
    if data != open(os.path.join(d, src + '.pix'), 'rb').read():
        print(out, 'pixels differ'); bad += 1
    pages.append(data)
r = subprocess.run(['tiffinfo', '-D', os.path.join(d, 'all.tif')], capture_output=True, text=True)
if r.returncode != 0 or 'rror' in r.stderr:
    print('all', r.stderr); bad += 1
im = Image.open(os.path.join(d, 'all.tif'))
for i, want in enumerate(pages):
    im.seek(i); im.load()
    data = im.convert('L').tobytes() if im.mode in ('1', 'L') else im.tobytes()
    if data != want:
        print('page', i, 'differs'); bad += 1
sys.exit(1 if bad else 0)
)PY";
  EXPECT_EQ(peer::Python(check, {dir.Path().string()}), 0);
  // Our own reader reads every appended page too.
  for (int page = 1; page <= 13; ++page) {
    // The 13 matches the number of pages written above and has to change with the list of sources
    // or codes. Reading stops at success here; the pixels were already compared by the script.
    CTiffStream back;
    EXPECT_EQ(back.OpenPage((dir / "all.tif").wstring(), CFile::modeRead, page, nullptr), 1) << page;
    EXPECT_TRUE(back.ReadImage()) << page << back.ErrorText();
  }
}

}  // namespace

namespace {

// Pillow's BMPs become blocks with Pillow's pixels; the blocks go back to DIBs that Pillow
// opens (behind a 14-byte file header) with the same pixels.
TEST(TiffDib, PillowBitmapsBothWays) {
  peer::TempDir dir;
  // The width of 37 makes BMP rows need padding to four bytes: 37 grey bytes become 40 and 111 RGB
  // bytes become 112. The blocks have no such padding, so both conversions must handle the
  // difference.
  const char* make = R"PY(
import sys, os
from PIL import Image, ImageDraw
d = sys.argv[1]
g = Image.new('L', (37, 11), 200)
ImageDraw.Draw(g).text((1, 0), 'Card 42', fill=10)
g = g.point(lambda v: (v * 7) % 256)
rgb = Image.merge('RGB', (g, g.transpose(Image.FLIP_LEFT_RIGHT), g.transpose(Image.FLIP_TOP_BOTTOM)))
imgs = {'bw': g.convert('1'), 'grey': g, 'pal': rgb.convert('P', palette=Image.ADAPTIVE, colors=12), 'rgb': rgb}
for n, im in imgs.items():
    im.save(os.path.join(d, n + '.bmp'), dpi=(300, 300))
    data = im.convert('L').tobytes() if im.mode in ('1', 'L') else im.tobytes()
    open(os.path.join(d, n + '.pix'), 'wb').write(data)
)PY";
  ASSERT_EQ(peer::Python(make, {dir.Path().string()}), 0);
  std::string list;
  for (const char* name : {"bw", "grey", "pal", "rgb"}) {
    SCOPED_TRACE(name);
    const std::string bmp = peer::ReadBytes(dir / (std::string(name) + ".bmp"));
    // Skips the 14-byte file header; what remains, from the info header on, is the DIB.
    const std::vector<std::uint8_t> dib(bmp.begin() + 14, bmp.end());
    CTiffStream stream;
    ImageBlockPtr block = stream.DibToBlock(dib);
    ASSERT_TRUE(block) << stream.ErrorText();
    // BMP stores pixels per metre, and the block keeps that figure with its own unit value instead
    // of converting it. 300 per inch is 300 / 0.0254, or 11811 when rounded.
    EXPECT_EQ(block->Get32(12), 5u);
    EXPECT_EQ(block->Get32(16), 11811u);
    // The palette page is left to the closing script, which compares colours in RGB and not index
    // bytes.
    if (std::string(name) != "pal") {
      EXPECT_TRUE(AsPillow(*block) == peer::ReadBytes(dir / (std::string(name) + ".pix")));
    }
    const std::vector<std::uint8_t> back = BlockToDib(*block);
    ASSERT_FALSE(back.empty());
    // Offset 24 of the info header is the horizontal resolution, which must return unchanged from
    // the round trip.
    EXPECT_EQ(Le32(std::string(back.begin(), back.begin() + 40), 24), 11811u);
    std::string file = "BM";
    // Colour tables use four bytes per entry: 8 bytes for 1-bit pages, 1024 for 8-bit ones and
    // none for 24-bit.
    const std::uint32_t table = block->BitsPerPixel() <= 8 ? (4u << block->BitsPerPixel()) : 0;
    // After the two letters come the file size, a reserved zero and the offset of the pixels, each
    // as four little-endian bytes. For an 8-bit page that offset is 14 + 40 + 1024 = 1078.
    for (std::uint32_t v : {static_cast<std::uint32_t>(14 + back.size()), 0u, 14 + 40 + table})
      for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(v >> (8 * i)));
    file.append(back.begin(), back.end());
    peer::WriteBytes(dir / (std::string(name) + "_ours.bmp"), file);
    list += std::string(name) + "\n";
  }
  peer::WriteBytes(dir / "list.txt", list);
  const char* check = R"PY(
import sys, os
from PIL import Image
d = sys.argv[1]
bad = 0
for n in open(os.path.join(d, 'list.txt')).read().split():
    im = Image.open(os.path.join(d, n + '_ours.bmp')); im.load()
    src = Image.open(os.path.join(d, n + '.bmp')); src.load()
    a = im.convert('RGB').tobytes(); b = src.convert('RGB').tobytes()
    if a != b:
        print(n, 'differs'); bad += 1
sys.exit(1 if bad else 0)
)PY";
  EXPECT_EQ(peer::Python(check, {dir.Path().string()}), 0);
}

TEST(TiffDib, PhotometricFromTheColourTableAndRefusals) {
  // Builds a DIB four pixels wide with zero pixels: a 40-byte header, the colour table and rows
  // rounded up to four bytes. A 24-bit row takes (96 + 31) / 32 * 4 = 12 bytes. A negative height
  // is stored as its two's complement and marks top-down rows, so the size uses its absolute
  // value.
  auto dibOf = [](int bits, int height, const std::vector<std::uint32_t>& table) {
    const std::size_t row = (static_cast<std::size_t>(bits) * 4 + 31) / 32 * 4;
    std::vector<std::uint8_t> dib(40 + 4 * table.size() + row * static_cast<std::size_t>(std::abs(height)), 0);
    dib[0] = 40;
    dib[4] = 4;
    for (int i = 0; i < 4; ++i) dib[8 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (8 * i));
    dib[12] = 1;
    dib[14] = static_cast<std::uint8_t>(bits);
    for (std::size_t j = 0; j < table.size(); ++j)
      for (int i = 0; i < 4; ++i) dib[40 + 4 * j + i] = static_cast<std::uint8_t>(table[j] >> (8 * i));
    return dib;
  };
  std::vector<std::uint32_t> up(256), down(256), colour(256);
  for (int j = 0; j < 256; ++j) {
    up[j] = static_cast<std::uint32_t>(j * 0x010101);
    down[j] = static_cast<std::uint32_t>((255 - j) * 0x010101);
    colour[j] = up[j];
  }
  // A single red entry in an otherwise grey ramp must be enough to make the image a palette page.
  colour[9] = 0x00FF0000;
  // A ramp from black to white gives photometric 1, the reverse gives 0, mixed colours give 3 and
  // 24-bit pixels give 2. The pixels are all zero, so only the depth and the table decide.
  struct Case {
    std::vector<std::uint8_t> dib;
    int photometric;
  } cases[] = {
      {dibOf(1, 2, {0x000000, 0xFFFFFF}), 1}, {dibOf(1, 2, {0xFFFFFF, 0x000000}), 0},
      {dibOf(8, 2, up), 1}, {dibOf(8, 2, down), 0}, {dibOf(8, 2, colour), 3}, {dibOf(24, 2, {}), 2},
  };
  for (const Case& c : cases) {
    CTiffStream stream;
    ImageBlockPtr block = stream.DibToBlock(c.dib);
    ASSERT_TRUE(block) << stream.ErrorText();
    EXPECT_EQ(block->Photometric(), c.photometric);
    if (c.photometric == 3) {
      // Two rows of four bytes plus 256 colours of three bytes: the fourth byte of each DIB table
      // entry is dropped.
      EXPECT_EQ(block->Size(), ImageBlock::kHeaderSize + 2 * 4 + 768);
    }
  }
  // Top-down rows keep their order; bottom-up rows are turned over.
  for (int height : {2, -2}) {
    std::vector<std::uint8_t> dib = dibOf(8, height, up);
    // The header takes 40 bytes and the 256 entries 1024, so this is the first pixel stored. With
    // height 2 it belongs to the bottom row and lands at block offset 4; with -2 it belongs to the
    // top row and stays at 0.
    dib[40 + 1024] = 1;  // first stored row
    CTiffStream stream;
    ImageBlockPtr block = stream.DibToBlock(dib);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Pixels()[height < 0 ? 0 : 4], 1) << height;
  }
  CTiffStream stream;
  EXPECT_FALSE(stream.DibToBlock(dibOf(16, 2, {})));
  EXPECT_EQ(stream.ErrorText(), "Bits per pixel not supported.");
  // A second stream, since the first one already holds an error.
  CTiffStream other;
  std::vector<std::uint8_t> bad = dibOf(8, 2, up);
  // The first field is the header's own length; a value of 12 announces the old short header,
  // which is refused.
  bad[0] = 12;
  EXPECT_FALSE(other.DibToBlock(bad));
  EXPECT_EQ(other.ErrorText(), "Not valid DIB structure.");
}

}  // namespace

namespace {

// One-strip 1-bit or 8-bit pages whose strip holds the given coded bytes.
std::string CodedPage(int width, int height, int compression, const std::string& strip, int bits = 1) {
  // Photometric 0 means that a black run decodes to set bits. The strip starts at offset 8, where
  // MakeTiff places the given bytes, and its count is their exact length. The tags are already in
  // ascending order.
  std::vector<Tag> tags = {{256, 4, 1, static_cast<std::uint32_t>(width), {}},
                           {257, 4, 1, static_cast<std::uint32_t>(height), {}},
                           {258, 3, 1, static_cast<std::uint32_t>(bits), {}},
                           {259, 3, 1, static_cast<std::uint32_t>(compression), {}},
                           {262, 3, 1, 0, {}},
                           {273, 4, 1, 8, {}},
                           {279, 4, 1, static_cast<std::uint32_t>(strip.size()), {}}};
  return MakeTiff(true, tags, strip);
}

TEST(TiffDecoders, HandCodedStrips) {
  peer::TempDir dir;
  // Modified Huffman: white 2600 (the extended make-up code for 2560, then 40), black 40.
  {
    // The bits split into 000000011111 for white 2560, 00101001 for white 40 and 000001101100 for
    // black 40, exactly 32 bits. The make-up code has to be added to the code after it before the
    // colour changes.
    Opened o = Open(dir, CodedPage(2640, 1, 2, std::string("\x01\xF2\x90\x6C", 4)));
    ASSERT_TRUE(o.ok);
    ImageBlockPtr block = o.stream->ReadImage();
    ASSERT_TRUE(block) << o.stream->ErrorText();
    // White covers 2600 / 8 = 325 bytes, so byte 324 is the last white one and bytes 325 to 329
    // hold the 40 black pixels.
    EXPECT_EQ(block->Pixels()[324], 0x00);
    EXPECT_EQ(block->Pixels()[325], 0xFF);
    EXPECT_EQ(block->Pixels()[329], 0xFF);
    // An all-white row of width 10 is two 0 bytes at either photometric value.
    Opened white = Open(dir, CodedPage(10, 1, 2, std::string("\x4E\x00", 2)));  // white 10: 00111
    ASSERT_TRUE(white.ok);
    ImageBlockPtr w = white.stream->ReadImage();
    ASSERT_TRUE(w) << white.stream->ErrorText();
    EXPECT_EQ(w->Pixels()[0], 0x00);
    EXPECT_EQ(w->Pixels()[1], 0x00);
  }
  // In the first case the 9-bit codes are 256, which clears the table, and 300, while the next
  // free code is 258. Such a code has no entry to copy from, so the whole read fails. Cases with a
  // null error have to give a block in spite of their odd data.
  struct Case {
    const char* name;
    std::string page;
    const char* error;  // nullptr: decodes without writing past the page
  } cases[] = {
      // Clear, then a code above the next free code.
      {"LZW code beyond the free code", CodedPage(8, 1, 5, std::string("\x80\x4B\x00", 3), 8), "Error decode LZW data."},
      // Clear, 'A', then the free code itself (258: "AA"), then end of information; more
      // bytes than the row holds are dropped.
      {"LZW longer than the strip", CodedPage(2, 1, 5, std::string("\x80\x10\x60\x40\x80\x00", 6), 8), nullptr},
      // Horizontal mode with a white run of 63 and a black run of 63 on a row of 16.
      {"Group 4 runs past the width", CodedPage(16, 2, 4, std::string("\x26\x83\x3F\xFF\xFF\xFF", 6)), nullptr},
      // A one-dimensional Group 3 strip without an EOL before its row.
      {"Group 3 without EOL", CodedPage(16, 1, 3, std::string("\x4E\x00\x00", 3)), "error decode data ."},
      // Group 4 data that ends early leaves white rows.
      {"Group 4 cut short", CodedPage(16, 4, 4, std::string("\x80", 1)), nullptr},
  };
  for (const Case& c : cases) {
    Opened o = Open(dir, c.page);
    // Each page must open, since its directory is valid; trouble in the coded data can appear only
    // when the strip is read.
    ASSERT_TRUE(o.ok) << c.name;
    ImageBlockPtr block = o.stream->ReadImage();
    if (c.error) {
      EXPECT_FALSE(block) << c.name;
      EXPECT_EQ(o.stream->ErrorText(), c.error) << c.name;
    } else {
      EXPECT_TRUE(block) << c.name << ": " << o.stream->ErrorText();
    }
  }
}

// Seeded byte mutations of the peer files through the three readers: any answer is fine as long
// as nothing reads or writes out of bounds (the sanitizer build checks that) or hangs.
TEST(TiffDecoders, MutatedPeerFiles) {
  peer::TempDir dir;
  ASSERT_EQ(peer::Python(kPeerScript, {dir.Path().string()}), 0);
  std::ifstream list(dir / "names.txt");
  std::string name;
  // A fixed seed repeats the same changes on each run, provided the tools write the same files.
  // The shift drops the lowest eight bits of the state, which vary least.
  unsigned seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  int opened = 0;
  while (std::getline(list, name)) {
    const std::string original = peer::ReadBytes(dir / (name + ".tif"));
    for (int round = 0; round < 12; ++round) {
      std::string bytes = original;
      // One to six bytes are replaced per round. A new byte may equal the old one, so a round can
      // leave the file as it was.
      const int flips = 1 + static_cast<int>(next() % 6);
      for (int k = 0; k < flips; ++k) {
        // Half the flips hit the directory and header region near the end or start.
        const std::size_t at = next() % 2 ? next() % bytes.size() : (bytes.size() - 1 - next() % std::min<std::size_t>(bytes.size(), 200));
        // Both ways of choosing the position stay inside the file: the second counts back from the
        // last byte by at most 199, or less for a shorter file.
        bytes[at] = static_cast<char>(next());
      }
      peer::WriteBytes(dir / "m.tif", bytes);
      CTiffStream stream;
      // A refused header or directory is a valid outcome, so the round ends there.
      if (!stream.OpenPage((dir / "m.tif").wstring(), CFile::modeRead, 1, nullptr)) continue;
      ++opened;
      stream.ReadImage();
      // Each reader gets its own stream, because an error left by the one before would stop it at
      // once.
      CTiffStream lines;
      if (lines.OpenPage((dir / "m.tif").wstring(), CFile::modeRead, 1, nullptr)) {
        // ReadLine is given no buffer size, so the row must be large enough for what it writes:
        // three bytes per pixel for RGB, plus some room.
        std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(lines.width) + 16);
        int number = 0;
        // Runs until ReadLine reports failure or the end of the page; a reader that never did so
        // would hang here.
        while (lines.ReadLine(row.data(), &number)) {
        }
      }
      CTiffStream region;
      // The region leaves out one pixel on each side. Sizes above 2 are required so that it keeps
      // at least one pixel: a width of 3 leaves 1.
      if (region.OpenPage((dir / "m.tif").wstring(), CFile::modeRead, 1, nullptr) && region.width > 2 && region.height > 2)
        region.ReadRegion(1, 1, region.width - 2, region.height - 2);
    }
  }
  // If no changed file opened, the readers were never run and the test would have shown nothing.
  EXPECT_GT(opened, 0);
}

}  // namespace
