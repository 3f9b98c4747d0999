/*
 * Searches the field texts in Detail and reads card names from it. FindCardsByText binds the text
 * as a parameter and does not call IsValidSearchText, so a caller that wants that check makes it
 * first. GetCardNames runs GetCardNamesOn on the module's connection, while another caller can
 * pass its own connection and recordset.
 */
#include "carddb/global_card_db.h"
#include "plat/textconv.h"

using plat::db::Params;
using plat::db::Recordset;

int CGlobalCardDb::IsValidSearchText(const std::wstring& text) {
  for (wchar_t c : text)
    if (c == L'\0' || c == L'\'' || c == L'[') return 0;
  return 1;
}

int CGlobalCardDb::FindCardsByText(const std::wstring& text, std::vector<uint32_t>& ids) {
  // The text is matched as it stands: LIKE's own wildcards in it are escaped.
  std::wstring pattern = L"%";
  for (wchar_t c : text) {
    // The escape character itself needs escaping too: 5%_a becomes %5\%\_a%, and an empty text
    // becomes %%, which matches any text.
    if (c == L'\\' || c == L'%' || c == L'_') pattern += L'\\';
    pattern += c;
  }
  pattern += L'%';
  int32_t previous = 0;
  // The ORDER BY is needed, since a repeat is noticed just by comparing with the id before it.
  return ReadRows("SELECT CardID FROM Detail WHERE Contents LIKE ? ESCAPE '\\' ORDER BY CardID",
                  Params{pattern}, [&](const Recordset& rs) {
                    // A card with several matching texts is listed once.
                    int32_t id = rs.GetInt("CardID");
                    if (id != previous) ids.push_back(static_cast<uint32_t>(id));
                    previous = id;
                  });
}

namespace {
// A name is kept when every character of it is one that GBK writes in two bytes.
bool IsChineseName(const std::wstring& name) {
  for (wchar_t c : name) {
    auto bytes = plat::WideToCodePage(std::wstring_view(&c, 1), "GBK");
    if (!bytes || bytes->size() != 2) return false;
  }
  return true;
}
}  // namespace

int CGlobalCardDb::GetCardNames(const std::vector<uint32_t>& ids,
                                std::vector<std::wstring>& names) {
  return GetCardNamesOn(GlobalConnection(), GlobalRecordset(), ids, names);
}

int CGlobalCardDb::GetCardNamesOn(plat::db::Connection& c, Recordset& rs,
                                  const std::vector<uint32_t>& ids,
                                  std::vector<std::wstring>& names) {
  std::vector<IdCondition> conditions;
  BuildIdConditions(ids, conditions);
  for (auto& cond : conditions) {
    if (!OpenRecordsetOn(c, rs, "SELECT Contents FROM Detail WHERE ClassID = 0 AND (" + cond.sql + ")",
                       cond.params))
      continue;
    try {
      int column = rs.Column("Contents");
      for (; !rs.IsEOF(); rs.MoveNext()) {
        if (rs.IsNull(column)) continue;
        std::wstring name = rs.GetText(column);
        // A blank takes one GBK byte, so a spaced name would fail the check below if it stayed.
        std::erase(name, L' ');
        if (IsChineseName(name)) names.push_back(std::move(name));
      }
    } catch (const plat::db::Error&) {
      // The recordset belongs to the caller and must not stay open.
      rs.Close();
      return 0;
    }
    rs.Close();
  }
  return names.empty() ? 0 : 1;
}
