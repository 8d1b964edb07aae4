// Where the adapter's session takes its messages from: a queue that a
// thread of its own fills from the channel (standard input), so that the
// machine's thread looks at it without waiting while the machine runs and
// sleeps on it while the machine stands.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "dap/message_reader.h"

namespace h112::dap {

class Inbox {
  public:
    virtual ~Inbox() = default;
    // The next item, waiting at most `limit` for one (0: only what is
    // there already); nullopt when none came in that time.
    virtual std::optional<Incoming> take(std::chrono::microseconds limit) = 0;
    // Whether an item is waiting: a test of one flag, for the run's looks.
    virtual bool waiting() const = 0;
};

inline constexpr std::chrono::microseconds kForever = std::chrono::microseconds::max();

class QueueInbox final : public Inbox {
  public:
    void push(Incoming item);
    std::optional<Incoming> take(std::chrono::microseconds limit) override;
    bool waiting() const override { return waiting_.load(std::memory_order_acquire); }

  private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Incoming> items_;
    std::atomic<bool> waiting_{false};
};

// Reads the file descriptor on a thread of its own into `inbox` until its
// end (an End item) or a fault of its framing (a Broken item). The thread
// is detached, the program may end while it waits for input: it holds the
// inbox for as long as it runs.
void start_reader(int fd, std::shared_ptr<QueueInbox> inbox);

}  // namespace h112::dap
