/*
 * Renders a whole document as indented text, one line per item, with values marked by kind. A
 * single loop walks the nested chunks without recursion: the document's own cursor holds the place
 * and depth counts the nesting. The cursor ends on the main chunk's first item, so the caller's
 * position is lost.
 */
#include "groundwork/kcbl/kcbldescription.h"

#include "groundwork/kcbl/kcbl.h"

#include <cstdio>

namespace {

void AppendEscaped(std::string& out, char const* text)
{
    for (; *text; ++text) {
        auto const c = static_cast<unsigned char>(*text);
        // Escaping the separator and the backslash keeps values apart: "a|b" comes out as
        // "a\x7Cb".
        if (c < 0x20 || c >= 0x7F || c == '\\' || c == '|') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
}

} // namespace

std::string DescribeKcbl(CKCBL& document)
{
    std::string out;
    document.MainChunk();
    document.FirstItem();
    int depth = 0;
    for (;;) {
        if (!document.ItemExists()) {
            if (depth == 0)
                break;
            // Running out of items ends a sub-chunk. Depth drops first so that the brace lines up
            // with the item that opened it, and NextItem then moves on, as that item would
            // otherwise be entered again.
            document.ExitChunk();
            --depth;
            out.append(static_cast<size_t>(depth) * 2, ' ');
            out += "}\n";
            document.NextItem(0);
            continue;
        }
        out.append(static_cast<size_t>(depth) * 2, ' ');
        AppendEscaped(out, document.GetKeyword());
        for (int32_t n = 0; n < document.GetNumStrings(); ++n) {
            switch (document.GetDataType(n)) {
            case 3: {
                out += " |A{";
                int32_t count = 0;
                document.GetNumArrayItems(n, &count);
                for (int32_t i = 0; i < count; ++i) {
                    out += i ? "|" : "";
                    AppendEscaped(out, document.GetArrayItem(n, i));
                }
                out += "}";
                break;
            }
            case 1:
                out += " |C";
                AppendEscaped(out, document.GetString(n));
                break;
            default:
                out += " |P";
                AppendEscaped(out, document.GetString(n));
            }
        }
        out += "\n";
        if (document.ItemType() == 2) {
            document.EnterChunk();
            ++depth;
        } else
            document.NextItem(0);
    }
    document.MainChunk();
    document.FirstItem();
    return out;
}
