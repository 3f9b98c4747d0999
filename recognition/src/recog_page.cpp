/*
 * Keeps a page's text blocks and reshapes them by appending, replacing, removing, linking and
 * cutting. The page owns its blocks through unique pointers, so a raw pointer given to a caller
 * dies when that block is replaced, removed or cleared. SplitByRules asks a rule set for a match
 * in each block's text and hands it to CutBlock, which builds up to three pieces and puts the
 * middle one in the old block's place. Cutting does not rebuild the neighbour links;
 * LinkNeighbours must run again before they are relied on.
 */
#include "recogcore/recog_page.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "plat/reporter.h"
#include "recogcore/recog_language.h"

namespace recog {

CRecogPage::CRecogPage() = default;
CRecogPage::~CRecogPage() = default;

CTextBlock* CRecogPage::AppendBlock(std::unique_ptr<CTextBlock> block) {
  blocks_.push_back(std::move(block));
  return blocks_.back().get();
}

CTextBlock* CRecogPage::AppendBlock() { return AppendBlock(std::make_unique<CTextBlock>()); }

// The assignment frees the old block, so links to it are nulled first throughout the page. They
// are not pointed at the new block. The index is not checked here; CutBlock checks it before
// calling.
CTextBlock* CRecogPage::ReplaceBlock(size_t i, std::unique_ptr<CTextBlock> block) {
  CTextBlock* old = blocks_[i].get();
  for (auto& b : blocks_) {
    if (b->leftNeighbour == old) b->leftNeighbour = nullptr;
    if (b->rightNeighbour == old) b->rightNeighbour = nullptr;
    if (b->upperNeighbour == old) b->upperNeighbour = nullptr;
    if (b->lowerNeighbour == old) b->lowerNeighbour = nullptr;
  }
  blocks_[i] = std::move(block);
  return blocks_[i].get();
}

int CRecogPage::IndexOf(const CTextBlock* block) const {
  for (size_t i = 0; i < blocks_.size(); ++i)
    if (blocks_[i].get() == block) return static_cast<int>(i);
  return -1;
}

// Width, height and language survive a clear; ReadResultText relies on that, as it sets them
// before calling this.
void CRecogPage::Clear() {
  blocks_.clear();
  classCounts.fill(0);
}

int CRecogPage::RemoveBlock(CTextBlock* block) {
  const int i = IndexOf(block);
  if (i < 0) return 0;
  blocks_.erase(blocks_.begin() + i);
  // Former neighbours still point at the erased block until this call resets every link.
  LinkNeighbours();
  return 1;
}

int CRecogPage::BlocksOfClass(int classId, std::vector<CTextBlock*>& list) {
  list.clear();
  for (auto& b : blocks_)
    if (b->decided && b->classId == classId) list.push_back(b.get());
  return static_cast<int>(list.size());
}

void CRecogPage::UndecidedBlocks(std::vector<CTextBlock*>& list) {
  list.clear();
  for (auto& b : blocks_)
    if (!b->decided) list.push_back(b.get());
}

// Unlike BlocksOfClass, this also returns a block whose class is not yet decided.
CTextBlock* CRecogPage::FirstOfClass(int classId) {
  for (auto& b : blocks_)
    if (b->classId == classId) return b.get();
  return nullptr;
}

int CRecogPage::CountClass(int classId) {
  classCounts.fill(0);
  for (auto& b : blocks_) {
    // An undecided block counts as kUndecidedClass whatever its classId holds.
    const int c = b->decided ? b->classId : kUndecidedClass;
    if (c >= 0 && c < kClassCount) ++classCounts[c];
  }
  return (classId >= 0 && classId < kClassCount) ? classCounts[classId] : 0;
}

void CRecogPage::UpdateAllMetrics() {
  for (auto& b : blocks_) b->UpdateMetrics();
}

// Compares every pair of blocks and keeps the nearest one on each side. A block at a nonzero line
// distance is taken as left or right only; the column distance counts just when the line distance
// is 0.
void CRecogPage::LinkNeighbours() {
  UpdateAllMetrics();
  for (auto& b : blocks_)
    b->leftNeighbour = b->rightNeighbour = b->upperNeighbour = b->lowerNeighbour = nullptr;
  for (auto& pa : blocks_) {
    CTextBlock& a = *pa;
    for (auto& pb : blocks_) {
      CTextBlock* b = pb.get();
      if (b == &a) continue;
      const int32_t r = a.SameLineDistance(*b);
      const int32_t v = a.SameColumnDistance(*b);
      if (r > 0) {
        if (!a.rightNeighbour || b->left < a.rightNeighbour->left) a.rightNeighbour = b;
      } else if (r < 0) {
        if (!a.leftNeighbour || b->right > a.leftNeighbour->right) a.leftNeighbour = b;
      } else if (v > 0 && v < 3 * a.lineHeight) {
        if (!a.lowerNeighbour || b->top < a.lowerNeighbour->top) a.lowerNeighbour = b;
      } else if (v < 0 && -v < 3 * a.lineHeight) {
        if (!(a.upperNeighbour && a.upperNeighbour->bottom >= b->bottom)) a.upperNeighbour = b;
      }
    }
  }
}

int CRecogPage::SetLanguage(int code) {
  // The code is stored even when the rule file fails to load, while codePage then keeps its former
  // value.
  language = code;
  if (!rules.LoadRuleFile(code)) {
    plat::ShowMessage(L"Cann't find language library file!", L"", plat::kOk);
    return 0;
  }
  codePage = CodePageForLanguage(code);
  return 1;
}

void CFieldPage::LoadRules(int code) {
  rules.LoadRuleFile(LanguageCode(RecogLanguage::kEnglish));
  languageRules.LoadRuleFile(code);
}

namespace {

// A piece of `parent` made of its characters [from, from + count): text, absolute rectangles,
// rectangle from the characters.
std::unique_ptr<CTextBlock> MakePiece(const CTextBlock& parent, int from, int count,
                                      const PieceSpec& spec) {
  auto piece = std::make_unique<CTextBlock>();
  piece->text = parent.text.substr(static_cast<size_t>(from), static_cast<size_t>(count));
  // Characters past kMaxCharacterBoxes stay in the text but get no box.
  for (int k = 0; k < count && k < kMaxCharacterBoxes; ++k)
    piece->chars[k] = parent.AbsoluteCharacterBox(from + k);
  piece->charsAbsolute = 1;
  piece->BoundsFromCharacters();
  piece->classId = spec.parentClass ? parent.classId : spec.classId;
  piece->decided = spec.decided;
  piece->recogFlag = spec.recogFlag;
  return piece;
}

// A mark between two fields on one line: a bar (also the Han stroke a reader gives for one), a
// slash, a middle dot or a comma.
bool IsFieldSeparator(wchar_t c) {
  // 「 and 」: a bar read as a corner bracket.
  return std::wstring_view(L"/\uff0f|\uff5c\u4e28\u00b7\u30fb\u2022,\uff0c\u3001\u300c\u300d")
             .find(c) != std::wstring_view::npos;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == 0x3000; }

// Separator marks at the cut edge of a head (its end) or a tail (its start) go with the cut,
// and the blanks around them; an edge without such a mark is left as it is.
void TrimCutEdge(CTextBlock& piece, bool head) {
  std::wstring& t = piece.text;
  const size_t n = t.size();
  // Characters counted from the cut edge inwards.
  auto at = [&](size_t k) { return head ? t[n - 1 - k] : t[k]; };
  size_t k = 0;
  while (k < n && IsBlank(at(k))) ++k;
  if (k == n || !IsFieldSeparator(at(k))) return;
  while (k < n && (IsBlank(at(k)) || IsFieldSeparator(at(k)))) ++k;
  // A piece made up of nothing but marks and blanks is left whole, so trimming never empties it.
  if (k == n) return;
  if (head) {
    // The boxes of the dropped characters are cleared with them. For "Tel 123 / " n is 10 and k is
    // 3, so boxes 7 to 9 are reset and "Tel 123" remains.
    for (size_t j = n - k; j < n && j < static_cast<size_t>(kMaxCharacterBoxes); ++j)
      piece.chars[j] = CharBox{};
    t.resize(n - k);
  } else {
    t.erase(0, k);
    piece.DropLeadingCharacters(static_cast<int>(k));
  }
  piece.BoundsFromCharacters();
}

}  // namespace

int CRecogPage::CutBlock(size_t i, const SplitMatch& m, const PieceSpec& middle,
                         const PieceSpec& sides) {
  if (i >= blocks_.size()) return 0;
  CTextBlock& block = *blocks_[i];
  const int len = block.TextLength();
  if (m.length <= 0 || m.start < 0 || m.start + m.length > len) return 0;
  const int s = m.start, n = m.length, e = m.start + m.length;
  block.MakeCharactersAbsolute();

  // A piece of two Han characters is a word ("主任" before its department), not residue.
  auto han = [&](int from) {
    const auto ideograph = [](wchar_t c) {
      return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
    };
    return ideograph(block.text[size_t(from)]) && ideograph(block.text[size_t(from) + 1]);
  };
  std::unique_ptr<CTextBlock> head, tail;
  // A remainder of one character, or of two that are not both Han, is dropped. The length test
  // comes first, so han never reads past the text.
  if (s > 2 || (s == 2 && han(0))) {
    head = MakePiece(block, 0, s, sides);
    TrimCutEdge(*head, true);
    // Trimming may have drawn the bounds in to the characters, so the outer edge is set back to
    // the block's own.
    head->left = block.left;
    head->UpdateMetrics();
  }
  auto mid = MakePiece(block, s, n, middle);
  mid->UpdateMetrics();
  if (len - e > 2 || (len - e == 2 && han(e))) {
    tail = MakePiece(block, e, len - e, sides);
    TrimCutEdge(*tail, false);
    tail->right = block.right;
    tail->UpdateMetrics();
  }
  if (head) AppendBlock(std::move(head));
  // This frees the block that the pieces were copied from, so head, middle and tail must all exist
  // by now.
  ReplaceBlock(i, std::move(mid));
  if (tail) AppendBlock(std::move(tail));
  return 1;
}

void CRecogPage::SplitByRules(const CRuleSet& ruleSet, SplitList list) {
  // The size is read anew on each turn, so heads and tails appended by CutBlock are searched too.
  // Each is shorter than its source, so the loop ends.
  for (size_t i = 0; i < blocks_.size(); ++i) {
    const CTextBlock& b = *blocks_[i];
    if (b.TextLength() <= 2) continue;
    const SplitMatch m = ruleSet.FindSplit(b.text, list);
    // A match without a class cuts only when longer than 10 characters: 10 is skipped, 11 is cut.
    if (!m.Found() || (m.classId == kUndecidedClass && m.length <= 10)) continue;
    PieceSpec middle{m.classId, m.classId == kUndecidedClass ? 0 : 1, 2, false};
    CutBlock(i, m, middle, PieceSpec{});
  }
  UpdateAllMetrics();
}

}  // namespace recog
