#pragma once
// Reading cards from the rows of the card queries (CardQuery and its kin): the column positions
// of a result, and the forward readers that group a card's rows into one record.
#include <cstddef>
#include <string_view>
#include <vector>

#include "carddb/card_record.h"
#include "plat/database.h"

namespace carddb {

// Column positions of the card queries, looked up once per result. Reader is a Recordset, a
// RowReader or any reader with the same Column, Cell, GetInt and GetText.
struct CardColumns {
  template <class Reader>
  explicit CardColumns(const Reader& rs)
      : cardId(rs.Column("CardID")),
        mobileIndex(rs.Column("MobileIndex")),
        sourceWhere(rs.Column("SourceWhere")),
        firstImage(rs.Column("FirstImage")),
        secondImage(rs.Column("SecondImage")),
        imageIndex(rs.Column("ImageIndex")),
        backupStatus(rs.Column("backupstatus")),
        firstTime(rs.Column("firsttime")),
        lastTime(rs.Column("lasttime")),
        classId(rs.Column("ClassID")),
        contentId(rs.Column("ContentID")),
        contents(rs.Column("Contents")),
        isDeleted(rs.Column("IsDeleted")),
        isFirst(rs.Column("IsFirst")),
        left(rs.Column("Left")),
        top(rs.Column("Top")),
        right(rs.Column("Right")),
        bottom(rs.Column("Bottom")),
        isPrimary(rs.Column("IsPrimary")) {}
  int cardId, mobileIndex, sourceWhere, firstImage, secondImage, imageIndex, backupStatus,
      firstTime, lastTime, classId, contentId, contents, isDeleted, isFirst, left, top, right,
      bottom, isPrimary;

  // The columns a list reads once from a card's first row, and those it reads from every row
  // (the card id first; lists take no ContentID).
  std::vector<int> HeaderColumns() const {
    return {mobileIndex, sourceWhere, firstImage, secondImage, imageIndex, backupStatus,
            firstTime,   lastTime};
  }
  std::vector<int> ListRowColumns() const {
    return {cardId, classId, contents, isDeleted, isFirst, left, top, right, bottom, isPrimary};
  }

  template <class Reader>
  void ReadHeader(const Reader& rs, CCardRecord& card) const {
    card.CardID = rs.GetInt(cardId);
    card.MobileIndex = rs.GetInt(mobileIndex);
    card.SourceWhere = rs.GetText(sourceWhere);
    card.FirstImage = rs.GetText(firstImage);
    card.SecondImage = rs.GetText(secondImage);
    card.ImageIndex = rs.GetInt(imageIndex);
    card.backupstatus = rs.GetInt(backupStatus);
    card.firsttime = rs.GetText(firstTime);
    card.lasttime = rs.GetText(lastTime);
  }

  // The row's field entry into the card; rows without one (NULL ClassID) and categories
  // outside 0-29 add nothing.
  template <class Reader>
  void AddEntry(const Reader& rs, CCardRecord& card, bool withContentId) const {
    using plat::db::CellView;
    const CellView cls = rs.Cell(classId);
    if (cls.type == CellView::kNull) return;
    const int32_t category = static_cast<int32_t>(plat::db::CellNumber(cls));
    if (!IsCardCategory(category)) return;
    // Each column is read once: a NULL leaves the entry's default.
    auto number = [&rs](int column, int32_t& to) {
      const CellView cell = rs.Cell(column);
      if (cell.type != CellView::kNull) to = static_cast<int32_t>(plat::db::CellNumber(cell));
    };
    auto yesNo = [&rs](int column, int32_t& to, int32_t yes) {
      const CellView cell = rs.Cell(column);
      if (cell.type != CellView::kNull) to = plat::db::CellNumber(cell) != 0 ? yes : 0;
    };
    CFieldEntry e;
    if (withContentId) {
      const CellView cell = rs.Cell(contentId);
      if (cell.type != CellView::kNull)
        e.ContentID = static_cast<int16_t>(plat::db::CellNumber(cell));
    }
    const CellView text = rs.Cell(contents);
    if (text.type != CellView::kNull) e.Contents = plat::db::CellText(text);
    yesNo(isDeleted, e.IsDeleted, -1);
    yesNo(isFirst, e.isFirst, -1);
    number(left, e.left);
    number(top, e.top);
    number(right, e.right);
    number(bottom, e.bottom);
    yesNo(isPrimary, e.IsPrimary, 1);
    card.AddEntry(category, std::move(e), 0);
  }
};

// The rows of an open card list, read forward one card at a time: next() gives the record to
// fill for each new card; done(card, listed) takes each card once its rows are read, listed
// being false for a card without visible text or one whose rows broke off, and says whether to
// read on. 1 read, 0 empty or failed part-way.
template <class Next, class Done>
int ReadCardRowsForward(plat::db::RowReader& rows, Next&& next, Done&& done) {
  if (rows.IsEOF()) return 0;
  CCardRecord* card = nullptr;
  try {
    CardColumns cols(rows);
    for (; !rows.IsEOF(); rows.MoveNext()) {
      const int32_t id = rows.GetInt(cols.cardId);
      if (!card || id != card->CardID) {
        // A card without visible text is not listed.
        if (card && !done(*card, !card->IsEmpty())) return 1;
        card = &next();
        // Every row of a card carries the same header.
        cols.ReadHeader(rows, *card);
      }
      cols.AddEntry(rows, *card, false);
    }
  } catch (const plat::db::Error&) {
    // The cards handed over so far stay; a partly read card is dropped.
    if (card) done(*card, false);
    return 0;
  }
  if (card) done(*card, !card->IsEmpty());
  return 1;
}

// The same for a statement still to run: -1 when it could not run.
template <class Next, class Done>
int ReadCards(plat::db::Connection& c, std::string_view sql, const plat::db::Params& params,
              Next&& next, Done&& done) {
  plat::db::RowReader rows;
  if (!c.IsOpen() || !rows.Open(c, sql, params)) return -1;
  return ReadCardRowsForward(rows, next, done);
}

// Appends the listed cards of a card list to `cards` as ReadCards does, with the statement
// stepped on a thread of its own and the records made by `builders` more threads and this one.
// Made for long lists, whose time goes mostly into making their texts and entries.
// 1 read, 0 empty or failed part-way, -1 when the statement could not run.
int ReadCardListInParallel(plat::db::Connection& c, std::string_view sql,
                           const plat::db::Params& params, std::vector<CCardRecord>& cards,
                           size_t builders);

// How many threads beside the caller's make the records of a long list here; 0 when the
// process may use one processor only, where reading on one thread is best.
size_t CardListBuilders();

}  // namespace carddb
