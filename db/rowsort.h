// Ordering a result's rows by one column without moving them: the records are put in order
// through a permutation of their numbers, comparing the packed values in place. Values compare
// by their kind: numbers as numbers (exact decimals exactly), date-times chronologically, text
// by Unicode code point, binary data bytewise. NULL comes first in ascending order, then the
// values, then the texts that a number or date-time column kept because its kind could not hold
// them. Equal values keep their record order in both directions.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "db/sqlconvert.h"
#include "db/sqlrows.h"

enum TSortDirection { sdNone, sdAscending, sdDescending };

// The direction after one more click on a column's title: up, down, back to none.
TSortDirection NextSortDirection(TSortDirection direction);

// Below, equal or above zero as field's value in row a orders before, with or after the one in b
// (ascending).
int CompareFieldValues(const TSQLFIELD &field, TPackedRow a, TPackedRow b);

// The comparisons the order is made of, below, equal or above zero, for readers that compare
// values with a text of their own (a filter): escaped texts by code point, exact decimal texts
// by their digits.
int CompareEscapedText(std::string_view a, std::string_view b);
int CompareDecimalText(std::string_view a, std::string_view b);
// The moment a stored date-time value stands for, to the digit the driver sent.
TInstant StoredInstant(const TSQLFIELD &field, const TSQLFIELD::TStored &stored);

// The given records put in the order of the field (stably: equal values keep the records' order
// in both directions); unchanged for sdNone.
std::vector<int32_t> SortRecords(const TSQLROWS &rows, std::vector<int32_t> records,
                                 int32_t fieldIndex, TSortDirection direction);

// The record numbers 1..count of the rows in the order of the field; empty for sdNone (the
// records' own order). Reads only records 1..count, which must be published: safe while another
// thread adds more.
std::vector<int32_t> SortedRecords(const TSQLROWS &rows, int32_t count, int32_t fieldIndex,
                                   TSortDirection direction);
