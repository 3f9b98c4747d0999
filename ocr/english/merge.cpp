// The merge: Latin runs of the page engine's records are re-read by the second engine, whose
// letters take the runs' place.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "kernelapi/kernelapi.h"
#include "plat/textconv.h"
#include "secondpass/secondpass.h"

namespace {

constexpr uint16_t kLineEnd = 10;
constexpr int kMaxZones = 499;
constexpr int kZonesPerBatch = 50;
constexpr size_t kMaxLetters = 20000;
constexpr uint8_t kApartScore = 50;  // a first-candidate score above this sets a record apart
constexpr uint8_t kSureScore = 30;   // only records below this count for a line's statistics
constexpr int32_t kZoneSetting = 31;

enum class Kind { Apart, Cjk, Latin, Other };

Kind KindOf(const CharResult& c) {
  if (c.scores[0] > kApartScore) return Kind::Apart;
  uint16_t u = c.code;
  if ((u >= 0x3040 && u <= 0x30FE) || (u >= 0x4E00 && u <= 0xFAFE)) return Kind::Cjk;
  bool asciiAlnum = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
  bool wideAlnum = (u >= 0xFF10 && u <= 0xFF19) || (u >= 0xFF21 && u <= 0xFF3A) ||
                   (u >= 0xFF41 && u <= 0xFF5A);
  return asciiAlnum || wideAlnum ? Kind::Latin : Kind::Other;
}

struct Rect {
  int left, top, right, bottom;
  long Area() const { return right > left && bottom > top ? long(right - left) * (bottom - top) : 0; }
};

Rect RectOf(const CharResult& c) { return {c.left, c.top, c.right, c.bottom}; }

// 0 for equal boxes up to 255 for a bare touch; 0xFFFF when they do not meet or one is empty.
int OverlapScore(const Rect& a, const Rect& b) {
  Rect cut{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
  if (a.Area() == 0 || b.Area() == 0 || cut.Area() == 0) return 0xFFFF;
  double share = double(cut.Area()) / std::sqrt(double(a.Area()) * double(b.Area()));
  return std::max(0, 255 - static_cast<int>(255.0 * share));
}

struct Item {
  CharResult record;
  Kind kind = Kind::Other;
  bool fitsLatin = false;
  int zone = -1;
};

// Least-squares lines through the tops and the bottoms of a line's full-height records against
// their left edges; a record fits the Latin text of the line when its height does not exceed the
// tallest sure Latin record by more than a quarter and it sits on the line's base or top edge.
void ClassifyLine(std::vector<Item>& items, size_t begin, size_t end) {
  if (begin == end) return;
  double meanHeight = 0;
  for (size_t i = begin; i < end; ++i) meanHeight += items[i].record.bottom - items[i].record.top;
  meanHeight /= double(end - begin);
  double n = 0, sx = 0, sxx = 0, st = 0, sxt = 0, sb = 0, sxb = 0;
  for (size_t i = begin; i < end; ++i) {
    const CharResult& c = items[i].record;
    if (4.0 * (c.bottom - c.top) < 3.0 * meanHeight) continue;
    n += 1, sx += c.left, sxx += double(c.left) * c.left;
    st += c.top, sxt += double(c.left) * c.top, sb += c.bottom, sxb += double(c.left) * c.bottom;
  }
  double slopeTop = 0, slopeBottom = 0, top = 0, bottom = 0;
  if (n > 0) {
    double spread = n * sxx - sx * sx;
    if (n >= 2 && spread > 0) {
      slopeTop = (n * sxt - sx * st) / spread;
      slopeBottom = (n * sxb - sx * sb) / spread;
    }
    top = (st - slopeTop * sx) / n;
    bottom = (sb - slopeBottom * sx) / n;
  }
  int tallestLatin = 0;
  for (size_t i = begin; i < end; ++i)
    if (items[i].kind == Kind::Latin && items[i].record.scores[0] < kSureScore)
      tallestLatin = std::max(tallestLatin, items[i].record.bottom - items[i].record.top);
  for (size_t i = begin; i < end; ++i) {
    const CharResult& c = items[i].record;
    double lineTop = top + slopeTop * c.left, lineBottom = bottom + slopeBottom * c.left;
    double tolerance = std::max(2.0, (lineBottom - lineTop) / 4.0);
    bool onBase = std::abs(c.bottom - lineBottom) <= tolerance;
    bool onTop = std::abs(c.top - lineTop) <= tolerance;
    int height = c.bottom - c.top;
    bool heightFits = tallestLatin == 0 ? height <= lineBottom - lineTop + tolerance
                                        : 4 * height <= 5 * tallestLatin;
    items[i].fitsLatin = n > 0 && heightFits && (onBase || onTop);
  }
}

// Marks the Latin runs of a line (same region, grown over records that fit the Latin text) as
// zones. In a line whose sure Chinese or Japanese records outnumber its sure Latin ones, a lone
// Latin record makes no zone.
void FindZones(std::vector<Item>& items, size_t begin, size_t end, std::vector<Rect>& zones) {
  int sureLatin = 0, sureCjk = 0;
  for (size_t i = begin; i < end; ++i) {
    const CharResult& c = items[i].record;
    if (c.scores[0] >= kSureScore) continue;
    if (items[i].kind == Kind::Latin) ++sureLatin;
    if (items[i].kind == Kind::Cjk && c.code != 0x4E00 && c.code != 0x4E8C) ++sureCjk;
  }
  int leastLatin = sureCjk > sureLatin ? 2 : 1;
  auto joins = [&](size_t i) {
    return items[i].kind == Kind::Latin || (items[i].kind != Kind::Cjk && items[i].fitsLatin);
  };
  for (size_t i = begin; i < end;) {
    if (!joins(i)) {
      ++i;
      continue;
    }
    size_t j = i;
    int latin = 0;
    while (j < end && joins(j) && items[j].record.region == items[i].record.region)
      latin += items[j++].kind == Kind::Latin;
    if (latin >= leastLatin) {
      Rect zone = RectOf(items[i].record);
      for (size_t k = i; k < j; ++k) {
        const CharResult& c = items[k].record;
        zone = {std::min(zone.left, int(c.left)), std::min(zone.top, int(c.top)),
                std::max(zone.right, int(c.right)), std::max(zone.bottom, int(c.bottom))};
        items[k].zone = static_cast<int>(zones.size());
      }
      zones.push_back(zone);
    }
    i = j;
  }
}

struct Letter {
  int zone;
  Rect box;
  uint16_t code;
  uint8_t score;
  uint8_t alternativeCount;
  uint16_t alternatives[3];
  bool spaceBefore;
};

// The engine reads English in CP1252; the letters keep their characters as Unicode.
uint16_t Decode(uint8_t byte) {
  if (byte < 0x80) return byte;
  auto wide = plat::CodePageToWide(std::string(1, static_cast<char>(byte)), "CP1252");
  return wide && wide->size() == 1 && (*wide)[0] <= 0xFFFF ? uint16_t((*wide)[0]) : uint16_t('?');
}

// Reads the zones with the engine, 50 at a time. Returns 0 or kMergeBadZone.
int32_t ReadZones(uint8_t** rows, int32_t width, int32_t height, int32_t resolutionX,
                  int32_t resolutionY, const std::vector<Rect>& zones,
                  std::vector<Letter>& letters) {
  KernelImage image{width, height, resolutionX, resolutionY, (width + 7) / 8, 0, 0, rows};
  for (size_t first = 0; first < zones.size(); first += kZonesPerBatch) {
    std::vector<KernelZone> batch;
    for (size_t z = first; z < std::min(zones.size(), first + kZonesPerBatch); ++z)
      batch.push_back({zones[z].left, zones[z].top, zones[z].right, zones[z].bottom, kZoneSetting});
    KernelLetter* found = nullptr;
    int32_t count = 0;
    if (KernelRecognise(&image, batch.data(), int32_t(batch.size()), &found, &count) != kKernelOk)
      continue;  // this batch's zones keep the page engine's reading
    bool space = false;
    int lastZone = -1;
    int32_t result = 0;
    for (int32_t i = 0; i < count && letters.size() < kMaxLetters; ++i) {
      const KernelLetter& k = found[i];
      if (k.zone >= batch.size()) {
        result = kMergeBadZone;
        break;
      }
      const KernelZone& zone = batch[k.zone];
      if (int(k.zone) != lastZone) space = false, lastZone = k.zone;
      if (k.code == ' ') {
        space = true;
        continue;
      }
      Rect box{zone.left + k.left, zone.top + k.top, zone.left + k.left + k.width,
               zone.top + k.top + k.height};
      if (box.left < zone.left - 2 || box.right > zone.right + 2 || box.top < zone.top - 1 ||
          box.bottom > zone.bottom + 1)
        continue;
      Letter letter{int(first + k.zone), box, Decode(k.code), uint8_t(k.score & 0x7F), 0, {},
                    space};
      for (int a = 0; a < k.alternativeCount && a < 3; ++a)
        letter.alternatives[letter.alternativeCount++] = Decode(k.alternatives[a]);
      letters.push_back(letter);
      space = false;
    }
    KernelFree(found);
    if (result != 0) return result;
  }
  return 0;
}

// The record a letter becomes: the letter's character, box and readings, the region, spacing,
// attribute and value of the zone record it overlaps best.
CharResult RecordFor(const Letter& letter, const std::vector<const CharResult*>& zoneRecords,
                     bool firstOfZone) {
  const CharResult* best = zoneRecords.front();
  int bestScore = 0x10000;
  for (const CharResult* c : zoneRecords) {
    int score = OverlapScore(letter.box, RectOf(*c));
    if (score < bestScore) best = c, bestScore = score;
  }
  CharResult out{};
  out.code = letter.code;
  out.region = best->region;
  out.left = static_cast<int16_t>(letter.box.left);
  out.top = static_cast<int16_t>(letter.box.top);
  out.right = static_cast<int16_t>(letter.box.right);
  out.bottom = static_cast<int16_t>(letter.box.bottom);
  out.spaces = firstOfZone ? zoneRecords.front()->spaces : letter.spaceBefore ? 1 : 0;
  out.attribute = best->attribute;
  out.value = best->value;
  out.candidates[0] = letter.code;
  out.scores[0] = letter.score;
  for (int i = 1; i < 5; ++i) {
    bool alternative = i - 1 < letter.alternativeCount;
    out.candidates[i] = alternative ? letter.alternatives[i - 1] : 0;
    out.scores[i] = alternative ? uint8_t(std::min(254, letter.score + 50)) : 255;
  }
  return out;
}

}  // namespace

SECONDPASS_API int32_t ScansoftReRecogEnglish(uint8_t** rows, int32_t height, int32_t width,
                                              int32_t resolutionX, int32_t resolutionY,
                                              CharResult* records, int32_t* count) {
  if (rows == nullptr || records == nullptr || count == nullptr || *count <= 0 || width <= 0 ||
      height <= 0)
    return 0;
  try {
    std::vector<Item> items(static_cast<size_t>(*count));
    for (size_t i = 0; i < items.size(); ++i) {
      items[i].record = records[i];
      items[i].kind = KindOf(records[i]);
    }
    std::vector<Rect> zones;
    for (size_t begin = 0; begin < items.size();) {
      size_t end = begin;
      while (end < items.size() && items[end].record.code != kLineEnd) ++end;
      ClassifyLine(items, begin, end);
      FindZones(items, begin, end, zones);
      begin = end + 1;
    }
    if (zones.size() > kMaxZones) return kMergeTooManyZones;
    if (zones.empty()) return 0;

    std::vector<Letter> letters;
    int32_t status = ReadZones(rows, width, height, resolutionX, resolutionY, zones, letters);
    if (status != 0) return status;

    std::vector<std::vector<const CharResult*>> zoneRecords(zones.size());
    std::vector<std::vector<const Letter*>> zoneLetters(zones.size());
    for (const Item& item : items)
      if (item.zone >= 0) zoneRecords[item.zone].push_back(&item.record);
    for (const Letter& letter : letters) zoneLetters[letter.zone].push_back(&letter);

    // A zone takes its letters only while the merged records still fit the caller's array.
    std::vector<bool> replaced(zones.size(), false);
    long total = *count;
    for (size_t z = 0; z < zones.size(); ++z) {
      long grown = long(zoneLetters[z].size()) - long(zoneRecords[z].size());
      if (zoneLetters[z].empty() || total + grown > *count) continue;
      replaced[z] = true;
      total += grown;
    }

    std::vector<CharResult> merged;
    merged.reserve(total);
    for (size_t i = 0; i < items.size(); ++i) {
      int z = items[i].zone;
      if (z < 0 || !replaced[z]) {
        merged.push_back(items[i].record);
        continue;
      }
      if (i > 0 && items[i - 1].zone == z) continue;  // the zone's letters are in already
      for (size_t k = 0; k < zoneLetters[z].size(); ++k)
        merged.push_back(RecordFor(*zoneLetters[z][k], zoneRecords[z], k == 0));
    }
    std::copy(merged.begin(), merged.end(), records);
    *count = static_cast<int32_t>(merged.size());
    return 0;
  } catch (const std::bad_alloc&) {
    return VQ_ERR_MEMORY;
  }
}
