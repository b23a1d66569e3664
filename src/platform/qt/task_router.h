// Tasks for the window thread, posted from any thread: an object of the window thread runs them
// in the order they came, from whatever event loop is running there.
#pragma once

#include <QObject>
#include <functional>
#include <mutex>

namespace velunor::qt {

// Runs the task in the receiver's thread once its event loop gets to it; callable from any
// thread. The task keeps its place among the other events queued for that thread.
void queue_on(QObject* receiver, std::function<void()> task);

class TaskRouter final : public QObject {
  public:
    TaskRouter() = default;
    ~TaskRouter() override;
    TaskRouter(const TaskRouter&) = delete;
    TaskRouter& operator=(const TaskRouter&) = delete;

    // Runs the task on the window thread, in order; callable from any thread. Dropped once the
    // router is closed.
    void post(std::function<void()> task);
    // No task is queued from now on.
    void close();

  protected:
    bool event(QEvent* event) override;

  private:
    std::mutex post_mutex_;
    bool open_ = true;
};

}  // namespace velunor::qt
