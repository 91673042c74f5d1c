/*
 * Takes path texts apart and joins them without touching the file system. Both '/' and '\' count
 * as separators, while a separator added here is '/'. Each result is a new array made with new[]
 * that the caller releases with String_Free; some functions return null where no such part exists,
 * others an empty text, so callers must tell the two apart.
 */
#include "groundwork/file/pathtext.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A string_view need not end in a zero, so the length is copied and the terminator added by hand.
char* Copy(std::string_view text)
{
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

// The last component of `path`, cut at its first space; false when there is
// none (see String_FileName).
bool LastComponent(std::string_view path, std::string_view& component)
{
    if (path.empty() || IsSeparator(path.back()))
        return false;
    size_t const separator = path.find_last_of("/\\");
    // A lone character without a separator is no file name: "x" fails, while "/x" gives "x".
    if (separator == std::string_view::npos && path.size() == 1)
        return false;
    component = separator == std::string_view::npos ? path : path.substr(separator + 1);
    // "docs/read me.txt" yields "read". Without a space, find returns npos and substr keeps
    // everything.
    component = component.substr(0, component.find(' '));
    return true;
}

} // namespace

// "a/b/c.txt" gives "a/b". Without a separator the result is empty; null comes back only for a
// null path.
char* String_FileNamePath(char const* path)
{
    if (!path)
        return nullptr;
    std::string_view const text(path);
    size_t const separator = text.find_last_of("/\\");
    if (separator == std::string_view::npos || separator == 0)
        return Copy("");
    return Copy(text.substr(0, separator));
}

char* String_FileName(char const* path)
{
    std::string_view component;
    if (!path || !LastComponent(path, component))
        return nullptr;
    return Copy(component);
}

char* String_FileNameFirstName(char const* path)
{
    std::string_view component;
    if (!path || !LastComponent(path, component))
        return nullptr;
    // Cuts at the first dot, not the last: "a.tar.gz" gives "a", and ".cfg" gives an empty text.
    return Copy(component.substr(0, component.find('.')));
}

char* String_FileNameExtension(char const* name)
{
    if (!name)
        return nullptr;
    std::string_view text(name);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // Whichever of dot, separator or space comes last decides. "a.tar.gz" gives "gz", but
    // "dir.d/file" stops at the slash and gives an empty text. A name ending in a dot gives null
    // instead.
    size_t const stop = text.find_last_of("./\\ ");
    if (stop == std::string_view::npos || text[stop] != '.')
        return Copy("");
    std::string_view extension = text.substr(stop + 1);
    if (extension.empty())
        return nullptr;
    return Copy(extension.substr(0, extension.find(' ')));
}

char* String_FullNameWithoutExtension(char const* path)
{
    char* first = String_FileNameFirstName(path);
    if (!first)
        return nullptr;
    // `first` being set proves that the path is not null, so `folder` is not null either. The
    // merge makes its own copy, after which both parts can be released.
    char* folder = String_FileNamePath(path);
    char* result = String_MergeDirectoryAndFile(folder, first);
    String_Free(folder);
    String_Free(first);
    return result;
}

char* String_MergeDirectoryAndFile(char const* folder, char const* file)
{
    std::string_view const base = folder ? folder : "";
    std::string_view const name = file ? file : "";
    // Trailing spaces are passed over only to decide on the separator and remain in the result. An
    // empty or blank folder gets none, so "" and "f" give "f".
    size_t const last = base.find_last_not_of(' ');
    bool const separator = last == std::string_view::npos || IsSeparator(base[last]);
    std::string result(base);
    if (!separator)
        result += '/';
    result += name;
    return Copy(result);
}

char* String_SubDir(char const* folder, char const* sub)
{
    std::string_view const base = folder ? folder : "";
    std::string_view name = sub ? sub : "";
    std::string result(base);
    if (!base.empty()) {
        // Drops one leading separator or space, so "a/" with "/b" gives "a/b". With an empty
        // folder, `sub` is returned unchanged.
        if (!name.empty() && (IsSeparator(name[0]) || name[0] == ' '))
            name.remove_prefix(1);
        if (!IsSeparator(base.back()))
            result += '/';
    }
    result += name;
    return Copy(result);
}

char* String_ParentDir(char const* path, int32_t mode)
{
    if (!path || !*path)
        return nullptr;
    std::string_view const text(path);
    size_t i = text.size() - 1;
    auto reachedStart = [&text]() { return IsSeparator(text[0]) ? Copy("") : Copy(text.substr(0, 1)); };
    if (mode == 1) {
        // Skip the last separator, then find the one before it.
        size_t const last = text.find_last_of("/\\");
        if (last == std::string_view::npos || last == 0)
            return reachedStart();
        // Here "a/b/c" gives "a", since the text after the last separator does not count as a
        // level. The other modes give "a/b" for it.
        size_t const before = text.find_last_of("/\\", last - 1);
        if (before == std::string_view::npos || before == 0)
            return reachedStart();
        return Copy(text.substr(0, before));
    }
    // First steps over trailing separators and spaces, then over the last name, so "a/b/" gives
    // "a". Both loops stop at 0 because the unsigned index would wrap below it.
    while (i > 0 && (IsSeparator(text[i]) || text[i] == ' '))
        --i;
    while (i > 0 && !IsSeparator(text[i]))
        --i;
    if (i == 0)
        return reachedStart();
    return Copy(text.substr(0, i));
}

// `n` must include the terminator; the characters are not initialised.
char* String_Alloc(uint32_t n) { return new char[n]; }

void String_Free(char* text) { delete[] text; }
