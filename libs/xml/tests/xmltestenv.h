#pragma once

#include "groundwork/testing/hostglobals.h"

#include <gtest/gtest.h>

namespace xmltest {

// The foundation's globals and this thread's data, set up as a host program does.
class XmlTest : public ::testing::Test {
protected:
    HostGlobals m_host;
};

} // namespace xmltest
