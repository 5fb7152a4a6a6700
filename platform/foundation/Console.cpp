/*
 * Prints lines to stdout and hands each one to the live Capture objects, which add themselves to a
 * shared list when constructed and leave it when destroyed.
 */
#include "foundation/Console.h"

#include <algorithm>
#include <cstdio>

namespace foundation {

namespace {

std::mutex& consoleMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<Console::Capture*>& captures() {
    static std::vector<Console::Capture*> list;
    return list;
}

}  // namespace

void Console::print(std::string_view line) {
    std::lock_guard lock(consoleMutex());
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // Still under the console lock, so no capture can be destroyed in the middle of the loop.
    // record then takes the capture's own mutex, in that order.
    for (Capture* capture : captures()) capture->record(line);
}

Console::Capture::Capture() {
    std::lock_guard lock(consoleMutex());
    captures().push_back(this);
}

Console::Capture::~Capture() {
    std::lock_guard lock(consoleMutex());
    auto& list = captures();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Console::Capture::record(std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
}

std::vector<std::string> Console::Capture::lines() const {
    // Only the capture's own mutex is taken, so reading does not wait for a slow stdout.
    std::lock_guard lock(mutex_);
    return lines_;
}

bool Console::Capture::contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

}  // namespace foundation
