// The limit of exporting through ODBC: the plainest loop that writes a query's rows as batch
// mode's CSV (its header, its quoting, CR LF line ends, NULL as an empty field), so that its
// output is byte for byte batch mode's. Every column is bound as SQL_C_CHAR in column-wise
// arrays of 1,000 rows, the rows are written from the bound bytes into one buffer and the buffer
// goes to standard output in large pieces: what the driver costs, and nothing else.
// Usage: limitexport CONNECTION_STRING QUERY (rows on standard output)
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/benchutil.h"
#include "db/exportformat.h"

namespace {

constexpr SQLULEN BlockRows = 1000;
// The widest value bound: a column of no size, or a longer one, is bound this wide.
constexpr SQLULEN MaxWidth = 4096;
constexpr size_t FlushSize = 1 << 20;

void Check(SQLRETURN ret, SQLSMALLINT type, SQLHANDLE handle, const char *what) {
  if (SQL_SUCCEEDED(ret))
    return;
  SQLCHAR state[6] = "", message[1024] = "";
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
  Fail(std::string(what) + ": " + reinterpret_cast<char *>(state) + " " +
       reinterpret_cast<char *>(message));
}

void WriteOut(const std::string &bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0)
      Fail("cannot write the rows");
    done += static_cast<size_t>(n);
  }
}

// One column's bound array.
struct TBoundColumn {
  SQLULEN Width;
  std::vector<char> Data;
  std::vector<SQLLEN> Ind;
};

} // namespace

int main(int argc, char **argv) {
  if (argc != 3)
    Fail("usage: limitexport CONNECTION_STRING QUERY");
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  Check(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(argv[1]), SQL_NTS, nullptr, 0,
                         nullptr, SQL_DRIVER_NOPROMPT),
        SQL_HANDLE_DBC, dbc, "connect");
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  Check(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(argv[2]), SQL_NTS), SQL_HANDLE_STMT, stmt,
        "execute");
  SQLSMALLINT count = 0;
  SQLNumResultCols(stmt, &count);
  std::string out;
  out.reserve(FlushSize + 65536);
  std::vector<TBoundColumn> columns(static_cast<size_t>(count));
  for (SQLUSMALLINT c = 1; c <= count; ++c) {
    SQLCHAR name[256];
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    Check(SQLDescribeCol(stmt, c, name, sizeof name, &nameLength, &type, &size, &digits, &nullable),
          SQL_HANDLE_STMT, stmt, "describe");
    if (c > 1)
      out += ',';
    AppendCsvField(out, reinterpret_cast<char *>(name));
    // Room for every character in four UTF-8 bytes, and for the text of any number or date.
    TBoundColumn &column = columns[c - 1];
    column.Width =
        size == 0 || size > MaxWidth / 4 ? MaxWidth : std::max<SQLULEN>(4 * size + 1, 64);
    column.Data.resize(column.Width * BlockRows);
    column.Ind.resize(BlockRows);
  }
  out += "\r\n";
  SQLULEN fetched = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(BlockRows), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  for (SQLUSMALLINT c = 1; c <= count; ++c) {
    TBoundColumn &column = columns[c - 1];
    Check(SQLBindCol(stmt, c, SQL_C_CHAR, column.Data.data(), static_cast<SQLLEN>(column.Width),
                     column.Ind.data()),
          SQL_HANDLE_STMT, stmt, "bind");
  }
  for (SQLRETURN ret; (ret = SQLFetch(stmt)) != SQL_NO_DATA;) {
    Check(ret, SQL_HANDLE_STMT, stmt, "fetch");
    for (SQLULEN r = 0; r < fetched; ++r) {
      for (size_t c = 0; c < columns.size(); ++c) {
        const TBoundColumn &column = columns[c];
        if (c)
          out += ',';
        const SQLLEN ind = column.Ind[r];
        if (ind == SQL_NULL_DATA)
          continue;
        if (ind < 0 || static_cast<SQLULEN>(ind) >= column.Width)
          Fail("a value longer than its bound width in column " + std::to_string(c + 1));
        AppendCsvField(
            out, std::string_view(column.Data.data() + r * column.Width, static_cast<size_t>(ind)));
      }
      out += "\r\n";
    }
    if (out.size() >= FlushSize) {
      WriteOut(out);
      out.clear();
    }
  }
  WriteOut(out);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return 0;
}
