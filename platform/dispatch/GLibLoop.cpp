/*
 * Runs GLib's default main context by hand, either taking just what is ready or sleeping in its
 * poll first. Both ways must acquire the context before touching it and release it afterwards, and
 * both answer false when another thread owns it. The sleeping way spells out GLib's own cycle of
 * prepare, query, poll, check and dispatch, so that it can put its own limit on the poll.
 */
#include "dispatch/GLibLoop.h"

#include <glib.h>

#include <algorithm>
#include <vector>

namespace dispatch::GLibLoop {

namespace {

// Ready sources are dispatched in rounds; a bound keeps a source that is
// always ready (an idle handler) from starving the main queue.
constexpr int kMaxRounds = 32;

}  // namespace

bool dispatchReady() {
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) return false;
    bool ran = false;
    // FALSE keeps an iteration from blocking; the loop ends at the first one that dispatches
    // nothing.
    for (int i = 0; i < kMaxRounds && g_main_context_iteration(context, FALSE); ++i) ran = true;
    g_main_context_release(context);
    return ran;
}

bool waitAndDispatch(std::optional<std::chrono::steady_clock::time_point> until) {
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) return false;
    gint maxPriority = 0;
    g_main_context_prepare(context, &maxPriority);
    std::vector<GPollFD> fds(8);
    // A negative timeout means poll without limit.
    gint timeout = -1;
    gint count;
    // The query answers how many entries it needs, even when they don't fit: if it needs 12, the
    // vector grows from 8 to 12 and the query runs again.
    while ((count = g_main_context_query(context, maxPriority, &timeout, fds.data(), static_cast<gint>(fds.size()))) >
           static_cast<gint>(fds.size())) {
        fds.resize(static_cast<size_t>(count));
    }
    if (until) {
        // Rounded up, because 0.4 ms cut to 0 would make the poll return before the time and the
        // caller spin. A time already past gives 0, and one more than a day off gives a day, which
        // keeps the value within gint.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now()).count();
        gint limit = static_cast<gint>(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
        // The earlier of GLib's own timeout and the caller's limit wins.
        timeout = timeout < 0 ? limit : std::min(timeout, limit);
    }
    GPollFunc poll = g_main_context_get_poll_func(context);
    poll(fds.data(), static_cast<guint>(count), timeout);
    if (g_main_context_check(context, maxPriority, fds.data(), count)) g_main_context_dispatch(context);
    g_main_context_release(context);
    return true;
}

void wake() { g_main_context_wakeup(g_main_context_default()); }

}  // namespace dispatch::GLibLoop
