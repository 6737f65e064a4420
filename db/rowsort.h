// Ordering a result's rows by one column without moving them: the records are put in order
// through a permutation of their numbers, comparing the packed values in place. Values compare
// by their kind: numbers as numbers (exact decimals exactly), date-times chronologically, text
// by Unicode code point, binary data bytewise. NULL comes first in ascending order, then the
// values, then the texts that a number or date-time column kept because its kind could not hold
// them. Equal values keep their record order in both directions.
#pragma once

#include <cstdint>
#include <vector>

#include "db/sqlrows.h"

enum TSortDirection { sdNone, sdAscending, sdDescending };

// The direction after one more click on a column's title: up, down, back to none.
TSortDirection NextSortDirection(TSortDirection direction);

// Below, equal or above zero as field's value in row a orders before, with or after the one in b
// (ascending).
int CompareFieldValues(const TSQLFIELD &field, TPackedRow a, TPackedRow b);

// The record numbers 1..count of the rows in the order of the field; empty for sdNone (the
// records' own order). Reads only records 1..count, which must be published: safe while another
// thread adds more.
std::vector<int32_t> SortedRecords(const TSQLROWS &rows, int32_t count, int32_t fieldIndex,
                                   TSortDirection direction);
