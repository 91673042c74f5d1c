/*
 * Raises real signals in the test process: a live TerminationRequest records the first instead of
 * letting it end the process, and its destructor puts the earlier handler back.
 */
#include "platform/process/terminationrequest.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(TerminationRequest, ASignalBecomesARequestAndTheOldHandlerComesBack)
{
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        platform::TerminationRequest const request;
        EXPECT_FALSE(request.Requested());
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(request.Requested());
        // The first signal is the one kept.
        ASSERT_EQ(::raise(SIGINT), 0);
        EXPECT_EQ(request.Signal(), SIGTERM);
    }
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    // A new object starts without the SIGTERM the first one kept.
    platform::TerminationRequest const again;
    EXPECT_FALSE(again.Requested());
}

} // namespace
