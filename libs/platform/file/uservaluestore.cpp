/*
 * Turns a store path into one file under the user's configuration root and reads and writes that
 * file as escaped name=value lines. The constructor only works out the folder and file names; a
 * refused path leaves them empty, which the other calls see as an invalid store. No values are
 * held in the object: a lookup loads and parses the whole file, and a change loads it, edits the
 * list in memory, formats it and replaces the file. Before that replacement, the folders from the
 * configuration root downwards are made or checked one level at a time.
 */
#include "platform/file/uservaluestore.h"

#include "platform/file/atomicreplace.h"
#include "platform/system/userfolders.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

    std::string ConfigRoot() { return UserBaseFolder("XDG_CONFIG_HOME", ".config"); }

    // The path's components, or nothing when one of them is unsafe.
    bool SplitPath(std::string const& path, std::vector<std::string>& parts)
    {
        std::string part;
        for (size_t i = 0; i <= path.size(); ++i) {
            // One separator is imagined past the end, so the last component goes through the same
            // checks as the others. This also refuses an empty path and a trailing separator,
            // because both leave an empty part here.
            char const c = i < path.size() ? path[i] : '/';
            if (c != '/' && c != '\\') {
                if (c == '\0')
                    return false;
                part += c;
                continue;
            }
            if (part.empty() || part == "." || part == "..")
                return false;
            parts.push_back(part);
            part.clear();
        }
        return !parts.empty();
    }

    bool MakePrivateFolder(std::string const& path)
    {
        if (::mkdir(path.c_str(), 0700) == 0)
            return true;
        struct stat info { };
        // errno must be tested first, since stat may overwrite it. An existing folder keeps its
        // mode, and because stat follows links, a root that is a link to a folder is accepted.
        return errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    // A folder of the store itself: made private, or an existing one that
    // is the user's own made private again (a pre-existing 0777 one let
    // anyone swap the stored logins); a link, or a folder of someone else,
    // is refused.
    bool MakeOwnPrivateFolder(std::string const& path)
    {
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        // The owner and mode are checked and changed through this descriptor, so they concern the
        // very folder that was opened, even if the name is given to something else meanwhile.
        int const fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat info { };
        // The mode is also corrected for a folder just made, as the umask can take bits away from
        // the 0700 given to mkdir.
        bool const ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
            && ((info.st_mode & 0777) == 0700 || ::fchmod(fd, 0700) == 0);
        ::close(fd);
        return ok;
    }

    // Appends to out. A raw line feed would end the line early and a raw equals sign in a name
    // would split it too soon; for example the name a=b with the value c\d is written as a\=b=c\\d
    // by Format.
    void Escape(std::string const& text, std::string& out)
    {
        for (char const c : text) {
            switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '=':
                out += "\\=";
                break;
            default:
                out += c;
            }
        }
    }

    // One line into name and value; false when it is no value line.
    bool ParseLine(std::string_view line, std::string& name, std::string& value)
    {
        // Characters are appended to the current target, so both strings must come in empty; after
        // a false result they may be partly filled.
        std::string* target = &name;
        bool separated = false;
        for (size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            // Only the first unescaped equals sign separates. Later ones belong to the value:
            // a\=b=c=d gives the name a=b and the value c=d.
            if (c == '=' && !separated) {
                separated = true;
                target = &value;
                continue;
            }
            if (c == '\\') {
                // A backslash as the last character has nothing to escape, so the line is refused.
                if (++i == line.size())
                    return false;
                switch (line[i]) {
                case '\\':
                case '=':
                    c = line[i];
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                default:
                    return false;
                }
            } else if (c == '\0') {
                return false;
            }
            *target += c;
        }
        return separated && !name.empty();
    }

} // namespace

UserValueStore::UserValueStore(std::string const& path)
{
    std::vector<std::string> parts;
    std::string root = ConfigRoot();
    if (root.empty() || !SplitPath(path, parts))
        return;
    m_folder = root + "/Didiru";
    // The last component is left out because it names the file: Software\Didiru\Casino gives the
    // folder Didiru/Software/Didiru under the root and the file Casino.values in it.
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        m_folder += "/" + parts[i];
    m_file = m_folder + "/" + parts.back() + ".values";
}

bool UserValueStore::Exists() const
{
    struct stat info { };
    // stat follows links while Load refuses them, so a link to a regular file counts as existing
    // but unreadable, and Set then leaves it alone.
    return IsValid() && ::stat(m_file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

UserValueStore::Values UserValueStore::Parse(std::string_view content)
{
    Values values;
    while (!content.empty()) {
        size_t const end = content.find('\n');
        std::string_view const line = content.substr(0, end);
        // A last line without a line feed is still parsed; the rest then becomes empty and ends
        // the loop.
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        std::string name;
        std::string value;
        if (!ParseLine(line, name, value))
            continue;
        // A repeated name keeps its first position but takes the later value: a=1, b=2, a=3 gives
        // a=3, b=2.
        auto const same = std::find_if(values.begin(), values.end(), [&](auto const& v) { return v.first == name; });
        if (same != values.end())
            same->second = std::move(value);
        else
            values.emplace_back(std::move(name), std::move(value));
    }
    return values;
}

std::string UserValueStore::Format(Values const& values)
{
    std::string out;
    for (auto const& [name, value] : values) {
        Escape(name, out);
        out += '=';
        Escape(value, out);
        out += '\n';
    }
    return out;
}

bool UserValueStore::Load(Values& values) const
{
    if (!IsValid())
        return false;
    int const fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat info { };
    // The size is checked before the buffer is allocated. An empty file is a valid store without
    // values.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<size_t>(info.st_size) <= kMaxFileSize;
    std::string content;
    if (ok) {
        content.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < content.size()) {
            // A read may deliver less than asked, so each one continues at done; one interrupted
            // by a signal is simply repeated.
            ssize_t const got = ::read(fd, content.data() + done, content.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        content.resize(done);
    }
    ::close(fd);
    // The caller's list is replaced as a whole on success and left untouched on failure.
    if (ok)
        values = Parse(content);
    return ok;
}

// Does not check IsValid itself: Set does so beforehand, and Delete through Load.
bool UserValueStore::Save(Values const& values) const
{
    std::string const root = ConfigRoot();
    if (root.empty())
        return false;
    // The configuration root is made private when it is ours to make; every
    // folder of the store below it is the user's own and private.
    if (!MakePrivateFolder(root))
        return false;
    // The search starts behind the root's own separator, so m_folder must begin with this root.
    // Each pass handles the prefix before the next slash, first Didiru, then the components below
    // it, because mkdir makes one level only; the full folder has no slash after it and follows
    // separately.
    for (size_t at = m_folder.find('/', root.size() + 1); at != std::string::npos; at = m_folder.find('/', at + 1)) {
        if (!MakeOwnPrivateFolder(m_folder.substr(0, at)))
            return false;
    }
    if (!MakeOwnPrivateFolder(m_folder))
        return false;
    std::string const content = Format(values);
    return ReplaceFileAtomically(m_file, content.data(), content.size());
}

bool UserValueStore::Get(std::string const& name, std::string& value) const
{
    Values values;
    if (!Load(values))
        return false;
    for (auto const& [key, text] : values) {
        if (key == name) {
            value = text;
            return true;
        }
    }
    return false;
}

bool UserValueStore::Set(std::string const& name, std::string const& value)
{
    // ParseLine drops lines with an empty name or a NUL, so such a value would be written but
    // never read back.
    if (!IsValid() || name.empty() || name.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
        return false;
    Values values;
    // A store that exists but cannot be read is not overwritten: its values would be lost.
    if (Exists() && !Load(values))
        return false;
    auto const same = std::find_if(values.begin(), values.end(), [&](auto const& v) { return v.first == name; });
    if (same != values.end())
        same->second = value;
    else
        values.emplace_back(name, value);
    return Save(values);
}

bool UserValueStore::Delete(std::string const& name)
{
    Values values;
    if (!Load(values))
        return false;
    auto const kept = std::remove_if(values.begin(), values.end(), [&](auto const& v) { return v.first == name; });
    // Nothing matched, so the file is not rewritten. Removing the last value leaves an empty file,
    // and the store goes on existing.
    if (kept == values.end())
        return true;
    values.erase(kept, values.end());
    return Save(values);
}

} // namespace platform
