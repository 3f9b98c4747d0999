// Reading the blocks' texts from the engines.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imagecodec/raster.h"

#include "plat/textconv.h"
#include "recogcore/engines.h"
#include "recogcore/field_classes.h"
#include "recogcore/neural_reading.h"
#include "recogcore/recog_language.h"
#include "recogcore/recog_page.h"
#include "recogimage/recog_image.h"

namespace recog {

namespace {

struct Zone {
  int32_t left, top, right, bottom;
  bool Negative() const { return left < 0 || top < 0 || right < 0 || bottom < 0; }
};

// The block's rectangle grown by the margins and cut to the image.
Zone GrowAndCut(const CTextBlock& b, int l, int t, int r, int bt, int width, int height) {
  Zone z{b.left - l, b.top - t, b.right + r, b.bottom + bt};
  z.left = std::max(z.left, 0);
  z.top = std::max(z.top, 0);
  z.right = std::min(z.right, width);
  z.bottom = std::min(z.bottom, height);
  return z;
}

uint8_t** Rows(CRecogImage* image) { return image->rows.data(); }

// Makes the zone the block's rectangle; false when the zone has a negative side.
bool MoveToZone(CTextBlock& b, const Zone& z) {
  b.left = z.left;
  b.top = z.top;
  b.right = z.right;
  b.bottom = z.bottom;
  return !z.Negative();
}

// Reads one zone of the image with the English engine: text into `out`, letter boxes (relative
// to the zone) into `rects`, the engine's score of each letter (0 sure) into `scores`.
void ReadZoneInEnglish(CRecogEngines& engines, CRecogImage* image, const Zone& z, int32_t index,
                       char (&out)[101], LetterRect (&rects)[100], uint8_t (&scores)[100]) {
  engines.EnglishRegionEx(index, Rows(image), image->width, image->height, z.left, z.top, z.right,
                          z.bottom, 0, out, 100, rects, scores);
}

void ReadZoneInEnglish(CRecogEngines& engines, CRecogImage* image, const Zone& z, int32_t index,
                       char (&out)[101], LetterRect (&rects)[100]) {
  uint8_t scores[100] = {};
  ReadZoneInEnglish(engines, image, z, index, out, rects, scores);
}

// The page engine's region record of a zone (a text line), to be read in `language`.
RegionRecord TextRegion(const Zone& z, int32_t language) {
  RegionRecord region{};
  region.left = static_cast<uint16_t>(std::clamp(z.left, 0, 0xFFFF));
  region.top = static_cast<uint16_t>(std::clamp(z.top, 0, 0xFFFF));
  region.right = static_cast<uint16_t>(std::clamp(z.right, 0, 0xFFFF));
  region.bottom = static_cast<uint16_t>(std::clamp(z.bottom, 0, 0xFFFF));
  region.type = 4;
  region.language = language;
  return region;
}

// The region in which the page engine's line recogniser reads a zone with the neural line model
// alone. It reads the region as it is given, so the zone grows by a sixth of its height, the
// room the model wants around a line, within the page.
RegionRecord LineModelRegion(const Zone& z, int32_t imageWidth, int32_t imageHeight) {
  const int32_t room = std::max(2, (z.bottom - z.top) / 6);
  return TextRegion(Zone{std::max(0, z.left - room), std::max(0, z.top - room),
                         std::min(imageWidth, z.right + room), std::min(imageHeight, z.bottom + room)},
                    kLanguageLineModel);
}

// A photographed line's reading by the neural model, where NeuralReplacement prefers it to the
// engine's `text` (whose boxes in `rects` are replaced as well). Lines the engine was sure of
// all through are not read again, unless they hold a malformed e-mail or web address or a word
// a letter off one of a card's vocabulary (NearVocabularyWord), or `doubtUnlisted` and the
// English word list lacks one of their words of three or more plain letters.
void RereadUnsureLine(CRecogEngines& engines, int32_t imageWidth, int32_t imageHeight,
                      const Zone& z, std::wstring& text, LetterRect (&rects)[100],
                      const uint8_t (&scores)[100], bool doubtUnlisted) {
  if (text.empty() || text.size() > 100) return;
  // Lines whose only unsure words are lone marks (an icon before a number read as "®") are not
  // read again: a mark gives way to nothing but another mark.
  bool wordsToMend = false;
  for (size_t start = 0; start < text.size() && !wordsToMend;) {
    size_t end = text.find(L' ', start);
    if (end == std::wstring::npos) end = text.size();
    const bool mark = end == start + 1 && !std::iswalnum(static_cast<wint_t>(text[start]));
    wordsToMend = !mark && std::any_of(scores + start, scores + end,
                                       [](uint8_t s) { return s >= kUnsureLetterScore; });
    // A malformed e-mail or web address is read again, sure or not: the model reads it whole; so
    // is a word a letter off one of a card's title, company or address words ("Adninistration").
    const std::wstring word = text.substr(start, end - start);
    wordsToMend = wordsToMend || MalformedNetAddressWord(word) || NearVocabularyWord(word);
    if (doubtUnlisted && !wordsToMend && end - start >= 3) {
      wordsToMend = std::all_of(word.begin(), word.end(), [](wchar_t c) {
                      return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
                    }) && !engines.KnownWord(word);
    }
    start = end + 1;
  }
  if (!wordsToMend) return;
  RegionRecord region = LineModelRegion(z, imageWidth, imageHeight);
  std::vector<CharResult> records;
  if (ReadWholeRegion(engines, region, records) != 0) return;
  const std::vector<NeuralChar> neural =
      NeuralCharsFromRecords(records.data(), static_cast<int32_t>(records.size()), z.left);
  if (neural.empty()) return;
  auto better =
      NeuralReplacement(text, rects, scores, neural,
                        [&](const std::wstring& word) { return engines.KnownWord(word); });
  // A number the model reads with its groups run together pairs with no word of the engine's:
  // the line's number is weighed whole.
  bool unsureDigit = false;
  for (size_t k = 0; k < text.size(); ++k)
    if (text[k] >= L'0' && text[k] <= L'9' && scores[k] >= kUnsureLetterScore) unsureDigit = true;
  const LineReading read = better ? *better : LineReading{text, {rects, rects + text.size()}};
  if (auto number = NeuralLineNumber(read, neural, unsureDigit)) better = std::move(number);
  if (!better || better->text.size() > 100) return;
  text = better->text;
  std::fill(std::begin(rects), std::end(rects), LetterRect{});
  std::copy(better->rects.begin(), better->rects.end(), rects);
}

// A photographed line the page engine read without an East Asian character (`n` records of the
// zone, a line break first) read again by the neural model as an English card's line is: the block
// takes the better reading and its boxes. Lines of more than one line of text stay as read.
void RereadUnsureLatinRegion(CRecogEngines& engines, int32_t imageWidth, int32_t imageHeight,
                             const Zone& z, const CharResult* records, int32_t n, CTextBlock& b) {
  std::wstring text;
  LetterRect rects[100] = {};
  uint8_t scores[100] = {};
  for (int32_t k = 1; k < n; ++k) {
    const CharResult& r = records[k];
    if (r.code == 10 || (r.code >= 0x2E80 && r.code < 0xFB00)) return;
    if (r.code == 0) continue;
    if (text.size() + 2 > 100) return;
    if (r.spaces != 0 && !text.empty()) {
      // A space spans the gap between the letters beside it.
      const LetterRect& before = rects[text.size() - 1];
      rects[text.size()] = {before.right, before.top, std::max(before.right, r.left - z.left),
                            before.bottom};
      text += L' ';
    }
    rects[text.size()] = {r.left - z.left, r.top - z.top, r.right - z.left, r.bottom - z.top};
    scores[text.size()] = r.scores[0];
    text += static_cast<wchar_t>(r.code);
  }
  const std::wstring read = text;
  // The Latin lines of a Chinese card are mostly names and places in pinyin, which the list lacks:
  // only the engine's doubt sends them to the model.
  RereadUnsureLine(engines, imageWidth, imageHeight, z, text, rects, scores, false);
  if (text == read) return;
  b.text = text;
  b.ClearCharacterBoxes();
  for (size_t k = 0; k < text.size() && k < static_cast<size_t>(kMaxCharacterBoxes); ++k)
    b.chars[k] = CharBox{rects[k].left, rects[k].top, rects[k].right, rects[k].bottom};
}

bool EastAsian(wchar_t c) { return c >= 0x2E80 && c < 0xFB00; }

// The Latin words of a photographed line that holds East Asian characters too (the neural model's
// reading, which no second reading checks) take the long word of a card's vocabulary they are a
// letter off (VocabularyWordOneOff); a changed word's characters share its box.
void MendVocabularyWordsOfMixedLine(CTextBlock& b) {
  if (std::none_of(b.text.begin(), b.text.end(), EastAsian)) return;
  const size_t n = b.text.size();
  auto boxAt = [&](size_t i) {
    return i < static_cast<size_t>(kMaxCharacterBoxes) ? b.chars[i] : CharBox{};
  };
  std::wstring text;
  std::vector<CharBox> boxes;
  bool changed = false;
  for (size_t start = 0; start < n;) {
    if (b.text[start] == L' ' || EastAsian(b.text[start])) {
      text += b.text[start];
      boxes.push_back(boxAt(start++));
      continue;
    }
    // A word ends at a space, an East Asian character, or a capital after a small letter: the
    // model runs Latin words on a Chinese card's line together ("QualityManagemen").
    size_t end = start + 1;
    while (end < n && b.text[end] != L' ' && !EastAsian(b.text[end]) &&
           !(std::iswlower(static_cast<wint_t>(b.text[end - 1])) &&
             std::iswupper(static_cast<wint_t>(b.text[end]))))
      ++end;
    const std::wstring word = b.text.substr(start, end - start);
    const std::wstring better = VocabularyWordOneOff(word);
    if (better.empty()) {
      text += word;
      for (size_t i = start; i < end; ++i) boxes.push_back(boxAt(i));
    } else {
      CharBox all;
      for (size_t i = start; i < end; ++i) {
        const CharBox c = boxAt(i);
        if (!c.Known()) continue;
        all = all.Known() ? CharBox{std::min(all.left, c.left), std::min(all.top, c.top),
                                    std::max(all.right, c.right), std::max(all.bottom, c.bottom)}
                          : c;
      }
      const auto count = static_cast<int64_t>(better.size());
      for (int64_t k = 0; k < count; ++k)
        boxes.push_back(
            all.Known()
                ? CharBox{static_cast<int32_t>(all.left + (all.right - all.left) * k / count),
                          all.top,
                          static_cast<int32_t>(all.left + (all.right - all.left) * (k + 1) / count),
                          all.bottom}
                : CharBox{});
      text += better;
      changed = true;
    }
    start = end;
  }
  if (!changed) return;
  b.text = text;
  b.ClearCharacterBoxes();
  for (size_t k = 0; k < boxes.size() && k < static_cast<size_t>(kMaxCharacterBoxes); ++k)
    b.chars[k] = boxes[k];
}

bool ColumnHasInk(const CRecogImage& image, int32_t x, int32_t top, int32_t bottom) {
  if (image.bitsPerPixel != 1 || x < 0 || x >= image.width) return false;
  for (int32_t y = std::max(top, 0); y < std::min(bottom, image.height); ++y)
    if (imagecodec::InkAt(image.Row(y), x)) return true;
  return false;
}

// The English engine's language index for a page's language code: a European code's place
// after the first (code 10 itself: 10).
int32_t EnglishEngineIndex(int32_t language) {
  const int32_t first = LanguageCode(RecogLanguage::kFirstEuropean);
  return language > first ? language - first : language;
}

// Moves the zone's left and right edges out, by up to half its height, until they stand on
// blank columns: an edge taken from character boxes may fall inside the first or last letter.
void WidenToBlankColumns(const CRecogImage& image, Zone& z) {
  const int32_t reach = std::max(3, (z.bottom - z.top) / 2);
  for (int32_t k = 0; k < reach && z.left > 0 && ColumnHasInk(image, z.left, z.top, z.bottom); ++k)
    --z.left;
  for (int32_t k = 0; k < reach && z.right < image.width &&
                      ColumnHasInk(image, z.right - 1, z.top, z.bottom);
       ++k)
    ++z.right;
}

// Block i's zone without the rows it shares with a line just above or below it (lines set
// close, whose boxes the layout let overlap by less than a quarter of the zone): those rows
// hold the other line's ink, and a character over the top of the next line's would look
// taller than its neighbours.
Zone OwnRows(Zone z, const std::vector<std::unique_ptr<CTextBlock>>& blocks, size_t i) {
  for (size_t k = 0; k < blocks.size(); ++k) {
    const CTextBlock& o = *blocks[k];
    if (k == i || o.right <= z.left || o.left >= z.right) continue;
    const int32_t h = z.bottom - z.top;
    if (o.top > z.top && o.top < z.bottom && 4 * (z.bottom - o.top) < h) {
      z.bottom = o.top;
    } else if (o.bottom > z.top && o.bottom < z.bottom && 4 * (o.bottom - z.top) < h) {
      z.top = o.bottom;
    }
  }
  return z;
}

// Columns of ink of a zone, gathered into groups where the blank gap between two inked columns
// is narrower than `join`; each group with the rows its ink spans. Right and bottom exclusive.
struct InkGroup {
  int32_t left, top, right, bottom;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

// The widest gap inside a group when marks are looked for: an eighth of a block's height joins
// the parts of a mark, but a tall block (a logo as high as three lines beside one) would join
// the logo to the line beside it.
constexpr int32_t kMostMarkGap = 10;
// The most groups of ink a mark cut off a block's end may be made of (the characters of a name).
constexpr size_t kMostMarkGroups = 4;
// The least height of a piece of ink of a name set in large type, in pixels of a card read at
// 300 dpi (type of about 28 points); contacts and titles are set smaller.
constexpr int32_t kLargeTypeHeight = 24;

std::vector<InkGroup> InkGroups(const CRecogImage& image, const Zone& z, int32_t join) {
  std::vector<InkGroup> groups;
  if (image.bitsPerPixel != 1) return groups;
  for (int32_t x = z.left; x < z.right; ++x) {
    int32_t top = -1, bottom = -1;
    for (int32_t y = z.top; y < z.bottom; ++y)
      if (imagecodec::InkAt(image.Row(y), x)) {
        if (top < 0) top = y;
        bottom = y + 1;
      }
    if (top < 0) continue;
    if (!groups.empty() && x - groups.back().right < join) {
      InkGroup& g = groups.back();
      g.right = x + 1;
      g.top = std::min(g.top, top);
      g.bottom = std::max(g.bottom, bottom);
    } else {
      groups.push_back(InkGroup{x, top, x + 1, bottom});
    }
  }
  return groups;
}

// True when a block may be cut between the two neighbouring groups: both are character-sized,
// one is at least 1.4 times as high as the other, and the gap between them is at least as wide
// as the smaller one is high.
bool SizeChangesBetween(const InkGroup& a, const InkGroup& b, int32_t lineHeight) {
  const int32_t low = std::min(a.Height(), b.Height());
  const int32_t high = std::max(a.Height(), b.Height());
  const int32_t smallest = std::max(6, lineHeight / 4);
  if (low < smallest || a.Width() * 2 < a.Height() || b.Width() * 2 < b.Height()) return false;
  return high * 10 >= low * 14 && b.left - a.right >= std::max(low, 4);
}

bool IsAsciiLetterOrDigit(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// Whether `text` is a whole e-mail address as written: a name part of letters, digits and
// . _ - + before its one '@', and a host of at least two dot-separated labels of letters,
// digits and hyphens whose last is two or more letters. Nothing else on the line.
bool WholeMailAddress(const std::wstring& text) {
  const size_t at = text.find(L'@');
  if (at == 0 || at == std::wstring::npos || text.find(L'@', at + 1) != std::wstring::npos)
    return false;
  auto lower = [](wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9'); };
  for (size_t k = 0; k < at; ++k)
    if (!lower(text[k]) && text[k] != L'.' && text[k] != L'_' && text[k] != L'-' && text[k] != L'+')
      return false;
  if (text[0] == L'.' || text[at - 1] == L'.') return false;
  size_t labelStart = at + 1, labels = 0;
  for (size_t k = at + 1; k <= text.size(); ++k) {
    if (k < text.size() && (lower(text[k]) || text[k] == L'-')) continue;
    if (k < text.size() && text[k] != L'.') return false;
    if (k == labelStart) return false;  // an empty label
    ++labels;
    if (k == text.size()) {
      if (k - labelStart < 2) return false;
      for (size_t j = labelStart; j < k; ++j)
        if (!(text[j] >= L'a' && text[j] <= L'z')) return false;
    }
    labelStart = k + 1;
  }
  return labels >= 2;
}

// Whether a contact block's first reading stands against the English engine's second reading
// of the same ink: a whole e-mail address stands against a second reading that is no whole
// address, or that has a different length (on a blurred line the second reading merges or
// clips letters: "lin@" -> "hn@", "jiajianzi@" -> "jiajanzi@", or splits one in two).
bool KeepsFirstReading(int classId, const std::wstring& first, const std::wstring& second) {
  if (classId != classes::kEmail || !WholeMailAddress(first)) return false;
  return !WholeMailAddress(second) || second.size() != first.size();
}

// Whether `text` reads as one e-mail address (`mail`) or one web address: after a label ending
// in a colon ("E-mail:", "Web:") and a mark of one or two characters, with the spaces a reader sets beside a dot left out (later
// passes close them), address characters only; an e-mail address holds one '@' with a name
// before it; a web address may open with "http://" or "https://" and end in a path; the host
// holds at least two dot-separated parts (accented letters allowed), none empty or starting or
// ending in '-', the last of two or more letters, and a first part starting "ww" is "www"
// ("wwvw." is a misreading).
bool WellFormedNetAddress(const std::wstring& text, bool mail) {
  std::wstring t;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == L' ') {
      const size_t prev = t.empty() ? std::wstring::npos : t.size() - 1;
      size_t next = k;
      while (next < text.size() && text[next] == L' ') ++next;
      const bool besideDot = (prev != std::wstring::npos && t[prev] == L'.') ||
                             (next < text.size() && text[next] == L'.');
      if (!t.empty() && next < text.size() && !besideDot) t += L' ';
      k = next - 1;
      continue;
    }
    t += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(text[k])));
  }
  // A label before the address ends in a colon that is not a scheme's.
  for (size_t c = t.find(L':'); c != std::wstring::npos; c = t.find(L':', c + 1)) {
    if (t.compare(c, 3, L"://") == 0) continue;
    t.erase(0, c + 1);
    while (!t.empty() && t.front() == L' ') t.erase(0, 1);
    break;
  }
  // A mark in front of the address (an icon read as "A" or "@") is left out by later passes.
  const size_t gap = t.find(L' ');
  if (gap != std::wstring::npos && gap <= 2 && t.find(L' ', gap + 1) == std::wstring::npos)
    t.erase(0, gap + 1);
  if (t.empty() || t.find(L' ') != std::wstring::npos) return false;
  // An e-mail address holds one '@' (a second one would be in its host).
  std::wstring host, path;
  if (!SplitNetAddress(t, mail, L"._-+", &host, &path)) return false;
  // Host names may hold accented Latin letters ("lópezandsons.de").
  return WellFormedHost(host, true);
}

// The neural line model's reading of a zone of the page, one line of text; empty when the model
// isn't loaded, reads nothing there or finds more than one line.
std::wstring ReadZoneWithLineModel(CRecogEngines& engines, const CRecogImage& image, const Zone& z) {
  RegionRecord region = LineModelRegion(z, image.width, image.height);
  std::vector<CharResult> records;
  if (ReadWholeRegion(engines, region, records) != 0) return {};
  std::u16string units;
  bool lineSeen = false;
  for (const CharResult& r : records) {
    if (r.code == 10) {
      if (lineSeen) return {};
      lineSeen = true;
      continue;
    }
    if (r.spaces != 0 && !units.empty()) units.push_back(u' ');
    units.push_back(static_cast<char16_t>(r.code));
  }
  return plat::Utf16ToWide(units);
}

// The line model's reading of an e-mail address: the model reads the underscore in the name
// part, which sits below the letters, as a space; a space between two letters or digits before
// the '@' is one.
std::wstring ModelMailReading(std::wstring text) {
  const size_t at = text.find(L'@');
  for (size_t k = 1; k + 1 < std::min(at, text.size()); ++k)
    if (text[k] == L' ' && IsAsciiLetterOrDigit(text[k - 1]) && IsAsciiLetterOrDigit(text[k + 1]))
      text[k] = L'_';
  return text;
}

// An address as the readings are compared: lower case, without spaces, and a capital I or a
// digit 1 as the l they look like (the readers take each for the others; which one it is, the
// first two readings decide as before).
std::wstring AddressKey(const std::wstring& text) {
  std::wstring key;
  for (wchar_t c : text)
    if (c == L'I' || c == L'1') key += L'l';
    else if (!std::iswspace(static_cast<wint_t>(c)))
      key += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return key;
}

// A second reading of an address line may still hold the label before it ("E.", "Web:") that
// the first reading has lost: the reading without its spaces, less the head of up to eight
// characters whose removal brings it closest to the first reading.
std::wstring WithoutLabel(const std::wstring& reading, const std::wstring& first) {
  constexpr size_t kLongestLabel = 8;
  std::wstring compact;
  for (wchar_t c : reading)
    if (!std::iswspace(static_cast<wint_t>(c))) compact += c;
  const std::wstring key = AddressKey(compact), target = AddressKey(first);
  size_t best = 0, bestDistance = EditDistance(key, target);
  for (size_t cut = 1; cut <= kLongestLabel && cut < key.size(); ++cut) {
    const size_t d = EditDistance(key.substr(cut), target);
    if (d < bestDistance) best = cut, bestDistance = d;
  }
  return compact.substr(best);
}

// The readings of a contact line: the first, the English engine's re-read and the neural line
// model's (each empty when missing).
enum class Reading { kFirst, kReread, kModel };

// Which reading of an e-mail or web address stands when the line model has read it as well
// (`today`: the choice between the first two alone). A well-formed address stands over malformed
// ones; among what is left, two readings that agree stand over the third; of two well-formed
// readings that differ, the one nearer to the malformed third; when nothing decides, the choice
// between the first two stands.
Reading ChooseAddressReading(bool mail, const std::wstring& first, const std::wstring& reread,
                             const std::wstring& model, Reading today) {
  struct Candidate {
    Reading which;
    std::wstring key;
    bool wellFormed;
  };
  std::vector<Candidate> all;
  for (const auto& [which, text] : {std::pair{Reading::kFirst, &first},
                                    std::pair{Reading::kReread, &reread},
                                    std::pair{Reading::kModel, &model}})
    if (!text->empty()) all.push_back({which, AddressKey(*text), WellFormedNetAddress(*text, mail)});
  std::vector<Candidate> left;
  for (const Candidate& c : all)
    if (c.wellFormed) left.push_back(c);
  if (left.empty()) left = all;
  if (left.size() == 1) return left.front().which;
  auto among = [&](Reading r) {
    return std::any_of(left.begin(), left.end(), [&](const Candidate& c) { return c.which == r; });
  };
  for (size_t a = 0; a < left.size(); ++a)
    for (size_t b = a + 1; b < left.size(); ++b) {
      if (left[a].key != left[b].key) continue;
      // All that are left agreeing, the choice between the first two stands if it is among
      // them; otherwise the earlier of the two (the first reading keeps its label, a re-read
      // its spaces).
      const bool allAgree = std::all_of(left.begin(), left.end(),
                                        [&](const Candidate& c) { return c.key == left[a].key; });
      return allAgree && among(today) ? today : left[a].which;
    }
  // Two well-formed readings that differ, and a malformed one (a blurred reading that lost a dot
  // or took a space in): its letters are still a witness, and the nearer of the two to it stands.
  if (left.size() == 2 && all.size() == 3) {
    const auto out =
        std::find_if(all.begin(), all.end(), [](const Candidate& c) { return !c.wellFormed; });
    const size_t a = EditDistance(left[0].key, out->key), b = EditDistance(left[1].key, out->key);
    if (a != b) return a < b ? left[0].which : left[1].which;
  }
  // Nothing decides: the choice between the first two, or the earliest that is left.
  return among(today) ? today : left.front().which;
}

// Which reading of a telephone, mobile or fax number stands when the line model has read it as
// well (`modelReading`; its own reading loses the spaces between digit groups, so it never stands
// itself): the reading whose digits the model reads too; where the two hold different numbers of
// digits, the one whose digits are fewer changes away from the model's; where all three hold as
// many digits, each digit two of them agree on, written into the first reading (`block`, whose
// value starts at `valueStart`; it keeps its label and spacing); otherwise `today`, the choice
// between the first two alone. A model reading that holds a Chinese character reached into a
// label beside the number: what it read up to the last such character is no witness (a stroke
// of "手" reads as a 1), and where that leaves no digits the model is none.
Reading ChooseNumberReading(std::wstring& block, int32_t valueStart, const std::wstring& reread,
                            const std::wstring& modelReading, Reading today) {
  const std::wstring first = DigitsOf(block.substr(static_cast<size_t>(valueStart)));
  const std::wstring second = DigitsOf(reread);
  // Only what follows the model's last Chinese character is the number: a label's character at
  // the head of its reading ("机+8617955840382") is no part of it.
  const auto lastHan = std::find_if(modelReading.rbegin(), modelReading.rend(), IsHan);
  const std::wstring model = DigitsOf(std::wstring(lastHan.base(), modelReading.end()));
  if (model.empty()) return today;
  if (model == first) return Reading::kFirst;
  if (model == second) return Reading::kReread;
  if (first.size() != second.size() || first.size() != model.size()) {
    // The readings hold different numbers of digits: the one whose digits are nearer the
    // model's ("105122841124", the symbol before the number read as a 1, against a re-read
    // "TOLNA" with none, the model reading "05122841124").
    const size_t toFirst = EditDistance(first, model), toSecond = EditDistance(second, model);
    if (toFirst == toSecond) return today;
    return toFirst < toSecond ? Reading::kFirst : Reading::kReread;
  }
  std::wstring voted = first;
  for (size_t k = 0; k < voted.size(); ++k)
    if (second[k] == model[k]) voted[k] = second[k];
  if (voted == first) return Reading::kFirst;
  size_t digit = 0;
  for (size_t k = static_cast<size_t>(valueStart); k < block.size(); ++k)
    if (block[k] >= L'0' && block[k] <= L'9') block[k] = voted[digit++];
  return Reading::kFirst;
}

// Where the English engine should start reading a contact block: 0 for the whole block; the
// first letter or digit after a leading Chinese label ("手机:"); -1 when the block holds no
// letter or digit outside Chinese text.
int32_t StartAfterLabel(const std::wstring& text) {
  size_t firstLatin = text.size(), lastHan = text.size();
  for (size_t k = 0; k < text.size(); ++k) {
    if (IsHan(text[k])) lastHan = k;
    else if (IsAsciiLetterOrDigit(text[k]) && firstLatin == text.size()) firstLatin = k;
  }
  if (firstLatin == text.size()) return lastHan == text.size() ? 0 : -1;
  if (lastHan == text.size() || lastHan > firstLatin) return 0;  // Han inside the value: read all
  // Labels end in a colon or a space; the value may open with a sign or a bracket.
  size_t k = lastHan + 1;
  while (k < text.size() && !IsAsciiLetterOrDigit(text[k]) && text[k] != L'+' && text[k] != L'(')
    ++k;
  return static_cast<int32_t>(k);
}

// A mark drawn beside a line (a logo, a bullet, a square) read as a letter or a sign at its
// head: a first word of at most four characters (four only without a capital) standing apart
// from the rest by a gap of more than half the text's height, that either holds no letter or
// digit or stands much taller than the text (an initial such as "E." stays). The text's
// height is that of its capitals, digits and tall small letters, three quarters up their
// heights (one tall sign in the line does not make the text tall). Its length with the space
// after it; 0 when there is none. `boxes` holds one box per character of `text`, spaces
// included.
size_t LeadingMarkLength(const std::wstring& text, const LetterRect* boxes, size_t count) {
  const size_t space = text.find(L' ');
  if (space == std::wstring::npos || space == 0 || space > 4 || count < text.size()) return 0;
  size_t next = space;
  while (next < text.size() && text[next] == L' ') ++next;
  if (next + 2 > text.size()) return 0;
  // The text's height: that of its capitals, digits and tall small letters when it has any.
  auto tall = [](wchar_t c) {
    return std::iswupper(static_cast<wint_t>(c)) || std::iswdigit(static_cast<wint_t>(c)) ||
           std::wcschr(L"bdfhklt", c) != nullptr;
  };
  std::vector<int32_t> heights;
  for (int pass = 0; pass < 2 && heights.empty(); ++pass)
    for (size_t k = next; k < text.size(); ++k)
      if (text[k] != L' ' && (pass == 1 || tall(text[k]))) heights.push_back(boxes[k].bottom - boxes[k].top);
  if (heights.empty()) return 0;
  const size_t upper = heights.size() * 3 / 4;
  std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(upper), heights.end());
  const int32_t restHeight = heights[upper];
  int32_t markHeight = 0, markRight = 0;
  bool sign = true;
  for (size_t k = 0; k < space; ++k) {
    markHeight = std::max(markHeight, boxes[k].bottom - boxes[k].top);
    markRight = std::max(markRight, boxes[k].right);
    sign &= !std::iswalnum(static_cast<wint_t>(text[k]));
  }
  // A mark twice as tall as the text may stand as close as a word space.
  const int32_t gap = boxes[next].left - markRight;
  // One character whose ink runs out of the zone on the left, the piece of a logo the line's box
  // cut through, is a mark when it stands further apart than any two words of the line.
  if (space == 1 && boxes[0].left <= 1) {
    int32_t widest = -1;
    for (size_t k = next + 1; k + 1 < text.size(); ++k)
      if (text[k] == L' ' && text[k - 1] != L' ' && text[k + 1] != L' ')
        widest = std::max(widest, boxes[k + 1].left - boxes[k - 1].right);
    if (widest >= 0 && gap > widest) return next;
  }
  const bool towering = markHeight >= 2 * restHeight;
  if (restHeight <= 0 || (towering ? 4 * gap <= restHeight : 2 * gap <= restHeight)) return 0;
  // A word of four letters with a capital is more likely a name ("Omar") than a mark.
  if (space == 4 && std::any_of(text.begin(), text.begin() + 4, [](wchar_t c) { return std::iswupper(static_cast<wint_t>(c)) != 0; }))
    return 0;
  // Two or more digits are a house number ("296 Orchard Road"), however tall the reader boxed
  // them on a blurred photograph.
  if (space >= 2 && std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(space),
                                [](wchar_t c) { return std::iswdigit(static_cast<wint_t>(c)) != 0; }))
    return 0;
  return (sign || 10 * markHeight >= 14 * restHeight) ? next : 0;
}

// The same at a line's tail (a logo right of the company, read as "O" or "B|"): a last word of
// at most four characters standing apart from the text before it by more than half the text's
// height, that holds no letter or digit or stands much taller than the text; digits after a
// number are none. The length to cut off the end, the spaces before the mark included; 0 when
// there is none.
size_t TrailingMarkLength(const std::wstring& text, const LetterRect* boxes, size_t count) {
  if (count < text.size() || text.find_first_of(L"\r\n") != std::wstring::npos) return 0;
  size_t end = text.size();
  while (end > 0 && text[end - 1] == L' ') --end;
  const size_t space = text.find_last_of(L' ', end == 0 ? 0 : end - 1);
  if (end == 0 || space == std::wstring::npos || end - space - 1 > 4) return 0;
  size_t before = space;
  while (before > 0 && text[before - 1] == L' ') --before;
  if (before < 2) return 0;
  auto tall = [](wchar_t c) {
    return std::iswupper(static_cast<wint_t>(c)) || std::iswdigit(static_cast<wint_t>(c)) ||
           std::wcschr(L"bdfhklt", c) != nullptr;
  };
  std::vector<int32_t> heights;
  for (int pass = 0; pass < 2 && heights.empty(); ++pass)
    for (size_t k = 0; k < before; ++k)
      if (text[k] != L' ' && (pass == 1 || tall(text[k]))) heights.push_back(boxes[k].bottom - boxes[k].top);
  if (heights.empty()) return 0;
  const size_t upper = heights.size() * 3 / 4;
  std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(upper), heights.end());
  const int32_t restHeight = heights[upper];
  int32_t markHeight = 0, markLeft = INT32_MAX;
  bool sign = true;
  for (size_t k = space + 1; k < end; ++k) {
    markHeight = std::max(markHeight, boxes[k].bottom - boxes[k].top);
    markLeft = std::min(markLeft, boxes[k].left);
    sign &= !std::iswalnum(static_cast<wint_t>(text[k]));
  }
  if (restHeight <= 0 || 2 * (markLeft - boxes[before - 1].right) <= restHeight) return 0;
  // Three or four letters, not all thin strokes (bars read as "Ill"), are a word ("CEO" boxed
  // as high as the zone on a blurred photograph), not a mark; so are two or three letters with
  // an abbreviation's dot ("Inc.", "LTD." where a rule crosses the line, "Co.").
  const auto first = text.begin() + static_cast<std::ptrdiff_t>(space) + 1;
  const bool dotted = text[end - 1] == L'.';
  const auto last = text.begin() + static_cast<std::ptrdiff_t>(dotted ? end - 1 : end);
  const auto letters = last - first;
  auto letter = [](wchar_t c) { return std::iswalpha(static_cast<wint_t>(c)) != 0; };
  auto thin = [](wchar_t c) { return std::wcschr(L"Iil", c) != nullptr; };
  if ((letters >= 3 || (dotted && letters >= 2)) && std::all_of(first, last, letter) &&
      !std::all_of(first, last, thin))
    return 0;
  // Digits after a number are its last group, however tall the reader boxed them (on a blurred
  // photograph it boxes a group at the card's edge as high as the whole zone).
  const bool lastGroup = std::iswdigit(static_cast<wint_t>(text[before - 1])) &&
                         std::all_of(text.begin() + static_cast<std::ptrdiff_t>(space) + 1,
                                     text.begin() + static_cast<std::ptrdiff_t>(end),
                                     [](wchar_t c) { return std::iswdigit(static_cast<wint_t>(c)) != 0; });
  if (lastGroup) return 0;
  return (sign || 10 * markHeight >= 14 * restHeight) ? text.size() - before : 0;
}

// A connected piece of ink (8 neighbours): its box, right and bottom exclusive, and pixels.
struct InkPiece {
  int32_t left, top, right, bottom;
  int64_t pixels;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

std::vector<InkPiece> InkPieces(const CRecogImage& image) {
  const int32_t w = image.width, h = image.height;
  std::vector<uint8_t> ink(size_t(w) * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) ink[size_t(y) * size_t(w) + size_t(x)] = imagecodec::InkAt(image.Row(y), x);
  std::vector<InkPiece> pieces;
  std::vector<size_t> stack;
  for (size_t start = 0; start < ink.size(); ++start) {
    if (!ink[start]) continue;
    ink[start] = 0;
    stack.push_back(start);
    const int32_t sx = int32_t(start % size_t(w)), sy = int32_t(start / size_t(w));
    InkPiece p{sx, sy, sx + 1, sy + 1, 0};
    while (!stack.empty()) {
      const size_t at = stack.back();
      stack.pop_back();
      const int32_t x = int32_t(at % size_t(w)), y = int32_t(at / size_t(w));
      ++p.pixels;
      p.left = std::min(p.left, x);
      p.right = std::max(p.right, x + 1);
      p.top = std::min(p.top, y);
      p.bottom = std::max(p.bottom, y + 1);
      for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
        for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
          const size_t n = size_t(ny) * size_t(w) + size_t(nx);
          if (ink[n]) {
            ink[n] = 0;
            stack.push_back(n);
          }
        }
    }
    pieces.push_back(p);
  }
  return pieces;
}

// The area of a piece's box inside a block's (or another piece's).
template <typename Box>
int64_t Inside(const InkPiece& p, const Box& b) {
  const int64_t w = std::min(p.right, b.right) - std::max(p.left, b.left);
  const int64_t h = std::min(p.bottom, b.bottom) - std::max(p.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Whether the rows of a line's pieces of character size (up to 1.5 times their median
// height; a mark beside two lines is taller) run without a blank row: one line of text.
bool OneBand(const std::vector<InkPiece>& pieces, const std::vector<size_t>& line) {
  std::vector<int32_t> heights;
  for (size_t k : line) heights.push_back(pieces[k].Height());
  std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
  const int32_t limit = heights[heights.size() / 2] * 3 / 2;
  std::vector<std::pair<int32_t, int32_t>> rows;
  for (size_t k : line)
    if (pieces[k].Height() <= limit) rows.emplace_back(pieces[k].top, pieces[k].bottom);
  std::sort(rows.begin(), rows.end());
  for (size_t k = 1; k < rows.size(); ++k) {
    if (rows[k].first > rows[k - 1].second) return false;
    rows[k].second = std::max(rows[k].second, rows[k - 1].second);
  }
  return true;
}

// A line of large characters built of parts set one over another (口 over 天 in 吴): a blank
// row runs between its smaller pieces, but a piece of the line reaches over all its rows, and
// none of the blocks holding it lies wholly above another in the same columns (two lines of
// small type beside a mark as high as both are held by two blocks, one over the other).
bool LargeCharacters(const std::vector<InkPiece>& pieces, const std::vector<size_t>& line,
                     const std::vector<CTextBlock*>& through, int32_t bandTop, int32_t bandBottom) {
  const int32_t slack = std::max(2, (bandBottom - bandTop) / 10);
  const bool spanned = std::any_of(line.begin(), line.end(), [&](size_t k) {
    return pieces[k].top <= bandTop + slack && pieces[k].bottom >= bandBottom - slack;
  });
  if (!spanned) return false;
  for (const CTextBlock* a : through)
    for (const CTextBlock* b : through)
      if (a != b && a->bottom <= b->top && a->left < b->right && b->left < a->right) return false;
  return true;
}

// Rows two boxes share, at least half the lower one's height.
template <typename A, typename B>
bool ShareRows(const A& a, const B& b) {
  const int32_t shared = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return 2 * shared >= std::min(a.bottom - a.top, b.bottom - b.top) && shared > 0;
}

// The layout at times gives the parts of one large character set one over another (口 over 天
// in 吴, the first character of a name set apart from the second) as two blocks, each then read
// as a character of its own; the upper part may stand too far from the rest to be taken into
// the line. A block holding pieces of the line and a block right above it in the same columns
// (less than a quarter of the line's height apart, within the line's rows), each no wider than
// the line is high, together about square and about as high as another block of the line beside
// them (the name's other character), become one block; the upper is emptied and listed in
// `joined`. True when two parts were joined.
bool JoinCharacterParts(const std::vector<size_t>& line, const std::vector<InkPiece>& pieces,
                        const std::vector<std::unique_ptr<CTextBlock>>& blocks,
                        std::vector<CTextBlock*>& through, std::vector<CTextBlock*>& joined) {
  int32_t bandTop = INT32_MAX, bandBottom = INT32_MIN;
  for (size_t k : line) {
    bandTop = std::min(bandTop, pieces[k].top);
    bandBottom = std::max(bandBottom, pieces[k].bottom);
  }
  const int32_t band = bandBottom - bandTop;
  for (CTextBlock* d : through)
    for (const auto& u : blocks) {
      CTextBlock& up = *u;
      CTextBlock& down = *d;
      if (&up == &down || up.right <= up.left || up.bottom > down.top ||
          up.top < bandTop - band / 8 || 4 * (down.top - up.bottom) >= band ||
          up.left >= down.right || down.left >= up.right || up.right - up.left > band ||
          down.right - down.left > band)
        continue;
      const int32_t left = std::min(up.left, down.left), right = std::max(up.right, down.right);
      const int32_t high = down.bottom - up.top;
      if (2 * (right - left) < high || 4 * high < 3 * band) continue;
      const bool beside = std::any_of(through.begin(), through.end(), [&](const CTextBlock* o) {
        const int32_t shared = std::min(o->bottom, down.bottom) - std::max(o->top, up.top);
        return o != &up && o != &down && (o->left >= right || o->right <= left) &&
               4 * shared >= 3 * high && 4 * std::abs((o->bottom - o->top) - high) <= high;
      });
      if (!beside) continue;
      down.left = left;
      down.right = right;
      down.top = up.top;
      up.right = up.left;
      joined.push_back(&up);
      std::erase(through, &up);
      return true;
    }
  return false;
}

}  // namespace

int CRecogPage::JoinLineHalves() {
  for (size_t i = 0; i < blocks_.size(); ++i) {
    CTextBlock& a = *blocks_[i];
    for (size_t j = 0; j < blocks_.size(); ++j) {
      if (j == i) continue;
      CTextBlock& b = *blocks_[j];
      const int32_t h = std::min(a.bottom - a.top, b.bottom - b.top);
      if (h <= 0 || b.top < a.top) continue;
      const int32_t slack = std::max(2, h / 3);
      if (std::abs(b.top - a.bottom) > 2 || std::abs(a.left - b.left) > slack ||
          std::abs(a.right - b.right) > slack)
        continue;
      a.left = std::min(a.left, b.left);
      a.right = std::max(a.right, b.right);
      a.bottom = std::max(a.bottom, b.bottom);
      RemoveBlock(&b);
      i = static_cast<size_t>(-1);  // look again from the start
      break;
    }
  }
  return 1;
}

int CRecogPage::SplitAtRules() {
  if (!image || image->IsEmpty() || image->bitsPerPixel != 1) return 0;
  // A drawn rule: a block at most a tenth as wide as high, with ink in nine rows of ten.
  auto isRule = [&](const CTextBlock& r) {
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h < 40 || 10 * w > h) return false;
    int32_t inked = 0;
    for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, image->height); ++y)
      inked += ColumnHasInk(*image, r.left + w / 2, y, y + 1) ? 1 : 0;
    return 10 * inked >= 9 * h;
  };
  const size_t count = blocks_.size();
  for (size_t k = 0; k < count; ++k) {
    const CTextBlock& r = *blocks_[k];
    if (!isRule(r)) continue;
    for (size_t i = 0; i < blocks_.size(); ++i) {
      CTextBlock& b = *blocks_[i];
      const int32_t h = b.bottom - b.top;
      const int32_t shared = std::min(b.bottom, r.bottom) - std::max(b.top, r.top);
      if (i == k || 2 * shared < h || 2 * h > r.bottom - r.top || r.left - b.left < 2 || b.right - r.right < 2)
        continue;
      // Each side keeps the columns from its outer edge to its last ink before the rule.
      auto inkFrom = [&](int32_t from, int32_t to, int32_t step) {
        for (int32_t x = from; x != to; x += step)
          if (ColumnHasInk(*image, x, b.top, b.bottom)) return x;
        return to;
      };
      const int32_t leftEnd = inkFrom(r.left - 1, b.left - 1, -1);
      const int32_t rightStart = inkFrom(r.right, b.right, 1);
      const bool leftInk = leftEnd > b.left - 1, rightInk = rightStart < b.right;
      if (!leftInk && !rightInk) continue;
      if (leftInk && rightInk) {
        auto piece = std::make_unique<CTextBlock>();
        piece->CopyGeometry(b);
        piece->left = rightStart;
        piece->right = b.right;
        piece->top = b.top;
        piece->bottom = b.bottom;
        b.right = leftEnd + 1;
        AppendBlock(std::move(piece));
      } else if (leftInk) {
        b.right = leftEnd + 1;
      } else {
        b.left = rightStart;
      }
    }
  }
  return 1;
}

int CRecogPage::SplitAtSizeChanges() {
  if (!image || image->IsEmpty()) return 0;
  const size_t count = blocks_.size();
  for (size_t i = 0; i < count; ++i) {
    CTextBlock& b = *blocks_[i];
    const Zone z = OwnRows(GrowAndCut(b, 0, 0, 0, 0, image->width, image->height), blocks_, i);
    const int32_t lineHeight = z.bottom - z.top;
    if (z.Negative() || lineHeight < 8 || z.right - z.left < 2 * lineHeight) continue;
    const auto groups = InkGroups(*image, z, std::max(3, lineHeight * 3 / 10));
    // One character lower than the characters of one size on both sides of it (口 in a company
    // set letter-spaced) is a character of the line, no change of type size.
    auto lone = [&](size_t k) {
      if (k == 0 || k + 1 >= groups.size()) return false;
      const InkGroup &before = groups[k - 1], &g = groups[k], &after = groups[k + 1];
      const int32_t low = std::min(before.Height(), after.Height());
      const int32_t high = std::max(before.Height(), after.Height());
      return g.Height() < low && 10 * high < 14 * low &&
             SizeChangesBetween(before, g, lineHeight) && SizeChangesBetween(g, after, lineHeight);
    };
    std::vector<InkGroup> pieces;
    for (size_t k = 0; k < groups.size(); ++k) {
      if (k > 0 && SizeChangesBetween(groups[k - 1], groups[k], lineHeight) && !lone(k) &&
          !lone(k - 1)) {
        pieces.push_back(groups[k]);
        continue;
      }
      if (pieces.empty()) {
        pieces.push_back(groups[k]);
        continue;
      }
      InkGroup& p = pieces.back();
      p.right = groups[k].right;
      p.top = std::min(p.top, groups[k].top);
      p.bottom = std::max(p.bottom, groups[k].bottom);
    }
    if (pieces.size() < 2) continue;
    for (size_t k = 1; k < pieces.size(); ++k) {
      auto piece = std::make_unique<CTextBlock>();
      piece->CopyGeometry(b);
      piece->left = pieces[k].left;
      piece->top = pieces[k].top;
      piece->right = pieces[k].right;
      piece->bottom = pieces[k].bottom;
      AppendBlock(std::move(piece));
    }
    CTextBlock& first = *blocks_[i];
    first.left = pieces[0].left;
    first.top = pieces[0].top;
    first.right = pieces[0].right;
    first.bottom = pieces[0].bottom;
  }
  return 1;
}

int CRecogPage::AddMissedInk() {
  if (!image || image->IsEmpty() || image->bitsPerPixel != 1) return 0;
  std::vector<InkPiece> pieces = InkPieces(*image);
  // Bands, frames and panels are no text.
  std::erase_if(pieces, [&](const InkPiece& p) {
    return p.Height() > image->height / 4 || p.Width() > image->width / 2;
  });
  // Nor are marks more than four times as high as the page's typical piece of a character: a
  // logo beside two lines would join them into one.
  std::vector<int32_t> heights;
  for (const InkPiece& p : pieces)
    if (p.Height() >= 4) heights.push_back(p.Height());
  int32_t typical = 0;
  if (!heights.empty()) {
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    typical = heights[heights.size() / 2];
    std::erase_if(pieces, [&](const InkPiece& p) { return p.Height() > 4 * typical; });
  }
  std::sort(pieces.begin(), pieces.end(), [](const InkPiece& a, const InkPiece& b) { return a.left < b.left; });
  // Pieces on one row no further apart than a line keeps (1.5 times the higher one) are one line;
  // so are pieces of large type (both at least 1.5 times as high as the page's typical piece,
  // and as high as a name's characters) up to 2.5 times the higher one apart: a name
  // letter-spaced across the card.
  std::vector<size_t> parent(pieces.size());
  for (size_t k = 0; k < parent.size(); ++k) parent[k] = k;
  auto root = [&](size_t k) {
    while (parent[k] != k) k = parent[k] = parent[parent[k]];
    return k;
  };
  const int32_t reach = image->height / 4 * 3 / 2;
  for (size_t i = 0; i < pieces.size(); ++i)
    for (size_t j = i + 1; j < pieces.size() && pieces[j].left - pieces[i].right <= reach; ++j) {
      const InkPiece& a = pieces[i];
      const InkPiece& b = pieces[j];
      const int32_t gap = std::max(a.left, b.left) - std::min(a.right, b.right);
      const int32_t low = std::min(a.Height(), b.Height());
      const bool large = typical > 0 && 2 * low >= 3 * typical && low >= kLargeTypeHeight;
      if (ShareRows(a, b) && gap <= std::max(a.Height(), b.Height()) * (large ? 5 : 3) / 2)
        parent[root(j)] = root(i);
    }
  std::vector<std::vector<size_t>> lines(pieces.size());
  for (size_t k = 0; k < pieces.size(); ++k) lines[root(k)].push_back(k);

  const size_t count = blocks_.size();
  std::vector<CTextBlock*> joined;  // blocks taken into another
  for (const std::vector<size_t>& line : lines) {
    if (line.empty()) continue;
    // The blocks that hold a piece of the line.
    auto held = [&](const InkPiece& p, const CTextBlock& b) {
      return 2 * Inside(p, b) >= int64_t(p.Width()) * p.Height();
    };
    std::vector<CTextBlock*> through;
    for (size_t i = 0; i < count; ++i) {
      CTextBlock& b = *blocks_[i];
      if (b.right <= b.left) continue;
      for (size_t k : line)
        if (held(pieces[k], b)) {
          through.push_back(&b);
          break;
        }
    }
    // A character joined from its parts makes the line whole with the rest (a name set spaced).
    const bool parts = JoinCharacterParts(line, pieces, blocks_, through, joined);
    // Ink that no block holds: pieces with less than half their box inside any block.
    InkPiece missed{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 0};
    int64_t all = 0;
    for (size_t k : line) {
      const InkPiece& p = pieces[k];
      all += p.pixels;
      bool inBlock = false;
      for (size_t i = 0; i < count && !inBlock; ++i) inBlock = held(p, *blocks_[i]);
      if (inBlock) continue;
      missed.left = std::min(missed.left, p.left);
      missed.top = std::min(missed.top, p.top);
      missed.right = std::max(missed.right, p.right);
      missed.bottom = std::max(missed.bottom, p.bottom);
      missed.pixels += p.pixels;
    }
    if (missed.pixels == 0 && through.size() < 2) continue;
    if (through.empty()) {
      // A line the layout left out: at least two characters' width of text.
      if (missed.Height() < 10 || missed.Width() * 2 < missed.Height() * 3 || missed.pixels < 60) continue;
      auto added = std::make_unique<CTextBlock>();
      added->left = missed.left;
      added->top = missed.top;
      added->right = missed.right;
      added->bottom = missed.bottom;
      AppendBlock(std::move(added));
      continue;
    }
    // Blocks that hold only part of their line (a character left out, a line cut into pieces
    // that overlap) become one block over the whole line, when that is one line high.
    bool overlapping = false;
    for (size_t a = 0; a < through.size(); ++a)
      for (size_t b = a + 1; b < through.size(); ++b) {
        const InkPiece box{through[a]->left, through[a]->top, through[a]->right, through[a]->bottom, 0};
        overlapping |= Inside(box, *through[b]) > 0;
      }
    if (10 * missed.pixels < all && !overlapping && !parts) continue;
    int32_t bandTop = INT32_MAX, bandBottom = INT32_MIN;
    for (size_t k : line) {
      bandTop = std::min(bandTop, pieces[k].top);
      bandBottom = std::max(bandBottom, pieces[k].bottom);
    }
    InkPiece whole = missed;
    for (CTextBlock* b : through) {
      whole.left = std::min(whole.left, b->left);
      whole.top = std::min(whole.top, b->top);
      whole.right = std::max(whole.right, b->right);
      whole.bottom = std::max(whole.bottom, b->bottom);
    }
    if (!(OneBand(pieces, line) || LargeCharacters(pieces, line, through, bandTop, bandBottom)) ||
        2 * whole.Height() > 3 * (bandBottom - bandTop))
      continue;
    // Slivers of the line that hold no piece of their own go into it too.
    for (size_t i = 0; i < count; ++i) {
      CTextBlock& b = *blocks_[i];
      if (b.right <= b.left || std::find(through.begin(), through.end(), &b) != through.end()) continue;
      const InkPiece box{b.left, b.top, b.right, b.bottom, 0};
      if (2 * Inside(box, whole) >= int64_t(box.Width()) * box.Height()) through.push_back(&b);
    }
    CTextBlock& first = *through.front();
    first.left = std::min(whole.left, first.left);
    first.top = std::min(whole.top, first.top);
    first.right = std::max(whole.right, first.right);
    first.bottom = std::max(whole.bottom, first.bottom);
    // The others are emptied here and removed below, so that the indices above hold.
    for (size_t k = 1; k < through.size(); ++k) {
      through[k]->right = through[k]->left;
      joined.push_back(through[k]);
    }
  }
  for (CTextBlock* b : joined) RemoveBlock(b);
  return 1;
}

int CRecogPage::JoinRepeatedBlocks() {
  for (size_t i = 0; i < blocks_.size(); ++i) {
    CTextBlock& a = *blocks_[i];
    for (size_t j = i + 1; j < blocks_.size(); ++j) {
      CTextBlock& b = *blocks_[j];
      const int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
      const int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
      const int64_t areaA = int64_t(a.right - a.left) * (a.bottom - a.top);
      const int64_t areaB = int64_t(b.right - b.left) * (b.bottom - b.top);
      const int32_t low = std::min(a.bottom - a.top, b.bottom - b.top);
      const int32_t high = std::max(a.bottom - a.top, b.bottom - b.top);
      if (w <= 0 || h <= 0 || 10 * high > 13 * low || 5 * w * h < 4 * std::min(areaA, areaB)) continue;
      a.left = std::min(a.left, b.left);
      a.top = std::min(a.top, b.top);
      a.right = std::max(a.right, b.right);
      a.bottom = std::max(a.bottom, b.bottom);
      RemoveBlock(&b);
      j = i;  // look again with the grown block
    }
  }
  return 1;
}

int CRecogPage::SplitOffMarks() {
  if (!image || image->IsEmpty() || image->bitsPerPixel != 1) return 0;
  const size_t count = blocks_.size();
  // The typical line height of the page beside a block: the median height of the others.
  auto typicalBeside = [&](size_t i) {
    std::vector<int32_t> heights;
    for (size_t k = 0; k < count; ++k) {
      const CTextBlock& o = *blocks_[k];
      if (k != i && o.right > o.left && o.bottom > o.top) heights.push_back(o.bottom - o.top);
    }
    if (heights.empty()) return 0;
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    return heights[heights.size() / 2];
  };
  for (size_t i = 0; i < count; ++i) {
    for (const bool atStart : {true, false}) {
      CTextBlock& b = *blocks_[i];
      const Zone z = OwnRows(GrowAndCut(b, 0, 0, 0, 0, image->width, image->height), blocks_, i);
      if (z.Negative() || z.bottom - z.top < 12) break;
      const auto groups = InkGroups(*image, z, std::clamp((z.bottom - z.top) / 8, 4, kMostMarkGap));
      if (groups.size() < 2) break;
      // The mark is the first (last) group of ink, or the first (last) few of them: a name in
      // large type whose characters stand a little apart, beside its title and department set
      // small one over the other.
      const size_t most = std::min<size_t>(groups.size() - 1, kMostMarkGroups);
      for (size_t m = 1; m <= most; ++m) {
        InkGroup mark = atStart ? groups.front() : groups.back();
        int32_t lowest = mark.Height();  // every group of the mark is of the larger type
        for (size_t k = 1; k < m; ++k) {
          const InkGroup& g = atStart ? groups[k] : groups[groups.size() - 1 - k];
          lowest = std::min(lowest, g.Height());
          mark.left = std::min(mark.left, g.left);
          mark.right = std::max(mark.right, g.right);
          mark.top = std::min(mark.top, g.top);
          mark.bottom = std::max(mark.bottom, g.bottom);
        }
        const int32_t restLeft = atStart ? groups[m].left : groups.front().left;
        const int32_t restRight =
            atStart ? groups.back().right : groups[groups.size() - 1 - m].right;
        const int32_t gap = atStart ? restLeft - mark.right : mark.left - restRight;
        // The rest's lines: bands of rows with ink in its columns, each with the columns its
        // ink spans; the tallest is its type size.
        struct Band {
          int32_t top, bottom, left, right;
        };
        std::vector<Band> bands;
        int32_t restTop = -1, restBottom = -1;
        for (int32_t y = z.top; y <= z.bottom; ++y) {
          int32_t first = -1, last = -1;
          for (int32_t x = restLeft; y < z.bottom && x < restRight; ++x)
            if (imagecodec::InkAt(image->Row(y), x)) {
              if (first < 0) first = x;
              last = x + 1;
            }
          if (first >= 0) {
            if (restTop < 0) restTop = y;
            restBottom = y + 1;
            if (bands.empty() || bands.back().bottom < y) {
              bands.push_back(Band{y, y + 1, first, last});
            } else {
              Band& band = bands.back();
              band.bottom = y + 1;
              band.left = std::min(band.left, first);
              band.right = std::max(band.right, last);
            }
          }
        }
        int32_t line = 0;
        for (const Band& band : bands) line = std::max(line, band.bottom - band.top);
        // Characters set one part over another (日 over 天, 石 over 石石) leave a few rows blank
        // across a short rest: bands less than a quarter of the tallest apart are one line.
        // Beside a mark of wide large type (a name), two lines set close one over the other (a
        // title over a department) end at different columns: there bands join only over the
        // same columns.
        const bool wide = mark.Width() > 2 * mark.Height();
        for (size_t k = 1; k < bands.size(); ++k) {
          Band &above = bands[k - 1], &below = bands[k];
          if (4 * (below.top - above.bottom) < line &&
              (!wide || (4 * std::abs(below.left - above.left) <= line &&
                         4 * std::abs(below.right - above.right) <= line))) {
            below.top = above.top;
            below.left = std::min(below.left, above.left);
            below.right = std::max(below.right, above.right);
          }
        }
        for (const Band& band : bands) line = std::max(line, band.bottom - band.top);
        // A compact mark, small beside the rest, may stand closer than a piece of larger type
        // (a name beside its title), which must stand further off than a word space.
        const bool compact =
            m == 1 && mark.Width() <= 2 * mark.Height() && 2 * mark.Width() <= restRight - restLeft;
        if (line < 6 || restRight - restLeft < 2 * line || lowest * 10 < line * 14 ||
            gap < std::max(4, compact ? line / 4 : line / 2))
          continue;
        // A mark of more than one group is a name (or a company) in large type: each of its
        // characters at least 1.25 times the page's typical line. A contact line's part or a
        // slogan in the card's body type is none, even where the rest looks small (small letters
        // only, ".com", or one character set in parts).
        if (m > 1 && 4 * lowest < 5 * typicalBeside(i)) continue;
        auto piece = std::make_unique<CTextBlock>();
        piece->CopyGeometry(b);
        piece->left = mark.left;
        piece->top = mark.top;
        piece->right = mark.right;
        piece->bottom = mark.bottom;
        b.left = restLeft;
        b.right = restRight;
        b.top = restTop;
        b.bottom = restBottom;
        AppendBlock(std::move(piece));
        break;
      }
    }
  }
  return 1;
}

int CRecogPage::SplitAtBlankRows() {
  if (!image || image->IsEmpty() || image->bitsPerPixel != 1) return 0;
  const size_t count = blocks_.size();
  std::vector<CTextBlock*> absorbed;
  auto isAbsorbed = [&](const CTextBlock* p) {
    return std::find(absorbed.begin(), absorbed.end(), p) != absorbed.end();
  };
  for (size_t i = 0; i < count; ++i) {
    CTextBlock& b = *blocks_[i];
    if (isAbsorbed(&b)) continue;
    const Zone z = GrowAndCut(b, 0, 0, 0, 0, image->width, image->height);
    if (z.Negative() || z.bottom - z.top < 12) continue;
    std::vector<bool> ink;
    for (int32_t y = z.top; y < z.bottom; ++y) {
      bool any = false;
      for (int32_t x = z.left; x < z.right && !any; ++x) any = imagecodec::InkAt(image->Row(y), x);
      ink.push_back(any);
    }
    const int32_t first = static_cast<int32_t>(std::find(ink.begin(), ink.end(), true) - ink.begin());
    const int32_t last = static_cast<int32_t>(ink.rend() - std::find(ink.rbegin(), ink.rend(), true)) - 1;
    if (first >= last) continue;
    // The widest band of blank rows between the first and the last inked row.
    int32_t gapStart = -1, gapEnd = -1;
    for (int32_t y = first; y <= last;) {
      if (ink[static_cast<size_t>(y)]) {
        ++y;
        continue;
      }
      int32_t e = y;
      while (e <= last && !ink[static_cast<size_t>(e)]) ++e;
      if (e - y > gapEnd - gapStart) gapStart = y, gapEnd = e;
      y = e;
    }
    if (gapStart < 0 || gapEnd - gapStart < 2) continue;
    const int32_t inked = last + 1 - first;
    const int32_t upper = gapStart - first, lower = last + 1 - gapEnd;
    // Each part is a line at least four times as wide as high, or twice when a gap of a third
    // of its height parts them (a short title over its English form); the gaps between the
    // strokes of one line of characters are narrower. A gap under an eighth of the taller part
    // lies between the strokes of large characters (the halves of 周磊兰), not between lines.
    const int32_t part = std::max(upper, lower);
    const int32_t across = z.right - z.left;
    // A part whose rows another block holds over all its columns is a line the layout also
    // gave on its own (a company line's first characters, taken with the slogan under them).
    auto repeated = [&](int32_t top, int32_t bottom) {
      const int32_t slack = std::max(2, (bottom - top) / 6);
      for (const auto& other : blocks_) {
        const CTextBlock& o = *other;
        if (&o != &b && std::abs(o.top - top) <= slack && std::abs(o.bottom - bottom) <= slack &&
            o.left <= z.left + slack && o.right >= z.right - slack)
          return true;
      }
      return false;
    };
    // A line of small type under or over a line of large type (a title under a name) holds
    // less than a quarter of the rows: it is a line all the same when the blank rows between
    // them are a third of the larger part's height or more and its ink falls into two or more
    // characters (a stroke of one large character, as in 二, is a single run of ink).
    auto smallLine = [&]() {
      const int32_t small = std::min(upper, lower);
      if (3 * (gapEnd - gapStart) < part || small < 8) return false;
      const Zone line = upper < lower ? Zone{z.left, z.top + first, z.right, z.top + gapStart}
                                      : Zone{z.left, z.top + gapEnd, z.right, z.top + last + 1};
      return InkGroups(*image, line, 2).size() >= 2;
    };
    if (((4 * upper < inked || 4 * lower < inked) && !smallLine()) || 8 * (gapEnd - gapStart) < part)
      continue;
    if (across < 4 * part && (across < 2 * part || 3 * (gapEnd - gapStart) < part) &&
        !repeated(z.top + first, z.top + gapStart) && !repeated(z.top + gapEnd, z.top + last + 1))
      continue;
    auto piece = std::make_unique<CTextBlock>();
    piece->CopyGeometry(b);
    piece->left = b.left;
    piece->right = b.right;
    piece->top = z.top + gapEnd;
    piece->bottom = b.bottom;
    CTextBlock& top = *blocks_[i];
    top.bottom = z.top + gapStart;
    // The layout leaves pieces of a line it took together with the one above as blocks of their
    // own, reaching below the block: a block within the block's columns whose middle row lies
    // in one of the two lines joins that line.
    for (CTextBlock* line : {&top, piece.get()}) {
      for (auto& other : blocks_) {
        CTextBlock& o = *other;
        const int32_t middle = o.top + (o.bottom - o.top) / 2;
        if (&o == &b || isAbsorbed(&o) || o.left < b.left - 2 || o.right > b.right + 2 ||
            middle < line->top || middle >= line->bottom)
          continue;
        line->left = std::min(line->left, o.left);
        line->top = std::min(line->top, o.top);
        line->right = std::max(line->right, o.right);
        line->bottom = std::max(line->bottom, o.bottom);
        absorbed.push_back(&o);
      }
    }
    AppendBlock(std::move(piece));
  }
  for (CTextBlock* p : absorbed) RemoveBlock(p);
  return 1;
}

std::wstring CRecogPage::FromEngineText(const char* bytes) const {
  const std::string narrow(bytes, strnlen(bytes, 100));
  if (narrow.empty()) return {};
  const std::string name = "CP" + std::to_string(codePage);
  auto wide = plat::CodePageToWide(narrow, name.c_str());
  return wide ? *wide : std::wstring();
}

int CRecogPage::ReadLinesInEnglish(CRecogEngines& engines) {
  if (!image || image->width < 1 || image->height < 1 || image->width > 5000 ||
      image->height > 5000 || image->IsEmpty())
    return 0;
  const int32_t index = EnglishEngineIndex(language);
  for (size_t i = 0; i < blocks_.size();) {
    CTextBlock& b = *blocks_[i];
    const Zone z = GrowAndCut(b, 5, 3, 5, 5, image->width, image->height);
    if (!MoveToZone(b, z)) {
      RemoveBlock(&b);
      continue;
    }
    char out[101] = {};
    LetterRect rects[100] = {};
    uint8_t scores[100] = {};
    ReadZoneInEnglish(engines, image, z, index, out, rects, scores);
    std::wstring text = FromEngineText(out);
    // Marks are told by the engine's own letter boxes, before a photographed line is read again,
    // and the line is read again without them (the model would read a mark as a letter, and the
    // boxes taken over from its reading are no measure of letter heights).
    Zone rest = z;
    const size_t mark = text.size() <= 100 ? LeadingMarkLength(text, rects, text.size()) : 0;
    if (mark > 0) {
      // The block starts at the text after the mark; its boxes stay relative to its corner.
      const int32_t shift = std::max(0, rects[mark].left - 2);
      text.erase(0, mark);
      std::copy(rects + mark, rects + 100, rects);
      std::copy(scores + mark, scores + 100, scores);
      std::fill(scores + (100 - mark), scores + 100, uint8_t{0});
      for (LetterRect& r : rects) {
        r.left -= shift;
        r.right -= shift;
      }
      b.left += shift;
      rest.left = b.left;
    }
    const size_t tail = text.size() <= 100 ? TrailingMarkLength(text, rects, text.size()) : 0;
    if (tail > 0) {
      // The block ends at the text before the mark.
      text.erase(text.size() - tail);
      int32_t right = 0;
      for (size_t k = 0; k < 100; ++k) {
        if (k >= text.size()) rects[k] = LetterRect{};
        else right = std::max(right, rects[k].right);
      }
      b.right = std::min(b.right, b.left + right + 2);
      rest.right = b.right;
    }
    // The engine's mean score of the line's characters (0 sure, 100 unsure), as a region's is
    // kept, before the neural model may read it again.
    int32_t sum = 0, counted = 0;
    for (size_t k = 0; k < text.size() && k < 100; ++k)
      if (text[k] != L' ') {
        sum += scores[k];
        ++counted;
      }
    if (photographed)
      RereadUnsureLine(engines, image->width, image->height, rest, text, rects, scores, true);
    if (!text.empty()) {
      b.reliability = counted ? sum / counted : 0;
      b.text = text;
      b.ClearCharacterBoxes();
      for (int32_t k = 0; k < b.BoxCount(); ++k)
        b.chars[k] = CharBox{rects[k].left, rects[k].top, rects[k].right, rects[k].bottom};
      b.charsAbsolute = 0;
      SplitAtTypeSizeChange(i);
    }
    ++i;
  }
  SplitWrappedLines();
  return 1;
}

void CRecogPage::SplitAtTypeSizeChange(size_t i) {
  CTextBlock& b = *blocks_[i];
  const size_t brk = b.text.find_first_of(L"\r\n");
  const int32_t n = b.BoxCount();
  if (brk == std::wstring::npos || static_cast<int32_t>(brk) >= n) return;
  size_t next = brk;
  while (next < b.text.size() && (b.text[next] == L'\r' || b.text[next] == L'\n')) ++next;
  if (next >= static_cast<size_t>(n)) return;
  auto typeHeight = [&](size_t from, size_t to) {
    int32_t h = 0;
    for (size_t k = from; k < to; ++k)
      if (!std::iswspace(static_cast<wint_t>(b.text[k])) && b.chars[k].Known())
        h = std::max(h, b.chars[k].bottom - b.chars[k].top);
    return h;
  };
  const int32_t above = typeHeight(0, brk), below = typeHeight(next, static_cast<size_t>(n));
  // Lines of one type size stay one block (an address over two lines).
  if (above <= 0 || below <= 0 || 10 * std::max(above, below) < 14 * std::min(above, below)) return;
  auto tail = std::make_unique<CTextBlock>();
  tail->CopyGeometry(b);
  tail->text = b.text.substr(next);
  int32_t top = INT32_MAX;
  for (int32_t k = 0; static_cast<int32_t>(next) + k < n; ++k) {
    tail->chars[k] = b.chars[static_cast<int32_t>(next) + k];
    if (tail->chars[k].Known()) top = std::min(top, tail->chars[k].top);
  }
  tail->charsAbsolute = b.charsAbsolute;
  b.text = TrimWhite(b.text.substr(0, brk));
  for (int32_t k = static_cast<int32_t>(b.text.size()); k < kMaxCharacterBoxes; ++k) b.chars[k] = CharBox{};
  b.TightenVertically();
  if (top != INT32_MAX && top > 0) {
    tail->top += top;
    for (int32_t k = 0; k < tail->BoxCount(); ++k)
      if (tail->chars[k].Known()) {
        tail->chars[k].top -= top;
        tail->chars[k].bottom -= top;
      }
  }
  tail->TightenVertically();
  AppendBlock(std::move(tail));
}

bool CRecogPage::LiesInAnotherBlock(const CTextBlock& b, int32_t from) const {
  // The centre of the characters from `first` to `last`, on the page; false when none is known.
  auto centre = [&b](int32_t first, int32_t last, int32_t& x, int32_t& y) {
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (int32_t k = first; k < last; ++k) {
      if (!b.chars[k].Known()) continue;
      left = std::min(left, b.chars[k].left);
      top = std::min(top, b.chars[k].top);
      right = std::max(right, b.chars[k].right);
      bottom = std::max(bottom, b.chars[k].bottom);
    }
    x = b.left + (left + right) / 2;
    y = b.top + (top + bottom) / 2;
    return left <= right;
  };
  int32_t headX, headY, tailX, tailY;
  if (!centre(0, from, headX, headY) || !centre(from, b.BoxCount(), tailX, tailY)) return false;
  auto holds = [](const CTextBlock& o, int32_t x, int32_t y) {
    return x >= o.left && x < o.right && y >= o.top && y < o.bottom;
  };
  // A block that holds the first line too is no line of its own (a region around them all).
  return std::any_of(blocks_.begin(), blocks_.end(), [&](const auto& o) {
    return o.get() != &b && holds(*o, tailX, tailY) && !holds(*o, headX, headY);
  });
}

namespace {
// A line read from the part of the next line a zone reaches into ends at the zone's foot.
constexpr int32_t kZoneFootSlack = 3;
}  // namespace

int CRecogPage::SplitWrappedLines() {
  for (size_t i = 0; i < blocks_.size(); ++i) {
    CTextBlock& b = *blocks_[i];
    if (b.TextLength() <= 1) continue;
    b.FillMissingCharacterBoxes();
    const int32_t n = b.BoxCount();
    for (int32_t j = 1; j < n; ++j) {
      // The next line starts wholly left of the letter before it or wholly below it; a letter
      // boxed inside a wider box before it (two touching letters read as one, the second boxed
      // again) is on the same line.
      const CharBox& next = b.chars[j];
      const CharBox& before = b.chars[j - 1];
      if (next.right >= before.right || (next.right > before.left && next.top < before.bottom))
        continue;
      auto tail = std::make_unique<CTextBlock>();
      tail->CopyGeometry(b);
      tail->text = b.text.substr(static_cast<size_t>(j));
      for (int32_t k = 0; j + k < n; ++k) tail->chars[k] = b.chars[j + k];
      tail->charsAbsolute = b.charsAbsolute;
      tail->UpdateMetrics();
      tail->TightenVertically();
      tail->UpdateCentre();  // the centre of the tightened rectangle
      // A region holding two whole lines (a company and the slogan under it): the second ends
      // clear of the zone's foot and starts below the first line's letters (most of its
      // letters: a piece of a logo beside it may reach higher; and most of the first line's: on
      // a blurred photograph the reader boxes a misread letter as high as both lines).
      std::vector<int32_t> headBottoms, tops, bottoms;
      for (int32_t k = 0; k < n; ++k) {
        if (std::iswspace(static_cast<wint_t>(b.text[static_cast<size_t>(k)]))) continue;
        const CharBox c = b.AbsoluteCharacterBox(k);
        if (k < j) {
          headBottoms.push_back(c.bottom);
        } else {
          tops.push_back(c.top);
          bottoms.push_back(c.bottom);
        }
      }
      int32_t headBottom = INT32_MIN;
      if (!headBottoms.empty()) {
        // Three quarters up: the descenders of the first line count, one stray box does not.
        const auto upper = static_cast<std::ptrdiff_t>(headBottoms.size() * 3 / 4);
        std::nth_element(headBottoms.begin(), headBottoms.begin() + upper, headBottoms.end());
        headBottom = headBottoms[static_cast<size_t>(upper)];
      }
      bool wholeLineBelow = false;
      if (!tops.empty()) {
        const auto middle = static_cast<std::ptrdiff_t>(tops.size() / 2);
        std::nth_element(tops.begin(), tops.begin() + middle, tops.end());
        std::nth_element(bottoms.begin(), bottoms.begin() + middle, bottoms.end());
        wholeLineBelow = tops[static_cast<size_t>(middle)] >= headBottom &&
                         bottoms[static_cast<size_t>(middle)] + kZoneFootSlack < b.bottom;
      }
      if (tail->centreX > b.left && tail->centreX < b.right && tail->centreY > b.top &&
          tail->centreY < b.bottom && !(wholeLineBelow && !LiesInAnotherBlock(b, j))) {
        // A zone that reaches into the next line (a slogan under the company) reads part of it
        // too; when that line is a block of its own, the part read here goes.
        if (!LiesInAnotherBlock(b, j)) continue;
        b.text = TrimWhite(b.text.substr(0, static_cast<size_t>(j)));
        for (int32_t k = static_cast<int32_t>(b.text.size()); k < kMaxCharacterBoxes; ++k) b.chars[k] = CharBox{};
        b.TightenVertically();
        break;
      }
      b.text.resize(static_cast<size_t>(j));
      while (!b.text.empty() && b.text.back() == L' ') b.text.pop_back();
      for (int32_t k = j; k < kMaxCharacterBoxes; ++k) b.chars[k] = CharBox{};
      b.TightenVertically();
      AppendBlock(std::move(tail));
      break;
    }
  }
  return 1;
}

int CRecogPage::ReadRegions(CRecogEngines& engines) {
  if (!image || image->width < 1 || image->height < 1) return 0;
  for (auto& pb : blocks_) {
    CTextBlock& b = *pb;
    const Zone z = GrowAndCut(b, 1, 1, 1, 1, image->width, image->height);
    RegionRecord region = TextRegion(z, 0);
    std::vector<CharResult> records;
    if (ReadWholeRegion(engines, region, records) != 0) continue;
    const int32_t n = static_cast<int32_t>(records.size());
    std::u16string units;
    for (const CharResult& r : records) {
      if (r.spaces != 0) units.push_back(u' ');
      units.push_back(static_cast<char16_t>(r.code));
    }
    std::wstring text = plat::Utf16ToWide(units);
    if (!text.empty()) text.erase(0, 1);  // the engine's leading record
    if (!text.empty()) b.text = text;
    b.ClearCharacterBoxes();
    int32_t stored = 0;
    auto store = [&](const CharResult& r) {
      if (stored >= kMaxCharacterBoxes) return;
      b.chars[stored++] = CharBox{r.left - region.left, r.top - region.top,
                                  r.right - region.left, r.bottom - region.top};
    };
    int32_t sum = 0;
    for (int32_t k = 1; k < n; ++k) {
      if (records[k].spaces != 0) store(records[k]);
      store(records[k]);
      sum += records[k].scores[0];
    }
    b.charsAbsolute = 0;
    b.reliability = n ? sum / n : 0;
    if (photographed) {
      RereadUnsureLatinRegion(engines, image->width, image->height, z, records.data(), n, b);
      MendVocabularyWordsOfMixedLine(b);
    }
  }
  return 1;
}

int CRecogPage::RereadContactsInEnglish(CRecogEngines& engines) {
  if (!image || image->IsEmpty()) return 1;
  for (size_t i = 0; i < blocks_.size();) {
    CTextBlock& b = *blocks_[i];
    if (!b.decided || !IsContactClass(b.classId) || b.recogFlag != 1) {
      ++i;
      continue;
    }
    const int32_t valueStart = StartAfterLabel(b.text);
    if (valueStart < 0) {  // nothing for the English engine to read
      ++i;
      continue;
    }
    Zone z = GrowAndCut(b, 3, 3, 5, 3, image->width, image->height);
    if (valueStart > 0) {
      // Half-way between the label's last mark and the value's first character.
      int32_t before = valueStart - 1;
      while (before > 0 && b.text[static_cast<size_t>(before)] == L' ') --before;
      const int32_t cut = (b.AbsoluteCharacterBox(before).right +
                           b.AbsoluteCharacterBox(valueStart).left) / 2;
      z.left = std::max(z.left, std::min(cut, b.AbsoluteCharacterBox(valueStart).left - 3));
    }
    // A block cut out of a line has edges from the character boxes, which may fall inside the
    // first or last letter: the edges move out to blank columns.
    WidenToBlankColumns(*image, z);
    // The zone stays clear of the blocks beside it on the line (the other number of a line
    // holding two), measured from the block's first and last marks: a blank at a cut edge
    // carries the box of the character after it.
    const size_t firstMark = b.text.find_first_not_of(L' ');
    const size_t lastMark = b.text.find_last_not_of(L' ');
    if (firstMark != std::wstring::npos) {
      const int32_t inkLeft = b.AbsoluteCharacterBox(static_cast<int32_t>(firstMark)).left;
      const int32_t inkRight = b.AbsoluteCharacterBox(static_cast<int32_t>(lastMark)).right;
      for (const auto& other : blocks_) {
        const CTextBlock& o = *other;
        if (&o == &b || o.bottom <= b.top || o.top >= b.bottom || o.right <= o.left) continue;
        if (o.left >= inkRight) z.right = std::min(z.right, std::max(inkRight, o.left));
        else if (o.right <= inkLeft) z.left = std::max(z.left, std::min(inkLeft, o.right));
      }
    }
    if (!MoveToZone(b, z)) {
      RemoveBlock(&b);
      continue;
    }
    char out[101] = {};
    LetterRect rects[100] = {};
    ReadZoneInEnglish(engines, image, z, 0, out, rects);
    const std::wstring text = FromEngineText(out);
    // An address line keeps its first reading when only that one is a well-formed address.
    const bool address = b.classId == classes::kEmail || b.classId == classes::kHomePage;
    const bool mail = b.classId == classes::kEmail;
    const std::wstring first = b.text.substr(static_cast<size_t>(valueStart));
    // A number line keeps its first reading when the re-read has as many digits but other ones:
    // the readers disagree on a digit, and the English engine's guess is no better. Where the
    // digits differ at all the line model reads them too (below).
    const std::wstring firstDigits = DigitsOf(first), rereadDigits = DigitsOf(text);
    const bool digitTie = IsNumberClass(b.classId) && firstDigits.size() == rereadDigits.size() &&
                          firstDigits != rereadDigits;
    // A re-read that only leaves out a last 1 the next field's label follows read the bar
    // between the two fields ("电话:+862554551901丨手机:" read "...19011手机:"); the line model
    // reads it as 1 too, so it is not asked there and the re-read stands.
    const size_t lastDigit = first.find_last_of(L"0123456789");
    const size_t afterLast = lastDigit == std::wstring::npos
                                 ? std::wstring::npos
                                 : first.find_first_not_of(L' ', lastDigit + 1);
    const bool barBeforeLabel = afterLast != std::wstring::npos && first[lastDigit] == L'1' &&
                                IsHan(first[afterLast]) &&
                                rereadDigits == firstDigits.substr(0, firstDigits.size() - 1);
    const bool keepFirst =
        (address && !WellFormedNetAddress(text, mail) && WellFormedNetAddress(first, mail)) ||
        KeepsFirstReading(b.classId, b.text, text) || digitTie;
    Reading chosen = !text.empty() && !keepFirst ? Reading::kReread : Reading::kFirst;
    // The line model reads the zone a third time where the two readings leave a doubt: two
    // addresses that differ or are malformed, or a tie on a digit.
    if (address && (AddressKey(first) != AddressKey(text) || !WellFormedNetAddress(first, mail))) {
      std::wstring model = ReadZoneWithLineModel(engines, *image, z);
      if (mail) model = ModelMailReading(model);
      if (!model.empty()) {
        chosen = ChooseAddressReading(mail, first, text, model, chosen);
        if (chosen == Reading::kModel) b.text = model;
      }
    } else if (IsNumberClass(b.classId) && !text.empty() && firstDigits != rereadDigits &&
               !barBeforeLabel) {
      chosen = ChooseNumberReading(b.text, valueStart, text,
                                   ReadZoneWithLineModel(engines, *image, z), chosen);
    }
    if (chosen == Reading::kReread) b.text = text;
    ++i;
  }
  return 1;
}

namespace {

// Whether the line model's reading of a line is a number: after a label or a drawn symbol's
// reading ("Tel:", "Fax", "©") of nine characters at most, only digits, spaces and a number's
// marks, seven digits or more.
bool ReadsAsNumber(const std::wstring& text) {
  const size_t start = text.find_first_of(L"0123456789+(");
  if (start == std::wstring::npos || start > 9) return false;
  const std::wstring rest = text.substr(start);
  return std::all_of(rest.begin(), rest.end(), [](wchar_t c) {
           return (c >= L'0' && c <= L'9') || std::wcschr(L" +()-./", c) != nullptr;
         }) &&
         DigitsOf(rest).size() >= 7;
}

}  // namespace

int CRecogPage::ReadEmptyLinesAsNumbers(CRecogEngines& engines) {
  if (!image || image->IsEmpty()) return 1;
  for (auto& pb : blocks_) {
    CTextBlock& b = *pb;
    const int32_t h = b.bottom - b.top;
    if (!TrimWhite(b.text).empty() || h < 10 || b.right - b.left < 4 * h)
      continue;
    Zone z = GrowAndCut(b, 3, 3, 5, 3, image->width, image->height);
    WidenToBlankColumns(*image, z);
    const std::wstring model = TrimWhite(ReadZoneWithLineModel(engines, *image, z));
    if (!ReadsAsNumber(model)) continue;
    b.text = model;
    b.ClearCharacterBoxes();
    b.UpdateMetrics();
  }
  return 1;
}

int CRecogPage::RereadAddressesWithLineModel(CRecogEngines& engines) {
  if (!image || image->IsEmpty()) return 1;
  for (auto& pb : blocks_) {
    CTextBlock& b = *pb;
    const bool mail = b.classId == classes::kEmail;
    if (!b.decided || (!mail && b.classId != classes::kHomePage)) continue;
    if (b.text.find_first_not_of(L' ') == std::wstring::npos) continue;
    Zone z = GrowAndCut(b, 3, 3, 5, 3, image->width, image->height);
    WidenToBlankColumns(*image, z);
    const std::wstring first = b.text;
    char out[101] = {};
    LetterRect rects[100] = {};
    ReadZoneInEnglish(engines, image, z, EnglishEngineIndex(language), out, rects);
    const std::wstring reread = WithoutLabel(FromEngineText(out), first);
    if (AddressKey(reread) == AddressKey(first) && WellFormedNetAddress(first, mail)) {
      continue;
    }
    std::wstring model = ReadZoneWithLineModel(engines, *image, z);
    if (mail) model = ModelMailReading(model);
    model = WithoutLabel(model, first);
    if (model.empty()) continue;
    const Reading chosen = ChooseAddressReading(mail, first, reread, model, Reading::kFirst);
    if (chosen == Reading::kReread) b.text = reread;
    if (chosen == Reading::kModel) b.text = model;
  }
  return 1;
}

int CRecogPage::RemoveShortBlocks(int n) {
  for (auto& b : blocks_) b->text = TrimWhite(b->text);
  // A name of two characters set with a wide space between them comes from the layout as two
  // blocks of one character each, which would go as too short: a single Han character, or a
  // block made of such, takes in the next one on its right, of about its height on the same
  // rows and less than two and a half heights away, with no block between them. A single Han
  // character the layout parted from the Han text beside it by less than a quarter of its
  // height (the last character of a name in large type) joins that text.
  std::vector<const CTextBlock*> joined;
  auto single = [&](const CTextBlock& b) {
    return (b.TextLength() == 1 && IsHan(b.text[0])) ||
           std::find(joined.begin(), joined.end(), &b) != joined.end();
  };
  for (size_t i = 0; i < blocks_.size(); ++i) {
    CTextBlock& a = *blocks_[i];
    if (a.text.empty()) continue;
    const int32_t h = a.bottom - a.top;
    CTextBlock* next = nullptr;
    for (const auto& c : blocks_) {
      if (c.get() == &a || c->right <= a.right || c->left < a.left + h / 2) continue;
      const int32_t shared = std::min(a.bottom, c->bottom) - std::max(a.top, c->top);
      if (4 * shared < 3 * std::min(h, c->bottom - c->top)) continue;
      if (!next || c->left < next->left) next = c.get();
    }
    if (!next || next->text.empty()) continue;
    const bool spaced = single(a) && single(*next) && next->left - a.right <= 5 * h / 2;
    const bool close = (single(a) || single(*next)) && IsHan(a.text.back()) && IsHan(next->text.front()) &&
                       4 * (next->left - a.right) <= h;
    if (!spaced && !close) continue;
    const int32_t nh = next->bottom - next->top;
    const int32_t k = a.TextLength(), m = next->TextLength();
    if (4 * std::abs(nh - h) > std::max(nh, h) || k + m > kMaxCharacterBoxes) continue;
    for (int32_t c = 0; c < k; ++c) a.chars[c] = a.AbsoluteCharacterBox(c);
    for (int32_t c = 0; c < m; ++c) a.chars[k + c] = next->AbsoluteCharacterBox(c);
    a.charsAbsolute = 1;
    a.text += next->text;
    a.left = std::min(a.left, next->left);
    a.top = std::min(a.top, next->top);
    a.right = std::max(a.right, next->right);
    a.bottom = std::max(a.bottom, next->bottom);
    std::erase(joined, next);
    joined.push_back(&a);
    RemoveBlock(next);
    i = static_cast<size_t>(-1);  // look again from the start: the indices moved
  }
  for (size_t i = 0; i < blocks_.size();) {
    CTextBlock& b = *blocks_[i];
    if (b.TextLength() <= n) {
      RemoveBlock(&b);
      continue;
    }
    ++i;
  }
  UpdateAllMetrics();
  return 1;
}

int CRecogPage::DetectScript() {
  int64_t s = 0, d = 0, l = 0;
  for (auto& b : blocks_) {
    b->UpdateMetrics();
    s += b->length;
    d += b->digits;
    l += b->letters;
  }
  if (s != d && static_cast<double>(l) / static_cast<double>(s - d) > 0.7 && s > 30 &&
      blocks_.size() > 5)
    return 1;
  return 2;
}

}  // namespace recog
