/*
 * Keeps a card in memory as header fields plus one list of text entries per category, and fills it
 * from database rows or recognition text files. CFieldEntryList holds its size, capacity and
 * entries in a single heap block, and growing moves the entries into a larger one. CCardRecord
 * takes entries through AddEntry, which drops duplicates, or through methods that append
 * unchecked. LoadRecognitionText cuts each line of a text file into fields for
 * AddRecognitionRecord, which works out category, rectangle and text and ends in AddEntry.
 */
#include "carddb/card_record.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "plat/textconv.h"
#include "texts.h"

// ---- CFieldEntryList ---------------------------------------------------------------------------

// The copying constructors delegate, so that a copy that fails part-way frees what it made.
CFieldEntryList::CFieldEntryList(std::initializer_list<CFieldEntry> entries) : CFieldEntryList() {
  reserve(entries.size());
  for (const CFieldEntry& e : entries) emplace_back(e);
}

CFieldEntryList::CFieldEntryList(const CFieldEntryList& other) : CFieldEntryList() {
  reserve(other.size());
  for (const CFieldEntry& e : other) emplace_back(e);
}

CFieldEntryList& CFieldEntryList::operator=(const CFieldEntryList& other) {
  if (this != &other) {
    // The copy is complete before this list is touched, so an allocation that throws leaves the
    // old entries as they were.
    CFieldEntryList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// Takes over the other list's block without moving single entries, and leaves the other list with
// a null block_. The self check matters because Free would destroy the very entries that are to be
// taken.
CFieldEntryList& CFieldEntryList::operator=(CFieldEntryList&& other) noexcept {
  if (this != &other) {
    Free();
    block_ = std::exchange(other.block_, nullptr);
  }
  return *this;
}

CFieldEntryList& CFieldEntryList::operator=(std::initializer_list<CFieldEntry> entries) {
  CFieldEntryList copy(entries);
  *this = std::move(copy);
  return *this;
}

// Gives raw memory for the header and the entries; no entry is constructed yet, so size starts at
// 0. Size and capacity are stored in 32 bits, hence the limit check before the cast.
CFieldEntryList::Block* CFieldEntryList::Allocate(size_t capacity) {
  if (capacity > UINT32_MAX) throw std::length_error("too many field entries");
  auto* block =
      static_cast<Block*>(::operator new(sizeof(Block) + capacity * sizeof(CFieldEntry)));
  block->size = 0;
  block->capacity = static_cast<uint32_t>(capacity);
  return block;
}

// Moves the entries into the grown block, which must have room for size() of them, and frees the
// old block. Each source entry is destroyed right after its move, because operator delete on the
// block runs no entry destructors.
void CFieldEntryList::Relocate(Block* grown) noexcept {
  const size_t n = size();
  CFieldEntry* from = data();
  for (size_t i = 0; i < n; ++i) {
    ::new (grown->Items() + i) CFieldEntry(std::move(from[i]));
    from[i].~CFieldEntry();
  }
  grown->size = static_cast<uint32_t>(n);
  ::operator delete(block_);
  block_ = grown;
}

// Only grows: a capacity at or below the present one changes nothing. When the block is replaced,
// pointers and iterators into the list become invalid.
void CFieldEntryList::reserve(size_t capacity) {
  if (capacity > this->capacity()) Relocate(Allocate(capacity));
}

// The list must not be empty. The entry is destroyed before the size drops, since back() finds it
// by the size.
void CFieldEntryList::pop_back() noexcept {
  back().~CFieldEntry();
  --block_->size;
}

CFieldEntryList::iterator CFieldEntryList::erase(const_iterator position) {
  return erase(position, position + 1);
}

// Moves the tail down over the gap and then pops the leftover entries at the end. With five
// entries and the range 1 to 3, entries 3 and 4 move to places 1 and 2, and the last two places
// are popped. The result points at the entry that followed the range, or at the end.
CFieldEntryList::iterator CFieldEntryList::erase(const_iterator first, const_iterator last) {
  auto* at = const_cast<CFieldEntry*>(first);
  // Without this return an empty range would move each following entry onto itself.
  if (first == last) return at;
  CFieldEntry* kept = std::move(const_cast<CFieldEntry*>(last), end(), at);
  while (end() != kept) pop_back();
  return at;
}

// Destroys the entries but keeps the block for reuse; Free also gives the block back.
void CFieldEntryList::clear() noexcept {
  while (!empty()) pop_back();
}

void CFieldEntryList::Free() noexcept {
  if (!block_) return;
  clear();
  ::operator delete(block_);
  block_ = nullptr;
}

// ---- CCardRecord -------------------------------------------------------------------------------

CCardRecord::CCardRecord() { Reset(); }

// CopyFrom and MoveFrom leave SpareA alone, so the constructors must set it; an assignment keeps
// the target's own value.
CCardRecord::CCardRecord(const CCardRecord& other) : SpareA(0) { CopyFrom(other); }

CCardRecord& CCardRecord::operator=(const CCardRecord& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

CCardRecord::CCardRecord(CCardRecord&& other) noexcept : SpareA(0) { MoveFrom(other); }

CCardRecord& CCardRecord::operator=(CCardRecord&& other) noexcept {
  if (this != &other) MoveFrom(other);
  return *this;
}

CCardRecord::~CCardRecord() { Reset(); }

void CCardRecord::MoveFrom(CCardRecord& o) noexcept {
  CardID = o.CardID;
  SpareB = o.SpareB;
  ImageIndex = o.ImageIndex;
  MobileIndex = o.MobileIndex;
  FolderIds = std::move(o.FolderIds);
  SourceWhere = std::move(o.SourceWhere);
  FirstImage = std::move(o.FirstImage);
  SecondImage = std::move(o.SecondImage);
  backupstatus = o.backupstatus;
  firsttime = std::move(o.firsttime);
  lasttime = std::move(o.lasttime);
  Entries = std::move(o.Entries);
  // Moved-from strings and lists hold unspecified values, so the source is reset to a defined,
  // empty record.
  o.Reset();
}

void CCardRecord::CopyFrom(const CCardRecord& o) {
  CardID = o.CardID;
  SpareB = o.SpareB;
  ImageIndex = o.ImageIndex;
  MobileIndex = o.MobileIndex;
  FolderIds = o.FolderIds;
  SourceWhere = o.SourceWhere;
  FirstImage = o.FirstImage;
  SecondImage = o.SecondImage;
  backupstatus = o.backupstatus;
  firsttime = o.firsttime;
  lasttime = o.lasttime;
  Entries = o.Entries;
}

// Entries are compared by position, so the same entries in another order make the cards unequal.
// SpareA and the entries' ContentID and IsPrimary take no part.
int CCardRecord::operator==(const CCardRecord& o) const {
  if (this == &o) return 1;
  if (CardID != o.CardID || SpareB != o.SpareB || ImageIndex != o.ImageIndex ||
      MobileIndex != o.MobileIndex)
    return 0;
  if (FolderIds != o.FolderIds) return 0;
  if (SourceWhere != o.SourceWhere || FirstImage != o.FirstImage || SecondImage != o.SecondImage ||
      backupstatus != o.backupstatus || firsttime != o.firsttime || lasttime != o.lasttime)
    return 0;
  for (int c = 0; c < kCategoryCount; ++c) {
    const auto& a = Entries[c];
    const auto& b = o.Entries[c];
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].Contents != b[i].Contents || a[i].left != b[i].left || a[i].top != b[i].top ||
          a[i].right != b[i].right || a[i].bottom != b[i].bottom || a[i].isFirst != b[i].isFirst ||
          a[i].IsDeleted != b[i].IsDeleted)
        return 0;
    }
  }
  return 1;
}

void CCardRecord::Reset() {
  CardID = SpareA = SpareB = ImageIndex = MobileIndex = 0;
  FolderIds.clear();
  SourceWhere.clear();
  FirstImage.clear();
  SecondImage.clear();
  backupstatus = 0;
  firsttime.clear();
  lasttime.clear();
  for (auto& a : Entries) a.clear();
}

namespace {
// Text and card side must match in both modes; byTextOnly only leaves out ContentID. Rectangle and
// IsDeleted are not compared, so an entry differing in those alone counts as a duplicate.
bool HasEqualEntry(const CFieldEntryList& list, const CFieldEntry& entry, int byTextOnly) {
  for (const auto& e : list) {
    if (e.Contents == entry.Contents && e.isFirst == entry.isFirst &&
        (byTextOnly || e.ContentID == entry.ContentID))
      return true;
  }
  return false;
}
}  // namespace

void CCardRecord::AddEntry(int32_t category, const CFieldEntry& entry, int byTextOnly) {
  if (!IsCardCategory(category) || HasEqualEntry(Entries[category], entry, byTextOnly)) return;
  Entries[category].push_back(entry);
}

// The entry is moved from only when it is added; for an unknown category or a duplicate it stays
// as it was.
void CCardRecord::AddEntry(int32_t category, CFieldEntry&& entry, int byTextOnly) {
  if (!IsCardCategory(category) || HasEqualEntry(Entries[category], entry, byTextOnly)) return;
  Entries[category].push_back(std::move(entry));
}

// Only the plain space counts as invisible here: an entry holding a tab or a full-width space
// makes the card non-empty.
int CCardRecord::IsEmpty() const {
  for (const auto& list : Entries)
    for (const auto& e : list)
      if (e.Contents.find_first_not_of(L' ') != std::wstring::npos) return 0;
  return 1;
}

// Appends without the duplicate check and replaces SecondImage even when the other card's is
// empty. The other card must be a different record, because its lists are walked while these grow.
void CCardRecord::AppendEntries(const CCardRecord& other) {
  for (int c = 0; c < kCategoryCount; ++c)
    for (const auto& e : other.Entries[c]) Entries[c].push_back(e);
  SecondImage = other.SecondImage;
}

// Overwrites an existing entry in place and never adds one. ContentID and IsPrimary keep their old
// values.
void CCardRecord::SetEntry(int32_t category, uint32_t index, const CFieldEntry& entry) {
  if (!IsCardCategory(category) || index >= Entries[category].size()) return;
  CFieldEntry& e = Entries[category][index];
  e.Contents = entry.Contents;
  e.left = entry.left;
  e.top = entry.top;
  e.right = entry.right;
  e.bottom = entry.bottom;
  e.isFirst = entry.isFirst;
  e.IsDeleted = entry.IsDeleted;
}

// Each piece becomes a copy of the entry with its own text, added without a duplicate check.
// "a;b\r\nc" gives a, b and c; the empty piece between \r and \n is skipped.
void CCardRecord::AddEntriesFromText(int32_t category, const CFieldEntry& entry) {
  if (!IsCardCategory(category)) return;
  const std::wstring& text = entry.Contents;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(L";\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    if (end > start) {
      CFieldEntry piece = entry;
      piece.Contents = text.substr(start, end - start);
      Entries[category].push_back(std::move(piece));
    }
    start = end + 1;
  }
}

namespace {

bool EndsWithNoCase(const std::wstring& s, const wchar_t* tail) {
  size_t n = std::wcslen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::towupper(s[s.size() - n + i]) != std::towupper(tail[i])) return false;
  return true;
}

bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r') || c == 0x3000; }

std::wstring Trim(const std::wstring& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

// When no text file opens, the method returns before changing the record, so the source and image
// names stay too.
void CCardRecord::LoadRecognitionText(const std::wstring& imagePath, int isFront) {
  // The text file lies beside the image under the same name with the extension TXT.
  std::vector<std::wstring> candidates;
  if (EndsWithNoCase(imagePath, L"BMP") || EndsWithNoCase(imagePath, L"JPG")) {
    // Three characters are cut, so the dot stays in the stem: "a/card.jpg" tries "a/card.TXT",
    // then "a/card.txt". Both spellings matter on file systems that tell case apart. Any other
    // path is opened as the text file itself.
    std::wstring stem = imagePath.substr(0, imagePath.size() - 3);
    if (!stem.empty() && stem.back() == L'.') {
      candidates.push_back(stem + L"TXT");
      candidates.push_back(stem + L"txt");
    }
  }
  if (candidates.empty()) candidates.push_back(imagePath);
  std::ifstream in;
  bool found = false;
  for (const auto& path : candidates) {
    in.open(plat::WideToUtf8(path), std::ios::binary);
    if ((found = in.is_open())) break;
    in.clear();
  }
  if (!found) return;

  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The encoding is chosen for each line: valid UTF-8 is taken as such, anything else is read as
    // GBK.
    std::wstring wline = plat::IsValidUtf8(line)
                             ? plat::Utf8ToWide(line)
                             : plat::CodePageToWide(line, "GBK").value_or(plat::Utf8ToWide(line));
    // The first line yields no entry.
    if (first) {
      first = false;
      SpareA = 0;
      continue;
    }
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (;;) {
      size_t comma = wline.find(L',', start);
      if (comma == std::wstring::npos) {
        // An empty field between commas is kept, since AddRecognitionRecord goes by position; an
        // empty one at the end of the line is dropped.
        if (start < wline.size()) fields.push_back(wline.substr(start));
        break;
      }
      fields.push_back(wline.substr(start, comma - start));
      start = comma + 1;
    }
    AddRecognitionRecord(fields, isFront);
  }
  SourceWhere = carddb::Text(14487, L"摄像头");
  size_t slash = imagePath.find_last_of(L'/');
  std::wstring name = slash == std::wstring::npos ? imagePath : imagePath.substr(slash + 1);
  if (isFront)
    FirstImage = name;
  else
    SecondImage = name;
}

// Fields 0 to 5 are three pairs of class and confidence, field 6 is the text, and coordinates are
// read from field 9 on. Missing or non-numeric fields count as 0.
void CCardRecord::AddRecognitionRecord(const std::vector<std::wstring>& fields, int isFront) {
  auto number = [&](size_t i) -> long {
    return i < fields.size() ? std::wcstol(fields[i].c_str(), nullptr, 10) : 0;
  };
  long bestClass = 0, bestConfidence = 0;
  for (size_t pair = 0; pair < 3; ++pair) {
    long confidence = number(pair * 2 + 1);
    // On equal confidence the later pair wins. With 3,80,5,90,1,10 the second pair is chosen, and
    // class 5 maps to category 4.
    if (confidence >= bestConfidence) {
      bestConfidence = confidence;
      bestClass = number(pair * 2);
    }
  }
  static const int32_t kClassToCategory[] = {12, 21, 8, 7, 5, 4, 2, 1, 0};
  int32_t category = bestClass >= 0 && bestClass <= 8 ? kClassToCategory[bestClass] : 20;

  // The rectangle encloses all the boxes: fields 9 to 12 give top, left, bottom and right, 13 to
  // 15 are passed over, and 16 starts the next group. The start values are extremes that the first
  // real coordinate replaces.
  int32_t left = 100000, top = 100000, right = 0, bottom = 0;
  for (size_t i = 9; i < fields.size(); ++i) {
    int32_t v = static_cast<int32_t>(number(i));
    switch (i % 7) {
      case 2: top = std::min(top, v); break;
      case 3: left = std::min(left, v); break;
      case 4: bottom = std::max(bottom, v); break;
      case 5: right = std::max(right, v); break;
      default: break;
    }
  }
  if (fields.size() < 7 || fields[6].empty()) return;
  CFieldEntry e;
  e.Contents = Trim(fields[6]);
  e.left = left;
  e.top = top;
  e.right = right;
  e.bottom = bottom;
  e.isFirst = isFront;
  e.IsDeleted = 0;
  // Trim cleared only the ends; in these two categories inner spaces go as well.
  if (category == kCatEmail || category == kCatHomePage)
    std::erase_if(e.Contents, [](wchar_t c) { return c == L' ' || c == 0x3000; });
  StripNonHanzi(e.Contents);
  AddEntry(category, e, 1);
}

// Keeps ASCII, characters without a two-byte GBK form, and those in the GB2312 hanzi range, lead
// byte B0 to F7 and trail byte A1 to FE. The listed radicals and the unassigned codes D7FA to D7FE
// are removed from that range. A full-width comma, A3AC, goes because its lead byte lies below B0.
void CCardRecord::StripNonHanzi(std::wstring& text) {
  static const std::wstring kRadicals =
      L"廴凵艹廾扌囗彡犭夂饣忄丬氵宀辶彐屮纟巛攵灬礻肀钅疒衤虍亠冫冖讠卩阝勹丨丿丶匚刂冂亻";
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c < 0x80) {
      out += c;
      continue;
    }
    auto gbk = plat::WideToCodePage(std::wstring_view(&c, 1), "GBK");
    if (!gbk || gbk->size() != 2) {
      out += c;
      continue;
    }
    unsigned b1 = static_cast<unsigned char>((*gbk)[0]);
    unsigned b2 = static_cast<unsigned char>((*gbk)[1]);
    unsigned code = b1 << 8 | b2;
    bool remove = b1 < 0xB0 || b1 > 0xF7 || b2 < 0xA1 || b2 > 0xFE ||
                  kRadicals.find(c) != std::wstring::npos || (code >= 0xD7FA && code <= 0xD7FE);
    if (!remove) out += c;
  }
  text = std::move(out);
}

FolderItem MakeFolderItem(int32_t optionId, const std::wstring& name) {
  FolderItem item;
  // Zeroing the item also ends the copied name, which is cut to 1023 characters. FolderItem must
  // stay a plain type for this.
  std::memset(&item, 0, sizeof item);
  item.OptionID = optionId;
  size_t n = std::min<size_t>(name.size(), 1023);
  std::wmemcpy(item.OptionName, name.data(), n);
  return item;
}
