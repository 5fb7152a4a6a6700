/*
 * Passes each lifecycle call to ViewController first and then adds its entry, so recorders sharing
 * one log show the order of calls across controllers.
 */
#include "support/Recorder.h"

namespace testsupport {

Recorder::Recorder(std::string name, std::shared_ptr<Log> log, Calls calls)
    : name_(std::move(name)), log_(std::move(log)), calls_(calls) {}

void Recorder::viewDidLoad() {
    ViewController::viewDidLoad();
    // The mode matters only here; the appearance calls are written in both modes.
    if (calls_ == Calls::Lifecycle) write("load");
}

void Recorder::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    write("willAppear");
}

void Recorder::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    write("didAppear");
}

void Recorder::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    write("willDisappear");
}

void Recorder::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    write("didDisappear");
}

}  // namespace testsupport
