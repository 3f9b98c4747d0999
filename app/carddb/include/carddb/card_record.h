#pragma once
// The business card as one value, its field entries and the folder item. Free of any GUI or
// database dependency so that every deliverable can compile it.
#include <array>
#include <cstdint>
#include <string>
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
  std::array<std::vector<CFieldEntry>, kCategoryCount> Entries;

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
