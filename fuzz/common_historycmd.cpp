#include "common/history/playerhistoryserver.h"
#include "common/tests/historytestdb.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/node/commnode.h"

#include <cstddef>
#include <cstdint>
#include <string>

// History requests as a player could send them, answered by the history
// server over a test database with two sessions and two entries. The first
// byte decides whether the customer id comes from the request.
namespace {

struct Setup {
    HostGlobals host;
    HistoryTestDb db;
    CCommNode node { false, "Fuzz:playerhistoryRequestNode_1" };
    CPlayerHistoryServer server;

    Setup()
    {
        node.SetId(0);
        node.InitCommNode(CNODE_SERVER);
        db.sessions.resize(2);
        db.entries = { { "first", { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, "header", "detail" },
            { "second", { 0, 0, 0, 0, 0, 0, 0, 0, 0 }, "", "" } };
        server.Init(&db, &node);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static Setup setup;
    if (size < 1)
        return 0;
    std::string const text(reinterpret_cast<char const*>(data + 1), size - 1);
    CKCBL request;
    request.Import(text.c_str(), static_cast<int32_t>(text.size()));
    setup.server.HandleCmd(request, data[0] & 1 ? -1 : 7);
    setup.db.rows.clear();
    return 0;
}
