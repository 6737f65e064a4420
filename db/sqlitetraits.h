// What SQLite and its ODBC driver are known for beyond what the driver tells through ODBC.
#pragma once

#include <string>

#include "db/drivertraits.h"

// When the product name (lower case) is SQLite's: adds SQLite's traits and returns true.
bool AddSQLiteTraits(const std::string &product, TDRIVERTRAITS &traits);
// Whether the driver library (a path or a file name) is the SQLite ODBC driver's.
bool IsSQLiteDriverLibrary(const std::string &library);
// The attribute of the driver's streaming option in a data source's section or a connection
// string.
extern const char *const SQLiteStreamingKey;
// SQLite's keywords, separated by blanks (see sqlnames).
extern const char *const SQLiteReservedWords;
