/*
 * Holds the signals shown in one window together with their cursor, zoom window and modified flag,
 * and passes changes on to the attached table, ruler, form and time difference button. Contents
 * change in a fixed order: old signals are released, rows cleared, new signals put in place, the
 * zoom set and rows added, with changed() telling listeners. Cursor and zoom requests are clamped,
 * stored and then repainted. Row pictures come from a pixmap cache that knows nothing of the zoom,
 * so a new window empties it. While a file is still being read, its signals may be replaced by new
 * ones of the same name.
 */
#include "view/sig_view.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <QByteArray>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include "base/atomic_file.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/product.h"
#include "model/asig.h"
#include "render/compare.h"
#include "render/row_painter.h"
#include "view/view_prompt.h"
#include "view/wait_cursor.h"

namespace orv::view {

namespace {

std::shared_ptr<spdlog::logger> logger() {
    return log::get("view");
}

// The two painters all views share; they keep nothing between renders.
render::RowPainter& row_painter() {
    static render::RowPainter painter;
    return painter;
}

// One JSON string with every character outside ASCII written as a \u escape (UTF-16 units).
QString ascii_json_string(const QString& s) {
    // A JSON document has an array or object at its top, so the string travels inside an array and
    // the two brackets are cut off again; the quotes stay.
    const QByteArray one = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    const QString quoted = QString::fromUtf8(one.mid(1, one.size() - 2));
    QString out;
    out.reserve(quoted.size());
    for (const QChar c : quoted) {
        if (c.unicode() < 0x80) {
            out += c;
        } else {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

} // namespace

// signals_replacing() now and signals_replaced() at the end of the scope, also when an exception
// leaves it; no events run in between.
class SigView::ReplaceScope {
public:
    explicit ReplaceScope(SigView& view)
        : view_(view) {
        Q_EMIT view_.signals_replacing();
    }
    // Runs before no_events_ is destroyed, so the listeners are called while events are still held
    // back. Slots connected here must not throw: a destructor is noexcept.
    ~ReplaceScope() { Q_EMIT view_.signals_replaced(); }
    ReplaceScope(const ReplaceScope&) = delete;
    ReplaceScope& operator=(const ReplaceScope&) = delete;

private:
    SigView& view_;
    // As a member it is set up before the constructor's body emits signals_replacing().
    const NoEventsScope no_events_{"a replacement of the signals"};
};

SigView::SigView(QObject* parent)
    : QObject(parent)
    , cache_(std::make_unique<PixmapCacheView>()) {
    render::install_compare_factory();
    allsig_.reset_variables();
}

SigView::~SigView() = default;

void SigView::set_ruler(RulerPort* ruler) {
    // The ports are optional: the view tests them for null before use, so passing null detaches
    // one.
    ruler_ = ruler;
    if (ruler_ != nullptr) {
        ruler_->set_view(this);
    }
}

void SigView::set_form(FormPort* form) {
    form_ = form;
    if (form_ != nullptr && form_->horizontal_scroll_bar() != nullptr) {
        // The callback captures this view by plain pointer, so the scroll bar must not report
        // values once the view is gone.
        form_->horizontal_scroll_bar()->on_value_changed([this](int v) { on_scroll(v); });
    }
}

void SigView::set_tablewidget(TablePort* table) {
    table_ = table;
    if (table_ != nullptr) {
        table_->set_view(this);
    }
}

void SigView::set_timediffbutton(TimeDiffPort* button) {
    timediffbutton_ = button;
}

const std::vector<model::Marker>& SigView::get_stepsmarkers() const {
    return allsig_.get_stepsmarkers();
}

const std::vector<model::Marker>& SigView::get_stepsmarkers2() const {
    return allsig_.get_stepsmarkers2();
}

QWidget* SigView::parent_widget() const {
    return form_ != nullptr ? form_->widget() : nullptr;
}

// ---- loading and contents

void SigView::release_signals(const model::SignalContainer* keep) {
    // Compared by address, so that only the very same objects are spared; a signal of the same
    // name in another object is destroyed.
    std::set<const model::AbstractSignal*> kept;
    if (keep != nullptr) {
        for (const auto& s : *keep) {
            kept.insert(s.get());
        }
    }
    for (const auto& s : allsig_) {
        // Signals handed in again (e.g. a container made from this view) stay usable.
        if (!kept.contains(s.get())) {
            s->destroy();
        }
    }
    if (keep == nullptr) {
        compared_.clear();
        return;
    }
    // compared_ shares ownership of the partner signals. A partner stays only while one of the
    // signals kept is still compared with it.
    std::erase_if(compared_, [&](const model::SignalPtr& partner) {
        return std::none_of(keep->begin(), keep->end(),
                            [&](const model::SignalPtr& s) { return s->cmp_obj() == partner; });
    });
}

void SigView::prune_compared() {
    std::erase_if(compared_, [&](const model::SignalPtr& partner) {
        return std::none_of(allsig_.begin(), allsig_.end(), [&](const model::SignalPtr& s) {
            // A destroyed signal no longer counts as a user of its partner, even if it still
            // stands in the container.
            return !s->destroyed() && s->cmp_obj() == partner;
        });
    });
}

void SigView::reset_variables() {
    allsig_.reset_variables();
    zoom_start_ = 0;
    zoom_end_ = 0;
    actualstep_ = 0;
    last_actualstep_ = 0;
    // Qt's pixmap cache is shared by the whole process, so the pictures of other views go too;
    // they are drawn again when next asked for.
    PixmapCacheView::clear();
}

void SigView::clear() {
    // Between the release of the signals and the clearing of the table, the rows still stand for
    // destroyed signals. The scope keeps events, and so paints, from running in between.
    const ReplaceScope replace(*this);
    release_signals(nullptr);
    if (table_ != nullptr) {
        table_->clear_tablewidget();
    }
    reset_variables();
    Q_EMIT changed();
}

void SigView::load_allsig(const model::SignalContainer& other) {
    // The two scopes end in reverse order: signals_replaced() goes out while the table rebuild is
    // still open.
    const ModifScope modif(*this);
    const ReplaceScope replace(*this);
    // The container given may share signals with this view, and those are spared. It must not be
    // this view's own container, which reset_variables() resets before the loop below reads it.
    release_signals(&other);
    if (table_ != nullptr) {
        table_->clear_tablewidget();
    }
    reset_variables();
    Q_EMIT changed();
    for (const auto& s : other) {
        allsig_.add_signal(s);
    }
    for (const auto& m : other.get_stepsmarkers()) {
        allsig_.set_marker(m);
    }
    allsig_.set_fileinfo(other.fileinfo());
    allsig_.set_loading_file(other.loading_file(), other.loading_version());
    reset();
    // Again with the new signals in place, so lists and dialogs follow the new contents.
    Q_EMIT changed();
}

void SigView::reset() {
    const ModifScope modif(*this);
    if (table_ != nullptr) {
        table_->clear_tablewidget();
    }
    // The table has no rows at this point, so the rows added below paint straight away with the
    // final window. The signals must already be in the container, since the full window is taken
    // from nbsteps().
    set_zoom();
    if (table_ != nullptr) {
        for (const auto& s : allsig_) {
            if (!s->hidden()) {
                table_->add_signal(s);
            }
        }
    }
}

void SigView::add_signal(const model::SignalPtr& sig) {
    allsig_.add_signal(sig);
    if (table_ != nullptr) {
        table_->add_signal(sig);
        set_modified(true);
    }
    Q_EMIT changed();
}

void SigView::hide(const std::vector<model::SignalPtr>& signals) {
    {
        // The inner block ends this scope before changed() is emitted, so listeners find the table
        // complete.
        const ModifScope modif(*this);
        for (const auto& s : signals) {
            if (table_ != nullptr) {
                table_->remove_signal(s);
            }
            s->set_hidden(true);
            s->taint();
        }
    }
    Q_EMIT changed();
}

void SigView::delete_signals(const std::vector<model::SignalPtr>& signals) {
    if (signals.empty()) {
        show_warning(parent_widget(), QStringLiteral("..."), QStringLiteral("No signals selected"));
        return;
    }
    if (!locked()) {
        // The rows go first, while the signals are still in the container.
        hide(signals);
        for (const auto& s : signals) {
            allsig_.remove_signal(*s);
        }
        // Only now can the partners that were compared with nothing but the deleted signals be
        // told apart and let go.
        prune_compared();
        set_modified(true);
    } else {
        show_warning(parent_widget(), QStringLiteral("orvalis"),
                     QStringLiteral("Signals are locked for edit.\n\nMenu -> Edit -> Unlock"));
    }
    Q_EMIT changed();
}

void SigView::set_lenght(std::optional<std::int64_t> steps, std::optional<double> seconds) {
    allsig_.set_lenght(steps, seconds);
    set_zoom();
    // The cursor must stay below the new length: cut to 500 steps, a cursor at 500 goes back to 0,
    // one at 499 stays.
    if (actualstep_ >= nbsteps()) {
        actualstep_ = 0;
    }
    set_modified(true);
}

void SigView::set_period(const model::SamplePeriod& period) {
    set_modified(true);
    allsig_.set_period(period);
}

void SigView::resample(const model::SamplePeriod& newperiod) {
    // A refused resample changes nothing, so the window is marked modified only afterwards.
    allsig_.resample(newperiod);
    set_modified(true);
}

void SigView::add_to_compare(model::SignalContainer& other) {
    // Compared rows are painted from every sample of both signals: read what is still to come
    // now, while the user waits for the compare, rather than in a paint.
    for (const model::SignalContainer* c : {static_cast<const model::SignalContainer*>(&allsig_),
                                            static_cast<const model::SignalContainer*>(&other)}) {
        // Both containers may be changed below as well, the other one included: it can be
        // resampled and given a new length to match this one.
        for (const auto& s : *c) {
            if (!s->isdigital()) {
                static_cast<const model::Asig&>(*s).load_all();
            }
        }
    }
    const model::SamplePeriod mine = allsig_.period();
    const model::SamplePeriod theirs = other.period();
    if (mine != theirs) {
        // The finer period wins: with 10 ms here and 1 ms there, this view is resampled to 1 ms
        // and the other container is left alone.
        const model::SamplePeriod shorter = theirs < mine ? theirs : mine;
        logger()->warn("signals with different periods ({};{}) changing to {}", mine.repr(),
                       theirs.repr(), shorter.repr());
        if (mine != shorter) {
            resample(shorter);
        }
        if (theirs != shorter) {
            other.resample(shorter);
        }
    }
    // Lengths are read only after the periods agree, because resampling changes the number of
    // steps and counts of different periods cannot be compared.
    const std::int64_t n_mine = allsig_.nbsteps();
    const std::int64_t n_theirs = other.nbsteps();
    if (n_mine != n_theirs) {
        const std::int64_t longer = std::max(n_mine, n_theirs);
        logger()->warn("signals with different lenghts ({};{}) changing to {}", n_mine, n_theirs,
                       longer);
        allsig_.expand_or_shrink(longer);
        other.expand_or_shrink(longer);
    }
    int pairs = 0;
    for (const auto& s : allsig_) {
        for (const auto& o : other) {
            // Partners are found by name and kind; an analog and a binary signal of the same name
            // are not paired.
            if (s->name() != o->name() || s->isdigital() != o->isdigital()) {
                continue;
            }
            const model::MinMax r = o->get_min_and_max();
            // A range of NaN means there is no number to compare with, so the pair is skipped and
            // keeps whatever compare it had.
            if (std::isnan(r.min) || std::isnan(r.max)) {
                continue;
            }
            s->setcmp_sigobj(o);
            // Two signals of the same name can share one partner, which is then held only once.
            if (std::find(compared_.begin(), compared_.end(), o) == compared_.end()) {
                compared_.push_back(o);
            }
            s->mk_compare();
            ++pairs;
            if (s->isdigital() && table_ != nullptr) {
                table_->double_binary(s);
            }
        }
    }
    // A partner that another one has replaced, from an earlier compare or by a second match in
    // this one, is no longer any signal's cmp_obj() and is let go here.
    prune_compared();
    set_zoom();
    logger()->info("add to compare {}", pairs);
}

void SigView::show_loading_signals() {
    if (!allsig_.loading_file()) {
        return;
    }
    if (!allsig_.loading_stale()) {
        allsig_.adopt_loading_signals(); // lets a complete file go
        return;
    }
    // The rows stay as the user left them: a signal given anew takes the place, the hidden
    // flag and the row of the one it replaces (by name); one the file did not give before (the
    // column that was the time axis) gets a row in the file's order.
    std::vector<std::pair<std::string, bool>> hidden_before;
    // Names and flags are copied now, because the signals themselves may be replaced by
    // adopt_loading_signals().
    for (const auto& s : allsig_) {
        hidden_before.emplace_back(s->name(), s->hidden());
    }
    std::vector<std::string> rows_before;
    if (table_ != nullptr) {
        for (const auto& s : table_->get_signallist()) {
            rows_before.push_back(s->name());
        }
    }
    // The names that have a row, in the container's order. For signals a, b, c with rows a, c this
    // gives a, c, equal to the rows; with rows c, a it differs, and the order is taken as the
    // user's own.
    std::vector<std::string> file_order_rows;
    for (const auto& [name, hidden] : hidden_before) {
        if (std::find(rows_before.begin(), rows_before.end(), name) != rows_before.end()) {
            file_order_rows.push_back(name);
        }
    }
    const bool own_order = rows_before != file_order_rows; // reordered by a view file
    const auto was = [&](const std::string& name) {
        return std::find_if(hidden_before.begin(), hidden_before.end(),
                            [&](const auto& h) { return h.first == name; });
    };
    const auto had_row = [&](const std::string& name) {
        return std::find(rows_before.begin(), rows_before.end(), name) != rows_before.end();
    };
    {
        const ModifScope modif(*this);
        const ReplaceScope replace(*this);
        if (table_ != nullptr) {
            // Cleared before the signals are exchanged, so that no row stands for one that has
            // been replaced.
            table_->clear_tablewidget();
        }
        allsig_.adopt_loading_signals();
        PixmapCacheView::clear();
        for (const auto& s : allsig_) {
            if (const auto it = was(s->name()); it != hidden_before.end()) {
                s->set_hidden(it->second);
            }
        }
        if (table_ != nullptr) {
            std::vector<model::SignalPtr> rows;
            // Keeps a signal from getting two rows, and lets two rows of the same name take two
            // different signals: the second search passes over the one already used.
            const auto taken = [&](const model::SignalPtr& s) {
                return std::find(rows.begin(), rows.end(), s) != rows.end();
            };
            if (own_order) {
                for (const std::string& name : rows_before) {
                    for (const auto& s : allsig_) {
                        if (s->name() == name && !taken(s)) {
                            rows.push_back(s);
                            break;
                        }
                    }
                }
            }
            // With an own order only new names are added here, at the end; otherwise this loop
            // makes the whole list in the container's order. Example: rows c, a and new signals a,
            // b, c, t, with b known but without a row, give c, a, t; rows a, c would give a, c, t.
            for (const auto& s : allsig_) {
                const bool known = was(s->name()) != hidden_before.end();
                if (((!known && !s->hidden()) || (!own_order && had_row(s->name()))) && !taken(s)) {
                    rows.push_back(s);
                }
            }
            for (const auto& s : rows) {
                // A row's signal counts as shown: the flag the user gave it comes back after.
                const bool hidden = s->hidden();
                table_->add_signal(s);
                s->set_hidden(hidden);
            }
        }
    }
    // The period may have changed: the times shown change with it.
    if (ruler_ != nullptr && has_zoom_end()) {
        ruler_->set_zoom_ruler(zoom_start_, zoom_end());
    }
    if (form_ != nullptr) {
        form_->update_time(actualstep_);
    }
    Q_EMIT changed();
}

void SigView::settle_signals() {
    // The local pointer keeps the file alive until the end of the method, while
    // adopt_loading_signals() may already let the container's own pointer go.
    const std::shared_ptr<model::LoadingFile> file = allsig_.loading_file();
    if (!file) {
        return;
    }
    {
        const WaitCursor wait;
        // The order matters: the file is read to its end first, then stale signals are exchanged,
        // and only the signals finally in place take over their data.
        file->finish();
        show_loading_signals();
        // The signals take what the file gave them, so that it can go.
        allsig_.take_loaded_data();
        allsig_.adopt_loading_signals();
    }
    // Every row is there now: pictures, readouts and lists follow.
    update();
    Q_EMIT changed();
}

// Returns the signals to go on with after settling, in the order given. A caller holding signals
// across settle_signals() must use this result, as its old pointers may be to destroyed signals.
std::vector<model::SignalPtr>
SigView::settle_signals(const std::vector<model::SignalPtr>& signals) {
    if (!allsig_.loading_file()) {
        return signals;
    }
    std::vector<std::string> names;
    for (const auto& s : signals) {
        // Names are noted before settling, as the replaced signals are looked up by them later.
        // One that was destroyed already gets an empty name and is dropped.
        names.push_back(s->destroyed() ? std::string() : s->name());
    }
    settle_signals();
    std::vector<model::SignalPtr> out;
    for (std::size_t i = 0; i < signals.size(); ++i) {
        if (!signals[i]->destroyed()) {
            out.push_back(signals[i]);
            continue;
        }
        // Takes the first signal of that name. Without a match nothing is added, so the result can
        // be shorter than the input.
        for (const auto& s : allsig_) {
            if (!names[i].empty() && s->name() == names[i]) {
                out.push_back(s);
                break;
            }
        }
    }
    return out;
}

void SigView::save_view(const QString& path) const {
    QStringList items;
    if (table_ != nullptr) {
        for (const auto& s : table_->get_signallist()) {
            items << ascii_json_string(QString::fromStdString(s->name()));
        }
    }
    // Latin-1 loses nothing here, as the escapes leave only ASCII characters.
    const QByteArray text = ("[" + items.join(QStringLiteral(", ")) + "]").toLatin1();
    AtomicFile file(std::filesystem::path(path.toStdString()));
    file.write(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    file.commit();
    logger()->debug("saved view");
}

void SigView::restore_view(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw OSError("cannot read view file " + path.toStdString() + ": " +
                      file.errorString().toStdString());
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray()) {
        throw ValueError("view file " + path.toStdString() + " is not a JSON array of names" +
                         (err.error != QJsonParseError::NoError
                              ? ": " + err.errorString().toStdString()
                              : std::string()));
    }
    // The whole list is checked and looked up before the table is touched, so an exception leaves
    // the rows as they were.
    std::vector<model::SignalPtr> found;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isString()) {
            throw ValueError("view file " + path.toStdString() + " holds a name that is not text");
        }
        const std::string name = v.toString().toStdString();
        model::SignalPtr s = allsig_.get(name);
        if (!s) {
            logger()->warn("signal {} not found!", name);
            continue;
        }
        found.push_back(std::move(s));
    }
    {
        const ModifScope modif(*this);
        if (table_ != nullptr) {
            table_->clear_tablewidget();
        }
        // Only the signals named are changed. The others lose their row but keep their hidden
        // flag, so one that was not hidden comes back with the next reset().
        for (const auto& s : found) {
            s->set_hidden(false);
        }
        set_zoom();
        if (table_ != nullptr) {
            for (const auto& s : found) {
                table_->add_signal(s);
            }
        }
    }
    logger()->debug("restored view");
}

void SigView::destroy() {
    const ReplaceScope replace(*this);
    if (table_ != nullptr) {
        // Painting is switched off first, as the rows, the cache and the samples they are drawn
        // from go one after the other.
        table_->set_updates_enabled(false);
        table_->clear_tablewidget();
    }
    PixmapCacheView::clear();
    cache_.reset();
    // The signals are released as on clear: their samples go with the window even when a
    // script still holds one of them.
    release_signals(nullptr);
    allsig_.reset_variables();
    Q_EMIT changed();
}

// ---- cursor and zoom

void SigView::set_actualstep(std::int64_t step) {
    step = clamp_cursor(step, nbsteps());
    // Compared after clamping, so that pushing the cursor further against an end causes no redraw.
    if (step == last_actualstep_) {
        return;
    }
    // Stored before the cells, the form and the ruler are told, so that whatever they read back
    // from the view is the new step. cursor_moved() comes last, when the display has been told.
    actualstep_ = step;
    last_actualstep_ = step;
    if (table_ != nullptr) {
        for (GraphCellPort* cell : table_->zoznam_visible()) {
            cell->redraw_actualstep();
        }
    }
    if (form_ != nullptr) {
        form_->update_time(step);
    }
    if (timediffbutton_ != nullptr) {
        timediffbutton_->update_time();
    }
    if (ruler_ != nullptr) {
        ruler_->repaint_ruler();
    }
    Q_EMIT cursor_moved(step);
}

void SigView::keep_cursor_in_sight() {
    if (!has_zoom_end()) {
        return;
    }
    const ZoomWindow now{zoom_start_, zoom_end()};
    const ZoomWindow shown = window_showing(now, actualstep_, nbsteps());
    if (!(shown == now)) {
        set_zoom(shown.start, shown.end);
    }
}

void SigView::set_actualstep_str(const std::string& command) {
    // The current step and the length are passed along for commands that depend on them, and the
    // callback turns a time into a step. An unknown command leaves the cursor where it is.
    const auto target = cursor_command_target(
        command, actualstep_, nbsteps(), [this](double t) { return allsig_.step_from_time(t); });
    if (!target) {
        logger()->debug("unknown command {}", command);
        return;
    }
    set_actualstep(*target);
}

void SigView::set_zoom(std::optional<std::int64_t> start, std::optional<std::int64_t> end) {
    std::int64_t s = start.value_or(0);
    std::int64_t e = end.value_or(nbsteps());
    // Compared before clamping: a request for full zoom (end = nbsteps) never equals the stored
    // full window, so set_zoom() always repaints.
    if (s == zoom_start_ && zoom_end_ && e == *zoom_end_) {
        return;
    }
    // Cache entries know only size and dirty flag, not the window they were drawn for. Without
    // this, rows would go on showing the old window.
    PixmapCacheView::clear();
    if (s < 0) {
        s = 0;
    }
    if (e >= nbsteps()) {
        e = nbsteps() - 1;
    }
    // A window spans at least 3 steps, or the whole signal when it is shorter (a length of 2 or
    // 3 steps still gets its full window, so its rows paint).
    if (e - s <= std::min<std::int64_t>(2, nbsteps() - 2)) {
        return;
    }
    zoom_start_ = s;
    zoom_end_ = e;
    const WaitCursor wait;
    if (table_ != nullptr) {
        table_->repaint_graphs();
    }
    if (ruler_ != nullptr) {
        ruler_->set_zoom_ruler(s, e);
    }
    adjust_scroll_bar();
}

void SigView::adjust_scroll_bar() {
    ScrollBarPort* bar = form_ != nullptr ? form_->horizontal_scroll_bar() : nullptr;
    const ScrollBarSetup setup = scroll_bar_setup(nbsteps(), {zoom_start_, zoom_end()});
    // Set before the bar is touched: should applying the setup make the bar report a value,
    // on_scroll() already converts it with the new factor.
    factor_ = setup.factor;
    if (bar != nullptr) {
        bar->apply(setup);
    }
}

void SigView::on_scroll(int value) {
    const std::int64_t start = start_from_scroll_value(value, factor_);
    // The width of the window is kept: from 100 to 300, a scroll to 400 shows 400 to 600.
    set_zoom(start, start + (zoom_end() - zoom_start_));
}

void SigView::set_zoom_str(const std::string& text, std::int64_t centre) {
    const double factor = zoom_factor_from_text(text);
    const auto w = zoom_around({zoom_start_, zoom_end()}, centre, factor, nbsteps());
    // Without a result from zoom_around() the window stays as it is.
    if (w) {
        set_zoom(w->start, w->end);
    }
}

void SigView::shift_horizontal(double percent) {
    // The shift has to fit the signal beforehand, which is why the length is passed in. set_zoom()
    // clamps each end by itself: with 1000 steps, 800 to 999 moved by 100 would shrink to 900 to
    // 999.
    const std::int64_t steps = shift_steps({zoom_start_, zoom_end()}, percent, nbsteps());
    set_zoom(zoom_start_ + steps, zoom_end() + steps);
}

void SigView::graf_resize(int offset, int width) {
    if (width < 0) {
        width = 0;
    }
    if (ruler_ != nullptr) {
        ruler_->set_size(offset, width);
    }
    if (form_ != nullptr && form_->horizontal_scroll_bar() != nullptr) {
        form_->horizontal_scroll_bar()->set_maximum_width(width);
    }
}

// ---- display

QPixmap SigView::get_pixmap(const model::SignalPtr& sig, int w, int h) {
    // destroy() drops the cache, so a picture asked for afterwards makes a new one.
    if (!cache_) {
        cache_ = std::make_unique<PixmapCacheView>();
    }
    // The function runs only on a miss and before the call returns, so capturing by reference is
    // enough and the busy cursor appears only for real drawing.
    return cache_->get_pixmap(sig, w, h, [&] {
        const WaitCursor busy(Qt::BusyCursor);
        return row_painter().mkpixmap(sig, *this, w, h);
    });
}

void SigView::update() {
    for (const auto& s : allsig_) {
        // Scripts and plug-ins write samples through numpy arrays and then ask for this
        // refresh: signals whose samples changed get their range and min/max summary anew.
        if (auto* analog = dynamic_cast<model::Asig*>(s.get())) {
            analog->sync_outside_writes();
        }
        // Marks the cached picture as dirty. It has to come after the sync, so that the new range
        // is drawn, and before repaint_graphs(), which would otherwise get the old picture from
        // the cache.
        s->update();
    }
    if (table_ != nullptr) {
        table_->refresh_names();
        table_->repaint_graphs();
    }
    Q_EMIT redrawn();
}

void SigView::refresh_names() {
    if (table_ != nullptr) {
        table_->refresh_names();
    }
}

void SigView::repaint(const model::SignalPtr& sig) {
    if (table_ != nullptr) {
        // The signal's own update() is not called here: a caller that changed its samples has to
        // do so first to get a new picture.
        table_->repaint_signal(sig);
    }
    Q_EMIT redrawn();
}

void SigView::cycle_protodecoder_mode() {
    protodecoder_ = render::next_mode(protodecoder_);
    // The mode is not part of a cache entry either, so the signals must be marked dirty for the
    // new mode to show.
    update();
}

std::vector<model::SignalPtr> SigView::twselected() const {
    return table_ != nullptr ? table_->get_selected_signals() : std::vector<model::SignalPtr>{};
}

void SigView::twnavigateto(const model::SignalPtr& sig) {
    if (table_ != nullptr) {
        table_->navigateto(sig);
    }
}

GraphCellPort* SigView::get_graphwidget(const model::SignalPtr& sig) const {
    return table_ != nullptr ? table_->get_graphwidget(sig) : nullptr;
}

NameCellPort* SigView::get_namewidget(const model::SignalPtr& sig) const {
    return table_ != nullptr ? table_->get_item(sig) : nullptr;
}

void SigView::modif_start() {
    // One entry per call, because rebuilds nest: load_allsig() opens one and reset() another
    // inside it. Events stay held back until the last entry is gone.
    rebuilds_.push_back(std::make_unique<NoEventsScope>("a rebuild of the signal table"));
    // Qt keeps override cursors on a stack, so each call here needs its restore in modif_end().
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    if (table_ != nullptr) {
        table_->modif_start();
    }
}

void SigView::modif_end() {
    // Undone in reverse order, so the table finishes its rebuild while events are still held back.
    if (table_ != nullptr) {
        table_->modif_end();
    }
    QGuiApplication::restoreOverrideCursor();
    // pop_back() on an empty vector is undefined, hence the test for an end without a start.
    if (!rebuilds_.empty()) {
        rebuilds_.pop_back();
    }
}

// ---- state flags

void SigView::set_modified(bool modified) {
    modified_ = modified;
    if (form_ != nullptr) {
        form_->set_window_modified(modified);
    }
}

void SigView::setfilename(std::optional<QString> filename, std::optional<bool> modified) {
    if (filename && !filename->isEmpty()) {
        filename_ = *filename;
        if (form_ != nullptr) {
            // Qt shows its mark for a modified window in place of [*]. Both values go in with one
            // arg() call, so a %2 within a file name is not replaced.
            form_->set_window_title(
                QStringLiteral("%1[*] - %2").arg(*filename, product::application_name));
            form_->set_window_file_path(*filename);
        }
    }
    if (modified) {
        set_modified(*modified);
    }
}

void SigView::dlg_unlock() {
    if (!locked()) {
        return;
    }
    if (ask_yes_no(parent_widget(), QStringLiteral("Signal is locked"),
                   QStringLiteral("Signals are locked for edit. Do you want to unlock?"))) {
        // Edits work on the file's final signals.
        settle_signals();
        // Comes after settling, so that an exception while reading leaves the signals locked.
        set_locked(false);
    }
}

} // namespace orv::view
