#pragma once
// The file dialogs of the application: one existing signal file to open (with the registry's
// name filters) and a save dialog whose default suffix follows the chosen filter. Both go
// through the prompt service and use the desktop's dialog unless the preference "QtDialogs"
// asks for Qt's own.

#include <vector>

#include <QString>

#include "base/prompt.h"

class QWidget;

namespace orv::formats {
class FileManager;
}

namespace orv::dialogs {

// One save filter: the text shown in the dialog, e.g. "CSV text file (*.csv)", and the default
// suffix for it, e.g. ".csv" or "png" (a leading dot is dropped by the dialog).
struct SaveFilter {
    QString filter;
    QString ext;
};
using SaveFilters = std::vector<SaveFilter>;

// The save filters of the registry's writers, in registration order.
SaveFilters save_filters(const formats::FileManager& registry);

// The suffix of a filter text; "" for a text that is not one of the filters.
QString ext_from_filter(const SaveFilters& filt, const QString& filter);

// Asks for one existing file, starting in `directory` (empty: the current folder), with the
// registry's open filters, the entry for all known extensions first and selected. Returns the
// file (none when cancelled) and the filter selected when the dialog closed.
FileAnswer dialog_fileopen(QWidget* parent, const QString& directory = {});
FileAnswer dialog_fileopen(QWidget* parent, const QString& directory,
                           const formats::FileManager& registry);

// Asks for a file name to save to. `directory` may also name a suggested file. The default
// suffix is the selected filter's and follows the user's choice of filter.
FileAnswer dialog_saveas(QWidget* parent, const QString& directory, const SaveFilters& filt,
                         const QString& caption = QStringLiteral("Save As"));

} // namespace orv::dialogs
