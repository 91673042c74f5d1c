#pragma once

#include "groundwork/core/globals.h"

#include <gtest/gtest.h>

namespace xmltest {

// The foundation's globals and this thread's data, set up as a host program does.
class XmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        glb = new SGlobals;
        sglb = new SSysGlobals;
        ASSERT_EQ(xThreadLocalData_GlobalInit(), 1);
        ASSERT_EQ(xThreadLocalData_LocalInit(), 1);
    }
    void TearDown() override
    {
        xThreadLocalData_LocalExit();
        xThreadLocalData_GlobalExit();
        delete glb;
        delete sglb;
        glb = nullptr;
        sglb = nullptr;
    }
};

// A worker thread's foundation data for the scope's life.
struct ThreadDataScope {
    ThreadDataScope() { xThreadLocalData_LocalInit(); }
    ~ThreadDataScope() { xThreadLocalData_LocalExit(); }
    ThreadDataScope(ThreadDataScope const&) = delete;
    ThreadDataScope& operator=(ThreadDataScope const&) = delete;
};

} // namespace xmltest
