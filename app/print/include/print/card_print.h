#pragma once
// The print layout of the card list: an address book of two columns a page, or envelope labels
// twelve a page. Lengths are layout units: a job's scale is the page height in device pixels
// over 6744, and S(x) is x units in device pixels, truncated.
#include <cstdint>
#include <string>
#include <vector>

#include "carddb/card_record.h"
#include "print/print_surface.h"

namespace plat {
class Profile;
}

// What the address book prints: the labels of the fields in print order, the page header,
// the margins and the card spacing (layout units).
struct AddressBookStyle {
  std::vector<std::wstring> fieldLabels;
  std::wstring header;
  int leftMargin = 50;
  int rightMargin = 50;
  int topMargin = 80;
  int bottomMargin = 80;
  int spacing = 80;

  // The main window's defaults: the thirteen field labels in category order and the header
  // "个人名片通讯薄".
  static AddressBookStyle Defaults();
  // Margins that leave the address book a body on a page `pageHeight` pixels high (false:
  // the header and footer bands would meet or cross).
  static bool MarginsLeaveBody(int topMargin, int bottomMargin, int pageHeight = 6744);
};

// The thirteen field labels of categories 0-12 ("姓名" ... "备注") as the string table has them.
std::vector<std::wstring> FieldLabelTexts();

// One column of the address book: the cards (indexes into the card list) and fields it holds,
// both inclusive; lastCard < firstCard holds no card.
struct ColumnRange {
  int32_t firstCard = 0;
  int32_t lastCard = -1;
  int32_t firstField = 0;
  int32_t lastField = -1;
  bool operator==(const ColumnRange&) const = default;
};

class CQXCardPrint {
 public:
  enum Style { kAddressBook = 0, kEnvelope = 1 };
  static constexpr int kLabelsPerPage = 12;
  // The smallest label font FitFontToBox goes down to, layout units.
  static constexpr int kMinFitHeight = 20;

  CQXCardPrint();

  // Takes the address-book style: labels (mapped to categories), header, margins, spacing.
  void LoadAddressBookStyle(const AddressBookStyle& style);
  // The sender's address and post code: "PrintStyle"/"SelfAddress" and "SelfZip".
  void LoadEnvelopeStyle(const plat::Profile& profile);
  // Maps each label (case-insensitively) to the exact field label text and its category;
  // labels that name no field are left out.
  static void MapFieldLabels(std::vector<std::wstring>& labels, std::vector<uint32_t>& categories);

  // Replaces the cards with those of the ids that are not in the recycle bin, in id order;
  // the card database's answer (non-zero on success).
  int SetCardList(const std::vector<uint32_t>& ids);
  void SetCards(std::vector<CCardRecord> cards) { cards_ = std::move(cards); }
  const std::vector<CCardRecord>& Cards() const { return cards_; }

  // Fixes the job's scale and, for the address book, its geometry and column plan. False when
  // the margins leave the address book no body: the job then has no page.
  bool BeginPrinting(IPrintSurface& surface);
  // Prints page `page` (1-based, any order) into `drawRect`, the page's printable rectangle.
  void PrintPage(IPrintSurface& surface, int page, const PrintRect& drawRect);
  void EndPrinting() {}

  int PageCount() const { return pageCount_; }
  const std::vector<ColumnRange>& LeftColumns() const { return leftColumns_; }
  const std::vector<ColumnRange>& RightColumns() const { return rightColumns_; }
  double Scale() const { return scale_; }
  int S(int units) const { return static_cast<int>(units * scale_); }

  int style = kEnvelope;
  int directPrint = 0;

 private:
  enum Column { kLeft, kRight };
  PrintFont Font(int heightUnits, int weight, const std::wstring& face) const;
  int PlanColumns(IPrintSurface& surface);
  int GetCardHeight(IPrintSurface& surface, int card);
  PrintRect GrowToText(IPrintSurface& surface, const std::wstring& text, PrintRect rect);
  PrintRect GetValueRect(IPrintSurface& surface, const std::wstring& value, Column column);
  void PrintHeader(IPrintSurface& surface, const PrintRect& r);
  void PrintFooter(IPrintSurface& surface, const PrintRect& r);
  void PrintAddressBookBody(IPrintSurface& surface, const PrintRect& r);
  void PrintColumn(IPrintSurface& surface, const ColumnRange& range, Column column);
  void PrintCardField(IPrintSurface& surface, int card, int field, int& y, Column column);
  void PrintSeparator(IPrintSurface& surface, int y, Column column);
  int Gap() const { return (S(spacing_) + lineHeight_) / 2; }
  int Inner() const { return midX_ - S(40) - 2 * maxCharWidth_; }
  int RightColumnLeft() const { return midX_ + S(40) + 2 * maxCharWidth_; }
  int LabelZone() const { return (Inner() - S(leftMargin_)) / 4; }

  void PrintLabelPage(IPrintSurface& surface, const PrintRect& r);
  void PrintLabel(IPrintSurface& surface, const PrintRect& label);
  void FitFontToBox(IPrintSurface& surface, int& heightUnits, int weight, const std::wstring& text,
                    const PrintRect& box);

  int pageCount_ = 0;
  std::vector<std::wstring> fieldLabels_;
  std::vector<uint32_t> fieldCategories_;
  int lineHeight_ = 0;
  int maxCharWidth_ = 0;
  int midX_ = 0;
  int bodyTop_ = 0;
  int bodyBottom_ = 0;
  int leftEdge_ = 0;
  int rightEdge_ = 0;
  std::wstring header_;
  int leftMargin_ = 50;
  int rightMargin_ = 50;
  int topMargin_ = 80;
  int bottomMargin_ = 80;
  int spacing_ = 20;
  std::vector<ColumnRange> leftColumns_;
  std::vector<ColumnRange> rightColumns_;
  std::wstring senderAddress_;
  std::wstring senderPostCode_;
  int nextLabelCard_ = 0;
  int currentPage_ = 0;
  std::vector<CCardRecord> cards_;
  double scale_ = 1.0;
};
