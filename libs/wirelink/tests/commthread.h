#pragma once

#include "groundwork/core/tick.h"
#include "groundwork/testing/hostglobals.h"
#include "platform/system/clock.h"
#include "wirelink/socket/commcontext.h"
#include "wirelink/socket/socketticker.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// A thread with its own foundation block and communication context, as a
// second program would have: comm objects, routing and tickers are per
// thread. It runs the socket ticker in short passes; tests run code on it
// with Call and make objects on it with Make (destroyed on it, newest
// first, before the thread ends).
class CommThread {
public:
    CommThread()
        : m_thread([this] { Run(); })
    {
    }
    ~CommThread()
    {
        Call([this] {
            while (!m_owned.empty()) {
                m_owned.back()();
                m_owned.pop_back();
            }
            m_stop = true;
        });
        m_thread.join();
    }
    CommThread(CommThread const&) = delete;
    CommThread& operator=(CommThread const&) = delete;

    // Runs `task` on the thread between two passes and returns its result.
    template<class F> auto Call(F task) -> std::invoke_result_t<F>
    {
        using Result = std::invoke_result_t<F>;
        std::packaged_task<Result()> packaged(std::move(task));
        auto future = packaged.get_future();
        {
            std::lock_guard lock(m_mutex);
            m_tasks.emplace_back([&packaged] { packaged(); });
        }
        return future.get();
    }

    template<class T, class... Args> T* Make(Args&&... args)
    {
        return Call([&] {
            T* made = new T(std::forward<Args>(args)...);
            m_owned.emplace_back([made] { delete made; });
            return made;
        });
    }

    // Runs `work` on the thread after every pass (set it before objects need it).
    void OnPass(std::function<void()> work)
    {
        Call([&] { m_onPass = std::move(work); });
    }

    // Polls `done` on the thread until it holds or `ms` pass.
    bool WaitFor(std::function<bool()> const& done, uint32_t ms = 10000)
    {
        Tick const start(true);
        while (!Call(done)) {
            if (start.Elapsed() > ms)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    void Run()
    {
        ThreadBlockScope block;
        while (!m_stop) {
            std::deque<std::function<void()>> tasks;
            {
                std::lock_guard lock(m_mutex);
                tasks.swap(m_tasks);
            }
            for (auto& task : tasks)
                task();
            if (m_stop)
                break;
            SocketTicker(1);
            if (m_onPass)
                m_onPass();
        }
        xCommClosedown();
    }

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    std::vector<std::function<void()>> m_owned;
    std::function<void()> m_onPass;
    bool m_stop { false };
    std::thread m_thread;
};
