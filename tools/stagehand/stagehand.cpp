/*
 * Carries out the commands of a console install tool: copying the campaign identifier out of an
 * executable, writing a file of asterisks, printing a data folder and removing listed files.
 * RunStagehand picks the command from argv[1], checks its arguments with Present and hands them
 * on. Both commands that write a file go through OpenOutput and CreateForWriting, which as root
 * first walks the folders with OpenRootsFolder. Removal goes through RemoveInside, which starts at
 * the current folder. Failures go to DebugPrint, and the exit code stays 0 except for a refused
 * asterisk count.
 */
#include "tools/stagehand/stagehand.h"

#include "libs/platform/system/userfolders.h"
#include "tools/stagehand/campaignsection.h"
#include "tools/stagehand/elfsection.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stagehand {

namespace {

    constexpr size_t kMaxExecutable = 512u << 20;
    constexpr size_t kMaxListFile = 64u << 20;
    constexpr int kMaxCampaign = 1000;
    constexpr char kProgramFiles[] = "/opt";
    constexpr char kAllUsersData[] = "/var/lib";

    [[gnu::format(printf, 1, 2)]] void DebugPrint(char const* format, ...)
    {
        if (!std::getenv("STAGEHAND_DEBUG"))
            return;
        char buffer[1024];
        va_list arguments;
        va_start(arguments, format);
        // Text beyond 1023 characters is cut but still ends in a zero byte. If the cut took its
        // line feed, the test below adds one.
        std::vsnprintf(buffer, sizeof buffer, format, arguments);
        va_end(arguments);
        std::fputs(buffer, stderr);
        size_t const length = std::strlen(buffer);
        if (length == 0 || buffer[length - 1] != '\n')
            std::fputc('\n', stderr);
    }

    void PrintSystemError(int error) { DebugPrint("Windows error: %s", std::strerror(error)); }

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    using File = std::unique_ptr<std::FILE, FileCloser>;

    // The current folder with links resolved, or as getcwd gave it if resolving fails. Empty when
    // getcwd fails; callers test for that before they build a path from it.
    std::string CurrentFolder()
    {
        char folder[PATH_MAX];
        if (!getcwd(folder, sizeof folder))
            return {};
        char resolved[PATH_MAX];
        return realpath(folder, resolved) ? std::string(resolved) : std::string(folder);
    }

    // An open descriptor, closed when it goes.
    class Descriptor {
    public:
        Descriptor() = default;
        explicit Descriptor(int fd)
            : m_fd(fd)
        {
        }
        ~Descriptor()
        {
            if (m_fd >= 0)
                close(m_fd);
        }
        // The source is left with -1, so the descriptor has one owner and is closed once.
        Descriptor(Descriptor&& other) noexcept
            : m_fd(std::exchange(other.m_fd, -1))
        {
        }
        Descriptor& operator=(Descriptor&& other) noexcept
        {
            std::swap(m_fd, other.m_fd);
            return *this;
        }
        Descriptor(Descriptor const&) = delete;
        Descriptor& operator=(Descriptor const&) = delete;

        [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
        [[nodiscard]] int Get() const { return m_fd; }
        [[nodiscard]] int Release() { return std::exchange(m_fd, -1); }

    private:
        int m_fd { -1 };
    };

    // Fills `reason` with one sentence and answers a descriptor that is not open, so that the walk
    // can return the call itself. `folder` is still empty while the walk stands at "/".
    Descriptor Refused(std::string& reason, std::string const& folder, std::string const& why)
    {
        reason = '"' + (folder.empty() ? std::string("/") : folder) + "\" " + why + '.';
        return {};
    }

    // The folder of root's output file, held open so that the file is made in
    // the folder looked at. A root run may be handed a path that a user laid
    // out: a link anywhere on it, or a folder that user may change, would let
    // the user choose which of root's files root writes, and what into. So the
    // walk starts at "/" and opens each folder through the one before, never
    // through a link; each folder on the way is one that nobody but root can
    // lead elsewhere, the last root's alone. Not open, with `reason` saying
    // why, otherwise.
    Descriptor OpenRootsFolder(std::string const& folder, std::string& reason)
    {
        Descriptor held(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::string reached;
        size_t begin = 0;
        // Each round examines the folder already held, then opens the next one. For "/srv/out" the
        // rounds look at "/", "srv" and "out"; only in the third is no name left, so `last` holds
        // and RootsAlone decides instead of RootsOnTheWay.
        for (;;) {
            struct stat info { };
            if (!held.IsOpen() || fstat(held.Get(), &info) != 0)
                return Refused(reason, reached, std::string("cannot be opened (") + std::strerror(errno) + ')');
            // Slashes are skipped before `last` is decided, so a trailing or doubled slash does
            // not count as a folder. An empty `folder` makes "/" itself the last.
            while (begin < folder.size() && folder[begin] == '/')
                ++begin;
            bool const last = begin >= folder.size();
            if (!(last ? platform::RootsAlone(info) : platform::RootsOnTheWay(info)))
                return Refused(reason, reached, "may be changed by a user other than root");
            if (last)
                return held;
            size_t const end = std::min(folder.find('/', begin), folder.size());
            std::string const name = folder.substr(begin, end - begin);
            begin = end;
            reached += '/' + name;
            Descriptor next(openat(held.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next.IsOpen()) {
                // Saved because the fstatat below may overwrite it. That second look only picks
                // the message; the open has already failed.
                int const error = errno;
                struct stat entry { };
                if (fstatat(held.Get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode))
                    return Refused(reason, reached, "is a link");
                return Refused(reason, reached, std::string("cannot be opened (") + std::strerror(error) + ')');
            }
            // The assignment swaps, so `next` now holds the parent and closes it at the end of
            // this round.
            held = std::move(next);
        }
    }

    // A file the tool writes, anew, in a folder its caller names. Run as root
    // in a folder that a user may write, a link or a FIFO that user put at
    // the name must not lead root's write elsewhere or hold it: only a regular
    // file is written, never through a link. As root, the folders on the way
    // are root's too (OpenRootsFolder). Null on failure, with `reason` set
    // where more than the open's failure explains it.
    File CreateForWriting(std::string const& path, std::string& reason)
    {
        Descriptor folder;
        std::string name = path;
        if (geteuid() == 0) {
            std::string absolute = path;
            if (!path.starts_with('/')) {
                std::string const current = CurrentFolder();
                if (current.empty()) {
                    reason = "The current folder is unknown.";
                    return nullptr;
                }
                absolute = current + '/' + path;
            }
            // `absolute` starts with a slash, so one is found. "/srv/out/a.txt" splits into
            // "/srv/out" and "a.txt"; "/a.txt" gives an empty folder, which the walk takes as "/".
            size_t const slash = absolute.rfind('/');
            folder = OpenRootsFolder(absolute.substr(0, slash), reason);
            if (!folder.IsOpen())
                return nullptr;
            name = absolute.substr(slash + 1);
        }
        // O_NOFOLLOW refuses a link as the last name, and O_NONBLOCK makes a FIFO without a reader
        // fail at once instead of waiting. O_TRUNC is absent because the file's type is not known
        // yet; ftruncate empties the file after S_ISREG has passed.
        Descriptor fd(openat(folder.IsOpen() ? folder.Get() : AT_FDCWD, name.c_str(),
            O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
        struct stat info { };
        if (!fd.IsOpen() || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || ftruncate(fd.Get(), 0) != 0)
            return nullptr;
        File file(fdopen(fd.Get(), "wb"));
        // The stream owns the descriptor only once fdopen has succeeded. Released before that, it
        // would leak on failure; not released now, it would be closed twice.
        if (file)
            static_cast<void>(fd.Release());
        return file;
    }

    // The output file at `path`; null after saying why not.
    File OpenOutput(std::string const& path)
    {
        std::string reason;
        File file = CreateForWriting(path, reason);
        if (!file) {
            DebugPrint("Failed to open \"%s\".", path.c_str());
            if (!reason.empty())
                DebugPrint("%s", reason.c_str());
        }
        return file;
    }

    // Whether argv[2] up to argv[count - 1] are there and not empty. `count` includes the program
    // and the command, so 4 asks for two arguments; further ones are ignored.
    bool Present(int argc, char const* const* argv, int count)
    {
        if (argc < count)
            return false;
        for (int i = 2; i < count; ++i)
            if (!argv[i] || !*argv[i])
                return false;
        return true;
    }

    // Removes `name` inside the current folder: a relative name without "..",
    // whose folders are reached without following links.
    bool RemoveInside(std::string name)
    {
        // Turns "data\a.txt" into "data/a.txt". This comes before the checks so that a leading
        // backslash is refused like a leading slash.
        for (char& c : name)
            if (c == '\\')
                c = '/';
        if (name.empty() || name.front() == '/') {
            errno = EINVAL;
            return false;
        }
        int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            return false;
        bool ok = true;
        size_t begin = 0;
        // Walks down one folder at a time and leaves the last part for the removal. "a/./b.txt"
        // opens "a", skips "." and ends with `begin` at "b.txt".
        for (size_t slash = name.find('/'); ok && slash != std::string::npos; slash = name.find('/', begin)) {
            std::string const part = name.substr(begin, slash - begin);
            begin = slash + 1;
            if (part.empty() || part == ".")
                continue;
            if (part == "..") {
                errno = EINVAL;
                ok = false;
                break;
            }
            int const next = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            // The parent is not needed once the child has been tried. If openat failed, `folder`
            // becomes -1, which ends the loop and skips the final close.
            close(folder);
            folder = next;
            ok = folder >= 0;
        }
        std::string const last = name.substr(begin);
        if (ok && (last.empty() || last == "." || last == "..")) {
            errno = EINVAL;
            ok = false;
        }
        // unlinkat removes a link itself, not its target. Linux answers EISDIR for a folder, which
        // is then removed as one; that succeeds only if it is empty, so a list must name a
        // folder's contents before the folder.
        if (ok && unlinkat(folder, last.c_str(), 0) != 0)
            ok = errno == EISDIR && unlinkat(folder, last.c_str(), AT_REMOVEDIR) == 0;
        if (folder >= 0)
            close(folder);
        return ok;
    }

} // namespace

// Copies the identifier in the executable's campaign section to `output`. The output is opened
// last, so a missing section, an empty slot or one of asterisks alone leaves an existing output
// file as it was.
void ExtractCampaign(std::string const& executable, std::string const& output)
{
    std::string image;
    if (!ReadWholeFile(executable, image, kMaxExecutable)) {
        int const error = errno;
        DebugPrint("GetFileVersionInfoSize failed for \"%s\".", executable.c_str());
        PrintSystemError(error);
        return;
    }
    std::string_view value;
    ElfResult const result = FindElfSection(image, kCampaignSection, value);
    if (result == ElfResult::NotElf || result == ElfResult::Malformed) {
        DebugPrint("GetFileVersionInfo failed for \"%s\".", executable.c_str());
        PrintSystemError(ENOEXEC);
        return;
    }
    if (result == ElfResult::NoSection) {
        DebugPrint("VerQueryValue failed for \"%s\".", executable.c_str());
        PrintSystemError(ENOENT);
        return;
    }
    // Drops the zero padding; without a zero byte the whole content stays. The view points into
    // `image`, which must stay unchanged until `identifier` has copied it.
    value = value.substr(0, value.find('\0'));
    if (value.empty()) {
        DebugPrint("No internal name (%u).", 0u);
        return;
    }
    std::string const identifier(value);
    if (identifier.find_first_not_of('*') == std::string::npos) {
        DebugPrint("No campaign assigned (%s).", identifier.c_str());
        return;
    }
    File file = OpenOutput(output);
    if (!file)
        return;
    if (std::fwrite(identifier.data(), 1, identifier.size(), file.get()) != identifier.size())
        DebugPrint("Failed to write %u bytes.", static_cast<unsigned>(identifier.size()));
}

int CreateCampaignPlaceholder(std::string const& file, std::string const& count)
{
    char* end = nullptr;
    // strtoll reports overflow only through errno, so it is cleared first. Overflow either way and
    // values above 1000 become 1001 before the narrowing to int, which could otherwise turn a huge
    // number into an accepted one. "1000" passes, "1001" is refused, and "abc" reads as 0 and
    // makes an empty file.
    errno = 0;
    int64_t const parsed = std::strtoll(count.c_str(), &end, 10);
    int const size = errno == ERANGE || parsed > kMaxCampaign ? kMaxCampaign + 1
        : parsed < 0                                          ? -1
                                                              : static_cast<int>(parsed);
    if (size > kMaxCampaign || size < 0) {
        DebugPrint("Error: Size parameter is too large!\r\n");
        return -1;
    }
    File out = OpenOutput(file);
    if (!out)
        return 0;
    std::string const asterisks(static_cast<size_t>(size), '*');
    if (std::fwrite(asterisks.data(), 1, asterisks.size(), out.get()) != asterisks.size())
        DebugPrint("Failed to write %u bytes.", static_cast<unsigned>(asterisks.size()));
    return 0;
}

// With "/var/lib" and "/opt", the current folder "/opt/app/data" leaves "/app/data" to go behind
// the product's folder, while "/optical/x" is kept whole. From "/opt" itself nothing is left, and
// the answer ends in a slash.
std::string DataFolderAnswer(std::string const& dataFolder, std::string const& programFiles, std::string const& current)
{
    std::string rest = current;
    // Only a whole folder name counts: "/optical" does not lie in "/opt".
    if (rest.starts_with(programFiles) && (rest.size() == programFiles.size() || rest[programFiles.size()] == '/'))
        rest.erase(0, programFiles.size());
    std::string answer = dataFolder + "/Kestrum";
    if (rest.empty() || rest.front() != '/')
        answer += '/';
    return answer + rest;
}

std::vector<std::string> ListedNames(std::string const& text)
{
    std::vector<std::string> names;
    size_t begin = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', begin)) {
        std::string name = text.substr(begin, end - begin);
        if (!name.empty() && name.back() == '\r')
            name.pop_back();
        // An empty line still gives an empty name, which RemoveInside later refuses.
        names.push_back(std::move(name));
        begin = end + 1;
    }
    return names;
}

// Removes the listed names in their order, relative to the current folder and not to the list's
// own. The list is read whole before the first removal; a name that fails is reported and the rest
// still follow.
void RemoveListedFiles(std::string const& listFile)
{
    File file(std::fopen(listFile.c_str(), "rb"));
    if (!file) {
        DebugPrint("Failed to open \"%s\".", listFile.c_str());
        return;
    }
    if (std::fseek(file.get(), 0, SEEK_END) != 0) {
        DebugPrint("fseek (SEEK_END) failed for \"%s\".", listFile.c_str());
        return;
    }
    auto const size = std::ftell(file.get());
    if (size <= 0)
        return;
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
        DebugPrint("fseek (SEEK_SET) failed for \"%s\".", listFile.c_str());
        return;
    }
    // Tested before the buffer is made, so the file's size cannot ask for more than 64 MiB of
    // memory.
    if (static_cast<size_t>(size) > kMaxListFile) {
        DebugPrint("Unable to allocate %d bytes.", static_cast<int>(size > INT_MAX ? INT_MAX : size));
        return;
    }
    std::string text(static_cast<size_t>(size), '\0');
    if (std::fread(text.data(), 1, text.size(), file.get()) != text.size()) {
        DebugPrint("fread failed for \"%s\".", listFile.c_str());
        return;
    }
    for (auto const& name : ListedNames(text))
        if (!RemoveInside(name))
            DebugPrint("remove failed for \"%s\".", name.c_str());
}

int RunStagehand(int argc, char const* const* argv, std::FILE* out)
{
    std::string const command = argc > 1 && argv[1] ? argv[1] : "";
    if (command == "extcamp" && Present(argc, argv, 4)) {
        ExtractCampaign(argv[2], argv[3]);
        return 0;
    }
    if (command == "createcamp" && Present(argc, argv, 4))
        return CreateCampaignPlaceholder(argv[2], argv[3]);
    if (command == "appdata" && Present(argc, argv, 3)) {
        // An argument other than "user" keeps this folder.
        std::string folder = kAllUsersData;
        if (std::strcmp(argv[2], "user") == 0) {
            // As root, root's own: the kept environment of a user who invoked
            // root must not choose where root's installation keeps its data.
            bool const root = geteuid() == 0;
            // A relative or empty value counts as unset. As root, the value must pass
            // platform::OnlyRootLeadsTo as well.
            auto named = [root](char const* variable) -> char const* {
                char const* value = std::getenv(variable);
                return value && value[0] == '/' && (!root || platform::OnlyRootLeadsTo(value)) ? value : nullptr;
            };
            char const* const namedHome = named("HOME");
            std::string const home = namedHome ? std::string(namedHome)
                : root                         ? platform::AccountHomeFolder()
                                               : std::string();
            // XDG_DATA_HOME wins over the home folder. With neither known nothing is written and
            // the exit code is still 0, so a script must take empty output as no answer.
            if (char const* data = named("XDG_DATA_HOME"))
                folder = data;
            else if (!home.empty())
                folder = home + "/.local/share";
            else
                return 0;
        }
        std::string const current = CurrentFolder();
        if (!current.empty()) {
            std::fputs(DataFolderAnswer(folder, kProgramFiles, current).c_str(), out);
            std::fflush(out);
        }
        return 0;
    }
    if (command == "uninstall" && Present(argc, argv, 3)) {
        RemoveListedFiles(argv[2]);
        return 0;
    }
    // An unknown command ends here, and so does a known one with too few or empty arguments.
    DebugPrint("Error! Missing arguments (%d).\r\n", argc);
    for (int i = 1; i < argc; ++i)
        DebugPrint("argv[%d]: %s\r\n", i, argv[i] ? argv[i] : "");
    return 0;
}

} // namespace stagehand
