/*
 * Gives a QCustomPlot canvas buttons for showing all data, panning, zooming into a rectangle and
 * saving. The check states of the Pan and Zoom actions are the only record of the mouse mode: the
 * setters keep at most one of them on, and apply_mode carries the result over to the canvas.
 * Saving asks for a name, completes its suffix and leaves the writing to write_figure, which picks
 * the format from the path and reports failure by throwing. The tool bar catches such errors and
 * logs them.
 */
#include "dialogs/plot_tool_bar.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>

#include "base/atomic_file.h"
#include "base/error_report.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/prompt.h"
#include "dialogs/qcp.h"

namespace orv::dialogs {

namespace {

// These texts are also keys: save_figure compares the selected filter with them to choose a
// suffix, so the dialog has to be given exactly the same strings.
const QString kPngFilter = QStringLiteral("PNG image (*.png)");
const QString kPdfFilter = QStringLiteral("PDF document (*.pdf)");

std::shared_ptr<spdlog::logger> logger() {
    return log::get("plot");
}

// Any path without this ending is written as PNG by write_figure. Case does not matter: "Plot.PDF"
// is a PDF too.
bool is_pdf(const QString& path) {
    return path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
}

// Runs a tool-bar action; an error is logged with its trace, never passed on to Qt.
template <class F>
bool guarded(const char* what, F&& action) {
    // The result says whether the action ran to its end; save_figure returns it to its caller.
    try {
        action();
        return true;
    } catch (...) {
        log::exception(logger(), log::Level::Error, what, std::current_exception());
        return false;
    }
}

} // namespace

PlotToolBar::PlotToolBar(QCustomPlot* canvas, QWidget* parent)
    : QToolBar(parent)
    , canvas_(canvas) {
    setIconSize(QSize(22, 22));
    action_home = addAction(QIcon(QStringLiteral(":/icons/ikony/go-home.png")),
                            QStringLiteral("Home"), this, &PlotToolBar::home);
    action_home->setToolTip(QStringLiteral("Show all the data"));
    action_pan =
        addAction(QIcon(QStringLiteral(":/icons/ikony/transform-move.png")), QStringLiteral("Pan"));
    action_pan->setCheckable(true);
    action_pan->setToolTip(QStringLiteral("Drag the plot with the left mouse button"));
    connect(action_pan, &QAction::toggled, this, &PlotToolBar::set_pan);
    action_zoom =
        addAction(QIcon(QStringLiteral(":/icons/ikony/zoom-select.png")), QStringLiteral("Zoom"));
    action_zoom->setCheckable(true);
    action_zoom->setToolTip(
        QStringLiteral("Zoom into a rectangle drawn with the left mouse button"));
    connect(action_zoom, &QAction::toggled, this, &PlotToolBar::set_zoom);
    action_save = addAction(QIcon(QStringLiteral(":/icons/ikony/document-save.png")),
                            QStringLiteral("Save"), this, [this] { save_figure(); });
    action_save->setToolTip(QStringLiteral("Save the figure as a PNG picture or a PDF document"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Both actions start unchecked, so this sets the arrow cursor and leaves only zooming by
    // wheel.
    apply_mode();
}

void PlotToolBar::home() {
    guarded("The plot cannot show all its data", [this] {
        if (canvas_ == nullptr) {
            return;
        }
        // A home function, when one is set, replaces the plain rescaling of the axes. The replot
        // afterwards serves both ways, as changing the axis ranges does not by itself redraw the
        // canvas.
        if (home_) {
            home_();
        } else {
            canvas_->rescaleAxes();
        }
        canvas_->replot();
    });
}

// Runs from the action's toggled signal and can also be called directly. Setting a check state
// that is already there emits nothing, so the two do not call each other without end. With Zoom
// on, switching Pan on unchecks Zoom, which runs set_zoom(false) and apply_mode, and then
// apply_mode runs once more here with the final states.
void PlotToolBar::set_pan(bool on) {
    action_pan->setChecked(on);
    if (on) {
        action_zoom->setChecked(false);
    }
    apply_mode();
}

void PlotToolBar::set_zoom(bool on) {
    action_zoom->setChecked(on);
    if (on) {
        action_pan->setChecked(false);
    }
    apply_mode();
}

// Works everything out from the two check states, so it can be repeated at will. Wheel zoom stays
// on in each mode; dragging and the selection rectangle both use the mouse button, so they must
// not be on together.
void PlotToolBar::apply_mode() {
    if (canvas_ == nullptr) {
        return;
    }
    canvas_->setInteraction(QCP::iRangeZoom, true);
    canvas_->setInteraction(QCP::iRangeDrag, action_pan->isChecked());
    canvas_->setSelectionRectMode(action_zoom->isChecked() ? QCP::srmZoom : QCP::srmNone);
    canvas_->setCursor(action_pan->isChecked()
                           ? Qt::OpenHandCursor
                           : (action_zoom->isChecked() ? Qt::CrossCursor : Qt::ArrowCursor));
}

// Returns false for a missing canvas, a cancelled dialog or a failed write, and true only once the
// file has been committed.
bool PlotToolBar::save_figure() {
    if (canvas_ == nullptr) {
        return false;
    }
    FileRequest request;
    request.parent = window();
    request.caption = QStringLiteral("Save the figure");
    request.filters = QStringList{kPngFilter, kPdfFilter};
    request.suffix_for_filter = [](const QString& filter) {
        return filter == kPdfFilter ? QStringLiteral("pdf") : QStringLiteral("png");
    };
    const FileAnswer answer = prompt().save_file_name(request);
    if (!answer.path || answer.path->isEmpty()) {
        return false;
    }
    QString path = *answer.path;
    // A suffix in the name wins over the filter. "plot" with the PDF filter becomes "plot.pdf",
    // but "plot.png" with the same filter stays as it is and is written as a PNG.
    if (QFileInfo(path).suffix().isEmpty()) {
        path +=
            answer.selected_filter == kPdfFilter ? QStringLiteral(".pdf") : QStringLiteral(".png");
    }
    return guarded("Cannot save the figure", [&] {
        write_figure(*canvas_, path);
        logger()->info("figure saved to {}", path.toStdString());
    });
}

void write_figure(QCustomPlot& canvas, const QString& path) {
    AtomicFile file(std::filesystem::path(QFile::encodeName(path).toStdString()));
    if (is_pdf(path)) {
        // The PDF writer opens the file by name: let it write the temporary file.
        file.release_descriptor();
        // decodeName undoes the encodeName above: savePdf takes a QString, while the temporary
        // path is in the file system's own encoding.
        const QString temp = QFile::decodeName(file.temp_path().c_str());
        if (!canvas.savePdf(temp)) {
            throw OSError("cannot write the PDF document " + path.toStdString());
        }
    } else {
        // The picture is encoded in memory first, so a failure throws before a byte is written.
        // The format is named explicitly because a buffer has no file name to derive it from.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!canvas.toPixmap().save(&buffer, "PNG")) {
            throw OSError("cannot make the PNG picture for " + path.toStdString());
        }
        file.write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    // Reached only when neither branch has thrown, so an incomplete figure is not committed.
    file.commit();
}

} // namespace orv::dialogs
