// What SQLite and its ODBC driver are known for beyond what the driver tells through ODBC.
#pragma once

#include <string>

#include "db/drivertraits.h"

// When the product name (lower case) is SQLite's: adds SQLite's traits and returns true.
bool AddSQLiteTraits(const std::string &product, TDRIVERTRAITS &traits);
// SQLite's keywords, separated by blanks (see sqlnames).
extern const char *const SQLiteReservedWords;
