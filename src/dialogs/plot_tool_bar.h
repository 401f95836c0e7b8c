#pragma once
// The navigation tool bar under a plot: Home shows the whole data again, Pan drags the axes
// with the mouse, Zoom zooms into a rectangle drawn with the mouse, Save writes the figure as a
// PNG picture or a PDF document. Pan and Zoom exclude each other; the mouse wheel always zooms.

#include <functional>

#include <QPointer>
#include <QToolBar>

class QAction;
class QCustomPlot;

namespace orv::dialogs {

class PlotToolBar : public QToolBar {
    Q_OBJECT

public:
    PlotToolBar(QCustomPlot* canvas, QWidget* parent);

    // What Home does; without it every axis is fitted to its data.
    void set_home(std::function<void()> home) { home_ = std::move(home); }
    // Home, Pan, Zoom and Save as the actions do them (they never throw).
    void home();
    void set_pan(bool on);
    void set_zoom(bool on);
    // Asks for a file name through the prompt service and writes the figure there; false when
    // the dialog was cancelled or the write failed (logged with its trace).
    bool save_figure();

    QAction* action_home = nullptr;
    QAction* action_pan = nullptr;
    QAction* action_zoom = nullptr;
    QAction* action_save = nullptr;

private:
    // Sets the canvas's mouse interactions from the Pan and Zoom states.
    void apply_mode();

    QPointer<QCustomPlot> canvas_;
    std::function<void()> home_;
};

// Writes the figure of a canvas to a file, replacing it atomically: a PDF document for a name
// ending in ".pdf", a PNG picture otherwise. Fails with OSError.
void write_figure(QCustomPlot& canvas, const QString& path);

} // namespace orv::dialogs
