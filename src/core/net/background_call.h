#pragma once

#include <QEventLoop>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace sorvane {

// One thread that runs jobs in turn for as long as it lives: for a run of blocking calls
// that should share what a thread holds (a connection), without a thread each.
class WorkerThread
{
public:
    WorkerThread()
        : m_thread([this] {
              for (;;) {
                  std::function<void()> job;
                  {
                      std::unique_lock<std::mutex> lock(m_mutex);
                      m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                      if (m_jobs.empty())
                          return; // stopping with nothing left
                      job = std::move(m_jobs.front());
                      m_jobs.pop_front();
                  }
                  job();
              }
          })
    {}

    // Runs the jobs already given, then ends the thread.
    ~WorkerThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    void post(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    // Runs the job on this thread and waits for it while the window's events go on being
    // handled; returns its result.
    template <typename T> T callKeepingEventsAlive(std::function<T()> job)
    {
        auto result = std::make_shared<T>();
        QEventLoop loop;
        // The loop outlives the job: this call waits for the job's quit before it returns.
        post([result, &loop, job = std::move(job)] {
            *result = job();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        return *result;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once the rest is there
};

// Runs a blocking job on a thread of its own and waits for it while the window's events
// go on being handled, so a long transfer never freezes the window. For the caller it is
// an ordinary blocking call: it returns the job's result when the job has ended.
template <typename T> T CallKeepingEventsAlive(std::function<T()> job)
{
    WorkerThread worker;
    return worker.callKeepingEventsAlive<T>(std::move(job));
}

} // namespace sorvane
