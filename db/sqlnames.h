// Names as a statement writes them for each family of databases: which names the server takes
// bare and which only quoted. A name is quoted when it is not a lower-case identifier (its case
// or its characters would be lost or refused) or when it is a word that the server reserves: the
// SQL standard's and ODBC's reserved words, the reserved words of the family's server as its
// documentation lists them, and the driver's own list (SQLGetInfo's SQL_KEYWORDS). Quoting a name
// that did not need it changes nothing, so the lists err on the side of more words.
#pragma once

#include <string>
#include <vector>

// The database families whose servers' reserved words are known.
enum TSQLFAMILY {
  sfOther,      // any other database: the standard's words and every family's
  sfSQLite,     // SQLite's keywords
  sfPostgreSQL, // PostgreSQL's reserved words, also those that may name only functions or types
  sfMySQL       // MariaDB's (and MySQL's) reserved words
};

// The family of a database by its product name (SQLGetInfo's SQL_DBMS_NAME).
TSQLFAMILY FamilyOfProduct(const std::string &product);

// The words of a driver's keyword list (SQL_KEYWORDS, separated by commas), in lower case and
// sorted, as NeedsQuoting takes them.
std::vector<std::string> KeywordList(const std::string &text);

// Whether the word, in any case, is reserved in the family's SQL (the standard's and ODBC's
// reserved words included).
bool IsReservedWord(const std::string &word, TSQLFAMILY family);

// Whether the name must be quoted to reach the object of exactly that name: anything but a
// lower-case identifier of letters, digits and "_" that is neither reserved in the family nor
// among the driver's keywords (sorted, lower case: see KeywordList).
bool NeedsQuoting(const std::string &name, TSQLFAMILY family,
                  const std::vector<std::string> &driverKeywords);

// The name in the quote characters (quote characters in it doubled).
std::string QuoteName(const std::string &name, const std::string &quote);
