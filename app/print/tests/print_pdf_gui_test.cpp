// The printout rendered to PDF as a 600-dpi A4 printer gets it, read back with pdfinfo and
// pdftotext; and the print and preview commands' refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/prntbase.h>

#include "carddb/card_host.h"
#include "carddb/global_card_db.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "print/printout.h"
#include "temp_program_folder.h"

namespace {

// main() starts no event loop, so events are handled only when something pumps them. Ten rounds
// with a 10 ms sleep each give at least 100 ms for painting, idle work and delayed window deletion
// to happen.
void Settle() {
  for (int i = 0; i < 10; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Saves the window's client area as <CARD_SCREENSHOT_DIR>/<name>.png when the variable is set.
void Screenshot(wxWindow* window, const char* name) {
  const char* dir = std::getenv("CARD_SCREENSHOT_DIR");
  if (!dir) return;
  window->Raise();
  window->Update();
  Settle();
  const wxSize size = window->GetClientSize();
  wxBitmap shot(size);
  wxMemoryDC mem(shot);
  wxWindowDC own(window);
  mem.Blit(0, 0, size.x, size.y, &own, 0, 0);
  mem.SelectObject(wxNullBitmap);
  shot.SaveFile(wxString(dir) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

// A4 in PDF points of 1/72 inch, rounded: 210 mm / 25.4 * 72 = 595.3, and 297 mm gives 841.9.
constexpr double kA4Width = 595.0;
constexpr double kA4Height = 842.0;

// Collects the command's standard output until its end. The exit status is dropped and a pipe that
// can't be opened gives an empty string, so a failed tool shows up as missing text in the caller's
// checks.
std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// Gives -1 when pdfinfo prints no page count, which equals none of the expected counts. The output
// is kept in a named string because the match results point into it.
int PdfPages(const std::string& pdf) {
  std::smatch m;
  const std::string info = Run("pdfinfo '" + pdf + "'");
  return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

// The text of one page (1-based), in reading order.
std::string PdfText(const std::string& pdf, int page) {
  return Run("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
             pdf + "' -");
}

// The number runs through each field, so a text found in the PDF can be traced to its card. No job
// title is added: the address book test relies on that when it expects no title label.
CCardRecord NumberedCard(int i, bool withPhone = true) {
  CCardRecord card;
  auto add = [&card](int category, const std::wstring& text) {
    CFieldEntry e;
    e.Contents = text;
    card.Entries[static_cast<size_t>(category)].push_back(e);
  };
  const std::wstring n = std::to_wstring(i);
  add(kCatName, L"王小" + n);
  add(kCatCompany, L"星河贸易" + n);
  if (withPhone) add(kCatTelephone, L"010-8888" + n);
  add(kCatAddress, L"北京市朝阳区建国路" + n + L"号");
  add(kCatPostCode, L"1000" + n);
  return card;
}

// Numbers start at 1 and only the odd cards get a telephone, so 40 cards hold 20 telephones.
std::vector<CCardRecord> Cards(int count) {
  std::vector<CCardRecord> cards;
  for (int i = 1; i <= count; ++i) cards.push_back(NumberedCard(i, i % 2 == 1));
  return cards;
}

class PrintPdfTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::OpenAppProfile(folder_ / "profile.ini"); }
  // Writes a new file at each call, out1.pdf, out2.pdf and so on, so a test can render several
  // times. With from and to left at 0 the tests expect all pages. A failed rendering is recorded
  // but doesn't stop here, since the ASSERT macros can't be used in a function that returns a
  // value.
  std::string Render(CQXCardPrint& print, int from = 0, int to = 0) {
    const std::string pdf = (folder_ / ("out" + std::to_string(++renders_) + ".pdf")).string();
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CCardPrintout printout(print, "cards");
    EXPECT_TRUE(RenderPrintoutToPdf(printout, pdf, kA4Width, kA4Height, 600, from, to));
    // For people to look at.
    if (const char* dir = std::getenv("CARD_SCREENSHOT_DIR"))
      std::filesystem::copy_file(pdf, std::filesystem::path(dir) / ("print-" + name + std::to_string(renders_) + ".pdf"),
                                 std::filesystem::copy_options::overwrite_existing);
    return pdf;
  }
  TempProgramFolder folder_;
  int renders_ = 0;
};

TEST_F(PrintPdfTest, AddressBookPagesHeaderFooterAndFields) {
  CQXCardPrint print;
  print.style = CQXCardPrint::kAddressBook;
  print.LoadAddressBookStyle(AddressBookStyle::Defaults());
  print.SetCards(Cards(40));
  const std::string pdf = Render(print);
  const int pages = PdfPages(pdf);
  ASSERT_GE(pages, 2);
  EXPECT_EQ(pages, print.PageCount());
  std::string all;
  for (int p = 1; p <= pages; ++p) {
    const std::string text = PdfText(pdf, p);
    SCOPED_TRACE(text);
    EXPECT_NE(text.find("个人名片通讯薄"), std::string::npos);
    EXPECT_NE(text.find("第" + std::to_string(p) + "页 总" + std::to_string(pages) + "页"), std::string::npos);
    all += text;
  }
  // Every card once; labels with the full-width colon; fields in the print page's order.
  for (int i = 1; i <= 40; ++i) {
    const std::string nameOnly = "王小" + std::to_string(i);
    EXPECT_NE(all.find(nameOnly), std::string::npos) << i;
  }
  const std::string first = PdfText(pdf, 1);
  const size_t name = first.find("姓名：");
  const size_t company = first.find("公司：");
  const size_t phone = first.find("电话：");
  const size_t address = first.find("通讯地址：");
  const size_t zip = first.find("邮编：");
  EXPECT_TRUE(name < company && company < phone && phone < address && address < zip) << first;
  EXPECT_EQ(first.find("职务："), std::string::npos) << "no card has a title";
  // The cards without a telephone print no telephone label: fewer than the cards on the page.
  size_t phones = 0, names = 0;
  // The search restarts one byte after each hit, so a label is counted once. Of the 40 cards the
  // 20 odd ones have a telephone.
  for (size_t at = 0; (at = all.find("电话：", at)) != std::string::npos; ++at) ++phones;
  for (size_t at = 0; (at = all.find("姓名：", at)) != std::string::npos; ++at) ++names;
  EXPECT_EQ(names, 40u);
  EXPECT_EQ(phones, 20u);
}

TEST_F(PrintPdfTest, EnvelopePagesAndAPageAlone) {
  // The sender's data must be in the profile before LoadEnvelopeStyle is given it below.
  plat::AppProfile().WriteString(L"PrintStyle", L"SelfAddress", L"上海市浦东新区世纪大道100号");
  plat::AppProfile().WriteString(L"PrintStyle", L"SelfZip", L"200120");
  CQXCardPrint print;
  print.style = CQXCardPrint::kEnvelope;
  print.LoadEnvelopeStyle(plat::AppProfile());
  // A page takes 12 cards, so these counts sit at its edges: 13 needs a second page, 24 just fills
  // two and 25 puts one card on a third.
  for (auto [cards, pages] : {std::pair{13, 2}, std::pair{24, 2}, std::pair{25, 3}}) {
    SCOPED_TRACE(cards);
    print.SetCards(Cards(cards));
    const std::string pdf = Render(print);
    EXPECT_EQ(PdfPages(pdf), pages);
    if (cards == 25) {
      const std::string last = PdfText(pdf, 3);
      EXPECT_NE(last.find("王小25"), std::string::npos) << last;
      EXPECT_EQ(last.find("王小24"), std::string::npos) << last;
      EXPECT_NE(last.find("200120"), std::string::npos) << "the sender's post code";
      EXPECT_NE(last.find("上海市浦东新区"), std::string::npos) << "the sender's address";
    }
  }
  // Page 3 alone of 40 cards holds cards 25 to 36.
  print.SetCards(Cards(40));
  // The range picks the third page of the layout, whose first card is (3 - 1) * 12 + 1 = 25, but
  // in the new file it is page 1.
  const std::string pdf = Render(print, 3, 3);
  EXPECT_EQ(PdfPages(pdf), 1);
  const std::string text = PdfText(pdf, 1);
  for (int i = 20; i <= 40; ++i) {
    const bool expected = i >= 25 && i <= 36;
    EXPECT_EQ(std::regex_search(text, std::regex("王小" + std::to_string(i) + "(?![0-9])")), expected) << i;
  }
}

// One CQXCardPrint goes through the refusals and then both previews, against a database copied
// into the test's folder. The host, the open database and the printer check outlive the test
// object, which is why the end of the test puts them back.
TEST_F(PrintPdfTest, CommandsRefuseWithoutPrinterOrCards) {
  folder_.CopyFromBuild("kelva.mdb");
  CGlobalCardDb::dataFolder = folder_.Path().wstring();
  SetCardDbHost(CardDbHost{folder_.Path().wstring(), &plat::AppProfile(), nullptr});
  ASSERT_EQ(CGlobalCardDb::OpenDatabase((folder_ / "kelva.mdb").wstring()), 1);
  CCardRecord card = NumberedCard(1);
  card.FolderIds = {1};
  ASSERT_EQ(CGlobalCardDb::InsertCard(card), 1);
  auto reporter = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped(reporter);
  CQXCardPrint print;
  const AddressBookStyle style = AddressBookStyle::Defaults();
  const std::vector<uint32_t> ids{static_cast<uint32_t>(card.CardID)};

  // Printing to a file doesn't count: without a default printer both commands refuse.
  SetDefaultPrinterCheck([] { return false; });
  EXPECT_FALSE(RunCardPrintCommand(print, style, ids, false, nullptr));
  EXPECT_FALSE(RunCardPrintCommand(print, style, ids, true, nullptr));
  EXPECT_EQ(reporter->Texts(), (std::vector<std::wstring>(2, L"系统没有默认的打印机,请在'控制面板'中添加")));
  reporter->Clear();

  SetDefaultPrinterCheck([] { return true; });
  // An id without a card, 999, is refused just like an empty selection, so the message is expected
  // twice.
  EXPECT_FALSE(RunCardPrintCommand(print, style, {}, true, nullptr));
  EXPECT_FALSE(RunCardPrintCommand(print, style, {999}, true, nullptr));
  EXPECT_EQ(reporter->Texts(), (std::vector<std::wstring>(2, L"请先选择要打印的名片")));
  reporter->Clear();

  // A preview of the stored card; the profile's style decides the layout.
  for (int envelope : {1, 0}) {
    // 1 selects the envelope and 0 the address book. The print object is the same in both rounds,
    // so the second also shows that the earlier style is replaced.
    plat::AppProfile().WriteInt(L"APPLATION", L"PrintStyle", envelope);
    ASSERT_TRUE(RunCardPrintCommand(print, style, ids, true, nullptr));
    Settle();
    EXPECT_EQ(print.style, envelope ? CQXCardPrint::kEnvelope : CQXCardPrint::kAddressBook);
    EXPECT_EQ(print.directPrint, 0);
    EXPECT_EQ(print.PageCount(), 1);
    wxPreviewFrame* preview = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* frame = dynamic_cast<wxPreviewFrame*>(w)) preview = frame;
    ASSERT_NE(preview, nullptr);
    Screenshot(preview, envelope ? "print-preview-envelope" : "print-preview-address-book");
    preview->Close(true);  // as the user closes it: the frame gives back what it disabled
    // A closed frame is deleted later, from the event handling; without this the next round could
    // find the old one.
    Settle();
  }
  EXPECT_TRUE(reporter->Texts().empty());
  SetDefaultPrinterCheck(nullptr);
  CGlobalCardDb::CloseDatabase();
  SetCardDbHost(CardDbHost());
}

}  // namespace

// The tests bring their own main because the toolkit must be running before a window or bitmap is
// made. Google Test goes first and removes its own flags from the arguments.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  wxInitAllImageHandlers();
  const int rc = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}
