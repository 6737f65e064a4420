// Batch mode: runs SQL without a display and streams the rows of each result to standard output
// or to a file, in one of the export formats. The file is written under a temporary name next
// to it and renamed once every row is in, so that a failed run leaves no file that looks whole.
#pragma once

#include <string>
#include <vector>

#include "app/cmdline.h"

// Runs the batch and returns the exit status: 0 when every statement ran and every row was
// written, else 1 after a line on standard error. The database layer's diagnostics go to
// standard error too, so that standard output holds only the rows. dataSource is the data
// source name (empty in driver mode), program the name that messages start with.
int RunBatch(const TBATCHOPTIONS &batch, const std::string &dataSource, const std::string &program);

// The statements of a script, split as the query form splits its text (core/sqlsplit): at ";"
// outside quotes, dollar quotes, comments and a trigger's body; the blanks and comments around
// each statement are dropped, and so are pieces that hold nothing else.
std::vector<std::string> SplitSqlScript(const std::string &script);
