/*
 * Pins down how form bodies are read and written: first the percent coding of CWebUtil alone, then
 * CHtmlCode for url-encoded and multipart bodies. Tables of inputs and expected results drive the
 * parsing tests, and PairsOf folds the parallel names and values lists into one list that can be
 * compared. The building tests also feed the built body into a fresh CHtmlCode and expect the same
 * pairs back. The tests share only constants, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/html_code.h"
#include "web/web_util.h"

namespace {

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

Pairs PairsOf(const CHtmlCode& code) {
  Pairs pairs;
  for (size_t i = 0; i < code.names.size(); ++i)
    pairs.emplace_back(code.names[i], i < code.values.size() ? code.values[i] : L"<none>");
  return pairs;
}

// In "%C3+%A9" the plus ends the run of escaped bytes, so C3 is converted alone. It announces two
// bytes but only one is there, and it comes out as U+00C3; A9 can't lead a sequence and comes out
// as U+00A9. Without the plus, both bytes would form one run and give U+00E9.
TEST(UrlDecode, Cases) {
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"", L""},
      {L"a+b", L"a b"},
      {L"x%3Dy+z", L"x=y z"},
      {L"%41%62c", L"Abc"},
      {L"%2B+", L"+ "},             // an escaped plus stays a plus
      {L"%zz", L"zz"},              // a '%' without two hex digits is dropped
      {L"%4", L"4"},
      {L"100%", L"100"},
      {L"%%41", L"A"},
      {L"%e4%bd%a0%E5%A5%BD", L"你好"},  // escaped UTF-8 becomes its characters
      {L"p%C3%A4ss%F0%9F%94%91", L"päss\U0001F511"},
      {L"%E9", L"\u00E9"},          // a byte that starts no valid sequence: one character
      {L"%C4%E3%BA%C3", L"\u00C4\u00E3\u00BA\u00C3"},  // GB2312 bytes stay one per byte
      {L"%C3%A9%FF", L"\u00E9\u00FF"},
      {L"%E4%BD", L"\u00E4\u00BD"},  // a cut-off sequence
      {L"%C3+%A9", L"\u00C3 \u00A9"},  // a sequence split by plain text is not joined
      {L"名字=%E5%90%8D", L"名字=名"},
  };
  for (const auto& c : cases) EXPECT_EQ(CWebUtil::UrlDecode(c.in), c.out) << c.in;
}

// Only ASCII letters, digits and '-' pass unescaped. The plus, 0x2B, is split into the digits 2
// and B and goes out as "%2B", which keeps UrlDecode from reading it as a space.
TEST(UrlEncode, CasesAndRoundTrip) {
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"", L""},
      {L"Az09-", L"Az09-"},
      {L"a b+c", L"a%20b%2Bc"},
      {L"x=y&z_.~", L"x%3Dy%26z%5F%2E%7E"},
      {L"你", L"%E4%BD%A0"},
      {L"\u00E9", L"%C3%A9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CWebUtil::UrlEncode(c.in), c.out) << c.in;
    EXPECT_EQ(CWebUtil::UrlDecode(c.out), c.in) << c.out;
  }
  // U+0001 to U+02FF takes in '%', '+', the control characters and the step from one to two UTF-8
  // bytes at U+0080. The text added after the loop brings in sequences of three and four bytes.
  std::wstring all;
  for (wchar_t c = 1; c < 0x300; ++c) all += c;
  all += L"张三密码\U0001F600";
  EXPECT_EQ(CWebUtil::UrlDecode(CWebUtil::UrlEncode(all)), all);
}

// The body is split before it is decoded, so an escaped '&' or '=' stays inside its name or value:
// "n%26m=1%262" is the single pair "n&m" and "1&2". Only the first '=' of a pair separates, so
// "a=b=c" gives the value "b=c".
TEST(HtmlCode, UrlEncodedBodies) {
  struct Case {
    std::wstring body;
    Pairs pairs;
  } cases[] = {
      {L"a=1&b=x%3Dy+z", {{L"a", L"1"}, {L"b", L"x=y z"}}},
      {L"a=%zz", {{L"a", L"zz"}}},
      {L"a=%4", {{L"a", L"4"}}},
      {L"a=%41", {{L"a", L"A"}}},
      {L"abc", {{L"", L"bc"}}},
      {L"a=1&", {{L"a", L"1"}, {L"", L""}}},
      {L"&&", {{L"", L""}, {L"", L""}, {L"", L""}}},
      {L"=v", {{L"", L"v"}}},
      {L"k=", {{L"k", L""}}},
      {L"a=b=c", {{L"a", L"b=c"}}},
      {L"n%26m=1%262", {{L"n&m", L"1&2"}}},
      {L"user=%E5%BC%A0%E4%B8%89&pass=p%C3%A4ss+w", {{L"user", L"张三"}, {L"pass", L"päss w"}}},
  };
  for (const auto& c : cases) {
    CHtmlCode code(L"", c.body);
    EXPECT_EQ(code.GetEncoding(), CHtmlCode::kUrlEncoded) << c.body;
    EXPECT_EQ(PairsOf(code), c.pairs) << c.body;
  }
}

// An empty body returns 0 and must leave both the encoding and the pairs of the previous body in
// place.
TEST(HtmlCode, EmptyBodyChangesNothing) {
  CHtmlCode code;
  EXPECT_EQ(code.GetEncoding(), CHtmlCode::kNone);
  ASSERT_EQ(code.ParseBody(L"a=1"), 1);
  EXPECT_EQ(code.ParseBody(L""), 0);
  EXPECT_EQ(code.GetEncoding(), CHtmlCode::kUrlEncoded);
  EXPECT_EQ(PairsOf(code), (Pairs{{L"a", L"1"}}));
  // A second body replaces the lists.
  code.ParseBody(L"b=2&c=3");
  EXPECT_EQ(PairsOf(code), (Pairs{{L"b", L"2"}, {L"c", L"3"}}));
}

TEST(HtmlCode, BuildsUrlEncodedBodies) {
  CHtmlCode code;
  code.SetEncoding(CHtmlCode::kUrlEncoded);
  EXPECT_EQ(code.BuildBody(), L"");
  code.names = {L"user", L"pass", L"empty"};
  code.values = {L"张 三", L"a&b=c", L""};
  // Names go out as they are; values are escaped.
  EXPECT_EQ(code.BuildBody(), L"user=%E5%BC%A0%20%E4%B8%89&pass=a%26b%3Dc&empty=");
  // UrlEncode writes the space as "%20" and '&' as "%26", so the values survive the split and
  // decode to the same text. The names need no escaping here, which is why they come back too.
  CHtmlCode again(L"application/x-www-form-urlencoded", code.BuildBody());
  EXPECT_EQ(again.names, code.names);
  EXPECT_EQ(again.values, code.values);
}

// The four dashes belong to the boundary itself; the closing line end does not, as the Boundary()
// check below requires.
const std::wstring kFormType = L"multipart/form-data; boundary=----Bnd42\r\n";

TEST(HtmlCode, MultipartBodies) {
  // A browser's body: the boundary line carries two more dashes than the header announces.
  std::wstring browser =
      L"------Bnd42\r\nContent-Disposition: form-data; name=\"user\"\r\n\r\n张三\r\n"
      L"------Bnd42\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nline 1\r\n\r\nline 2\r\n"
      L"------Bnd42\r\nContent-Disposition: form-data; name=\"empty\"\r\n\r\n\r\n"
      L"------Bnd42\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n"
      L"Content-Type: text/plain\r\n\r\nfile %41 text\r\n"
      L"------Bnd42--\r\n";
  struct Case {
    std::wstring contentType, body;
    Pairs pairs;
  } cases[] = {
      {kFormType, browser,
       {{L"user", L"张三"}, {L"note", L"line 1\r\n\r\nline 2"}, {L"empty", L""},
        {L"f", L"file %41 text"}}},
      // Without the closing line end the boundary is taken whole.
      {L"multipart/form-data; boundary=----Bnd42",
       L"------Bnd42\r\nContent-Disposition: form-data; name=\"user\"\r\n\r\n张三\r\n------Bnd42--",
       {{L"user", L"张三"}}},
      // Parts without a name end the list; what came before stays.
      {kFormType, L"------Bnd42\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
                  L"------Bnd42\r\nno name here\r\n------Bnd42--\r\n",
       {{L"a", L"1"}}},
      // Parts too short to hold a value, or with an unclosed name, never reach outside the body.
      {kFormType, L"------Bnd42name=\"a\"------Bnd42--", {}},
      {kFormType, L"------Bnd42\r\nname=\"a\"\r\n\r\n------Bnd42", {{L"a", L""}}},
      {kFormType, L"------Bnd42\r\nname=\"a------Bnd42", {}},
      {kFormType, L"------Bnd42------Bnd42------Bnd42", {}},
      {kFormType, L"------Bnd42", {}},
      // The name is the name parameter's, wherever a filename stands in the header.
      {kFormType,
       L"------Bnd42\r\nContent-Disposition: form-data; filename=\"a.txt\"; name=\"f\"\r\n\r\nx\r\n"
       L"------Bnd42\r\nContent-Disposition: form-data; filename=\"b.txt\"\r\n\r\ny\r\n"
       L"------Bnd42--\r\n",
       {{L"f", L"x"}}},
  };
  for (const auto& c : cases) {
    CHtmlCode code(c.contentType, c.body);
    EXPECT_EQ(code.GetEncoding(), CHtmlCode::kMultipart) << c.body;
    EXPECT_EQ(code.Boundary(), L"----Bnd42");
    EXPECT_EQ(PairsOf(code), c.pairs) << c.body;
  }
}

// ParseBody returns 1 and reports the multipart encoding even when it finds no usable boundary, so
// a caller can't take the 1 as proof that the lists were replaced.
TEST(HtmlCode, MultipartWithoutBoundaryKeepsTheLists) {
  struct Case {
    std::wstring contentType, body;
  } cases[] = {
      {L"multipart/form-data", L"--x\r\nname=\"a\"\r\n\r\n1\r\n--x--"},
      {L"multipart/form-data; boundary=\r\n", L"--x\r\nname=\"a\"\r\n\r\n1\r\n--x--"},
      {kFormType, L"no boundary in this body"},  // boundary named but absent from the body
  };
  for (const auto& c : cases) {
    // The empty body lets the object take the content type first, so the lists can be filled by
    // hand before the real ParseBody call.
    CHtmlCode code(c.contentType, L"");
    code.names = {L"kept"};
    code.values = {L"yes"};
    EXPECT_EQ(code.ParseBody(c.body), 1);
    EXPECT_EQ(code.GetEncoding(), CHtmlCode::kMultipart);
    EXPECT_EQ(PairsOf(code), (Pairs{{L"kept", L"yes"}})) << c.contentType;
  }
}

TEST(HtmlCode, BuildsMultipartBodiesThatParseBack) {
  CHtmlCode empty;
  EXPECT_EQ(empty.BuildBody(), L"");  // no boundary
  empty.SetBoundary(L"b");
  EXPECT_EQ(empty.BuildBody(), L"");  // no pairs

  CHtmlCode code;
  code.SetBoundary(L"XyZ");
  code.names = {L"a", L"名"};
  code.values = {L"1", L"two\r\nlines"};
  EXPECT_EQ(code.BuildBody(),
            L"--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
            L"--XyZ\r\nContent-Disposition: form-data; name=\"名\"\r\n\r\ntwo\r\nlines\r\n"
            L"--XyZ--\r\n");

  // The sets try the places where a parser could cut wrongly: line ends inside a value, empty
  // values, a dash next to the boundary's own dashes, escapes that must stay untouched, and a
  // value equal to the separator between headers and content.
  std::vector<std::vector<std::wstring>> valueSets = {
      {L"1", L"two\r\nlines"}, {L"", L""}, {L"-", L"%41+"}, {L"\r\n\r\n", L"x"}};
  for (const auto& values : valueSets) {
    code.values = values;
    CHtmlCode parsed(L"multipart/form-data; boundary=XyZ\r\n", code.BuildBody());
    EXPECT_EQ(parsed.names, code.names);
    EXPECT_EQ(parsed.values, code.values);
    // Equal bodies also show that the boundary read from the content type is the one given to
    // SetBoundary.
    EXPECT_EQ(parsed.BuildBody(), code.BuildBody());
  }
}

}  // namespace
