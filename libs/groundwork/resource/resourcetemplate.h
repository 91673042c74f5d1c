#pragma once

class CResData;

// A chunk "{ = template, id, default file" inside "Bitmaps": the nine parts
// "TopLeft", "Top", "TopRight", "Left", "Center", "Right", "BottomLeft",
// "Bottom" and "BottomRight", each "x, y, width, height[, file]", make a
// composite template of the process under the lower-cased id. A part's
// fifth value becomes the file of that part and of every later part in
// that order; a missing part stays empty. The first definition of an id in
// the process wins: a later one is skipped without being read. Called with
// the document's cursor on the chunk's item, which it leaves there. False
// after logging when the chunk is malformed or the template manager refuses
// the template.
[[nodiscard]] bool ReadResourceTemplate(CResData& resources);
