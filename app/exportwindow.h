// Saving the result a query window holds to a file (Ctrl+E): the path is asked for, the format
// follows its extension, and the rows are written in the background while the window stays
// alive, into a temporary file beside the destination that takes its name only once it is whole.
#pragma once

#include <string>

#include "db/exportformat.h"

class TGFXFORM;
class TWGDBGRID;

// The format a file name's extension asks for (.csv, .tsv, .jsonl, in any case); false for
// another one.
bool ExportFormatOfPath(const std::string &path, TExportFormat &format);

// Asks for the path and writes every row that the grid shows, in the grid's column order and in
// the order of its row view, in the bytes batch mode writes for the same rows; nothing without a
// result set. Meanwhile the form's title counts the rows written, input other than painting is
// refused, and Escape stops the export; a stopped or failed export leaves no file behind (a
// failure is shown in a box titled "Export failed: " and the system's message).
// A device or a named pipe is written as it is, as it cannot be replaced.
void ExportShownResult(TGFXFORM &form, const TWGDBGRID &grid);
