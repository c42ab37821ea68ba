/*
 * Implements MessageSink, ProgressReporter and BusyIndicator in one object that records each call
 * in public vectors and counters for a test to inspect afterwards. Ui() passes this single object
 * for all three parts of a LoaderUi.
 */
#pragma once

// A recording front end for CLoaderEngine: every message, progress and busy
// call in one ordered event list.

#include <functional>
#include <string>
#include <vector>

#include "serial/loader_engine.h"

namespace kw::test {

class RecordingUi : public MessageSink, public ProgressReporter, public BusyIndicator {
  public:
    using MessageSink::ShowMessage;

    // Warnings and information both add a "msg:" event, so only `kinds` tells which call was made.
    void ShowMessage(const std::string& text, const std::string& detail) override {
        messages.push_back(text);
        details.push_back(detail);
        kinds.push_back("warning");
        events.push_back("msg:" + text);
    }
    void ShowInformation(const std::string& text, const std::string& detail) override {
        messages.push_back(text);
        details.push_back(detail);
        kinds.push_back("information");
        events.push_back("msg:" + text);
    }
    void SetRange(int low, int high) override {
        rangeLow = low;
        rangeHigh = high;
        events.push_back("range:" + std::to_string(low) + ".." + std::to_string(high));
    }
    void SetStep(int step) override { events.push_back("step:" + std::to_string(step)); }
    void SetPos(int p) override {
        pos = p;
        events.push_back("pos:" + std::to_string(p));
    }
    // StepIt adds no event, so long runs do not flood `events`. It is counted in pos and stepIts
    // instead, and onStepIt gets the running count, for example 3 on the third call.
    void StepIt() override {
        ++pos;
        ++stepIts;
        if (onStepIt) onStepIt(stepIts);
    }
    // barShows counts show and hide calls alike.
    void Show(bool visible) override {
        barVisible = visible;
        ++barShows;
        events.push_back(visible ? "bar:show" : "bar:hide");
    }
    void ShowBusy(int flag) override {
        busy = flag;
        events.push_back("busy:" + std::to_string(flag));
    }
    LoaderUi Ui() { return LoaderUi{*this, *this, *this}; }

    std::vector<std::string> messages;
    std::vector<std::string> details;
    std::vector<std::string> kinds;  // "warning" or "information", one a message
    std::vector<std::string> events;
    // -1 means SetRange or SetPos was never called.
    int rangeLow = -1;
    int rangeHigh = -1;
    int pos = -1;
    int stepIts = 0;
    int barShows = 0;
    bool barVisible = false;
    int busy = 0;
    std::function<void(int)> onStepIt;
};

}  // namespace kw::test
