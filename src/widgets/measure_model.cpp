/*
 * Turns a list of signals and a span of steps into the cells of a table. set_contents() stores
 * both; a view's data() calls then go through text() to texts(), which runs measure() on a row's
 * first use and keeps the result in the row. A copy takes its own path, tab_separated() to
 * plain_texts(), which measures again and stores nothing. begin_replace() and end_replace()
 * enclose a model reset, and in between there are no rows and set_contents() does nothing.
 */
#include "widgets/measure_model.h"

#include <algorithm>
#include <cmath>

#include "base/no_events.h"
#include "base/num_text.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "model/measure.h"
#include "model/minmax_summary.h"
#include "widgets/event_guard.h"
#include "widgets/measure_text.h"

namespace orv::widgets {

namespace {

// `shown` and `tip` serve the table's header; `plain` heads the copied text and names the unit,
// because the numbers there carry none.
struct Heading {
    const char* shown;
    const char* plain;
    const char* tip;
};

// Indexed by Column: the entries must keep the enum's order, and a missing one would leave null
// texts at the end.
const Heading kHeadings[MeasureModel::ColumnCount] = {
    {"Signal", "Signal", "The signal's name"},
    {"Start", "Start", "Value (level) at the left end of the span"},
    {"End", "End", "Value (level) at the right end of the span"},
    {"Difference", "Difference", "End minus start"},
    {"Min", "Min", "Least sample in the span (both ends included)"},
    {"Max", "Max", "Greatest sample in the span"},
    {"Peak-peak", "Peak-peak", "Max minus min"},
    {"Mean", "Mean", "Mean of the samples that are numbers"},
    {"RMS", "RMS", "Root mean square of the samples that are numbers"},
    {"Std dev", "Std dev", "Standard deviation of the samples (divided by their count)"},
    {"NaN", "NaN", "Samples without a value"},
    {"Rising", "Rising", "Rising edges (low to high) in the span, both ends included"},
    {"Falling", "Falling", "Falling edges (high to low) in the span, both ends included"},
    {"Time high", "Time high [s]", "Time at a high level"},
    {"Duty", "Duty", "Share of the span at a high level"},
    {"Frequency", "Frequency [Hz]", "1 / period"},
    {"Period", "Period [s]", "Mean distance of the rising edges in the span"},
    {"Shortest pulse", "Shortest pulse [s]", "Shortest time between two edges in the span"},
    {"Longest pulse", "Longest pulse [s]", "Longest time between two edges in the span"},
};

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

MeasureModel::MeasureModel(QObject* parent)
    : QAbstractTableModel(parent) {}

void MeasureModel::set_contents(const std::vector<model::SignalPtr>& signals, MeasureSpan span) {
    // The reset opened by begin_replace() is still running; a second one must not start inside it.
    if (replacing()) {
        return;
    }
    // Rows are the same only if they hold the same signal objects in the same order, so swapping
    // two rows resets the table. A released signal locks to null and thus differs from a live one.
    bool same_rows = signals.size() == rows_.size();
    for (std::size_t i = 0; same_rows && i < signals.size(); ++i) {
        same_rows = rows_[i].sig.lock() == signals[i];
    }
    span_ = span;
    if (!same_rows) {
        const NoEventsScope resetting("a reset of the measurements");
        beginResetModel();
        rows_.clear();
        for (const model::SignalPtr& sig : signals) {
            // No texts yet: the first request for a cell measures the row, so a row nobody asks
            // for costs nothing.
            rows_.push_back(Row{sig, std::nullopt});
        }
        endResetModel();
        return;
    }
    // Rows measured before (they have been shown) are measured again now, and only the cells
    // whose text changed are announced: the table repaints just those (painting text is what
    // a refresh costs most).
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        Row& row = rows_[r];
        // Not asked for since the last reset, so no view holds an old text of it; its first
        // request will use the new span.
        if (!row.texts) {
            continue;
        }
        // Moving from the texts leaves the optional still holding a value; the reset() after it is
        // what makes texts(r) measure again with the new span_.
        const Texts before = std::move(*row.texts);
        row.texts.reset();
        const Texts& now = texts(r);
        for (int c = 0; c < ColumnCount; ++c) {
            if (now.shown[static_cast<std::size_t>(c)] !=
                before.shown[static_cast<std::size_t>(c)]) {
                const QModelIndex cell = index(static_cast<int>(r), c);
                Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
            }
        }
    }
}

void MeasureModel::begin_replace() {
    // Pairs nest by counting, and just the outermost begin opens the reset: begin, begin, end, end
    // counts 1, 2, 1, 0.
    if (replacing_++ > 0) {
        return;
    }
    beginResetModel();
    rows_.clear();
}

void MeasureModel::end_replace() {
    // An end without a begin is ignored, so the counter cannot drop below zero and no reset is
    // ended that was not begun.
    if (replacing_ == 0 || --replacing_ > 0) {
        return;
    }
    endResetModel();
}

int MeasureModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int MeasureModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MeasureModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return text(index.row(), index.column());
    }
    if (role == Qt::TextAlignmentRole && index.column() != Signal) {
        return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Like a request for text, this measures the row if it has no texts yet, since `waiting` is
    // known only afterwards.
    if (role == Qt::ToolTipRole && texts(static_cast<std::size_t>(index.row())).waiting) {
        return QStringLiteral("Its samples are still being read: measured once they are all "
                              "there");
    }
    return {};
}

QVariant MeasureModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The bounds protect the kHeadings lookup; vertical headers fall through to Qt's own row
    // numbers.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) {
        return QString::fromLatin1(kHeadings[section].shown);
    }
    if (role == Qt::ToolTipRole) {
        return QString::fromLatin1(kHeadings[section].tip);
    }
    return {};
}

QString MeasureModel::text(int row, int column) const {
    // Checked before the casts: a negative row would become a huge index, and texts() does not
    // check its argument.
    if (row < 0 || row >= rowCount() || column < 0 || column >= ColumnCount) {
        return {};
    }
    return texts(static_cast<std::size_t>(row)).shown[static_cast<std::size_t>(column)];
}

// Fills the row's mutable texts from a const method, so painting can trigger the measurement. The
// reference lasts until the row's texts are reset or rows_ changes.
const MeasureModel::Texts& MeasureModel::texts(std::size_t row) const {
    const Row& r = rows_[row];
    if (!r.texts) {
        // Called from Qt's painting: a signal that cannot be measured shows empty cells and
        // the error is logged, nothing is thrown.
        const bool measured = guarded("measurements", [&] {
            // The lock keeps the signal alive while it is measured. One that is released or marked
            // destroyed gives empty cells, its name included.
            const model::SignalPtr sig = r.sig.lock();
            r.texts = sig && !sig->destroyed() ? measure(*sig, false) : Texts{};
        });
        // The failure is stored as empty texts too; otherwise every repaint would measure the row
        // again and log the same error.
        if (!measured) {
            r.texts = Texts{};
        }
    }
    return *r.texts;
}

// The texts kept in the row cannot serve here, as they were made without the plain numbers. After
// an error `t` is still empty, so one failing signal leaves blanks and the other rows are copied.
MeasureModel::Texts MeasureModel::plain_texts(std::size_t row) const {
    Texts t;
    guarded("measurements", [&] {
        const model::SignalPtr sig = rows_[row].sig.lock();
        if (sig && !sig->destroyed()) {
            t = measure(*sig, true);
        }
    });
    return t;
}

namespace {

// Measurements need the whole signal (its summaries, its transition list): one whose samples or
// transitions are still to come from its file would read the rest of it now, while the table
// paints, and the wait for it would paint its progress inside that paint. Its cells stay empty
// until the background reading has brought everything; the panel follows as the rows are
// repainted.
bool waits_for_its_file(const model::AbstractSignal& sig) {
    // Also a binary signal whose file gives another signal in its place (its transitions end
    // early).
    return sig.loading() ||
           (sig.isdigital() && static_cast<const model::Bsig&>(sig).known().until < sig.nbsteps());
}

// The resolution of the signal's values (see value_resolution), from the range of all its
// samples.
double resolution_of(const model::Asig& sig) {
    const std::span<const double> x = sig.get_data();
    if (x.empty()) {
        return 0.0;
    }
    // Taken over the whole signal, not the span, so the resolution stays put while the user moves
    // the span.
    const model::MinMaxNan all = sig.minmax_summary().query(x, 0, x.size());
    return all.empty() ? 0.0 : value_resolution(all.mn, all.mx);
}

} // namespace

MeasureModel::Texts MeasureModel::measure(const model::AbstractSignal& sig, bool plain) const {
    Texts t;
    const auto set = [&t](Column c, QString shown, QString plain_number) {
        t.shown[c] = std::move(shown);
        t.plain[c] = std::move(plain_number);
    };
    // Without `plain` this gives an empty string, which spares the display the cost of number
    // texts it does not show.
    const auto number = [plain](double v) { return plain ? qs(repr_double(v)) : QString(); };
    set(Signal, qs(sig.name()), qs(sig.name()));
    // Checked after the name is set, so the name is still shown. These texts are kept like others:
    // the row is measured again only when set_contents() runs after the reading has ended.
    if (waits_for_its_file(sig)) {
        t.waiting = true;
        return t;
    }
    if (!sig.isdigital()) {
        // isdigital() decides which class the signal is cast to. The binary columns are not set
        // here and stay empty.
        const auto& a = static_cast<const model::Asig&>(sig);
        const model::AnalogMeasure m = model::measure_analog(a, span_.from, span_.to);
        const QString unit = qs(sig.info().unit());
        const double resolution = resolution_of(a);
        const auto value = [&](Column c, double v) {
            set(c, eng_text(v, unit, resolution), number(v));
        };
        value(Start, m.start);
        value(End, m.end);
        value(Difference, m.delta);
        value(Min, m.min);
        value(Max, m.max);
        value(PeakToPeak, m.peak_to_peak);
        value(Mean, m.mean);
        value(Rms, m.rms);
        value(StdDev, m.stddev);
        set(NanCount, QString::number(m.nan_count), QString::number(m.nan_count));
        return t;
    }
    const auto& b = static_cast<const model::Bsig&>(sig);
    const model::BinaryMeasure m = model::measure_binary(b, span_.from, span_.to);
    // Durations below come from time_from_step() on a count of steps, which relies on step 0 lying
    // at time 0 and on steps of equal length.
    const double step_seconds = sig.time_from_step(1);
    const auto time = [&](Column c, double seconds) {
        set(c, eng_text(seconds, QStringLiteral("s")), number(seconds));
    };
    // A missing pulse length is shown as "none" but copied as an empty field, so the copied column
    // holds numbers only.
    const auto pulse = [&](Column c, const std::optional<std::int64_t>& steps) {
        if (steps) {
            time(c, sig.time_from_step(*steps));
        } else {
            set(c, QStringLiteral("none"), QString());
        }
    };
    set(Start, qs(model::level_text(m.start)), qs(model::level_text(m.start)));
    set(End, qs(model::level_text(m.end)), qs(model::level_text(m.end)));
    set(Rising, QString::number(m.rising), QString::number(m.rising));
    set(Falling, QString::number(m.falling), QString::number(m.falling));
    time(TimeHigh, sig.time_from_step(m.high_steps));
    if (zero_span()) {
        // A span of no time has no share of it and no frequency: those cells stay empty.
        pulse(ShortestPulse, m.shortest_pulse);
        pulse(LongestPulse, m.longest_pulse);
        return t;
    }
    set(Duty,
        std::isnan(m.duty) ? QStringLiteral("nan")
                           : QString::number(m.duty * 100.0, 'f', 2) + QStringLiteral(" %"),
        number(m.duty));
    // With steps of 0.001 s a period of 4 steps gives 0.004 s and 250 Hz. A period that is NaN
    // makes the frequency NaN as well.
    const double period = m.period_steps * step_seconds;
    const double frequency = 1.0 / period;
    set(Frequency, eng_text(frequency, QStringLiteral("Hz")), number(frequency));
    time(Period, period);
    pulse(ShortestPulse, m.shortest_pulse);
    pulse(LongestPulse, m.longest_pulse);
    return t;
}

std::pair<std::int64_t, std::int64_t> MeasureModel::steps() const {
    // std::minmax returns references into span_; the declared return type copies the values. A
    // span from 120 to 20 gives 20 and 120.
    return std::minmax(span_.from, span_.to);
}

std::pair<double, double> MeasureModel::times() const {
    // Sorted apart from the steps, so the two pairs match as long as time grows with the step.
    return std::minmax(span_.from_time, span_.to_time);
}

QString MeasureModel::span_text() const {
    const auto [from, to] = steps();
    const auto [t0, t1] = times();
    const double seconds = t1 - t0;
    // Steps 20 to 120 at times 0.02 s and 0.12 s make 100 steps, 0.1 s and a 1/time of 10 Hz.
    QString text = QStringLiteral("Span: step %1 to %2, %3 steps, %4")
                       .arg(from)
                       .arg(to)
                       .arg(to - from)
                       .arg(eng_text(seconds, QStringLiteral("s")));
    // With both ends on one step the time is zero and its inverse would be infinite.
    if (!zero_span()) {
        text += QStringLiteral(", 1/time ") + eng_text(1.0 / seconds, QStringLiteral("Hz"));
    }
    return text;
}

QString MeasureModel::tab_separated() const {
    const QChar tab = QLatin1Char('\t');
    const auto [from, to] = steps();
    const auto [t0, t1] = times();
    const double seconds = t1 - t0;
    QString out = QStringLiteral("From step\tTo step\tSteps\tTime [s]\t1/time [Hz]\n");
    // A span of no time leaves the fifth field empty. The blank line parts the span's block from
    // the signal table.
    out += QStringLiteral("%1\t%2\t%3\t%4\t%5\n\n")
               .arg(from)
               .arg(to)
               .arg(to - from)
               .arg(qs(repr_double(seconds)),
                    zero_span() ? QString() : qs(repr_double(1.0 / seconds)));
    // Unit has no Column of its own, so it is written by hand here and in each row, between the
    // name and the loop from Start.
    out += QStringLiteral("Signal\tUnit");
    for (int c = Start; c < ColumnCount; ++c) {
        out += tab + QString::fromLatin1(kHeadings[c].plain);
    }
    out += QLatin1Char('\n');
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        // Measures every row anew, including those never shown. A signal still being read gives
        // its name and empty measurement fields.
        const Texts t = plain_texts(r);
        // Locked again for the unit, as plain_texts() hands back only texts. Binary and vanished
        // signals get an empty unit field.
        const model::SignalPtr sig = rows_[r].sig.lock();
        out += t.plain[Signal] + tab +
               (sig && !sig->destroyed() && !sig->isdigital() ? qs(sig->info().unit()) : QString());
        // Empty cells are written too, which keeps each line at the header's 20 fields: name, unit
        // and 18 measurements.
        for (int c = Start; c < ColumnCount; ++c) {
            out += tab + t.plain[static_cast<std::size_t>(c)];
        }
        out += QLatin1Char('\n');
    }
    return out;
}

} // namespace orv::widgets
