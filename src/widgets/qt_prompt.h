#pragma once
// The prompt service of the running application: Qt's message boxes, input dialogs, file
// dialogs and colour chooser.

#include "base/prompt.h"

namespace orv::widgets {

class QtPrompt : public Prompt {
public:
    Button message(const MessageRequest& request) override;
    void message_async(const MessageRequest& request, std::function<void(Button)> done) override;
    std::optional<QString> text_input(const TextInputRequest& request) override;
    std::optional<int> int_input(const IntInputRequest& request) override;
    std::optional<double> double_input(const DoubleInputRequest& request) override;
    FileAnswer open_file_name(const FileRequest& request) override;
    FileAnswer save_file_name(const FileRequest& request) override;
    std::optional<QString> existing_directory(const DirectoryRequest& request) override;
    std::optional<std::uint32_t> color(const ColorRequest& request) override;
    bool print_dialog(const PrintRequest& request) override;
};

} // namespace orv::widgets
