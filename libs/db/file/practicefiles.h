#pragma once

#include <memory>

namespace db {

class UserFile;
class TableFile;
class RawFile;

// The user, table and raw files of one connection, kept between its operations
// (see LockedImage). A copy of a connection starts with none of them.
class PracticeFiles {
public:
    PracticeFiles();
    ~PracticeFiles();
    PracticeFiles(PracticeFiles const&);
    PracticeFiles& operator=(PracticeFiles const&);

    [[nodiscard]] UserFile& Users();
    [[nodiscard]] TableFile& Tables();
    [[nodiscard]] RawFile& Raw();

private:
    std::unique_ptr<UserFile> m_users;
    std::unique_ptr<TableFile> m_tables;
    std::unique_ptr<RawFile> m_raw;
};

// One operation's hold of a file: opened (locked and up to date) on
// construction, closed when it goes, whether or not the open succeeded.
template<class File> class Held {
public:
    explicit Held(File& file)
        : m_file(file)
        , m_open(file.Open())
    {
    }
    ~Held() { m_file.Close(); }
    Held(Held const&) = delete;
    Held& operator=(Held const&) = delete;

    explicit operator bool() const { return m_open; }
    File* operator->() const { return &m_file; }
    File& operator*() const { return m_file; }

private:
    File& m_file;
    bool m_open;
};

} // namespace db
