#pragma once
// The table of the measurements panel: one row per shown signal, one column per measurement,
// over one span of steps. A row is measured when it is first shown (from the signal's
// summaries, so any span costs about the same) and its texts are kept until the span or the
// rows change. Analog rows fill the analog columns, binary rows the binary ones. A signal whose
// samples or transitions are still to come from its file shows only its name: measuring it
// would read the rest of the file while the table paints.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QString>

#include "model/abstract_signal.h"

namespace orv::widgets {

// The span measured: from one end to the other, in either order, with the times of both ends
// in seconds.
struct MeasureSpan {
    std::int64_t from = 0;
    std::int64_t to = 0;
    double from_time = 0.0;
    double to_time = 0.0;
    friend bool operator==(const MeasureSpan&, const MeasureSpan&) = default;
};

class MeasureModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        Signal,
        Start,
        End,
        Difference,
        Min,
        Max,
        PeakToPeak,
        Mean,
        Rms,
        StdDev,
        NanCount,
        Rising,
        Falling,
        TimeHigh,
        Duty,
        Frequency,
        Period,
        ShortestPulse,
        LongestPulse,
        ColumnCount
    };

    explicit MeasureModel(QObject* parent = nullptr);

    // New rows or a new span: texts are made again when next shown. Nothing while the rows'
    // signals are replaced (between begin_replace() and end_replace()).
    void set_contents(const std::vector<model::SignalPtr>& signals, MeasureSpan span);
    MeasureSpan span() const { return span_; }
    // The signals shown are about to be released or replaced: the model resets to no rows and
    // keeps none of them until end_replace() ends the reset (pairs may nest). No events may
    // run in between (the view holds them, base/no_events.h).
    void begin_replace();
    void end_replace();
    bool replacing() const { return replacing_ > 0; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The text shown in a cell (measured on demand).
    QString text(int row, int column) const;
    // Everything as tab-separated text for a spreadsheet: the span, then a header line and one
    // line per signal with plain numbers (values in the signal's unit, times in seconds,
    // frequencies in hertz, the duty as a fraction).
    QString tab_separated() const;
    // The span line shown above the table: its ends, steps, time and 1/time.
    QString span_text() const;

private:
    struct Texts {
        std::array<QString, ColumnCount> shown;
        std::array<QString, ColumnCount> plain;
        bool waiting = false; // the signal's file is still being read
    };
    // The plain numbers of a row, measured afresh (not kept).
    Texts plain_texts(std::size_t row) const;
    struct Row {
        std::weak_ptr<model::AbstractSignal> sig;
        mutable std::optional<Texts> texts;
    };

    const Texts& texts(std::size_t row) const;
    // The texts shown, and with `plain` also the plain numbers (only a copy needs them).
    Texts measure(const model::AbstractSignal& sig, bool plain) const;

    // The span's ends in ascending order, and whether it covers no time.
    std::pair<std::int64_t, std::int64_t> steps() const;
    std::pair<double, double> times() const;
    bool zero_span() const { return span_.from == span_.to; }

    std::vector<Row> rows_;
    MeasureSpan span_;
    int replacing_ = 0;
};

} // namespace orv::widgets
