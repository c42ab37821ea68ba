/*
 * A queue of work for the UI thread. Run waits on a done flag, Post wakes the UI thread, and
 * ServeUntil runs the queued items in order. One mutex and one condition variable guard the queue
 * and the flags.
 */
#include "app/ui_work_queue.h"

namespace kw {

// The thread that builds the queue is taken to be the UI thread.
UiWorkQueue::UiWorkQueue(UiThread& uiThread)
    : m_wake(uiThread), m_uiThread(std::this_thread::get_id()) {}

void UiWorkQueue::Run(const std::function<void()>& work) {
    if (OnUiThread()) {
        work();
        return;
    }
    // `done` is read and written under m_mutex, and the waiting thread wakes only once it is set.
    bool done = false;
    Post([&] {
        work();
        const std::lock_guard<std::mutex> guard(m_mutex);
        done = true;
        m_changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return done; });
}

void UiWorkQueue::Post(std::function<void()> work) {
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        m_pending.push_back(std::move(work));
        m_changed.notify_all();
    }
    // Wake is called after the lock is released, so a front end that runs work right away cannot
    // block on m_mutex.
    m_wake.Wake();
}

void UiWorkQueue::RunPending() {
    // Work posted while the queue is being served is run in the same pass, before this returns.
    ServeUntil([] { return true; });
}

void UiWorkQueue::ServeUntil(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (!m_pending.empty()) {
            // Run unlocked: the work may show a modal box whose event loop
            // calls RunPending again.
            std::function<void()> work = std::move(m_pending.front());
            m_pending.pop_front();
            lock.unlock();
            work();
            lock.lock();
            continue;
        }
        if (done()) return;
        // Waits until a Post or a finished Run signals a change.
        m_changed.wait(lock);
    }
}

}  // namespace kw
