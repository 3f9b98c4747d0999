#pragma once
// The classification passes that turn a page's text blocks into contact fields: split rules,
// text cleaning, class rules, the label and neighbour passes, and the fallback decisions that
// fill the fields still missing at the end.
#include <string>

#include "recogcore/field_classes.h"

namespace recog {

class CRecogPage;
class CFieldPage;
class CRuleSet;
class CTextBlock;

// A keyword label and the field it stands in front of ("Tel:" and a telephone number).
struct LabelPair {
  int label;
  int field;
};

// The labels whose right neighbour is looked at, in the order they are looked at.
inline constexpr LabelPair kRightOfLabelPairs[] = {
    {classes::kTelephoneLabel, classes::kTelephone}, {classes::kFaxLabel, classes::kFax},
    {classes::kMobileLabel, classes::kMobile},       {classes::kEmailLabel, classes::kEmail},
    {classes::kHomePageLabel, classes::kHomePage}};

// Largest number of equal characters (lower case, at most 255 of each) when the shorter text is
// laid at each offset of the longer one.
int Similarity(const std::wstring& a, const std::wstring& b);
int ScriptScore(const std::wstring& text);

void DecideAs(CTextBlock& block, int classId);
// A Chinese company name that ends with its legal form (…有限公司, …集团, …事务所).
bool EndsWithChineseLegalForm(const std::wstring& text);

// ---- label and neighbour passes ----
int SplitBySplitRules(CRecogPage& page);
// A line cut where a drawn phone, mobile or fax symbol, read as a word of one to three signs
// ("+61 2 9621 4444 © 0449 960 923", "Sebastian Blackwood ®© +65 6873 8708"), stands before a
// number: the text before it and the number become blocks of their own, the symbol goes.
int SplitAtNumberSymbols(CRecogPage& page);
// Keeps only the letters, digits and the marks of an English card's contact texts; the metrics
// are current afterwards.
int CleanEnglishText(CRecogPage& page);
// The ordinal mark of a floor or door number in an address ("Calle Mayor, 12, 3º"), which the
// reader gives as '%' or a degree sign: a mark right after a number of one or two digits that
// follows a comma, and before a space, a comma or the end, becomes 'º'.
void MendOrdinalMarks(std::wstring& text);
// The same mark read as a letter, a digit or a sign ("Paseo de Gracia, 367, 92"), told by its
// place: the last character of a number of one or two digits that follows a comma and is not
// followed by a word, whose box sits at the number's top and ends well above its foot, becomes
// 'º'. Only characters with boxes of their own count.
void MendRaisedOrdinals(CTextBlock& block);
// A Canadian postal code after its province ("Toronto, ON M5J 2T3") read with a digit for a
// letter or a letter for a digit ("ON MSJ 273"): each place takes the kind the code has there,
// when every misread has one likely reading.
void MendCanadianPostCodes(std::wstring& text);
int RemoveTinyBlocks(CRecogPage& page);
// A reader often puts a space after a dot of a web or e-mail address on a blurred picture:
// "www. example.com", "john. smith@example.com", "name@example. com" lose that space.
std::wstring CloseSpacesAfterDots(const std::wstring& text);
// Misreads of a web or e-mail address's dots: "www, example.com", "www example.com" and
// "vww.example.com" become "www.example.com"; "name@example com" and "www.example net" get the
// dot before their last part back; a misread "://" after http or https ("https:/Mwww.") is
// made whole; an underscore of an e-mail address read as a space ("ian lindqvist@example.com")
// is put back.
std::wstring MendAddressWords(const std::wstring& text);
// The "://" of a web address read as one to four other signs or strokes ("https:/Mwww.",
// "http;IIwww.", "http:/Awww.", "http:www.", "https-/www-example.com") is written out again,
// with the dot after the www; true when the text changed. Only "http" at the start of a word
// counts, and only when a "www" and its host follow.
bool MendWebScheme(std::wstring& text);
// Digits read as letters in the name part of a lower-case e-mail address.
std::wstring MendMailDigits(const std::wstring& word);
// Both of the above on every block, then CompleteMailHostsFromWeb and MendWebLinesByMailHost.
int CloseSpacesInAddresses(CRecogPage& page);
// An e-mail address whose host lost its end at a dot ("nakamura@copperfieldmorrison.") takes the
// rest from the card's web address whose host begins so ("www.copperfieldmorrison.com.au"); a
// block just right of the address on its line that holds no more than that end and a letter or
// two ("n.com.au", read apart from the address) goes.
int CompleteMailHostsFromWeb(CRecogPage& page);
// A web address whose start the reader garbled ("wa. jiahe-tech.com", "wywhuateng.com.cn",
// "hitpyiwwhongyun-ech.com") and whose host reads alike the host of an e-mail address on the
// card, part by part, is written out as "www." or "http://www." and that host; a label before a
// colon stays. A web address read whole is left to AgreeNetHosts.
int MendWebLinesByMailHost(CRecogPage& page);
// Brings the metrics up to date (the rules weigh a block's digit runs), then runs all class
// rules on every undecided block.
int ApplyRulesToUndecided(CRecogPage& page);
int LabelPasses(CRecogPage& page);
// The label passes score blocks with the keyword rules of `scorer`, the page's own rule set or
// the second one of a page read in another language.
// Right of a label: the undecided right neighbour of a decided label block becomes the field
// when the scorer gives it the field's keyword score or it reads as a number by its digit run
// weight; with `afterField` a decided block of the field leads its right neighbour in the same
// way (a number that goes on in a second block).
int ClassifyRightOfLabel(CRecogPage& page, const CRuleSet& scorer, const LabelPair& pair,
                         bool afterField);
// The same with the page's rules, after the label or the field.
int ClassifyRightOfLabel(CRecogPage& page, int label, int field);
// Every pair of kRightOfLabelPairs, with the page's rules, after the label or the field.
int ClassifyRightOfLabels(CRecogPage& page);
// Left of the block: until nothing changes, an undecided block whose left neighbour has the
// label's or the field's class becomes the field when the scorer gives it the field's keyword
// score, and then that neighbour, when undecided and scored for the label, becomes the label.
// With `labelSuffices` a block after the label's class becomes the field without a score.
int ClassifyLeftLabelled(CRecogPage& page, const CRuleSet& scorer, const LabelPair& pair,
                         bool labelSuffices);
int ClassifyByLeftLabel(CRecogPage& page, int label, int field);
// An e-mail address after its label is taken without a score; a home page is always scored.
int ClassifyEmailByLabel(CRecogPage& page);
int ClassifyWebByLabel(CRecogPage& page);
int FindRepeatedCompany(CRecogPage& page);
int GrowClass(CRecogPage& page, int classId, bool horizontalOnly);
int MergeSameClass(CRecogPage& page, int classId, bool horizontalOnly);

// ---- fallback decisions ----
// Cuts a title line that carries the department behind a separator (a bar, a middle dot, a
// spaced dash or slash, a comma) into the title and the department.
int SplitTitleAndDepartment(CRecogPage& page);
int FinalPass(CRecogPage& page);
int DropSingleCharacters(CRecogPage& page);
int NameNearTitle(CRecogPage& page);
int NameFromEmail(CRecogPage& page);
int CompanyFromContacts(CRecogPage& page);
int ExtendCompanyBySimilarity(CRecogPage& page);
int MergeNameCompanyFragments(CRecogPage& page);
int AddressByKeyword(CRecogPage& page);
// Takes off an address's text what the card sets around the address: the label before it, a
// letter ("A 201 Raffles Place", "A. Level 24", "A北京市...", but not the "A" of "A座"), the
// word ("Add.", "Address ") or a short word before a colon (a label the English reader made
// letters of: "bht: 290 Marina Boulevard" for "地址："), and a Chinese
// postcode, after its own label ("邮编：100081", in brackets or not) or bare after the last
// character of a Chinese address ("光华路597号2205室 100929"). Returns the postcode's digits,
// empty when the text held none.
std::wstring TakeAddressLabelAndPostCode(std::wstring& text);
// Chinese sets no space between its characters: spaces and line breaks beside a Chinese
// character go ("光华路597号 \n科技园2011室", the two lines of a wrapped address, are one).
std::wstring CloseChineseAddressSpaces(const std::wstring& text);
// Both on every decided address; a postcode taken out becomes a postcode field of its own.
int TidyAddresses(CRecogPage& page);
// The neighbour links miss the line under an address whose label the layout cut off (the
// address then starts right of the next line's start). An undecided line right under a
// decided address (its column overlapping, at most a line height below, in about the same type)
// that scores as an address, holds words and a number, or in the address's script is Chinese
// with a number or two to four Latin words parted by a comma ("Shenzhen, China"), and is no
// number, e-mail or web address, becomes address too (on two-language cards the English address
// under the Chinese).
int AddressTakesLinesUnder(CRecogPage& page);
// A decided address right under another (the same test) in the same script is joined to it,
// the upper line first.
int JoinAddressLines(CRecogPage& page);
int ExtendAddress(CRecogPage& page);
int RemoveNoise(CRecogPage& page);
int CleanPhoneNumbers(CRecogPage& page);
// Mends the legal form "Ltd" that the readers often see as "Lid" ("Co., Lid." -> "Co., Ltd."),
// after "Co", "Pty" or "Pte", in every text.
int MendLegalForms(CRecogPage& page);
// Takes a label glued to the e-mail address it names off the decided e-mail blocks:
// "E.jane@example.com", "Email:jane@example.com" (a small "e." is an initial and stays).
int CleanMailAddresses(CRecogPage& page);
// Takes a label and its colon off the decided web fields ("Web: www.example.com",
// "Website:example.com", "网址：www.example.cn"); the colon of a scheme ("http://") is none.
int CleanWebAddresses(CRecogPage& page);
// The host names of the decided e-mail and web fields read against each other: where two
// readings of the same part of a host ("copperfieid" and "copperfield", parts lying between dots
// and hyphens) differ only in letters a reader confuses (l i 1 I, rn m, rt n, cl d, 0 o, vv w,
// u v) or, in parts of three letters or more, in one other change ("bon", "bcn"), and one
// reading is backed by a further one (another e-mail or web field, a Latin company line that
// holds it, or a word many hosts hold: "tech"), the readings backed by nothing else take it. Hosts without a
// witness, or of unlike shape, stay as read; the name before an e-mail's '@' is never touched.
// A part read plain takes the accents another field of the same shape read in it, where the
// engine was sure of that field's line (its reliability under kUnsureAddressScore); a company
// line's accents go into no host.
int AgreeNetHosts(CRecogPage& page);
// The name before an e-mail's '@' read against the card's Latin name lines (name and English
// name fields, their words capitalised): a part of it between dots, underscores and hyphens of
// six letters or more that is one change from a word of the name, or from a word's initial set
// before a later word ("aalvarez" of "Ana Alvarez"), or two in parts of eight letters or more,
// takes the name's spelling with its accents taken off ("femandez" -> "fernandez"). Where the
// address begins with one word of the name and a lower-case word just left of it on its line is
// another ("priya" before "gallagher@example.com" on Priya Gallagher's card; or a word beginning
// with the initial the name gives), that word was the address's first part, cut off at the dot:
// it joins the address and its block goes. Short parts, parts far from every word of the name,
// and a card without a Latin name stay as read.
int AgreeMailWithName(CRecogPage& page);

}  // namespace recog
