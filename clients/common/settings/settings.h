#pragma once

#include "groundwork/resource/resdata.h"

#include <string>
#include <vector>

class CKCBL;

namespace common {

// The user's settings of the main program in one resource file: each
// settings object registers itself and owns one named chunk of the file.
// Load merges the program's default file into the user's (new chunks and
// keywords of the defaults join, the user's values stay), then fills every
// registered object; Save writes each object's chunk back and replaces the
// file whole in one atomic step, in the per-user data folder. Main thread
// only.
class Settings {
public:
    class Serializable {
    public:
        // Writes the object into the chunk the store has just created and entered.
        virtual bool WriteChunk(CKCBL& document) = 0;
        // Reads the object from its entered chunk.
        virtual bool ReadChunk(CKCBL& document) = 0;
        virtual std::string GetChunkName() = 0;
        virtual ~Serializable() = default;
    };

    static Settings& Instance();
    virtual ~Settings() = default;
    Settings(Settings const&) = delete;
    Settings& operator=(Settings const&) = delete;

    // True unless an object fails to read its chunk. A missing user file is
    // made from the default file (IsFirstLoad); a failed merge is logged and
    // the user file read as it is.
    bool Load(std::string const& fileName, std::string const& defaultFileName);
    bool Save();
    bool Save(Serializable* object);
    // Registers the object and fills it from its chunk; false for null or
    // an object registered already.
    bool Add(Serializable* object);
    // Stores the object one last time (the file is not saved) and forgets it.
    bool Remove(Serializable* object);
    [[nodiscard]] bool IsFirstLoad() const { return m_firstLoad; }

protected:
    Settings() = default;

private:
    bool Restore(Serializable& object);
    bool Store(Serializable& object);
    bool WriteFile();

    std::string m_fileName;
    std::string m_defaultFileName;
    std::vector<Serializable*> m_objects;
    CResData m_document;
    bool m_firstLoad { false };
};

} // namespace common
