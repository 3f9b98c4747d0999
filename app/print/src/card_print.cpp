/*
 * Lays cards out on printed pages in one of two styles: an address book with two columns to a
 * page, or a grid of envelope labels. The caller loads a style and the cards, BeginPrinting then
 * takes the scale from the page height and works out the page count, and PrintPage draws single
 * pages from that result. Sizes are given in units of which a page height holds 6744.
 * BeginPrinting has to run again after the cards, the style or the page size change, because
 * PrintPage relies on what it stored.
 */
#include "print/card_print.h"

#include <algorithm>
#include <cwctype>

#include "carddb/global_card_db.h"
#include "plat/profile.h"
#include "plat/strtable.h"

namespace {

constexpr int kFieldLabelCount = 13;
constexpr unsigned kFirstFieldLabelId = 16465;
// The position in this table doubles as the category number: MapFieldLabels stores the index of
// the matching text and FirstValue uses it on card.Entries. Reordering the texts would print
// values under the wrong labels. The string ids run in the same order, from 16465 to 16477.
const wchar_t* const kFieldLabelFallback[kFieldLabelCount] = {
    L"姓名", L"公司", L"职务", L"部门", L"手机", L"电话", L"传真",
    L"电子邮件", L"公司主页", L"即时通信", L"通讯地址", L"邮编", L"备注"};

std::wstring Str(unsigned id, const wchar_t* fallback) {
  std::wstring text = plat::LoadStr(id);
  return text.empty() ? std::wstring(fallback) : text;
}

std::wstring SongFace() { return Str(14486, L"宋体"); }
std::wstring HeiFace() { return Str(61497, L"黑体"); }

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  // The sizes are compared first because std::equal reads as many characters from b as a holds.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
         });
}

// The first value of a category on the card, or null when it has none.
const std::wstring* FirstValue(const CCardRecord& card, uint32_t category) {
  if (category >= card.Entries.size() || card.Entries[category].empty()) return nullptr;
  return &card.Entries[category][0].Contents;
}

// A missing value becomes one blank, while a value that is present but empty comes back empty.
std::wstring ValueOrBlank(const CCardRecord& card, uint32_t category) {
  const std::wstring* value = FirstValue(card, category);
  return value ? *value : std::wstring(L" ");
}

}  // namespace

std::vector<std::wstring> FieldLabelTexts() {
  std::vector<std::wstring> labels;
  for (int i = 0; i < kFieldLabelCount; ++i)
    labels.push_back(Str(kFirstFieldLabelId + static_cast<unsigned>(i), kFieldLabelFallback[i]));
  return labels;
}

AddressBookStyle AddressBookStyle::Defaults() {
  AddressBookStyle style;
  style.fieldLabels = FieldLabelTexts();
  style.header = Str(61482, L"个人名片通讯薄");
  return style;
}

// All three arguments share one unit. With a height of 6744, margins of 3000 and 3000 leave 6744 -
// 3212 - 3162 - 374 = -4 and fail; 1000 and 1000 leave 3996 and pass.
bool AddressBookStyle::MarginsLeaveBody(int topMargin, int bottomMargin, int pageHeight) {
  // The column height of the plan: body (page less margins, header and footer bands) less the
  // top and bottom reserve.
  return pageHeight - (topMargin + 212) - (bottomMargin + 162) - 374 > 0;
}

CQXCardPrint::CQXCardPrint() = default;

// Keeps the caller's order, drops labels that match no known text and takes the table's spelling
// for the rest. Both vectors end up equally long, so index f means the same field in each. With
// the fallback texts, 电话, 姓名, 邮编, 公司 gives the categories 5, 0, 11, 1.
void CQXCardPrint::MapFieldLabels(std::vector<std::wstring>& labels,
                                  std::vector<uint32_t>& categories) {
  categories.clear();
  const std::vector<std::wstring> texts = FieldLabelTexts();
  std::vector<std::wstring> mapped;
  for (const std::wstring& label : labels) {
    for (size_t c = 0; c < texts.size(); ++c) {
      if (SameIgnoringCase(label, texts[c])) {
        mapped.push_back(texts[c]);
        categories.push_back(static_cast<uint32_t>(c));
        break;
      }
    }
  }
  labels = std::move(mapped);
}

// The margins and spacing loaded here also shape envelope pages, since PrintPage and
// PrintLabelPage read the same members.
void CQXCardPrint::LoadAddressBookStyle(const AddressBookStyle& s) {
  fieldLabels_ = s.fieldLabels;
  MapFieldLabels(fieldLabels_, fieldCategories_);
  header_ = s.header;
  leftMargin_ = s.leftMargin;
  rightMargin_ = s.rightMargin;
  topMargin_ = s.topMargin;
  bottomMargin_ = s.bottomMargin;
  spacing_ = s.spacing;
}

void CQXCardPrint::LoadEnvelopeStyle(const plat::Profile& profile) {
  senderAddress_ = profile.GetString(L"PrintStyle", L"SelfAddress", L"");
  senderPostCode_ = profile.GetString(L"PrintStyle", L"SelfZip", L"");
}

int CQXCardPrint::SetCardList(const std::vector<uint32_t>& ids) {
  cards_.clear();
  return CGlobalCardDb::LoadCardsByIds(ids, cards_);
}

// The scaled height is cut to a whole number: on a page 7016 high the scale is about 1.0403, so
// 120 units become 124.
PrintFont CQXCardPrint::Font(int heightUnits, int weight, const std::wstring& face) const {
  return PrintFont{static_cast<int>(heightUnits * scale_), weight, face};
}

bool CQXCardPrint::BeginPrinting(IPrintSurface& surface) {
  // The scale comes first because Font and the edges computed below depend on it.
  scale_ = surface.PageHeight() / 6744.0;
  leftColumns_.clear();
  rightColumns_.clear();
  if (style == kEnvelope) {
    const int n = static_cast<int>(cards_.size());
    // Rounds up, so 40 cards at twelve labels a page take 3 full pages and a fourth with 4 labels.
    pageCount_ = n / kLabelsPerPage + (n % kLabelsPerPage ? 1 : 0);
    return true;
  }
  // The line height belongs to the font selected at that moment, so the selection must precede it.
  // It later serves as the starting height of a field's box and sets the step in GrowToText.
  surface.SelectFont(Font(80, 0, SongFace()));
  lineHeight_ = surface.LineHeight();
  maxCharWidth_ = surface.MaxCharWidth();
  bodyTop_ = S(topMargin_ + 212);
  bodyBottom_ = surface.PageHeight() - S(bottomMargin_ + 162);
  midX_ = surface.PageWidth() / 2;
  leftEdge_ = S(leftMargin_);
  rightEdge_ = surface.PageWidth() - S(rightMargin_);
  // Margins that leave no column, or no room for the values beside their labels, print
  // nothing rather than a plan of empty or inverted columns.
  if (bodyBottom_ - bodyTop_ - S(374) <= 0 || LabelZone() <= 0 ||
      rightEdge_ <= RightColumnLeft() + LabelZone()) {
    // A count of 0 also makes PrintPage return without drawing, should it be called after this
    // failure.
    pageCount_ = 0;
    return false;
  }
  PlanColumns(surface);
  // One page for every planned pair of columns: no planned column goes unprinted and no page
  // is left without cards.
  pageCount_ = static_cast<int>(std::max(leftColumns_.size(), rightColumns_.size()));
  return true;
}

void CQXCardPrint::PrintPage(IPrintSurface& surface, int page, const PrintRect& drawRect) {
  PrintRect r = drawRect;
  r.top += S(topMargin_);
  r.bottom -= S(bottomMargin_);
  // The body edges are taken again from the rectangle passed in, since the column methods place
  // everything relative to bodyTop_. A page depends on its number and the stored plan alone, so
  // pages can be printed singly and in any order.
  bodyTop_ = r.top + S(212);
  bodyBottom_ = r.bottom - S(162);
  currentPage_ = page;
  if (page < 1 || page > pageCount_) return;
  if (style == kEnvelope) {
    PrintLabelPage(surface, r);
    return;
  }
  PrintHeader(surface, r);
  PrintFooter(surface, r);
  PrintAddressBookBody(surface, r);
}

// --- address book ---------------------------------------------------------------------------

void CQXCardPrint::PrintHeader(IPrintSurface& surface, const PrintRect& r) {
  surface.SelectFont(Font(160, 600, SongFace()));
  PrintRect box{leftEdge_, r.top, rightEdge_, r.top + S(200)};
  DrawPrintText(surface, header_, box, kTextCenter);
}

void CQXCardPrint::PrintFooter(IPrintSurface& surface, const PrintRect& r) {
  surface.SelectFont(Font(90, 500, SongFace()));
  const std::wstring page = Str(61495, L"页");
  // Page 2 of 5 reads "第2页 总5页" with the fallback texts. The total is that of the whole plan.
  const std::wstring text = Str(61494, L"第") + std::to_wstring(currentPage_) + page + L" " +
                            Str(61496, L"总") + std::to_wstring(pageCount_) + page;
  PrintRect box{leftEdge_, r.bottom - S(130), rightEdge_, r.bottom};
  DrawPrintText(surface, text, box, kTextRight);
}

void CQXCardPrint::PrintAddressBookBody(IPrintSurface& surface, const PrintRect& r) {
  const int y1 = r.top + S(200);
  const int y2 = r.bottom - S(150);
  surface.DrawLine(S(leftMargin_), y1, r.right - S(rightMargin_), y1, S(12));
  surface.DrawLine(S(leftMargin_), y2, r.right - S(rightMargin_), y2, S(12));
  surface.DrawLine(midX_ - 12, y1, midX_ - 12, y2, S(12));
  // Page p shows the p-th entry of each list. The lists can differ in length: three planned
  // columns are two left and one right, so page 2 has its right half empty.
  const size_t index = static_cast<size_t>(currentPage_ - 1);
  if (index < leftColumns_.size()) PrintColumn(surface, leftColumns_[index], kLeft);
  if (index < rightColumns_.size()) PrintColumn(surface, rightColumns_[index], kRight);
}

// y is the distance below bodyTop_; PrintCardField moves it on for each field it prints. An empty
// range such as 0 to -1 draws nothing, and the clamps keep the card index inside the list.
void CQXCardPrint::PrintColumn(IPrintSurface& surface, const ColumnRange& range, Column column) {
  int y = 0;
  const int last = std::min(range.lastCard, static_cast<int>(cards_.size()) - 1);
  for (int c = std::max(range.firstCard, 0); c <= last; ++c) {
    for (size_t f = 0; f < fieldCategories_.size(); ++f)
      PrintCardField(surface, c, static_cast<int>(f), y, column);
    // No separator follows a column's last card. It is drawn before y moves on, so that it falls
    // in the middle of the gap.
    if (c != range.lastCard) PrintSeparator(surface, y, column);
    y += Gap();
  }
}

// The text is measured on a copy, because kTextCalcRect overwrites the right and bottom edges, and
// the box keeps its width. It grows in whole steps: a box of 80 with a step of 42 and a text of
// 200 goes 122, 164, 206. The step is at least 1, so the loop ends.
PrintRect CQXCardPrint::GrowToText(IPrintSurface& surface, const std::wstring& text, PrintRect r) {
  PrintRect measured = r;
  const int height = DrawPrintText(surface, text, measured, kTextCalcRect | kTextWordBreak);
  const int step = std::max(1, (S(5) + lineHeight_) / 2);
  while (height > r.Height()) r.bottom += step;
  return r;
}

// Measures with the font currently selected, so the caller selects the value's font first. The box
// starts at the top of the body; the caller shifts it down by y.
PrintRect CQXCardPrint::GetValueRect(IPrintSurface& surface, const std::wstring& value,
                                     Column column) {
  PrintRect r = column == kLeft
                    ? PrintRect{S(leftMargin_) + LabelZone(), bodyTop_, Inner(), bodyTop_ + lineHeight_}
                    : PrintRect{RightColumnLeft() + LabelZone(), bodyTop_, rightEdge_,
                                bodyTop_ + lineHeight_};
  return GrowToText(surface, value, r);
}

void CQXCardPrint::PrintCardField(IPrintSurface& surface, int card, int field, int& y,
                                  Column column) {
  const std::wstring* value = FirstValue(cards_[static_cast<size_t>(card)],
                                         fieldCategories_[static_cast<size_t>(field)]);
  // Returning before y changes means that a missing field takes no space.
  if (!value) return;
  // Every value prints whole, names of any length included.
  const PrintFont valueFont = field == 0 ? Font(120, 700, HeiFace()) : Font(100, 0, SongFace());
  surface.SelectFont(valueFont);
  PrintRect r = GetValueRect(surface, *value, column);
  r.top += y;
  r.bottom += y;
  y += r.Height() + S(5);
  // The label box is as tall as the value's, but DrawPrintText centres vertically only together
  // with kTextSingleLine, so the label sits beside the value's first line.
  PrintRect label{r.left - LabelZone(), r.top, r.left, r.bottom};
  surface.SelectFont(Font(80, 700, SongFace()));
  DrawPrintText(surface, fieldLabels_[static_cast<size_t>(field)] + L"：", label, kTextVCenter);
  // Drawing the label changed the selected font, so the value's font is selected again.
  surface.SelectFont(valueFont);
  DrawPrintText(surface, *value, r, kTextWordBreak);
}

void CQXCardPrint::PrintSeparator(IPrintSurface& surface, int y, Column column) {
  const int lineY = bodyTop_ + Gap() / 2 + y;
  const int x = column == kLeft ? S(leftMargin_) : RightColumnLeft();
  surface.DrawLine(x, lineY, x + Inner() - S(leftMargin_), lineY, S(12));
}

// Gives the height that PlanColumns reckons with, including the gap after the card. Fields without
// a value are skipped here as in PrintCardField. Printing measures each value anew, so this figure
// decides the column but not the position.
int CQXCardPrint::GetCardHeight(IPrintSurface& surface, int card) {
  const CCardRecord& record = cards_[static_cast<size_t>(card)];
  int height = 0;
  surface.SelectFont(Font(110, 0, SongFace()));
  for (size_t f = 0; f < fieldCategories_.size(); ++f) {
    const std::wstring* value = FirstValue(record, fieldCategories_[f]);
    if (!value) continue;
    const PrintRect cell = GrowToText(surface, fieldLabels_[f] + L"：" + *value,
                                      PrintRect{S(leftMargin_), bodyTop_, Inner(), bodyTop_ + lineHeight_});
    height += S(5) + cell.Height();
  }
  return height + Gap();
}

int CQXCardPrint::PlanColumns(IPrintSurface& surface) {
  leftColumns_.clear();
  rightColumns_.clear();
  const int colHeight = (bodyBottom_ - bodyTop_) - S(374);
  const double room = colHeight + (lineHeight_ + spacing_ * scale_) / 2.0;
  int used = S(212);
  int total = 0;
  int breaks = 0;
  // Columns are closed alternately left and right, so the previous column is the last entry of the
  // other list, and the new range starts one card after it.
  const auto close = [&](int lastCard, bool toLeft) {
    std::vector<ColumnRange>& mine = toLeft ? leftColumns_ : rightColumns_;
    const std::vector<ColumnRange>& other = toLeft ? rightColumns_ : leftColumns_;
    ColumnRange range;
    range.firstCard = other.empty() ? 0 : other.back().lastCard + 1;
    range.lastCard = lastCard;
    range.firstField = 0;
    range.lastField = static_cast<int32_t>(fieldCategories_.size()) - 1;
    mine.push_back(range);
  };
  const int n = static_cast<int>(cards_.size());
  for (int i = 0; i < n; ++i) {
    const int h = GetCardHeight(surface, i);
    if (used + h < room) {
      total += h;
      used += h;
    } else {
      ++breaks;
      // Odd breaks close a left column, even ones a right column. Breaks at cards 4 and 8 of 10
      // give left 0-3, right 4-7 and, after the loop, left 8-9. If the very first card is too
      // tall, the left column is closed as 0 to -1 and the card opens the right one.
      close(i - 1, breaks % 2 == 1);
      total += colHeight - used;
      used = h;
    }
  }
  // The loop closes a column only when the next card does not fit, so the last one is still open
  // here.
  close(n - 1, breaks % 2 == 0);
  return total;
}

// --- envelope labels --------------------------------------------------------------------------

void CQXCardPrint::PrintLabelPage(IPrintSurface& surface, const PrintRect& r) {
  // The first card follows from the page number, so page 3 starts at index 24 whatever was printed
  // before. PrintLabel advances the index.
  nextLabelCard_ = (currentPage_ - 1) * kLabelsPerPage;
  const int rowHeight = (r.Height() - S(1020)) / 6;
  const int labels = currentPage_ != pageCount_
                         ? kLabelsPerPage
                         : static_cast<int>(cards_.size()) - (currentPage_ - 1) * kLabelsPerPage;
  for (int k = 0; k < labels && k < kLabelsPerPage; ++k) {
    if (nextLabelCard_ >= static_cast<int>(cards_.size())) break;
    const int row = k / 2;
    const bool left = k % 2 == 0;
    PrintRect label;
    label.left = left ? S(448) : r.right / 2 + S(spacing_);
    label.right = left ? r.right / 2 - S(spacing_) : r.right - S(448);
    label.top = S(500) + row * rowHeight;
    label.bottom = S(500) + (row + 1) * rowHeight;
    PrintLabel(surface, label);
  }
}

void CQXCardPrint::PrintLabel(IPrintSurface& surface, const PrintRect& l) {
  const CCardRecord& card = cards_[static_cast<size_t>(nextLabelCard_)];
  const std::wstring face = SongFace();
  const std::wstring address = ValueOrBlank(card, kCatAddress);
  // The address and company blocks get half of this height each and the sender a third. In a short
  // label it turns negative, and DrawPrintText draws nothing in such boxes.
  const int h = l.Height() - S(520);

  PrintRect a{l.left, l.top + S(132), l.right, l.top + S(132) + h / 2};
  int fitted = 120;
  FitFontToBox(surface, fitted, 0, address, a);
  surface.SelectFont(Font(fitted, 0, face));
  DrawPrintText(surface, address, a, kTextWordBreak);

  PrintRect b{l.left, a.bottom, l.right, a.bottom + h / 2};
  // No font is selected here: the company line takes the size fitted to the address.
  DrawPrintText(surface,
                ValueOrBlank(card, kCatCompany) + L"    " + ValueOrBlank(card, kCatDepartment), b,
                kTextWordBreak);

  PrintRect n{l.left, b.bottom, l.right, b.bottom + S(130)};
  surface.SelectFont(Font(120, 700, face));
  DrawPrintText(surface, ValueOrBlank(card, kCatName), n,
                kTextCenter | kTextVCenter | kTextSingleLine);

  PrintRect d{l.left, n.bottom, l.right, n.bottom + h / 3};
  const std::wstring sender = senderAddress_.empty() ? std::wstring(L" ") : senderAddress_;
  int senderFitted = 120;
  FitFontToBox(surface, senderFitted, 0, sender, d);
  surface.SelectFont(Font(senderFitted, 0, face));
  DrawPrintText(surface, sender, d, kTextRight | kTextVCenter | kTextWordBreak);

  surface.SelectFont(Font(120, 700, face));
  PrintRect postCode{l.left, l.top, l.right, l.top + S(130)};
  DrawPrintText(surface, ValueOrBlank(card, kCatPostCode), postCode, kTextVCenter | kTextSingleLine);
  // 2 * 130 - 390 = -130 and 2 * 130 - 260 = 0, so this box is the lowest 130 units of the label.
  PrintRect senderCode{l.left, l.bottom + 2 * S(130) - S(390), l.right,
                       l.bottom + 2 * S(130) - S(260)};
  DrawPrintText(surface, senderPostCode_, senderCode, kTextRight | kTextVCenter | kTextSingleLine);
  ++nextLabelCard_;
}

// Lowers heightUnits in steps of 10 until the text fits or the floor is reached. The floor size
// itself is returned unmeasured, and the font left selected can be larger than the result, so
// callers select the fitted font themselves.
void CQXCardPrint::FitFontToBox(IPrintSurface& surface, int& heightUnits, int weight,
                                const std::wstring& text, const PrintRect& box) {
  // A block without room takes no text: there is nothing to fit.
  if (box.Width() <= 0 || box.Height() <= 0) return;
  const std::wstring measured = text.empty() ? std::wstring(L" ") : text;
  while (heightUnits - 10 >= kMinFitHeight) {
    surface.SelectFont(Font(heightUnits, weight, SongFace()));
    PrintRect r = box;
    DrawPrintText(surface, measured, r, kTextCalcRect | kTextWordBreak);
    // An unbreakable word can be wider than the box. Its height then counts once for each started
    // box width: 250 in a box of 100 counts three times.
    const int lines = r.Width() / box.Width() + (r.Width() % box.Width() ? 1 : 0);
    if (r.Height() * lines <= box.Height()) return;
    heightUnits -= 10;
  }
}
