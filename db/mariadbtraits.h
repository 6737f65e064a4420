// What MariaDB and MySQL and their ODBC driver (Connector/ODBC) are known for beyond what the
// driver tells through ODBC.
#pragma once

#include <string>

#include "db/drivertraits.h"

// When the product name (lower case) is MariaDB's or MySQL's: adds their traits and returns true.
bool AddMariaDBTraits(const std::string &product, TDRIVERTRAITS &traits);
// MariaDB's (and MySQL's) reserved words, separated by blanks (see sqlnames).
extern const char *const MariaDBReservedWords;
