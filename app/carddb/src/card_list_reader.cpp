// A long card list read on several threads. One thread steps the statement and copies each
// card's cells into batches of whole cards; builder threads, and the caller while it would wait,
// make the records of a batch; the caller appends the made batches to the list in their order.
// Making a hundred thousand cards' texts and entries costs more than stepping their rows, and
// much of it is the first touch of fresh memory, which threads can share.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "card_query_reader.h"

namespace carddb {
namespace {

using plat::db::CellView;
using plat::db::RowReader;

constexpr size_t kCardsPerBatch = 512;

// One cell copied out of the statement; a text's bytes are kept in its batch.
struct PackedCell {
  CellView::Type type = CellView::kNull;
  uint32_t length = 0;
  int64_t number = 0;  // the value, or where the text starts in the batch's bytes
};

// Where each copied column sits among a row's cells: every row gives its own columns, a card's
// first row the header columns after them.
struct RowLayout {
  RowLayout(const CardColumns& cols, int columnCount)
      : entry(cols.ListRowColumns()), header(cols.HeaderColumns()), slot(columnCount, -1) {
    for (size_t i = 0; i < header.size(); ++i) slot[header[i]] = static_cast<int>(entry.size() + i);
    for (size_t i = 0; i < entry.size(); ++i) slot[entry[i]] = static_cast<int>(i);
  }
  std::vector<int> entry, header, slot;
};

// The rows of whole cards.
struct RowBatch {
  std::vector<PackedCell> cells;
  std::string text;
  std::vector<uint32_t> rowStart;  // the first cell of each row
  std::vector<bool> firstOfCard;
  size_t cards = 0;
  bool lastCardCut = false;  // the rows broke off within the last card

  void Clear() {
    cells.clear();
    text.clear();
    rowStart.clear();
    firstOfCard.clear();
    cards = 0;
    lastCardCut = false;
  }
};

// A batch's rows, read as the card readers read a statement's.
class BatchReader {
 public:
  BatchReader(const RowBatch& batch, const RowLayout& layout) : batch_(batch), layout_(layout) {}
  void Seek(size_t row) { row_ = batch_.cells.data() + batch_.rowStart[row]; }
  CellView Cell(int column) const {
    const PackedCell& p = row_[layout_.slot[column]];
    CellView cell;
    cell.type = p.type;
    cell.length = p.length;
    if (p.type == CellView::kText)
      cell.text = batch_.text.data() + p.number;
    else
      cell.number = p.number;
    return cell;
  }
  int32_t GetInt(int column) const {
    return static_cast<int32_t>(plat::db::CellNumber(Cell(column)));
  }
  std::wstring GetText(int column) const { return plat::db::CellText(Cell(column)); }

 private:
  const RowBatch& batch_;
  const RowLayout& layout_;
  const PackedCell* row_ = nullptr;
};

// The listed cards of a batch, made as ReadCardRowsForward makes them.
std::vector<CCardRecord> MakeCards(const RowBatch& batch, const RowLayout& layout,
                                   const CardColumns& cols) {
  std::vector<CCardRecord> cards;
  cards.reserve(batch.cards);  // the card being filled never moves
  BatchReader rows(batch, layout);
  CCardRecord* card = nullptr;
  for (size_t r = 0; r < batch.rowStart.size(); ++r) {
    rows.Seek(r);
    if (batch.firstOfCard[r]) {
      if (card && card->IsEmpty()) cards.pop_back();
      card = &cards.emplace_back();
      cols.ReadHeader(rows, *card);
    }
    cols.AddEntry(rows, *card, false);
  }
  if (card && (batch.lastCardCut || card->IsEmpty())) cards.pop_back();
  return cards;
}

class ParallelListReader {
 public:
  ParallelListReader(RowReader& rows, const CardColumns& cols, int columnCount)
      : rows_(rows), cols_(cols), layout_(cols, columnCount) {}

  int Run(std::vector<CCardRecord>& cards, size_t builders) {
    // Room for the batches being stepped, made and appended, and a few ready ahead.
    inFlightLimit_ = 2 * (builders + 1) + 2;
    std::vector<std::thread> threads;
    threads.reserve(builders + 1);
    {
      // However this ends, the threads are stopped and joined before the reader goes.
      Joiner joiner{*this, threads};
      try {
        threads.emplace_back([this] { Produce(); });
        pthread_setname_np(threads.back().native_handle(), "card-list-rows");
      } catch (const std::system_error&) {
        // No thread to step on: the rows are read here, as they would be without threads.
        return ReadHere(cards);
      }
      for (size_t i = 0; i < builders; ++i) {
        try {
          threads.emplace_back([this] { BuildWhileRows(); });
          pthread_setname_np(threads.back().native_handle(), "card-list-make");
        } catch (const std::system_error&) {
          break;  // fewer builders; this thread makes batches too
        }
      }
      AppendInOrder(cards);
    }
    if (error_) std::rethrow_exception(error_);
    return cut_ ? 0 : 1;
  }

 private:
  struct Joiner {
    ParallelListReader& reader;
    std::vector<std::thread>& threads;
    ~Joiner() {
      {
        std::lock_guard lock(reader.mutex_);
        reader.stop_ = true;
      }
      reader.changed_.notify_all();
      for (std::thread& t : threads) t.join();
    }
  };

  int ReadHere(std::vector<CCardRecord>& cards) {
    return ReadCardRowsForward(
        rows_, [&cards]() -> CCardRecord& { return cards.emplace_back(); },
        [&cards](CCardRecord&, bool listed) {
          if (!listed) cards.pop_back();
          return true;
        });
  }

  // On the stepping thread: copies the rows into batches of whole cards.
  void Produce() {
    try {
      std::unique_ptr<RowBatch> batch = SpareBatch();
      bool any = false;
      int32_t current = 0;
      // Whether a failure now cuts the batch's last card: not when a new card's first row
      // fails, which leaves that card out altogether.
      bool lastCardCut = true;
      try {
        for (; !rows_.IsEOF(); rows_.MoveNext()) {
          const CellView idCell = rows_.Cell(cols_.cardId);
          const int32_t id = static_cast<int32_t>(plat::db::CellNumber(idCell));
          const bool first = !any || id != current;
          if (first && batch->cards >= kCardsPerBatch) {
            if (!Publish(std::move(batch))) return Ended();
            batch = SpareBatch();
          }
          lastCardCut = !first;
          Pack(*batch, first, idCell);
          lastCardCut = true;
          any = true;
          current = id;
        }
      } catch (const plat::db::Error&) {
        // The card being read is dropped; the cards before it stay.
        cut_ = true;
        batch->lastCardCut = lastCardCut;
      }
      if (!batch->rowStart.empty()) Publish(std::move(batch));
    } catch (...) {
      Fail(std::current_exception());
    }
    Ended();
  }

  void Ended() {
    std::lock_guard lock(mutex_);
    producing_ = false;
    changed_.notify_all();
  }

  // Copies the current row; a row that cannot be read leaves nothing behind.
  void Pack(RowBatch& batch, bool first, const CellView& idCell) {
    const size_t cellsBefore = batch.cells.size(), textBefore = batch.text.size();
    try {
      auto add = [&batch](const CellView& cell) {
        PackedCell& p = batch.cells.emplace_back();
        p.type = cell.type;
        p.length = cell.length;
        if (cell.type == CellView::kText) {
          p.number = static_cast<int64_t>(batch.text.size());
          batch.text.append(cell.text, cell.length);
        } else {
          p.number = cell.number;
        }
      };
      add(idCell);  // the card id leads the row's columns
      for (size_t i = 1; i < layout_.entry.size(); ++i) add(rows_.Cell(layout_.entry[i]));
      if (first)
        for (int column : layout_.header) add(rows_.Cell(column));
    } catch (const plat::db::Error&) {
      batch.cells.resize(cellsBefore);
      batch.text.resize(textBefore);
      throw;
    }
    batch.rowStart.push_back(static_cast<uint32_t>(cellsBefore));
    batch.firstOfCard.push_back(first);
    if (first) ++batch.cards;
  }

  std::unique_ptr<RowBatch> SpareBatch() {
    std::lock_guard lock(mutex_);
    if (spare_.empty()) return std::make_unique<RowBatch>();
    std::unique_ptr<RowBatch> batch = std::move(spare_.back());
    spare_.pop_back();
    return batch;
  }

  // Hands a batch to the builders once there is room for it; false when the read stops.
  bool Publish(std::unique_ptr<RowBatch> batch) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stop_ || produced_ - appended_ < inFlightLimit_; });
    if (stop_) return false;
    waiting_.emplace_back(produced_++, std::move(batch));
    changed_.notify_all();
    return true;
  }

  // On a builder thread: makes batches until the rows end or the read stops.
  void BuildWhileRows() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || !waiting_.empty() || !producing_; });
      if (stop_ || waiting_.empty()) return;
      BuildNext(lock);
    }
  }

  // With the lock held and a batch waiting: makes its cards unlocked and files them.
  void BuildNext(std::unique_lock<std::mutex>& lock) {
    auto [number, batch] = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    try {
      std::vector<CCardRecord> made = MakeCards(*batch, layout_, cols_);
      batch->Clear();
      lock.lock();
      made_.emplace(number, std::move(made));
      spare_.push_back(std::move(batch));
      changed_.notify_all();
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      FailLocked(std::current_exception());
    }
  }

  // On the caller's thread: appends the made batches in order, making batches while it waits.
  void AppendInOrder(std::vector<CCardRecord>& cards) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (stop_) return;
      auto next = made_.find(appended_);
      if (next != made_.end()) {
        std::vector<CCardRecord> batch = std::move(next->second);
        made_.erase(next);
        lock.unlock();
        try {
          for (CCardRecord& card : batch) cards.push_back(std::move(card));
        } catch (...) {
          lock.lock();
          FailLocked(std::current_exception());
          return;
        }
        batch = {};
        lock.lock();
        ++appended_;
        changed_.notify_all();
        continue;
      }
      if (!producing_ && appended_ == produced_) return;
      if (!waiting_.empty()) {
        BuildNext(lock);
        continue;
      }
      changed_.wait(lock);
    }
  }

  void Fail(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    FailLocked(error);
  }
  void FailLocked(std::exception_ptr error) {
    if (!error_) error_ = error;
    stop_ = true;
    changed_.notify_all();
  }

  RowReader& rows_;
  const CardColumns& cols_;
  const RowLayout layout_;
  size_t inFlightLimit_ = 4;
  bool cut_ = false;  // written by the stepping thread only, read after it ended

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<size_t, std::unique_ptr<RowBatch>>> waiting_;
  std::map<size_t, std::vector<CCardRecord>> made_;
  std::vector<std::unique_ptr<RowBatch>> spare_;
  size_t produced_ = 0;  // batches handed to the builders
  size_t appended_ = 0;  // batches appended to the list
  bool producing_ = true;
  bool stop_ = false;
  std::exception_ptr error_;
};

}  // namespace

int ReadCardListInParallel(plat::db::Connection& c, std::string_view sql,
                           const plat::db::Params& params, std::vector<CCardRecord>& cards,
                           size_t builders) {
  RowReader rows;
  if (!c.IsOpen() || !rows.Open(c, sql, params)) return -1;
  if (rows.IsEOF()) return 0;
  try {
    const CardColumns cols(rows);
    ParallelListReader reader(rows, cols, rows.ColumnCount());
    return reader.Run(cards, builders);
  } catch (const plat::db::Error&) {
    return 0;  // a result without the card columns
  }
}

size_t CardListBuilders() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  const int usable = CPU_COUNT(&set);
  if (usable < 2) return 0;
  // The stepping thread takes one processor; more than three builders gain little, the
  // stepping being the longest part then.
  return static_cast<size_t>(std::clamp(usable - 2, 1, 3));
}

}  // namespace carddb
