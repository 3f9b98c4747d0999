// The SOAP envelope writer and answer reader, and the reader of the upload ticket, over fixed
// texts; then a seeded mutation run over recorded answers through the same readers.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "backup/soap.h"
#include "backup/upload.h"
#include "common/xml_document.h"
#include "plat/textconv.h"

using backup::ParseAnswer;
using backup::SoapParam;
using backup::SoapStatus;

namespace {

// The SOAP 1.1 envelope namespace. An Envelope outside it is expected to be refused, as the
// unqualified case below shows.
constexpr char kEnv[] = "http://schemas.xmlsoap.org/soap/envelope/";

// Wraps a body in an envelope whose prefix can be chosen. Bodies that contain soapenv:Fault need
// the default prefix, because that is the declaration which binds theirs.
std::string Answer(const std::string& bodyContent, const std::string& prefix = "soapenv") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + prefix + ":Envelope xmlns:" + prefix +
         "=\"" + kEnv + "\"><" + prefix + ":Body>" + bodyContent + "</" + prefix + ":Body></" +
         prefix + ":Envelope>";
}

TEST(SoapEnvelope, CarriesOperationInItsNamespaceWithParametersInOrder) {
  // FF D8 00 encodes to "/9gA" and the single byte 'a' left over to "YQ==", so the bytes cover a
  // zero byte and padding at once.
  const uint8_t bytes[] = {0xFF, 0xD8, 0x00, 'a'};
  const std::string xml = backup::BuildEnvelope(
      "http://localhost/DataAccept", "SaveData",
      {SoapParam::Bytes("fContext", bytes, 4), SoapParam::Str("datainfo", L"h<1>&\"x\""),
       SoapParam::Str("pap", L"名片"), SoapParam::Int("n", -7)});
  EXPECT_NE(xml.find("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\""),
            std::string::npos);
  // One search spans everything from the opening Body to the closing one, so it also fails when
  // parameters change order or something slips in between them.
  EXPECT_NE(xml.find("<soap:Body><SaveData xmlns=\"http://localhost/DataAccept\">"
                     "<fContext>/9gAYQ==</fContext><datainfo>h&lt;1&gt;&amp;&quot;x&quot;"
                     "</datainfo><pap>" +
                         plat::WideToUtf8(L"名片") + "</pap><n>-7</n></SaveData></soap:Body>"),
            std::string::npos)
      << xml;
  // An operation without parameters has an empty element.
  EXPECT_NE(backup::BuildEnvelope("ns", "GetUserInfo", {}).find("<GetUserInfo xmlns=\"ns\"></GetUserInfo>"),
            std::string::npos);
}

TEST(SoapEnvelope, Base64OfEveryTailLength) {
  const uint8_t data[] = {'M', 'a', 'n', 'y', 0xFB, 0xFF};
  // The sizes leave 0, 1 and 2 bytes after the last full group of three, which gives no padding,
  // two signs and one sign. The last case also reaches '/', the final character of the alphabet.
  struct Case {
    size_t size;
    const char* text;
  } cases[] = {{0, ""}, {1, "TQ=="}, {2, "TWE="}, {3, "TWFu"}, {4, "TWFueQ=="}, {6, "TWFuefv/"}};
  for (const auto& c : cases) EXPECT_EQ(backup::Base64Encode(data, c.size), c.text) << c.size;
}

TEST(SoapAnswer, ReadsOutWhateverThePrefixesAndQualification) {
  // An empty out element and a missing one both count as kOk with an empty text, while a response
  // named for another operation is a bad answer. In the DOCTYPE case substr(38) strips the 38
  // characters of Answer's own XML declaration, as the text already begins with one. The case cut
  // to 120 characters ends inside the Body start tag, since the envelope tag before it ends at
  // 114.
  struct Case {
    std::string body;
    SoapStatus status;
    std::wstring out;
  } cases[] = {
      {Answer("<ns1:LoginResponse xmlns:ns1=\"urn:x\"><ns1:out>K&amp;1</ns1:out>"
              "</ns1:LoginResponse>"),
       SoapStatus::kOk, L"K&1"},
      {Answer("<LoginResponse xmlns=\"urn:x\"><out xmlns=\"\">名片</out></LoginResponse>", "e"),
       SoapStatus::kOk, L"名片"},
      {Answer("<a:LoginResponse xmlns:a=\"urn:x\"><other>1</other><out><![CDATA[<x/>]]></out>"
              "</a:LoginResponse>"),
       SoapStatus::kOk, L"<x/>"},
      {Answer("<LoginResponse><out/></LoginResponse>"), SoapStatus::kOk, L""},
      {Answer("<LoginResponse/>"), SoapStatus::kOk, L""},
      {Answer("<soapenv:Fault><faultcode>soapenv:Server</faultcode></soapenv:Fault>"),
       SoapStatus::kFault, L"-"},
      {Answer("<LogoutResponse><out>1</out></LogoutResponse>"), SoapStatus::kBadAnswer, L"-"},
      {Answer(""), SoapStatus::kBadAnswer, L"-"},
      {"<Envelope><Body><LoginResponse><out>1</out></LoginResponse></Body></Envelope>",
       SoapStatus::kBadAnswer, L"-"},
      {"<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY x \"boom\">]>" +
           Answer("<LoginResponse><out>&x;</out></LoginResponse>").substr(38),
       SoapStatus::kBadAnswer, L"-"},
      {Answer("<LoginResponse><out>cut").substr(0, 120), SoapStatus::kBadAnswer, L"-"},
      {"", SoapStatus::kBadAnswer, L"-"},
  };
  for (const auto& c : cases) {
    // The "-" set beforehand shows that ParseAnswer leaves out untouched unless it returns kOk; an
    // answer without a value would clear it instead.
    std::wstring out = L"-";
    EXPECT_EQ(ParseAnswer(c.body, "Login", out), c.status) << c.body;
    EXPECT_EQ(out, c.out) << c.body;
  }
}

TEST(SoapAnswer, IntTexts) {
  // Blanks around the number are accepted, but anything left over, as in "12x", refuses the whole
  // text. One past the largest int is refused rather than wrapped. The smallest int is written as
  // -2147483647 - 1 because the literal 2147483648 does not fit an int.
  struct Case {
    const wchar_t* text;
    bool ok;
    int value;
  } cases[] = {{L"42", true, 42},    {L" -3 ", true, -3},   {L"", false, 0},
               {L"x", false, 0},     {L"12x", false, 0},    {L"2147483647", true, 2147483647},
               {L"2147483648", false, 0}, {L"-2147483648", true, -2147483647 - 1}, {L"+", false, 0}};
  for (const auto& c : cases) {
    int v = 0;
    EXPECT_EQ(backup::ParseIntText(c.text, v), c.ok) << c.text;
    // The value is compared only on success, so the test sets no rule for what a refused text
    // leaves in v.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(UploadTicket, NeedsAllFiveElementsAndCutsWsdl) {
  // The elements must be present and in the order error, pap, uid, sn: swapping uid and pap is
  // enough to fail. An empty error element is accepted. The ?WSDL ending is cut in any mix of
  // cases, and an address without it stays as it is.
  struct Case {
    const wchar_t* text;
    bool ok;
    const wchar_t* sn;
  } cases[] = {
      {L"<upinfo><error/><pap>P</pap><uid>7</uid><sn>http://h/S?WSDL</sn></upinfo>", true,
       L"http://h/S"},
      {L"<upinfo><error>0</error><pap>P</pap><uid>7</uid><sn>http://h/S?wsdl</sn></upinfo>", true,
       L"http://h/S"},
      {L"<upinfo><error/><pap>P</pap><uid>7</uid><sn>http://h/S?WsDl</sn></upinfo>", true,
       L"http://h/S"},
      {L"<upinfo><error/><pap>P</pap><uid>7</uid><sn>http://h/S</sn></upinfo>", true,
       L"http://h/S"},
      {L"<upinfo><pap>P</pap><uid>7</uid><sn>http://h/S</sn></upinfo>", false, L""},
      {L"<upinfo><error/><uid>7</uid><pap>P</pap><sn>http://h/S</sn></upinfo>", false, L""},
      {L"<upinfo><error/><pap>P</pap><uid>7</uid></upinfo>", false, L""},
      {L"<other/>", false, L""},
      {L"", false, L""},
  };
  for (const auto& c : cases) {
    backup::UploadTicket t;
    EXPECT_EQ(backup::ParseUploadInfo(c.text, t), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(t.sn, c.sn);
      EXPECT_EQ(t.pap, L"P");
      EXPECT_EQ(backup::UserNumber(t.uid), 7);
    }
  }
  // A uid that is not entirely a number counts as 0, so "7x" does not pass for user 7.
  EXPECT_EQ(backup::UserNumber(L"x"), 0);
  EXPECT_EQ(backup::UserNumber(L"7x"), 0);
}

TEST(CardImages, NamesFromTheDatabaseAreBareNames) {
  // Only the part after the last separator is kept, and a backslash counts as a separator too, so
  // no name can lead out of the image folder. Names that leave nothing usable, such as ".." or
  // "x/", give an empty path.
  struct Case {
    const wchar_t* name;
    const char* file;  // empty: no path
  } cases[] = {{L"a.jpg", "a.jpg"},           {L"../../etc/passwd", "passwd"},
               {L"sub\\b.jpg", "b.jpg"},      {L"/abs/c.jpg", "c.jpg"},
               {L"..", ""},                   {L"x/", ""}};
  for (const auto& c : cases) {
    const auto path = backup::CardImagePath(L"/data/Image", c.name);
    if (*c.file)
      EXPECT_EQ(path, std::filesystem::path("/data/Image") / c.file) << c.name;
    else
      EXPECT_TRUE(path.empty()) << c.name;
  }
}

// Mutations of recorded answers: flipped, dropped, doubled and inserted bytes, cuts. Nothing
// may crash or read out of bounds (the sanitizer build watches), and a damaged answer that still
// reads must give an `out` that the inner readers take or refuse cleanly.
TEST(SoapAnswer, SeededMutationsOfRecordedAnswers) {
  // Three answers carry a folder list, an upload ticket and a number, one for each inner reader
  // below; the fourth is a Fault. The inner XML is escaped, so damage can hit either the envelope
  // or the text inside it.
  const std::string recorded[] = {
      Answer("<ns1:GetFolderListResponse xmlns:ns1=\"http://localhost/BackupPallwick\"><ns1:out>"
             "&lt;folder&gt;&lt;totalhit&gt;1&lt;/totalhit&gt;&lt;f id=\"3\" isupload=\"0\"&gt;"
             "朋友&lt;/f&gt;&lt;/folder&gt;</ns1:out></ns1:GetFolderListResponse>"),
      Answer("<ns1:UploadCardResponse xmlns:ns1=\"http://localhost/BackupPallwick\"><out>"
             "&lt;upinfo&gt;&lt;error&gt;0&lt;/error&gt;&lt;pap&gt;PAP1&lt;/pap&gt;&lt;uid&gt;7"
             "&lt;/uid&gt;&lt;sn&gt;http://127.0.0.1:1/SaveData/services/SaveData?WSDL&lt;/sn"
             "&gt;&lt;/upinfo&gt;</out></ns1:UploadCardResponse>"),
      Answer("<ns1:SaveEndResponse xmlns:ns1=\"http://localhost/DataAccept\"><ns1:out>105"
             "</ns1:out></ns1:SaveEndResponse>"),
      Answer("<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>refused"
             "</faultstring></soapenv:Fault>"),
  };
  // Matched to the recorded answers by index, so keep both lists in the same order. The Fault
  // names no operation, and its entry is merely a name to ask for.
  const char* ops[] = {"GetFolderList", "UploadCard", "SaveEnd", "AddCard"};
  // The fixed seed makes the nth mutated text the same in every run, so a failure can be repeated.
  std::mt19937 rng(20261217);
  // The loop stops after 3 s or 20000 texts, whichever comes first, so a slow build tries fewer
  // texts instead of taking longer.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int runs = 0, read = 0;
  for (; runs < 20000 && std::chrono::steady_clock::now() < until; ++runs) {
    const size_t which = rng() % 4;
    std::string text = recorded[which];
    const int edits = 1 + static_cast<int>(rng() % 4);
    // A cut at position 0 leaves nothing, and the check for an empty text then prevents a modulo
    // by zero in the next line.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = rng() % text.size();
      switch (rng() % 5) {
        case 0: text[at] = static_cast<char>(rng()); break;
        // Removes 1 to 8 bytes; near the end erase simply stops at the last one.
        case 1: text.erase(at, 1 + rng() % 8); break;
        case 2: text.insert(at, text.substr(at, rng() % 16)); break;
        // Nine characters that matter to an XML reader, including the NUL at index 7, so the 9
        // must follow the length of this list.
        case 3: text.insert(at, 1, "<>&;\"'/\0]"[rng() % 9]); break;
        case 4: text.resize(at); break;
      }
    }
    std::wstring out;
    // Both kFault and kBadAnswer are proper results for a damaged text; only one that still reads
    // goes on to the inner readers.
    if (ParseAnswer(text, ops[which], out) != SoapStatus::kOk) continue;
    ++read;
    backup::UploadTicket ticket;
    // Every inner reader gets the text, whichever operation it came from, so each also meets
    // content meant for another. Their results are ignored because damaged input has no single
    // right answer.
    backup::ParseUploadInfo(out, ticket);
    int value = 0;
    backup::ParseIntText(out, value);
    CXmlDocument folders;
    if (folders.SetText(out) && folders.FindElement(L"folder") && folders.EnterElement())
      while (folders.FindElement(L"f")) folders.GetAttribute(L"id");
  }
  // Fails when the time limit ends the loop too early for the run to mean much.
  EXPECT_GT(runs, 1000);
  // Makes sure that some texts survived their edits; otherwise the inner readers would never have
  // been called and the test would pass without trying them.
  EXPECT_GT(read, 0);
}

}  // namespace
