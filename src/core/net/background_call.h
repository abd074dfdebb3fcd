#pragma once

#include <QEventLoop>

#include <functional>
#include <memory>
#include <thread>

namespace sorvane {

// Runs a blocking job on a thread of its own and waits for it while the window's events
// go on being handled, so a long transfer never freezes the window. For the caller it is
// an ordinary blocking call: it returns the job's result when the job has ended.
template <typename T> T CallKeepingEventsAlive(std::function<T()> job)
{
    auto result = std::make_shared<T>();
    QEventLoop loop;
    // The loop outlives the worker (joined below), so the worker may post to it; a quit
    // posted before exec() starts is handled by it.
    std::thread worker([result, &loop, job = std::move(job)] {
        *result = job();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return *result;
}

} // namespace sorvane
