#include "dialogs/print_dialog.h"

#include <QFileInfo>
#include <QPrinter>

#include "base/atomic_file.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/prompt.h"
#include "base/system.h"
#include "render/document.h"
#include "view/sig_view.h"
#include "view/wait_cursor.h"

namespace orv::dialogs {

namespace {

void print_pages(const render::Document& document, QPrinter& printer) {
    document.print(printer);
    if (printer.printerState() == QPrinter::Error) {
        throw OSError("the printer reported an error");
    }
}

} // namespace

PrintDialog::PrintDialog(QWidget* parent, view::SigView* view, const QString& filename,
                         Opener opener)
    : parent_(parent)
    , view_(view)
    , printer_(std::make_unique<QPrinter>())
    , opener_(opener ? std::move(opener) : Opener(&openfile_system)) {
    // The job's name is the file's name: the platform's dialog proposes "<name>.pdf" in the
    // working or home folder from it, which a name with folders would turn into a path that
    // does not exist.
    if (!filename.isEmpty()) {
        printer_->setDocName(QFileInfo(filename).fileName());
    }
}

PrintDialog::~PrintDialog() = default;

bool PrintDialog::exec() {
    PrintRequest request;
    request.parent = parent_;
    request.printer = printer_.get();
    if (!prompt().print_dialog(request) || !view_) {
        return false;
    }
    const QString path = printer_->outputFileName();
    if (path.isEmpty()) {
        const view::WaitCursor wait;
        print_pages(render::Document(view_->signals(), *printer_), *printer_);
        return true;
    }
    print_to_file(path);
    log::get("print")->info("printed to {}", path.toStdString());
    opener_(path);
    return true;
}

void PrintDialog::print_to_file(const QString& path) {
    const view::WaitCursor wait;
    // Fails here when the folder cannot be written.
    AtomicFile file(path.toStdString());
    file.release_descriptor();
    // The printer writes the temporary file (its name keeps the printer's output format).
    printer_->setOutputFileName(QString::fromStdString(file.temp_path().string()));
    try {
        print_pages(render::Document(view_->signals(), *printer_), *printer_);
    } catch (...) {
        printer_->setOutputFileName(path);
        throw;
    }
    printer_->setOutputFileName(path);
    file.commit();
}

} // namespace orv::dialogs
