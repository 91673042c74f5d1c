// The text form of the module list: reading a CKCBL document into a
// CFVModuleHandler and writing one back.

#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/listname.h"
#include "common/clientupdate/listvalues.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"

#include <span>
#include <string>
#include <vector>

namespace {

ox::log::Log const log("clientupdate.modulehandler");

using Items = std::vector<TKCBLKeyword const*>;
using ItemSpan = std::span<TKCBLKeyword const* const>;
constexpr size_t kNone = static_cast<size_t>(-1);

char const* Value(TKCBLKeyword const* item, int32_t n) { return n < item->numValues ? item->values[n] : nullptr; }

bool IsComment(TKCBLKeyword const* item)
{
    char const first = item->keyword[0];
    return first == '\0' || first == ';' || first == ' ' || first == '\t';
}

bool IsChunk(TKCBLKeyword const* item, char const* kind)
{
    return item->subChunk && ListWordEquals(item->keyword, "{") && ListWordEquals(Value(item, 0), kind);
}

void AppendChunkItems(TKCBLChunk const* chunk, Items& items)
{
    for (CNode const* node = chunk->GetHeadNode(); node; node = node->next) {
        TKCBLKeyword const* item = TKCBLKeyword::FromNode(node);
        if (!chunk->IsSentinel(item))
            items.push_back(item);
    }
}

Items ChunkItems(TKCBLChunk const* chunk)
{
    Items items;
    AppendChunkItems(chunk, items);
    return items;
}

Items TopLevelItems(CKCBL& document)
{
    Items items;
    document.MainChunk();
    for (int32_t more = document.FirstItem(); more && document.ItemExists(); more = document.NextItem(0)) {
        TKCBLKeyword const* item = document.GetCurKeyword();
        if (item)
            items.push_back(item);
    }
    document.MainChunk();
    return items;
}

// The first item with the keyword at or after `from`; kNone when there is none.
size_t FindFrom(ItemSpan items, size_t from, char const* keyword)
{
    for (size_t i = from; i < items.size(); ++i)
        if (ListWordEquals(items[i]->keyword, keyword))
            return i;
    return kNone;
}

// TRUE gives 1, FALSE 0, anything else -1.
int32_t TrueFalse(char const* text)
{
    if (ListWordEquals(text, "TRUE"))
        return 1;
    if (ListWordEquals(text, "FALSE"))
        return 0;
    return -1;
}

} // namespace

class CFVModuleHandler::Reader {
public:
    Reader(CFVModuleHandler& list, int32_t full, int32_t kpk)
        : m_list(list)
        , m_full(full)
        , m_kpk(kpk)
    {
    }

    bool Read(CKCBL& document)
    {
        Items const top = TopLevelItems(document);
        return ReadRestartFiles(top) && ReadFtpSites(top) && ReadDelta(top) && ReadModules(top) && ReadFiles();
    }

private:
    bool ReadRestartFiles(Items const& top)
    {
        for (TKCBLKeyword const* item : top) {
            if (!ListWordEquals(item->keyword, "restartfile"))
                continue;
            char const* file = Value(item, 0);
            char const* unpack = Value(item, 1);
            char const* flag = Value(item, 2);
            if (!file)
                return log.Error("CFVModuleHandler::ReadModuleList [restartfile]: Unable to read filename");
            if (!unpack)
                return log.Error("CFVModuleHandler::ReadModuleList [restartfile]: Unable to read unpackfilename");
            if (!flag)
                return log.Error("CFVModuleHandler::ReadModuleList [restartfile]: Unable to read fullrestartflag");
            int32_t const fullRestart = TrueFalse(flag);
            if (fullRestart < 0)
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [restartfile]: fullrestartflag is invalid (not TRUE or FALSE)");
            if (!IsSafeListName(file) || !IsSafeListName(unpack))
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [restartfile]: unsafe file name '%s' or '%s'", file, unpack);
            if (!m_list.AddRestartFile(file, unpack, fullRestart))
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [restartfile]: AddRestartFile function returned error");
        }
        return true;
    }

    bool ReadFtpSites(Items const& top)
    {
        static char const* const kMissing[] = { "ftpsitename", "ftp loginname", "ftp password", "ftp subdir" };
        for (TKCBLKeyword const* chunk : top) {
            if (!IsChunk(chunk, "FileFtps"))
                continue;
            for (TKCBLKeyword const* item : ChunkItems(chunk->subChunk)) {
                if (!ListWordEquals(item->keyword, "ftp"))
                    continue;
                for (int32_t n = 0; n < 4; ++n)
                    if (!Value(item, n))
                        return log.Error("CFVModuleHandler::ReadModuleList [FileFtps]: Unable to read %s", kMissing[n]);
                int32_t connectTimeout = -1;
                int32_t dataTimeout = -1;
                if (!ParseListSigned(Value(item, 4), connectTimeout))
                    connectTimeout = -1;
                if (!ParseListSigned(Value(item, 5), dataTimeout))
                    dataTimeout = -1;
                if (!m_list.AddFtpSite(
                        Value(item, 0), Value(item, 1), Value(item, 2), Value(item, 3), connectTimeout, dataTimeout))
                    return log.Error("CFVModuleHandler::ReadModuleList [FileFtps]: AddFtpSite function returned error");
            }
        }
        return true;
    }

    bool ReadDelta(Items const& top)
    {
        static char const* const kFields[]
            = { "TYPE", "SRC_NAME", "SRC_CRC", "SRC_MD5", "PATCH_NAME", "PATCH_CRC", "PATCH_SIZE" };
        bool seen = false;
        for (TKCBLKeyword const* chunk : top) {
            if (!IsChunk(chunk, "Delta"))
                continue;
            if (seen)
                return log.Error("CFVModuleHandler::ReadModuleList [Delta]: more than one Delta chunk");
            seen = true;
            for (TKCBLKeyword const* item : ChunkItems(chunk->subChunk)) {
                if (!ListWordEquals(item->keyword, "Patch"))
                    continue;
                uint32_t numbers[7] = {};
                for (int32_t n = 0; n < 7; ++n) {
                    bool const numeric = n == 0 || n == 2 || n == 5 || n == 6;
                    if (!Value(item, n) || (numeric && !ParseListUnsigned(Value(item, n), numbers[n])))
                        return log.Error(
                            "CFVModuleHandler::ReadModuleList [Delta]: Invalid Patch line: missing %s", kFields[n]);
                }
                if (!IsSafeListName(Value(item, 1)) || !IsSafeListName(Value(item, 4)))
                    return log.Error("CFVModuleHandler::ReadModuleList [Delta]: Invalid Patch line: unsafe file name "
                                     "'%s' or '%s'",
                        Value(item, 1), Value(item, 4));
                if (!m_list.AddPatchFile(static_cast<int32_t>(numbers[0]), Value(item, 1), numbers[2], Value(item, 3),
                        Value(item, 4), numbers[5], numbers[6]))
                    return log.Error("CFVModuleHandler::ReadModuleList [Delta]: AddPatchFile function returned error");
            }
        }
        return true;
    }

    bool ReadModules(Items const& top)
    {
        for (TKCBLKeyword const* chunk : top) {
            if (!IsChunk(chunk, "module"))
                continue;
            char const* name = Value(chunk, 1);
            if (!name)
                return log.Error("CFVModuleHandler::ReadModuleList [module]: Unable to find module name");
            // Each chunk is walked once; the file pass reads the same items.
            size_t const begin = m_moduleItems.size();
            AppendChunkItems(chunk->subChunk, m_moduleItems);
            m_modules.push_back({ name, begin, m_moduleItems.size() });
            ItemSpan const items(m_moduleItems.data() + begin, m_moduleItems.size() - begin);

            size_t const description = FindFrom(items, 0, "Description");
            if (description == kNone || !Value(items[description], 0))
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [module]: Unable to find Description (module: %s)", name);
            size_t const className = FindFrom(items, description, "Classname");
            if (className == kNone || !Value(items[className], 0))
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [module]: Unable to find classname (module: %s)", name);

            std::string packedName;
            uint32_t packedCRC = 0;
            uint32_t packedSize = 0;
            if (m_full) {
                size_t const packed = FindFrom(items, className, "PackedFile");
                if (packed != kNone && TrueFalse(Value(items[packed], 0)) == 1) {
                    TKCBLKeyword const* item = items[packed];
                    packedName = Value(item, 1) ? Value(item, 1) : "";
                    if (!ParseListUnsigned(Value(item, 3), packedCRC))
                        return log.Error("CFVModuleHandler::ReadModuleList [reading PackedFile]: NormCRC string is "
                                         "invalid (module: %s)",
                            name);
                    if (!ParseListUnsigned(Value(item, 5), packedSize))
                        return log.Error("CFVModuleHandler::ReadModuleList [reading PackedFile]: NormFileSize string "
                                         "is invalid (module: %s)",
                            name);
                }
            } else {
                size_t const packed = FindFrom(items, className, "PackedFileName");
                if (packed != kNone && Value(items[packed], 0)) {
                    packedName = Value(items[packed], 0);
                } else {
                    packedName = std::string("modules/") + name + (m_kpk ? ".kpk" : ".zpk");
                    for (char& c : packedName)
                        if (c == ' ')
                            c = '_';
                }
            }
            if (!IsSafeListName(packedName.c_str()))
                return log.Error("CFVModuleHandler::ReadModuleList [module]: unsafe packed file name '%s' (module: %s)",
                    packedName.c_str(), name);

            int32_t mode = 0;
            size_t const modeAt = FindFrom(items, 0, "Mode");
            if (modeAt == kNone || !ReadMode(items[modeAt], mode)) {
                if (modeAt == kNone || !Value(items[modeAt], 0))
                    return log.Error(
                        "CFVModuleHandler::ReadModuleList [module]: Unable to find Mode (module: %s)", name);
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [module]: Mode for this module is invalid (module: %s)", name);
            }
            size_t const mustAt = FindFrom(items, modeAt, "MustDownload");
            if (mustAt == kNone || !Value(items[mustAt], 0))
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [module]: Unable to find MustDownload (module: %s)", name);
            char const* must = Value(items[mustAt], 0);
            int32_t forced = TrueFalse(must);
            if (forced < 0)
                forced = ListWordEquals(must, "1") ? 1 : ListWordEquals(must, "0") ? 0 : -1;
            if (forced < 0)
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [module]: MustDownload for this module is invalid (module: %s)",
                    name);

            if (!m_list.AddModule(name, Value(items[description], 0), Value(items[className], 0), packedName.c_str(),
                    static_cast<int32_t>(packedSize), packedCRC, mode, forced))
                return false;
        }
        return true;
    }

    static bool ReadMode(TKCBLKeyword const* item, int32_t& mode)
    {
        char const* text = Value(item, 0);
        if (ListWordEquals(text, "Normal"))
            mode = CFVModule::kModeNormal;
        else if (ListWordEquals(text, "Indirect"))
            mode = CFVModule::kModeIndirect;
        else
            return false;
        return true;
    }

    bool ReadFiles()
    {
        for (ModuleChunk const& chunk : m_modules) {
            char const* name = chunk.name;
            m_module = m_list.LookUp(name);
            ItemSpan const items(m_moduleItems.data() + chunk.begin, chunk.end - chunk.begin);
            int32_t mode = 0;
            size_t const modeAt = FindFrom(items, 0, "Mode");
            if (modeAt == kNone)
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [adding files]: Unable to find Mode (module: %s)", name);
            if (!ReadMode(items[modeAt], mode))
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [adding files]: Type for this module is invalid (module: %s)",
                    name);
            for (TKCBLKeyword const* item : items) {
                if (IsComment(item))
                    continue;
                if (ListWordEquals(item->keyword, "IndFile")) {
                    if (!ReadIndFile(item, name, mode))
                        return false;
                } else if (ListWordEquals(item->keyword, "File")) {
                    if (!(m_full ? ReadFullFile(item, name) : ReadShortFile(item, name)))
                        return false;
                }
            }
        }
        return true;
    }

    bool ReadIndFile(TKCBLKeyword const* item, char const* module, int32_t mode)
    {
        if (mode == CFVModule::kModeIndirect)
            return log.Error("CFVModuleHandler::ReadModuleList [adding files:IndFile]: A module marked as a indirect "
                             "module contains indirect files, and this is not permitted (module: %s)",
                module);
        char const* file = Value(item, 0);
        if (!file)
            return log.Error(
                "CFVModuleHandler::ReadModuleList [adding files:IndFile]: FileName string is invalid (module: %s)",
                module);
        if (!IsSafeListName(file))
            return log.Error(
                "CFVModuleHandler::ReadModuleList [adding files:IndFile]: unsafe file name '%s' (module: %s)", file,
                module);
        return m_list.AddIndirectFile(module, file) != 0;
    }

    bool ReadShortFile(TKCBLKeyword const* item, char const* module)
    {
        char const* file = Value(item, 0);
        if (!file)
            return log.Error(
                "CFVModuleHandler::ReadModuleList [adding files:File]: FileName string is invalid (module: %s)",
                module);
        if (!IsSafeListName(file))
            return log.Error("CFVModuleHandler::ReadModuleList [adding files:File]: unsafe file name '%s' (module: %s)",
                file, module);
        return m_list.AddNormalFileTo(m_module, module, 1, file, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0) != 0;
    }

    bool ReadFullFile(TKCBLKeyword const* item, char const* module)
    {
        static char const* const kNames[12] = { "HaveNormName", "NormName", "HaveNormCRC", "NormCRC",
            "HaveNormFileSize", "NormFileSize", "HavePackedName", "PackedName", "HavePackedCRC", "PackedCRC",
            "HavePackedFileSize", "PackedFileSize" };
        int32_t flags[12] = {};
        uint32_t numbers[12] = {};
        for (int32_t n = 0; n < 12; ++n) {
            char const* text = Value(item, n);
            bool ok = text != nullptr;
            if (ok && n % 2 == 0) {
                flags[n] = TrueFalse(text);
                ok = flags[n] >= 0;
            } else if (ok && n != 1 && n != 7) {
                ok = ParseListUnsigned(text, numbers[n]);
            }
            if (!ok)
                return log.Error(
                    "CFVModuleHandler::ReadModuleList [adding files:File]: %s string is invalid (module: %s)",
                    kNames[n], module);
        }
        char const* normName = Value(item, 1);
        char const* packedName = Value(item, 7);
        if ((flags[0] == 1 && !IsSafeListName(normName)) || (flags[6] == 1 && !IsSafeListName(packedName)))
            return log.Error(
                "CFVModuleHandler::ReadModuleList [adding files:File]: unsafe file name '%s' or '%s' (module: %s)",
                normName, packedName, module);
        return m_list.AddNormalFileTo(m_module, module, flags[0], normName, flags[2], numbers[3], flags[4], numbers[5],
                   flags[6], packedName, flags[8], numbers[9], flags[10], numbers[11])
            != 0;
    }

    // The module chunks in order, each as a run of m_moduleItems.
    struct ModuleChunk {
        char const* name;
        size_t begin;
        size_t end;
    };

    CFVModuleHandler& m_list;
    int32_t m_full;
    int32_t m_kpk;
    Items m_moduleItems;
    std::vector<ModuleChunk> m_modules;
    // The module whose files ReadFiles adds (null sends AddNormalFileTo
    // looking for it by name).
    CFVModule* m_module { nullptr };
};

int32_t CFVModuleHandler::ReadModuleList(CKCBL& document, int32_t full, int32_t kpk)
{
    KillAll();
    Reader reader(*this, full, kpk);
    if (!reader.Read(document) || !ValidateModuleList()) {
        KillAll();
        return 0;
    }
    return 1;
}

namespace {

char const* TrueFalseText(int32_t flag) { return flag == 1 ? "TRUE" : "FALSE"; }

} // namespace

int32_t CFVModuleHandler::WriteModuleList_ModuleInternal(CKCBL& document, int32_t full)
{
    CFVModule* module = NeedModule("WriteModuleList_ModuleInternal");
    if (!module)
        return 0;
    char const* name = module->GetModName();
    char const* mode = module->m_mode == CFVModule::kModeNormal ? "Normal"
        : module->m_mode == CFVModule::kModeIndirect            ? "Indirect"
                                                                : nullptr;
    if (!mode)
        return log.Error(
            "CFVModuleHandler::WriteModuleList_ModuleInternal: invalid mode %d (module: %s)", module->m_mode, name);
    if (module->m_forcedDownload != 0 && module->m_forcedDownload != 1)
        return log.Error("CFVModuleHandler::WriteModuleList_ModuleInternal: invalid MustDownload %d (module: %s)",
            module->m_forcedDownload, name);
    bool ok = document.NewItem(" ", KEND) && document.NewChunk(KSTRING, "module", KSTRING, name, KEND)
        && document.NewItem("Description", KSTRING, module->GetModDesc(), KEND)
        && document.NewItem("Classname", KSTRING, module->GetModClassName(), KEND);
    if (ok && module->m_packedFileSize != 0) {
        char const* packed = module->GetModPackedFileName();
        ok = document.NewItem("PackedFile", KSTRING, "TRUE", KSTRING, packed, KSTRING, "TRUE", KULONG,
            module->m_packedFileCRC, KSTRING, "TRUE", KULONG, static_cast<uint32_t>(module->m_packedFileSize), KSTRING,
            "FALSE", KSTRING, packed, KSTRING, "FALSE", KULONG, module->m_packedFileCRC, KSTRING, "FALSE", KULONG,
            static_cast<uint32_t>(module->m_packedFileSize), KEND);
    }
    ok = ok && document.NewItem("Mode", KSTRING, mode, KEND)
        && document.NewItem("MustDownload", KSTRING, TrueFalseText(module->m_forcedDownload), KEND)
        && document.NewItem(" ", KEND);
    for (CNode const* node = module->m_normalFiles.GetHeadNode(); ok && node; node = node->next) {
        auto const* file = static_cast<CFVNormFile const*>(node->item);
        bool const haveNorm = file->HaveNormName() == 1;
        char const* normName = haveNorm ? file->GetNormName() : "";
        if (!full) {
            ok = document.NewItem("File", KSTRING, normName, KEND);
            continue;
        }
        bool const havePacked = file->HavePackedName() == 1;
        uint32_t const normCRC = file->HaveNormCRC() == 1 ? file->GetNormCRC() : 0;
        uint32_t const normSize = file->HaveNormFileSize() == 1 ? file->GetNormFileSize() : 0;
        uint32_t const packedCRC = file->HavePackedCRC() == 1 ? file->GetPackedCRC() : 0;
        uint32_t const packedSize = file->HavePackedFileSize() == 1 ? file->GetPackedFileSize() : 0;
        ok = document.NewItem("File", KSTRING, TrueFalseText(file->HaveNormName()), KSTRING, normName, KSTRING,
            TrueFalseText(file->HaveNormCRC()), KULONG, normCRC, KSTRING, TrueFalseText(file->HaveNormFileSize()),
            KULONG, normSize, KSTRING, TrueFalseText(file->HavePackedName()), KSTRING,
            havePacked ? file->GetPackedName() : "", KSTRING, TrueFalseText(file->HavePackedCRC()), KULONG, packedCRC,
            KSTRING, TrueFalseText(file->HavePackedFileSize()), KULONG, packedSize, KEND);
    }
    ok = ok && document.NewItem(" ", KEND);
    for (CNode const* node = module->m_indirectFiles.GetHeadNode(); ok && node; node = node->next)
        ok = document.NewItem("IndFile", KSTRING, static_cast<CFVIndFile const*>(node->item)->GetFileName(), KEND);
    ok = ok && document.ExitChunk();
    if (!ok)
        return log.Error("CFVModuleHandler::WriteModuleList_ModuleInternal: failed to write module %s", name);
    return 1;
}

int32_t CFVModuleHandler::WriteModuleList(CKCBL& document, int32_t full)
{
    if (!ValidateModuleList()) {
        KillAll();
        return 0;
    }
    document.Free();
    CFVModule* const saved = m_currentModule;
    bool ok = true;
    for (CLList* list : { &m_normalModules, &m_indirectModules })
        for (CNode const* node = list->GetHeadNode(); ok && node; node = node->next) {
            m_currentModule = static_cast<CFVModule*>(node->item);
            ok = WriteModuleList_ModuleInternal(document, full) != 0;
        }
    m_currentModule = saved;
    for (CNode const* node = m_restartFiles.GetHeadNode(); ok && node; node = node->next) {
        auto const* entry = static_cast<SRestartFile const*>(node->item);
        ok = document.NewItem("restartfile", KSTRING, entry->fileName.c_str(), KSTRING, entry->unpackName.c_str(),
            KSTRING, TrueFalseText(entry->fullRestart), KEND);
    }
    ok = ok && document.NewChunk(KSTRING, "FileFtps", KEND);
    for (CNode const* node = m_ftpSites.GetHeadNode(); ok && node; node = node->next) {
        auto const* site = static_cast<SFtpSite const*>(node->item);
        ok = document.NewItem("ftp", KSTRING, site->site.c_str(), KSTRING, site->loginName.c_str(), KSTRING,
            site->password.c_str(), KSTRING, site->subDir.c_str(), KLONG, site->connectTimeout, KLONG,
            site->dataTimeout, KEND);
    }
    ok = ok && document.ExitChunk() && document.NewChunk(KSTRING, "Delta", KEND);
    for (CNode const* node = m_patchFiles.GetHeadNode(); ok && node; node = node->next) {
        auto const* patch = static_cast<SPatchFile const*>(node->item);
        ok = document.NewItem("Patch", KULONG, static_cast<uint32_t>(patch->type), KSTRING, patch->srcName.c_str(),
            KULONG, patch->srcCRC, KSTRING, patch->srcMD5.c_str(), KSTRING, patch->patchName.c_str(), KULONG,
            patch->patchCRC, KULONG, patch->patchSize, KEND);
    }
    ok = ok && document.ExitChunk();
    if (!ok) {
        log.Error("CFVModuleHandler::WriteModuleList: failed to write the list");
        KillAll();
        return 0;
    }
    return 1;
}
