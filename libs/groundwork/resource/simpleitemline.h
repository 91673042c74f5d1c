#pragma once

class ResourceItems;

// Reads the line that starts at `line` (the text ends at `end`) into `items`
// when it has the plain form "keyword = value, value, ..." with at most
// kMaxValues values: blanks around the separators, the keyword and each
// value one run of printable ASCII other than " , = ; { }, or a value in
// double quotes without backslashes, and the next line not continuing it. A
// KCBL document reads such a line into the same item. A line of blanks gives
// no item (the document's item for it is a comment). Returns where the next
// line starts; null, with nothing added, for a line of any other form, which
// the caller leaves to the document.
char const* ReadSimpleItemLine(char const* line, char const* end, ResourceItems& items);

inline constexpr int kMaxSimpleItemValues = 8;
