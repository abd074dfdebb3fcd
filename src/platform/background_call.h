#pragma once

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace sorvane {

// Runs a blocking job on a thread of its own and waits for it while the window's events
// go on being handled, so a long transfer never freezes the window. For the caller it is
// an ordinary blocking call: it returns the job's result when the job has ended.
template <typename T> T CallKeepingEventsAlive(std::function<T()> job)
{
    struct Shared
    {
        std::atomic<bool> done{false};
        T value{};
    };
    auto shared = std::make_shared<Shared>();
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    std::thread worker([shared, job = std::move(job)] {
        shared->value = job();
        shared->done.store(true);
    });
    // Polling keeps the worker free of any reference to this frame's objects.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, shared] {
        if (shared->done.load())
            loop.quit();
    });
    poll.start();
    if (!shared->done.load())
        loop.exec();
    worker.join();
    return shared->value;
}

} // namespace sorvane
