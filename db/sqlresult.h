// In-memory result sets: TSQLRESULT owns the statement handle of one executed statement,
// describes its columns as TSQLFIELDs and fetches every row into its packed-row storage
// (TSQLROWS), row by row or in blocks of bound buffers; a fetch error stays with the result set
// that met it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "db/odbchandle.h"
#include "db/sqlrows.h"
#include "db/timezone.h"

class TSQLCANCEL;

// How fetching ended: still going, at the end of the data, on a fetch error, on a stop request,
// or because the next row would have passed the memory limit.
enum TFetchEnd { feFetching, feComplete, feError, feStopped, feMemoryLimit };

// The driver's diagnostic of a failed fetch: its native error (-1 when it could not be read)
// and its message in the escaped 8-bit form.
struct TFetchError {
  int32_t NativeError = 0;
  std::string Message;
  // Its SQLSTATE, which tells a lost connection (see TDRIVERTRAITS::MeansConnectionLost).
  std::string SqlState;
};

// Called by FetchAll every FetchProgressInterval rows with the rows fetched so far; the caller
// may repaint, look at its input and call RequestStop.
using TFETCHPROGRESS = std::function<void(int32_t rows)>;
constexpr int32_t FetchProgressInterval = 1024;

// How a result set reads its values, as its connection's driver and its reader need.
struct TRESULTOPTIONS {
  // The driver has the wide calls: character data is fetched as UTF-16, else as UTF-8; names
  // and values are kept in the escaped 8-bit form either way.
  bool WideDriver = true;
  // FetchAll and FetchStagedOnly read rows into bound buffers (see FetchesInBlocks), also while
  // the driver streams the result from the server: many rows per driver call where the driver
  // can read a value of a row inside such a block again (ManyRowsPerFetch), else one.
  bool BlockFetch = false;
  // The driver can read a value of a row inside a block of rows again (SQL_GD_BLOCK).
  bool ManyRowsPerFetch = false;
  // The database keeps a type per value (SQLite): a column that comes from no table then has no
  // type of its own (see TSQLFIELD::Untyped).
  bool TypesPerValue = false;
  // Character data is fetched as UTF-8 also from a driver with the wide calls: for drivers that
  // hand the database's UTF-8 over as it is, where it takes half the bytes of UTF-16 for ASCII
  // and no conversion in the driver.
  bool Utf8Values = false;
  // The first row is kept as a record; false for a reader that passes each row on as it comes
  // (FetchStagedOnly), for which it is only staged, so that a long value is not held twice.
  // Such a reader takes the driver's texts: values are staged as text, not parsed into their
  // kinds.
  bool KeepFirstRow = true;
  // The session's time zone on PostgreSQL, whose driver gives a timestamptz on the session's
  // clock without its offset: the offset is put back into each value (see TSQLFIELD::Zone).
  std::shared_ptr<const TTIMEZONE> SessionZone;
  // The connection's cancel request, which then reaches the fetches; none when not given.
  std::shared_ptr<TSQLCANCEL> Cancel;
};

class TSQLRESULT : public TSQLROWS {
public:
  // Takes the statement handle of an executed statement, describes its columns and fetches the
  // first row. A statement without result columns is complete at once: with no rows when the
  // driver counts the rows it changed, else with a record per row it delivers.
  explicit TSQLRESULT(TOdbcHandle &&stmt, TRESULTOPTIONS options = {});
  ~TSQLRESULT() override;

  // Fetches one more row into a new packed record; a fetch error ends fetching, is echoed to
  // standard output and kept (see FetchError). Nothing happens once AllFetched.
  void FetchNext();
  // Fetches one more row into the fields' staging values only, without keeping it, for a reader
  // that passes each row on as it comes (memory stays flat whatever the row count); ends
  // fetching as FetchNext would. True when a row was staged; false at the end of the data, on a
  // fetch error (FetchFailed) or after a stop request. For a reader that passes each row on
  // (KeepFirstRow off), the rows after the first come from blocks where FetchesInBlocks, with
  // the same values.
  bool FetchStagedOnly();
  // Whether fetching ended on an error (the rows before it are kept), not at the end of the data.
  bool FetchFailed() const { return FFetchEnd == feError; }
  // The error that ended fetching; meaningful when FetchFailed. It stays with this result set,
  // whichever thread fetched, for its owner to show.
  const TFetchError &FetchError() const { return FFetchError; }
  // Fetches every remaining row (reporting progress, see SetFetchProgress), then goes to
  // record 1.
  void FetchAll();
  // Whether FetchAll reads the rows in blocks into bound buffers (many per driver call where
  // ManyRowsPerFetch, else one): when allowed and every column's values have a bounded size that
  // fits a modest buffer (no long character or binary column). A value longer than its buffer (the
  // driver reported a short size) and a row the driver could not convert are read again from the
  // block, value by value; the result is the same either way. A fetch that fails inside a block
  // keeps the rows of the block before the failing one, as the driver reports them.
  bool FetchesInBlocks() const;

  // Fetching under the caller's control. A stop request ends fetching before the next row, as
  // the end of the data would, keeping the rows so far; so does a row that would pass the memory
  // limit (see TSQLROWS). A stopped fetch closes the statement's cursor.
  void SetFetchProgress(TFETCHPROGRESS callback);
  // May be called on any thread while another fetches: once it has returned, ReadableRows stays
  // as it is, no further row is added, and a driver call that fails from then on (a cancel) ends
  // fetching as stopped.
  void RequestStop();
  TFetchEnd FetchEnd() const { return FFetchEnd; }
  // Whether FetchAll has returned: the fetching thread has let go of the result set, and record
  // movement may start on any thread. Until then other threads read only the published rows.
  bool FetchIsOver() const { return FFetchOver.load(std::memory_order_acquire); }

  // The statement's next result set (SQLMoreResults: a script of several statements, a procedure
  // with several SELECTs), which takes over the statement handle, has described its columns and
  // fetched its first row; the rows of this one not fetched yet are dropped. Null when there is
  // none, and when moving on failed: then FetchFailed and FetchError tell why.
  std::unique_ptr<TSQLRESULT> NextResult();

  // Whether field i of the current record is NULL, which AsString does not tell from an empty
  // text; raises as AsString does.
  bool IsNull(int i) const;

  TOdbcHandle StmtHandle;
  // For a statement without result columns, the rows it inserted, changed or deleted as the
  // driver counts them; -1 when it does not say, and for every result with columns.
  int64_t AffectedRows = -1;

private:
  // A row has been asked of the driver (the first fetch belongs to the execution).
  bool FPastFirstRow = false;
  // The bound column buffers of block fetching.
  class TRowBlock;

  TRESULTOPTIONS FOptions;
  // FetchStagedOnly's block, the rows it delivered, the next of them to stage, and the failing
  // status of the fetch that delivered them (0 when it succeeded).
  std::unique_ptr<TRowBlock> FStagingBlock;
  // Whether FetchStagedOnly takes the rows after the first from blocks: for a reader that passes
  // each row on, where FetchesInBlocks (asked once, not per row).
  bool FStagesFromBlocks = false;
  size_t FBlockRows = 0;
  size_t FBlockNext = 0;
  int FBlockFailure = 0;

  // Whether character data is fetched as UTF-16.
  bool WideValues() const { return FOptions.WideDriver && !FOptions.Utf8Values; }
  TFetchEnd FFetchEnd = feFetching;
  TFetchError FFetchError;
  std::atomic<bool> FStopRequested = false;
  std::atomic<bool> FFetchOver = false;
  TFETCHPROGRESS FOnFetchProgress;

  void DescribeColumns();
  // Fetches the rows of a result without columns, keeping one empty record per row.
  void CountColumnlessRows();
  // The driver's type name of each column, and which columns have no type of their own.
  void DescribeTypes();
  void ReadRowValues();
  // The rest of FetchAll in blocks of rows; ends fetching as the row by row path would.
  void FetchBlocks(int32_t &nextReport);
  // Whether every column's values have a bounded size that fits the buffers of a block.
  bool RowsFitBlocks() const;
  // FetchStagedOnly's next row from its block, fetching the next block when it has staged every
  // row; false as FetchStagedOnly.
  bool StageFromBlock();
  // Stages row r of the block (reading it again in place when a value did not fit its buffer);
  // false when that failed, which ends fetching as a fetch error.
  bool StageBlockRow(TRowBlock &block, size_t r);
  // Stores the staged row as the newest record and publishes it; false when a stop request or
  // the memory limit ended fetching.
  bool KeepRow();
  // Calls the progress callback when RowCount has reached nextReport, then moves nextReport on.
  void ReportProgress(int32_t &nextReport);
  void EndFetch(TFetchEnd reason);
  // Echoes the failed fetch's diagnostic and keeps it, then ends fetching as a fetch error.
  void FailFetch(int ret);
  // The statement was cancelled where the driver said no more than "no rows": a fetch error of
  // its own (SQLSTATE HY008).
  void FailCancelled();
};
