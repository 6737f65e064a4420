// What SQLite and its ODBC driver are known for beyond what the driver tells through ODBC.
#pragma once

#include <string>

#include "db/drivertraits.h"

// When the product name (lower case) is SQLite's: adds SQLite's traits and returns true.
bool AddSQLiteTraits(const std::string &product, TDRIVERTRAITS &traits);
// Whether the driver library (a path or a file name) is the SQLite ODBC driver's.
bool IsSQLiteDriverLibrary(const std::string &library);
// Readies the SQLite library that the SQLite ODBC driver uses, once per process and before the
// driver first opens a database: its memory statistics are turned off, which
// would otherwise take a lock of the whole process around every allocation of the library (in a
// process with several threads, a fifth of the time of reading many rows). Nothing in this
// program reads them; a soft heap limit set by PRAGMA then has no effect.
void TuneSQLiteLibrary();
// The attribute of the driver's streaming option in a data source's section or a connection
// string.
extern const char *const SQLiteStreamingKey;
// SQLite's keywords, separated by blanks (see sqlnames).
extern const char *const SQLiteReservedWords;
