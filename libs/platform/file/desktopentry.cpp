/*
 * Keeps a launcher as a list of raw lines and edits single keys in place. m_lines holds the lines
 * without their ends and m_group the index of the group header; key lookups run from the line
 * after it up to GroupEnd. Load reads the text and hands it to Parse, and Save joins the lines
 * again. Values are escaped by SetValue and unescaped by Value, while the Exec key carries a
 * second layer of quoting that SetExecProgram adds and ExecProgram removes.
 */
#include "platform/file/desktopentry.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

    constexpr char kGroup[] = "[Desktop Entry]";
    constexpr size_t kMaxFileSize = 1 << 20;
    constexpr size_t npos = std::string::npos;

    std::string EscapeString(std::string const& value)
    {
        std::string out;
        for (size_t i = 0; i < value.size(); ++i) {
            char const c = value[i];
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
            case '\t':
                out += "\\t";
                break;
            // Only a leading space needs the escape, because Value skips the spaces that follow
            // '='.
            case ' ':
                out += i == 0 ? "\\s" : " ";
                break;
            default:
                out += c;
                break;
            }
        }
        return out;
    }

    std::string UnescapeString(std::string const& value)
    {
        std::string out;
        for (size_t i = 0; i < value.size(); ++i) {
            // A backslash at the very end has nothing to pair with and is kept as it is.
            if (value[i] != '\\' || i + 1 == value.size()) {
                out += value[i];
                continue;
            }
            switch (value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '\\':
                out += '\\';
                break;
            // An unknown escape keeps its backslash, so "\;" comes out as it went in.
            default:
                out += '\\';
                out += value[i];
                break;
            }
        }
        return out;
    }

    // Makes the parents of `path`, not its last component: "/a/b/c" makes "/a" and "/a/b". The
    // search starts at 1 to pass over the root's slash.
    bool CreateFolders(std::string const& path)
    {
        for (size_t slash = path.find('/', 1); slash != npos; slash = path.find('/', slash + 1)) {
            std::string const folder = path.substr(0, slash);
            if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
        return true;
    }

} // namespace

void DesktopEntry::Create(std::string const& name)
{
    m_lines = { kGroup, "Type=Application" };
    m_group = 0;
    SetValue("Name", name);
}

bool DesktopEntry::Load(std::string const& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // A stream need not set errno when opening fails, so a zero is replaced to give the caller
        // a reason.
        if (errno == 0)
            errno = ENOENT;
        return false;
    }
    // One byte more than allowed tells an oversized file without reading it all.
    std::string text(kMaxFileSize + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer leaves the stream in a failed state, so the count of bytes
    // read is used, not the state.
    text.resize(static_cast<size_t>(file.gcount()));
    if (text.size() > kMaxFileSize) {
        errno = EINVAL;
        return false;
    }
    return Parse(text);
}

bool DesktopEntry::Parse(std::string_view text)
{
    std::vector<std::string> lines;
    size_t group = npos;
    while (!text.empty()) {
        size_t const end = text.find('\n');
        std::string line(text.substr(0, end));
        // A last line without '\n' ends the loop here, and a final '\n' adds no empty line after
        // it.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (group == npos && line == kGroup)
            group = lines.size();
        lines.push_back(std::move(line));
    }
    if (group == npos) {
        errno = EINVAL;
        return false;
    }
    // The members change only once the group is found, so a failed Parse leaves the earlier
    // content in place.
    m_lines = std::move(lines);
    m_group = group;
    return true;
}

bool DesktopEntry::Save(std::string const& path) const
{
    if (path.empty() || !CreateFolders(path))
        return false;
    std::string text;
    for (auto const& line : m_lines)
        text += line + '\n';
    // The temporary file lies beside the target so that the rename stays within one file system.
    std::string temporary = path + ".XXXXXX";
    int const fd = mkstemp(temporary.data());
    if (fd < 0)
        return false;
    // mkstemp makes the file 0600, so the mode is widened before the file gets its final name.
    bool ok = fchmod(fd, 0644) == 0;
    for (size_t written = 0; ok && written < text.size();) {
        ssize_t const n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += static_cast<size_t>(n);
    }
    // The first failure's errno is kept here, since close and unlink may overwrite it.
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        errno = saved;
    }
    return ok;
}

// The group ends at the next line that starts with '[', or at the end of the file.
size_t DesktopEntry::GroupEnd() const
{
    for (size_t i = m_group + 1; i < m_lines.size(); ++i)
        if (!m_lines[i].empty() && m_lines[i].front() == '[')
            return i;
    return m_lines.size();
}

size_t DesktopEntry::FindKey(std::string const& key) const
{
    size_t const end = GroupEnd();
    for (size_t i = m_group + 1; i < end; ++i) {
        std::string const& line = m_lines[i];
        // The prefix alone is not enough: for "Name", the line "Name[de]=x" is passed over because
        // '[' follows where spaces or '=' must, while "Name =x" matches.
        if (line.compare(0, key.size(), key) != 0)
            continue;
        size_t at = key.size();
        while (at < line.size() && line[at] == ' ')
            ++at;
        if (at < line.size() && line[at] == '=')
            return i;
    }
    return npos;
}

std::string DesktopEntry::Value(std::string const& key) const
{
    size_t const index = FindKey(key);
    if (index == npos)
        return {};
    std::string const& line = m_lines[index];
    // FindKey has made sure that there is an '=', so find cannot return npos here.
    size_t at = line.find('=') + 1;
    while (at < line.size() && line[at] == ' ')
        ++at;
    return UnescapeString(line.substr(at));
}

void DesktopEntry::SetValue(std::string const& key, std::string const& value)
{
    // Lets a value be set on an entry that was neither created nor loaded.
    if (m_lines.empty()) {
        m_lines = { kGroup };
        m_group = 0;
    }
    std::string const line = key + '=' + EscapeString(value);
    // A new key goes in right before the next group's header, so it still belongs to this group.
    // That insertion does not move m_group.
    size_t const index = FindKey(key);
    if (index != npos)
        m_lines[index] = line;
    else
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(GroupEnd()), line);
}

std::string DesktopEntry::ExecProgram() const
{
    std::string const exec = Value("Exec");
    std::string program;
    size_t i = 0;
    if (!exec.empty() && exec[0] == '"') {
        for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
            // Inside quotes a backslash makes the next character literal, so an escaped quote does
            // not end the program.
            if (exec[i] == '\\' && i + 1 < exec.size())
                ++i;
            program += exec[i];
        }
        // The closing quote is missing, so the value counts as malformed.
        if (i == exec.size())
            return {};
    } else {
        for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i)
            program += exec[i];
    }
    // "%%" stands for one '%'; any other '%' stays with what follows it.
    std::string out;
    for (size_t j = 0; j < program.size(); ++j) {
        out += program[j];
        if (program[j] == '%' && j + 1 < program.size() && program[j + 1] == '%')
            ++j;
    }
    return out;
}

// Two layers of escaping apply: for a$b the quoted form is "a\$b", and SetValue doubles the
// backslash, so the file holds Exec="a\\$b". ExecProgram undoes them in reverse order.
void DesktopEntry::SetExecProgram(std::string const& program)
{
    std::string quoted = "\"";
    for (char const c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    quoted += '"';
    SetValue("Exec", quoted);
}

} // namespace platform
