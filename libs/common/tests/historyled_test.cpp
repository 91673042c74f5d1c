/*
 * Tests the list of latest symbols from the server's side to the client's. The server list takes
 * symbols in at the front, sends itself as a "WinHistoryArray" item and survives a trip through a
 * table's var store. The client list reads its layout from a resource text, takes that item out of
 * a node's received document and draws the symbols into a canvas bitmap, where single pixels are
 * checked. Nodes are used only for their documents: what one holds to send is exported as text and
 * imported into another. Refused input must leave the entries as they were, and faulty resources
 * must make Create fail.
 */
#include "common/servertable/serverhistoryled.h"
#include "common/widgets/clienthistoryled.h"
#include "groundwork/gui/canvas.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/tests/resourcefixture.h"
#include "servertablefixture.h"
#include "wirelink/node/commnode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns a copy, so a later change to the history does not alter it. A list without entries gives
// an empty vector.
std::vector<uint32_t> Entries(CHistoryLed const& history)
{
    uint32_t const* entries = history.GetEntries();
    return entries ? std::vector<uint32_t>(entries, entries + history.GetLength()) : std::vector<uint32_t>();
}

// A server table whose var store reads back what was stored.
class StoreTable : public TestServerGame {
public:
    void Rewind()
    {
        // The stored bytes are copied before Adopt replaces the store's contents, since Data()
        // points into that same store. The new array passes to the store and is not freed here.
        auto* bytes = new uint8_t[m_varStore.Count()];
        std::memcpy(bytes, m_varStore.Data(), m_varStore.Count());
        m_varStore.Adopt(bytes, m_varStore.Count());
    }
};

// How many "WinHistoryArray" items the node's outgoing document holds.
int SentHistories(CCommNode& node)
{
    int count = 0;
    // The walk moves the document's current item, so a caller that reads the document afterwards
    // has to go back with FirstItem. The null check comes first because a std::string cannot be
    // built from a null keyword.
    for (bool more = node.sendKCBL.FirstItem() != 0; more; more = node.sendKCBL.NextItem(0) != 0)
        count += node.sendKCBL.GetKeyword() && std::string(node.sendKCBL.GetKeyword()) == "WinHistoryArray";
    return count;
}

} // namespace

TEST(HistoryLed, SymbolsEnterNewestFirstAndTravelThroughTheVarStore)
{
    HostGlobals host;
    CServerHistoryLed history;
    // With 37 symbols the valid ones are 0 to 36, and the last of them, 36, fills the entries not
    // yet used.
    ASSERT_EQ(history.Create(5, 37), 1);
    EXPECT_EQ(Entries(history), std::vector<uint32_t>(5, 36));

    CCommNode node(false, "history");
    EXPECT_EQ(history.AddSymbolToHistory(4, &node), 1);
    EXPECT_EQ(history.AddSymbolToHistory(17, &node), 1);
    EXPECT_EQ(Entries(history), std::vector<uint32_t>({ 17, 4, 36, 36, 36 }));
    EXPECT_EQ(SentHistories(node), 2);
    // 37 is the first number out of range. The return value does not tell a refusal from a
    // success, so the entries and the number of sent items are checked too.
    EXPECT_EQ(history.AddSymbolToHistory(37, &node), 1) << "refused, yet 1";
    EXPECT_EQ(Entries(history), std::vector<uint32_t>({ 17, 4, 36, 36, 36 }));
    EXPECT_EQ(SentHistories(node), 2) << "nothing sent";
    uint32_t sent[5] {};
    // SentHistories left the document at its end. From the start, the search meets the item of the
    // first addition, made when 4 was the only symbol, and not the newer { 17, 4, ... }.
    node.sendKCBL.FirstItem();
    ASSERT_TRUE(node.sendKCBL.FindItem("WinHistoryArray"));
    ASSERT_TRUE(node.sendKCBL.GetULongArray(0, sent, 5));
    EXPECT_EQ(std::vector<uint32_t>(sent, sent + 5), std::vector<uint32_t>({ 4, 36, 36, 36, 36 }));
    {
        ox::log::CaptureSink sink;
        EXPECT_EQ(history.SendHistory(nullptr), 0);
        EXPECT_TRUE(sink.Contains("CServerHistoryLed::SendHistory: Can't add symbols to packet"));
    }

    // Stored and read back into a list of the same length; a copy is its own.
    StoreTable table;
    ASSERT_EQ(table.InitVarStore(), 1);
    history.StoreHistory(&table);
    CServerHistoryLed copy = history;
    // Has to stand between storing and restoring, so that the stored values can be read from the
    // beginning.
    table.Rewind();
    CServerHistoryLed restored;
    ASSERT_EQ(restored.Create(5, 37), 1);
    EXPECT_EQ(restored.RestoreHistory(&table), 1);
    EXPECT_EQ(Entries(restored), Entries(history));
    // The copy must keep its entries after the original is destroyed, which shows that the two do
    // not share an array.
    history.Destroy();
    EXPECT_EQ(Entries(copy), std::vector<uint32_t>({ 17, 4, 36, 36, 36 }));

    // A store whose values are no symbols of the list changes nothing.
    StoreTable other;
    ASSERT_EQ(other.InitVarStore(), 1);
    // 1 and 2 are valid and only the third value, 40, is not below 37. The list must still be
    // unchanged afterwards, so a restore may not write the values it reads before the bad one.
    for (uint32_t value : { 1u, 2u, 40u, 3u, 4u })
        other.SSAddLong(value);
    other.Rewind();
    {
        ox::log::CaptureSink sink;
        EXPECT_EQ(restored.RestoreHistory(&other), 0);
        EXPECT_TRUE(sink.Contains("CServerHistoryLed::RestoreHistory:"));
    }
    EXPECT_EQ(Entries(restored), std::vector<uint32_t>({ 17, 4, 36, 36, 36 }));

    CServerHistoryLed one;
    // In a list of length one each new symbol pushes out the only entry: 1 replaces the mark 2,
    // then 0 replaces 1.
    ASSERT_EQ(one.Create(1, 3), 1);
    one.AddSymbolToHistory(1, &node);
    one.AddSymbolToHistory(0, &node);
    EXPECT_EQ(Entries(one), std::vector<uint32_t>({ 0 }));
    ox::log::CaptureSink sink;
    EXPECT_EQ(one.Create(0, 3), 0);
    EXPECT_EQ(one.Create(3, 0), 0);
    EXPECT_TRUE(sink.Contains("CHistoryLed::Create:"));
    EXPECT_EQ(Entries(one), std::vector<uint32_t>({ 0 })) << "a refused Create keeps the list";
}

namespace {

// Colours of the symbols bitmap: symbol s is a 10 x 10 square of kColours[s].
Rgba const kColours[] = { Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 255), Rgba(0, 0, 255, 255), Rgba(255, 255, 0, 255) };

// Supplies a strip of four coloured squares and a background of one plain colour, so that a pixel
// tells which symbol was drawn there, or that none was.
class ClientHistoryLed : public GuiResources {
protected:
    void SetUp() override
    {
        GuiResources::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked again
        // before anything is built on the base's resources.
        if (IsSkipped())
            return;
        Put("symbols.png", Png(40, 10, [](int x, int) { return kColours[x / 10]; }));
        m_background.reset(BitmapManager::Instance().Create(400, 300));
        ASSERT_NE(m_background, nullptr);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                m_background->GetImage()[y * 400 + x] = Rgba(10, 20, 30, 255);
    }
    void TearDown() override
    {
        // The bitmap is released first, while what the base fixture set up is still there.
        m_background.reset();
        GuiResources::TearDown();
    }

    // A dialog with the canvas 40 at (50, 60), 100 x 40, and a "HistoryLed"
    // chunk of the given layout, counts and symbol 1's positions.
    bool Build(CResData& res, CDialog& dialog, std::string const& layout, std::string const& counts,
        std::string const& symbolOne = "10, 0, 10, 0")
    {
        // Each row of SymbolPositions holds one x, y pair per column, and -1 means that the symbol
        // is not shown in that column. The last symbol, which marks empty entries, has -1 in both.
        // The spaces of 2 and 1 added to the 10 x 10 symbols give the steps of 12 and 11 pixels
        // that the tests check. counts is inserted as it is, so it must end with a line break.
        std::string const text = "{ = Defines\nIDD_W = 10\nIDC_CANVAS = 40\n}\n"
                                 "{ = Bitmaps\nSymbols = symbols.png, 0, 0, -1, -1\n}\n"
                                 "{ = Window, IDD_W\nCreate = 0, 0, 0, 400, 300, 0\n"
                                 "{ = Canvas, IDC_CANVAS\nCreate = 50, 60, 100, 40\n}\n}\n"
                                 "{ = Data\n{ = HistoryLed\nLayout = "
            + layout + "\nSymbolsBitmap = Symbols\nCanvasId = 40\n" + counts
            + "SymbolSpaces = 2, 1\n{ = SymbolPositions\nP = 0, 0, 0, 0\nP = " + symbolOne
            + "\nP = 20, 0, 20, 0\nP = -1, 0, -1, 0\n}\n{ = SymbolSizes\nS = 10, 10\nS = 10, 10\nS = 10, 10\n"
              "S = 10, 10\n}\n{ = PlayerPositions\nP = 0, 0\nP = 200, 100\n}\n}\n}\n";
        Put("game.xrs", text);
        // The dialog is created only after the text has loaded, since it takes its window and
        // canvas from that resource.
        return res.Load("game.xrs") == 1 && dialog.Create(&res, 10, nullptr, 0, nullptr) == 1;
    }
    static std::string const kCounts;

    // The canvas bitmap's pixel at (x, y) of the canvas.
    static Rgba At(CDialog& dialog, int x, int y)
    {
        // Without a bitmap the result is fully transparent, which matches neither the background
        // nor a symbol, so a pixel check fails instead of reading through null.
        Bitmap* bitmap = static_cast<Canvas*>(dialog.GetCtrl(40))->GetBitmap();
        return bitmap ? bitmap->GetImage()[y * bitmap->GetWidth() + x] : Rgba(0, 0, 0, 0);
    }

    ManagedBitmap m_background;
};

std::string const ClientHistoryLed::kCounts
    = "NumHistory = 5\nNumSymbolPositions = 2\nNumSymbols = 4\nNumPlayerPositions = 2\n";

// Hears "HistoryLed.LastNumber".
class LastNumber : public msgcoord::Subscriber {
public:
    LastNumber() { AddSubscription("HistoryLed.LastNumber"); }
    void HandleMessage(msgcoord::Message const& message) override
    {
        std::string text;
        message.GetArgument(text, 0);
        numbers.push_back(text);
    }
    std::vector<std::string> numbers;
};

} // namespace

TEST_F(ClientHistoryLed, ReadsItsLayoutTakesTheServersHistoryAndDrawsIt)
{
    CResData res;
    CDialog dialog;
    ASSERT_TRUE(Build(res, dialog, "2", kCounts));
    // Declared after res and dialog, so it is destroyed before them, while the canvas it draws on
    // still exists.
    CClientHistoryLed led;
    ASSERT_EQ(led.Create(&dialog, &res, m_background.get()), 1);
    // Four symbols make 3 the empty mark, which GetHistorySize does not count.
    EXPECT_EQ(Entries(led), std::vector<uint32_t>(5, 3));
    EXPECT_EQ(led.GetHistorySize(), 0);
    EXPECT_EQ(led.GetOrientation(), 0) << "layout 2 is vertical";
    EXPECT_EQ(led.Create(nullptr, nullptr, nullptr), 1) << "created already: nothing read";

    // From the server's item, through a node's document.
    CServerHistoryLed server;
    // Same length and symbol count as the client's layout, so both sides agree on the valid
    // symbols and on the empty mark.
    ASSERT_EQ(server.Create(5, 4), 1);
    CCommNode sender(false, "history");
    server.AddSymbolToHistory(0, &sender);
    server.AddSymbolToHistory(2, &sender);
    // Each addition sent its own item; the receiver takes the first it
    // meets, so it gets only the latest one.
    CCommNode latest(false, "history");
    ASSERT_EQ(server.SendHistory(&latest), 1);
    CCommNode receiver(false, "history");
    ASSERT_EQ(receiver.recvKCBL.Import(latest.sendKCBL.ExportString().c_str(), -1), 1);
    EXPECT_EQ(led.ProcessIncomingData(&receiver), 1);
    EXPECT_EQ(Entries(led), std::vector<uint32_t>({ 2, 0, 3, 3, 3 }));
    EXPECT_EQ(led.GetHistorySize(), 2);

    // The subscriber must exist before ShowHistory posts its message, and the message arrives only
    // when the queue is processed. It carries the newest symbol, 2.
    LastNumber heard;
    led.ShowHistory();
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(heard.numbers, std::vector<std::string>({ "2" }));
    // Vertical: entry i at y = 11 i, column j at x = 12 j; symbol 3 shows nothing.
    EXPECT_EQ(At(dialog, 1, 1), kColours[2]);
    // Column 1 starts at x = 12, so x = 13 is inside the second picture of entry 0.
    EXPECT_EQ(At(dialog, 13, 1), kColours[2]);
    // Entry 1 starts at y = 11 and holds symbol 0, the red square.
    EXPECT_EQ(At(dialog, 1, 12), kColours[0]);
    EXPECT_EQ(At(dialog, 1, 23), Rgba(10, 20, 30, 255)) << "the empty mark is not shown";
    EXPECT_EQ(At(dialog, 11, 5), Rgba(10, 20, 30, 255)) << "the gap";

    // Symbols that are not the list's, or an item that does not read, change nothing.
    struct Case {
        char const* document;
        char const* logged;
    };
    // In the first document 1 is valid and 4 is not, so a list that copied values as it checked
    // them would already have changed. The second has the right keyword but no array.
    Case const cases[] = {
        { "WinHistoryArray = {1, 4, 0}\n", "holds a symbol not below 4" },
        { "WinHistoryArray = x\n", "Failed to get 'WINHISTORYARRAY' item." },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.document);
        // A new node for each case, so the item of the case before cannot be found again.
        CCommNode node(false, "history");
        ASSERT_EQ(node.recvKCBL.Import(c.document, -1), 1);
        ox::log::CaptureSink sink;
        EXPECT_EQ(led.ProcessIncomingData(&node), 0);
        EXPECT_TRUE(sink.Contains(c.logged)) << ::testing::PrintToString(sink.Lines());
        EXPECT_EQ(Entries(led), std::vector<uint32_t>({ 2, 0, 3, 3, 3 }));
    }

    // There are two player positions, 0 and 1. The refused index must leave the canvas at its old
    // x of 50.
    EXPECT_EQ(led.SetShowPosition(2, m_background.get()), 0) << "past the player positions";
    EXPECT_EQ(dialog.GetCtrl(40)->GetX(), 50);
    EXPECT_EQ(led.SetShowPosition(1, m_background.get()), 1);
    EXPECT_EQ(dialog.GetCtrl(40)->GetX(), 200);
    // The dialog and its canvas live longer than the list's bitmap, so Destroy has to take the
    // bitmap off the canvas as well.
    led.Destroy();
    EXPECT_EQ(static_cast<Canvas*>(dialog.GetCtrl(40))->GetBitmap(), nullptr) << "shows no freed bitmap";
}

TEST_F(ClientHistoryLed, HorizontalLayoutAndASymbolInOneColumnOnly)
{
    CResData res;
    CDialog dialog;
    // Symbol 1 gets -1 for column 0 and a picture only in column 1.
    ASSERT_TRUE(Build(res, dialog, "1", kCounts, "-1, 0, 10, 0"));
    CClientHistoryLed led;
    ASSERT_EQ(led.Create(&dialog, &res, m_background.get()), 1);
    EXPECT_EQ(led.GetOrientation(), 1);
    CCommNode node(false, "history");
    // The two entries of symbol 1 show that the gap in column 0 does not move later entries:
    // symbol 2 stays entry 2, at x = 24.
    ASSERT_EQ(node.recvKCBL.Import("WinHistoryArray = {1, 1, 2, 3, 3}\n", -1), 1);
    ASSERT_EQ(led.ProcessIncomingData(&node), 1);
    led.ShowHistory();
    // Horizontal: entry i at x = 12 i, column j at y = 11 j.
    EXPECT_EQ(At(dialog, 1, 1), Rgba(10, 20, 30, 255)) << "symbol 1 is not in column 0";
    EXPECT_EQ(At(dialog, 1, 12), kColours[1]);
    EXPECT_EQ(At(dialog, 13, 12), kColours[1]);
    EXPECT_EQ(At(dialog, 25, 1), kColours[2]);
}

TEST_F(ClientHistoryLed, ResourceFaultsFailCreateAndLeaveItToRunAgain)
{
    struct Case {
        char const* title;
        std::string counts;
        char const* logged;
    };
    // A null logged text marks the case whose fault is in the dialog and not in the counts.
    Case const cases[] = {
        { "no history", "NumHistory = 0\nNumSymbolPositions = 2\nNumSymbols = 4\nNumPlayerPositions = 2\n",
            "are not all within 1 to 4096" },
        { "a huge symbol count", "NumHistory = 5\nNumSymbolPositions = 2\nNumSymbols = 5000\nNumPlayerPositions = 2\n",
            "are not all within 1 to 4096" },
        { "no symbol count", "NumHistory = 5\nNumSymbolPositions = 2\nNumPlayerPositions = 2\n",
            "Could not find NumSymbols item." },
        { "no canvas", "NumHistory = 5\nNumSymbolPositions = 2\nNumSymbols = 4\nNumPlayerPositions = 2\n", nullptr },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        CResData res;
        CDialog dialog;
        // Build succeeds for every case, as neither loading the text nor creating the dialog
        // depends on the counts. The fault first shows in led.Create.
        ASSERT_TRUE(Build(res, dialog, "0", c.counts));
        // Removed after Build, so the resource still names canvas 40 but the dialog no longer has
        // it.
        if (!c.logged)
            auto const removed = dialog.RemoveGuiCntrl(dialog.GetGuiCtrl(40));
        CClientHistoryLed led;
        ox::log::CaptureSink sink;
        EXPECT_EQ(led.Create(&dialog, &res, m_background.get()), 0);
        EXPECT_TRUE(sink.Contains(c.logged ? c.logged : "No canvas control of id 40"))
            << ::testing::PrintToString(sink.Lines());
        // A failed Create must leave the list neither marked as created nor holding entries,
        // because a list that counts as created returns 1 from Create without reading anything.
        EXPECT_FALSE(led.IsCreated());
        EXPECT_EQ(led.GetLength(), 0u);
    }
}
