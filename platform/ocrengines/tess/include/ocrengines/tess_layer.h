#pragma once
// Shared Tesseract plumbing of the recogniser and layout stand-ins: one initialised instance
// per language for the process's lifetime, crops of the caller's 1-bit rows as 8-bit images
// with a white margin, symbols with their candidates, scores and attributes, and text-line
// layout split at wide gaps.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

// Exported: the stand-ins load this layer as one shared object.
#pragma GCC visibility push(default)

namespace ocrtess {

// Page pixel rectangle, right and bottom exclusive.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
};

// The caller's 1-bit page: 8 pixels a byte, leftmost pixel in the top bit, 1 = black.
struct BitPage {
  int width = 0;
  int height = 0;
  uint8_t* const* rows = nullptr;
  bool Black(int x, int y) const { return (rows[y][x >> 3] >> (7 - (x & 7))) & 1; }
};

// An 8-bit grey page lying over a BitPage pixel for pixel from its top-left corner (0 black,
// 255 white); it may be smaller than the bit page, whose pixels then stand outside it.
struct GreyPage {
  int width = 0;
  int height = 0;
  uint8_t* const* rows = nullptr;
};

// The crop's margin: max(6, a third of the line height). A tight crop misreads punctuation.
int MarginFor(int lineHeight);

// An 8-bit 0/255 copy of a page area with a white margin around it. Built from the caller's
// rows at every call, so that later changes to the rows are seen.
struct Crop {
  int width = 0, height = 0;
  int originX = 0, originY = 0;  // page position of crop pixel (0, 0); may be negative
  std::vector<uint8_t> pixels;   // width * height bytes, 0 black, 255 white
  // `area` is cut to the page; an area outside the page gives an empty crop.
  static Crop FromBits(const BitPage& page, Box area, int margin);
  // The same area taken from `grey`, the grey image the bit page was binarised from: the
  // soft edges of small, blurred text that binarising runs together reach the reader. The grey
  // is stretched so that the area's ink (its black bits) comes out near 0 and its paper near
  // 255, and turned over where the bits are the grey's negative (light text made black), so the
  // crop keeps the bits' polarity. FromBits when the grey does not cover the area or its ink
  // and paper are not told apart.
  // With `reach` 0 or more, only grey within `reach` pixels (across or diagonally) of a black
  // bit is taken and the rest is paper: a page whose bits hold one line's ink alone keeps the
  // ink of what lies beside the line (an icon, a rule, the next line) out of the crop.
  // `inkLevel` (0-254) is where the area's mean ink comes out: above 0, ink darker than the
  // mean keeps its shades below it instead of all being black.
  static Crop FromGrey(const BitPage& page, const GreyPage& grey, Box area, int margin,
                       int reach = -1, int inkLevel = 0);
  bool Empty() const { return width == 0 || height == 0; }
};

// Black pixels of `area` (cut to the page) per thousand.
int BlackShare(const BitPage& page, Box area);

// A recognised symbol in page coordinates.
struct Symbol {
  char16_t code = 0;  // first candidate
  Box box;
  uint16_t candidates[5] = {0, 0, 0, 0, 0};  // best first, padded with 0
  uint8_t scores[5] = {255, 255, 255, 255, 255};
  uint8_t attribute = 0;    // 0 when the word confidence is high enough
  bool startsWord = false;  // first symbol of a word
};

struct TextLine {
  Box box;
  std::vector<Symbol> symbols;
};

// Scoring rules shared by every stand-in.
uint8_t ScoreFor(float symbolConfidence, float wordConfidence);  // clamp(100 - min, 0, 254)
uint8_t AttributeFor(float wordConfidence);                       // 0 at kSureWordConfidence
constexpr float kSureWordConfidence = 50.0f;
// The first UTF-16 unit of a UTF-8 text's first code point; U+FFFD beyond the BMP, 0 when empty.
char16_t FirstCode(const char* utf8);
// A Han character (CJK unified ideographs, extension A, compatibility ideographs).
bool IsHan(char16_t code);
// Whether a space goes before `current` on its line: at the start of each word but the line's
// first (`previous` NULL), never between two Han characters (Tesseract cuts Chinese text into
// words that a reader writes without spaces).
bool SpaceBefore(const Symbol* previous, const Symbol& current);

// Layout region found on a page: a text line, or a piece of one split at a wide gap.
struct LayoutLine {
  Box box;
  int type = 0;  // 0 text, 1 image, 2 table, 3 rule line
};

// Layout clean-up. Joins text lines on one row whose heights agree (within 1.4 times) and whose
// gap is at most 1.5 times the higher one, and text lines lying inside another. A horizontal
// rule line (at least 3 times as wide as high) within a text line's rows (2 pixels either way)
// that overlaps it sideways or comes within a quarter of its height (at least 2 pixels) joins
// it as text: Tesseract takes an underscore with the letters beside it for a rule. A picture
// region lying inside a text line, or on its rows (heights as for text) overlapping it sideways,
// joins it as text too: Tesseract takes a piece of a line for a picture now and then.
void JoinRowNeighbours(std::vector<LayoutLine>& lines);
// Drops each text line or picture region that holds two or more other text lines lying on rows
// of their own (one below the other): Tesseract now and then gives a line, or a picture of a
// photographed card's desk, the box of its whole page, which would swallow every line inside it
// and be read as text itself. The ink of the dropped region is left to be found again.
void DropLinesHoldingRows(std::vector<LayoutLine>& lines);
// Drops each picture region that reaches across `area` from its left edge to its right (2
// pixels either way) and holds a text line: on a photographed card Tesseract now and then takes
// the desk's noise and the card's lines together for one picture as wide as the page, which
// would be read as text itself, slowly and into nonsense. The ink under it is left to be found
// again.
void DropPicturesAcrossPage(const Box& area, std::vector<LayoutLine>& lines);
// Cuts a text line that a vertical rule line runs through into the parts on either side of the
// rule: a rule between two columns (at least twice as high as the line, covering its rows, and
// with a column of `page` inked without a break from just above the line to just below it),
// which Tesseract reads across; not where the line's letters touch the rule on both sides
// (a gap of a third of the line's height on one side tells columns apart). A part narrower
// than the line's height goes.
void CutAtColumnRules(const BitPage& page, std::vector<LayoutLine>& lines);
// Grows each text line sideways over ink that no other line or region holds, within the line's
// band widened by half its height above and below, up to gaps of 1.5 line heights, stopping at
// ink that crosses the band's edges. `area` is the page area laid out.
void GrowOverMissedInk(const BitPage& page, const Box& area, std::vector<LayoutLine>& lines);
// Grows each text line over the characters its top or bottom edge cuts through: Tesseract at
// times gives a line of large characters only the rows of their upper parts (their lower parts
// go to a line beside them), and a character read in half is misread (宋洁 read as 时注). A
// piece of ink crossing the edge is taken whole when it lies within the line's columns widened
// by half its height on either side and within one line height beyond the edge, and reaches
// into no other line but one the line already overlaps, and lies inside none; the pieces taken must be at least a third of the line wide together (a
// logo mark beside a line is no cut character), and the rows they add must not reach into
// another line the line did not already overlap. A band or frame the line lies on reaches farther and stays out. First the
// halves of a line cut along its rows join: text lines on the same columns (a third of the
// lower height either way) whose edges meet within 2 rows. `area` is the page area laid out.
void GrowOverCutInk(const BitPage& page, const Box& area, std::vector<LayoutLine>& lines);

class Engine;
// Tesseract takes a coloured band across the page, the light lines printed on it included, for
// one picture now and then, and finds none of the band's lines. Each picture region of `lines`
// reaching across `area` from its left edge to its right (2 pixels either way), at least 16
// pixels high, is laid out again by `engine` on its own, turned over where more than half of it
// is ink, and the text lines found inside it (at least 8 pixels high) take its place. A picture
// in which no line is found stays.
void FindLinesInBands(Engine& engine, const BitPage& page, const Box& area,
                      std::vector<LayoutLine>& lines);

// Page segmentation modes used by the stand-ins (values of tesseract::PageSegMode).
enum class Segmentation { Auto = 3, SingleBlock = 6, SingleLine = 7, SparseText = 11, RawLine = 13 };

// One initialised Tesseract instance for a language string ("eng", "chi_sim+eng", ...), kept
// for the process's lifetime. Calls on one instance are serialised by its own lock.
class Engine {
 public:
  // The instance for `languages`, initialised on first use; NULL when the language data
  // cannot be loaded. Sets OMP_THREAD_LIMIT=1 and keeps Tesseract to one thread.
  static Engine* Get(const std::string& languages);
  // Whether the instance for `languages` has been initialised already (without loading it).
  static bool Loaded(const std::string& languages);

  // Recognises a crop; `whitelist` empty for no restriction. Lines in reading order.
  std::vector<TextLine> Read(const Crop& crop, Segmentation mode, const std::string& whitelist);
  // Plain UTF-8 text of a crop (for block readers).
  std::string ReadText(const Crop& crop, Segmentation mode, const std::string& whitelist);
  // Text lines of a crop in page coordinates, each split where a gap between two words is wider
  // than 1.5 line heights. `mode` Auto or SparseText.
  std::vector<LayoutLine> Layout(const Crop& crop, Segmentation mode = Segmentation::Auto);
  // Whether the language data's word list holds `utf8` (in any of the letter cases Tesseract
  // accepts, with punctuation at its ends).
  bool KnownWord(const std::string& utf8);

  const std::string& Languages() const { return languages_; }
  ~Engine();

 private:
  explicit Engine(std::string languages);
  void Prepare(const Crop& crop, Segmentation mode, const std::string& whitelist);
  std::string languages_;
  std::unique_ptr<tesseract::TessBaseAPI> api_;
  std::mutex lock_;
};

}  // namespace ocrtess

#pragma GCC visibility pop
