/*
 * Copies a queued answer with its service name; a copy's age is not taken from the source.
 */
#include "wirelink/appserver/appservercommdataqueue.h"

AppServerCommDataQueue::AppServerCommDataQueue(AppServerCommDataQueue const& other)
    : AppServerCommData(other)
    , m_service(other.m_service)
{
    m_age.Update();
}

AppServerCommDataQueue& AppServerCommDataQueue::operator=(AppServerCommDataQueue const& other)
{
    AppServerCommData::operator=(other);
    // GetService gives null for no name, which SetService stores as empty.
    SetService(other.GetService());
    return *this;
}

bool AppServerCommDataQueue::SetService(char const* name)
{
    m_service = name ? name : "";
    return true;
}
