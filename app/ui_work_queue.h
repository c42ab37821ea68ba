#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "app/ui_thread.h"

namespace kw {

// Calls from a worker that must run on the UI thread: each waits in order
// until the UI thread has served it.
class UiWorkQueue {
  public:
    // Constructed on the UI thread.
    explicit UiWorkQueue(UiThread& uiThread);

    // Runs `work` on the UI thread and returns when it has run: at once when
    // called there, otherwise queued behind earlier calls.
    void Run(const std::function<void()>& work);
    // Queues `work` for the UI thread without waiting for it.
    void Post(std::function<void()> work);

    // UI thread: serves every call queued so far.
    void RunPending();
    // UI thread: serves calls until `done()` holds. `done` is checked whenever
    // the queue is empty, so what it reads must change through queued work.
    void ServeUntil(const std::function<bool()>& done);

    bool OnUiThread() const { return std::this_thread::get_id() == m_uiThread; }

  private:
    UiThread& m_wake;
    const std::thread::id m_uiThread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_pending;
};

}  // namespace kw
