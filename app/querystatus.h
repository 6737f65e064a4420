// What the query window's status bar says: the connection it is on, the time a statement took,
// the rows of the shown result and what the selected cells add up to. The numbers of a selection
// are added exactly from the stored values (see TDECIMALSUM).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class TWGDBGRID;

// The connection: the data source (or the driver, then the server and the database) and the user;
// the parts that are empty are left out ("ORVA demo, user root").
std::string ConnectionStatus(const std::string &source, const std::string &server,
                             const std::string &database, const std::string &user);
// A statement's time: milliseconds below ten seconds ("850 ms"), else seconds to a tenth ("12.5
// s").
std::string ElapsedStatus(std::chrono::milliseconds elapsed);
// The rows a grid shows ("1 row", "120 rows").
std::string RowsStatus(int64_t rows);

// The cells of the grid's range: how many there are, and over the values of number columns that
// are not NULL their sum, average, minimum and maximum; "" without a range.
struct TSELECTIONSUMMARY {
  int64_t Cells = 0;
  int64_t Numbers = 0;
  std::string Sum, Average, Min, Max;
};
TSELECTIONSUMMARY SummarizeSelection(const TWGDBGRID &grid);
// "6 cells, sum 12.5, avg 2.083333, min 1, max 5"; "" without a range.
std::string SelectionStatus(const TWGDBGRID &grid);
