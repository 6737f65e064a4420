#include "db/sqlitetraits.h"

#include <dlfcn.h>

#include <mutex>

bool AddSQLiteTraits(const std::string &product, TDRIVERTRAITS &traits) {
  if (product.find("sqlite") == std::string::npos)
    return false;
  traits.Family = sfSQLite;
  traits.RowLimit = rlLimit;
  // One database per connection; attached ones are not listed.
  traits.CatalogShape = csFlat;
  // Without it the driver steps through the whole result at execution and keeps a copy.
  traits.StreamingOption = std::string(SQLiteStreamingKey) + "=1";
  // With it the driver steps a statement only when it is fetched, and the statements it takes for
  // queries (those that start with WITH or PRAGMA) are fetched by no one when they have no
  // result columns; the count it gives for a WITH ... DELETE is 0 with or without it.
  traits.DefersColumnlessStatements = true;
  traits.ChangedRowsQuery = "SELECT changes()";
  // A column declares a type only where a table's definition names one: an expression's values
  // each keep their own.
  traits.TypesPerValue = true;
  // Its SQLCancel also closes the statement, freeing the rows that a fetch on another thread is
  // filling (seen as a double free).
  traits.CancelDuringFetch = false;
  return true;
}

bool IsSQLiteDriverLibrary(const std::string &library) {
  const std::string file = library.substr(library.rfind('/') + 1);
  // libsqlite3odbc.so, and the same driver for SQLite 2 and 4 (libsqliteodbc, libsqlite4odbc).
  return file.rfind("libsqlite", 0) == 0 && file.find("odbc") != std::string::npos;
}

void TuneSQLiteLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The SQLite library the driver links to, loaded as the driver manager will load it with the
    // driver; the handle stays open for the process.
    void *library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!library)
      return;
    using TCONFIG = int (*)(int, ...);
    auto config = reinterpret_cast<TCONFIG>(dlsym(library, "sqlite3_config"));
    // SQLITE_CONFIG_MEMSTATUS of sqlite3.h; once the library is initialized (a database opened
    // in this process before) the call is refused and changes nothing.
    constexpr int ConfigMemStatus = 9;
    if (config)
      config(ConfigMemStatus, 0);
  });
}

const char *const SQLiteStreamingKey = "StepAPI";

// SQLite's keywords.
const char *const SQLiteReservedWords =
    "abort action add after all alter always analyze and as asc attach autoincrement before begin "
    "between by cascade case cast check collate column commit conflict constraint create cross "
    "current current_date current_time current_timestamp database default deferrable deferred "
    "delete desc detach distinct do drop each else end escape except exclude exclusive exists "
    "explain fail filter first following for foreign from full generated glob group groups having "
    "if ignore immediate in index indexed initially inner insert instead intersect into is isnull "
    "join key last left like limit match materialized natural no not nothing notnull null nulls "
    "of offset on or order others outer over partition plan pragma preceding primary query raise "
    "range recursive references regexp reindex release rename replace restrict returning right "
    "rollback row rows savepoint select set table temp temporary then ties to transaction trigger "
    "unbounded union unique update using vacuum values view virtual when where window with "
    "without";
