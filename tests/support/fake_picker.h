#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/file_picker.h"

namespace kw::test {

// Answers picks from a script and records what each picker was asked.
class FakePicker : public FilePicker {
  public:
    std::optional<PickedFile> Pick(const PickerRequest& request) override {
        requests.push_back(request);
        if (answers.empty()) return std::nullopt;
        const std::optional<std::string> answer = answers.front();
        answers.erase(answers.begin());
        if (!answer) return std::nullopt;
        return DescribePick(*answer);
    }
    // A path confirms the pick, nullopt cancels it; none left cancels.
    std::vector<std::optional<std::string>> answers;
    std::vector<PickerRequest> requests;
};

}  // namespace kw::test
