// Card field records: cutting lines into records at their labels, character statistics,
// neighbours on the card, and the rules that give each record its field type.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cardfields.h"

namespace lexcore {

namespace {

// Turns recognised card lines into typed field records. BuildLineRecords cuts one line into
// records, FindNeighbours links the collected records to each other by index, ResolveTypes and
// NamesAndTitles fill in types, and Prune flags weak leftovers. These steps share the record array
// and above all types[0], where 0 means untyped and kFieldLabel plus a bit marks a printed label.
// The typing steps and Prune read the neighbour indices, so FindNeighbours has to run first, and
// moving records afterwards would make those indices point at the wrong ones.
bool IsDigit(uint16_t c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(uint16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// A lower-case o and a hyphen continue a digit run but are not counted as digits: "12-3o45" has a
// run of 7 and 5 digits.
bool InRun(uint16_t c) { return IsDigit(c) || c == 'o' || c == '-'; }
// Tests four exact values, so it is narrower than PhoneLike: 64 and the label types are left out.
bool PhoneBit(int32_t bit) { return bit == 4 || bit == 8 || bit == 16 || bit == 32; }

// For trying out a span before any cut is made; first and the neighbours are not set up, so the
// result is good for its statistics alone.
FieldWorkRecord Scratch(const CharResult* line, int32_t s, int32_t e) {
  FieldWorkRecord r{};
  RecordStatistics(r, line, s, e);
  return r;
}

// A record over [s, e) of a line; its types are set by the caller.
FieldWorkRecord MakeRecord(const CharResult* line, int32_t first, int32_t s, int32_t e) {
  // Zeroing matters: RecordStatistics leaves start, end, the means and wideScore untouched when
  // the span gives it nothing to compute them from.
  FieldWorkRecord r{};
  r.first = static_cast<int16_t>(first);
  // memset writes single bytes, which gives kNoNeighbour in each entry as long as the entries are
  // one byte wide.
  std::memset(r.neighbours, kNoNeighbour, sizeof r.neighbours);
  RecordStatistics(r, line, s, e);
  return r;
}

// Fills the empty slots with the bits of the content hits lying wholly inside [s, e).
void AddContentSlots(FieldWorkRecord& r, const KeywordHit* content, int32_t count, int32_t s,
                     int32_t e) {
  int slot = 0;
  for (int32_t i = 0; i < count; ++i) {
    // A hit that straddles a cut belongs to neither side: position 3 with length 2 counts for [0,
    // 5) but not for [0, 4).
    if (content[i].position < s || content[i].position + content[i].length > e) continue;
    while (slot < 4 && r.types[slot] != 0) ++slot;
    // With four slots taken the remaining hits are ignored, so hits earlier in the list win.
    if (slot == 4) return;
    r.types[slot] = static_cast<uint16_t>(content[i].bit);
  }
}

// Works for the plain and the near entries alike; the pointer leads into the records array, so it
// sees types set earlier in the same pass.
const FieldWorkRecord* Neighbour(const FieldWorkRecord* records, const FieldWorkRecord& m,
                                 int which) {
  return m.neighbours[which] == kNoNeighbour ? nullptr : &records[m.neighbours[which]];
}

}  // namespace

// Gathers box, counts and means of [s, e) in one pass. Indices are relative to the line, not to
// the card. For an empty span just the resets below take effect, which leaves an inverted box and
// mostlyWide at 1.
void RecordStatistics(FieldWorkRecord& r, const CharResult* line, int32_t s, int32_t e) {
  r.digits = r.narrow = r.punctuation = r.oCount = 0;
  r.colon = -1;
  r.digitRun = 0;
  r.mostlyWide = 1;
  r.surePercent = 0;
  // Starting from the opposite extremes lets the first character's box replace all four edges.
  r.left = r.top = 0xFFFF;
  r.right = r.bottom = 0;
  int32_t widthSum = 0, heightSum = 0, gapSum = 0, wideSum = 0, wideCount = 0, sure = 0;
  const int32_t length = e - s;
  for (int32_t j = s; j < e; ++j) {
    const CharResult& c = line[j];
    r.left = std::min<int32_t>(r.left, c.left);
    r.top = std::min<int32_t>(r.top, c.top);
    r.right = std::max<int32_t>(r.right, c.right);
    r.bottom = std::max<int32_t>(r.bottom, c.bottom);
    widthSum += c.right - c.left;
    heightSum += c.bottom - c.top;
    // A span of n characters has n - 1 gaps, so its last character adds none even when the line
    // goes on after it.
    if (j + 1 < e) gapSum += line[j + 1].left - c.right;
    if (InRun(c.code)) {
      int32_t k = j;
      while (k + 1 < e && InRun(line[k + 1].code)) ++k;
      // The scan restarts at each character of a run and gets shorter each time; the maximum keeps
      // the length found from the run's first character.
      r.digitRun = std::max<uint16_t>(r.digitRun, static_cast<uint16_t>(k - j + 1));
    }
    if (c.code > 128) {
      wideSum += c.scores[0];
      ++wideCount;
    }
    if (IsDigit(c.code)) ++r.digits;
    if (c.code < 128) {
      ++r.narrow;
      if (!IsDigit(c.code) && !IsAsciiLetter(c.code)) ++r.punctuation;
    }
    if (c.code == 'o' || c.code == 'O') ++r.oCount;
    if (c.scores[0] < 35) ++sure;
    // Later colons overwrite earlier ones, so this ends up as the line index of the last colon, or
    // -1 without one.
    if (c.code == ':') r.colon = static_cast<int16_t>(j);
    // The value of the last pass counts, when narrow is complete. Half is rounded down and the
    // test is strict: 2 narrow of 5 gives 2 < 2, so 0, and a single wide character gives 0 < 0,
    // also 0.
    r.mostlyWide = r.narrow < length / 2 ? 1 : 0;
    // Dividing inside the loop is what keeps an empty span from dividing by zero.
    r.surePercent = sure * 100 / length;
    if (wideCount > 0) r.wideScore = wideSum / wideCount;
    r.start = static_cast<uint16_t>(s);
    r.end = static_cast<uint16_t>(e);
  }
  // The sums are divided here, once complete; the guards cover the empty span and the single
  // character, which has no gap.
  if (e > s) {
    r.meanWidth = static_cast<uint16_t>(widthSum / length);
    r.meanHeight = static_cast<uint16_t>(heightSum / length);
    if (length > 1) r.meanGap = static_cast<uint16_t>(gapSum / (length - 1));
  }
}

namespace {

// Looks at the hits of the whole line, wherever they stand, so a match does not have to lie near
// the label being judged.
bool HasContent(const KeywordHit* content, int32_t contentCount, int32_t bit) {
  for (int32_t i = 0; i < contentCount; ++i)
    if (content[i].bit == bit) return true;
  return false;
}

// Drops the labels whose value cannot be theirs: a telephone-like label followed by fewer than
// three digits, a title label on a line that begins with 'P'. Returns the labels left.
int32_t DropUnlikelyLabels(KeywordHit* labels, int32_t labelCount, const CharResult* line,
                           int32_t n) {
  // No increment in the header: after a drop the next label has moved into slot i and must be
  // tested in its turn.
  for (int32_t i = 0; i < labelCount;) {
    const KeywordHit& l = labels[i];
    const int32_t from = l.position + l.length;
    // The value reaches up to the next label, which requires the labels to be sorted by position.
    const int32_t to = i + 1 < labelCount ? labels[i + 1].position : n;
    bool drop = false;
    // Values of one or two characters are not judged. A telephone label before "abcd" is dropped
    // for having no digits, while one before "ab" stays.
    if (to - from > 2) {
      FieldWorkRecord span = Scratch(line, from, to);
      // The title test reads the first character of the line, not of the label, so it applies
      // wherever on the line the label stands.
      drop = (PhoneBit(l.bit) && span.digits < 3) ||
             (l.bit == kFieldTitle && (line[0].code == 'P' || line[0].code == 'p'));
    }
    if (drop) {
      // Closes the hole in the caller's array; a forward copy is correct because the destination
      // lies before the source.
      std::copy(labels + i + 1, labels + labelCount, labels + i);
      --labelCount;
    } else {
      ++i;
    }
  }
  return labelCount;
}

// The one record of a line without labels, typed by its content hits (at most four).
FieldWorkRecord UnlabelledLine(const KeywordHit* content, int32_t contentCount,
                               const CharResult* line, int32_t first, int32_t n) {
  FieldWorkRecord r = MakeRecord(line, first, 0, n);
  const bool title = HasContent(content, contentCount, kFieldTitle);
  // The loop below overwrites the pointer, so the last company hit on the line is the one whose
  // position is tested.
  const KeywordHit* company = nullptr;
  for (int32_t i = 0; i < contentCount; ++i)
    if (content[i].bit == kFieldCompany) company = &content[i];
  int slot = 0;
  for (int32_t i = 0; i < contentCount && i < 4; ++i) {
    const KeywordHit& h = content[i];
    int32_t type = 0;
    // The rules are tried in order for each hit. Title words win over a department or a company on
    // the same line, so "department + title" yields title types rather than two different fields.
    if (h.bit == kFieldDepartment && title && HasContent(content, contentCount, kFieldDepartment)) {
      type = kFieldTitle;
    } else if (title && company) {
      type = kFieldTitle;
    } else if (company && company->position + company->length > n - 3) {
      // Reached when the last company word has at most two characters after it: with n = 10, a hit
      // at 6 of length 2 ends at 8 > 7. Other hits on that line then give the company type as
      // well.
      type = kFieldCompany;
    } else if (PhoneBit(h.bit)) {
      // A telephone word alone on a very short line is a label whose number stands in another
      // record; TypeFromNeighbours later passes its type on to that record.
      if (h.bit == kFieldTelephone && r.digits == 0 && n < 5) {
        type = kFieldLabel + kFieldTelephone;
      } else if (r.digits > 4) {
        // At least five digits are needed for a number; otherwise type stays 0 and the hit takes
        // no slot.
        type = h.bit;
        // Moves the start past the leading word so that the text begins at the number. Box and
        // counts still describe the whole line.
        if (h.bit == kFieldTelephone && h.position == 0)
          r.start = static_cast<uint16_t>(h.position + h.length);
      }
    } else {
      type = h.bit;
    }
    // slot advances for accepted hits only, so types[0] holds the first accepted one and is 0 just
    // when none was accepted.
    if (type != 0) r.types[slot++] = static_cast<uint16_t>(type);
  }
  return r;
}

// Marks the labels whose field also has a content hit, and of two labels less than three
// characters apart of which only one has, drops the other (its bit becomes 0).
void SettleNeighbouringLabels(KeywordHit* labels, int32_t labelCount, const KeywordHit* content,
                              int32_t contentCount) {
  // All flags are set before any pair is compared, since each comparison needs the flags of both
  // labels.
  for (int32_t i = 0; i < labelCount; ++i)
    labels[i].hasContent = HasContent(content, contentCount, labels[i].bit);
  for (int32_t i = 0; i + 1 < labelCount; ++i) {
    KeywordHit& a = labels[i];
    KeywordHit& b = labels[i + 1];
    // Measured from the end of one label to the start of the next; the absolute value lets
    // slightly overlapping labels count as close too. A label at 0 of length 3 and one at 5 are 2
    // apart.
    if (std::abs(a.position + a.length - b.position) < 3 && (a.hasContent != 0) != (b.hasContent != 0)) {
      // Zeroing the bit keeps the array in place; CutAtLabels skips such labels, and their text
      // stays in the surrounding record.
      if (a.hasContent) b.bit = 0;
      else a.bit = 0;
    }
  }
}

// Cuts the line at its labels, from the last one back: a label with a value gives a label
// record and a value record, a label without one a single record up to the cut; whatever is
// left before the first label (more than two characters) is one more record.
int32_t CutAtLabels(const KeywordHit* labels, int32_t labelCount, const KeywordHit* content,
                    int32_t contentCount, const CharResult* line, int32_t first, int32_t n,
                    FieldWorkRecord* out) {
  // Writes at most two records per label plus one for the rest, so out needs room for 2 *
  // labelCount + 1. Records come out from right to left, each label ahead of its value.
  int32_t made = 0;
  // Text from end onwards has been dealt with; each label moves end back to its own start.
  int32_t end = n;
  bool titleWithValue = false;
  for (int32_t i = labelCount - 1; i >= 0; --i) {
    const KeywordHit& l = labels[i];
    if (l.bit == 0) continue;
    const int32_t labelEnd = l.position + l.length;
    bool hasValue = true;
    if (PhoneBit(l.bit)) {
      FieldWorkRecord span = Scratch(line, labelEnd, end);
      // Letters read for zeros may hide a number: "12O4OO78" has 5 digits and a longest run of 2,
      // but 5 + 3 = 8 accepts it.
      hasValue = span.digits >= 6 || span.digitRun >= 6 || span.digits + span.oCount >= 8;
    } else if (l.bit == kFieldNameByTitle || l.bit == kFieldNameBySurname) {
      // For these two kinds the matched text is part of the name, so it stays in one record with
      // what follows.
      hasValue = false;
    }
    // Set anew for each label, so after the loop it speaks of the leftmost label handled, the one
    // next to the remaining text.
    titleWithValue = hasValue && l.bit == kFieldTitle;
    if (!hasValue) {
      FieldWorkRecord r = MakeRecord(line, first, l.position, end);
      // Has to come before types[0] is set below: that assignment replaces the first content bit,
      // whereas the other order would push the content bits into later slots.
      AddContentSlots(r, content, contentCount, l.position, end);
      // True when nothing follows the label before the cut, so the record is a bare label. A label
      // refused for its poor value keeps just its content types.
      const bool whole = l.length == end - l.position;
      if (l.bit == kFieldNameBySurname || l.bit == kFieldNameByTitle)
        r.types[0] = static_cast<uint16_t>(l.bit);
      else if (whole)
        r.types[0] = static_cast<uint16_t>(kFieldLabel + l.bit);
      out[made++] = r;
      end = l.position;
      // After a bare label the cutting stops; labels further left are not split off, and their
      // text goes into the final record.
      if (whole && l.bit != kFieldNameBySurname && l.bit != kFieldNameByTitle) break;
    } else {
      FieldWorkRecord label = MakeRecord(line, first, l.position, labelEnd);
      label.types[0] = static_cast<uint16_t>(kFieldLabel + l.bit);
      out[made++] = label;
      // A value needs at least two characters: with labelEnd 5 and end 6 a lone trailing character
      // gets no record.
      if (labelEnd < end - 1) {
        FieldWorkRecord value = MakeRecord(line, first, labelEnd, end);
        // What follows a title label such as "DR." is the person, so the value is typed as a name
        // instead of a title.
        value.types[0] = static_cast<uint16_t>(l.bit == kFieldTitle ? kFieldNameByTitle : l.bit);
        out[made++] = value;
      }
      end = l.position;
    }
  }
  if (end > 2) {
    FieldWorkRecord r = MakeRecord(line, first, 0, end);
    AddContentSlots(r, content, contentCount, 0, end);
    // Text before a title label that has a value is taken for a name too, in place of any content
    // type in the first slot.
    if (titleWithValue) r.types[0] = kFieldNameByTitle;
    out[made++] = r;
  }
  return made;
}

}  // namespace

// Labels must be sorted by position, and the array is altered: entries are shifted and bits
// zeroed. Dropping comes first so that a line losing all its labels is still typed by its content.
// Returns the number of records written to out, 1 for an unlabelled line.
int32_t BuildLineRecords(KeywordHit* labels, int32_t labelCount, const KeywordHit* content,
                         int32_t contentCount, const CharResult* line, int32_t first, int32_t n,
                         FieldWorkRecord* out) {
  labelCount = DropUnlikelyLabels(labels, labelCount, line, n);
  if (labelCount == 0) {
    out[0] = UnlabelledLine(content, contentCount, line, first, n);
    return 1;
  }
  SettleNeighbouringLabels(labels, labelCount, content, contentCount);
  return CutAtLabels(labels, labelCount, content, contentCount, line, first, n, out);
}

// Compares each record with all others and overwrites its neighbour entries. The search uses boxes
// and not types, so it can run before any typing.
void FindNeighbours(FieldWorkRecord* records, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    FieldWorkRecord& a = records[i];
    // Also the limit of the search: a record 4095 or more away is not taken. The strict comparison
    // in offer gives ties to the lower index.
    int32_t best[4] = {4095, 4095, 4095, 4095};
    uint8_t winner[4] = {kNoNeighbour, kNoNeighbour, kNoNeighbour, kNoNeighbour};
    auto offer = [&](int which, int32_t gap, int32_t j) {
      if (gap < best[which]) {
        best[which] = gap;
        // The index is stored in one byte, so count must stay small enough that no index exceeds
        // that range or equals kNoNeighbour.
        winner[which] = static_cast<uint8_t>(j);
      }
    };
    for (int32_t j = 0; j < count; ++j) {
      if (j == i) continue;
      const FieldWorkRecord& b = records[j];
      const int32_t minHeight = std::min(a.bottom - a.top, b.bottom - b.top);
      const int32_t minWidth = std::min(a.right - a.left, b.right - b.left);
      const int32_t vOverlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
      const int32_t hOverlap = std::min(a.right, b.right) - std::max(a.left, b.left);
      // Sharing a quarter of the smaller height counts as the same row: heights 40 and 20 need an
      // overlap of 5. The column test below is separate, so one record can be a neighbour in both
      // directions.
      if (vOverlap >= minHeight / 4) {
        // Equal left edges go to the left branch for both records, so two records can be each
        // other's left neighbour. Overlapping boxes give a negative gap, which beats any separated
        // one.
        if (a.left < b.left)
          offer(kRight, b.left - std::min(a.right, b.right), j);
        else
          offer(kLeft, std::max(a.left, b.left) - std::min(a.right, b.right), j);
      }
      if (hOverlap >= minWidth / 4) {
        if (a.top < b.top)
          offer(kBelow, b.top - std::min(a.bottom, b.bottom), j);
        else
          offer(kAbove, std::max(a.top, b.top) - std::min(a.bottom, b.bottom), j);
      }
    }
    // Both halves start with the same winner; the near half is then cleared where the gap is too
    // large. A near neighbour is therefore the plain one or none, and code may use the plain
    // pointer once the near one is set.
    for (int k = 0; k < 4; ++k) {
      a.neighbours[k] = winner[k];
      a.neighbours[k + 4] = winner[k];
    }
    // The limits scale with the record's own character width: at a mean of 20, side neighbours
    // stay near up to 120, those above and below up to 26.
    if (winner[kLeft] != kNoNeighbour && 6 * a.meanWidth < best[kLeft])
      a.neighbours[kLeftNear] = kNoNeighbour;
    if (winner[kRight] != kNoNeighbour && 6 * a.meanWidth < best[kRight])
      a.neighbours[kRightNear] = kNoNeighbour;
    if (winner[kAbove] != kNoNeighbour && a.meanWidth * 4 / 3 < best[kAbove])
      a.neighbours[kAboveNear] = kNoNeighbour;
    if (winner[kBelow] != kNoNeighbour && a.meanWidth * 4 / 3 < best[kBelow])
      a.neighbours[kBelowNear] = kNoNeighbour;
  }
}

// Tells whether two records look like parts of one text, by character size, spacing, digits and
// distance. Records of mostly wide characters are refused at once.
int32_t FieldSimilar(const FieldWorkRecord& a, const FieldWorkRecord& b, int32_t gap) {
  if (a.mostlyWide != 0 || b.mostlyWide != 0) return 0;
  const int32_t w = std::max(a.meanWidth, b.meanWidth);
  const int32_t h = std::max(a.meanHeight, b.meanHeight);
  const int32_t g = std::max(a.meanGap, b.meanGap);
  // Within a quarter of the larger value: 20 against 16 passes, 20 against 15 does not. Below 4
  // the quarter rounds to 0 and even equal sizes fail, as they do for heights.
  const bool widths = std::abs(a.meanWidth - b.meanWidth) < w / 4;
  const bool heights = std::abs(a.meanHeight - b.meanHeight) < h / 4;
  const bool gaps = std::abs(a.meanGap - b.meanGap) < g / 3 || g <= 3;
  if (!widths && !heights && !gaps) return 0;
  // The better the likeness, the larger the gap allowed. With w = 20 the limits are 120, 100 and
  // 80; factor 1 is raised to 60 by the 3 * w in the return line.
  const int32_t factor = widths && heights && gaps ? 6 : heights && gaps ? 5 : gaps ? 4 : 1;
  // A number resembles only another number. The test accepts a long run alone for a but not for b,
  // so swapping the arguments can change the result.
  const bool aDigits = (a.digits > 10 && a.digitRun > 6) || a.digitRun > 8;
  const bool bDigits = b.digits > 10 && b.digitRun > 6;
  if (aDigits != bDigits) return 0;
  return gap < factor * w || gap < 3 * w ? 1 : 0;
}

// Tests the starting record, then follows the plain left neighbours.
int32_t ChainHasType(const FieldWorkRecord* records, int32_t index, int32_t type) {
  // The bound of twelve records ends the walk where records with equal left edges point at each
  // other.
  for (int links = 0; index >= 0 && links <= 11; ++links) {
    if (records[index].types[0] == type) return 1;
    const uint8_t left = records[index].neighbours[kLeft];
    index = left == kNoNeighbour ? -1 : left;
  }
  return 0;
}

// A range test, not a bit test; it accepts values and labels alike, the labels being the same
// range with 0x8000 added.
int32_t PhoneLike(int32_t type) {
  return (type >= 4 && type <= 64) || (type >= 0x8004 && type <= 0x8040) ? 1 : 0;
}

namespace {

// What the typed records of a card already say.
struct CardTypes {
  int32_t title = -1;  // the last title record, -1 when none
  int32_t names = 0;   // records typed as a name by its surname
  int32_t maxNameHeight = 0;
  bool address = false;
  bool company = false;
};

// Looks at first types only and runs once, before typing by neighbours, so title and name data
// describe what the keywords found.
CardTypes SurveyTypes(const FieldWorkRecord* records, int32_t count) {
  CardTypes card;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t t = records[i].types[0];
    if (t == kFieldTitle) card.title = i;
    if (t == kFieldAddress) card.address = true;
    if (t == kFieldCompany) card.company = true;
    if (t == kFieldNameBySurname) {
      ++card.names;
      card.maxNameHeight = std::max(card.maxNameHeight, records[i].bottom - records[i].top);
    }
  }
  return card;
}

// Of several names found by their surname, keeps the one nearest the title (the shorter, lower
// or very short or long ones losing a point); the others lose their type.
void KeepOneSurnameName(FieldWorkRecord* records, int32_t count, const CardTypes& card) {
  if (card.names <= 1) return;
  int32_t keep = -1, bestScore = 0;
  // Going backwards with a strict comparison keeps the later record when scores are equal.
  for (int32_t i = count - 1; i >= 0; --i) {
    const FieldWorkRecord& r = records[i];
    if (r.types[0] != kFieldNameBySurname) continue;
    int32_t score = 0;
    if (card.title >= 0) {
      const FieldWorkRecord& t = records[card.title];
      // Vertical plus horizontal gap, negative where the boxes overlap. A name with bottom 30 and
      // a title with top 40 add 10 for the vertical part. Without a title the score starts at 0
      // and the penalty alone decides.
      score = std::max(r.top, t.top) - std::min(r.bottom, t.bottom) + std::max(r.left, t.left) -
              std::min(r.right, t.right);
    }
    // One point equals one unit of distance, so this mostly separates near ties, in favour of
    // names of two or three characters in the largest height.
    if (r.Length() >= 4 || r.Length() <= 1 || r.bottom - r.top < card.maxNameHeight) ++score;
    if (keep < 0 || score < bestScore) {
      keep = i;
      bestScore = score;
    }
  }
  // A cleared record counts as untyped again, so TypeByNeighbours may still give it another type.
  for (int32_t i = 0; i < count; ++i)
    if (i != keep && records[i].types[0] == kFieldNameBySurname) records[i].types[0] = 0;
}

// The type an untyped record takes from its neighbours and its own characters, 0 for none.
// `settles` goes false for a type that must not start another round (a run of digits);
// `address` goes true when the card's address is found below the record.
int32_t TypeFromNeighbours(const FieldWorkRecord* records, int32_t i, bool company,
                           bool& address, bool& settles) {
  // The rules stand in order of priority and the first that applies decides.
  const FieldWorkRecord& m = records[i];
  const FieldWorkRecord* l = Neighbour(records, m, kLeft);
  const FieldWorkRecord* r = Neighbour(records, m, kRight);
  const FieldWorkRecord* a = Neighbour(records, m, kAbove);
  const FieldWorkRecord* ln = Neighbour(records, m, kLeftNear);
  const FieldWorkRecord* rn = Neighbour(records, m, kRightNear);
  const FieldWorkRecord* an = Neighbour(records, m, kAboveNear);
  const FieldWorkRecord* bn = Neighbour(records, m, kBelowNear);
  // Missing neighbours give a gap of 0, so the gaps mean something only after the matching pointer
  // was tested. The gap below is taken from the near neighbour.
  const int32_t gL = l ? m.left - l->right : 0;
  const int32_t gR = r ? r->left - m.right : 0;
  const int32_t gA = a ? m.top - a->bottom : 0;
  const int32_t gB = bn ? bn->top - m.bottom : 0;
  auto within = [](const FieldWorkRecord* x, int32_t lo, int32_t hi) {
    return x && x->types[0] >= lo && x->types[0] <= hi;
  };
  auto is = [](const FieldWorkRecord* x, int32_t t) { return x && x->types[0] == t; };
  settles = true;
  // A label on the left gives its type with the label mark removed. It must lie within six of its
  // character widths, unless it contains a colon, which makes it valid at any distance.
  if (l && l->types[0] > kFieldLabel && (gL < 6 * l->meanWidth || l->colon >= 0))
    return l->types[0] - kFieldLabel;
  if (within(l, 128, 512) && FieldSimilar(m, *l, gL)) return l->types[0];
  if (within(r, 128, 512) && FieldSimilar(m, *r, gR)) return r->types[0];
  if (is(a, kFieldTelephone) && gA < 2 * a->meanWidth) return kFieldTelephone;
  if (is(a, kFieldAddress) && gA < 2 * a->meanWidth && FieldSimilar(m, *a, gA)) {
    const bool fax = is(bn, kFieldFax) || is(bn, kFieldLabel + kFieldFax) || is(r, kFieldFax) ||
                     is(r, kFieldLabel + kFieldFax);
    // A fax or a number beside the record speaks against a further address line. Returning 0 here
    // also ends the search, so the later rules are not tried in this round.
    return fax || (rn && rn->digits > 6) ? 0 : kFieldAddress;
  }
  // A second chance without the likeness test: an address close above and a telephone or post code
  // close below enclose the record.
  if (is(an, kFieldAddress) && gA < 2 * a->meanWidth &&
      (is(bn, kFieldTelephone) || is(bn, kFieldPostCode)))
    return kFieldAddress;
  // Using *a is valid because a near neighbour above is also the plain one.
  if (is(an, kFieldCompany) && FieldSimilar(m, *a, gA) && !rn && !ln && !bn) return kFieldCompany;
  if (is(bn, kFieldCompany) && FieldSimilar(m, *bn, gB) && !an) return kFieldCompany;
  if (is(bn, kFieldAddress) && FieldSimilar(m, *bn, gB)) return kFieldAddress;
  // For a card on which no company was found by keyword: an early record with nothing close above
  // it. The digit limit is strict, so at lengths 4 to 7 a single digit already rules it out.
  if (!company && !an && i < 3 && m.Length() > 3 && m.surePercent > 50 &&
      m.digits < m.Length() / 4)
    return kFieldCompany;
  if (m.digits > 8 || m.digitRun > 6) {
    // The type is kept, but it alone does not cause another round; records later in the same round
    // can still use it.
    settles = false;
    return kFieldTelephone;
  }
  // The weaker address guesses below are for cards that have no address yet.
  if (address) return 0;
  if (bn && PhoneLike(bn->types[0]) &&
      (ChainHasType(records, m.neighbours[kBelowNear], kFieldTelephone) ||
       ChainHasType(records, m.neighbours[kBelowNear], kFieldPostCode)) &&
      m.Length() > 3 && m.surePercent > 50) {
    // Set through the reference into the card's survey, so this rule names one address per card.
    // The rule for a right neighbour below leaves the flag alone.
    address = true;
    return kFieldAddress;
  }
  if (r && PhoneLike(r->types[0]) && m.Length() > 3 && m.surePercent > 50 && m.digitRun <= 6)
    return kFieldAddress;
  return 0;
}

// Types the untyped records from their neighbours, round after round while a round settles a
// record.
void TypeByNeighbours(FieldWorkRecord* records, int32_t count, CardTypes& card) {
  // Ends because typed records are skipped: each further round needs at least one record newly
  // typed in the round before.
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t i = 0; i < count; ++i) {
      FieldWorkRecord& m = records[i];
      if (m.types[0] != 0) continue;
      bool settles = true;
      const int32_t type = TypeFromNeighbours(records, i, card.company, card.address, settles);
      if (type != 0) {
        m.types[0] = static_cast<uint16_t>(type);
        if (settles) changed = true;
      }
    }
  }
}

// Without a post code record, every record of exactly six digits becomes one.
void FindPostCodes(FieldWorkRecord* records, int32_t count) {
  // One post code found by keyword is enough to leave all six-digit records as they are.
  for (int32_t i = 0; i < count; ++i)
    if (records[i].types[0] == kFieldPostCode) return;
  for (int32_t i = 0; i < count; ++i)
    if (records[i].digits == 6 && records[i].Length() == 6) records[i].types[0] = kFieldPostCode;
}

}  // namespace

// The order matters: surplus names lose their type before the neighbour rules so that they can be
// typed again, and post codes come last, so those found there do not influence the neighbour
// rules.
void ResolveTypes(FieldWorkRecord* records, int32_t count) {
  CardTypes card = SurveyTypes(records, count);
  KeepOneSurnameName(records, count, card);
  TypeByNeighbours(records, count, card);
  FindPostCodes(records, count);
}

// Works on what ResolveTypes left untyped. The first pass marks records that read as pinyin, the
// second hands out types in index order. chars holds the characters of all lines, hence chars +
// m.first for the record's line.
void NamesAndTitles(FieldWorkRecord* records, int32_t count, const CharResult* chars) {
  int32_t title = -1, titles = 0, surnameNames = 0, titleNames = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t t = records[i].types[0];
    if (t == kFieldTitle) {
      title = i;
      ++titles;
    }
    if (t == kFieldNameBySurname) ++surnameNames;
    if (t == kFieldNameByTitle) ++titleNames;
  }

  bool anyPinyin = false;
  // A name already found makes the pinyin check unnecessary.
  if (surnameNames == 0 && titleNames == 0) {
    for (int32_t i = 0; i < count; ++i) {
      FieldWorkRecord& m = records[i];
      if (m.types[0] != 0) continue;
      int32_t distance = 0, reach = 0;
      if (title >= 0) {
        const FieldWorkRecord& t = records[title];
        // Vertical distance to the last title, negative when they overlap. Without a title it
        // stays 0, and the test below lets the record through.
        distance = std::max(m.top, t.top) - std::min(m.bottom, t.bottom);
        reach = 5 * t.meanHeight;
      }
      // A record whose close side neighbour already has another field type is not taken for a
      // name.
      auto fits = [&](int which) {
        const FieldWorkRecord* x = Neighbour(records, m, which);
        return !x || x->types[0] == 0 || x->types[0] == kFieldTitle ||
               x->types[0] == kFieldDepartment;
      };
      // Characters outside the narrow range; one is tolerated as a misreading.
      const int32_t wide = m.Length() - m.narrow;
      if ((distance < 1 || distance <= reach) && fits(kRightNear) && fits(kLeftNear) &&
          m.Length() >= 2 && m.Length() <= 17 && wide < 2 && m.digits < 3 &&
          IsPinyin(chars + m.first, m.start, m.Length())) {
        m.pinyin = 1;
        anyPinyin = true;
      }
    }
  }

  for (int32_t i = 0; i < count; ++i) {
    FieldWorkRecord& m = records[i];
    if (m.types[0] != 0) continue;
    const FieldWorkRecord* l = Neighbour(records, m, kLeft);
    const FieldWorkRecord* a = Neighbour(records, m, kAbove);
    const FieldWorkRecord* b = Neighbour(records, m, kBelow);
    const FieldWorkRecord* ln = Neighbour(records, m, kLeftNear);
    const FieldWorkRecord* an = Neighbour(records, m, kAboveNear);
    auto isName = [](const FieldWorkRecord* x) {
      return x && (x->types[0] == kFieldNameBySurname || x->types[0] == kFieldNameByTitle);
    };
    // Just one record becomes a title here, since the count then rises above 0: one right of or
    // below a name, within three of the name's character widths.
    if (titles == 0) {
      if ((isName(l) && m.left - l->right < 3 * l->meanWidth) ||
          (isName(a) && m.top - a->bottom < 3 * a->meanWidth)) {
        m.types[0] = kFieldTitle;
        ++titles;
        continue;
      }
    }
    if (surnameNames == 0 && titleNames == 0) {
      // If any record reads as pinyin, the first such one becomes the name, and the position rules
      // below are not used for the others.
      if (anyPinyin) {
        if (m.pinyin) {
          m.types[0] = kFieldNameByTitle;
          ++titleNames;
          continue;
        }
      } else if (b && b->types[0] == kFieldTitle && b->top - m.bottom < 3 * b->meanWidth) {
        // Names stand above titles, so the record over a title is tried before the one beneath it.
        m.types[0] = kFieldNameByTitle;
        ++titleNames;
        continue;
      } else if (an && an->types[0] == kFieldTitle && an->neighbours[kAboveNear] == kNoNeighbour &&
                 an->neighbours[kLeftNear] == kNoNeighbour) {
        // A record beneath a title is accepted only if the title has nothing close above or to its
        // left that could be the name instead.
        m.types[0] = kFieldNameByTitle;
        ++titleNames;
        continue;
      }
    }
    // Extends a name to the right. Because types are set in index order, a part typed earlier in
    // this pass can carry on to the next.
    if (surnameNames == 0 && titleNames > 0 && ln && ln->types[0] == kFieldNameByTitle &&
        FieldSimilar(m, *ln, m.left - ln->right))
      m.types[0] = kFieldNameByTitle;
  }
}

// Sets a flag instead of removing records, so the neighbour indices stay valid.
void Prune(FieldWorkRecord* records, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    FieldWorkRecord& m = records[i];
    if (m.dropped) continue;
    const int32_t t = m.types[0];
    const int32_t length = m.Length();
    if (t == 0) {
      const FieldWorkRecord* l = Neighbour(records, m, kLeft);
      // Untyped text must earn its place: surely read, not mostly symbols, not too short. With 10
      // narrow characters 10 / 3 = 3 symbols are allowed and a fourth drops it. Scraps under five
      // characters right of a telephone-like value go as well.
      if (m.surePercent <= 50 || (m.wideScore > 30 && m.mostlyWide) ||
          (!m.mostlyWide && m.narrow / 3 < m.punctuation) ||
          (l && length < 5 && l->types[0] >= 4 && l->types[0] <= 63) || length < 2 ||
          (length < 4 && !m.mostlyWide))
        m.dropped = 1;
    } else if ((t == kFieldNameBySurname || t == kFieldNameByTitle) && length < 2) {
      // One character may be a surname but is no full name.
      m.dropped = 1;
    }
  }
}

}  // namespace lexcore
