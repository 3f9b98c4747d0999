#pragma once
// A card page: the text blocks of one card image in page order, the image, its size, the
// language, the rule set and the number of blocks per class; plus the operations every
// classification pass uses (statistics, neighbours, removal, cutting a block in pieces) and the
// readers that fill the blocks' texts from the engines.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "recogcore/rule_set.h"
#include "recogcore/text_block.h"

class CRecogImage;

namespace recog {

class CRecogEngines;

// Class, decided mark and recognition flag given to a piece cut out of a block.
struct PieceSpec {
  int classId = kUndecidedClass;
  int decided = 0;
  int recogFlag = -1;
  bool parentClass = false;  // take the class of the block being cut instead of classId
};

class CRecogPage {
 public:
  CRecogPage();
  virtual ~CRecogPage();
  CRecogPage(const CRecogPage&) = delete;
  CRecogPage& operator=(const CRecogPage&) = delete;

  // ---- blocks ----
  size_t BlockCount() const { return blocks_.size(); }
  CTextBlock& Block(size_t i) { return *blocks_[i]; }
  const CTextBlock& Block(size_t i) const { return *blocks_[i]; }
  // Appends a block the page then owns; returns it.
  CTextBlock* AppendBlock(std::unique_ptr<CTextBlock> block);
  CTextBlock* AppendBlock();
  // Puts `block` in the place of block i (which is destroyed).
  CTextBlock* ReplaceBlock(size_t i, std::unique_ptr<CTextBlock> block);
  int IndexOf(const CTextBlock* block) const;  // -1 when not on the page

  void Clear();
  // 0 when the block is not on the page; else removes and destroys it, relinks all neighbours.
  int RemoveBlock(CTextBlock* block);
  int BlocksOfClass(int classId, std::vector<CTextBlock*>& list);
  void UndecidedBlocks(std::vector<CTextBlock*>& list);
  CTextBlock* FirstOfClass(int classId);
  int CountClass(int classId);
  // Recounts every block's text and measures (CTextBlock::UpdateMetrics). The page's own
  // operations that rewrite texts or cut blocks end with it, and so does every removal of a
  // block (through LinkNeighbours).
  void UpdateAllMetrics();
  // Brings the metrics up to date, then finds each block's nearest neighbour on every side.
  void LinkNeighbours();

  // ---- language and rules ----
  // Loads the rule set for the code; without rules shows "Cann't find language library file!"
  // and returns 0; else sets the code page and returns 1.
  int SetLanguage(int languageCode);

  // ---- cutting ----
  // Cuts block i at the match: a head of more than 2 characters (or of 2 Han characters) before
  // the group and a tail of as many after it become new blocks appended to the page (left or right
  // edge kept from the block), the group becomes the middle piece in the block's place; 1
  // when cut, 0 for a group that is empty or outside the text (nothing changes).
  int CutBlock(size_t i, const SplitMatch& match, const PieceSpec& middle, const PieceSpec& sides);
  // Sweeps the blocks (pieces appended on the way included) with a split list of `rules`:
  // each block of more than 2 characters whose text a rule matches is cut; the middle piece
  // gets the rule's class, recognition flag 2, and is decided unless that class is 12 (a class
  // 12 group of 10 characters or fewer does not cut). Heads and tails are undecided. Every
  // block's metrics are current afterwards.
  void SplitByRules(const CRuleSet& rules, SplitList list);

  // ---- text recognition of blocks ----
  // Reads every block as one line with the English engine; a mark drawn beside the line (a
  // logo read as a letter or a sign) goes from its head and from its tail. On a photographed
  // page, a line holding a letter the engine was unsure of is read by the neural line model
  // too, whose reading it keeps where NeuralReplacement says so.
  int ReadLinesInEnglish(CRecogEngines& engines);
  // A line the English engine read as nothing (a blurred number in a thin face on a
  // photograph) is read by the neural line model, whose reading is taken when it is a number:
  // seven digits or more with a number's marks, after a label or a symbol's reading at most.
  int ReadEmptyLinesAsNumbers(CRecogEngines& engines);
  // Cuts block i after its first line when the next line is set in clearly larger or smaller
  // type (a slogan under a company name read as one block); the second line is appended.
  void SplitAtTypeSizeChange(size_t i);
  int SplitWrappedLines();
  // Whether the centre of the characters of `b` from `from` on (boxes relative to its corner,
  // as read) lies inside another block of the page that does not also hold the centre of the
  // characters before `from`.
  bool LiesInAnotherBlock(const CTextBlock& b, int32_t from) const;
  // Reads each block with the page engine; on a photographed page a line without East Asian
  // characters is read again by the neural line model as ReadLinesInEnglish reads its lines.
  int ReadRegions(CRecogEngines& engines);
  // Joins two blocks that are the upper and lower halves of one line of large characters: they
  // touch, and their left and right edges agree.
  int JoinLineHalves();
  // Cuts a block that a drawn rule crosses (a block at least 40 pixels high, at most a tenth
  // as wide as high, inked down its middle in nine rows of ten, over at least half the block's
  // rows and twice its height): the columns on each side of the rule, up to their last ink,
  // become a block of their own (columns of a card parted by a vertical rule, which the layout
  // took as one line).
  int SplitAtRules();
  // Cuts a block where the characters change size across a gap at least as wide as the
  // smaller characters are high (a name in large type followed by a title in small type).
  int SplitAtSizeChanges();
  // Cuts a block that holds two lines of text into the two, at a band of blank rows across its
  // middle: each line at least a quarter of the block's height, the block at least four times as
  // wide as the higher line is high (so that a character with a gap between its strokes is
  // never cut).
  int SplitAtBlankRows();
  // Gives the page the ink its layout left out. The ink is gathered into lines (connected
  // pieces sharing rows, no further apart than 1.5 times the higher one is high); a piece is
  // held by a block when at least half its box lies inside the block's. A line that holds no
  // block and is at least 1.5 times as wide as high becomes a block. The blocks that hold
  // pieces of a line become one block over the whole line (with the slivers lying mostly
  // inside it) when at least a tenth of its ink is held by none or two of them overlap (a large
  // character left out of a name, a name or a line cut into pieces), as long as the line's
  // pieces of character size run without a blank row (or one of its pieces reaches over all its
  // rows and no block holding it lies wholly above another in the same columns: large
  // characters built of parts one over another) and the block is at most 1.5 times as high as
  // they are. Pieces higher than a quarter of the image, wider than half of it or more than
  // four times as high as the page's median piece are no text.
  int AddMissedInk();
  // Joins two blocks that hold the same line twice (a block cut at blank rows repeating a line
  // the layout also gave on its own): they overlap by at least four fifths of the smaller one,
  // and their heights differ by less than 1.3 times.
  int JoinRepeatedBlocks();
  // Cuts a mark drawn at the start or the end of a block (a logo beside a company name and the
  // line under it, a name in large type beside its title) off into a block of its own: the
  // mark is at least 1.4 times as high as the rest's tallest line and stands apart from the
  // rest by a gap of at least a quarter of that line's height when it is compact (at most
  // twice as wide as high, at most half as wide as the rest), otherwise of half of it. The
  // rest's block is cut to its ink.
  int SplitOffMarks();
  // Reads the decided contact blocks again in English, from the value after a Chinese label.
  // Where the two readings of an e-mail or web address differ or are malformed, or those of a
  // number disagree on a digit, the neural line model (region language kLanguageLineModel)
  // reads the zone a third time: a well-formed address stands over malformed ones, two
  // readings that agree over the third, the first reading when nothing decides; for a number
  // it can only side with the re-read's digits. Without the model the first two decide alone.
  int RereadContactsInEnglish(CRecogEngines& engines);
  // The e-mail and web addresses of a page read line by line in English: the English engine
  // reads each one's zone again, and where that reading differs or the first is malformed the
  // neural line model reads it a third time, chosen among as above (a label the second and
  // third readings hold before the address is left out).
  int RereadAddressesWithLineModel(CRecogEngines& engines);
  // Trims every text and removes the blocks of n characters or fewer; the metrics of the kept
  // blocks are current afterwards.
  int RemoveShortBlocks(int n);
  int DetectScript();
  // Converts the English engine's 8-bit text with the page's code page.
  std::wstring FromEngineText(const char* bytes) const;

  // ---- fields ----
  CRecogImage* image = nullptr;  // not owned
  int32_t width = 0;
  int32_t height = 0;
  std::wstring imageFile;
  int32_t language = 0;
  CRuleSet rules;
  int32_t codePage = 1252;
  bool photographed = false;  // the page is a photographed card's (see CPreparation)
  std::array<int32_t, kClassCount> classCounts{};

 protected:
  std::vector<std::unique_ptr<CTextBlock>> blocks_;
};

// Languages read line by line with the English engine.
class CLinePage : public CRecogPage {};

// Languages read region by region or by the Japanese/Korean program: the main rule set holds
// the English rules, the second one those of the page's own language.
class CFieldPage : public CRecogPage {
 public:
  // Main rule set: English (code 1); second rule set: the code's. Nothing is reported.
  void LoadRules(int languageCode);
  CRuleSet languageRules;
};

// The pages of the two-polarity layout.
class CLayoutPage : public CRecogPage {};

}  // namespace recog
