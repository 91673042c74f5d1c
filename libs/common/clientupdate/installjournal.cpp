/*
 * Turns the list of files an install is about to replace into text and back. Serialize writes the
 * entries as they stand, while Parse runs every name through IsSafeName, IsInstallable and Below
 * before it hands over any entry. Names with a tab or a line break fail these checks, which is
 * what lets the format do without escaping.
 */
#include "common/clientupdate/installjournal.h"

#include "groundwork/log/log.h"

#include <cctype>

namespace {

ox::log::Log const log("clientupdate.installjournal");

constexpr char const* kHeader = "INSTALL-JOURNAL 1\n";

// The slash is part of the prefix, so for "download/staging" the name "download/staging2/a" fails,
// and so does a bare "download/staging/", which names no file.
bool Below(std::string const& name, char const* folder)
{
    std::string const prefix = std::string(folder) + "/";
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

bool CInstallJournal::IsInstallable(std::string const& target)
{
    // The transaction's own folder is never a target, in any letter case.
    static constexpr char const kDownload[] = "download/";
    if (!IsSafeName(target))
        return false;
    // A shorter name cannot hold the nine characters of the prefix, and the loop would index past
    // its end.
    if (target.size() < sizeof kDownload - 1)
        return true;
    for (size_t i = 0; i < sizeof kDownload - 1; ++i)
        if (std::tolower(static_cast<unsigned char>(target[i])) != kDownload[i])
            return true;
    return false;
}

bool CInstallJournal::IsSafeName(std::string const& name)
{
    if (name.empty() || name.size() > kMaxName || name.front() == '/')
        return false;
    size_t start = 0;
    // Running on while start equals the size catches a trailing slash: "a/" yields "a", then an
    // empty component at 2, and is refused.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string const component = name.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        start = end + 1;
    }
    // The cast lets bytes from 0x80 up pass where char is signed; without it they would compare as
    // negative and be refused.
    for (char const c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\' || c == ':')
            return false;
    return true;
}

std::string CInstallJournal::Serialize() const
{
    std::string text = kHeader;
    for (auto const& entry : entries)
        text += std::string(entry.existed ? "1" : "0") + "\t" + entry.target + "\t" + entry.staged + "\t" + entry.backup
            + "\n";
    return text;
}

bool CInstallJournal::Parse(char const* data, size_t size)
{
    entries.clear();
    std::string const header = kHeader;
    // The size is checked before the compare reads header.size() bytes from data. A header with
    // nothing after it is a valid journal of zero entries.
    if (!data || size > kMaxSize || size < header.size() || header.compare(0, header.size(), data, header.size()) != 0)
        return log.Error("CInstallJournal::Parse: Not an install journal (%zu bytes)", size);
    std::string const text(data + header.size(), size - header.size());
    size_t start = 0;
    std::vector<Entry> parsed;
    while (start < text.size()) {
        size_t const end = text.find('\n', start);
        if (end == std::string::npos)
            return log.Error("CInstallJournal::Parse: Last line is cut off");
        std::string const line = text.substr(start, end - start);
        start = end + 1;
        std::string fields[4];
        size_t from = 0;
        // The fourth field takes the rest of the line, so a surplus tab ends up in the backup
        // name, where IsSafeName refuses it.
        for (int i = 0; i < 4; ++i) {
            size_t const tab = i < 3 ? line.find('\t', from) : line.size();
            if (tab == std::string::npos)
                return log.Error("CInstallJournal::Parse: Line %zu has too few fields", parsed.size() + 1);
            fields[i] = line.substr(from, tab - from);
            from = tab + 1;
        }
        Entry entry;
        if (fields[0] != "0" && fields[0] != "1")
            return log.Error("CInstallJournal::Parse: Line %zu has no existed flag", parsed.size() + 1);
        entry.existed = fields[0] == "1";
        entry.target = fields[1];
        entry.staged = fields[2];
        entry.backup = fields[3];
        if (!IsInstallable(entry.target) || !IsSafeName(entry.staged) || !IsSafeName(entry.backup)
            || !Below(entry.staged, kStagingFolder) || !Below(entry.backup, kBackupFolder))
            return log.Error("CInstallJournal::Parse: Line %zu names a path outside its folder", parsed.size() + 1);
        parsed.push_back(std::move(entry));
    }
    entries = std::move(parsed);
    return true;
}
