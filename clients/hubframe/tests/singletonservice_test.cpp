// The lobby service over a library singleton: what reaches the singleton
// before and after Init.
#include "hubframe/business/singletonservice.h"

#include <gtest/gtest.h>

#include <string>

using hubframe::business::SingletonService;

namespace {

std::string s_calls;
bool s_initResult = true;

bool Init()
{
    s_calls += "I";
    return s_initResult;
}
void Tick() { s_calls += "T"; }
void Exit() { s_calls += "X"; }

} // namespace

TEST(SingletonService, PassesCallsOnOnlyOnceInitReachedTheSingleton)
{
    struct Case {
        SingletonService::Reach reach;
        bool withTick;
        bool initResult;
        std::string expected; // for Tick, Exit, Init, Tick, Exit
    };
    Case const cases[] = {
        { SingletonService::Reach::AfterInit, true, true, "ITX" },
        // A failed start is still ended.
        { SingletonService::Reach::AfterInit, true, false, "ITX" },
        { SingletonService::Reach::AfterInit, false, true, "IX" },
        { SingletonService::Reach::Always, true, true, "TXITX" },
    };
    for (Case const& c : cases) {
        s_calls.clear();
        s_initResult = c.initResult;
        SingletonService service(&Init, c.withTick ? &Tick : nullptr, &Exit, c.reach);
        service.Tick();
        service.Exit();
        EXPECT_EQ(service.Init(), c.initResult);
        service.Tick();
        service.Exit();
        EXPECT_EQ(s_calls, c.expected) << "case " << (&c - cases);
    }
}
