#pragma once

#include "groundwork/log/log.h"

#include <cstdint>
#include <string>

// The name and messages of a listening comm object.
class CCommBaseServer {
public:
    CCommBaseServer() = default;
    virtual ~CCommBaseServer() = default;
    CCommBaseServer(CCommBaseServer const&) = delete;
    CCommBaseServer& operator=(CCommBaseServer const&) = delete;

    [[nodiscard]] virtual char const* GetClassNameA() const = 0;

    // A null name gives "default comm object".
    void SetObjName(char const* name);
    void SetObjName(char const* first, char const* second);
    void SetObjName(char const* first, uint32_t number);
    void SetObjName(char const* first, char const* second, uint32_t number);
    [[nodiscard]] char const* GetObjName() const { return m_objName.c_str(); }

protected:
    // Logs "<text> (classname: %s objectname: %s)" as an error on `log`; false.
    bool Fail(ox::log::Log const& log, char const* text) const;

private:
    std::string m_objName { "default commserver object" };
};
