#pragma once
// The place names a mainland Chinese address starts with, province, city and district, and the
// mending of a line model's reading with them. On a blurred photograph the model reads a place
// name as another real word (深州市 for 深圳市, 全路 for 金融) or as no word at all (建站区 for
// 建邺区), which a word list can't tell from the right reading; that the names follow one another
// can: a city of the province read before it, a district of the city.
#include <string>
#include <vector>

#include "neuralocr/line_reader.h"

namespace neuralocr {

class Places {
 public:
  // One place, with its suffix (广东省, 深圳市, 福田区). A province-level city holds its
  // districts directly.
  struct Place {
    std::u32string name;
    std::vector<size_t> within;  // the places one level down, as indexes into Entries()
    bool district = false;       // a district of a city
  };

  // The provinces, autonomous regions and province-level cities, their prefecture-level cities,
  // and the districts of the larger cities (a city without districts here has none mended).
  static const Places& Mainland();

  // Builds places from UTF-8 `text`: one line a place that holds others, "广东省: 广州市 深圳市"
  // (the first level of names on a line of its own or such a line's head), and further lines
  // "深圳市: 福田区 南山区" for the places within a place already named. Names are Han characters.
  static Places FromText(const std::string& text);

  const std::vector<Place>& Entries() const { return entries_; }
  // The first level: provinces and province-level cities.
  const std::vector<size_t>& Top() const { return top_; }
  // Every place one level below the first, whatever it is within (a city read without its
  // province).
  const std::vector<size_t>& Second() const { return second_; }

 private:
  std::vector<Place> entries_;
  std::vector<size_t> top_;
  std::vector<size_t> second_;
};

// The least probability of a candidate that may take a character's place in a place name. The
// names must follow one another, which few chance spellings do, so the right character counts
// from far down the candidates (圳 for 州 after 广东省, before a district of 深圳).
constexpr float kLeastPlaceCandidate = 0.001f;

// Mends the place names an address starts with: at the start of each run of Han characters (or
// right after 地址), the chain of places, one within the one before (a province, its city, the
// city's district; or a city and its district), that agrees with the reading in the most
// characters, where every character that differs has the right one among its candidates at
// kLeastPlaceCandidate or more, whatever its own probability, and each name keeps one character
// as read at least. A name changed in more than one character must be followed by a name within
// it read as it stands. A district after its city may also change in one character that is not
// among the candidates (nor its suffix) when it is the only district of that city so near; so may
// a city after its province, the only one of the province so near, when one of its districts
// follows it read as it stands (广东省派城市福田区: 深 a candidate of 派, 圳 none of 城). On a
// tie, the chain with fewer changes, then the likelier. After an opening bracket, a city named
// without 市 up to the closing bracket (（成都）) may change in one character, with a candidate.
// The characters of the chosen reading that differ take their candidates, with their
// probability (kLeastPlaceCandidate where it was no candidate, and it comes first among them).
// Returns how many characters changed.
int MendPlaceNames(std::vector<LineChar>& line, const Places& places = Places::Mainland());

// The least probability of a candidate that may end a road's or a building's name before its
// number: the model reads 大道 as 大通 with 道 at 2 %, 大厦 as 大星 with 厦 at 10 %.
constexpr float kLeastAddressWordCandidate = 0.01f;

// Mends the words an address's numbers follow: a road's name before the number of the building
// on it (digits, then 号) ends in 路, 街, 道, 巷 or 弄; a building's name before the number of a
// room (digits, then 室) in 大厦, 中心, 广场, 大楼 or 园. Where the Han character right before
// such a number doesn't end its word so, it takes its likeliest candidate of at least
// kLeastAddressWordCandidate that does, with its probability; where it has none, the number's
// first digit, when there are two or more and it is below kMendableBelow, may be the word's last
// character read as a digit and takes such a Han candidate (金融中0916室 for 金融中心916室).
// Returns how many characters changed.
int MendAddressWords(std::vector<LineChar>& line);

}  // namespace neuralocr
