/*
 * Reads the command line once from left to right. The outer loop skips blanks and begins an
 * argument; the inner loop collects its characters until an unquoted blank or the end of the text.
 */
#include "groundwork/process/commandline.h"

std::vector<std::string> SplitCommandLine(std::string_view commandLine)
{
    std::vector<std::string> arguments;
    size_t i = 0;
    size_t const n = commandLine.size();
    for (;;) {
        while (i < n
            && (commandLine[i] == ' ' || commandLine[i] == '\t' || commandLine[i] == '\n' || commandLine[i] == '\r'))
            ++i;
        if (i >= n)
            break;
        std::string argument;
        bool quoted = false;
        while (i < n) {
            char const c = commandLine[i];
            if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r'))
                break;
            if (c == '\\') {
                size_t slashes = 0;
                while (i < n && commandLine[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                // Backslashes are halved only before a quote. Three of them and a quote give one
                // backslash and a literal quote; after two, the quote is left unread for the next
                // round, which treats it as grouping.
                if (i < n && commandLine[i] == '"') {
                    argument.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument += c;
            ++i;
        }
        // Pushed even when empty, so a bare pair of quotes still counts as an argument.
        arguments.push_back(std::move(argument));
    }
    return arguments;
}
