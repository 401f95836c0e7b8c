#pragma once
// Printing the view's signals: the platform's print dialog (through the prompt service), then
// the pages laid out by render::Document. A printer that writes a file (PDF) writes it to a
// temporary file that replaces the target only when the printing is complete; the file is then
// opened with the desktop's default application.

#include <functional>
#include <memory>

#include <QPointer>
#include <QString>

class QPrinter;
class QWidget;

namespace orv::view {
class SigView;
}

namespace orv::dialogs {

class PrintDialog {
public:
    // Opens a file with the desktop's default application.
    using Opener = std::function<void(const QString& path)>;

    // A printer with the platform's defaults; `filename` (the view's file, may be empty) names
    // the print job.
    PrintDialog(QWidget* parent, view::SigView* view, const QString& filename, Opener opener = {});
    ~PrintDialog();
    PrintDialog(const PrintDialog&) = delete;
    PrintDialog& operator=(const PrintDialog&) = delete;

    // Runs the print dialog modally; when it is accepted, lays out the view's signals and prints
    // them. Returns whether pages were printed. Fails with OSError when the printer cannot print
    // (an output file that cannot be written is then left as it was and not opened).
    bool exec();

    QPrinter& printer() { return *printer_; }

private:
    void print_to_file(const QString& path);

    QWidget* parent_;
    QPointer<view::SigView> view_;
    std::unique_ptr<QPrinter> printer_;
    Opener opener_;
};

} // namespace orv::dialogs
