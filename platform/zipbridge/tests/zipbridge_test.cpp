// Zipbridge.so: a data folder's Backup02 folder, archived and extracted into the data folder
// again, comes back by its own name; archives named with backslashes read as well.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "temp_program_folder.h"
#include "zip_test_util.h"
#include "ziparchive/zip_store.h"
#include "zipops/operations.h"

using namespace ziptest;

namespace {

using Wide2 = int (*)(const wchar_t*, const wchar_t*);
using Wide1 = int (*)(const wchar_t*);

// Returns a temporary, so the c_str() taken from it in the calls below is valid only until the end
// of that full expression.
std::wstring W(const fs::path& p) { return p.wstring(); }

}  // namespace

TEST(Zipbridge, BackupFolderRoundTrips) {
  // RTLD_NOW resolves the library's undefined functions at load, so an unresolved one fails here
  // and not halfway through the test.
  void* handle = ::dlopen((TempProgramFolder::BuildProgramFolder() / "Zipbridge.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  auto compress = reinterpret_cast<Wide2>(::dlsym(handle, "_CompressDir2File"));
  auto extract = reinterpret_cast<Wide2>(::dlsym(handle, "_UnCompFile2Path"));
  auto remove = reinterpret_cast<Wide1>(::dlsym(handle, "_DeleteDir"));
  auto create = reinterpret_cast<Wide1>(::dlsym(handle, "_CreateMultiDir"));
  ASSERT_TRUE(compress && extract && remove && create);

  ScratchFolder data;
  MakeSampleTree(data / "Backup02");
  fs::create_directories(data / "Backup02" / "empty");
  auto original = Tree(data / "Backup02");
  // ZIP's basic time field counts in steps of two seconds, so an odd time can't survive the round
  // trip: 1001 is expected back as 1000.
  for (auto& [name, node] : original) node.time -= node.time % 2;

  ASSERT_EQ(compress(W(data / "Backup02").c_str(), W(data / "backup.zip").c_str()), 1);
  {
    zip::CUnzipStore reader((data / "backup.zip").string());
    // rfind with position 0 tests for a prefix: the first entry must start with the folder's own
    // name and a forward slash.
    EXPECT_EQ(reader.CurrentRawName().rfind("Backup02/", 0), 0u) << reader.CurrentRawName();
  }
  // With the folder gone, whatever the comparison below finds must have come out of the archive.
  ASSERT_EQ(remove(W(data / "Backup02").c_str()), 1);
  ASSERT_FALSE(fs::exists(data / "Backup02"));
  ASSERT_EQ(extract(W(data / "backup.zip").c_str(), W(data.Path()).c_str()), 1);
  auto restored = Tree(data / "Backup02");
  // Equal sizes, together with every original name being found below, rule out extra entries as
  // well as lost ones.
  ASSERT_EQ(restored.size(), original.size());
  for (const auto& [name, node] : original) {
    ASSERT_TRUE(restored.count(name)) << name;
    EXPECT_EQ(restored[name].folder, node.folder) << name;
    EXPECT_TRUE(restored[name].bytes == node.bytes) << name;
    EXPECT_EQ(restored[name].time, node.time) << name;
  }
  // Extracting again replaces the files without a question; an archive with backslashes reads.
  WriteFile(data / "Backup02" / "notes.txt", "changed");
  zipops::ZipOptions backslashes;
  backslashes.quiet = true;
  // The bare archive name has to land in data, beside the archived folder, because the extraction
  // below opens it there.
  ASSERT_EQ(zipops::CompressDir2File((data / "Backup02").string(), "win.zip", backslashes), 1);
  // The file now differs from its archived copy, so reading "changed" from the separate restore
  // folder shows that the text came from win.zip.
  WriteFile(data / "Backup02" / "notes.txt", "changed again");
  ASSERT_EQ(extract(W(data / "win.zip").c_str(), W(data / "restore").c_str()), 1);
  EXPECT_EQ(ReadFile(data / "restore" / "Backup02" / "notes.txt"), "changed");
  // backup.zip was made before both edits, so replacing the existing file must bring the original
  // bytes back.
  ASSERT_EQ(extract(W(data / "backup.zip").c_str(), W(data.Path()).c_str()), 1);
  EXPECT_EQ(ReadFile(data / "Backup02" / "notes.txt"), original["notes.txt"].bytes);

  EXPECT_EQ(extract(W(data / "missing.zip").c_str(), W(data.Path()).c_str()), 0);
  // Neither x nor y exists yet, so one call has to make both levels.
  EXPECT_EQ(create(W(data / "x" / "y").c_str()), 1);
  EXPECT_TRUE(fs::is_directory(data / "x" / "y"));
  ::dlclose(handle);
}
