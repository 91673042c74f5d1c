/*
 * Follows one resource name through the places its translated copy can come from: an open archive,
 * the disk and a server file list. The steps share a process-wide language handler and build on
 * each other, so their order matters. Where no translation applies, the name comes back exactly as
 * it was given.
 */
#include "groundwork/archive/archive.h"
#include "groundwork/core/globals.h"
#include "groundwork/lang/languagehandler.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/vfs/virtualfilemanager.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"

#include <gtest/gtest.h>
#include <list>
#include <string>

namespace {

class Language : public TempFolder {
protected:
    void TearDown() override
    {
        // The handler outlives the fixture, so a language left set would carry over into later
        // tests.
        LanguageHandler::Instance().SetCurrentLanguage("");
        TempFolder::TearDown();
    }

    static void FilemapSuccess(std::list<std::string> arguments)
    {
        msgcoord::Message message("FilemapClient.Success");
        message.AddArgumentList(arguments);
        // SendAsync queues the message and ProcessQueue delivers it, so callers can check the
        // effect as soon as the helper returns.
        msgcoord::Coordinator::Instance().SendAsync(message);
        msgcoord::Coordinator::Instance().ProcessQueue();
    }

    HostGlobals m_host;
};

} // namespace

// One test, since the server map stays for the rest of the process once read.
TEST_F(Language, NamesResolveInArchivesThenOnDiskThenThroughTheServerMap)
{
    auto& language = LanguageHandler::Instance();
    EXPECT_EQ(language.GetLanguageFilename("xrs/gui_main.xrs"), "xrs/gui_main.xrs");

    language.SetCurrentLanguage("DE");
    EXPECT_EQ(language.GetLanguageIso(), "DE");
    EXPECT_EQ(language.GetLanguageFilename("xrs/GUI_Main.xrs"), "xrs/GUI_Main.xrs");

    // Stored in mixed case on this case-sensitive file system.
    Put("Language/_DE/XRS/Gui_Main.xrs", "disk");
    EXPECT_EQ(language.GetLanguageFilename("xrs/GUI_Main.xrs"), "language\\_de\\xrs\\gui_main.xrs");

    Put(At("src/gui_main.xrs"), "packed");
    CArchive writer;
    ASSERT_EQ(writer.OpenNew(At("lang.kpk").c_str()), 1);
    ASSERT_EQ(writer.AddFile(At("src/gui_main.xrs").c_str(), "language/_de/xrs/gui_main.xrs", 0, 0), 1);
    writer.Close();
    ASSERT_TRUE(VirtualFileManager::Instance().OpenArchive(At("lang.kpk"), false));
    // The archive entry wins although the disk copy still exists; the forward slashes tell the two
    // results apart.
    EXPECT_EQ(language.GetLanguageFilename("xrs/GUI_Main.xrs"), "language/_de/xrs/gui_main.xrs");
    VirtualFileManager::Instance().CloseArchive(At("lang.kpk"));

    Put(At("install/srvmap.lst"),
        "{ = module, Main\n"
        "File = TRUE, Language/_DE/sfx/A.wav\n"
        "File = FALSE, language/_de/xrs/gui_main.xrs\n"
        "; File = TRUE, language/_de/xrs/gui_main.xrs\n"
        "}\n");
    // None of these three messages brings the list into force, as the disk copy still resolves
    // after them.
    FilemapSuccess({ "FALSE" });
    FilemapSuccess({});
    glb->validate = 1; // validation switched off through the debug options
    FilemapSuccess({ "TRUE" });
    EXPECT_EQ(language.GetLanguageFilename("xrs/GUI_Main.xrs"), "language\\_de\\xrs\\gui_main.xrs");

    glb->validate = 0;
    FilemapSuccess({ "TRUE" });
    // The FALSE entry now hides the disk copy, and the TRUE line for the same file is commented
    // out, so the request comes back unchanged.
    EXPECT_EQ(language.GetLanguageFilename("xrs/GUI_Main.xrs"), "xrs/GUI_Main.xrs");
    Put("language/_de/sfx/a.wav", "sound");
    EXPECT_EQ(language.GetLanguageFilename("sfx/a.WAV"), "language\\_de\\sfx\\a.wav");
}
