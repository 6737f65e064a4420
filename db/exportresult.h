// Exporting a result set as it is fetched: its columns as the writer's columns, and its rows
// passed to the writer one by one without being kept, so that memory stays flat whatever the
// row count. Values are the database's own texts (exact decimals, date-times with their
// fractions), not the result set's display texts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "db/exportformat.h"

class TROWVIEW;
class TSQLRESULT;
class TSQLROWS;

// How an export ended: every row written, the fetch failed (see TSQLRESULT::FetchError), the
// writer's sink failed, or it was asked to stop.
enum TExportEnd { xeComplete, xeFetchFailed, xeWriteFailed, xeStopped };

// The result set's columns with their names in UTF-8 and the kinds their values are written as.
std::vector<TExportColumn> ExportColumns(const TSQLRESULT &result);

// Exporting the rows a result holds (what a window shows): the fields given by their 1-based
// indices, in that order, and records recordAt(1) .. recordAt(rowCount), which must be published
// (see TSQLROWS::ReadableRows). The values are the driver's texts, as ExportRows writes them, so
// that both give the same bytes for the same rows. stop is looked at before each row; written
// counts the rows written. Any thread, while no other changes the rows.
std::vector<TExportColumn> ExportColumns(const TSQLROWS &rows, const std::vector<int32_t> &fields);
TExportEnd ExportStoredRows(const TSQLROWS &rows, const std::vector<int32_t> &fields,
                            int32_t rowCount, const std::function<int32_t(int32_t)> &recordAt,
                            TEXPORTWRITER &writer, const std::atomic<bool> &stop,
                            std::atomic<int32_t> &written);
// The same for the rows the view shows, in its order: what a window shows is what it writes.
TExportEnd ExportStoredRows(const TROWVIEW &view, const std::vector<int32_t> &fields,
                            TEXPORTWRITER &writer, const std::atomic<bool> &stop,
                            std::atomic<int32_t> &written);
// The view's rows first..last (clipped to the rows it shows) of the fields, under the columns'
// names, as the writer of the format writes them with the export's options: the text a copy of
// them holds, byte for byte what an export of those rows writes.
std::string ExportedText(const TROWVIEW &view, const std::vector<int32_t> &fields,
                         std::vector<TExportColumn> columns, int32_t first, int32_t last,
                         TExportFormat format, const TINSERTTARGET &insert = {});
// The one table (or view) every field comes from, with its schema and catalog; empty names
// when the fields come from several, or one of them from none (an expression).
struct TBASETABLE {
  std::string Catalog, Schema, Table;
};
TBASETABLE CommonBaseTable(const TSQLROWS &rows, const std::vector<int32_t> &fields);
// Writes the row the result set has staged (its first one once it is opened), then fetches and
// writes every further row, and finishes the writer. rows counts the rows written.
TExportEnd ExportRows(TSQLRESULT &result, TEXPORTWRITER &writer, int64_t &rows);
