/*
 * Builds the label and value rows for one card and prepares their text for display, links and
 * copying. FillDetailRows lists front entries before back ones, and AddSide tags each row with
 * item data that DetailLinkTarget later reads to choose a mail link, a web link or none.
 */
#include "views/detail_rows.h"

#include <cctype>

#include "shell/web_address.h"

#include "views/field_rows.h"

namespace {

long ItemDataOf(int category) {
  if (category == kCatEmail) return kDetailMailRow;
  if (category == kCatHomePage) return kDetailHomePageRow;
  return category;
}

void AddSide(const CCardRecord& card, bool front, std::vector<DetailRow>& rows) {
  for (int c = 0; c < kCategoryCount; ++c) {
    if (c == kCatEnglishName || c == kCatEnglishCompany) continue;
    // Every value is inserted at the same place, so a category's values end up reversed and
    // the English name and company above the name and company.
    const size_t at = rows.size();
    // Rows take label and item data from c, not from the category being read, so English names
    // carry the plain name's label. Names X and Y with English Z come out as Z, Y, X.
    auto insert = [&](int from) {
      for (const CFieldEntry& e : card.Entries[static_cast<size_t>(from)]) {
        if ((e.isFirst != 0) != front) continue;
        DetailRow row{CategoryLabel(c), e.Contents, c <= kCatRemark ? c : -1, ItemDataOf(c)};
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), row);
      }
    };
    insert(c);
    if (c == kCatName || c == kCatCompany) insert(c + 13);
  }
}

}  // namespace

std::vector<DetailRow> FillDetailRows(const CCardRecord& card) {
  std::vector<DetailRow> rows;
  AddSide(card, true, rows);
  // The separator is added only after front rows, so a card with back entries alone does not start
  // with a blank row.
  if (!rows.empty()) rows.push_back(DetailRow{});
  AddSide(card, false, rows);
  return rows;
}

// Joins lines with one space and drops blanks around the break: "A \r\n  B" becomes "A B". Breaks
// at the start or end leave no space.
std::wstring DetailCellText(const std::wstring& value) {
  std::wstring out;
  out.reserve(value.size());
  bool pendingBreak = false;
  for (wchar_t ch : value) {
    if (ch == L'\r' || ch == L'\n') {
      while (!out.empty() && (out.back() == L' ' || out.back() == L'\t')) out.pop_back();
      pendingBreak = !out.empty();
      continue;
    }
    if (pendingBreak) {
      if (ch == L' ' || ch == L'\t') continue;
      out += L' ';
      pendingBreak = false;
    }
    out += ch;
  }
  return out;
}

// An empty result means the value gets no link.
std::wstring DetailLinkTarget(long itemData, const std::wstring& value) {
  if (value.empty()) return {};
  if (itemData == kDetailMailRow) {
    std::string utf8;
    for (wchar_t ch : value) {
      const auto c = static_cast<uint32_t>(ch);
      if (c < 0x80) utf8 += static_cast<char>(c);
      else if (c < 0x800) utf8 += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      else if (c < 0x10000)
        utf8 += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (c & 0x3F))};
      else
        utf8 += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                 static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    std::wstring out = L"mailto:";
    static const char* hex = "0123456789ABCDEF";
    // Escaping works on UTF-8 bytes, so 0xE9 becomes %C3%A9. A question mark becomes %3F and
    // cannot start a list of mail header fields.
    for (unsigned char b : utf8) {
      if (std::isalnum(b) || b == '@' || b == '.' || b == '-' || b == '_' || b == '~' || b == '+') {
        out += static_cast<wchar_t>(b);
      } else {
        out += L'%';
        out += static_cast<wchar_t>(hex[b >> 4]);
        out += static_cast<wchar_t>(hex[b & 15]);
      }
    }
    return out;
  }
  if (itemData != kDetailHomePageRow) return {};
  // A web target containing blanks or line breaks is refused rather than escaped.
  if (value.find_first_of(L" \t\r\n") != std::wstring::npos) return {};
  if (IsWebAddress(value)) return value;
  // Another scheme is refused; a value without one is a host name.
  if (value.find(L"://") != std::wstring::npos) return {};
  return L"http://" + value;
}

// Labels and values are each cut to 259 characters, so copied text can be shorter than the stored
// value.
std::wstring DetailCopyText(const std::vector<DetailRow>& rows) {
  std::wstring text;
  for (const DetailRow& row : rows)
    text += row.label.substr(0, 259) + L"\t" + row.value.substr(0, 259) + L"\r\n";
  return text;
}
