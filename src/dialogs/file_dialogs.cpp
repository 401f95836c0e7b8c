/*
 * Turns name filters, from the format registry or from the caller, into a FileRequest and hands it
 * to the prompt service, whose answer goes back to the caller unchanged. Both dialogs apply the Qt
 * dialog preference before the request is sent and add the filter texts in the order they received
 * them. A save filter pairs its text with a suffix, so that the suffix can be found again from the
 * text alone when the user picks another filter.
 */
#include "dialogs/file_dialogs.h"

#include "base/log.h"
#include "base/settings.h"
#include "formats/file_manager.h"
#include "view/wait_cursor.h"

namespace orv::dialogs {

namespace {

// The preference "QtDialogs": non-zero asks for Qt's own dialog instead of the desktop's.
void apply_dialog_preference(FileRequest& request) {
    if (settings::qt_dialogs() != 0) {
        log::get("dialogs")->debug("using non native (qt) dialog");
        request.native = false;
        request.custom_directory_icons = false;
        request.resolve_symlinks = false;
    }
}

} // namespace

SaveFilters save_filters(const formats::FileManager& registry) {
    SaveFilters out;
    for (const auto& [text, writer] : registry.get_filter_save()) {
        out.push_back({QString::fromStdString(text), QString::fromStdString(writer.ext())});
    }
    return out;
}

QString ext_from_filter(const SaveFilters& filt, const QString& filter) {
    for (const SaveFilter& f : filt) {
        // Only an exact match of the whole text counts, and of two filters with the same text the
        // first one gives the suffix.
        if (f.filter == filter) {
            return f.ext;
        }
    }
    return {};
}

FileAnswer dialog_fileopen(QWidget* parent, const QString& directory) {
    return dialog_fileopen(parent, directory, formats::FileManager::instance());
}

FileAnswer dialog_fileopen(QWidget* parent, const QString& directory,
                           const formats::FileManager& registry) {
    FileRequest request;
    {
        // Building the filters may take a moment with many plug-in readers.
        const view::WaitCursor wait;
        request.parent = parent;
        request.caption = QStringLiteral("Open waveform");
        request.directory = directory;
        apply_dialog_preference(request);
        for (const std::string& f : registry.get_filter()) {
            request.filters << QString::fromStdString(f);
        }
    }
    // The WaitCursor object went out of scope with the block above, so it does not last while the
    // dialog is open.
    return prompt().open_file_name(request);
}

FileAnswer dialog_saveas(QWidget* parent, const QString& directory, const SaveFilters& filt,
                         const QString& caption) {
    FileRequest request;
    request.parent = parent;
    request.caption = caption;
    request.directory = directory;
    apply_dialog_preference(request);
    for (const SaveFilter& f : filt) {
        request.filters << f.filter;
    }
    // The lambda holds its own copy of the list, so it does not depend on how long the caller's
    // `filt` lives.
    request.suffix_for_filter = [filt](const QString& filter) {
        return ext_from_filter(filt, filter);
    };
    return prompt().save_file_name(request);
}

} // namespace orv::dialogs
