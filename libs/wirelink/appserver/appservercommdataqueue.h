#pragma once

#include "groundwork/core/tick.h"
#include "wirelink/appserver/appservercommdata.h"

#include <string>

// An answer that arrived for a service nobody was asking for at the time,
// kept with its service name and its age.
class AppServerCommDataQueue : public AppServerCommData {
public:
    AppServerCommDataQueue() = default;
    AppServerCommDataQueue(AppServerCommDataQueue const& other);
    // Copies the service name too; the age clock stays this object's own.
    AppServerCommDataQueue& operator=(AppServerCommDataQueue const& other);
    ~AppServerCommDataQueue() override = default;

    // An empty name stores none; always true.
    bool SetService(char const* name);
    // Null when none.
    char const* GetService() const { return m_service.empty() ? nullptr : m_service.c_str(); }
    // Milliseconds since construction.
    uint32_t Age() const { return m_age.Elapsed(); }

private:
    Tick m_age { true };
    std::string m_service;
};
