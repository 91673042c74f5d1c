/*
 * Loads small resource documents written into a temporary folder through CResData and checks three
 * things: the result of the load, the log lines it leaves and what the getters answer afterwards.
 * One large table covers the kinds of chunk a document can hold. Separate tests cover window
 * defaults, archives, string lists and repeated loads, and the helpers for include identity,
 * colour text, names, ids, numbers and file reading. String lists, colours and fonts live in
 * shared managers that outlast a document, so the tests clear them to keep one case from answering
 * for the next. Getters that take a field number read the current item, so a check has to move to
 * that item first.
 */
#include "groundwork/archive/archive.h"
#include "groundwork/file/scramble.h"
#include "groundwork/fontsystem/textcolormanager.h"
#include "groundwork/fontsystem/truetypefontcache.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/kcbl/kcblnumber.h"
#include "groundwork/lang/languagehandler.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/compositebitmapclip.h"
#include "groundwork/render/templatemanager.h"
#include "groundwork/resource/colortext.h"
#include "groundwork/resource/firstwinsindex.h"
#include "groundwork/resource/includeexpander.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/resource/resourcefile.h"
#include "groundwork/resource/resourcenameset.h"
#include "groundwork/resource/resourcetext.h"
#include "groundwork/strings/stringlistmanager.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "groundwork/vfs/virtualfilemanager.h"
#include "platform/file/fonts.h"
#include "testpng.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ResourceStrings::StringListManager;

struct FileSpec {
    // Relative to the install folder; a folder part such as "sub/b.xrs" is allowed.
    std::string name;
    std::string text;
    // When set, the text is written plainly first and the file on disk is then passed through
    // xCryptFile.
    bool scrambled { false };
};

// One row of the load table: the files to write, the load's expected result and log, and what to
// look at afterwards.
struct LoadCase {
    char const* title;
    // Must hold at least one file, because the loop takes the name to load from front().
    std::vector<FileSpec> files; // the first is loaded
    int32_t result;
    // With null, a load that succeeds must log nothing at warning level or above, and a load that
    // fails must log exactly one such line, the loader's own.
    char const* logged; // a fragment of some line; null: nothing at error level
    // May be null. When set it runs after a failed load too, which lets a row look at what the
    // failure left behind.
    std::function<void(CResData&)> check;
};

// The top-level chunks left in the document, in order.
std::vector<std::string> Chunks(CResData& resources)
{
    std::vector<std::string> names;
    // Goes back to the top level first, so the answer does not depend on where the caller stood.
    // The caller's own position is lost, and a check that goes on reading items has to enter its
    // chunk again.
    resources.MainChunk();
    resources.FirstItem();
    // ItemExists is asked before the first step, so an empty document gives an empty list instead
    // of a read of an item that is not there.
    for (bool more = resources.ItemExists() != 0; more; more = resources.NextItem(0) != 0)
        if (resources.ItemType() == 2)
            names.emplace_back(resources.GetString(0));
    return names;
}

int32_t Value(CResData& resources, int32_t id) { return resources.GetResValue(id); }

std::string Repeat(std::string const& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A chain of files n0.xrs -> n1.xrs -> ... -> n<depth>.xrs, the last one
// holding a value.
// Built by appending: g++ 12 at -O3 sees a false overlap in "literal" + temporary.
std::string ChainName(int i)
{
    std::string name("n");
    name += std::to_string(i);
    name += ".xrs";
    return name;
}

std::vector<FileSpec> Chain(int depth)
{
    // Gives depth + 1 files for depth nested includes: Chain(32) is n0.xrs to n32.xrs. The depth
    // must be at least 1, since n0.xrs names n1.xrs whatever the depth is.
    std::vector<FileSpec> files;
    // Only the first file opens and closes the Values chunk; the last file's item lands inside it
    // through the nested includes.
    files.push_back({ "n0.xrs", "{ = Values\n#include[n1.xrs]\n}\n" });
    // The files in between hold nothing but the next directive. For depth 3 these are n1.xrs,
    // which includes n2.xrs, and n2.xrs, which includes n3.xrs.
    for (int i = 1; i < depth; ++i) {
        std::string include("#include[");
        include += ChainName(i + 1);
        include += "]\n";
        files.push_back({ ChainName(i), include });
    }
    files.push_back({ ChainName(depth), "Deep = 7, 70\n" });
    return files;
}

// The red byte of a clip's pixel.
int Red(BitmapClip const* clip, int x, int y)
{
    Rgba pixel;
    // A null clip or a pixel that cannot be read gives -1, which no red byte can equal, so the
    // comparison in the caller fails instead of the test crashing.
    return clip && clip->GetPixel(x, y, pixel) ? pixel.r : -1;
}

// Enters "Data" and stands on its item of that keyword.
bool AtDataItem(CResData& r, char const* keyword)
{
    // An earlier call may have left the cursor inside "Data", where the chunk could not be entered
    // again from the top; hence the return to the main chunk each time.
    r.MainChunk();
    if (!r.EnterDataChunk())
        return false;
    r.FirstItem();
    return r.FindItem(keyword) != 0;
}

TemplateManager::Template Template(char const* name)
{
    TemplateManager::Template templ;
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void. If the name is unknown, the failure is recorded and the caller gets whatever the
    // template holds.
    EXPECT_TRUE(TemplateManager::Instance().GetTemplate(name, templ)) << name;
    return templ;
}

// The folder and the shared string lists that the load tests start from. Files go below "install",
// which is also the folder that the names in a document are resolved against.
class ResourceLoad : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        // String lists are shared by the whole process; strings left by another test would change
        // what GetResString answers here.
        StringListManager::GetSharedInstance().Clear();
    }
    void TearDown() override
    {
        StringListManager::GetSharedInstance().Clear();
        TempFolder::TearDown();
    }

    void Write(FileSpec const& file)
    {
        Put(At("install/" + file.name), file.text);
        // Done on the finished file, because xCryptFile works on a path and not on a text. The
        // assertion leaves only this helper, so after a failure the calling test still runs on.
        if (file.scrambled) {
            ASSERT_EQ(xCryptFile(At("install/" + file.name).c_str()), 1);
        }
    }

    // An archive of stored entries at the relative name `archive`.
    void MakeArchive(std::string const& archive, std::string const& entry, std::string const& bytes)
    {
        // The source lies in "src", outside the install folder, so the entry cannot be found there
        // as a loose file and a hit has to come from the archive.
        Put(At("src/" + entry), bytes);
        // The archive's name may carry folders of its own, such as language/_de/data, and these
        // must exist before the archive is created.
        std::filesystem::create_directories(std::filesystem::path(At("install/" + archive)).parent_path());
        CArchive writer;
        ASSERT_EQ(writer.OpenNew(At("install/" + archive).c_str()), 1);
        ASSERT_EQ(writer.AddFile(At("src/" + entry).c_str(), entry.c_str(), 0, 0), 1);
    }
};

} // namespace

// Runs every row of the table the same way: empty the folder, write the row's files, load the
// first, compare result and log, run the row's check, then clear the shared managers. A new row
// needs only its files and expectations.
TEST_F(ResourceLoad, EveryFixtureLoadsAsExpected)
{
    // The shell's exit status is not 0 when convert is not found. Either gap skips the whole
    // table, including the rows that use neither a picture nor a font.
    if (std::system("command -v convert >/dev/null 2>&1") != 0 || platform::FindSystemFont("DejaVuSans.ttf").empty())
        GTEST_SKIP() << "ImageMagick's convert or DejaVuSans.ttf is not installed (scripts/packages.d/images.txt)";
    // x and y in red and green, so that a clip's pixel tells where it was cut.
    std::string const picture = Png(100, 50, [](int x, int y) { return Rgba(uint8_t(x), uint8_t(y), 0, 255); });
    // Frames of 10 x 8, four a row, each frame's number times 20 in red.
    std::string const sheet
        = Png(40, 24, [](int x, int y) { return Rgba(uint8_t((y / 8 * 4 + x / 10) * 20), 0, 0, 255); });
    // One flat colour is enough for the template parts, as those rows compare names, positions and
    // sizes and no pixels.
    std::string const part = Png(8, 8, [](int, int) { return Rgba(0, 0, 255, 255); });
    // An empty text means that a picture could not be made. Stopping here keeps that from showing
    // up as a string of unrelated load failures.
    ASSERT_FALSE(picture.empty() || sheet.empty() || part.empty());
    // 256 letters and the four of ".png". The file is never written, as the length alone has to
    // stop the load.
    std::string const longFile = std::string(256, 'f') + ".png"; // 260 characters
    // Comment lines that add up to about 1 MiB. Including the file 65 times from one parent is no
    // cycle and not deep, so only the limit on the expanded text can refuse it.
    std::string const big = Repeat("; ballast line of a large included file .........................\n", 16384);
    // In the texts below an item is a keyword, "=" and fields separated by commas. Defines give a
    // name its id, values an id and a number (A = 1, 10 makes GetResValue(1) return 10), strings
    // an id, a text and an optional second text.
    std::vector<LoadCase> const cases = {
        { "includes in any case, with double, single or no quotes",
            { { "main.xrs", "{ = Values\n#include[\"a.xrs\"]\n#Include['b.xrs']\n#INCLUDE[c.xrs]\n}\n" },
                { "a.xrs", "A = 1, 10\n" }, { "b.xrs", "B = 2, 20\n" }, { "c.xrs", "C = 3, 30\n" } },
            1, nullptr,
            [](CResData& r) {
                // All three directives stand inside the braces of Values, so these answers also
                // show that an included text is put in place of its directive and joins the chunk
                // that is open there.
                EXPECT_EQ(Value(r, 1), 10);
                EXPECT_EQ(Value(r, 2), 20);
                EXPECT_EQ(Value(r, 3), 30);
            } },
        { "a file that includes itself", { { "main.xrs", "A = 1\n#include[main.xrs]\n" } }, 0,
            "Cyclic includes not allowed", nullptr },
        { "an indirect cycle spelt with ./",
            { { "a.xrs", "#include[b.xrs]\n" }, { "b.xrs", "#include[\"./a.xrs\"]\n" } }, 0,
            "Cyclic includes not allowed", nullptr },
        { "an indirect cycle spelt in upper case",
            { { "a.xrs", "#include[sub\\b.xrs]\n" }, { "sub/b.xrs", "#include[A.XRS]\n" } }, 0,
            "Cyclic includes not allowed", nullptr },
        { "one file included twice from one parent",
            { { "main.xrs", "{ = Data\n#include[item.xrs]\n#include[item.xrs]\n}\n" }, { "item.xrs", "Item = x\n" } },
            1, nullptr,
            [](CResData& r) {
                // The same file twice side by side is no cycle: the first inclusion has ended when
                // the second begins. Both copies of the item must be there.
                ASSERT_TRUE(r.EnterDataChunk());
                int items = 0;
                // Counts the items and leaves out comments, which the document keeps as items too.
                for (bool more = r.ItemExists() != 0; more; more = r.NextItem(0) != 0)
                    items += r.IsComment() ? 0 : 1;
                EXPECT_EQ(items, 2);
            } },
        { "an unclosed directive", { { "main.xrs", "#include[\"a.xrs\"\nA = 1\n" } }, 0, "Malformed include directive",
            nullptr },
        { "a directive inside an included file, named from the working folder",
            { { "main.xrs", "{ = Values\n#include[sub/a.xrs]\n}\n" },
                { "sub/a.xrs", "A = 1, 10\n#include[sub/b.xrs]\n" }, { "sub/b.xrs", "B = 2, 20\n" } },
            1, nullptr, [](CResData& r) { EXPECT_EQ(Value(r, 2), 20); } },
        { "a missing included file", { { "main.xrs", "#include[gone.xrs]\n" } }, 0,
            "CKCBL::ProcessIncludeDirectives: Unable to read file gone.xrs", nullptr },
        { "byte order marks on the file and an included file",
            { { "main.xrs", "\xEF\xBB\xBF{ = Values\n#include[a.xrs]\n}\n" },
                { "a.xrs",
                    "\xEF\xBB\xBF"
                    "A = 1, 10\n" } },
            1, nullptr, [](CResData& r) { EXPECT_EQ(Value(r, 1), 10); } },
        { "scrambled file and scrambled include",
            { { "main.xrs", "{ = Values\n#include[a.xrs]\nM = 2, 20\n}\n", true }, { "a.xrs", "A = 1, 10\n", true } },
            1, nullptr,
            [](CResData& r) {
                // Value 1 comes from the include and value 2 from the main file, so each of the
                // two has to be unscrambled by itself.
                EXPECT_EQ(Value(r, 1), 10);
                EXPECT_EQ(Value(r, 2), 20);
            } },
        { "32 levels of includes", Chain(32), 1, nullptr, [](CResData& r) { EXPECT_EQ(Value(r, 7), 70); } },
        { "33 levels of includes", Chain(33), 0, "Failed to process include directives for file n33.xrs", nullptr },
        { "more than 64 MiB of expanded text",
            { { "main.xrs", Repeat("#include[big.xrs]\n", 65) }, { "big.xrs", big } }, 0,
            "Failed to process include directives", nullptr },
        { "a missing file", { { "other.xrs", "" } }, 0, "CResData::Load - Could not find \"missing.xrs\".", nullptr },
        { "defines: the predefined names come first and the first definition wins",
            { { "main.xrs", "{ = Defines\nIDS_HELLO = 5\nIDS_AGAIN = 5\nIDS_HELLO = 6\nXCNTRL_CLOSE = 7\n}\n" } }, 1,
            nullptr,
            [](CResData& r) {
                // Starts at a number that no definition here uses, so the comparison below cannot
                // pass unless GetResId wrote the id.
                int32_t id = -1;
                EXPECT_EQ(r.GetResName(0), "IDS_NONE");
                // The file tries XCNTRL_CLOSE = 7, but the predefined 1002 was there first and
                // stays, in both directions of the lookup.
                EXPECT_EQ(r.GetResName(1002), "XCNTRL_CLOSE");
                EXPECT_EQ(r.GetResId("XCNTRL_CLOSE", &id), 1);
                EXPECT_EQ(id, 1002);
                EXPECT_EQ(r.GetResId("IDS_HELLO", &id), 1);
                // The later IDS_HELLO = 6 is ignored without failing the load.
                EXPECT_EQ(id, 5);
                // IDS_HELLO and IDS_AGAIN share id 5; looking up the name by id gives the one
                // defined first.
                EXPECT_EQ(r.GetResName(5), "IDS_HELLO");
                EXPECT_EQ(r.GetResId("ids_hello", &id), 0); // names are exact
                EXPECT_EQ(r.GetResId(nullptr, &id), 0);
                // An id without a name answers with an empty text, not with a failure.
                EXPECT_EQ(r.GetResName(99), "");
            } },
        { "a define name of 32 characters",
            { { "main.xrs", "{ = Defines\nIDS_0123456789012345678901234567 = 1\n}\n" } }, 0,
            "Define name to big : \"IDS_0123456789012345678901234567\"", nullptr },
        { "a define id that is not a number", { { "main.xrs", "{ = Defines\nIDS_X = abc\n}\n" } }, 0,
            "Unable to get define id for \"IDS_X\"", nullptr },
        { "a define id beyond 32 bits", { { "main.xrs", "{ = Defines\nIDS_X = 4294967296\n}\n" } }, 0,
            "Unable to get define id for \"IDS_X\"", nullptr },
        { "values: first wins, 32-bit range",
            { { "main.xrs", "{ = Values\nA = 1, -2147483648\nB = 1, 5\nC = 2, 2147483647\n}\n" } }, 1, nullptr,
            [](CResData& r) {
                // Id 1 appears twice, with INT32_MIN under A and 5 under B. The first one counts,
                // the opposite of strings, where the later text replaces the earlier one. One step
                // beyond either of these limits would not fit; the next row tries 2147483648.
                EXPECT_EQ(Value(r, 1), INT32_MIN);
                EXPECT_EQ(Value(r, 2), INT32_MAX);
            } },
        { "a value beyond 32 bits", { { "main.xrs", "{ = Values\nA = 1, 2147483648\n}\n" } }, 0,
            "Unable to get id/value for \"A\"", nullptr },
        { "a value without its number", { { "main.xrs", "{ = Values\nA = 1\n}\n" } }, 0,
            "Unable to get id/value for \"A\"", nullptr },
        { "strings of string files, replaced by the file's own",
            { { "main.xrs",
                  "{ = StringFiles\nF = s1.xrs\nEmpty =\nG = s2.xrs\n}\n"
                  "{ = Strings\nHELLO = 1, \"Hello main\"\n}\n" },
                { "s1.xrs", "{ = Strings\nHELLO = 1, \"Hello one\"\nBYE = 2, \"Bye\", \"Bye second\"\n}\n" },
                { "s2.xrs", "{ = Strings\nBYE = 3, \"Bye two\"\n}\n", true } },
            1, nullptr,
            [](CResData& r) {
                // The string files are read before the document's own strings, and a later text
                // replaces an earlier one of the same name. The item "Empty =" names no file and
                // is passed over without a warning.
                EXPECT_EQ(r.GetResString("HELLO"), "Hello main");
                EXPECT_EQ(r.GetResString("BYE"), "Bye two");
                EXPECT_EQ(r.GetResString(1), "Hello main");
                // An id leads to a name and the name to its text. BYE has id 2 in s1.xrs and id 3
                // in s2.xrs, so both ids arrive at the one text BYE has now, from s2.xrs.
                EXPECT_EQ(r.GetResString(2), "Bye two");
                EXPECT_EQ(r.GetResString(3), "Bye two");
                EXPECT_EQ(r.GetResString(4), "");
                EXPECT_EQ(r.GetResString(4, "dflt"), "dflt");
                EXPECT_EQ(r.GetResString("MISSING", "dflt"), "dflt");
                EXPECT_EQ(r.GetResString(nullptr), "");
                EXPECT_EQ(r.GetSecondResString(2), ""); // the later BYE has no second text
                EXPECT_EQ(r.GetSecondResString("HELLO", "none"), "none");
            } },
        { "an empty string file", { { "main.xrs", "{ = StringFiles\nF = s.xrs\n}\n" }, { "s.xrs", "" } }, 0,
            "Unable to load stringsfile: \"s.xrs\"", nullptr },
        { "a missing string file", { { "main.xrs", "{ = StringFiles\nF = s.xrs\n}\n" } }, 0,
            "Unable to load stringsfiles", nullptr },
        { "a string without its text", { { "main.xrs", "{ = Strings\nHELLO = 1\n}\n" } }, 0,
            "Unable to get id/string for \"HELLO\"", nullptr },
        { "a string id that is not a number", { { "main.xrs", "{ = Strings\nHELLO = x, \"t\"\n}\n" } }, 0,
            "Unable to get id/string for \"HELLO\"", nullptr },
        { "bitmaps: -1 reaches the edges, a file group keeps x and y, names in any case",
            { { "main.xrs",
                  "{ = Bitmaps\nPic = pic.png, 10, 20, -1, -1\n{ = pic.png\nCell = 5, 6, 7, 8\n}\n}\n"
                  "{ = Data\nFace = CELL\nGone = nobody\n}\n" },
                { "pic.png", picture } },
            1, nullptr,
            [](CResData& r) {
                int32_t a = -1;
                int32_t b = -1;
                BitmapClip const* pic = r.GetBm("PIC", &a, &b);
                ASSERT_NE(pic, nullptr);
                // The picture is 100 by 50 and the cut starts at 10, 20, so a width and height of
                // -1 give 100 - 10 = 90 and 50 - 20 = 30.
                EXPECT_EQ(pic->GetWidth(), 90);
                EXPECT_EQ(pic->GetHeight(), 30);
                // The picture's red equals its x, so 10 at the clip's left edge shows that the cut
                // began at x 10.
                EXPECT_EQ(Red(pic, 0, 0), 10);
                // A bitmap that names its own file reports 0, 0 and not its place in the picture.
                // Only bitmaps inside a file group, like Cell below, report the x and y they were
                // given.
                EXPECT_EQ(a, 0);
                EXPECT_EQ(b, 0);
                BitmapClip const* cell = r.GetBm("cell", &a, &b);
                ASSERT_NE(cell, nullptr);
                EXPECT_EQ(cell->GetRect(), (render::Rectangle<int>(5, 6, 7, 8)));
                EXPECT_EQ(a, 5);
                EXPECT_EQ(b, 6);
                ASSERT_TRUE(AtDataItem(r, "Face"));
                // The item says CELL and the bitmap is named Cell. The lookup ignores case and
                // gives the very same clip as GetBm, not a copy.
                EXPECT_EQ(r.GetBitmap(0), cell);
                // The item has a single field; asking for one past the end gives null.
                EXPECT_EQ(r.GetBitmap(1), nullptr);
                ASSERT_TRUE(AtDataItem(r, "Gone"));
                // A sink of its own, opened just before the lookup, so the line found in it comes
                // from this call and not from the load.
                ox::log::CaptureSink sink;
                EXPECT_EQ(r.GetBitmap(0), nullptr);
                EXPECT_TRUE(sink.Contains("Unable to find the \"nobody\" bitmap in the res file"));
            } },
        { "a single bitmap named twice",
            { { "main.xrs", "{ = Bitmaps\nPic = pic.png, 0, 0, 1, 1\npic = pic.png, 1, 1, 1, 1\n}\n" },
                { "pic.png", picture } },
            0, nullptr, nullptr },
        { "a grouped bitmap named twice",
            { { "main.xrs", "{ = Bitmaps\n{ = pic.png\nCell = 0, 0, 1, 1\ncell = 1, 1, 1, 1\n}\n}\n" },
                { "pic.png", picture } },
            0, "resource.bitmaps: CResData::Copybitmap: Duplicate copy of defname(cell) in file(pic.png).", nullptr },
        { "a single bitmap's file name of 260 characters",
            { { "main.xrs", "{ = Bitmaps\nPic = " + longFile + ", 0, 0, 1, 1\n}\n" } }, 0,
            "Bitmap filename to big : \"ffff", nullptr },
        { "a grouped bitmap's file name of 260 characters",
            { { "main.xrs", "{ = Bitmaps\n{ = " + longFile + "\nCell = 0, 0, 1, 1\n}\n}\n" } }, 0,
            "Bitmap filename to big : \"ffff", nullptr },
        { "a bitmap name of 32 characters",
            { { "main.xrs", "{ = Bitmaps\nB0123456789012345678901234567890 = pic.png, 0, 0, 1, 1\n}\n" } }, 0,
            "Bitmap define name to big : \"B0123456789012345678901234567890\"", nullptr },
        { "a single bitmap without its height", { { "main.xrs", "{ = Bitmaps\nPic = pic.png, 1, 2, 3\n}\n" } }, 0,
            "Failed to read in the x,y,w,h data fields for bitmap \"Pic\"", nullptr },
        { "a file group whose file does not load",
            { { "main.xrs", "{ = Bitmaps\n{ = gone.png\nCell = 0, 0, 1, 1\n}\n}\n" } }, 0, "Couldn't load bitmap",
            nullptr },
        { "a grouped bitmap without its height",
            { { "main.xrs", "{ = Bitmaps\n{ = pic.png\nCell = 0, 0, 1\n}\n}\n" }, { "pic.png", picture } }, 0,
            "Failed to read in the x,y,w,h data fields for bitmap", nullptr },
        { "templates: the first definition wins, a fifth value changes the file onwards, a name shared with a bitmap",
            { { "main.xrs",
                  "{ = Bitmaps\n{ = template, Frame18, a.png\nTopLeft = 0, 0, 4, 4\nTop = 4, 0, 4, 4, b.png\n"
                  "TopRight = 0, 0, 2, 2\n}\nFrame18 = a.png, 0, 0, 2, 2\n}\n" },
                { "second.xrs", "{ = Bitmaps\n{ = template, FRAME18, c.png\nCenter = 0, 0, 1, 1\n}\n}\n" },
                { "a.png", part }, { "b.png", part } },
            1, nullptr,
            [](CResData& r) {
                // The document spells it Frame18, and it is asked for as frame18 and FRAME18:
                // template names ignore case.
                TemplateManager::Template const frame = Template("frame18");
                auto const& parts = frame.parts;
                EXPECT_EQ(parts[TemplateManager::TopLeft], (TemplateManager::Template::Part { "a.png", 0, 0, 4, 4 }));
                EXPECT_EQ(parts[TemplateManager::Top].bitmap, "b.png");
                // Top switched the file to b.png with its fifth value. TopRight has only four
                // values and takes over that file instead of going back to the template's a.png.
                EXPECT_EQ(parts[TemplateManager::TopRight].bitmap, "b.png");
                // A part the template does not mention keeps an empty bitmap name.
                EXPECT_EQ(parts[TemplateManager::Center].bitmap, "");
                CResData second;
                // The second document defines the same template with a Center part. Its load
                // succeeds, but the definition already held stays as it was, which the still empty
                // Center shows.
                EXPECT_EQ(second.Load("second.xrs"), 1);
                EXPECT_EQ(Template("FRAME18").parts[TemplateManager::Center].bitmap, "");
                // The name belongs to a template and to a plain bitmap. GetBm answers with the
                // clip built from the template, and with a new one for each call, so resizing one
                // leaves the other's size alone.
                BitmapClip const* one = r.GetBm("FRAME18");
                BitmapClip const* two = r.GetBm("frame18");
                ASSERT_NE(dynamic_cast<CompositeBitmapClip const*>(one), nullptr);
                ASSERT_NE(dynamic_cast<CompositeBitmapClip const*>(two), nullptr);
                EXPECT_NE(one, two);
                EXPECT_TRUE(one->Resize(20, 10));
                EXPECT_EQ(one->GetWidth(), 20);
            } },
        { "a template chunk without its default file", { { "main.xrs", "{ = Bitmaps\n{ = template, t18a\n}\n}\n" } }, 0,
            "CResData::LoadBitmaps: Incorrect template identifier.", nullptr },
        { "a template part of three values",
            { { "main.xrs", "{ = Bitmaps\n{ = template, t18b, a.png\nTop = 1, 2, 3\n}\n}\n" } }, 0,
            "CResData::LoadBitmaps: Incorrect template element specification.", nullptr },
        { "animations: 10 frames at 4 a row take 3 rows and stop after the tenth",
            { { "main.xrs",
                  "{ = Animations\nSpin = sheet.png, 50, 0, 0, 10, 8, 10, 4\n}\n{ = Data\nPlay = SPIN\nOther = "
                  "nothing\n}\n" },
                { "sheet.png", sheet } },
            1, nullptr,
            [](CResData& r) {
                ASSERT_TRUE(AtDataItem(r, "Play"));
                TCntrlAnim const* spin = r.GetAnim(0);
                ASSERT_NE(spin, nullptr);
                EXPECT_EQ(spin->delay, 50u);
                // Ten frames at four a row fill rows of 4, 4 and 2. The sheet has room for twelve,
                // so reading must stop by the count and not at the end of the row.
                ASSERT_EQ(spin->Count(), 10);
                // Frame 5, for instance, is column 1 of row 1, cut at x 10, y 8. The sheet has (1
                // * 4 + 1) * 20 = 100 in red there, which is 5 * 20.
                for (int i = 0; i < 10; ++i) {
                    EXPECT_EQ(Red(spin->Frame(i), 0, 0), i * 20) << i;
                    EXPECT_EQ(spin->Frame(i)->GetWidth(), 10);
                    EXPECT_EQ(spin->Frame(i)->GetHeight(), 8);
                }
                ASSERT_TRUE(AtDataItem(r, "Other"));
                ox::log::CaptureSink sink;
                EXPECT_EQ(r.GetAnim(0), nullptr);
                EXPECT_TRUE(sink.Contains("Unable to find the \"nothing\" anim in the res file"));
            } },
        { "an animation without its frames per row",
            { { "main.xrs", "{ = Animations\nSpin = sheet.png, 50, 0, 0, 10, 8, 10\n}\n" } }, 0,
            "Failed to read in the frame delay,x,y,w,h,col,row,transFlag data fields for animation \"Spin\"", nullptr },
        { "an animation whose file does not load",
            { { "main.xrs", "{ = Animations\nSpin = gone.png, 50, 0, 0, 10, 8, 10, 4\n}\n" } }, 0,
            "Failed to load temporary bitmap for anim", nullptr },
        { "an animation of no frames",
            { { "main.xrs", "{ = Animations\nSpin = sheet.png, 50, 0, 0, 10, 8, 0, 4\n}\n" }, { "sheet.png", sheet } },
            0, "Failed to create the \"Spin\" animation", nullptr },
        { "fonts: TrueType sizes, 8 when missing; other files are not cached",
            { { "main.xrs",
                "{ = Fonts\nBody = DejaVuSans.ttf, 12\nSmall = DejaVuSans.TTF\nPixel = pixel.fnt\n}\n"
                "{ = Data\nUse = Body\n}\n" } },
            1, "resource.fonts: Size not specified for TTF \"Small\"",
            [](CResData& r) {
                // Fonts are asked for without a document, as GetFont by name is static and the
                // fonts are held in the shared cache.
                CFont* body = CResData::GetFont("Body");
                ASSERT_NE(body, nullptr);
                EXPECT_EQ(body->GetSize(), 12);
                ASSERT_NE(CResData::GetFont("Small"), nullptr);
                // Small gives no size: a line is logged and 8 is used, but the load still
                // succeeds. Its file name ends in upper-case TTF and counts as TrueType all the
                // same.
                EXPECT_EQ(CResData::GetFont("Small")->GetSize(), 8);
                ASSERT_TRUE(AtDataItem(r, "Use"));
                EXPECT_EQ(r.GetFont(0), body);
                ox::log::CaptureSink sink;
                // Pixel names a file that is not TrueType. The load accepts the item without
                // caching a font, so asking for it later gives null and a log line.
                EXPECT_EQ(CResData::GetFont("Pixel"), nullptr);
                EXPECT_TRUE(sink.Contains("The \"Pixel\" font hasn't been preloaded in the res file"));
            } },
        { "fonts: a line advance of its own, the size's when it is not 1 to 1000",
            { { "main.xrs",
                "{ = Fonts\nSpaced = DejaVuSans.ttf, 12, 18\nPlain = DejaVuSans.ttf, 12\n"
                "Wide = DejaVuSans.ttf, 12, 1001\n}\n" } },
            1, "resource.fonts: Line advance of TTF \"Wide\" is not 1 to 1000: the size is used",
            [](CResData&) {
                ASSERT_NE(CResData::GetFont("Spaced"), nullptr);
                EXPECT_EQ(CResData::GetFont("Spaced")->GetLineAdvance(), 18);
                // Without a third field the line advance equals the size, here 12.
                EXPECT_EQ(CResData::GetFont("Plain")->GetLineAdvance(), 12);
                // 1001 is just past the limit, so Wide falls back to the size and ends up the same
                // as Plain. Both names then give one and the same font object.
                EXPECT_EQ(CResData::GetFont("Wide"), CResData::GetFont("Plain"));
            } },
        { "a font without its file", { { "main.xrs", "{ = Fonts\nBody =\n}\n" } }, 0,
            "Font file not specified for : \"Body\"", nullptr },
        { "a font name of 32 characters",
            { { "main.xrs", "{ = Fonts\nF0123456789012345678901234567890 = DejaVuSans.ttf, 9\n}\n" } }, 0,
            "Bitmap define name to big : \"F0123456789012345678901234567890\"", nullptr },
        { "colours: names in any case with a leading blank, four numbers, a known colour's name",
            { { "main.xrs",
                "{ = Colors\nWarm = \" YELLOW\"\nMine = \"1 2 3 4\"\nAlias = warm\n}\n"
                "{ = Data\nText = MINE\nRaw = \"9 8 7 6\"\nBad = purple\n}\n" } },
            1, nullptr,
            [](CResData& r) {
                auto& colours = TextColorManager::Instance();
                TRGBA colour;
                EXPECT_TRUE(colours.GetColor("warm", colour));
                // The text is " YELLOW" with a blank in front; both the blank and the upper case
                // are accepted.
                EXPECT_EQ(colour, TRGBA(255, 255, 0, 255));
                EXPECT_TRUE(colours.GetColor("Alias", colour));
                // Alias names warm, a colour defined earlier in the same chunk, and takes its
                // value.
                EXPECT_EQ(colour, TRGBA(255, 255, 0, 255));
                ASSERT_TRUE(AtDataItem(r, "Text"));
                EXPECT_EQ(r.GetColor(0, &colour), 1);
                // An item may name a colour, as MINE does here, or write the four numbers itself,
                // as Raw does below.
                EXPECT_EQ(colour, TRGBA(1, 2, 3, 4));
                ASSERT_TRUE(AtDataItem(r, "Raw"));
                EXPECT_EQ(r.GetColor(0, &colour), 1);
                EXPECT_EQ(colour, TRGBA(9, 8, 7, 6));
                // There is no second field, so the call reports failure.
                EXPECT_EQ(r.GetColor(1, &colour), 0);
                ASSERT_TRUE(AtDataItem(r, "Bad"));
                EXPECT_EQ(r.GetColor(0, &colour), 0);
            } },
        { "colour numbers separated by commas", { { "main.xrs", "{ = Colors\nBad = \"1,2,3,4\"\n}\n" } }, 0,
            "resource.colortext: Invalid color format(1,2,3,4).", nullptr },
        { "an unknown colour", { { "main.xrs", "{ = Colors\nBad = purple\n}\n" } }, 0, "Unknown color(purple).",
            nullptr },
        { "a colour name of 32 characters",
            { { "main.xrs", "{ = Colors\nC0123456789012345678901234567890 = red\n}\n" } }, 0,
            "Color define name to big : \"C0123456789012345678901234567890\"", nullptr },
        { "items of every form in the defines, values and strings chunks",
            { { "main.xrs",
                "{ = Defines\n; a comment\nIDS_A = 1 ; and one after\nIDS_C = \"3\"\nIDS_D\t=\t4\r\nIDS_E = 5,\n  6\n\n"
                "IDS_F , 7 = 8\n}\n"
                "{ = values\nV1 = 1, 10\nV2 = 2, \"2\"0\nV4 = 4,\r\n 40\rV5=5,50}\n}\n"
                "{ = Strings\nS1 = 1, \"Text, with = signs\"\nS2 = 2, \"Say \\\"so\\\"\\tend\"\n"
                "S3 = 3, \"first part\"\n   \" second part\"\nS4 = 4, plain, \"second\"\nS5 = 5, \"a\" ; note\n"
                "S6 = 6, \"\xC3\xA9t\xC3\xA9\", \"\"\nS7 = 7, x y\n}" } },
            1, nullptr,
            [](CResData& r) {
                int32_t id = 0;
                // The defines cover a comment after the item (IDS_A), a quoted number (IDS_C),
                // tabs and a CR LF line end (IDS_D), and an item that goes on in the next line
                // after a comma (IDS_E). IDS_F has a comma where the others have "=", so its first
                // field is 7 and that becomes the id.
                for (auto const& [name, expected] : std::vector<std::pair<char const*, int32_t>> {
                         { "IDS_A", 1 }, { "IDS_C", 3 }, { "IDS_D", 4 }, { "IDS_E", 5 }, { "IDS_F", 7 } }) {
                    EXPECT_EQ(r.GetResId(name, &id), 1) << name;
                    EXPECT_EQ(id, expected) << name;
                }
                EXPECT_EQ(Value(r, 1), 10);
                // The field is written as "2"0: a quoted piece and a plain one that touch form one
                // text, 20.
                EXPECT_EQ(Value(r, 2), 20);
                // The comma at the line end carries the item over a CR LF to the 40 on the next
                // line. The lone CR after it ends the item, so V5 starts a new one.
                EXPECT_EQ(Value(r, 4), 40);
                EXPECT_EQ(Value(r, 5), 50);
                // Inside quotes a comma and an equals sign are ordinary characters and do not
                // split the field.
                EXPECT_EQ(r.GetResString("S1"), "Text, with = signs");
                EXPECT_EQ(r.GetResString("S2"), "Say \"so\"\tend");
                // Two quoted texts with only a line end and blanks between them are joined into
                // one field, without anything put in between.
                EXPECT_EQ(r.GetResString("S3"), "first part second part");
                EXPECT_EQ(r.GetResString("S4"), "plain");
                EXPECT_EQ(r.GetSecondResString("S4"), "second");
                EXPECT_EQ(r.GetResString("S5"), "a");
                EXPECT_EQ(r.GetResString(6), "\xC3\xA9t\xC3\xA9");
                // Blanks outside quotes are dropped even inside a text, so x y becomes xy. A text
                // that needs its blanks has to be quoted.
                EXPECT_EQ(r.GetResString("S7"), "xy");
                // All three chunks were recognised, "values" in lower case too, and were taken out
                // of the document once loaded.
                EXPECT_TRUE(Chunks(r).empty());
            } },
        { "a failed load keeps the whole document and what was read before the failure",
            { { "main.xrs", "{ = Defines\nA = 1\n}\n{ = Values\nV = 1, 1\nW = x, 2\n}\n{ = Data\nX = 1\n}\n" } }, 0,
            "Unable to get id/value for \"W\"",
            [](CResData& r) {
                // Defines had been read when Values failed, yet it is still in the document:
                // chunks are removed only when the whole load succeeds.
                EXPECT_EQ(Chunks(r), (std::vector<std::string> { "Defines", "Values", "Data" }));
                ASSERT_EQ(r.EnterChunk("Values", false), 1);
                // Entering the chunk stands on its first item, V. The next one is W, whose first
                // field "x" is the id that could not be read.
                EXPECT_EQ(r.GetKeyword(), std::string("V"));
                ASSERT_EQ(r.NextItem(0), 1);
                EXPECT_EQ(r.GetString(0), std::string("x"));
                int32_t id = 0;
                EXPECT_EQ(r.GetResId("A", &id), 1);
            } },
        { "the loaded chunks are removed, the others stay",
            { { "main.xrs",
                "{ = Defines\nA = 1\n}\n{ = Data\nX = 1\n}\n{ = strings\nS = 1, s\n}\n{ = Values\nV = 1, 1\n}\n"
                "{ = Bitmaps\n}\n{ = Animations\n}\n{ = Colors\n}\n{ = Defines\nB = 2\n}\n" } },
            1, nullptr,
            [](CResData& r) {
                // The second Defines chunk is gone as well, though it was not read, as the failed
                // lookup of B shows. Colors is left in place like the unknown Data.
                EXPECT_EQ(Chunks(r), (std::vector<std::string> { "Data", "Colors" }));
                int32_t id = 0;
                EXPECT_EQ(r.GetResId("B", &id), 0); // only the first chunk of a kind is read
            } },
    };
    for (auto const& row : cases) {
        // Adds the row's title to every failure below, as all rows share these few assertions.
        SCOPED_TRACE(row.title);
        // The folder is the current directory: empty it, keep it.
        for (auto const& entry : std::filesystem::directory_iterator(At("install")))
            std::filesystem::remove_all(entry.path());
        for (auto const& file : row.files)
            Write(file);
        // Opened before the load, so it sees every line the load logs.
        ox::log::CaptureSink sink;
        CResData resources;
        // The row for a missing file cannot have an empty file list, so it writes other.xrs, and
        // that name is the sign to load one that does not exist.
        std::string const name = row.files.front().name == "other.xrs" ? "missing.xrs" : row.files.front().name;
        EXPECT_EQ(resources.Load(name.c_str()), row.result);
        auto const lines = ::testing::PrintToString(sink.Lines());
        if (row.logged) {
            EXPECT_TRUE(sink.Contains(row.logged)) << lines;
        } else if (row.result) {
            EXPECT_TRUE(sink.LinesAtLeast(ox::log::Level::Warning).empty()) << lines;
        }
        // A failed load ends with the loader's own line naming the file;
        // a failure without a text of its own leaves that line alone.
        if (!row.result) {
            EXPECT_TRUE(sink.Contains("resource.resdata: CResData::Load - ")) << lines;
            EXPECT_TRUE(sink.Contains(name)) << lines;
            if (!row.logged) {
                EXPECT_EQ(sink.LinesAtLeast(ox::log::Level::Warning).size(), 1u) << lines;
            }
        }
        // Comes after the log has been judged, so lines that a check provokes on purpose, such as
        // for the bitmap "nobody", do not count against the load.
        if (row.check)
            row.check(resources);
        // Strings, colours and fonts would stay for the next row and could make it pass or fail
        // wrongly. Templates have no such call here, which is why each row that defines one uses a
        // name of its own. Font pointers taken in a check must not be used past this point.
        StringListManager::GetSharedInstance().Clear();
        TextColorManager::Instance().Free();
        TrueTypeFontCache::Clear();
    }
}

// Follows the Defaults chunk into the window manager and out again: loading sets the default font
// and bitmaps, and freeing a document takes back the bitmaps that are still its own. Broken
// defaults must make the load fail, each with its own log line.
TEST_F(ResourceLoad, DefaultsReachTheWindowManagerAndAreTakenBackByFree)
{
    if (std::system("command -v convert >/dev/null 2>&1") != 0 || platform::FindSystemFont("DejaVuSans.ttf").empty())
        GTEST_SKIP() << "ImageMagick's convert or DejaVuSans.ttf is not installed (scripts/packages.d/images.txt)";
    // A local object, so that LeaveGlobals also runs when a fatal assertion leaves the test early.
    // It is declared before the globals and the documents and is therefore destroyed after them.
    struct JoinManager {
        JoinManager() { CWinCtrl::JoinGlobals(); }
        ~JoinManager() { CWinCtrl::LeaveGlobals(); }
    } const join;
    HostGlobals const globals;
    // Checked before the reference below is made, which would be invalid for a null pointer.
    ASSERT_NE(glb->windowManager, nullptr);
    CWinCtrl& manager = *glb->windowManager;
    Put(At("install/pic.png"), Png(16, 8, [](int x, int) { return Rgba(uint8_t(x), 0, 0, 255); }));
    // Shared by every document in this test, so each has its own Body font and its own bitmaps
    // under the same names. Equal names in two documents therefore still mean different clips.
    std::string const pictures = "{ = Fonts\nBody = DejaVuSans.ttf, 12\n}\n"
                                 "{ = Bitmaps\n{ = pic.png\nCaret = 0, 0, 1, 8\nCheck = 8, 0, 8, 8\n"
                                 "B1 = 0, 0, 4, 4\nB2 = 4, 0, 4, 4\nB3 = 8, 0, 4, 4\nB4 = 12, 0, 4, 4\n}\n}\n";
    // The names are spelt in another case than where they are defined. SomethingElse is no known
    // default and must not stop the load, unlike a known default with a bad value.
    Put(At("install/main.xrs"),
        pictures
            + "{ = Defaults\nfont = Body\nCheck = check\nCaret = CARET\nClose = b1, b2, b3, b4\n"
              "ArrowDown = b4, b3, b2, b1\nSomethingElse = 1\n}\n");
    {
        // The block ends the life of both documents, and the check right after it depends on that.
        CResData resources;
        ASSERT_EQ(resources.Load("main.xrs"), 1);
        EXPECT_EQ(manager.GetDefaultFont(), CResData::GetFont("Body"));
        EXPECT_EQ(manager.GetDefaultCheck(), resources.GetBm("check"));
        EXPECT_EQ(manager.GetDefaultCaret(), resources.GetBm("caret"));
        // Close and ArrowDown list the same four bitmaps in opposite order, so slot 3 of one and
        // slot 0 of the other are both b4. This shows that the slots follow the order of the
        // fields.
        EXPECT_EQ(manager.GetDefaultClose()[3], resources.GetBm("b4"));
        EXPECT_EQ(manager.GetDefaultArrowDown()[0], resources.GetBm("b4"));
        // The document says nothing about Drop, so its slots stay null.
        EXPECT_EQ(manager.GetDefaultDrop()[0], nullptr);
        // Another document's caret replaces this one's, and keeps its place
        // when this one is freed.
        Put(At("install/other.xrs"), pictures + "{ = Defaults\nCaret = caret\n}\n");
        CResData other;
        ASSERT_EQ(other.Load("other.xrs"), 1);
        // Frees only the first document. Its check, close and arrow bitmaps must leave the
        // manager, or it would be left with pointers to clips that are gone. The caret is the
        // other document's by now and has to stay.
        resources.Free();
        EXPECT_EQ(manager.GetDefaultCheck(), nullptr);
        EXPECT_EQ(manager.GetDefaultClose()[3], nullptr);
        EXPECT_EQ(manager.GetDefaultArrowDown()[0], nullptr);
        EXPECT_EQ(manager.GetDefaultCaret(), other.GetBm("caret"));
        EXPECT_NE(manager.GetDefaultFont(), nullptr); // fonts belong to the font cache
    }
    // The second document has been destroyed, and the destructor took its caret back just as Free
    // does.
    EXPECT_EQ(manager.GetDefaultCaret(), nullptr);

    struct Row {
        char const* item;
        char const* logged;
    };
    // Each row is the only item in the Defaults chunk, so the line logged can come from nothing
    // else. The bitmap sets need four names that all exist: Close has three, Drop has an unknown
    // fourth, ArrowUp has one and ArrowDown none.
    Row const rows[] = {
        { "Font = Missing", "Unable to get the default font" },
        { "Caret = missing", "Unable to get the default caret bitmap" },
        { "Check = missing", "Unable to get the default check bitmap" },
        { "Close = b1, b2, b3", "Unable to get the default close bitmaps" },
        { "Drop = b1, b2, b3, nothing", "Unable to get the default drop bitmaps" },
        { "ArrowUp = b1", "Unable to get the default arrow up bitmaps" },
        { "ArrowDown =", "Unable to get the default arrow down bitmaps" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.item);
        Put(At("install/bad.xrs"), pictures + "{ = Defaults\n" + row.item + "\n}\n");
        ox::log::CaptureSink sink;
        CResData resources;
        EXPECT_EQ(resources.Load("bad.xrs"), 0);
        EXPECT_TRUE(sink.Contains(std::string("resource.defaults: ") + row.logged))
            << ::testing::PrintToString(sink.Lines());
    }
    // Fonts stay in the cache when their documents go, so the test empties it itself.
    TrueTypeFontCache::Clear();
}

TEST_F(ResourceLoad, AKeyOfTheDefaultListLeavesTheFilesListUnchanged)
{
    auto& strings = StringListManager::GetSharedInstance();
    // Set before the load, so the document's HELLO meets a key that the shared manager already
    // knows.
    strings.SetString("HELLO", "global", "");
    Put(At("install/main.xrs"), "{ = Strings\nHELLO = 1, \"mine\"\nOWN = 2, \"own\"\n}\n");
    CResData resources;
    ASSERT_EQ(resources.Load("main.xrs"), 1);
    // The text set beforehand wins over the "mine" of the document, even when asked through the
    // document.
    EXPECT_EQ(resources.GetResString("HELLO"), "global");
    // The list kept under the file's name has both keys, but only OWN has its text from the file;
    // HELLO reads as the text set beforehand.
    EXPECT_EQ(strings.GetStringList("main.xrs").ToString(), "[HELLO][global][OWN][own]");
    strings.SetString("HELLO", "", "");
    EXPECT_EQ(resources.GetResString("HELLO"), ""); // "mine" was never set in the file's list
}

TEST_F(ResourceLoad, ArchivesOpenUntilFreeAndStopAtAnotherKeyword)
{
    // Each archive holds one entry with a name of its own, so whether FileExists finds that entry
    // tells whether the archive is open.
    MakeArchive("data/one.kpk", "inone.txt", "1");
    MakeArchive("data/two.kpk", "intwo.txt", "2");
    MakeArchive("language/_de/data/words_de.kpk", "inwords.txt", "3");
    // Must come before the load, as the language is part of the path: LanguageModule = words
    // becomes language/_de/data/words_de.kpk, while Module = one is plain data/one.kpk.
    LanguageHandler::Instance().SetCurrentLanguage("de");
    // An archive that cannot be opened is logged and passed over, and so is the inner chunk. The
    // keyword Other ends the list, so two.kpk stays closed though it exists and is named after it.
    Put(At("install/main.xrs"),
        "{ = Archives\nModule = missing\n{ = inner\n}\nModule = one\nLanguageModule = words\nOther = x\nModule = "
        "two\n}\n"
        "{ = Values\nV = 1, 1\n}\n");
    auto& files = VirtualFileManager::Instance();
    {
        ox::log::CaptureSink sink;
        CResData resources;
        ASSERT_EQ(resources.Load("main.xrs"), 1);
        EXPECT_TRUE(sink.Contains("resource.archives: CResData::LoadArchives: Could not load archive file "
                                  "data/missing.kpk"));
        EXPECT_TRUE(files.FileExists("inone.txt"));
        EXPECT_TRUE(files.FileExists("inwords.txt"));
        EXPECT_FALSE(files.FileExists("intwo.txt"));
        EXPECT_EQ(resources.GetResValue(1), 1); // the load went on
        EXPECT_EQ(Chunks(resources).front(), "Archives"); // left in the document
        resources.Free();
        EXPECT_FALSE(files.FileExists("inone.txt"));
        // Loaded again so that the document has archives open when it goes out of scope; the check
        // after the block then concerns the destructor and not Free.
        ASSERT_EQ(resources.Load("main.xrs"), 1);
    }
    EXPECT_FALSE(files.FileExists("inwords.txt")); // closed by the destructor
    // The language handler is shared by the process, so the language is put back for the tests
    // that follow.
    LanguageHandler::Instance().SetCurrentLanguage("");
}

// Loads three documents one after another into the same object. No load may show anything of the
// one before, not even when it fails.
TEST_F(ResourceLoad, EachLoadStartsAfresh)
{
    Put(At("install/a.xrs"), "{ = Defines\nIDA = 1\n}\n{ = Values\nV = 1, 11\n}\n");
    Put(At("install/b.xrs"), "{ = Defines\nIDB = 2\n}\n");
    CResData resources;
    ASSERT_EQ(resources.Load("a.xrs"), 1);
    ASSERT_EQ(resources.Load("b.xrs"), 1);
    int32_t id = 0;
    EXPECT_EQ(resources.GetResId("IDA", &id), 0);
    EXPECT_EQ(resources.GetResId("IDB", &id), 1);
    EXPECT_EQ(resources.GetFileName(), "b.xrs");
    ox::log::CaptureSink sink;
    // Value 1 was 11 in a.xrs. Now the id is unknown, which gives 0 and a log line; the 0 alone
    // could not be told from a stored 0.
    EXPECT_EQ(resources.GetResValue(1), 0);
    EXPECT_TRUE(sink.Contains("No value associated with this is id(1)"));
    // A failed load keeps nothing of the one before.
    Put(At("install/c.xrs"), "#include[nothere.xrs]\n");
    EXPECT_EQ(resources.Load("c.xrs"), 0);
    EXPECT_EQ(resources.GetResId("IDB", &id), 0);
    // The include fails before there is a document to read, so there is not even a current item.
    EXPECT_EQ(resources.ItemExists(), 0);
}

TEST_F(ResourceLoad, IncludeIdentityFoldsSpellings)
{
    Put(At("install/Sub/File.xrs"), "");
    std::string const plain = IncludeExpander::Identity("Sub/File.xrs");
    // The spellings differ in case, "." steps, backslashes and a ".." that leads back. All must
    // give one identity; the cycle rows of the load table rely on such spellings being seen as one
    // file.
    for (char const* spelling : { "sub/file.xrs", "./SUB/./file.XRS", "Sub\\File.xrs", "Sub/../Sub/File.xrs" })
        EXPECT_EQ(IncludeExpander::Identity(spelling), plain) << spelling;
    // This file does not exist, and its identity must still differ from that of its neighbour.
    EXPECT_NE(IncludeExpander::Identity("Sub/Other.xrs"), plain);
}

TEST(ResourceCurrentItem, FlagsAndKeys)
{
    CResData resources;
    // Import takes the text straight from memory, so this test needs no folder. The item has four
    // fields, numbered from 0: two flags in one quoted text, a key, an unknown name and a number
    // in hexadecimal.
    ASSERT_EQ(resources.Import("Flags = \"XWIN_CENTER | CNTRL_TABSTOP\", XKEY_F1, NoSuchFlag, 0x99\n"), 1);
    int32_t flags = -1;
    EXPECT_EQ(resources.GetResFlags(0, &flags), 1);
    // The names around "|" within one field are looked up one by one and their bits combined.
    EXPECT_EQ(flags, XWIN_CENTER | CNTRL_TABSTOP);
    SpecialKey key = XKEY_ESC;
    EXPECT_EQ(resources.GetHotkey(1, &key), 1);
    EXPECT_EQ(key, XKEY_F1);
    ox::log::CaptureSink sink;
    EXPECT_EQ(resources.GetResFlags(2, &flags), 0);
    // A failure does not leave the earlier flags standing but sets them to 0, and below the key
    // likewise becomes XKEY_NONE. A caller that ignores the result gets no stale value.
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(resources.GetHotkey(2, &key), 0);
    EXPECT_EQ(key, XKEY_NONE);
    EXPECT_EQ(resources.GetResFlags(3, &flags), 1); // a text that starts with '0' is 0
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(resources.GetResFlags(9, &flags), 0);
}

TEST(ResourceColorText, NamesAndNumbers)
{
    struct Row {
        char const* text;
        bool ok;
        TRGBA colour;
        // Null means that nothing at all may be logged, at any level.
        char const* logged;
    };
    // Blanks and commas in front are skipped, and then comes a known name in any case or exactly
    // four numbers separated by blanks or tabs. Commas between the numbers are refused. A text of
    // nothing but blanks and commas fails without a log line.
    Row const rows[] = {
        { " Red", true, { 255, 0, 0, 255 }, nullptr },
        { "YELLOW", true, { 255, 255, 0, 255 }, nullptr },
        { ", ,black", true, { 0, 0, 0, 255 }, nullptr },
        { "1 2 3 4", true, { 1, 2, 3, 4 }, nullptr },
        { " 10\t20  30 40 ", true, { 10, 20, 30, 40 }, nullptr },
        { ",255 255 255 0", true, { 255, 255, 255, 0 }, nullptr },
        { "1,2,3,4", false, {}, "Invalid color format(1,2,3,4)." },
        { "1 2 3", false, {}, "Invalid color format(1 2 3)." },
        { "1 2 3 4 5", false, {}, "Invalid color format(1 2 3 4 5)." },
        { "purple", false, {}, "Unknown color(purple)." },
        { "redd", false, {}, "Unknown color(redd)." },
        { " , ", false, {}, nullptr },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        ox::log::CaptureSink sink;
        // No row gives this colour, so finding it unchanged afterwards proves that a failed parse
        // does not touch the output.
        TRGBA colour(9, 9, 9, 9);
        EXPECT_EQ(ParseColorText(row.text, colour), row.ok);
        EXPECT_EQ(colour, row.ok ? row.colour : TRGBA(9, 9, 9, 9));
        if (row.logged)
            EXPECT_TRUE(sink.Contains(row.logged));
        else
            EXPECT_TRUE(sink.Lines().empty());
    }
}

// Past several growths of the hashed index, every name keeps the number it
// was first given, and a second add finds it instead of adding it again.
TEST(ResourceNameSet, NamesKeepTheirFirstNumberThroughGrowth)
{
    ResourceNameSet names;
    bool isNew = false;
    for (uint32_t i = 0; i < 5000; ++i) {
        // Numbers are handed out from 0 in the order of the first add, so IDS_0 gets 0 and
        // IDS_4999 gets 4999.
        EXPECT_EQ(names.Add("IDS_" + std::to_string(i), isNew), i);
        EXPECT_TRUE(isNew);
    }
    // The empty name is a name like any other and takes the next number.
    EXPECT_EQ(names.Add("", isNew), 5000u);
    // Every seventh name is enough to reach all parts of the set. Each must return its old number
    // and report that it was not new.
    for (uint32_t i = 0; i < 5000; i += 7) {
        EXPECT_EQ(names.Add("IDS_" + std::to_string(i), isNew), i);
        EXPECT_FALSE(isNew);
    }
    uint32_t index = 0;
    ASSERT_TRUE(names.Find("IDS_4999", index));
    EXPECT_EQ(names.Get(index), "IDS_4999");
    EXPECT_FALSE(names.Find("IDS_5000", index));
    // 5000 names and the empty one; the repeated adds have not been counted.
    EXPECT_EQ(names.Size(), 5001u);
    names.Clear();
    EXPECT_FALSE(names.Find("IDS_1", index));
}

// Whatever order the ids come in (sorted, runs interleaved as over several
// included files, reversed, shuffled with repeats), the first entry of each
// id wins, as a map filled with first-wins inserts says.
TEST(FirstWinsIndex, FirstEntryOfEachKeyWinsInEveryOrder)
{
    // A fixed seed gives the same sequence in every run, so a failure can be repeated.
    std::mt19937 random(18);
    std::vector<int32_t> shuffled(3000);
    // 3000 draws from the 1000 ids between -500 and 499 are bound to repeat, and they include
    // negative ids.
    for (auto& id : shuffled)
        id = static_cast<int32_t>(random() % 1000) - 500;
    // Gives each id from 0 to 1999 once, in rising runs laid one after another. interleaved(3) is
    // 0, 3, 6 and so on, then 1, 4, 7, then 2, 5, 8; interleaved(1) is simply sorted.
    auto interleaved = [](int runs) {
        std::vector<int32_t> ids;
        for (int run = 0; run < runs; ++run)
            for (int32_t id = run; id < 2000; id += runs)
                ids.push_back(id);
        return ids;
    };
    std::vector<int32_t> reversed(1000);
    // The halving makes pairs: 1000, 1000, 999, 999 down to 501, 501. Even in falling order the
    // second of each pair must lose to the first.
    for (size_t i = 0; i < reversed.size(); ++i)
        reversed[i] = 1000 - static_cast<int32_t>(i) / 2;
    std::vector<std::vector<int32_t>> const orders
        = { {}, { 7 }, interleaved(1), interleaved(3), interleaved(10), reversed, shuffled, { 5, 5, 1, 5, 1 } };
    for (size_t order = 0; order < orders.size(); ++order) {
        SCOPED_TRACE(order);
        FirstWinsIndex<int32_t, uint32_t> index;
        std::map<int32_t, uint32_t> expected;
        for (uint32_t i = 0; i < orders[order].size(); ++i) {
            // The position serves as the entry, so the answer tells which of several equal ids was
            // kept.
            index.Add(orders[order][i], i);
            // emplace leaves an existing key alone, which makes the map the model for first-wins.
            expected.emplace(orders[order][i], i);
        }
        // All adds come first, then Seal, and only then the lookups.
        index.Seal();
        // Reaches past both ends of the ids used, which lie between -500 and 1999, so absent ids
        // below, between and above are asked for as well.
        for (int32_t id = -600; id <= 2100; ++id) {
            uint32_t const* found = index.Find(id);
            auto const wanted = expected.find(id);
            ASSERT_EQ(found != nullptr, wanted != expected.end()) << id;
            if (found) {
                EXPECT_EQ(*found, wanted->second) << id;
            }
        }
    }
}

// A number read from a view stops where the view ends, or at a NUL before,
// exactly as the scan of a terminated copy does.
TEST(ResourceNumbers, AViewScansAsATerminatedCopy)
{
    // Holds the two ends of the 32-bit range and the numbers just past them, signs, leading blanks
    // and texts without a digit. The one with a NUL inside needs its length given, and its literal
    // is split so that the 2 is not read as part of the escape.
    std::string_view const texts[] = { "12", "  -7x", "+0", "2147483647", "2147483648", "-2147483648",
        "-2147483649", "99999999999999999999", "", " ", "-", "+-1", "\t\n 42", "abc", std::string_view("4\0" "2", 3),
        "00000000000000000000000012", "123456789x", "4294967296" };
    for (std::string_view const text : texts) {
        // Tries every beginning of each text, the empty one included. The view then ends in the
        // middle of a number with more digits behind it in memory: for "2147483648" cut to nine
        // characters, a scan that ran past the end would leave the range instead of giving
        // 214748364.
        for (size_t length = 0; length <= text.size(); ++length) {
            std::string_view const view = text.substr(0, length);
            SCOPED_TRACE(::testing::PrintToString(std::string(view)));
            std::string const copy(view);
            int32_t fromView = 1;
            int32_t fromCopy = 1;
            bool const ok = kcbl_number::ScanLongView(view, &fromView);
            ASSERT_EQ(ok, kcbl_number::ScanLong(copy.c_str(), &fromCopy));
            // The numbers are compared only when both scans succeed; after a failure only the
            // agreement on failing counts.
            if (ok) {
                EXPECT_EQ(fromView, fromCopy);
            }
        }
    }
}

// Files read onto the end of a text: the text before stays, a byte order
// mark and the scrambling go, and a file that cannot be read leaves the text
// as it was.
TEST_F(ResourceLoad, FilesAreReadOntoTheEndOfATextAsOnTheirOwn)
{
    Put(At("install/plain.xrs"), "A = 1\n");
    Put(At("install/marked.xrs"), "\xEF\xBB\xBF"
                                  "B = 2\n");
    // Nothing but the three bytes of a mark. They are kept as text here, as the long comparison
    // below shows, while the mark in front of "B = 2" is removed.
    Put(At("install/short.xrs"), "\xEF\xBB\xBF");
    Put(At("install/hidden.xrs"), "C = 3\n");
    ASSERT_EQ(xCryptFile(At("install/hidden.xrs").c_str()), 1);
    Put(At("install/large.xrs"), std::string(5000, 'x'));
    ResourceText text;
    text.Append("start\n");
    for (char const* name : { "plain.xrs", "marked.xrs", "short.xrs", "hidden.xrs", "large.xrs" }) {
        SCOPED_TRACE(name);
        // The same file read into an empty string is the yardstick, so the two forms of
        // ReadResourceFile are held against each other.
        std::string alone;
        ASSERT_TRUE(ReadResourceFile(name, alone, 1 << 20));
        size_t const before = text.Size();
        ASSERT_TRUE(ReadResourceFile(name, text, 1 << 20));
        EXPECT_EQ(text.View().substr(before), alone);
    }
    // The 29 characters are 6 of "start", 6 each of plain.xrs and marked.xrs, 3 of short.xrs, 6 of
    // hidden.xrs and the first 2 of large.xrs, line ends counted.
    EXPECT_EQ(text.View().substr(0, 29), "start\nA = 1\nB = 2\n\xEF\xBB\xBF" "C = 3\nxx");
    size_t const size = text.Size();
    EXPECT_FALSE(ReadResourceFile("gone.xrs", text, 1 << 20));
    // The file has 5000 bytes, one more than the limit allows.
    EXPECT_FALSE(ReadResourceFile("large.xrs", text, 4999));
    EXPECT_EQ(text.Size(), size);
    EXPECT_EQ(text.View().substr(0, 6), "start\n");
}
