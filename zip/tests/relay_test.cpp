// Ziprelay.so's exports: none changes the current folder, relative paths resolve against the
// folder each one works in, and archive errors come back as a message and 0.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <functional>

#include "plat/reporter.h"
#include "plat/textconv.h"
#include "temp_program_folder.h"
#include "zip_test_util.h"
#include "ziparchive/zip_store.h"

using namespace ziptest;

namespace {

// Returns an empty string when getcwd fails, since the conditional falls back to "".
std::string Cwd() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Loads Ziprelay.so at run time and hands out its exports by name, so a missing library or symbol
// shows up as a null pointer in a test instead of a link error.
class Relay {
 public:
  Relay() {
    // RTLD_NOW resolves the library's undefined functions here, so a missing one leaves handle_
    // null instead of failing in the middle of a later call. RTLD_LOCAL keeps its symbols from
    // serving libraries loaded afterwards.
    handle_ = ::dlopen((TempProgramFolder::BuildProgramFolder() / "Ziprelay.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  // The library stays loaded: unloading the GUI libraries it brings would orphan their
  // start-up allocations.
  bool Loaded() const { return handle_ != nullptr; }
  // The caller must name the export's true signature as Fn, because the cast checks nothing. An
  // unknown name gives null, which must not be called; the last check of this file relies on that
  // null.
  template <typename Fn>
  Fn Get(const char* name) const {
    return reinterpret_cast<Fn>(::dlsym(handle_, name));
  }

 private:
  void* handle_ = nullptr;
};

using Str1 = int (*)(const char*);
using Str2 = int (*)(const char*, const char*);
using Void1 = void (*)(const char*);
using Void0 = void (*)();
using StoreFn = int (*)(zip::CZipStore*, const char*);
using CopyFn = int (*)(const char*, const char*, void (*)(void*), void*, int);

}  // namespace

// Runs the exports one after another from inside a scratch folder. After each call it compares the
// current folder with the one before the table and looks for the call's effect on disk, in the
// store or in the reporter.
TEST(Ziprelay, ExportsKeepTheCurrentFolder) {
  Relay relay;
  ASSERT_TRUE(relay.Loaded()) << ::dlerror();
  ScratchFolder dir;
  MakeSampleTree(dir / "work" / "T");
  WriteFile(dir / "work" / "file.txt", "single");
  WriteFile(dir / "work" / "broken.zip", "not an archive at all, not at all");
  const std::string home = Cwd();
  ASSERT_EQ(::chdir((dir / "work").c_str()), 0);
  auto reporter = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped(reporter);
  // Read back after the chdir instead of reusing dir / "work", because getcwd returns a path with
  // links resolved, which may be spelled differently.
  const std::string cwd = Cwd();
  const std::string work = (dir / "work").string();

  // One row of the table: the call, its expected answer and a check of what it left behind. Rows
  // for void exports return -1 themselves to fill the int.
  struct Step {
    const char* what;
    std::function<int()> call;
    int result;  // -1: not looked at
    std::function<bool()> landed;
  };
  zip::CZipStore store;
  store.Open((dir / "direct.zip").string(), false);
  int steps = 0;
  // Captures nothing, so it converts to the plain function pointer CopyDirectory takes; the
  // counter travels through the void pointer instead.
  auto step = [](void* count) { ++*static_cast<int*>(count); };
  // The order matters, as rows use what earlier ones made: UnCompFile unpacks the file.zip of
  // OnCompressFiles after deleting file.txt, and DeleteDir removes the copy of CopyDirectory.
  // Paths show the folder each export works in: "../T.zip" is found from "out", and "n.zip" lands
  // beside T/notes.txt. T/sub holds two files, so CopyDirectory counts 2 steps and CompressDir
  // raises the store from 1 entry to 3.
  const Step calls[] = {
      {"CompressDir2File", [&] { return relay.Get<Str2>("CompressDir2File")("T", "T.zip"); }, 1,
       [&] { return fs::exists(dir / "work" / "T.zip"); }},
      {"UnCompFile2Path", [&] { return relay.Get<Str2>("UnCompFile2Path")("../T.zip", "out"); }, 1,
       [&] { return fs::exists(dir / "work" / "out" / "T" / "notes.txt"); }},
      {"CompressSingleFile", [&] { return relay.Get<Str2>("CompressSingleFile")("T/notes.txt", "n.zip"); }, 1,
       [&] { return fs::exists(dir / "work" / "T" / "n.zip"); }},
      {"OnCompressFiles", [&] { return relay.Get<Str1>("OnCompressFiles")("file.txt"); }, 1,
       [&] { return fs::exists(dir / "work" / "file.zip"); }},
      {"OnCompressDir", [&] { relay.Get<Void1>("OnCompressDir")("T/sub"); return -1; }, -1,
       [&] { return fs::exists(dir / "work" / "T" / "sub.zip"); }},
      {"UnCompFile", [&] { fs::remove("file.txt"); return relay.Get<Str1>("UnCompFile")("file.zip"); }, 1,
       [&] { return ReadFile(dir / "work" / "file.txt") == "single"; }},
      {"OnUncompFile", [&] { relay.Get<Void1>("OnUncompFile")("broken.zip"); return -1; }, -1,
       [&] { return reporter->Texts().back() == L"解压失败！"; }},
      {"UnCompFile2Path broken", [&] { return relay.Get<Str2>("UnCompFile2Path")("broken.zip", work.c_str()); }, 0,
       [] { return true; }},
      {"CreateMultiDir", [&] { return relay.Get<Str1>("CreateMultiDir")("made/a/b"); }, 1,
       [&] { return fs::is_directory(dir / "work" / "made" / "a" / "b"); }},
      {"CopyDirectory", [&] { return relay.Get<CopyFn>("CopyDirectory")("T/sub", "copy", step, &steps, 1); }, 1,
       [&] { return steps == 2 && fs::exists(dir / "work" / "copy" / "deeper" / "zeros.bin"); }},
      {"DeleteDir", [&] { return relay.Get<Str1>("DeleteDir")("copy"); }, 1,
       [&] { return !fs::exists(dir / "work" / "copy"); }},
      {"CompressFile", [&] { return relay.Get<StoreFn>("CompressFile")(&store, "file.txt"); }, 1,
       [&] { return store.EntryCount() == 1; }},
      {"CompressDir", [&] { return relay.Get<StoreFn>("CompressDir")(&store, "T/sub"); }, 1,
       [&] { return store.EntryCount() == 3; }},
      {"OnCompressFilesDlg", [&] { relay.Get<Void0>("OnCompressFilesDlg")(); return -1; }, -1, [] { return true; }},
      {"OnCompressDirDlg", [&] { relay.Get<Void0>("OnCompressDirDlg")(); return -1; }, -1, [] { return true; }},
      {"OnUncompFileDlg", [&] { relay.Get<Void0>("OnUncompFileDlg")(); return -1; }, -1, [] { return true; }},
  };
  // EXPECT instead of ASSERT lets the remaining rows run after a mismatch, and s.what names the
  // row that failed.
  for (const Step& s : calls) {
    int result = s.call();
    if (s.result >= 0) {
      EXPECT_EQ(result, s.result) << s.what;
    }
    EXPECT_EQ(Cwd(), cwd) << s.what;
    EXPECT_TRUE(s.landed()) << s.what;
  }
  store.Close();
  // The direct entries keep the caller's names, with backslashes.
  zip::CUnzipStore direct((dir / "direct.zip").string());
  EXPECT_EQ(direct.CurrentRawName(), "file.txt");
  // Leaves the scratch folder before dir's destructor removes it, and gives later tests in this
  // process their starting folder back.
  ASSERT_EQ(::chdir(home.c_str()), 0);
}

// Feeds one unreadable and one absent archive to the same export with absolute paths, then checks
// that each call answered 0 and left exactly one message, in call order.
TEST(Ziprelay, ArchiveErrorsAreReportedAndAnswerZero) {
  Relay relay;
  ASSERT_TRUE(relay.Loaded()) << ::dlerror();
  ScratchFolder dir;
  WriteFile(dir / "broken.zip", std::string(100, 'x'));
  auto reporter = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped(reporter);
  EXPECT_EQ(relay.Get<Str2>("UnCompFile2Path")((dir / "broken.zip").c_str(), (dir / "out").c_str()), 0);
  EXPECT_EQ(relay.Get<Str2>("UnCompFile2Path")((dir / "missing.zip").c_str(), (dir / "out").c_str()), 0);
  auto texts = reporter->Texts();
  // Must stop the test on a mismatch, because texts[0] and texts[1] are indexed below.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], L"ZIP archive " + plat::Utf8ToWide((dir / "broken.zip").string()) + L": error 11");
  EXPECT_NE(texts[1].find(L"missing.zip"), std::wstring::npos);
  // Only the library's own entry points are visible.
  EXPECT_EQ(relay.Get<void*>("_ZN3zip9CZipStore5CloseERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"), nullptr);
}
