#include "platform/file/path.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace platform {

namespace {

    bool Exists(std::string const& path)
    {
        struct stat info { };
        return lstat(path.c_str(), &info) == 0;
    }

    // The entry of `folder` equal to `name` without regard to ASCII case; the
    // smallest such name when several differ only in case, so the choice does not
    // depend on the order the directory lists them in.
    bool FindNoCase(std::string const& folder, std::string const& name, std::string& found)
    {
        DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
        if (!dir)
            return false;
        bool any = false;
        while (dirent* entry = readdir(dir)) {
            if (strcasecmp(entry->d_name, name.c_str()) != 0)
                continue;
            if (!any || found > entry->d_name)
                found = entry->d_name;
            any = true;
        }
        closedir(dir);
        return any;
    }

} // namespace

bool HasDriveLetter(std::string_view path)
{
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

bool IsAbsolutePath(std::string_view path)
{
    if (HasDriveLetter(path))
        return path.size() >= 3 && (path[2] == '/' || path[2] == '\\');
    return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

std::string NormalisePath(std::string_view path)
{
    if (HasDriveLetter(path))
        path.remove_prefix(2);
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

std::string ResolvePath(std::string_view path)
{
    std::string const plain = NormalisePath(path);
    if (plain.empty() || Exists(plain))
        return plain;

    // A new file in a folder that is there as named (the common case when
    // writing): only the last name needs looking for.
    size_t const slash = plain.rfind('/');
    if (slash != std::string::npos && slash > 0 && slash + 1 < plain.size() && plain.find("//") == std::string::npos) {
        std::string const folder = plain.substr(0, slash);
        std::string const last = plain.substr(slash + 1);
        if (last != "." && last != ".." && Exists(folder)) {
            std::string found;
            return folder + "/" + (FindNoCase(folder, last, found) ? found : last);
        }
    }

    std::vector<std::string> components;
    size_t start = 0;
    while (start <= plain.size()) {
        size_t const end = std::min(plain.find('/', start), plain.size());
        components.emplace_back(plain, start, end - start);
        start = end + 1;
    }

    // `resolved` is the path so far: "", "/" or a path without a trailing '/'.
    std::string resolved = plain[0] == '/' ? "/" : "";
    auto join = [&resolved](std::string const& name) {
        return resolved.empty() ? name : resolved.back() == '/' ? resolved + name : resolved + "/" + name;
    };
    bool matching = true;
    for (std::string const& part : components) {
        if (part.empty())
            continue;
        std::string name = part;
        if (matching && part != "." && part != ".." && !Exists(join(part))) {
            std::string found;
            if (FindNoCase(resolved, part, found))
                name = found;
            else
                matching = false;
        }
        resolved = join(name);
    }
    if (plain.back() == '/' && resolved.back() != '/')
        resolved += '/';
    return resolved;
}

} // namespace platform
