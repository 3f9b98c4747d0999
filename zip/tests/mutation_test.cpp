// A seeded mutation run: damaged copies of good and hostile archives go through the reader and
// through extraction. Nothing may crash (the sanitizer build watches memory and undefined
// behaviour), land outside the destination or stay half-written.
#include <gtest/gtest.h>

#include <random>

#include "zip_test_util.h"
#include "ziparchive/zip_store.h"
#include "zipops/operations.h"

using namespace ziptest;

namespace {

// An exception is an acceptable answer to a damaged archive and is swallowed. The small name,
// extra and comment buffers make longer fields run into their limits.
void WalkReader(const fs::path& archive) {
  try {
    zip::CUnzipStore reader(archive.string());
    for (bool more = reader.HasCurrentFile(); more; more = reader.GoToNextFile()) {
      zip::UnzipFileInfo info;
      char name[64], extra[16], comment[16];
      reader.GetCurrentFileInfo(&info, name, sizeof name, extra, sizeof extra, comment, sizeof comment);
      reader.OpenCurrentFile();
      char buffer[4096];
      // The data is thrown away; reading to the end is what drives the decompression.
      while (reader.ReadCurrentFile(buffer, sizeof buffer) > 0) {
      }
      reader.CloseCurrentFile();
    }
  } catch (const std::exception&) {
  }
}

// Works on its own copy, so the seed archive stays whole for later rounds.
std::string Mutate(std::string bytes, std::mt19937& random) {
  const int kind = static_cast<int>(random() % 4);
  // Returns 0 for an empty string, because a remainder by size 0 is undefined.
  auto pick = [&] { return bytes.empty() ? size_t{0} : random() % bytes.size(); };
  if (kind == 0) {  // a few random bytes
    for (int i = 0, n = 1 + static_cast<int>(random() % 8); i < n && !bytes.empty(); ++i) {
      bytes[pick()] = static_cast<char>(random());
    }
  } else if (kind == 1) {  // a bit flipped in a header field near a signature
    // The search starts at a random place so that later headers are hit as well. Offsets 4 to 45
    // spare the signature, and the size check keeps the flipped byte inside the string.
    size_t at = bytes.find("PK", pick());
    if (at != std::string::npos && at + 46 < bytes.size()) bytes[at + 4 + random() % 42] ^= static_cast<char>(1 << (random() % 8));
  } else if (kind == 2) {  // cut short
    // pick() is below the size, so at least one byte goes and the result may be empty.
    bytes.resize(pick());
  } else {  // a 32-bit field set to an extreme value
    size_t at = pick();
    static const uint32_t kValues[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFF, 22, 46};
    uint32_t v = kValues[random() % 7];
    // Near the end the value is written only as far as the string reaches.
    for (int i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  }
  return bytes;
}

}  // namespace

TEST(ZipMutation, DamagedArchivesAreHandledSafely) {
  ScratchFolder seeds;
  fs::create_directories(seeds / "T" / "d");
  WriteFile(seeds / "T" / "a.txt", std::string(3000, 'a') + "end");
  WriteFile(seeds / "T" / "d" / "b.bin", "0123456789");
  WriteFile(seeds / "T" / "empty", "");
  ASSERT_EQ(zipops::CompressDir2File((seeds / "T").string(), "ours.zip", zipops::ZipOptions{'\\', false, true, nullptr}), 1);
  // Deflated, stored and streamed forms. Output to a pipe cannot be patched afterwards, so zip
  // puts the sizes behind the data there.
  ASSERT_EQ(Shell("zip -qr info.zip T && zip -qr0 stored.zip T && zip -qr - T | cat > streamed.zip", seeds.Path()), 0);
  ASSERT_EQ(Shell("python3 -c \"import zipfile\n"
                  "with zipfile.ZipFile('hostile.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                  "  z.writestr('../up', 'x'); z.writestr('a/../../up2', 'y'); z.writestr('ok', 'z' * 5000)\"",
                  seeds.Path()), 0);
  std::vector<std::string> originals;
  for (const char* name : {"ours.zip", "info.zip", "stored.zip", "streamed.zip", "hostile.zip"}) {
    originals.push_back(ReadFile(seeds / name));
  }

  // The fixed seed repeats the same sequence, so a reported round can be reproduced.
  std::mt19937 random(20240611);
  ScratchFolder dir;
  for (int round = 0; round < 400; ++round) {
    // The five seeds take turns, 80 rounds each.
    const std::string& seed = originals[round % originals.size()];
    WriteFile(dir / "m.zip", Mutate(seed, random));
    WalkReader(dir / "m.zip");
    // The result is ignored, since a mutated archive may still extract or may be refused; the
    // files left on disk are what counts.
    zipops::Guarded([&] {
      return zipops::UnCompFile2Path((dir / "m.zip").string(), (dir / "out").string(),
                                     zipops::ZipOptions{'\\', false, true, nullptr});
    }, true);
    for (const std::string& name : Listing(dir.Path())) {
      ASSERT_TRUE(name == "m.zip" || name == "out" || name.rfind("out/", 0) == 0)
          << "round " << round << ": " << name;
      ASSERT_EQ(name.find(".part"), std::string::npos) << "round " << round << ": " << name;
    }
    // Leftovers would otherwise be blamed on a later round or stand in the way of its files.
    zipops::DeleteDir((dir / "out").string());
  }
}
