/*
 * Turns game folders and a seed folder into a download site and an installation that trusts it.
 * Build makes the key, ReadModules loads the files into m_modules, and Pack and Delta write them
 * out while adding lines to texts that Build joins and signs. WriteSeed runs last and stores the
 * public half of the same key in the installation. A step that fails prints its reason through
 * Fail and returns false, which ends the build.
 */
#include "sitebuilder.h"

#include "listsigning.h"

#include "groundwork/checksum/crc32.h"
#include "groundwork/compress/lzss.h"
#include "groundwork/compress/zzip.h"
#include "groundwork/crypto/md5.h"
#include "platform/process/process.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr char kCasinoProgram[] = "casino";

// Returns false in every case, so a caller can print and give up in one expression.
bool Fail(std::string const& text)
{
    std::fprintf(stderr, "demosite: %s\n", text.c_str());
    return false;
}

// A file that can't be opened reads as an empty string, so the casino program is checked for
// existence before it is read.
std::string Read(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the parent folders first and replaces an existing file. The folder error isn't looked at,
// since opening the file then fails and is reported.
bool Write(fs::path const& path, std::string const& bytes)
{
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out) || Fail("cannot write " + path.string());
}

uint32_t Crc(std::string const& bytes)
{
    uint32_t crc = 0;
    xCalcCRC(reinterpret_cast<unsigned char const*>(bytes.data()), static_cast<uint32_t>(bytes.size()), crc, 1);
    return crc;
}

// Text of nothing but white space has no first character to keep and returns early. Stripping \r
// lets a module.txt with CRLF line ends read the same.
std::string Trim(std::string text)
{
    size_t const first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    size_t const last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// "a, b" gives "a" and "b". An empty part between two commas is kept, but a comma at the very end
// adds no part.
std::vector<std::string> SplitCommas(std::string const& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ','))
        parts.push_back(Trim(part));
    return parts;
}

// Low byte first whatever the host's byte order, as BMP wants it: 0x1234 is written as 34 12.
void Put16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A 24-bit BMP: the colour shaded from top to bottom inside a light frame, so
// each game's picture is told apart at a glance.
std::string Bitmap(int width, int height, int red, int green, int blue)
{
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16,
    // while a width of 4 stays at 12.
    uint32_t const row = static_cast<uint32_t>((width * 3 + 3) & ~3);
    uint32_t const pixels = row * static_cast<uint32_t>(height);
    std::string out = "BM";
    // The pixels start at byte 54, after the 14-byte file header and the 40-byte info header that
    // Put32(out, 40) opens.
    Put32(out, 54 + pixels);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    // A positive height tells readers that the bottom row comes first, which the shading below
    // relies on.
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, pixels);
    // Pixels per metre in both directions, about 72 per inch.
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = 0; y < height; ++y) {
        std::string line;
        for (int x = 0; x < width; ++x) {
            bool const frame = x < 4 || y < 4 || x >= width - 4 || y >= height - 4;
            // Rows run bottom-up: lighter at the top.
            int const shade = 60 + 40 * y / std::max(1, height);
            // With a height of 100, shade runs from 60 in the bottom row to 99 in the top one. A
            // channel of 200 thus goes from 150 to 247, and one of 240 would reach 297 at the top,
            // so it is capped at 255.
            auto const channel
                = [&](int value) { return static_cast<char>(frame ? 235 : std::min(255, value * shade / 80)); };
            // BMP stores a pixel as blue, green, red.
            line += channel(blue);
            line += channel(green);
            line += channel(red);
        }
        // Fills the row up to its padded size; without it the rows after it would shift.
        line.resize(row, '\0');
        out += line;
    }
    return out;
}

// A few countries of the registration choice: name, 0x01, ISO code, 0x01,
// flag byte (1 hides it from the installer), end byte. The names are English
// only: the list holds one name per country and the installer asks for it
// without a language, so its German pages show these names as well.
std::string CountryList()
{
    struct Country {
        char const* name;
        char const* iso;
        bool hidden;
    };
    Country const countries[] = {
        { "Austria", "AT", false },
        { "Canada", "CA", false },
        { "Denmark", "DK", false },
        { "Finland", "FI", false },
        { "Germany", "DE", false },
        { "Ireland", "IE", false },
        { "Malta", "MT", false },
        { "Norway", "NO", false },
        { "Sweden", "SE", false },
        { "United Kingdom", "GB", false },
        { "United States", "US", true },
    };
    std::string out;
    for (auto const& country : countries) {
        out += country.name;
        out += '\x01';
        out += country.iso;
        out += '\x01';
        out += country.hidden ? '\x01' : '\x00';
        // Added as a character, because a string literal holding just a zero byte would append
        // nothing.
        out += '\x00';
    }
    return out;
}

} // namespace

SiteBuilder::SiteBuilder(Settings settings)
    : m_settings(std::move(settings))
{
}

// Everything the list says about a file is worked out from the bytes read or written in this run,
// so list, packed files and installation belong together. A failure leaves what was written so far
// in place.
bool SiteBuilder::Build()
{
    ListSigning signing;
    if (!signing.Valid())
        return Fail("cannot make an Ed25519 key");
    fs::path const out = m_settings.out;
    std::error_code error;
    // Both trees start empty, so files of a game that has since been removed don't linger. The
    // keys folder stays and its key is overwritten.
    fs::remove_all(out / "site", error);
    fs::remove_all(out / "install", error);
    fs::create_directories(out / "keys", error);
    // The folder is narrowed to its owner before the key goes in, because Write creates the file
    // with default permissions and its own mode is set only afterwards.
    fs::permissions(out / "keys", fs::perms::owner_all, error);
    if (!Write(out / "keys/private.pem", signing.PrivatePem()))
        return false;
    fs::permissions(out / "keys/private.pem", fs::perms::owner_read | fs::perms::owner_write, error);
    // The bulk module is added after the games are read, so it comes last in the list.
    if (!ReadModules() || (m_settings.bulkMegabytes && !AddBulkModule()))
        return false;

    // Three texts grow side by side, since packing one file yields both a module line and digest
    // lines. They are joined after the loop, with the download address between the modules and the
    // deltas.
    std::string list;
    std::string digests = "{ = Digests\n";
    std::string delta = "{ = Delta\n";
    for (auto const& module : m_modules) {
        list += "{ = module, " + module.name + "\n Description = \"" + module.description
            + "\"\n Classname = " + module.name + "\n Mode = Normal\n MustDownload = FALSE\n";
        for (auto const& file : module.files)
            if (!Pack(module, file, list, digests))
                return false;
        list += "}\n";
        for (auto const& name : module.deltas) {
            // The name must match the file's path below the game folder exactly, with forward
            // slashes, as in "xrs/game_dice.xrs".
            auto const file = std::find_if(
                module.files.begin(), module.files.end(), [&name](File const& f) { return f.name == name; });
            if (file == module.files.end())
                return Fail("delta of an unknown file " + name);
            if (!Delta(*file, delta, digests))
                return false;
        }
    }
    // The address is the loopback one, so the site serves clients on this machine.
    list += "{ = FileFtps\n ftp = http://127.0.0.1:" + std::to_string(m_settings.port)
        + ", \"\", \"\", /, 5000, 15000\n}\n";
    list += delta + "}\n" + digests + "}\n";
    // Signing comes after the last change to the text, as a byte altered later would break the
    // signature. Since the digests are inside the signed text, the signature vouches for the files
    // as well.
    std::string const signedList = signing.Sign(list);
    if (signedList.empty())
        return Fail("cannot sign the server list");
    return Write(out / "site/srvmap.lst", signedList) && Write(out / "site/countries.lst", CountryList())
        && WriteSeed(signing.PublicPem());
}

// Fills m_modules in a fixed order: Main, Installer, then the games by name. The code in between
// relies on it, taking front() as Main and back() as Installer, so nothing else may be appended
// before the language files are in.
bool SiteBuilder::ReadModules()
{
    fs::path const games = fs::path(m_settings.source) / "games";
    std::error_code error;
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(games, error))
        if (entry.is_directory())
            names.push_back(entry.path().filename().string());
    // A folder that can't be opened makes the loop run zero times and leaves its reason in error.
    if (error || names.empty())
        return Fail("no games under " + games.string());
    // Directory order is unspecified; sorting gives the same list order on each run.
    std::sort(names.begin(), names.end());
    // The installation's own modules come with the seed. The installer's
    // language files are listed under it all the same: the client takes a
    // language's copy of a file only when the server list names it.
    for (char const* base : { "Main", "Installer" }) {
        Module module;
        module.name = base;
        module.description = base;
        m_modules.push_back(module);
    }
    // The casino program comes with every package's download (the package
    // file names Main among the mandatory modules), as an operator delivers
    // it: the installer deletes it when the player leaves after the package
    // choice, and the next installer run brings it back.
    fs::path const casino = fs::path(m_settings.programs) / kCasinoProgram;
    if (!fs::exists(casino))
        return Fail("not built: " + casino.string());
    // Main keeps the default packing rpk, so its program is offered as a plain copy named
    // casino.rpk.
    m_modules.front().files.push_back({ kCasinoProgram, Read(casino) });
    fs::path const languages = fs::path(m_settings.seed) / "language";
    for (auto const& entry : fs::recursive_directory_iterator(languages, error))
        if (entry.is_regular_file())
            m_modules.back().files.push_back(
                { fs::relative(entry.path(), m_settings.seed).generic_string(), Read(entry.path()) });
    // A seed without a language folder is accepted: Installer then stays in the list with no
    // files.
    error.clear();
    std::sort(m_modules.back().files.begin(), m_modules.back().files.end(),
        [](File const& a, File const& b) { return a.name < b.name; });
    for (auto const& name : names)
        if (!ReadModule((games / name).string(), name))
            return false;
    return true;
}

// Reads module.txt first and then the other files of the folder. The module joins m_modules at the
// very end, so a game with a bad line adds nothing.
bool SiteBuilder::ReadModule(std::string const& folder, std::string const& name)
{
    Module module;
    module.name = name;
    module.description = name;
    std::ifstream spec(fs::path(folder) / "module.txt");
    if (!spec)
        return Fail("no module.txt in " + folder);
    std::string line;
    while (std::getline(spec, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        // The first equals sign splits the line, so a value may contain further ones.
        size_t const equals = line.find('=');
        if (equals == std::string::npos)
            return Fail("bad line in " + folder + "/module.txt: " + line);
        std::string const key = Trim(line.substr(0, equals));
        std::string const value = Trim(line.substr(equals + 1));
        if (key == "packing")
            module.packing = value;
        else if (key == "description")
            module.description = value;
        else if (key == "delta")
            module.deltas.push_back(value);
        else if (key == "bitmap") {
            // "dice.bmp, 64, 48, 200, 30, 30" gives six parts: the name, then width, height, red,
            // green and blue as numbers[0] to numbers[4].
            auto const parts = SplitCommas(value);
            if (parts.size() != 6)
                return Fail("bitmap needs a name, a size and a colour: " + line);
            int numbers[5];
            for (int i = 0; i < 5; ++i)
                numbers[i] = std::atoi(parts[static_cast<size_t>(i + 1)].c_str());
            module.files.push_back({ parts[0], Bitmap(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]) });
        } else
            return Fail("unknown key in " + folder + "/module.txt: " + key);
    }
    // Checked after the loop, so that a module.txt without a packing line passes with the default
    // rpk. Pack depends on this check, because it treats anything other than kpk and zpk as a
    // plain copy.
    if (module.packing != "kpk" && module.packing != "zpk" && module.packing != "rpk")
        return Fail("packing must be kpk, zpk or rpk in " + folder);
    std::error_code error;
    for (auto const& entry : fs::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file() || entry.path().filename() == "module.txt")
            continue;
        module.files.push_back({ fs::relative(entry.path(), folder).generic_string(), Read(entry.path()) });
    }
    // Also puts a generated bitmap in its place among the files read from disk.
    std::sort(module.files.begin(), module.files.end(), [](File const& a, File const& b) { return a.name < b.name; });
    m_modules.push_back(std::move(module));
    return true;
}

// Makes one file of exactly 1 MiB for each megabyte asked for, held in memory until it is packed.
// The generator starts from a fixed state, so two runs give the same bytes and digests.
bool SiteBuilder::AddBulkModule()
{
    // Table data as a game ships it: mostly repetitive, with some noise, so the
    // packers have real work.
    Module module;
    module.name = "Bulk";
    module.description = "Bulk package";
    module.packing = "kpk";
    uint32_t state = 12345;
    for (uint32_t part = 0; part < m_settings.bulkMegabytes; ++part) {
        std::string content;
        content.reserve(1u << 20);
        while (content.size() < (1u << 20)) {
            // Unsigned arithmetic wraps at 32 bits by design. The first step gives 3554416254, so
            // the first row is "row 254: " followed by 14 times the letter w.
            state = state * 1103515245u + 12345u;
            content += "row " + std::to_string(state % 1000) + ": ";
            content.append(8 + state % 24, static_cast<char>('a' + (state >> 8) % 26));
            content += '\n';
        }
        // The last row usually runs past the limit and is cut off here.
        content.resize(1u << 20);
        char name[32];
        std::snprintf(name, sizeof(name), "bulk/part%03u.dat", part);
        module.files.push_back({ name, std::move(content) });
    }
    m_modules.push_back(std::move(module));
    return true;
}

// Writes the packed form of one file under site/files and adds its line to the module list and two
// lines to the digests. The packers work from file to file, so the content goes through a
// temporary file first.
bool SiteBuilder::Pack(Module const& module, File const& file, std::string& listText, std::string& digests)
{
    fs::path const files = fs::path(m_settings.out) / "site/files";
    std::string const packedName = file.name + "." + module.packing;
    fs::path const plain = fs::path(m_settings.out) / "site/plain.tmp";
    fs::path const packed = files / packedName;
    if (!Write(plain, file.content))
        return false;
    std::error_code error;
    fs::create_directories(packed.parent_path(), error);
    bool ok = true;
    // CompressFile reports success as 1, unlike the bool of the other two ways. An rpk file isn't
    // compressed at all: it has the same bytes as the original under another name.
    if (module.packing == "kpk")
        ok = CZZip().CompressFile(plain.c_str(), packed.c_str()) == 1;
    else if (module.packing == "zpk")
        ok = std::make_unique<LZSS>()->Compress(plain.string(), packed.string());
    else
        ok = fs::copy_file(plain, packed, fs::copy_options::overwrite_existing, error);
    // Removed before the result is looked at, so a failed packing doesn't leave it behind.
    fs::remove(plain, error);
    if (!ok)
        return Fail("cannot pack " + file.name);
    // Read back from disk, so that checksum, size and digest describe the bytes that will be
    // served.
    std::string const packedBytes = Read(packed);
    // The line names the plain file with its CRC and size, then the packed file with its own.
    listText += " File = TRUE, " + file.name + ", TRUE, " + std::to_string(Crc(file.content)) + ", TRUE, "
        + std::to_string(file.content.size()) + ", TRUE, " + packedName + ", TRUE, " + std::to_string(Crc(packedBytes))
        + ", TRUE, " + std::to_string(packedBytes.size()) + "\n";
    // The plain file and the packed one each get a digest, so both the download and the unpacked
    // result can be checked.
    digests += " SHA256 = " + file.name + ", " + ListSigning::Sha256Hex(file.content) + "\n";
    digests += " SHA256 = " + packedName + ", " + ListSigning::Sha256Hex(packedBytes) + "\n";
    return true;
}

// Makes up an older version of the file, lets bsdiff work out the patch from it to the current
// content, and records which old version the patch fits.
bool SiteBuilder::Delta(File const& file, std::string& deltaText, std::string& digests)
{
    // The previous version: the file without its last line.
    std::string old = file.content;
    // The search starts before the final newline, so that it finds the end of the line above. For
    // "a\nb\n" it starts at index 2, finds index 1 and keeps "a\n". A file with a single line has
    // no such newline, and the old version is then just the marker line.
    size_t const cut = old.find_last_of('\n', old.size() > 1 ? old.size() - 2 : 0);
    old.resize(cut == std::string::npos ? 0 : cut + 1);
    old += "# previous version\n";
    fs::path const work = fs::path(m_settings.out) / "site";
    // The folder part is dropped: "xrs/game_dice.xrs" gets "patches/game_dice.xrs.bsd".
    std::string const patchName = "patches/" + fs::path(file.name).filename().string() + ".bsd";
    if (!Write(work / "old.tmp", old) || !Write(work / "new.tmp", file.content))
        return false;
    std::error_code error;
    // bsdiff doesn't create the folder of its output file.
    fs::create_directories(work / "files/patches", error);
    uint32_t pid = 0;
    int32_t code = -1;
    // The patch counts as made only if the program started, ended within the wait and returned 0.
    bool const made
        = platform::StartProcess("/usr/bin/bsdiff",
              { (work / "old.tmp").string(), (work / "new.tmp").string(), (work / "files" / patchName).string() }, pid)
        && platform::WaitProcess(pid, 60000, code) && code == 0;
    fs::remove(work / "old.tmp", error);
    fs::remove(work / "new.tmp", error);
    if (!made)
        return Fail("bsdiff (package bsdiff) failed for " + file.name);
    std::string const patch = Read(work / "files" / patchName);
    // 32 hex digits and the closing zero.
    char md5[33];
    CMD5().DigestBase16(md5, reinterpret_cast<uint8_t const*>(old.data()), static_cast<uint32_t>(old.size()));
    // CRC and MD5 of the old content tell which version the patch applies to; the last three
    // values describe the patch file itself.
    deltaText += " Patch = 1, " + file.name + ", " + std::to_string(Crc(old)) + ", " + md5 + ", " + patchName + ", "
        + std::to_string(Crc(patch)) + ", " + std::to_string(patch.size()) + "\n";
    digests += " SHA256 = " + patchName + ", " + ListSigning::Sha256Hex(patch) + "\n";
    return true;
}

// Copies the seed first, because the later steps change or replace files in that copy. The seed
// folder itself is not written to.
bool SiteBuilder::WriteSeed(std::string const& publicPem)
{
    fs::path const install = fs::path(m_settings.out) / "install";
    std::error_code error;
    fs::create_directories(install, error);
    // The seed's scripts make data; they are not part of the installation.
    for (auto const& entry : fs::recursive_directory_iterator(m_settings.seed, error)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".sh")
            continue;
        fs::path const target = install / fs::relative(entry.path(), m_settings.seed);
        fs::create_directories(target.parent_path(), error);
        fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, error);
        if (error)
            return Fail("cannot copy the seed's " + entry.path().string() + ": " + error.message());
    }
    if (m_settings.bulkMegabytes) {
        // The bulk module goes into the first package, the one a run installs.
        fs::path const packages = install / "xrs/config_installer_gamepackages.xrs";
        std::string text = Read(packages);
        size_t const first = text.find("{ = GamePackage,");
        // A missing package carries npos over into line, so one check covers both a missing block
        // and a block without a line end. The insertion lands directly below the block's opening
        // line.
        size_t const line = first == std::string::npos ? first : text.find('\n', first);
        if (line == std::string::npos)
            return Fail("the seed's package file has no package for the bulk module");
        text.insert(line + 1, "        Module = Bulk\n");
        // The downloader installs only modules of the catalogue.
        fs::path const status = install / "modstatus.lst";
        fs::path const games = install / "games.xrs";
        // The arguments are built before Write runs, so Read still sees the old file before it is
        // truncated.
        if (!Write(packages, text) || !Write(status, Read(status) + "modstatus = Bulk, 0\n")
            || !Write(games,
                Read(games)
                    + "{ = Game\n    name = Bulk\n    id = 199\n    module = bulk\n    Description = \"Bulk package\"\n"
                      "    Showname = GAME_BULK\n    gametype = TABLEGAME\n    tabletype = 9\n    seats = 1\n}\n"))
            return false;
        fs::path const order = install / "xrs/config_game_order.xrs";
        std::string orderText = Read(order);
        // Adds Bulk after each Poker entry. Moving past the match before inserting keeps the
        // search from finding the same entry forever. A file without such an entry is written back
        // unchanged.
        for (size_t at = 0; (at = orderText.find("    Game = Poker\n", at)) != std::string::npos;) {
            at += std::strlen("    Game = Poker\n");
            orderText.insert(at, "    Game = Bulk\n");
        }
        if (!Write(order, orderText))
            return false;
    }
    std::string const port = std::to_string(m_settings.port);
    // Written after the seed's copy, so these replace files of the same name that the seed may
    // hold. The key must be the public half of the one that signed the list, or the client would
    // reject it.
    if (!Write(install / "update-keys.pem", publicPem)
        || !Write(install / "xrs/config_filemap.xrs",
            "{ = Servers\n Server = demo, 127.0.0.1, " + port + ", 0, 0, 127.0.0.1, 0, 0\n}\n"))
        return false;
    for (char const* program :
        { "setupdesk", "patchrunner", kCasinoProgram, "libraiseguard.so", "libbridgecalls.so" }) {
        fs::path from = fs::path(m_settings.programs) / program;
        // Shared libraries are built beside the programs, in lib/.
        if (!fs::exists(from))
            from = fs::path(m_settings.programs) / ".." / "lib" / program;
        if (!fs::exists(from))
            return Fail(std::string("not built: ") + program + " (in " + m_settings.programs + ")");
        fs::copy_file(from, install / program, fs::copy_options::overwrite_existing, error);
        if (error)
            return Fail(std::string("cannot copy ") + program + ": " + error.message());
    }
    // The programs look for the build's libraries one folder over from their own, as installed.
    fs::path const libraries = fs::canonical(fs::path(m_settings.programs) / ".." / "lib", error);
    if (error)
        return Fail("not built: the libraries (in " + m_settings.programs + "/../lib)");
    fs::path const link = fs::path(m_settings.out) / "lib";
    // Build doesn't clear this link, and creating it over an existing one would fail. Removing it
    // leaves the libraries it points to alone.
    fs::remove(link, error);
    error.clear();
    fs::create_directory_symlink(libraries, link, error);
    if (error)
        return Fail("cannot link " + link.string() + " to " + libraries.string() + ": " + error.message());
    return true;
}
