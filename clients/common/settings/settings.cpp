/*
 * Keeps one parsed settings document in memory and moves values between it and the registered
 * objects. Load brings the user's file up to date, parses it and lets the objects read their
 * chunks; Save goes the other way, replacing chunks in the document and then writing the whole
 * document out. All objects share this document and its current position, so a read or write first
 * goes back to the main chunk. Saving fails until Load has set a file name.
 */
#include "common/settings/settings.h"

#include "common/settings/settingsfilemerger.h"
#include "common/settings/userfile.h"
#include "groundwork/file/file.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/log/log.h"

#include <algorithm>

static ox::log::Log const log("common.settings");

namespace common {

Settings& Settings::Instance()
{
    static Settings instance;
    return instance;
}

bool Settings::Load(std::string const& fileName, std::string const& defaultFileName)
{
    m_fileName = fileName;
    m_defaultFileName = defaultFileName;
    if (!xFileExists(fileName.c_str())) {
        m_firstLoad = true;
        uint32_t size = 0;
        std::string bytes;
        CFile file;
        if (file.Open(defaultFileName.c_str(), XFILE_READ) && file.GetSize(&size)) {
            // An empty default file skips the read and still produces an empty user file; a failed
            // read writes nothing. The bytes are copied as they are, so a scrambled default stays
            // scrambled.
            bytes.resize(size);
            if (size == 0 || file.Read(bytes.data(), size))
                WriteUserFile(fileName, std::move(bytes), false);
        }
    } else if (!SettingsFileMerger(fileName, defaultFileName)) {
        log.Error("Load: Error during settings files merge.");
    }
    // A document that cannot be loaded is no failure: the objects are not touched and keep the
    // values they have.
    if (!m_document.Load(fileName.c_str()))
        return true;
    for (auto* object : m_objects)
        if (!Restore(*object))
            return false;
    return true;
}

bool Settings::Restore(Serializable& object)
{
    m_document.MainChunk();
    m_document.RestartMode(1);
    m_document.FirstItem();
    std::string const name = object.GetChunkName();
    if (!m_document.EnterChunk(name.c_str(), false))
        return true;
    return object.ReadChunk(m_document);
}

bool Settings::Store(Serializable& object)
{
    m_document.MainChunk();
    m_document.RestartMode(1);
    m_document.FirstItem();
    std::string const name = object.GetChunkName();
    // The old chunk is removed first, otherwise the document would hold two chunks of one name.
    if (m_document.FindItem("{", name.c_str())) {
        m_document.KillItem();
        m_document.FirstItem();
    }
    if (!m_document.NewChunk(KSTRING, name.c_str(), KEND))
        return log.Error("Store: Error creating chunk.");
    return object.WriteChunk(m_document);
}

bool Settings::WriteFile()
{
    if (!WriteUserFile(m_fileName, m_document.ExportString(), false))
        return log.Error("Save: Error saving (%s).", m_fileName.c_str());
    return true;
}

bool Settings::Save()
{
    if (m_fileName.empty())
        return false;
    for (auto* object : m_objects)
        if (!Store(*object))
            return false;
    return WriteFile();
}

bool Settings::Save(Serializable* object)
{
    if (m_fileName.empty() || !object || !Store(*object))
        return false;
    return WriteFile();
}

bool Settings::Add(Serializable* object)
{
    if (!object || std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end())
        return false;
    // The result is not looked at: an object that fails to read its chunk is registered all the
    // same and written by the next full Save.
    Restore(*object);
    m_objects.push_back(object);
    return true;
}

bool Settings::Remove(Serializable* object)
{
    auto const found = std::find(m_objects.begin(), m_objects.end(), object);
    if (found == m_objects.end())
        return false;
    // The values stay in the document, so a later Save still writes them although the object is
    // gone.
    Store(*object);
    m_objects.erase(found);
    return true;
}

} // namespace common
