// Exporting a result set as it is fetched: its columns as the writer's columns, and its rows
// passed to the writer one by one without being kept, so that memory stays flat whatever the
// row count. Values are the database's own texts (exact decimals, date-times with their
// fractions), not the result set's display texts.
#pragma once

#include <cstdint>

#include "db/exportformat.h"

class TSQLRESULT;

// How an export ended: every row written, the fetch failed (see TSQLRESULT::FetchError), or the
// writer's sink failed.
enum TExportEnd { xeComplete, xeFetchFailed, xeWriteFailed };

// The result set's columns with their names in UTF-8 and the kinds their values are written as.
std::vector<TExportColumn> ExportColumns(const TSQLRESULT &result);
// Writes the row the result set has staged (its first one once it is opened), then fetches and
// writes every further row, and finishes the writer. rows counts the rows written.
TExportEnd ExportRows(TSQLRESULT &result, TEXPORTWRITER &writer, int64_t &rows);
// The rows a statement without a result set changed, as the driver counts them; -1 when the
// driver cannot tell.
int64_t AffectedRowCount(const TSQLRESULT &result);
