/*
 * Moves contact cards between this program and a MobileX folder on disk, one XML file per card.
 * Both directions first derive the records folder from the suite folder: the user list names the
 * current user, and that name becomes part of the path. Import lists the .rec files there, fills a
 * card from each and hands the non-empty ones to the caller's callback. For export, PrepareExport
 * stores the records folder, then WriteCard adds one new file per card and refuses to work while
 * that folder is empty.
 */
#include "exchange/mobilex.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/textconv.h"

namespace fs = std::filesystem;

namespace exchange {

namespace {

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// The pointer aims into the string's own buffer and lasts only as long as the string. A temporary
// lives to the end of the full expression, which is enough because libxml2 copies names and
// content into its nodes.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

std::wstring NodeText(xmlNode* node) {
  xmlChar* text = xmlNodeGetContent(node);
  if (!text) return std::wstring();
  std::wstring s = plat::Utf8ToWide(reinterpret_cast<const char*>(text));
  xmlFree(text);
  return s;
}

std::string NodeName(xmlNode* node) {
  return node->name ? reinterpret_cast<const char*>(node->name) : std::string();
}

// Walks the node, its later siblings and everything below them. Matches nested inside a match are
// collected too, so callers that insist on exactly one element also refuse nested duplicates.
void CollectElements(xmlNode* node, const std::string& name, std::vector<xmlNode*>& found) {
  for (xmlNode* n = node; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && NodeName(n) == name) found.push_back(n);
    CollectElements(n->children, name, found);
  }
}

DocPtr Load(const std::wstring& path) {
  return DocPtr(xmlReadFile(plat::WideToUtf8(path).c_str(), nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

void Report(unsigned id, const wchar_t* text) {
  plat::ShowMessage(Text(id, text) + L"!", Text(54043, L"错误"), plat::kOk);
}

// The element names of the 13 contact fields, in category order.
std::wstring FieldLabel(int category) {
  static const wchar_t* const builtIn[13] = {L"姓名",     L"公司",     L"职务",     L"部门",
                                             L"手机",     L"电话",     L"传真",     L"电子邮件",
                                             L"公司主页", L"即时通信", L"通讯地址", L"邮编",
                                             L"备注"};
  // The category is both the offset from text 16465 and the index into builtIn, so it must lie in
  // 0 to 12; category 4 gives text 16469.
  return Text(16465 + static_cast<unsigned>(category), builtIn[category]);
}

// The category an element name is read into; -1 for a name that isn't read.
int ReadCategory(const std::wstring& name) {
  for (int c : {0, 1, 2, 4, 5, 7, 8, 9, 10, 11})
    if (name == FieldLabel(c)) return c;
  if (name == Text(54037, L"MSN")) return 20;
  if (name == Text(54036, L"QQ")) return 21;
  if (name == Text(54038, L"SKYPE")) return 22;
  return -1;
}

// Prefers the first primary entry with text and falls back to the front entry if that has text.
// The pointer leads into the given list and is good only while the list is unchanged; null leaves
// the field out of the file.
const CFieldEntry* ChosenEntry(const CFieldEntryList& entries) {
  for (const CFieldEntry& e : entries)
    if (e.IsPrimary && !e.Contents.empty()) return &e;
  if (!entries.empty() && !entries.front().Contents.empty()) return &entries.front();
  return nullptr;
}

// The user name becomes a single folder in a path, so a separator or ".." in it would lead to a
// different folder.
bool UnsafeUserName(const std::wstring& user) {
  return user.find_first_of(L"/\\") != std::wstring::npos || user.find(L"..") != std::wstring::npos;
}

}  // namespace

int CMobileXStore::FindSuite(std::wstring& folder) {
  folder = plat::AppProfile().GetString(L"APPLATION", L"MobileXFolder", L"");
  return folder.empty() ? 0 : 1;
}

int CMobileXStore::ReadCurrentUser(const std::wstring& userListPath, std::wstring& user) {
  DocPtr doc = Load(userListPath);
  if (!doc) {
    Report(16531, L"读取 MobileX 用户出错, 请确定 MobileX 安装正确并且建立一个用户");
    return 0;
  }
  std::vector<xmlNode*> found;
  CollectElements(xmlDocGetRootElement(doc.get()), plat::WideToUtf8(Text(16532, L"当前用户")),
                  found);
  if (found.size() != 1) return 0;
  std::wstring name = NodeText(found[0]);
  if (name.empty() || UnsafeUserName(name)) return 0;
  user = name;
  return 1;
}

std::wstring CMobileXStore::RecordsFolderOf(const std::wstring& suiteFolder) {
  std::wstring user;
  if (suiteFolder.empty() || !ReadCurrentUser(suiteFolder + L"/MobileX10.xml", user)) return {};
  const std::wstring users = Text(16535, L"用户"), phone = Text(16470, L"电话");
  return suiteFolder + L"/" + users + L"用户/" + user + L"/" + phone + L"电话";
}

int CMobileXStore::ReadRecordFile(const std::wstring& path, CCardRecord& card) {
  DocPtr doc = Load(path);
  if (!doc) {
    Report(16529, L"读XML文件出错, XML文件格式非法");
    return 0;
  }
  std::vector<xmlNode*> found;
  CollectElements(xmlDocGetRootElement(doc.get()), "_RECORD_", found);
  if (found.size() != 1 || !found[0]->children) return 0;
  CFieldEntry entry;
  entry.isFirst = 1;
  entry.IsDeleted = 0;
  entry.IsPrimary = 1;
  entry.ContentID = -1;
  for (xmlNode* n = found[0]->children; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    int category = ReadCategory(plat::Utf8ToWide(NodeName(n)));
    if (category < 0) continue;
    entry.Contents = NodeText(n);
    card.AddEntriesFromText(category, entry);
  }
  return 1;
}

int CMobileXStore::WriteRecordFile(const std::wstring& path, const CCardRecord& card) {
  DocPtr doc(xmlNewDoc(X("1.0")));
  if (!doc) return 0;
  doc->standalone = 1;
  xmlNode* record = xmlNewNode(nullptr, X("_RECORD_"));
  // From here the document owns the record node and its children, so an early return frees them
  // all through DocPtr.
  xmlDocSetRootElement(doc.get(), record);
  for (int c = 0; c <= 12; ++c) {
    const CFieldEntry* e = ChosenEntry(card.Entries[static_cast<size_t>(c)]);
    if (!e) continue;
    xmlNode* field = xmlNewChild(record, nullptr, X(plat::WideToUtf8(FieldLabel(c))), nullptr);
    if (!field) {
      Report(16528, L"写 XML 文件出错");
      return 0;
    }
    // The text is added separately because xmlNewChild would parse its content argument for
    // entities, while xmlNodeAddContent takes raw text, so an ampersand in a company name is
    // stored intact.
    xmlNodeAddContent(field, X(plat::WideToUtf8(e->Contents)));
  }
  // The suite reads GB2312; a text that has no GB2312 form fails the save.
  return xmlSaveFormatFileEnc(plat::WideToUtf8(path).c_str(), doc.get(), "GB2312", 1) > 0 ? 1 : 0;
}

int CMobileXStore::Import(const std::wstring& suiteFolder, int32_t folderId,
                          CCardImportParams& block, ICardProgress* progress, int32_t& imported) {
  imported = 0;
  const std::wstring folder = RecordsFolderOf(suiteFolder);
  if (folder.empty()) return 0;
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(fs::path(plat::WideToUtf8(folder)), ec))
    if (!e.is_directory(ec) && e.path().extension() == ".rec") files.push_back(e.path());
  // A folder that can't be opened yields an empty listing with ec set, which would otherwise pass
  // for a folder without records.
  if (ec) return 0;
  auto n = static_cast<int32_t>(files.size());
  if (progress) progress->SetRange(0, n);
  for (const fs::path& file : files) {
    CCardRecord card;
    ReadRecordFile(plat::Utf8ToWide(file.string()), card);
    if (!card.IsEmpty()) {
      card.SourceWhere = Text(16536, L"商务联通机软件");
      card.FolderIds.push_back(static_cast<uint32_t>(folderId));
      if (!block.importCard || !block.importCard(block, card)) --n;
    }
    if (progress) progress->Advance(1);
  }
  if (progress) progress->SetRange(0, n);
  imported = n;
  return 1;
}

int CMobileXStore::PrepareExport(const std::wstring& suiteFolder) {
  recordsFolder_ = RecordsFolderOf(suiteFolder);
  return recordsFolder_.empty() ? 0 : 1;
}

int CMobileXStore::WriteCard(const CCardRecord& card) {
  if (recordsFolder_.empty() || card.IsEmpty()) return 0;
  std::wstring name;
  std::error_code ec;
  for (int tries = 0; tries < 1000; ++tries) {
    const long long seconds = static_cast<long long>(std::time(nullptr));
    const long long tick = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    // Joins seconds, milliseconds padded to eight digits, four zeros and the card id: 1000,
    // 1234567 and 42 give 100001234567000042.rec.
    name = plat::FormatW(L"%ls/%lld%08lld0000%ld.rec", recordsFolder_.c_str(), seconds, tick,
                         static_cast<long>(card.CardID));
    if (!fs::exists(fs::path(plat::WideToUtf8(name)), ec)) break;
    // Cleared so that running out of tries leaves an empty name, which the check after the loop
    // turns into a failure.
    name.clear();
  }
  if (name.empty()) return 0;
  return WriteRecordFile(name, card);
}

}  // namespace exchange
