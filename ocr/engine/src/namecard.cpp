// Business-card recognition: layout, recognition of every region, lines cut into field records,
// classification, second readings of telephone-like, e-mail and home-page fields with narrow
// character sets, and the field records written for the caller.
#include <algorithm>
#include <cstring>

#include "cardfields.h"
#include "engine_internal.h"

namespace lexcore {

namespace {

// Room shared by the first reading and all second readings, which are appended behind it.
constexpr int32_t kCardChars = 1000;
constexpr int32_t kCardLayoutRegions = 100;
constexpr int32_t kReReadLimit = 800;  // cards with more characters get no second readings

bool IsDigit(uint16_t c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(uint16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsReRead(int32_t type) {
  return type == 1 || type == 2 || type == 4 || type == 8 || type == 16 || type == 32 ||
         type == 64;
}
bool IsPhoneType(int32_t type) { return type >= 4 && type <= 64; }

// The characters a field of `type` may hold.
bool InNarrowSet(int32_t type, uint16_t c) {
  switch (type) {
    case kFieldTelephone:
    case kFieldPager:
      return IsDigit(c) || IsAsciiLetter(c) || c == '(' || c == ')' || c == '+' || c == '-' ||
             c == '.' || c == '_' || c == 0x5206 || c == 0x529E || c == 0x547C || c == 0x673A ||
             c == 0x8F6C;
    case kFieldMobile:
    case kFieldPostCode:
      return IsDigit(c);
    case kFieldFax:
      return IsDigit(c) || c == '(' || c == ')' || c == '+' || c == '-' || c == '_';
    default:
      return c < 128;
  }
}

// Decides where the text of a field may begin. WriteFields drops characters until one passes, so a
// home page read as ".www" starts at the first "w".
bool PassesFirstTest(int32_t type, uint16_t c) {
  if (type == kFieldHomePage || type == kFieldEmail) return IsDigit(c) || IsAsciiLetter(c);
  return IsDigit(c) || c == '(' || c == '+';
}

int32_t SecondReadingCode(int32_t type) {
  if (type == kFieldHomePage) return kLanguageWeb;
  if (type == kFieldEmail) return kLanguageEmail;
  return kLanguageDigits;
}

// Maps letters that resemble digits first, then takes the first digit or '-' among candidates 1 to
// 4. A character with neither comes back unchanged and is left to the caller's InNarrowSet test.
uint16_t DigitFix(const CharResult& c) {
  const uint16_t code = c.code;
  if (code == '(' || code == ')' || code == '+' || IsDigit(code)) return code;
  if (code == 'o' || code == 'O') return '0';
  if (code == 'z' || code == 'Z') return '2';
  if (code == 'l' || code == 'i' || code == 'I') return '1';
  for (int i = 1; i < 5; ++i)
    if (IsDigit(c.candidates[i]) || c.candidates[i] == '-') return c.candidates[i];
  return code;
}

uint16_t EmailFix(uint16_t c) {
  if ((c >= 'a' && c <= 'z') || IsDigit(c) || c == '@' || c == '_' || c == '-' || c == '.' ||
      c == ':')
    return c;
  // Must stand before the lowering of capitals, which would turn 'I' into 'i'.
  if (c == 'I') return 'l';
  if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
  if (c == ',') return '.';
  if (c == '~') return '-';
  return c;
}

}  // namespace

// Before the cap, 5 regions give 30 records and 6 give 18. The caller fills at most one fewer than
// this.
int32_t FieldArraySize(int32_t regions) {
  return std::min(regions <= 5 ? 6 * regions : 3 * regions, kNameCardMaxFields);
}

// Gives a field a second reading unless it has at least 6 characters and all those after its colon
// are in the narrow set. New characters go behind the existing ones, so other records' indices
// stay valid. An error ends the loop at once, and records already re-read keep their new text.
int32_t ReReadFields(FieldWorkRecord* records, int32_t count, CharResult* chars,
                     OcrEngineContext* context, int32_t* charCount) {
  if (*charCount > kReReadLimit) return VQ_OK;
  for (int32_t i = 0; i < count; ++i) {
    FieldWorkRecord& r = records[i];
    const int32_t type = r.types[0];
    if (!IsReRead(type)) continue;
    // Skips the label: reading begins after the colon if that lies beyond the current start.
    const int32_t from = std::max<int32_t>(r.start, r.colon + 1);
    bool fits = r.Length() >= 6;
    for (int32_t j = from; fits && j < r.end; ++j)
      fits = InNarrowSet(type, chars[r.first + j].code);
    // The first reading is good enough; only the label is cut off, and no recognition is run.
    if (fits) {
      r.start = static_cast<uint16_t>(from);
      continue;
    }
    const int32_t c = *charCount;
    if (c > kCardChars - 1) break;
    RegionRecord region{static_cast<uint16_t>(r.left), static_cast<uint16_t>(r.top),
                        static_cast<uint16_t>(r.right), static_cast<uint16_t>(r.bottom),
                        kRegionText, 0, SecondReadingCode(type), 0};
    // Passes the free room in and receives the number of characters read.
    int32_t got = kCardChars - c;
    const int32_t result = VQ_RecogOneRegion(&region, chars + c, &got, context);
    if (result != VQ_OK) return result;
    int32_t skipped = 0;
    while (skipped < got && chars[c + skipped].code == 10) ++skipped;
    // The field is the text read, without the line breaks that close it.
    int32_t end = got;
    while (end > skipped && chars[c + end - 1].code == 10) --end;
    // If only line breaks came back, the record keeps its first reading. Otherwise first moves to
    // the new text and the statistics are taken again from index 0, as the old offsets no longer
    // apply.
    if (end > skipped) {
      r.first = static_cast<int16_t>(c + skipped);
      RecordStatistics(r, chars + r.first, 0, end - skipped);
    }
    *charCount = c + got;
  }
  return VQ_OK;
}

// Turns the surviving records into output text and returns how many were written. A rejected
// record does not advance written, so its slot is cleared and used again by the next one.
int32_t WriteFields(FieldWorkRecord* records, int32_t count, EngineFieldRecord* out,
                    const CharResult* chars) {
  int32_t written = 0;
  for (int32_t i = 0; i < count; ++i) {
    FieldWorkRecord& r = records[i];
    if (r.dropped) continue;
    if (r.types[0] == kFieldLabel + kFieldTitle) r.types[0] = kFieldTitle;
    EngineFieldRecord& f = out[written];
    std::memset(f.text, 0, sizeof f.text);
    if (r.Length() >= 80) continue;
    const int32_t type = r.types[0];
    const bool phone = IsPhoneType(type);
    const bool web = type == kFieldHomePage || type == kFieldEmail;
    int32_t pos = 0;
    bool taken = false;
    for (int32_t j = r.start; j < r.end; ++j) {
      const CharResult& c = chars[r.first + j];
      uint16_t code = c.code;
      if (phone) {
        code = DigitFix(c);
        // A type from 4 to 64 without its own case reaches the default of InNarrowSet, which would
        // let '*' through; hence the separate test.
        if (code == '*' || !InNarrowSet(type, code) || (!taken && !PassesFirstTest(type, code)))
          continue;
      } else if (web) {
        if (!taken && !PassesFirstTest(type, code)) continue;
        code = EmailFix(code);
      }
      // For types 1 to 64 a space survives only if the gap is at least twice the mean width: with
      // a mean of 10, a gap of 19 is closed and one of 20 is kept. At j 0 the record has no
      // previous character to measure from.
      bool space = c.spaces != 0;
      if (space && type >= 1 && type <= 64 && j != 0 &&
          c.left - chars[r.first + j - 1].right < 2 * r.meanWidth)
        space = false;
      taken = true;
      const int32_t need = space ? 2 : 1;
      // Spaces can push a record of under 80 characters past the limit, so the text is cut at 79
      // units.
      if (pos + need > 79) break;
      if (space) f.text[pos++] = u' ';
      f.text[pos++] = code;
    }
    // Phone-like and untyped fields need 3 units, web and e-mail fields 5, counting spaces. Other
    // types have no minimum.
    if ((pos < 3 && (phone || type == 0)) || (pos < 5 && web)) continue;
    f.left = static_cast<uint16_t>(r.left);
    f.top = static_cast<uint16_t>(r.top);
    f.right = static_cast<uint16_t>(r.right);
    f.bottom = static_cast<uint16_t>(r.bottom);
    f.type = r.types[0];
    for (int k = 0; k < 3; ++k) f.moreTypes[k] = r.types[k + 1];
    ++written;
  }
  return written;
}

}  // namespace lexcore

using namespace lexcore;

// Runs the whole card through one set of work buffers taken from the context. fieldBuffer must
// have room for FieldArraySize(n) - 1 records, n being the number of layout regions. If a buffer
// can't be taken, *fieldCount is left as it was.
LEXCORE_API int32_t VQ_RecogNameCard(int32_t language, uint32_t fieldMask, int16_t* fieldBuffer,
                                     int32_t* fieldCount, OcrEngineContext* context) {
  auto* chars = static_cast<CharResult*>(Take(context, kCardChars * sizeof(CharResult)));
  if (chars == nullptr) return VQ_ERR_MEMORY;
  auto* layout = static_cast<LayoutRegion*>(Take(context, kCardLayoutRegions * sizeof(LayoutRegion)));
  if (layout == nullptr) {
    Give(context, chars);
    return VQ_ERR_MEMORY;
  }
  FieldWorkRecord* records = nullptr;
  RegionRecord* regions = nullptr;
  // Captures by reference, so it sees records and regions once they are taken, and gives back only
  // what exists. After this point each return has to go through it.
  auto finish = [&](int32_t result) {
    if (regions) Give(context, regions);
    if (records) Give(context, records);
    Give(context, layout);
    Give(context, chars);
    return result;
  };

  int32_t n = 0;
  int32_t result = VQ_Layout(kCardLayoutRegions, &n, layout, context);
  // A page without regions is no error: the count is 0 and the result stays VQ_OK.
  if (result != VQ_OK || n == 0) {
    *fieldCount = 0;
    return finish(result);
  }
  const int32_t capacity = FieldArraySize(n);
  records = static_cast<FieldWorkRecord*>(Take(context, capacity * sizeof(FieldWorkRecord)));
  const int32_t regionCount = std::min(n, kCardLayoutRegions);
  regions = static_cast<RegionRecord*>(Take(context, regionCount * sizeof(RegionRecord)));
  if (records == nullptr || regions == nullptr) return finish(VQ_ERR_MEMORY);
  std::memset(records, 0, capacity * sizeof(FieldWorkRecord));
  for (int32_t i = 0; i < regionCount; ++i)
    regions[i] = {static_cast<uint16_t>(layout[i].left), static_cast<uint16_t>(layout[i].top),
                  static_cast<uint16_t>(layout[i].right), static_cast<uint16_t>(layout[i].bottom),
                  kRegionText, 1, language, 0};

  int32_t charCount = kCardChars;
  result = VQ_RecogRegions(regions, regionCount, chars, &charCount, context);
  if (result != VQ_OK) {
    *fieldCount = 0;
    return finish(result);
  }

  // Lines: runs of characters between line breaks. Each line is cut in a scratch area and as
  // many of its records as fit below the last free one are kept.
  int32_t count = 0;
  for (int32_t i = 0; i < charCount && count < capacity - 1;) {
    if (chars[i].code == 10) {
      ++i;
      continue;
    }
    int32_t length = 0;
    while (i + length < charCount && chars[i + length].code != 10) ++length;
    KeywordHit labels[kMaxLabelHits], content[kMaxContentHits];
    const int32_t labelCount = ScanLabels(fieldMask, chars + i, length, labels);
    const int32_t contentCount = ScanContent(fieldMask, chars + i, length, content);
    FieldWorkRecord line[kMaxLineRecords];
    const int32_t made =
        BuildLineRecords(labels, labelCount, content, contentCount, chars + i, i, length, line);
    const int32_t kept = std::min(made, capacity - 1 - count);
    std::copy(line, line + kept, records + count);
    count += kept;
    // Stops on the line break, which the next round skips. The length is at least 1 here, so the
    // loop moves on.
    i += length;
  }

  // These passes take the complete list, so they wait until the last line is cut. Types must be
  // settled before ReReadFields, which picks its character set from types[0], and dropped marks
  // before WriteFields, which skips those records.
  FindNeighbours(records, count);
  ResolveTypes(records, count);
  NamesAndTitles(records, count, chars);
  Prune(records, count);
  // An error here does not stop the output: the fields are still written and counted, and the
  // error code is returned with them.
  result = ReReadFields(records, count, chars, context, &charCount);
  *fieldCount =
      WriteFields(records, count, reinterpret_cast<EngineFieldRecord*>(fieldBuffer), chars);
  return finish(result);
}
