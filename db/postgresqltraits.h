// What PostgreSQL and its ODBC driver (psqlODBC) are known for beyond what the driver tells
// through ODBC.
#pragma once

#include <string>

#include "db/drivertraits.h"

// When the product name (lower case) is PostgreSQL's: adds PostgreSQL's traits and returns true.
bool AddPostgreSQLTraits(const std::string &product, TDRIVERTRAITS &traits);
// PostgreSQL's reserved words, also those that may name only functions or types, separated by
// blanks (see sqlnames).
extern const char *const PostgreSQLReservedWords;
