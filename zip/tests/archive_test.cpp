// The archive classes: what the writer refuses, what an archive without entries is, and how the
// reader answers archives whose headers or data lie.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "zip_test_util.h"
#include "ziparchive/zip_store.h"

using namespace ziptest;
using zip::CUnzipStore;
using zip::CZipException;
using zip::CZipStore;

namespace {

// Goes from the highest byte down; the cast to uint8_t keeps bytes from 0x80 up from being
// sign-extended into the result.
uint32_t Get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}
// Overwrites in place without growing the string, so at + 4 must not exceed its size.
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
void Put16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}

// Reads every entry to its end; the cause of the first archive error, 0 when there is none.
int ReadAll(const fs::path& archive, std::string* content = nullptr) {
  // Bytes read before an error stay in content, which lets a test check how much a damaged entry
  // gave out. An archive without entries skips the loop and returns 0.
  try {
    CUnzipStore reader(archive.string());
    for (bool more = reader.HasCurrentFile(); more; more = reader.GoToNextFile()) {
      reader.OpenCurrentFile();
      char buffer[1000];
      int n;
      while ((n = reader.ReadCurrentFile(buffer, sizeof buffer)) > 0) {
        if (content) content->append(buffer, static_cast<size_t>(n));
      }
      reader.CloseCurrentFile();
    }
    return 0;
  } catch (const CZipException& e) {
    return e.Cause();
  }
}

// Returns 0 when nothing was thrown; an exception of another type passes through and fails the
// test.
int CauseOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const CZipException& e) {
    return e.Cause();
  }
  return 0;
}

}  // namespace

TEST(ZipStore, RefusesWhatTheFormatCannotDescribe) {
  ScratchFolder dir;
  const std::string path = (dir / "a.zip").string();
  CZipStore store;
  store.Open(path, false);
  zip::ZipFileInfo info;
  // Level -1 is acceptable, so only the last argument, method 0, can cause the refusal.
  EXPECT_EQ(CauseOf([&] { store.OpenNewFile("a", &info, -1, {}, nullptr, 0, nullptr, 0, 0); }),
            zip::kCauseParameter) << "stored method";
  EXPECT_EQ(CauseOf([&] { store.OpenNewFile("a", &info, 0); }), zip::kCauseParameter)
      << "level 0";
  EXPECT_EQ(CauseOf([&] { store.WriteInFile("x", 1); }), zip::kCauseParameter)
      << "no entry open";
  // 70000 does not fit the 16-bit name length field.
  EXPECT_EQ(CauseOf([&] { store.OpenNewFile(std::string(70000, 'n'), &info, -1); }),
            zip::kCauseParameter) << "name longer than 65535";

  // The refusals above must not have spoiled the store, since the same one now takes entries 0 to
  // 65534. They stay empty and use level 1 to keep this quick.
  for (uint32_t i = 0; i < CZipStore::kMaxEntries; ++i) {
    store.OpenNewFile("e" + std::to_string(i), &info, 1);
    store.CloseFile();
  }
  // Starts with cause 0, so the check below fails if nothing is thrown.
  CZipException refused(0, "", false);
  try {
    store.OpenNewFile("one too many", &info, 1);
  } catch (const CZipException& e) {
    refused = e;
  }
  EXPECT_EQ(refused.Cause(), zip::kCauseParameter);
  EXPECT_TRUE(refused.Writing());
  EXPECT_EQ(refused.Path(), path);
  store.Close();
  // The 65535 entries it took still make a whole archive.
  CUnzipStore reader(path);
  EXPECT_EQ(reader.EntryCount(), CZipStore::kMaxEntries);
}

TEST(ZipStore, RefusesAnEntryStartingBeyondFourGiB) {
  ScratchFolder dir;
  const fs::path path = dir / "big.zip";
  {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // The appended entry would start at exactly 4 GiB, the first offset that a 32-bit field cannot
    // hold.
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 32), 0);  // sparse: no blocks are written
    ::close(fd);
  }
  CZipStore store;
  store.Open(path.string(), true);
  zip::ZipFileInfo info;
  EXPECT_EQ(CauseOf([&] { store.OpenNewFile("late", &info, -1); }), zip::kCauseParameter);
}

TEST(UnzipStore, ArchiveWithoutEntriesOpensEmptyAlsoBehindOtherData) {
  ScratchFolder dir;
  {
    CZipStore store;
    store.Open((dir / "empty.zip").string(), false);
    // Gives 40 bytes: the 22-byte end record and an 18-character comment, with no local or central
    // header.
    store.Close("an archive comment");
  }
  // The 17 bytes in front shift the archive, while the end record still states directory offset 0.
  // The reader has to cope with that difference.
  WriteFile(dir / "stub.zip", "#!/bin/sh\nexit 0\n" + ReadFile(dir / "empty.zip"));
  for (const char* name : {"empty.zip", "stub.zip"}) {
    CUnzipStore reader((dir / name).string());
    EXPECT_EQ(reader.EntryCount(), 0u) << name;
    EXPECT_FALSE(reader.HasCurrentFile()) << name;
    EXPECT_FALSE(reader.GoToNextFile()) << name;
    EXPECT_EQ(CauseOf([&] { reader.OpenCurrentFile(); }), zip::kCauseParameter) << name;
  }
  int rc = 0;
  std::string out = Python(
      "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
      "print(len(z.infolist()), z.testzip(), z.comment.decode())\n",
      {(dir / "empty.zip").string()}, dir.Path(), &rc);
  EXPECT_EQ(rc, 0);
  // No entries, no damaged member reported by testzip, and the comment intact.
  EXPECT_EQ(out, "0 None an archive comment\n");
}

// One entry "a.txt" of 20000 compressible bytes, and where its fields lie.
struct OneEntry {
  std::string bytes;
  size_t central = 0;  // offset of the central header
  size_t end = 0;      // offset of the end record
  static constexpr size_t kLocal = 0;
};

// Close also finishes the open entry, so no separate CloseFile is needed before the bytes are read
// back.
OneEntry MakeOneEntry(const fs::path& file, const std::string& content) {
  CZipStore store;
  store.Open(file.string(), false);
  zip::ZipFileInfo info;
  store.OpenNewFile("a.txt", &info, -1);
  store.WriteInFile(content.data(), static_cast<unsigned>(content.size()));
  store.Close();
  OneEntry e;
  e.bytes = ReadFile(file);
  // The archive has no comment, so the end record is exactly the last 22 bytes. Its field at 16 is
  // the directory's offset, which is also the only entry's central header.
  e.end = e.bytes.size() - 22;
  e.central = Get32(e.bytes, e.end + 16);
  return e;
}

TEST(UnzipStore, LyingHeadersAndDamagedDataRaiseTheirCause) {
  std::string content;
  for (int i = 0; i < 2000; ++i) content += "card " + std::to_string(i) + "\n";
  struct Case {
    // A cause of 0 expects a clean read, and -1 accepts any error.
    const char* what;
    std::function<void(OneEntry&)> damage;
    int cause;
  };
  // Changes the local and central copies alike, so that a mere mismatch between them is not what
  // gets reported. The offsets differ: the size, for instance, is at 22 locally and at 24
  // centrally.
  auto both32 = [](OneEntry& e, size_t localField, size_t centralField, uint32_t value) {
    Put32(e.bytes, OneEntry::kLocal + localField, value);
    Put32(e.bytes, e.central + centralField, value);
  };
  // The sizes and CRC are altered in both headers, while the offset, name length and end record
  // fields exist, or are changed, in one place. The flipped byte lies 100 bytes into the
  // compressed data, after the 30-byte header and the 5-byte name.
  const Case cases[] = {
      {"intact", [](OneEntry&) {}, 0},
      {"larger size declared",
       [&](OneEntry& e) { both32(e, 22, 24, Get32(e.bytes, e.central + 24) + 1000); },
       zip::kCauseFormat},
      {"small size declared, more data (a bomb)", [&](OneEntry& e) { both32(e, 22, 24, 10); },
       zip::kCauseData},
      {"wrong CRC-32", [&](OneEntry& e) { both32(e, 14, 16, 0x12345678); }, zip::kCauseCrc},
      {"compressed size beyond the file",
       [&](OneEntry& e) { both32(e, 18, 20, 0x7FFFFFFF); }, zip::kCauseFormat},
      {"compressed size cut short", [&](OneEntry& e) { both32(e, 18, 20, 40); },
       zip::kCauseBuffer},
      {"local header offset beyond the file",
       [](OneEntry& e) { Put32(e.bytes, e.central + 42, 0x00FFFFFF); }, zip::kCauseFormat},
      {"name length beyond the directory",
       [](OneEntry& e) { Put16(e.bytes, e.central + 28, 0xFFFF); }, zip::kCauseFormat},
      {"directory offset beyond the end record",
       [](OneEntry& e) { Put32(e.bytes, e.end + 16, 0x00FFFFFF); }, zip::kCauseFormat},
      {"more entries than the directory holds",
       [](OneEntry& e) { Put16(e.bytes, e.end + 8, 9); Put16(e.bytes, e.end + 10, 9); },
       zip::kCauseFormat},
      {"encrypted", [](OneEntry& e) { Put16(e.bytes, 6, 1); Put16(e.bytes, e.central + 8, 1); },
       zip::kCauseFormat},
      {"unknown method", [](OneEntry& e) { Put16(e.bytes, 8, 12); Put16(e.bytes, e.central + 10, 12); },
       zip::kCauseFormat},
      {"no end record", [](OneEntry& e) { e.bytes[e.end] = 'X'; }, zip::kCauseFormat},
      {"flipped data byte", [](OneEntry& e) { e.bytes[30 + 5 + 100] ^= 0x55; }, -1},
  };
  ScratchFolder dir;
  for (const Case& c : cases) {
    // Built afresh for each case, because the damage is applied to the bytes in e.
    OneEntry e = MakeOneEntry(dir / "good.zip", content);
    c.damage(e);
    WriteFile(dir / "bad.zip", e.bytes);
    std::string read;
    int cause = ReadAll(dir / "bad.zip", &read);
    // A flipped byte may break the deflate stream or merely change the output, so the kind of
    // error is not fixed.
    if (c.cause < 0) {
      EXPECT_NE(cause, 0) << c.what;
    } else {
      EXPECT_EQ(cause, c.cause) << c.what;
    }
    // Holds for the failing cases too: a wrong size must not make the reader hand out more bytes
    // than were packed.
    EXPECT_LE(read.size(), content.size()) << c.what;
    if (c.cause == 0) {
      EXPECT_EQ(read, content);
    }
  }
}

TEST(ZipDates, DosValuesClampToTheFormat) {
  struct Case {
    zip::ZipDateTime in;
    uint32_t dos;
  };
  // The high half is (year - 1980) << 9 | month << 5 | day, so 1980-01-01 gives 32 + 1 = 33. The
  // low half is hour << 11 | minute << 5 | second / 2, so 59 seconds become 29. The year has 7
  // bits, which end at 2107; 2200 therefore becomes the last moment of 2107.
  const Case cases[] = {
      {{1980, 1, 1, 0, 0, 0}, (33u << 16) | 0},
      {{1975, 6, 15, 12, 30, 10}, (33u << 16) | 0},  // before 1980: 1980-01-01 00:00:00
      {{2024, 2, 29, 23, 59, 59}, ((44u << 9 | 2u << 5 | 29u) << 16) | (23u << 11 | 59u << 5 | 29u)},
      {{2200, 1, 1, 0, 0, 0}, ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zip::DosDateTime(c.in), c.dos) << c.in.year;
  }
  zip::ZipDateTime dt;
  EXPECT_FALSE(zip::FromDosDateTime(0, &dt));            // month 0
  EXPECT_FALSE(zip::FromDosDateTime((33u << 16) | (24u << 11), &dt));  // hour 24
  ASSERT_TRUE(zip::FromDosDateTime(cases[2].dos, &dt));
  // 59 was stored as 29 two-second steps, which read back as 58.
  EXPECT_EQ(dt.second, 58);
}
