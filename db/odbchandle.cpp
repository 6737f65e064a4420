/*
 * Allocates, moves and frees one ODBC handle so that a single owner releases it once.
 */
#include "db/odbchandle.h"

#include <sql.h>

#include "db/odbcdiag.h"

static_assert(ODBC_HANDLE_ENV == SQL_HANDLE_ENV && ODBC_HANDLE_DBC == SQL_HANDLE_DBC &&
              ODBC_HANDLE_STMT == SQL_HANDLE_STMT);

TOdbcHandle &TOdbcHandle::operator=(TOdbcHandle &&other) noexcept {
  if (this != &other) {
    // The old handle goes first, while FType still holds the type SQLFreeHandle needs.
    Reset();
    FType = other.FType;
    FHandle = std::exchange(other.FHandle, nullptr);
  }
  return *this;
}

short TOdbcHandle::Allocate(short type, void *parent) {
  Reset();
  SQLHANDLE handle = SQL_NULL_HANDLE;
  SQLRETURN ret = SQLAllocHandle(type, parent, &handle);
  if (OdbcSucceeded(ret)) {
    FType = type;
    FHandle = handle;
  }
  return ret;
}

void TOdbcHandle::Reset() {
  // FHandle is null afterwards, so a second Reset does nothing.
  if (FHandle)
    SQLFreeHandle(FType, std::exchange(FHandle, nullptr));
}
