#include "tools/raiseguard/raiseguard.h"

#include "tools/raiseguard/childstart.h"
#include "tools/raiseguard/commandsplit.h"

#include <climits>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

constexpr char kPkexec[] = "/usr/bin/pkexec";
constexpr char kEnv[] = "/usr/bin/env";

std::string Text(char const* text) { return text ? text : ""; }

// The absolute path of `file`: a relative one lies in `folder`, or in the
// current folder when no folder is given.
std::string ProgramPath(std::string const& file, std::string const& folder)
{
    if (!file.empty() && file.front() == '/')
        return file;
    std::string base = folder;
    if (base.empty() || base.front() != '/') {
        char current[PATH_MAX];
        if (!getcwd(current, sizeof current))
            return {};
        base = base.empty() ? std::string(current) : std::string(current) + '/' + base;
    }
    return base + '/' + file;
}

bool FitsBuffers(std::string const& file, std::string const& parameters, std::string const& folder)
{
    return file.size() <= raiseguard::kMaxText && parameters.size() <= raiseguard::kMaxText
        && folder.size() <= raiseguard::kMaxText;
}

int Start(char const* file, char const* parameters, char const* folder, raiseguard::DropTarget const* drop)
{
    std::string const program = Text(file);
    std::string const arguments = Text(parameters);
    std::string const where = Text(folder);
    // A relative name would be looked up wherever the caller happens to stand.
    if (program.empty() || program.front() != '/' || !FitsBuffers(program, arguments, where))
        return 0;
    return raiseguard::StartDetached(program, raiseguard::SplitParameters(arguments), where, drop) ? 1 : 0;
}

} // namespace

extern "C" {

int32_t IsElevated(int* elevated)
{
    bool const root = geteuid() == 0;
    if (elevated)
        *elevated = root ? 1 : 0;
    return root ? 0 : 1;
}

int RunElevated(void*, char const* file, char const* parameters, char const* folder)
{
    std::string const name = Text(file);
    std::string const where = Text(folder);
    if (name.empty())
        return 0;
    std::string const program = ProgramPath(name, where);
    if (program.empty())
        return 0;
    // pkexec starts in a folder of its own choosing; env takes the program to ours.
    std::vector<std::string> arguments { kEnv };
    if (!where.empty())
        arguments.push_back("--chdir=" + where);
    arguments.push_back("--");
    arguments.push_back(program);
    for (auto& word : raiseguard::SplitParameters(Text(parameters)))
        arguments.push_back(std::move(word));
    return raiseguard::StartDetached(kPkexec, arguments, {}, nullptr) ? 1 : 0;
}

int RunNonElevated(void*, char const* file, char const* parameters, char const* folder)
{
    int elevated = 0;
    if (IsElevated(&elevated) == 1 && elevated == 0)
        return Start(file, parameters, folder, nullptr);
    raiseguard::DropTarget user;
    if (!raiseguard::FindInvokingUser(user))
        return 0;
    return Start(file, parameters, folder, &user);
}

void RunNonElevatedA(void* owner, void*, char const* commandLine, int)
{
    raiseguard::RunCommand command;
    if (!raiseguard::SplitRunCommandLine(Text(commandLine), command))
        return;
    RunNonElevated(owner, command.file.c_str(), command.parameters.empty() ? nullptr : command.parameters.c_str(),
        command.folder.empty() ? nullptr : command.folder.c_str());
}

} // extern "C"
