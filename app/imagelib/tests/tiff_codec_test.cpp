// The TIFF-only codec: loading peer TIFFs to Pillow's pixels, saving pages that libtiff and
// Pillow read back, its refusals, and the splitting library call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "imagelib/tiff_codec.h"
#include "peer_fixtures.h"
#include "plat/progdir.h"
#include "plat/reporter.h"

namespace {

// Writes each page as a TIFF together with a .rgb file of its pixels, which the tests compare
// against. At 83 pixels a 1-bit row ends inside its eleventh byte, so padding bits get exercised.
// The greypal page is a palette image whose colours are all grey, and bw_g3.TIF has an upper-case
// extension. The script needs Pillow and the tiffcp tool.
const char* kMake = R"PY(
import sys, os, subprocess
from PIL import Image, ImageDraw
d = sys.argv[1]
g = Image.new('L', (83, 29), 230)
dr = ImageDraw.Draw(g)
dr.text((2, 2), 'Pallwick 42', fill=20)
dr.line((0, 28, 82, 0), fill=90, width=2)
bw = g.point(lambda v: 255 if v > 128 else 0).convert('1')
rgb = Image.merge('RGB', (g, g.transpose(Image.FLIP_LEFT_RIGHT), g.transpose(Image.FLIP_TOP_BOTTOM)))
imgs = {'bw': bw, 'grey': g, 'rgb': rgb, 'pal': rgb.convert('P', palette=Image.ADAPTIVE, colors=16),
        'greypal': g.convert('P'), 'bw_g4': bw, 'grey_lzw': g}
for n, im in imgs.items():
    kw = {'compression': 'group4'} if n == 'bw_g4' else {'compression': 'tiff_lzw'} if n == 'grey_lzw' else {}
    im.save(os.path.join(d, n + '.tif'), dpi=(200, 200), **kw)
    open(os.path.join(d, n + '.rgb'), 'wb').write(im.convert('RGB').tobytes())
subprocess.run(['tiffcp', '-c', 'g3', os.path.join(d, 'bw.tif'), os.path.join(d, 'bw_g3.TIF')], check=True)
open(os.path.join(d, 'bw_g3.rgb'), 'wb').write(bw.convert('RGB').tobytes())
g.save(os.path.join(d, 'grey.jpg'), quality=100)
)PY";

TEST(TiffCodec, LoadsPeerPagesToPillowPixels) {
  peer::TempDir dir;
  ASSERT_EQ(peer::Python(kMake, {dir.Path().string()}), 0);
  for (const char* name : {"bw", "grey", "rgb", "pal", "greypal", "bw_g4", "grey_lzw", "bw_g3.TIF"}) {
    SCOPED_TRACE(name);
    std::string file = name;
    // Names without a dot get the lower-case extension, while bw_g3.TIF keeps its own; the stem
    // taken below then finds the .rgb file in both cases.
    if (file.find('.') == std::string::npos) file += ".tif";
    CTiffImageCodec codec;
    imagecodec::Raster image;
    EXPECT_EQ(codec.Load(&image, (dir / file).wstring(), 0), 1);
    ASSERT_FALSE(image.IsEmpty());
    const std::string stem = file.substr(0, file.find('.'));
    // Comparing inside EXPECT_TRUE keeps a failure short, where EXPECT_EQ would print both pixel
    // buffers.
    EXPECT_TRUE(peer::ToRgb(image) == peer::ReadBytes(dir / (stem + ".rgb")));
    EXPECT_EQ(image.dpiY, 200);
    // A coloured palette is expanded to 24 bits, but a palette of greys comes out as 8-bit grey,
    // so the loaded depth follows the colours and not just the file's photometric tag.
    const int depth = stem == "rgb" || stem == "pal" ? 24 : stem == "grey" || stem == "greypal" || stem == "grey_lzw" ? 8 : 1;
    EXPECT_EQ(image.bitsPerPixel, depth);
  }
  // A JPEG goes through the shared codec.
  CTiffImageCodec codec;
  imagecodec::Raster jpeg;
  EXPECT_EQ(codec.Load(&jpeg, (dir / "grey.jpg").wstring(), 0), 1);
  EXPECT_EQ(jpeg.width, 83);
}

TEST(TiffCodec, SavedPagesReadBackInLibtiffAndPillow) {
  peer::TempDir dir;
  ASSERT_EQ(peer::Python(kMake, {dir.Path().string()}), 0);
  for (const char* name : {"bw", "grey", "rgb"}) {
    CTiffImageCodec codec;
    imagecodec::Raster image;
    codec.Load(&image, (dir / (std::string(name) + ".tif")).wstring(), 0);
    // Different values across and down let the script notice swapped resolution tags.
    image.dpiX = 150;
    image.dpiY = 200;
    ASSERT_EQ(codec.Save(&image, (dir / (std::string(name) + "_ours.tif")).wstring(), 0), 1) << name;
  }
  // Noise does not shrink with Group 4: it goes out with PackBits.
  imagecodec::Raster noise;
  ASSERT_TRUE(noise.Create(64, 64, 1, 300));
  // The generator is fixed, so the noise is the same on each run. Its bytes come from bits 16 to
  // 23 of the state, because the low bits of such a generator repeat after a short cycle.
  unsigned seed = 3;
  for (int y = 0; y < 64; ++y)
    for (int i = 0; i < 8; ++i) noise.Row(y)[i] = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  CTiffImageCodec codec;
  ASSERT_EQ(codec.Save(&noise, (dir / "noise_ours.tif").wstring(), 0), 1);
  // The noise has no source file, so its own pixels are written out as the reference the script
  // reads.
  peer::WriteBytes(dir / "noise.rgb", peer::ToRgb(noise));
  // Checks the compression, photometric and resolution unit tags as well as the pixels. Searching
  // for 'rror' catches both spellings of the word in tiffinfo's messages. The exit status carries
  // the result back to the test.
  const char* check = R"PY(
import sys, os, subprocess
from PIL import Image
d = sys.argv[1]
bad = 0
want = {'bw': (0, 4, 'CCITT Group 4'), 'grey': (1, 5, 'LZW'), 'rgb': (2, 5, 'LZW'), 'noise': (0, 32773, 'PackBits')}
for n, (photo, comp, text) in want.items():
    p = os.path.join(d, n + '_ours.tif')
    r = subprocess.run(['tiffinfo', '-D', p], capture_output=True, text=True)
    if r.returncode != 0 or 'rror' in r.stderr or text not in r.stdout:
        print(n, r.stdout, r.stderr); bad += 1
    im = Image.open(p); im.load()
    if im.tag_v2.get(262) != photo or im.tag_v2.get(259) != comp or im.tag_v2.get(296) != 2:
        print(n, 'tags', dict(im.tag_v2)); bad += 1
    if n != 'noise' and tuple(round(float(v)) for v in im.info.get('dpi', (0, 0))) != (150, 200):
        print(n, 'dpi', im.info.get('dpi')); bad += 1
    if im.convert('RGB').tobytes() != open(os.path.join(d, n + '.rgb'), 'rb').read():
        print(n, 'pixels differ'); bad += 1
sys.exit(1 if bad else 0)
)PY";
  EXPECT_EQ(peer::Python(check, {dir.Path().string()}), 0);
}

TEST(TiffCodec, RefusalsAndFailures) {
  peer::TempDir dir;
  auto reporter = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped(reporter);
  CTiffImageCodec codec;
  imagecodec::Raster empty;
  EXPECT_EQ(codec.Save(&empty, (dir / "a.tif").wstring(), 0), 0);
  imagecodec::Raster page;
  ASSERT_TRUE(page.Create(20, 10, 8, 300));
  // A path without a TIFF extension is answered with 1 although nothing is written, so a caller
  // cannot take 1 as proof that the file exists.
  EXPECT_EQ(codec.Save(&page, (dir / "a.jpg").wstring(), 0), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "a.jpg"));
  // A write that fails answers 0 and keeps the old file.
  EXPECT_EQ(codec.Save(&page, (dir / "missing" / "b.tif").wstring(), 0), 0);
  peer::WriteBytes(dir / "keep.tif", "old");
  // Without write permission on the folder no new entry can be made in it. The superuser is not
  // held back by this, so the check below is skipped when access still reports the folder as
  // writable.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const bool rootCanWrite = ::access(dir.Path().c_str(), W_OK) == 0;
  if (!rootCanWrite) {
    EXPECT_EQ(codec.Save(&page, (dir / "keep.tif").wstring(), 0), 0);
    EXPECT_EQ(peer::ReadBytes(dir / "keep.tif"), "old");
  }
  // Must come before the later save of c.tif, which needs a writable folder.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
  // A file that is no TIFF: "load err", an empty image, still 1.
  imagecodec::Raster loaded;
  // Load answers 1 even when it fails; the empty image is what tells the caller.
  EXPECT_EQ(codec.Load(&loaded, (dir / "keep.tif").wstring(), 0), 1);
  EXPECT_TRUE(loaded.IsEmpty());
  EXPECT_EQ(codec.Load(&loaded, (dir / "none.tif").wstring(), 0), 1);
  // The reporter was installed at the start, so this count also covers the refused saves above.
  ASSERT_EQ(reporter->Texts().size(), 2u);
  EXPECT_EQ(reporter->Texts()[0], L"load err");
  int w = 0, h = 0, bits = 0, dx = 0, dy = 0, comp = 0;
  // Unlike Load, the information call answers 0 when it cannot read the file.
  EXPECT_EQ(GetTiffFileInfo((dir / "keep.jpg").wstring(), &w, &h, &bits, &dx, &dy, &comp), 0);
  EXPECT_EQ(GetTiffFileInfo((dir / "none.tif").wstring(), &w, &h, &bits, &dx, &dy, &comp), 0);
  ASSERT_EQ(codec.Save(&page, (dir / "c.tif").wstring(), 0), 1);
  EXPECT_EQ(GetTiffFileInfo((dir / "c.tif").wstring(), &w, &h, &bits, &dx, &dy, &comp), 1);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 10);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(dx, 300);
  EXPECT_EQ(comp, kCompressLzw);
}

// The image's name selects the codec: only the exact text "quick" takes the TIFF path. A different
// case, a trailing blank, a null name and a plain copy are all expected to use the ordinary codec.
TEST(TiffCodec, OnlyAQuickImageLoadsAndSavesThroughTheTiffCodec) {
  peer::TempDir dir;
  auto reporter = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped(reporter);
  CRasterImage quick(L"quick");
  ASSERT_EQ(quick.Create(64, 40, 1, 200), 1);
  // Byte 2 holds columns 16 to 23, so 0xF0 inks columns 16 to 19 in rows 10 to 29.
  for (int y = 10; y < 30; ++y) quick.Row(y)[2] = 0xF0;  // an ink bar on a white page
  quick.dpiY = 200;

  // TIFF through the library's own writer (Group 4), read back by the same codec in any case.
  ASSERT_EQ(quick.SaveFile((dir / "page.TIF").wstring(), 0), 1);
  int w = 0, h = 0, bits = 0, dx = 0, dy = 0, comp = 0;
  ASSERT_EQ(GetTiffFileInfo((dir / "page.TIF").wstring(), &w, &h, &bits, &dx, &dy, &comp), 1);
  EXPECT_EQ(comp, kCompressGroup4);
  CRasterImage back(L"quick");
  back.LoadFile((dir / "page.TIF").wstring());
  ASSERT_FALSE(back.IsEmpty());
  EXPECT_EQ(back.FileName(), (dir / "page.TIF").wstring());
  ASSERT_EQ(back.bitsPerPixel, 1);
  for (int y = 0; y < 40; ++y)
    EXPECT_EQ(std::memcmp(back.Row(y), quick.Row(y), 8), 0) << y;
  EXPECT_EQ(back.dpiX, 200);

  // Other paths: the TIFF codec writes nothing for them, the plain codec does.
  EXPECT_EQ(quick.SaveFile((dir / "quick.bmp").wstring(), 0), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "quick.bmp"));
  // The copy has the pixels but must save as a plain image, so copy construction does not carry
  // the codec choice along.
  CRasterImage plainCopy(quick);
  struct Case {
    CRasterImage* image;
    const char* file;
  };
  CRasterImage upper(L"Quick"), none(nullptr), other(L"quick ");
  for (CRasterImage* image : {&upper, &none, &other}) ASSERT_EQ(image->CopyFrom(quick), 1);
  for (const Case& c : {Case{&plainCopy, "copy.bmp"}, Case{&upper, "upper.bmp"}, Case{&none, "none.bmp"},
                        Case{&other, "other.bmp"}}) {
    EXPECT_EQ(c.image->SaveFile((dir / c.file).wstring(), 0), 1) << c.file;
    EXPECT_TRUE(std::filesystem::exists(dir / c.file)) << c.file;
  }
  // A non-TIFF file still loads, through the plain codec.
  CRasterImage bmp(L"quick");
  // Reads the file that plainCopy wrote in the loop above, so the loop has to run first.
  bmp.LoadFile((dir / "copy.bmp").wstring());
  EXPECT_EQ(bmp.width, 64);
  // Stored card images are never read by it.
  CRasterImage stored(L"quick");
  // The same file loaded just before, so the empty result comes from the stored-image path and not
  // from bad data.
  stored.LoadStoredFile((dir / "copy.bmp").wstring());
  EXPECT_TRUE(stored.IsEmpty());
  EXPECT_TRUE(reporter->Texts().empty());
}

TEST(TiffCodec, SplitLibraryCallWithAndWithoutTheLibrary) {
  auto reporter = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped(reporter);
  peer::TempDir empty;
  // An empty program folder makes the library lookup fail, which gives 0 and one message.
  plat::SetProgramFolderOverride(empty.Path());
  EXPECT_EQ(CallSplitTiffShell(1, 2), 0);
  ASSERT_EQ(reporter->Texts().size(), 1u);
  EXPECT_EQ(reporter->Texts()[0], L"Can not find the ZOduroRode.so");
  // The stub answers first * 100 + second, so 7 and 3 give 703 and swapped arguments would give
  // 307. The message count must stay at one.
  plat::SetProgramFolderOverride(SPLIT_STUB_FOLDER);
  EXPECT_EQ(CallSplitTiffShell(7, 3), 703);
  EXPECT_EQ(reporter->Texts().size(), 1u);
  // Drops the override so that later tests in the same process do not look in the stub's folder.
  plat::ClearProgramFolderOverride();
}

}  // namespace
