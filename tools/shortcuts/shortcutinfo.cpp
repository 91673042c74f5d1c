#include "tools/shortcuts/shortcutinfo.h"

#include "platform/desktopentry.h"
#include "tools/raiseguard/commandsplit.h"

#include <charconv>
#include <vector>

namespace shortcuts {

namespace {

    constexpr char kSuffix[] = ".desktop";
    constexpr char kHotKey[] = "X-HotKey";
    constexpr char kShowCommand[] = "X-ShowCommand";
    constexpr char kIconIndex[] = "X-IconIndex";

    bool NeedsQuotes(std::string const& word)
    {
        return word.empty() || word.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") != std::string::npos;
    }

    std::string QuoteWord(std::string const& word)
    {
        if (!NeedsQuotes(word))
            return word;
        std::string quoted = "\"";
        for (char const c : word) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
            if (c == '%')
                quoted += '%';
        }
        return quoted + '"';
    }

    bool SplitExec(std::string const& exec, std::vector<std::string>& words)
    {
        words.clear();
        size_t i = 0;
        while (i < exec.size()) {
            while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t'))
                ++i;
            if (i == exec.size())
                break;
            std::string word;
            if (exec[i] == '"') {
                for (++i; i < exec.size() && exec[i] != '"'; ++i) {
                    if (exec[i] == '\\' && i + 1 < exec.size())
                        ++i;
                    word += exec[i];
                    if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%')
                        ++i;
                }
                if (i == exec.size())
                    return false;
                ++i;
            } else {
                for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i) {
                    word += exec[i];
                    if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%')
                        ++i;
                }
            }
            words.push_back(std::move(word));
        }
        return !words.empty();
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
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            exec += '\\';
        exec += c;
        if (c == '%')
            exec += '%';
    }
    exec += '"';
    for (auto const& word : raiseguard::SplitParameters(arguments))
        exec += ' ' + QuoteWord(word);
    return exec;
}

bool ParseExec(std::string const& exec, std::string& program, std::string& arguments)
{
    std::vector<std::string> words;
    if (!SplitExec(exec, words))
        return false;
    program = words.front();
    arguments.clear();
    for (size_t i = 1; i < words.size(); ++i) {
        if (i > 1)
            arguments += ' ';
        bool const blank = words[i].find_first_of(" \t") != std::string::npos;
        arguments += blank ? '"' + words[i] + '"' : words[i];
    }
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
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.size() > sizeof kSuffix - 1 && name.ends_with(kSuffix))
        name.resize(name.size() - (sizeof kSuffix - 1));
    platform::DesktopEntry entry;
    entry.Create(name);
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

} // namespace shortcuts
