/*
 * Exercises the platform layer through its public functions: folders, messages, library loading,
 * settings, string tables, text conversion and child processes. Tests that need files work in a
 * TempProgramFolder, which also redirects ProgramFolder while it lives, and messages are caught
 * with a RecordingReporter installed by a ScopedReporter. The process tests run real programs from
 * /bin and use real time limits.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "plat/dynlib.h"
#include "plat/process.h"
#include "plat/profile.h"
#include "plat/progdir.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "plat/textconv.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ProgramFolder, ComesFromTheExecutableUnlessOverridden) {
  EXPECT_EQ(plat::ProgramFolder(), fs::read_symlink("/proc/self/exe").parent_path());
  {
    TempProgramFolder folder;
    EXPECT_EQ(plat::ProgramFolder(), folder.Path());
    EXPECT_EQ(plat::ProgramFile("kelva.mdb"), folder.Path() / "kelva.mdb");
  }
  // The end of the inner scope must have removed the override.
  EXPECT_EQ(plat::ProgramFolder(), plat::ExecutableFolder());
}

// One answer is queued for three messages, so the first gets No and the others fall back to the
// default of their buttons.
TEST(Reporter, RecordsAndAnswersFromQueueThenDefault) {
  auto rec = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scope(rec);
  rec->QueueAnswer(plat::kAnswerNo);
  EXPECT_EQ(plat::ShowMessage(L"Delete?", L"Cards", plat::kYesNo), plat::kAnswerNo);
  // The icon bit is added to show that it does not disturb the default Yes.
  EXPECT_EQ(plat::ShowMessage(L"Again?", L"", plat::kYesNo | plat::kIconQuestion), plat::kAnswerYes);
  EXPECT_EQ(plat::ShowMessage(L"Done"), plat::kAnswerOk);
  auto msgs = rec->Messages();
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0].caption, L"Cards");
  EXPECT_EQ(msgs[1].flags & plat::kIconMask, unsigned(plat::kIconQuestion));
}

TEST(DynamicLibrary, BindsSiblingByAbsolutePathAndReportsMissingOne) {
  TempProgramFolder folder;
  // SIBLING_LIBRARY is a macro that must be defined when this test is compiled. The copy puts the
  // library where a bare name is looked up.
  fs::copy_file(SIBLING_LIBRARY, folder / "Sibling.so");
  auto rec = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scope(rec);

  auto lib = plat::DynamicLibrary::Load(L"Sibling.so");
  ASSERT_TRUE(lib);
  auto fn = lib->Get<int (*)()>("SiblingAnswer");
  ASSERT_TRUE(fn);
  EXPECT_EQ(fn(), 42);
  // A missing export gives null and leaves no message, as the list of texts at the end confirms.
  EXPECT_EQ(lib->Get<int (*)()>("NoSuchExport"), nullptr);

  EXPECT_FALSE(plat::DynamicLibrary::Load(L"Recogate.so"));
  // A path is refused: only bare names from the program folder are bound.
  EXPECT_FALSE(plat::DynamicLibrary::Load(L"../Sibling.so"));
  EXPECT_FALSE(plat::DynamicLibrary::Load(L"Quiet.so", /*report=*/false));
  // The texts are compared exactly, so the wording and spelling of the message cannot change
  // without this test. Quiet.so is absent from the list because reporting was turned off for it.
  EXPECT_EQ(rec->Texts(), (std::vector<std::wstring>{L"Can't found Recogate.so",
                                                     L"Can't found ../Sibling.so"}));
}

TEST(Profile, KeepsIntsAndStringsAcrossReloads) {
  TempProgramFolder folder;
  // The "sub" folder is not created here, so the first write has to make it.
  auto file = folder / "sub" / "profile.ini";
  {
    plat::Profile p(file);
    EXPECT_EQ(p.GetInt(L"COLUMSHOW", L"Name", 7), 7);
    EXPECT_EQ(p.GetString(L"BACKUP", L"Url", L"none"), L"none");
    EXPECT_TRUE(p.WriteInt(L"cardID", L"ID", -12));
    // The value holds an equals sign, a backslash and a newline: the first must not be taken for
    // the separator, and the other two must pass through escaping unchanged.
    EXPECT_TRUE(p.WriteString(L"BACKUP", L"User", L"张三 = a\\b\nline"));
  }
  // A second object reads the file anew, so the values come from disk and not from the first
  // object's memory.
  plat::Profile again(file);
  EXPECT_EQ(again.GetInt(L"cardID", L"ID", 0), -12);
  EXPECT_EQ(again.GetString(L"BACKUP", L"User", L""), L"张三 = a\\b\nline");
  EXPECT_FALSE(again.Has(L"cardID", L"Other"));
  // A non-number falls back to the default rather than to 0.
  again.WriteString(L"X", L"n", L"abc");
  EXPECT_EQ(again.GetInt(L"X", L"n", 5), 5);
}

TEST(StringTables, OverlayWinsOverModuleTables) {
  auto main = std::make_shared<plat::StringTable>();
  // The doubled backslashes put a literal \n and \t into the text for the loader to unescape, and
  // the line end is CRLF to check that the carriage return goes.
  EXPECT_TRUE(main->LoadText("# main\n100\t默认名片夹\n101\tLine\\none\\tTab\r\n"));
  auto exch = std::make_shared<plat::StringTable>();
  // Number 100 is repeated to show that the table added first wins.
  exch->LoadText("100\tignored\n200\t姓名\n");
  auto overlay = std::make_shared<plat::StringTable>();
  overlay->LoadText("200\tName\n");

  auto& t = plat::StringTables::Instance();
  // The tables are shared by the whole process, so the test clears them before and after its own
  // use.
  t.Clear();
  t.AddTable("main", main);
  t.AddTable("qxcarddata", exch);
  EXPECT_EQ(plat::LoadStr(100), L"默认名片夹");
  EXPECT_EQ(plat::LoadStr(101), L"Line\none\tTab");
  EXPECT_EQ(plat::LoadStr(200), L"姓名");
  t.SetOverlay(overlay);
  EXPECT_EQ(plat::LoadStr(200), L"Name");
  EXPECT_EQ(plat::LoadStr(100), L"默认名片夹");
  EXPECT_EQ(plat::LoadStr(999), L"");
  t.Clear();

  plat::StringTable bad;
  EXPECT_FALSE(bad.LoadText("abc\tx\n"));
}

TEST(TextConv, Utf16LeRoundTripsSurrogatePairs) {
  std::wstring text = L"A名\U0001F600\U00020BB7z";
  std::string bytes = plat::WideToUtf16Le(text, true);
  // The seven units are 1 for A, 1 for 名, 2 for each pair and 1 for z, so 2 + 14 = 16 bytes.
  ASSERT_EQ(bytes.size(), 2u + 2 * 7);  // BOM + A, 名, two pairs, z
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  // Offset 6 is past the mark, A and 名, two bytes each. The length is given because the expected
  // bytes contain a zero.
  EXPECT_EQ(bytes.substr(6, 4), std::string("\x3D\xD8\x00\xDE", 4));
  EXPECT_EQ(plat::Utf16LeToWide(bytes), text);
  EXPECT_EQ(plat::Utf16ToWide(plat::WideToUtf16(text)), text);
  // A lone surrogate becomes U+FFFD instead of vanishing or corrupting what follows.
  EXPECT_EQ(plat::Utf16ToWide(u"\xD800x"), L"\xFFFDx");
}

TEST(TextConv, Utf8DecodesAndFlagsBadBytes) {
  EXPECT_EQ(plat::WideToUtf8(L"é名\U0001F600"), "\xC3\xA9\xE5\x90\x8D\xF0\x9F\x98\x80");
  EXPECT_EQ(plat::Utf8ToWide("\xC3\xA9\xE5\x90\x8D\xF0\x9F\x98\x80"), L"é名\U0001F600");
  struct Case { std::string bytes; bool valid; };
  // The invalid cases are a cut sequence, an overlong zero, the surrogate D800 and 0x110000, one
  // past the last code point.
  for (const auto& c : std::vector<Case>{{"abc", true}, {"\xC3", false}, {"\xC0\x80", false},
                                         {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false},
                                         {"\xE5\x90\x8D", true}}) {
    EXPECT_EQ(plat::IsValidUtf8(c.bytes), c.valid) << c.bytes;
  }
  // Each bad byte reads as U+FFFD, stray continuation bytes included.
  struct Decoded { std::string bytes; std::wstring text; };
  // The literals are split because a b right after the escape would be read as another hex digit.
  for (const auto& c : std::vector<Decoded>{{"a\xFF" "b", L"a\xFFFD" L"b"},
                                            {"\x8D\x8Dx", L"\xFFFD\xFFFDx"},
                                            {"\xE5\x90x", L"\xFFFD\xFFFDx"},
                                            {"\xE5\x90\x8D\x8D", L"名\xFFFD"},
                                            {"", L""}}) {
    EXPECT_EQ(plat::Utf8ToWide(c.bytes), c.text) << c.bytes;
  }
}

TEST(TextConv, CodePagesThroughIconv) {
  auto gb = plat::WideToCodePage(L"名片A", "GB2312");
  ASSERT_TRUE(gb);
  // The split keeps the letter A from being read as part of the hex escape.
  EXPECT_EQ(*gb, "\xC3\xFB\xC6\xAC" "A");
  EXPECT_EQ(plat::CodePageToWide(*gb, "GB2312").value(), L"名片A");
  // CP850 has é as byte 82 but no euro sign, so the latter becomes the default fallback, a
  // question mark.
  EXPECT_EQ(plat::WideToCodePage(L"café€", "CP850").value(), "caf\x82?");
  EXPECT_EQ(plat::WideToCodePage(L"x", "NO-SUCH-CODEPAGE"), std::nullopt);
  // A lead byte without its second byte is a truncated sequence and gives one replacement
  // character.
  EXPECT_EQ(plat::CodePageToWide("\xC3", "GB2312").value(), L"\xFFFD");
}

TEST(TextConv, FormatGrowsPastItsFirstBuffer) {
  std::wstring longName(1000, L'x');
  EXPECT_EQ(plat::FormatW(L"Can't found %ls", L"Snapdesk.so"), L"Can't found Snapdesk.so");
  // The result has 1002 characters, too many for the first buffer of 256 but not for the second of
  // 1024.
  EXPECT_EQ(plat::FormatW(L"%ls|%d", longName.c_str(), 7), longName + L"|7");
}

TEST(Process, RunsWaitsAndEndsAChildAtItsLimit) {
  auto r = plat::RunAndWait("/bin/sh", {"-c", "exit 3"}, 5s);
  EXPECT_EQ(r.outcome, plat::RunOutcome::kExited);
  EXPECT_EQ(r.exitCode, 3);

  auto start = std::chrono::steady_clock::now();
  r = plat::RunAndWait("/bin/sleep", {"30"}, 200ms);
  EXPECT_EQ(r.outcome, plat::RunOutcome::kKilledAtLimit);
  // The bound is loose enough for a slow machine, yet well below the 30 seconds the child would
  // sleep if it were not killed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

  plat::ChildProcess child;
  ASSERT_TRUE(child.Start("/bin/sleep", {"30"}));
  // The pid is noted before Kill, for the check after it.
  pid_t pid = child.Pid();
  EXPECT_FALSE(child.Wait(50ms));
  child.Kill();
  // Signal 0 only asks whether the process exists. A killed child that nobody waited for would
  // still be found, so the failure shows it was reaped.
  EXPECT_NE(::kill(pid, 0), 0);  // reaped: the pid no longer names our child

  // A bare name is not started, even though sleep would be found on the usual search path.
  EXPECT_EQ(plat::RunAndWait("sleep", {"1"}, 1s).outcome, plat::RunOutcome::kNotStarted);
  EXPECT_EQ(plat::RunAndWait("/no/such/program", {}, 1s).outcome, plat::RunOutcome::kNotStarted);

  // Arguments travel as they are, never through a shell.
  TempProgramFolder folder;
  // The argument after the script becomes $0, so the text under test is $1. A shell parsing it
  // again would split it at the semicolon and run x. The relative out.txt lands in the folder
  // given as working directory.
  r = plat::RunAndWait("/bin/sh", {"-c", "printf %s \"$1\" > out.txt", "sh", "a b;$(x)"}, 5s,
                       folder.Path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(folder.ReadFile("out.txt"), "a b;$(x)");
}
