#include "tools/shortcuts/shortcutinfo.h"

#include "platform/file/desktopentry.h"

#include <charconv>
#include <string_view>

#include <sys/stat.h>

namespace shortcuts {

namespace {

    constexpr char kSuffix[] = ".desktop";
    constexpr char kHotKey[] = "X-HotKey";
    constexpr char kShowCommand[] = "X-ShowCommand";
    constexpr char kIconIndex[] = "X-IconIndex";

    bool IsBlank(char c) { return c == ' ' || c == '\t'; }

    // The characters a backslash escapes inside a quoted Exec word.
    bool IsEscaped(char c) { return c == '"' || c == '`' || c == '$' || c == '\\'; }

    // "%%" is a percent sign; other field codes do not belong in a program name.
    std::string DropPercentEscapes(std::string const& word)
    {
        std::string out;
        for (size_t i = 0; i < word.size(); ++i) {
            out += word[i];
            if (word[i] == '%' && i + 1 < word.size() && word[i + 1] == '%')
                ++i;
        }
        return out;
    }

    bool QuotesClosed(std::string_view words)
    {
        bool quoted = false;
        for (size_t i = 0; i < words.size(); ++i) {
            if (quoted && words[i] == '\\' && i + 1 < words.size() && IsEscaped(words[i + 1]))
                ++i;
            else if (words[i] == '"')
                quoted = !quoted;
        }
        return !quoted;
    }

    std::string NameOf(std::string const& path)
    {
        std::string name = path.substr(path.find_last_of('/') + 1);
        if (name.size() > sizeof kSuffix - 1 && name.ends_with(kSuffix))
            name.resize(name.size() - (sizeof kSuffix - 1));
        return name;
    }

    template<typename Number> void ReadNumber(platform::DesktopEntry const& entry, char const* key, Number& number)
    {
        std::string const text = entry.Value(key);
        Number value {};
        auto const result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (!text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size())
            number = value;
    }

    void ReadText(platform::DesktopEntry const& entry, char const* key, std::string& text)
    {
        std::string const value = entry.Value(key);
        if (!value.empty())
            text = value;
    }

} // namespace

std::string FormatExec(std::string const& program, std::string const& arguments)
{
    std::string exec = "\"";
    for (char const c : program) {
        if (IsEscaped(c))
            exec += '\\';
        exec += c;
        if (c == '%')
            exec += '%';
    }
    exec += '"';
    if (!arguments.empty())
        exec += ' ' + arguments;
    return exec;
}

bool ParseExec(std::string const& exec, std::string& program, std::string& arguments)
{
    size_t i = 0;
    while (i < exec.size() && IsBlank(exec[i]))
        ++i;
    if (i == exec.size())
        return false;
    std::string word;
    if (exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size() && IsEscaped(exec[i + 1]))
                ++i;
            word += exec[i];
        }
        // A quote must close the program and a blank or the end follow it.
        if (i == exec.size() || (++i < exec.size() && !IsBlank(exec[i])))
            return false;
    } else {
        for (; i < exec.size() && !IsBlank(exec[i]); ++i)
            word += exec[i];
    }
    while (i < exec.size() && IsBlank(exec[i]))
        ++i;
    std::string_view const rest = std::string_view(exec).substr(i);
    if (!QuotesClosed(rest))
        return false;
    program = DropPercentEscapes(word);
    arguments = rest;
    return true;
}

bool CheckShortcut(std::string const& path)
{
    platform::DesktopEntry entry;
    return entry.Load(path);
}

bool ReadShortcut(std::string const& path, ShortcutInfo& info)
{
    platform::DesktopEntry entry;
    if (!entry.Load(path))
        return false;
    std::string program;
    std::string arguments;
    if (ParseExec(entry.Value("Exec"), program, arguments)) {
        info.path = program;
        info.arguments = arguments;
    }
    ReadText(entry, "Comment", info.description);
    ReadText(entry, "Icon", info.iconLocation);
    ReadText(entry, "Path", info.workingDirectory);
    ReadNumber(entry, kHotKey, info.hotKey);
    ReadNumber(entry, kShowCommand, info.showCommand);
    ReadNumber(entry, kIconIndex, info.iconIndex);
    return true;
}

bool WriteShortcut(std::string const& path, ShortcutInfo const& info)
{
    platform::DesktopEntry entry;
    entry.Create(NameOf(path));
    if (!info.path.empty())
        entry.SetValue("Exec", FormatExec(info.path, info.arguments));
    if (!info.description.empty())
        entry.SetValue("Comment", info.description);
    if (!info.iconLocation.empty())
        entry.SetValue("Icon", info.iconLocation);
    if (!info.workingDirectory.empty())
        entry.SetValue("Path", info.workingDirectory);
    entry.SetValue(kHotKey, std::to_string(info.hotKey));
    entry.SetValue(kShowCommand, std::to_string(info.showCommand));
    entry.SetValue(kIconIndex, std::to_string(info.iconIndex));
    return entry.Save(path);
}

bool RewriteShortcut(std::string const& path)
{
    // Desktops start a launcher on the desktop only while it stays executable.
    struct stat before { };
    bool const known = stat(path.c_str(), &before) == 0;
    platform::DesktopEntry entry;
    if (!entry.Load(path))
        return false;
    entry.SetValue("Name", NameOf(path));
    if (!entry.Save(path))
        return false;
    if (known)
        chmod(path.c_str(), before.st_mode & 07777);
    return true;
}

} // namespace shortcuts
