#pragma once
// The business card as one value, its field entries and the folder item. Free of any GUI or
// database dependency so that every deliverable can compile it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>
#include <vector>

// Categories: the index of a card's entry arrays, the Detail table's ClassID and the
// recogniser's classid.
enum CardCategory : int32_t {
  kCatName = 0,
  kCatCompany = 1,
  kCatTitle = 2,
  kCatDepartment = 3,
  kCatMobile = 4,
  kCatTelephone = 5,
  kCatFax = 6,
  kCatEmail = 7,
  kCatHomePage = 8,
  kCatInstantMessaging = 9,
  kCatAddress = 10,
  kCatPostCode = 11,
  kCatRemark = 12,
  kCatEnglishName = 13,
  kCatEnglishCompany = 14,
  kCatMsn = 20,
  kCatQq = 21,
  kCatSkype = 22,
};
inline constexpr int32_t kCategoryCount = 30;
inline constexpr bool IsCardCategory(int64_t category) {
  return category >= 0 && category < kCategoryCount;
}

// Folder ids (OptionID of CardOptions and Custom).
enum CardFolder : int32_t {
  kFolderAllCards = 0,  // a view over every live card, never linked
  kFolderDefault = 1,
  kFolderFriends = 2,
  kFolderColleagues = 3,
  kFolderBusiness = 4,
  kFolderRecycleBin = 5,  // ids above this are the user's folders
};

// One value of one contact field, with its box on the card image; one row of Detail.
struct CFieldEntry {
  std::wstring Contents;
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t isFirst = 1;    // non-zero: from the front image (the database's yes value is -1)
  int32_t IsDeleted = 0;  // the deleted mark of the card's folder link, when read
  int32_t IsPrimary = 0;  // 1: the preferred value of its category
  int32_t ContentID = -1; // position within the category once stored
};

// The entries of one category, as a vector of them: one pointer wide, so that a card's thirty
// categories, most of them empty, take little room when many cards are listed. Iterators are
// pointers; adding an entry moves the category's entries when it needs more room, as a vector
// does, and leaves the other categories alone.
class CFieldEntryList {
 public:
  using value_type = CFieldEntry;
  using size_type = size_t;
  using difference_type = ptrdiff_t;
  using reference = CFieldEntry&;
  using const_reference = const CFieldEntry&;
  using pointer = CFieldEntry*;
  using const_pointer = const CFieldEntry*;
  using iterator = CFieldEntry*;
  using const_iterator = const CFieldEntry*;

  CFieldEntryList() noexcept = default;
  CFieldEntryList(std::initializer_list<CFieldEntry> entries);
  CFieldEntryList(const CFieldEntryList& other);
  CFieldEntryList(CFieldEntryList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  CFieldEntryList& operator=(const CFieldEntryList& other);
  CFieldEntryList& operator=(CFieldEntryList&& other) noexcept;
  CFieldEntryList& operator=(std::initializer_list<CFieldEntry> entries);
  ~CFieldEntryList() { Free(); }

  size_t size() const noexcept { return block_ ? block_->size : 0; }
  size_t capacity() const noexcept { return block_ ? block_->capacity : 0; }
  bool empty() const noexcept { return size() == 0; }
  CFieldEntry* data() noexcept { return block_ ? block_->Items() : nullptr; }
  const CFieldEntry* data() const noexcept { return block_ ? block_->Items() : nullptr; }
  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size(); }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  CFieldEntry& operator[](size_t i) noexcept { return block_->Items()[i]; }
  const CFieldEntry& operator[](size_t i) const noexcept { return block_->Items()[i]; }
  CFieldEntry& front() noexcept { return (*this)[0]; }
  const CFieldEntry& front() const noexcept { return (*this)[0]; }
  CFieldEntry& back() noexcept { return (*this)[size() - 1]; }
  const CFieldEntry& back() const noexcept { return (*this)[size() - 1]; }

  void reserve(size_t capacity);
  void push_back(const CFieldEntry& entry) { emplace_back(entry); }
  void push_back(CFieldEntry&& entry) { emplace_back(std::move(entry)); }
  template <class... Args>
  CFieldEntry& emplace_back(Args&&... args) {
    if (size() < capacity()) {
      CFieldEntry* e = ::new (end()) CFieldEntry(std::forward<Args>(args)...);
      ++block_->size;
      return *e;
    }
    // The new entry is made before the old ones move: it may be made from one of them.
    Block* grown = Allocate(capacity() ? capacity() * 2 : 1);
    CFieldEntry* e;
    try {
      e = ::new (grown->Items() + size()) CFieldEntry(std::forward<Args>(args)...);
    } catch (...) {
      ::operator delete(grown);
      throw;
    }
    Relocate(grown);
    ++block_->size;
    return *e;
  }
  void pop_back() noexcept;
  iterator erase(const_iterator position);
  iterator erase(const_iterator first, const_iterator last);
  // Removes every entry; the room stays, as a vector's does.
  void clear() noexcept;

 private:
  struct Block {
    uint32_t size;
    uint32_t capacity;
    CFieldEntry* Items() { return reinterpret_cast<CFieldEntry*>(this + 1); }
    const CFieldEntry* Items() const { return reinterpret_cast<const CFieldEntry*>(this + 1); }
  };
  static_assert(sizeof(Block) % alignof(CFieldEntry) == 0);
  static Block* Allocate(size_t capacity);
  // Moves the entries into `grown`, which has room for them, and frees the old block.
  void Relocate(Block* grown) noexcept;
  void Free() noexcept;
  Block* block_ = nullptr;
};

class CCardRecord {
 public:
  CCardRecord();
  CCardRecord(const CCardRecord& other);
  CCardRecord& operator=(const CCardRecord& other);
  // Moves behave as copies that may take the source's storage; SpareA is never carried over.
  CCardRecord(CCardRecord&& other) noexcept;
  CCardRecord& operator=(CCardRecord&& other) noexcept;
  virtual ~CCardRecord();

  // 1 when equal (ignoring SpareA and each entry's IsPrimary and ContentID), else 0.
  int operator==(const CCardRecord& other) const;

  void Reset();
  // Appends a copy unless the category holds an entry with the same Contents and isFirst (and,
  // when byTextOnly is 0, the same ContentID). Categories outside 0-29 are dropped.
  void AddEntry(int32_t category, const CFieldEntry& entry, int byTextOnly);
  void AddEntry(int32_t category, CFieldEntry&& entry, int byTextOnly);
  // TRUE when no entry holds anything but U+0020 characters.
  int IsEmpty() const;
  void AppendEntries(const CCardRecord& other);
  void SetEntry(int32_t category, uint32_t index, const CFieldEntry& entry);
  // Appends one entry per non-empty piece of the text cut at ';', CR and LF.
  void AddEntriesFromText(int32_t category, const CFieldEntry& entry);
  // Fills the card from the recognition text file beside the image.
  void LoadRecognitionText(const std::wstring& imagePath, int isFront);
  void AddRecognitionRecord(const std::vector<std::wstring>& fields, int isFront);
  static void StripNonHanzi(std::wstring& text);

  int32_t CardID;
  int32_t SpareA;
  int32_t SpareB;
  int32_t ImageIndex;
  int32_t MobileIndex;
  std::vector<uint32_t> FolderIds;
  std::wstring SourceWhere;
  std::wstring FirstImage;
  std::wstring SecondImage;
  int32_t backupstatus;
  std::wstring firsttime;
  std::wstring lasttime;
  std::array<CFieldEntryList, kCategoryCount> Entries;

 private:
  void CopyFrom(const CCardRecord& other);
  void MoveFrom(CCardRecord& other) noexcept;
};

// One listed folder: an id and a zero-terminated name of at most 1023 characters.
struct FolderItem {
  int32_t OptionID;
  wchar_t OptionName[1024];
};
static_assert(sizeof(FolderItem) == 4 + 1024 * sizeof(wchar_t));

// A zero-filled item holding the id and the name, cut to 1023 characters.
FolderItem MakeFolderItem(int32_t optionId, const std::wstring& name);
