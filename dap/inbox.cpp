/*
 * Moves incoming messages from the thread that reads the channel to the thread that acts on them.
 * The reading thread cuts raw bytes into items and pushes them; the other side takes them in the
 * same order, waiting or not as it chooses. A mutex guards the queue, and an atomic flag, changed
 * under that mutex, mirrors whether it holds anything, so a look needs no lock.
 */
#include "dap/inbox.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace h112::dap {

void QueueInbox::push(Incoming item) {
    {
        const std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
        waiting_.store(true, std::memory_order_release);
    }
    // Notified after the lock is released, so that the woken taker need not wait for it.
    ready_.notify_one();
}

std::optional<Incoming> QueueInbox::take(std::chrono::microseconds limit) {
    std::unique_lock lock(mutex_);
    if (items_.empty() && limit > std::chrono::microseconds::zero()) {
        // kForever gets a plain wait: added to the present time, as a timed wait does, it would
        // overflow.
        if (limit == kForever)
            ready_.wait(lock, [this] { return !items_.empty(); });
        else
            ready_.wait_for(lock, limit, [this] { return !items_.empty(); });
    }
    if (items_.empty()) return std::nullopt;
    Incoming item = std::move(items_.front());
    items_.pop_front();
    waiting_.store(!items_.empty(), std::memory_order_release);
    return item;
}

void start_reader(int fd, std::shared_ptr<QueueInbox> inbox) {
    std::thread([fd, inbox = std::move(inbox)] {
        MessageReader reader;
        std::vector<Incoming> items;
        std::string buffer(size_t{1} << 16, '\0');
        for (;;) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                inbox->push({Incoming::Kind::Broken,
                             {},
                             std::string("the input cannot be read: ") + std::strerror(errno)});
                return;
            }
            if (got == 0) {
                reader.finish(items);
            } else {
                reader.feed(std::string_view(buffer.data(), static_cast<size_t>(got)), items);
            }
            bool last = got == 0;
            for (Incoming& item : items) {
                last = last || item.kind == Incoming::Kind::Broken;
                inbox->push(std::move(item));
            }
            items.clear();
            if (last) return;
        }
    }).detach();
}

}  // namespace h112::dap
