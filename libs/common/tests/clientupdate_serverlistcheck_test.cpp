/*
 * Builds a small server list as text, signs it with ListSigner and checks what CServerListCheck
 * accepts, refuses and logs. The fixture writes the signer's public key into a temporary program
 * folder, so a list signed by m_trusted verifies and one from another signer does not. A list that
 * passes fills the document and module list, and its digests then decide whether buffers and files
 * match.
 */
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/serverlistcheck.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/tempfolder.h"
#include "listsigner.h"
#include "platform/file/programfolder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string const kZeroes(64, '0');

// Names in the digest chunk differ in case and slashes from those in the module chunk, so lookups
// have to ignore both. Passing false drops the digest of the patch that the Delta chunk still
// names.
std::string ListText(bool withAllDigests = true)
{
    std::string text
        = "{ = module, Main\n Description = d\n Classname = c\n"
          " PackedFile = TRUE, modules/Main.kpk, TRUE, 1, TRUE, 2, FALSE, , FALSE, 0, FALSE, 0\n"
          " Mode = Normal\n MustDownload = TRUE\n"
          " File = TRUE, bin/Main.exe, TRUE, 1, TRUE, 2, TRUE, bin/main.exe.kpk, TRUE, 3, TRUE, 4\n}\n"
          "{ = Delta\n Patch = 1, bin/main.exe, 5, 0123456789abcdef0123456789abcdef, patch/main.bsd, 6, 7\n}\n"
          "{ = Digests\n";
    // This digest is computed from real content, the six bytes "packed", which the tests later
    // match against.
    text += " SHA256 = modules/main.kpk, " + ListSigner::Sha256Hex("packed") + "\n";
    text += " SHA256 = BIN\\MAIN.EXE, " + kZeroes + "\n";
    text += " SHA256 = bin/main.exe.kpk, " + kZeroes + "\n";
    if (withAllDigests)
        text += " SHA256 = patch/main.bsd, " + kZeroes + "\n";
    return text + "}\n";
}

class ServerListCheckTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        platform::SetProgramFolderForTesting(At("program"));
        Put(At("program/update-keys.pem"), m_trusted.PublicPem());
    }
    void TearDown() override
    {
        // The override outlives the fixture object, so it is reset before the folder it points to
        // goes away.
        platform::SetProgramFolderForTesting("");
        TempFolder::TearDown();
    }

    bool Check(std::string const& bytes) { return m_check.Check(bytes.data(), bytes.size(), m_document, m_list); }

    ListSigner m_trusted;
    CServerListCheck m_check;
    CKCBL m_document;
    CFVModuleHandler m_list;
};

} // namespace

TEST_F(ServerListCheckTest, ASignedListPassesAndHandsOutItsDigests)
{
    ASSERT_TRUE(Check(m_trusted.Sign(ListText())));
    EXPECT_EQ(m_list.GetNumModules(), 1);
    EXPECT_EQ(m_document.FindSubChunk("Digests"), 1);
    std::array<uint8_t, 32> digest {};
    EXPECT_TRUE(m_check.GetDigest("Bin\\Main.exe", digest));
    EXPECT_FALSE(m_check.GetDigest("bin/other.exe", digest));
    EXPECT_TRUE(m_check.BufferMatches("MODULES/MAIN.KPK", "packed", 6));
    ox::log::CaptureSink sink;
    // Same length as "packed" with one letter changed, so the size cannot give the mismatch away.
    EXPECT_FALSE(m_check.BufferMatches("modules/main.kpk", "packet", 6));
    EXPECT_FALSE(m_check.BufferMatches("bin/other.exe", "packed", 6));
    EXPECT_TRUE(sink.Contains("The list gives no digest for: bin/other.exe"));

    // A file read once goes the same way.
    Put(At("install/srvmap.lst"), m_trusted.Sign(ListText()));
    CFVModuleHandler list;
    EXPECT_TRUE(m_check.CheckFile("srvmap.lst", m_document, list));
    Put(At("install/main.kpk"), "packed");
    // The first name selects the digest in the list, the second the file on disk to hash; they
    // need not agree.
    EXPECT_TRUE(m_check.FileMatches("modules/main.kpk", "main.kpk"));
    EXPECT_FALSE(m_check.FileMatches("modules/main.kpk", "srvmap.lst"));
}

TEST_F(ServerListCheckTest, EveryUntrustedFormIsRefused)
{
    ListSigner untrusted;
    std::string const good = m_trusted.Sign(ListText());
    std::string changed = good;
    // "MustDownload = " is 15 characters long, so this turns TRUE into FRUE and keeps the length.
    changed[changed.find("MustDownload = TRUE") + 15] = 'F';
    std::string const notLast = m_trusted.Sign(ListText()) + "restartfile = evil.exe, , TRUE\n";
    std::string const afterSignature = good.substr(0, good.size() - 1) + " \n";
    struct Case {
        char const* name;
        std::string bytes;
        char const* line;
    };
    // The missing and malformed digest cases carry a valid signature, so they get past that step
    // and fail on content.
    Case const cases[] = {
        { "one changed byte", changed, "Signature does not verify" },
        { "untrusted signer", untrusted.Sign(ListText()), "Signature does not verify" },
        { "missing digest", m_trusted.Sign(ListText(false)), "No digest for a file of the list: patch/main.bsd" },
        { "signature not last", notLast, "The last line is not an Ed25519 signature" },
        { "no signature", ListText(), "The last line is not an Ed25519 signature" },
        { "bad digest text", m_trusted.Sign(ListText() + "{ = Digests\n SHA256 = x, 12\n}\n"),
            "Invalid SHA256 line: x" },
        { "empty", "", "List is empty or too large" },
    };
    for (Case const& c : cases) {
        ox::log::CaptureSink sink;
        EXPECT_FALSE(Check(c.bytes)) << c.name;
        EXPECT_TRUE(sink.Contains(c.line)) << c.name;
        EXPECT_EQ(m_list.GetNumModules(), 0) << c.name;
    }
    // Trailing blanks after the hex digits are tolerated, a changed list is not.
    EXPECT_TRUE(Check(afterSignature));

    // Without the key file, or with no key in it, every list is refused.
    std::filesystem::remove(At("program/update-keys.pem"));
    ox::log::CaptureSink sink;
    // The same checker accepted a list just before, so the key file must be read again for each
    // check.
    EXPECT_FALSE(Check(good));
    EXPECT_TRUE(sink.Contains("No trusted key, every list is refused"));
    Put(At("program/update-keys.pem"), "no keys here\n");
    EXPECT_FALSE(Check(good));
}
