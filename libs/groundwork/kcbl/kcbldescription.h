#pragma once

#include <string>

class CKCBL;

// A canonical one-line-per-item description of a document's tree (keywords,
// value kinds and texts with non-printable bytes as \xHH, chunk ends as "}"),
// for comparing documents in tests and diagnostics. Moves the cursor to the
// first item of the main chunk.
std::string DescribeKcbl(CKCBL& document);
