#pragma once
// The classification passes that turn a page's text blocks into contact fields: split rules,
// text cleaning, class rules, the label and neighbour passes, and the fallback decisions that
// fill the fields still missing at the end.
#include <string>

namespace recog {

class CRecogPage;
class CFieldPage;
class CTextBlock;

// Largest number of equal characters (lower case, at most 255 of each) when the shorter text is
// laid at each offset of the longer one.
int Similarity(const std::wstring& a, const std::wstring& b);
int ScriptScore(const std::wstring& text);

void DecideAs(CTextBlock& block, int classId);

// ---- label and neighbour passes ----
int SplitBySplitRules(CRecogPage& page);
int CleanEnglishText(CRecogPage& page);
int RemoveTinyBlocks(CRecogPage& page);
// A reader often puts a space after a dot of a web or e-mail address on a blurred picture:
// "www. example.com", "john. smith@example.com", "name@example. com" lose that space.
std::wstring CloseSpacesAfterDots(const std::wstring& text);
// Misreads of a web or e-mail address's dots: "www, example.com", "www example.com" and
// "vww.example.com" become "www.example.com"; "name@example com" and "www.example net" get the
// dot before their last part back.
std::wstring MendAddressWords(const std::wstring& text);
// Digits read as letters in the name part of a lower-case e-mail address.
std::wstring MendMailDigits(const std::wstring& word);
// Both of the above on every block.
int CloseSpacesInAddresses(CRecogPage& page);
int ApplyRulesToUndecided(CRecogPage& page);
int LabelPasses(CRecogPage& page);
int ClassifyRightOfLabel(CRecogPage& page, int label, int field);
int ClassifyByLeftLabel(CRecogPage& page, int label, int field);
int ClassifyEmailByLabel(CRecogPage& page);
int ClassifyWebByLabel(CRecogPage& page);
int FindRepeatedCompany(CRecogPage& page);
int GrowClass(CRecogPage& page, int classId, bool horizontalOnly);
int MergeSameClass(CRecogPage& page, int classId, bool horizontalOnly);

// ---- fallback decisions ----
int FinalPass(CRecogPage& page);
int DropSingleCharacters(CRecogPage& page);
int NameNearTitle(CRecogPage& page);
int NameFromEmail(CRecogPage& page);
int CompanyFromContacts(CRecogPage& page);
int ExtendCompanyBySimilarity(CRecogPage& page);
int MergeNameCompanyFragments(CRecogPage& page);
int AddressByKeyword(CRecogPage& page);
int ExtendAddress(CRecogPage& page);
int RemoveNoise(CRecogPage& page);
int CleanPhoneNumbers(CRecogPage& page);

}  // namespace recog
