#pragma once
// The passes of pages read region by region (Chinese) or by the Japanese/Korean program: the
// language's split lists, what the Japanese/Korean program must read, the language-rule label
// passes, the final field decisions and the clean-up of numbers and noise.
#include <string>

namespace recog {

class CFieldPage;
class CRecogEngines;
class CRecogPage;

// Takes a word made only of marks (no letter, digit or CJK character) off the head and the tail
// of each text: a logo or a drawn sign beside a line, read as "@)", "»" or "©".
int DropStrayMarks(CFieldPage& page);
// Cuts lines at a vertical bar standing between words ("Designer | Sales"): a separator printed
// between fields, or where the reader ran two columns into one line; and at a slash or a middle
// dot standing between two CJK words (a title and its department). With `keepTitles` a line
// that scores as a title is left whole (English pages cut title and department apart once the
// title is decided).
int SplitAtBars(CRecogPage& page, bool keepTitles = false);
// Cuts a line of Chinese text followed by its English form ("质量管理部 Quality Management",
// "副总裁 Vice President") into the two: the Chinese part without letters or digits, the
// English part two or more words of letters and no label, number or address.
int SplitChineseFromEnglish(CFieldPage& page);
// Writes out again the "://" of a home page's scheme that the reader lost or misread before
// "www." ("http:/Awww.", "http:/jwww.", "http:www."), the dot after a "www" lost or
// followed by a space before its host ("W wwwexample.cn", "http://www. example.cn"), and a
// "www" read with a v, an o, an a or an e for a w or with a w lost ("wew.example.cn",
// "网址:ww.example.cn"); the mended lines lose their character boxes.
int MendWebSchemes(CRecogPage& page);
// Writes an e-mail address's at sign again where the reader made a G, a copyright or a
// registered sign of it ("xin.liGjiahe.com.cn"): lower-case name, the mark, then a lower-case
// host with a dot and a top-level name of letters, the whole a word of its own; and after an
// e-mail label, where any character stands between the name and a host that begins as a home
// page's host on the card does ("Email: si.hanohuateng.com.cn" beside "www.huateng.com.cn").
int MendMailAtSigns(CRecogPage& page);
int SplitByLanguageRules(CFieldPage& page, int list);
int SplitPhoneNumbers(CFieldPage& page);
// True when the trimmed text is made of capitalised English words of more than 4 characters.
bool IsEnglishWords(const std::wstring& text);
int MarkForEastAsianReader(CFieldPage& page);
int MarkAllReadable(CFieldPage& page);
int ApplyLanguageRulesToUndecided(CFieldPage& page);
int EastAsianPrePass(CFieldPage& page);
int RegionLabelPasses(CFieldPage& page);
// Takes square and round marks out of the texts and removes the undecided blocks that read as
// noise; the metrics of the kept blocks are current afterwards.
int CleanEastAsianNoise(CFieldPage& page);
int NameNearestTitle(CFieldPage& page);
int NameByForm(CFieldPage& page);
int MergeIntoCompanyAndDepartment(CFieldPage& page);
int MergeIntoName(CFieldPage& page);
int RemoveLabelNoise(CFieldPage& page);
int RemoveUndecidedNoise(CFieldPage& page);
// A Chinese company read in one region with the line under it (a slogan, a logo's letters):
// the company ends with its legal form ("…有限公司", "…集团") at the line break, and what follows
// the break becomes an undecided block of its own.
int CutCompanyAtItsLegalForm(CFieldPage& page);
int TrimToLettersAndDigits(CFieldPage& page, int classId);
// A full stop read after the last word of a name or English name ("Guotao Zhao.") goes; one
// after an initial or a short abbreviation ("T.", "Jr.") stays.
int DropFullStopsAfterNames(CFieldPage& page);
// Tidies the contact and address fields after re-reading: what is left of a label in front of
// them goes (text up to a colon, words that are no part of a number, a stray mark before a
// mobile number or an address), look-alike letters between digits become digits, and e-mail
// and home-page texts lose their spaces.
// The country code 86 of a number on a mainland Chinese card read as two other digits with its
// plus lost ("06-28-1961 5477", "66 21 9217 6666"): a number that opens with a pair of digits
// looking like 86, then an area code and as many digits as a mainland number has after its
// country code. No number dialled at home opens that way (their area codes start with a 0).
// True when the text was mended.
bool MendLostMainlandCode(std::wstring& text);
// On a mainland Chinese card also mends a number's lost country code (`MendLostMainlandCode`).
int TidyReadContacts(CFieldPage& page);
// `ScriptScore` with all letters 'A' to 'z' one kind.
int LetterScriptScore(const std::wstring& text);
// A company name the reader cut in two on one line: a piece of CJK text just left of a company
// block, as tall and on the same line, is the company's head (often a place name, which on its
// own reads as a personal name) and is merged into it. So is a company name broken over two
// lines: the line right above, in the company's column and type, of Chinese characters with no
// legal form of its own, read as no field or as a company (or a name longer than any).
int JoinCompanyHeads(CFieldPage& page);
// The English lines of a Chinese-English card: numbers behind English or two-language labels,
// the English form of the name (capitalised words under or beside the name) and, by the English
// rules, company, title, department and address.
int ClassifyEnglishLines(CFieldPage& page);
int FieldDecisions(CFieldPage& page, CRecogEngines& engines);

}  // namespace recog
