#include "net/SerialQueue.h"

namespace net {

SerialQueue::SerialQueue() : state_(std::make_shared<State>()) { thread_ = std::thread(&SerialQueue::run, state_); }

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->cv.notify_all();
    // The last owner may be a block running on the queue itself; the thread keeps
    // the state alive and ends on its own then.
    if (isCurrent()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void SerialQueue::post(std::function<void()> block) {
    {
        std::lock_guard lock(state_->mutex);
        state_->blocks.push_back(std::move(block));
    }
    state_->cv.notify_one();
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

void SerialQueue::run(std::shared_ptr<State> state) {
    for (;;) {
        std::function<void()> block;
        {
            std::unique_lock lock(state->mutex);
            state->cv.wait(lock, [&] { return state->stopping || !state->blocks.empty(); });
            if (state->blocks.empty()) return;
            block = std::move(state->blocks.front());
            state->blocks.pop_front();
        }
        block();
    }
}

}  // namespace net
