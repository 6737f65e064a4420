// Batch mode: runs SQL without a display and streams the rows of each result to standard output
// or to a file, in one of the export formats. The file is written under a temporary name next
// to it and renamed once every row is in, so that a failed run leaves no file that looks whole.
#pragma once

#include <string>
#include <vector>

#include "app/cmdline.h"

// Runs the batch and returns the exit status: 0 when every statement ran and every row of each
// of its result sets was written, else 1 after one line on standard error (the SQLSTATE and the
// driver's message for a database error), or 128 + the signal for SIGINT, SIGTERM and SIGHUP,
// which cancel the statement on the server first. A reader of the rows that goes away ends the
// process at once (SIGPIPE). The database layer's diagnostic lines go to standard error with
// --verbose and nowhere without, so that standard output holds only the rows. dataSource is the
// data source name (empty in driver mode), program the name that messages start with.
int RunBatch(const TBATCHOPTIONS &batch, const std::string &dataSource, const std::string &program);

// --list: writes a line per data source ("dsn", a tab, its name) and per installed driver
// ("driver", a tab, its name) to standard output; returns the exit status.
int ListSources();

// The statements of a script, split as the query form splits its text (core/sqlsplit): at ";"
// outside quotes, dollar quotes, comments and a trigger's body; the blanks and comments around
// each statement are dropped, and so are pieces that hold nothing else.
std::vector<std::string> SplitSqlScript(const std::string &script);
