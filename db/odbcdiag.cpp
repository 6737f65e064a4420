/*
 * Turns the first diagnostic record of an ODBC handle into a native error number, a message in the
 * escaped 8-bit form and, on request, a SQLSTATE. Reading and echoing are separate steps, so a
 * caller can read silently; GetDiagnostic joins them and prints only after a successful read.
 */
#include "db/odbcdiag.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>

#include "db/odbctext.h"

bool OdbcSucceeded(int ret) { return ret == SQL_SUCCESS || ret == SQL_SUCCESS_WITH_INFO; }

void WriteDiagnosticLine(const std::string &line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool ReadDiagnostic(short handleType, void *handle, bool wide, int32_t &native,
                    std::string &message, std::string *sqlState) {
  constexpr SQLSMALLINT size = 2048;
  SQLINTEGER nativeError = 0;
  SQLSMALLINT textLength = 0;
  SQLRETURN ret;
  std::string text;
  if (wide) {
    // Five SQLSTATE characters and the NUL; the wide call counts the buffer in characters, not
    // bytes.
    SQLWCHAR state[6], buffer[size];
    ret = SQLGetDiagRecW(handleType, handle, 1, state, &nativeError, buffer, size, &textLength);
    // A longer text was cut to the buffer (less its terminating NUL).
    if (OdbcSucceeded(ret)) {
      text = FromUtf16(reinterpret_cast<char16_t *>(buffer),
                       std::clamp<size_t>(textLength, 0, size - 1));
      if (sqlState)
        sqlState->assign(state, state + 5);
    }
  } else {
    SQLCHAR state[6], buffer[size];
    ret = SQLGetDiagRec(handleType, handle, 1, state, &nativeError, buffer, size, &textLength);
    if (OdbcSucceeded(ret)) {
      // A message of 3000 bytes gives 2047 here. If the cut splits a UTF-8 sequence, FromUtf8
      // keeps its leftover bytes as single characters.
      text =
          FromUtf8(reinterpret_cast<char *>(buffer), std::clamp<size_t>(textLength, 0, size - 1));
      if (sqlState)
        sqlState->assign(state, state + 5);
    }
  }
  if (!OdbcSucceeded(ret)) {
    // Callers must test the return value, since a driver may use -1 as a native error too.
    native = -1;
    message = "Getting error message failed!";
    if (sqlState)
      sqlState->clear();
    return false;
  }
  native = nativeError;
  message = std::move(text);
  return true;
}

void EchoDiagnostic(const char *prefix, int32_t native, const std::string &message) {
  WriteDiagnosticLine(prefix + std::to_string(native));
  WriteDiagnosticLine(message);
}

void GetDiagnostic(short HandleType, void *Handle, int32_t &NativeError, std::string &Message,
                   bool WideDriver, std::string *SqlState) {
  if (ReadDiagnostic(HandleType, Handle, WideDriver, NativeError, Message, SqlState))
    EchoDiagnostic("SQL ERROR: ", NativeError, Message);
}
