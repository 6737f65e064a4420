// Ownership of one ODBC handle (environment, connection or statement) without the ODBC headers:
// the handle is released with SQLFreeHandle when its owner lets go of it.
#pragma once

#include <utility>

// The ODBC handle types, equal to SQL_HANDLE_ENV, SQL_HANDLE_DBC and SQL_HANDLE_STMT.
enum : short { ODBC_HANDLE_ENV = 1, ODBC_HANDLE_DBC = 2, ODBC_HANDLE_STMT = 3 };

class TOdbcHandle {
public:
  TOdbcHandle() = default;
  TOdbcHandle(TOdbcHandle &&other) noexcept
      : FType(other.FType), FHandle(std::exchange(other.FHandle, nullptr)) {}
  TOdbcHandle &operator=(TOdbcHandle &&other) noexcept;
  ~TOdbcHandle() { Reset(); }

  // SQLAllocHandle of the type on the parent (nullptr for an environment). The result is the
  // ODBC return code; the handle is kept only when the call succeeded.
  short Allocate(short type, void *parent);
  // Frees the handle, if any.
  void Reset();

  void *Get() const { return FHandle; }
  short Type() const { return FType; }
  explicit operator bool() const { return FHandle != nullptr; }

private:
  short FType = 0;
  void *FHandle = nullptr;
};
