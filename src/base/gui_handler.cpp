/*
 * Formats each record as the bare message, with its report if it has one and no closing line
 * break, and emits it as a Qt signal with the application's own level number.
 */
#include "base/gui_handler.h"

#include "base/log.h"
#include "base/log_format.h"

namespace orv::log {

GuiHandler::GuiHandler()
    : qlogger_(std::make_unique<Qlogger>()) {
    set_formatter_(std::make_unique<LineFormatter>(LineStyle::Message, false));
}

GuiHandler::~GuiHandler() = default;

void GuiHandler::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t text;
    formatter_->format(msg, text);
    Q_EMIT qlogger_->logsig(QString::fromUtf8(text.data(), static_cast<int>(text.size())),
                            static_cast<int>(from_spdlog(msg.level)));
}

} // namespace orv::log
