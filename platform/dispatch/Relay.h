#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "dispatch/MainQueue.h"

namespace dispatch {

// Wraps a callback that another thread calls, such as the reply handler of a network client:
// each call runs `callback` on `queue`, with copies of its arguments, and `callback` itself,
// with everything it captured, is destroyed on the queue's thread as well, whichever thread
// drops the last copy of the wrapper. A screen or web view that only a pending reply keeps
// alive must end on the main thread; a copy of its callback left on a worker would end it there.
// An empty callback is never called.
template <class... Args>
std::function<void(Args...)> relay(MainQueue& queue, std::function<void(Args...)> callback) {
    using Callback = std::function<void(Args...)>;
    MainQueue* target = &queue;
    std::shared_ptr<Callback> held(new Callback(std::move(callback)), [target](Callback* dropped) {
        if (target->isMainThread()) {
            delete dropped;
        } else {
            // Owned by the block, so that a queue that drops the block unrun frees it too.
            target->post([owned = std::shared_ptr<Callback>(dropped)] {});
        }
    });
    return [target, held](Args... args) {
        target->post([held, ... values = std::decay_t<Args>(std::forward<Args>(args))] {
            if (*held) (*held)(values...);
        });
    };
}

// The same for a lambda, whose signature is the callback's.
template <class Function>
auto relay(MainQueue& queue, Function callback) {
    return relay(queue, std::function(std::move(callback)));
}

}  // namespace dispatch
