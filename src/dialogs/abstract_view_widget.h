#pragma once
// The frame shared by the plot windows: a separate top-level window with the plot canvas, the
// navigation tool bar with "&Refresh" below it, and a line for notes (signals that left the
// view, thinned curves, empty spectra). Windows hold the view's signals weakly and draw them
// again from their current data on Refresh; a signal that has left the view (another file was
// loaded, the signal was deleted) is left out and named in the note.
//
// Curves of long signals follow the key range on screen: after every layout (a pan, a zoom, a
// resize) each is worked out again from its signal for the pixel columns on screen.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "dialogs/qcp.h"
#include "model/abstract_signal.h"
#include "render/plot_curves.h"

class QLabel;
class QPushButton;

namespace orv::dialogs {

class PlotToolBar;

class AbstractViewWidget : public QMainWindow {
    Q_OBJECT

public:
    // Title: the plotting facility's name, a blank and `title`. Deletes itself when closed.
    AbstractViewWidget(QWidget* parent, const QString& title);
    ~AbstractViewWidget() override;

    // Clears the figure and draws it again from the signals' current data (never throws).
    void refresh();
    // Adds a "&Quit" button to the tool bar that closes the window.
    void addquitbutton();

    // The note under the plot; empty when there is none.
    QString note() const;
    // Works out the following curves again where the key range on screen has changed (never
    // throws; run after every layout of the canvas).
    void update_curves();

    // At most this many points of all following curves together are plotted as samples;
    // longer windows are reduced per pixel column.
    static constexpr std::size_t kRawPoints = 1'000'000;

    QCustomPlot* canvas = nullptr;
    PlotToolBar* toolbar = nullptr;
    QPushButton* refresh_button = nullptr;
    QPushButton* quit_button = nullptr;

protected:
    // A signal as the window holds it: weakly, with its name for the note once it has gone.
    struct Held {
        std::weak_ptr<model::AbstractSignal> sig;
        std::string name;
    };
    static std::vector<Held> hold(const std::vector<model::SignalPtr>& signals);
    // The held signals still in the view, in order; the names of the others go to the note.
    std::vector<model::SignalPtr> alive(const std::vector<Held>& held);

    // Draws the figure into the cleared canvas (refresh() catches what it throws).
    virtual void draw() = 0;
    // Adds a line to the note.
    void add_note(const QString& line);
    // A new axes in row `row` of the canvas's layout, with a grid, dragged and zoomed in
    // `orientations`.
    QCPAxisRect* add_axes(int row, Qt::Orientations orientations = Qt::Horizontal | Qt::Vertical);
    // A legend in the top right corner of an axes.
    QCPLegend* add_legend(QCPAxisRect* axes);
    // A graph on an axes with a label, the index-th pen, in the legend.
    QCPGraph* add_graph(QCPAxisRect* axes, const QString& label, QCPLegend* legend);
    // The pen of the index-th curve: a colour of the cycle at opacity 0.75.
    static QPen curve_pen(std::size_t index);

    // Makes the graph follow a signal of the view (an analog curve or a binary staircase) at
    // `period` seconds per step. The signal is held weakly: once it has gone the curve stays as
    // it was.
    void follow(QCPGraph* graph, const model::SignalPtr& sig, double period);
    // Makes the graph follow values the window worked out itself (a spectrum's bins, one per
    // step of `period`), which the window owns as long as the curve is drawn. NaN values are
    // left out: the line joins their neighbours.
    void follow_owned(QCPGraph* graph, model::SignalPtr values, double period);
    // Fits the key axes to the longest followed signal (from 0, without margin) and the value
    // axes to the range of their analog curves with a 5 % margin.
    void fit_curves();
    // Fits every axis to its plotted data with a 5 % margin on the value axes, and on the key
    // axes when `pad_keys`; without any data the axes stay as they are.
    void fit_axes(bool pad_keys = true);
    // Widens a value range by 5 % on each side (an empty or single-value range to a width
    // that shows it).
    static std::pair<double, double> padded(double lo, double hi);

private:
    // A followed curve: its graph, the signal it is worked out from (a view's signal held
    // weakly, or values the window owns) and the key range it was last worked out for.
    struct Curve {
        QPointer<QCPGraph> graph;
        std::weak_ptr<model::AbstractSignal> viewed;
        model::SignalPtr owned;
        double period = 0.0;
        render::PixelWindow drawn;

        // The signal, or null once a view's signal has left the view.
        model::SignalPtr signal() const;
    };

    void clear_figure();

    QLabel* note_ = nullptr;
    QStringList note_lines_;
    std::vector<Curve> curves_;
    std::size_t next_pen_ = 0;
};

} // namespace orv::dialogs
