// The diagnostics of the database layer: the one judgement of ODBC return codes, the reading of
// a handle's diagnostic record and the lines that echo it to standard output. Connection, handle
// and result set all report through here.
#pragma once

#include <cstdint>
#include <string>

// True for SQL_SUCCESS and SQL_SUCCESS_WITH_INFO; every ODBC return code is judged here.
bool OdbcSucceeded(int ret);
// Writes one diagnostic line to standard output at once (not buffered, so that it is not lost
// when the process ends).
void WriteDiagnosticLine(const std::string &line);
// Reads diagnostic record 1 of the handle, silently, through the wide call when wide. When the
// record cannot be read: false, with -1 and "Getting error message failed!". The message comes
// back in the escaped 8-bit form either way; the five-character SQLSTATE, when asked for ("" when
// the record could not be read).
bool ReadDiagnostic(short handleType, void *handle, bool wide, int32_t &native,
                    std::string &message, std::string *sqlState = nullptr);
// The two lines of a diagnostic: the prefix with the native error, then the message.
void EchoDiagnostic(const char *prefix, int32_t native, const std::string &message);
// Reads diagnostic record 1 of the handle and echoes it ("SQL ERROR: " native, then the text);
// nothing is echoed when the record cannot be read. WideDriver says whether the handle belongs
// to a driver with the wide calls (see TSQLDBCONNECTION).
void GetDiagnostic(short HandleType, void *Handle, int32_t &NativeError, std::string &Message,
                   bool WideDriver = true, std::string *SqlState = nullptr);
