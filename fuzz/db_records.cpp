// The practice database's record readers over file images: the first byte
// picks the file ("c2user.db" in any layout, "c2table.db", "c2dbraw.db"),
// the rest is its content; the operations that walk it must fail cleanly.
#include "db/conn/dbconn.h"
#include "db/record/bytefield.h"
#include "db/record/userrecord.h"
#include "support/scratchfolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Writes the input as one of three database files and runs the CDBConn calls that read, change,
// add and delete its records. Put opens files by bare name, relative to the working directory, so
// Setup runs before it. The ids and keys used for the calls are read from the same bytes that form
// the file.
void Setup()
{
    static std::string const folder = fuzzsupport::EnterScratchFolder("db", "/dev/shm");
    (void)folder;
}

void Put(char const* name, uint8_t const* data, size_t size)
{
    // Truncation drops the previous input's content, and the temporary stream closes with this
    // statement, so the database calls that follow see the whole image.
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Setup();
    if (size < 1)
        return 0;
    uint8_t const which = data[0] % 3;
    ++data;
    --size;
    CDBConn db;
    db.Init();
    int32_t result = 0;
    if (which == 0) {
        Put("c2user.db", data, size);
        // The image's first four bytes double as the id to look up; a shorter image uses id 1.
        uint32_t const id = size >= 4 ? db::field::GetU32(data) : 1;
        c2dbUser user;
        db.GetUserInfo(id, &user, result, nullptr);
        uint32_t found = 0;
        // Searches by whatever name the call above left in the record.
        db.GetUserId(user.m_userName, found, result);
        db.IncUserCash(id, 0, 0, xmoney(1), 0, result, nullptr, nullptr, nullptr, "", false, false);
        c2dbUser added;
        added.m_userName[0] = 'z';
        uint32_t unused = 0;
        db.CreateUser(&added, unused, "", "", "", "", "", "", "", result);
    } else if (which == 1) {
        Put("c2table.db", data, size);
        uint32_t const id = size >= 4 ? db::field::GetU32(data) : 1;
        c2dbTable table;
        db.GetTableInfo(id, &table, result);
        db.SetTableOwner(id, 5, result);
        c2dbTable added;
        added.m_gameLink = CGameLink(123, 1, TABLE_TYPE_NONE, 0);
        CGameLink link;
        db.CreateTable(&added, 0, link, result);
        db.DeleteTable(id, result);
    } else {
        Put("c2dbraw.db", data, size);
        uint32_t user = 0;
        uint32_t key = 0;
        char type[20] = {};
        // The furthest read is the key at bytes 36 to 39, so 40 bytes are needed. A shorter image
        // keeps user 0, key 0 and an empty type.
        if (size >= 40) {
            user = db::field::GetU32(data + 8);
            key = db::field::GetU32(data + 36);
            db::field::GetText(data + 16, 20, type, sizeof type);
        }
        int32_t exists = 0;
        db.CheckExistingRaw(user, type, key, exists);
        uint8_t* payload = nullptr;
        uint32_t length = 0;
        // On a result of 1 the payload belongs to the caller, who must free it as an array.
        if (db.ReadRaw(user, type, key, payload, length, result) == 1)
            delete[] payload;
        // Writes under the next user number, while the delete below names the user looked up
        // before.
        db.WriteRaw(user + 1, 0, type, key, "abc", 3, result);
        db.DeleteRaw(user, type, result);
    }
    return 0;
}
