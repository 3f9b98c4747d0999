#include "neuralocr/places.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <utility>

#include "neuralocr/ctc.h"
#include "neuralocr/lexicon.h"

namespace neuralocr {

namespace {

// The provinces and province-level cities with the places within them; then the districts of
// the larger cities. Districts of the other cities are left out rather than guessed: a name
// missing here is never mended.
constexpr const char* kMainland = R"(
北京市: 东城区 西城区 朝阳区 丰台区 石景山区 海淀区 门头沟区 房山区 通州区 顺义区 昌平区 大兴区 怀柔区 平谷区 密云区 延庆区
上海市: 黄浦区 徐汇区 长宁区 静安区 普陀区 虹口区 杨浦区 闵行区 宝山区 嘉定区 浦东新区 金山区 松江区 青浦区 奉贤区 崇明区
天津市: 和平区 河东区 河西区 南开区 河北区 红桥区 东丽区 西青区 津南区 北辰区 武清区 宝坻区 滨海新区 宁河区 静海区 蓟州区
重庆市: 渝中区 江北区 南岸区 九龙坡区 沙坪坝区 大渡口区 渝北区 巴南区 北碚区 万州区 涪陵区 黔江区 长寿区 江津区 合川区 永川区 南川区 綦江区 大足区 璧山区 铜梁区 潼南区 荣昌区 开州区 梁平区 武隆区 两江新区
河北省: 石家庄市 唐山市 秦皇岛市 邯郸市 邢台市 保定市 张家口市 承德市 沧州市 廊坊市 衡水市
山西省: 太原市 大同市 阳泉市 长治市 晋城市 朔州市 晋中市 运城市 忻州市 临汾市 吕梁市
辽宁省: 沈阳市 大连市 鞍山市 抚顺市 本溪市 丹东市 锦州市 营口市 阜新市 辽阳市 盘锦市 铁岭市 朝阳市 葫芦岛市
吉林省: 长春市 吉林市 四平市 辽源市 通化市 白山市 松原市 白城市
黑龙江省: 哈尔滨市 齐齐哈尔市 鸡西市 鹤岗市 双鸭山市 大庆市 伊春市 佳木斯市 七台河市 牡丹江市 黑河市 绥化市
江苏省: 南京市 无锡市 徐州市 常州市 苏州市 南通市 连云港市 淮安市 盐城市 扬州市 镇江市 泰州市 宿迁市
浙江省: 杭州市 宁波市 温州市 嘉兴市 湖州市 绍兴市 金华市 衢州市 舟山市 台州市 丽水市
安徽省: 合肥市 芜湖市 蚌埠市 淮南市 马鞍山市 淮北市 铜陵市 安庆市 黄山市 滁州市 阜阳市 宿州市 六安市 亳州市 池州市 宣城市
福建省: 福州市 厦门市 莆田市 三明市 泉州市 漳州市 南平市 龙岩市 宁德市
江西省: 南昌市 景德镇市 萍乡市 九江市 新余市 鹰潭市 赣州市 吉安市 宜春市 抚州市 上饶市
山东省: 济南市 青岛市 淄博市 枣庄市 东营市 烟台市 潍坊市 济宁市 泰安市 威海市 日照市 临沂市 德州市 聊城市 滨州市 菏泽市
河南省: 郑州市 开封市 洛阳市 平顶山市 安阳市 鹤壁市 新乡市 焦作市 濮阳市 许昌市 漯河市 三门峡市 南阳市 商丘市 信阳市 周口市 驻马店市
湖北省: 武汉市 黄石市 十堰市 宜昌市 襄阳市 鄂州市 荆门市 孝感市 荆州市 黄冈市 咸宁市 随州市
湖南省: 长沙市 株洲市 湘潭市 衡阳市 邵阳市 岳阳市 常德市 张家界市 益阳市 郴州市 永州市 怀化市 娄底市
广东省: 广州市 韶关市 深圳市 珠海市 汕头市 佛山市 江门市 湛江市 茂名市 肇庆市 惠州市 梅州市 汕尾市 河源市 阳江市 清远市 东莞市 中山市 潮州市 揭阳市 云浮市
海南省: 海口市 三亚市 三沙市 儋州市
四川省: 成都市 自贡市 攀枝花市 泸州市 德阳市 绵阳市 广元市 遂宁市 内江市 乐山市 南充市 眉山市 宜宾市 广安市 达州市 雅安市 巴中市 资阳市
贵州省: 贵阳市 六盘水市 遵义市 安顺市 毕节市 铜仁市
云南省: 昆明市 曲靖市 玉溪市 保山市 昭通市 丽江市 普洱市 临沧市
陕西省: 西安市 铜川市 宝鸡市 咸阳市 渭南市 延安市 汉中市 榆林市 安康市 商洛市
甘肃省: 兰州市 嘉峪关市 金昌市 白银市 天水市 武威市 张掖市 平凉市 酒泉市 庆阳市 定西市 陇南市
青海省: 西宁市 海东市
内蒙古自治区: 呼和浩特市 包头市 乌海市 赤峰市 通辽市 鄂尔多斯市 呼伦贝尔市 巴彦淖尔市 乌兰察布市
广西壮族自治区: 南宁市 柳州市 桂林市 梧州市 北海市 防城港市 钦州市 贵港市 玉林市 百色市 贺州市 河池市 来宾市 崇左市
西藏自治区: 拉萨市 日喀则市 昌都市 林芝市 山南市 那曲市
宁夏回族自治区: 银川市 石嘴山市 吴忠市 固原市 中卫市
新疆维吾尔自治区: 乌鲁木齐市 克拉玛依市 吐鲁番市 哈密市
广州市: 越秀区 海珠区 荔湾区 天河区 白云区 黄埔区 番禺区 花都区 南沙区 从化区 增城区
深圳市: 福田区 罗湖区 南山区 盐田区 宝安区 龙岗区 龙华区 坪山区 光明区 大鹏新区
成都市: 锦江区 青羊区 金牛区 武侯区 成华区 龙泉驿区 青白江区 新都区 温江区 双流区 郫都区 新津区 高新区 天府新区
苏州市: 姑苏区 虎丘区 吴中区 相城区 吴江区 工业园区 高新区
武汉市: 江岸区 江汉区 硚口区 汉阳区 武昌区 青山区 洪山区 东西湖区 汉南区 蔡甸区 江夏区 黄陂区 新洲区 东湖高新区
南京市: 玄武区 秦淮区 建邺区 鼓楼区 浦口区 栖霞区 雨花台区 江宁区 六合区 溧水区 高淳区
杭州市: 上城区 拱墅区 西湖区 滨江区 萧山区 余杭区 临平区 钱塘区 富阳区 临安区
西安市: 新城区 碑林区 莲湖区 灞桥区 未央区 雁塔区 阎良区 临潼区 长安区 高陵区 鄠邑区 高新区
)";

}  // namespace

Places Places::FromText(const std::string& text) {
  Places places;
  std::istringstream lines(text);
  std::string line;
  auto add = [&](const std::u32string& name) {
    places.entries_.push_back({name, {}});
    return places.entries_.size() - 1;
  };
  while (std::getline(lines, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::u32string head = DecodeUtf8(line.substr(0, colon));
    if (head.empty()) continue;
    // A place already named one level down gets its own places; any other head is a new place
    // of the first level.
    auto known = std::find_if(places.second_.begin(), places.second_.end(),
                              [&](size_t i) { return places.entries_[i].name == head; });
    size_t at;
    if (known != places.second_.end()) {
      at = *known;
    } else {
      at = add(head);
      places.top_.push_back(at);
    }
    const bool top = known == places.second_.end();
    // The places a city holds are its districts, whether it is a province-level city or not.
    const bool districts = places.entries_[at].name.back() == U'市';
    std::istringstream names(line.substr(colon + 1));
    std::string name;
    while (names >> name) {
      const std::u32string decoded = DecodeUtf8(name);
      if (decoded.empty() || !std::all_of(decoded.begin(), decoded.end(), IsHanCode)) continue;
      const size_t child = add(decoded);
      places.entries_[child].district = districts;
      places.entries_[at].within.push_back(child);
      if (top) places.second_.push_back(child);
    }
  }
  return places;
}

const Places& Places::Mainland() {
  static const Places places = FromText(kMainland);
  return places;
}

int MendPlaceNames(std::vector<LineChar>& line, const Places& places) {
  const size_t n = line.size();
  std::vector<char32_t> codes(n);
  for (size_t i = 0; i < n; ++i) codes[i] = line[i].decoded.code;
  const std::vector<Places::Place>& entries = places.Entries();

  // A character's place taken by `want`: the candidate index (0 when it already reads so), -1
  // when the model has no such candidate likely enough.
  auto candidateFor = [&](size_t i, char32_t want) {
    if (codes[i] == want) return 0;
    const DecodedChar& c = line[i].decoded;
    for (int k = 1; k < c.candidateCount; ++k)
      if (c.candidates[size_t(k)].code == want && c.candidates[size_t(k)].probability >= kLeastPlaceCandidate)
        return k;
    return -1;
  };

  struct Chain {
    int exact = 0;                               // characters read as the names spell them
    std::vector<std::pair<size_t, int>> changes;  // character, candidate (-1: none)
    std::u32string wanted;                        // the code each change takes, in order
    float likelihood = 1;                         // the changes' candidates against the readings
    // The last name changes in more than one character: the next, within it, must be read as
    // it stands, or the chain doesn't count.
    bool unsure = false;
  };
  auto better = [](const Chain& a, const Chain& b) {
    if (a.exact != b.exact) return a.exact > b.exact;
    if (a.changes.size() != b.changes.size()) return a.changes.size() < b.changes.size();
    return a.likelihood > b.likelihood;
  };
  // How `name` reads at `at`, as a Chain of its own; false when it can't be spelt there. The
  // last character may be left out when `bare` (a city in brackets: （成都）).
  auto spell = [&](const std::u32string& name, size_t at, bool bare, bool anyDistrictChange, Chain& out) {
    const size_t length = bare ? name.size() - 1 : name.size();
    if (at + length > n) return false;
    out = Chain();
    size_t unmatched = length;  // the one character a district may take without a candidate
    for (size_t j = 0; j < length; ++j) {
      const int k = candidateFor(at + j, name[j]);
      if (k == 0) {
        ++out.exact;
      } else if (k > 0) {
        const DecodedChar& c = line[at + j].decoded;
        out.changes.emplace_back(at + j, k);
        out.wanted += name[j];
        out.likelihood *= std::min(1.0f, c.candidates[size_t(k)].probability / std::max(c.probability, 1e-6f));
      } else if (anyDistrictChange && unmatched == length && j + 1 < length && IsHanCode(codes[at + j])) {
        unmatched = j;
        out.changes.emplace_back(at + j, -1);
        out.wanted += name[j];
        out.likelihood *= kLeastPlaceCandidate;
      } else {
        return false;
      }
    }
    return out.exact > 0;
  };
  int changed = 0;
  for (size_t start = 0; start < n; ++start) {
    if (!IsHanCode(codes[start])) continue;
    const bool afterLabel = start >= 2 && codes[start - 2] == U'地' && codes[start - 1] == U'址';
    if (start > 0 && IsHanCode(codes[start - 1]) && !afterLabel) continue;
    Chain best;
    bool found = false;
    Chain chain;
    // Tries each place of `level` at `at`, and then the places within it after it. `depth`:
    // how many names the chain holds already.
    std::function<void(const std::vector<size_t>&, size_t, int)> extend = [&](const std::vector<size_t>& level,
                                                                             size_t at, int depth) {
      for (size_t index : level) {
        const Places::Place& place = entries[index];
        Chain name;
        // A district the model can't spell with its candidates (鼓 is not among them for 营, nor
        // 邺 for 邓) may still change in one character, but not its suffix, within a city read
        // before it, when no other district of that city is as near.
        // So may a city within the province read before it (深 is among the candidates for 派,
        // 圳 not for 城), but only when one of its districts, read as it stands, follows.
        bool fits = spell(place.name, at, false, false, name);
        const bool city = !place.district && !place.within.empty();
        if (!fits && (place.district || city) && depth > 0 && spell(place.name, at, false, true, name)) {
          int near = 0;
          Chain other;
          for (size_t sibling : level)
            near += entries[sibling].name.size() == place.name.size() &&
                    spell(entries[sibling].name, at, false, true, other);
          fits = near == 1;
        }
        if (!fits || (chain.unsure && !name.changes.empty())) continue;
        const Chain saved = chain;
        chain.exact += name.exact;
        chain.changes.insert(chain.changes.end(), name.changes.begin(), name.changes.end());
        chain.wanted += name.wanted;
        chain.likelihood *= name.likelihood;
        const bool guessed = std::any_of(name.changes.begin(), name.changes.end(),
                                         [](const std::pair<size_t, int>& change) { return change.second < 0; });
        chain.unsure = name.changes.size() > 1 || (city && guessed);
        // A chain read as it stands counts too: a reading that agrees with the names in more
        // characters than any mend leaves the line as it is.
        if (!chain.unsure && (!found || better(chain, best))) best = chain, found = true;
        extend(place.within, at + place.name.size(), depth + 1);
        chain = saved;
      }
    };
    extend(places.Top(), start, 0);
    extend(places.Second(), start, 0);
    // A city in brackets, as a company names the city of its branch: （成都）, without 市.
    if (start > 0 && (codes[start - 1] == U'（' || codes[start - 1] == U'(')) {
      for (size_t index : places.Second()) {
        const std::u32string& city = entries[index].name;
        const size_t end = start + city.size() - 1;
        Chain name;
        if (city.back() != U'市' || end >= n || (codes[end] != U'）' && codes[end] != U')') ||
            !spell(city, start, true, false, name) || name.changes.size() > 1)
          continue;
        if (!found || better(name, best)) best = name, found = true;
      }
    }
    if (!found) continue;
    for (size_t u = 0; u < best.changes.size(); ++u) {
      const auto [i, k] = best.changes[u];
      DecodedChar& c = line[i].decoded;
      if (k > 0) {
        c.code = c.candidates[size_t(k)].code;
        c.probability = c.candidates[size_t(k)].probability;
        std::swap(c.candidates[0], c.candidates[size_t(k)]);
      } else {
        // Not among the candidates: it comes first, as unlikely as the least a candidate may be.
        std::move_backward(c.candidates.begin(), c.candidates.end() - 1, c.candidates.end());
        c.candidateCount = std::min(c.candidateCount + 1, kCandidates);
        c.code = best.wanted[u];
        c.probability = kLeastPlaceCandidate;
        c.candidates[0] = {c.code, c.probability};
      }
      codes[i] = c.code;
      ++changed;
    }
  }
  return changed;
}

int MendAddressWords(std::vector<LineChar>& line) {
  const size_t n = line.size();
  auto isDigit = [&](size_t i) { return line[i].decoded.code >= U'0' && line[i].decoded.code <= U'9'; };
  // The word a number follows, by the mark after the number, and the endings it may take.
  const struct {
    char32_t after;
    std::vector<std::u32string> endings;
  } kinds[] = {
      {U'号', {U"路", U"街", U"道", U"巷", U"弄"}},
      {U'室', {U"大厦", U"中心", U"广场", U"大楼", U"园"}},
  };
  int changed = 0;
  for (size_t i = 0; i + 2 < n; ++i) {
    size_t end = i + 1;
    while (end < n && isDigit(end)) ++end;
    if (end == i + 1 || end == n || !IsHanCode(line[i].decoded.code)) continue;
    for (const auto& kind : kinds) {
      if (line[end].decoded.code != kind.after) continue;
      // Whether the word whose last character is line[last] ends in one of the endings.
      auto endsAt = [&](size_t last) {
        return std::any_of(kind.endings.begin(), kind.endings.end(), [&](const std::u32string& ending) {
          if (ending.size() > last + 1) return false;
          for (size_t j = 0; j < ending.size(); ++j)
            if (line[last + 1 - ending.size() + j].decoded.code != ending[j]) return false;
          return true;
        });
      };
      // The word as read ends in one of the endings: it stays.
      if (endsAt(i)) continue;
      // The likeliest candidate of at least kLeastAddressWordCandidate that makes the word
      // ending at line[at] end so, taken; false when none does.
      auto take = [&](size_t at) {
        DecodedChar& c = line[at].decoded;
        for (int k = 1; k < c.candidateCount; ++k) {
          const Candidate candidate = c.candidates[size_t(k)];
          if (candidate.probability < kLeastAddressWordCandidate || !IsHanCode(candidate.code)) continue;
          const char32_t read = c.code;
          c.code = candidate.code;
          const bool fits = endsAt(at);
          c.code = read;
          if (!fits) continue;
          c.code = candidate.code;
          c.probability = candidate.probability;
          std::swap(c.candidates[0], c.candidates[size_t(k)]);
          ++changed;
          return true;
        }
        return false;
      };
      // Otherwise its last character takes a candidate that makes it end so; failing that, an
      // unsure first digit of a number of two digits or more is the word's last character read
      // as a digit (金融中0916室 for 金融中心916室).
      if (!take(i) && end >= i + 3 && line[i + 1].decoded.probability < kMendableBelow) take(i + 1);
    }
  }
  return changed;
}

}  // namespace neuralocr
