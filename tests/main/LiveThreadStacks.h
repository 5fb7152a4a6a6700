#pragma once

namespace testsupport {

// Has the leak checker of the sanitizer build scan every live thread's stack, from
// where the thread stands up to the top of its stack mapping, where glibc keeps the
// thread's TLS and thread-specific data. Run at the end of main, before the check at
// exit.
//
// The checker looks each thread up by its kernel id, and a thread of the same process
// that ended without being joined may have had that id before: the checker then
// takes the live thread for the ended one and skips its stack and TLS. The web engine
// starts and ends thousands of worker threads per test program (the run loops of its
// IPC receive queues and of the website data store's queue), and kernel ids wrap at
// 32768, so on a busy machine a live worker can be skipped. The GLib data that only
// such a thread refers to, its slice cache and its dispatch record (2,048 bytes, set
// up with the worker's run loop), was then reported as leaked. The report showed
// g_malloc0 alone: the fast unwinder stops in GLib, which keeps no frame pointers, so
// no suppression naming the web engine's frames can match it.
void scanLiveThreadStacks();

}  // namespace testsupport
