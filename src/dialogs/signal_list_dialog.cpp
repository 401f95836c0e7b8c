/*
 * Lists the signals of a container in a table and lets the user show or hide them by check box.
 * The table model reads the container live and a proxy sorts and filters it, so a row number in
 * the table has to be mapped back to the source before it names a signal. Checking a box writes
 * the signal's hidden flag at once, while flags_ holds the values to fall back on. Apply and OK
 * reset the view and take a new snapshot; rejecting writes the old one back. A change in the view
 * prunes the snapshot, reloads the model and adds the newcomers.
 */
#include "dialogs/signal_list_dialog.h"

#include <algorithm>
#include <iterator>
#include <set>

#include <QBrush>
#include <QColor>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>

#include "base/errors.h"
#include "dialogs/signal_guard.h"
#include "model/asig.h"
#include "view/sig_view.h"
#include "widgets/event_guard.h"

namespace orv::dialogs {

namespace list_signal {

QString data_type_name(const model::AbstractSignal& sig) {
    if (dynamic_cast<const model::Asig*>(&sig) != nullptr) {
        // The samples are one contiguous array of doubles.
        return QStringLiteral("float64");
    }
    if (sig.isdigital()) {
        return QStringLiteral("list");
    }
    return QStringLiteral("??");
}

MyTableModel::MyTableModel(const model::SignalContainer* allsig, QObject* parent)
    : QAbstractTableModel(parent)
    , allsig_(allsig) {}

// The lookup behind the cells, the check boxes and the dialog's loops. A destroyed signal still in
// the container keeps its row in rowCount() but comes back as null here, so callers have to test
// the result.
model::SignalPtr MyTableModel::signal(int row) const {
    // The negative test has to come before the cast: -1 as std::size_t would be a huge number. Row
    // -1 does occur, as the row of an invalid index.
    if (allsig_ == nullptr || row < 0 || static_cast<std::size_t>(row) >= allsig_->size()) {
        return nullptr;
    }
    model::SignalPtr sig = allsig_->signals()[static_cast<std::size_t>(row)];
    return sig && !sig->destroyed() ? sig : nullptr;
}

int MyTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means the children of a cell. The table is flat, so there are none.
    if (parent.isValid() || allsig_ == nullptr) {
        return 0;
    }
    return static_cast<int>(allsig_->size());
}

int MyTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMNS;
}

// The lambda fills `out` by reference. A path that sets nothing (no signal, a role the column does
// not serve) returns an invalid QVariant, which Qt takes as "no data". The case numbers have to
// stay in step with headers[] in headerData().
QVariant MyTableModel::data(const QModelIndex& index, int role) const {
    QVariant out;
    widgets::guarded("signal list cell", [&] {
        const model::SignalPtr sig = signal(index.row());
        if (!sig) {
            return;
        }
        const model::MetaInfo& info = sig->info();
        switch (index.column()) {
        case 0:
            // This column serves no DisplayRole, so the check state takes no part in the proxy's
            // text search or in sorting, which use that role by default.
            if (role == Qt::CheckStateRole) {
                out = sig->hidden() ? Qt::Unchecked : Qt::Checked;
            } else if (role == Qt::ToolTipRole) {
                out = QString::fromStdString(info.unit());
            }
            break;
        case 1:
            if (role == Qt::DisplayRole) {
                out = QString::fromStdString(info.name());
            } else if (role == Qt::BackgroundRole) {
                const model::Color& c = info.sig_name_color;
                out = QBrush(QColor(c.r, c.g, c.b));
            } else if (role == Qt::ForegroundRole) {
                const model::Color& c = info.sig_name_font_color;
                out = QColor(c.r, c.g, c.b);
            }
            break;
        case 2:
            if (role == Qt::DisplayRole) {
                out = QString::fromStdString(info.note());
            }
            break;
        case 3:
            if (role == Qt::DisplayRole) {
                out = QString::fromStdString(info.unit());
            }
            break;
        case 4:
            if (role == Qt::DisplayRole) {
                out = data_type_name(*sig);
            }
            break;
        case 5:
            if (role == Qt::DisplayRole) {
                // The file name is optional; a signal without one gets an empty cell.
                out = QString::fromStdString(info.get_origin().filename.value_or(""));
            }
            break;
        default:
            break;
        }
    });
    return out;
}

// Takes only a check state for the first column. It is the common path for a click in the table
// and for the bulk buttons, so both change the flag and announce it in the same way.
bool MyTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (index.column() != 0 || role != Qt::CheckStateRole) {
        return false;
    }
    return widgets::guarded("signal list check box", [&] {
        const model::SignalPtr sig = signal(index.row());
        if (!sig) {
            return;
        }
        // The box means "shown", the flag means "hidden", hence the inversion: Qt::Checked (2)
        // gives set_hidden(false), Qt::Unchecked (0) gives set_hidden(true).
        sig->set_hidden(value.toInt() == Qt::Unchecked);
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    });
}

Qt::ItemFlags MyTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0) {
        f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

QVariant MyTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // In the column order of data(). The first heading is blank because that column holds just the
    // check box.
    static const char* const headers[COLUMNS] = {"", "Name", "Note", "unit", "dtyp", "file"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < COLUMNS) {
        return QString::fromLatin1(headers[section]);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

// A full reset rather than dataChanged(), because the number of rows may differ too. Proxy and
// table start afresh from it, so the selection is lost.
void MyTableModel::reload() {
    beginResetModel();
    endResetModel();
}

// The pointer changes between the two reset calls, so views ask again afterwards and find zero
// rows instead of reading a container that is going away.
void MyTableModel::detach() {
    beginResetModel();
    allsig_ = nullptr;
    endResetModel();
}

} // namespace list_signal

namespace {

void set_tip_box(QLabel* tip, const QString& text) {
    tip->setMinimumWidth(234);
    tip->setStyleSheet(QStringLiteral("background-color: rgb(255, 250, 167);\n"
                                      "border: 1px solid grey;\nborder-radius: 5px;"));
    tip->setWordWrap(true);
    tip->setMargin(6);
    tip->setIndent(4);
    tip->setText(text);
}

} // namespace

SignalListDialog::SignalListDialog(QWidget* parent, view::SigView* view,
                                   widgets::MenuCommands commands,
                                   const model::SignalContainer* allsig)
    : QDialog(parent)
    , view_(view)
    , allsig_(allsig != nullptr ? allsig : (view != nullptr ? &view->allsig() : nullptr))
    , commands_(commands) {
    // Creates the widgets used below, so it has to run before the label text, the model and the
    // connections.
    setup_ui();
    // Closes the list when the view goes with its window.
    new SignalGuard(this, view);
    label->setText(QStringLiteral("search & show"));
    model_ = new list_signal::MyTableModel(allsig_, this);
    if (view_ != nullptr) {
        connect(view_, &view::SigView::changed, this,
                [this] { widgets::guarded("signal list", [this] { on_view_changed(); }); });
        // Tests the parameter, not allsig_, which has already fallen back to the view's container.
        // With a container passed in, the list stays filled when the view goes.
        if (allsig == nullptr) {
            // The view's own container goes with the view.
            connect(view_, &QObject::destroyed, model_, &list_signal::MyTableModel::detach);
        }
    }
    proxy_ = new QSortFilterProxyModel(this);
    // Two sets of row numbers exist from here on: the table and its selection use proxy rows,
    // model_ uses container rows. mapToSource() leads from the first to the second.
    proxy_->setSourceModel(model_);
    proxy_->setFilterKeyColumn(-1);
    tableView->setModel(proxy_);
    tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The first snapshot, taken before any control is connected, so Cancel returns to the flags as
    // they were on opening.
    remember_flags(true);

    connect(lineEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { widgets::guarded("filter", [&] { setfilter(text); }); });
    connect(Button_checkall, &QPushButton::pressed, this,
            [this] { widgets::guarded("set", [this] { check_all(); }); });
    connect(Button_uncheckall, &QPushButton::pressed, this,
            [this] { widgets::guarded("unset", [this] { uncheck_all(); }); });
    connect(pushButton_interesting, &QPushButton::pressed, this,
            [this] { widgets::guarded("only with changes", [this] { interesting(); }); });
    connect(buttonBox, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        widgets::guarded("signal list", [&] { clicked(button); });
    });
    connect(tableView, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        widgets::guarded("navigate", [&] { doubleclick(index); });
    });
    // For a scroll area such as the table, Qt gives this position in viewport coordinates. Mapping
    // it from the table itself would shift the menu by the size of the headers.
    connect(tableView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        widgets::guarded("signal menu", [&] { rmenu(tableView->viewport()->mapToGlobal(pos)); });
    });
    show();
    tableView->resizeColumnsToContents();
}

SignalListDialog::~SignalListDialog() = default;

void SignalListDialog::setup_ui() {
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("Signal list"));
    setModal(false);
    resize(793, 491);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->setContentsMargins(3, 3, 3, 3);

    label = new QLabel(QStringLiteral("Signal List"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setFont(QFont(QStringLiteral("Sans Serif"), 14));
    label->setStyleSheet(QStringLiteral("color: rgb(0, 0, 0);\n"
                                        "background-color: rgb(222, 244, 255);\n"
                                        "border: 1px solid grey;"));
    label->setFrameShape(QFrame::Box);
    label->setFrameShadow(QFrame::Sunken);
    layout->addWidget(label);

    lineEdit = new QLineEdit(this);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setPlaceholderText(QStringLiteral("search"));
    lineEdit->setClearButtonEnabled(true);
    layout->addWidget(lineEdit);

    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Container order until a heading is clicked.
    tableView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's current indicator, so the indicator has to be
    // cleared to -1 before this call.
    tableView->setSortingEnabled(true);
    tableView->horizontalHeader()->setMinimumSectionSize(25);
    tableView->horizontalHeader()->setStretchLastSection(false);
    layout->addWidget(tableView, 1);

    auto* grid = new QGridLayout;
    Button_checkall = new QPushButton(QIcon(QStringLiteral(":/icons/ikony/checkbox.png")),
                                      QStringLiteral("Set"), this);
    Button_checkall->setObjectName(QStringLiteral("Button_checkall"));
    Button_checkall->setToolTip(
        QStringLiteral("<html><head/><body><p>set checkboxes</p><p>(only on view)</p>"
                       "</body></html>"));
    grid->addWidget(Button_checkall, 0, 0);
    Button_uncheckall = new QPushButton(QIcon(QStringLiteral(":/icons/ikony/archive-remove.png")),
                                        QStringLiteral("Unset"), this);
    Button_uncheckall->setObjectName(QStringLiteral("Button_uncheckall"));
    Button_uncheckall->setIconSize(QSize(16, 16));
    Button_uncheckall->setToolTip(
        QStringLiteral("<html><head/><body><p>unset checkboxes </p>"
                       "<p align=\"right\">(only on view)</p></body></html>"));
    grid->addWidget(Button_uncheckall, 0, 1);
    pushButton_interesting =
        new QPushButton(QIcon(QStringLiteral(":/icons/ikony/applications-utilities.png")),
                        QStringLiteral("Only with changes"), this);
    pushButton_interesting->setObjectName(QStringLiteral("pushButton_interesting"));
    pushButton_interesting->setToolTip(QStringLiteral(
        "<html><head/><body><p><span style=\" color:#0000ff;\">hide constant</span> signals, "
        "<br/><span style=\" color:#008b8b;\">show signals with changes.</span></p>"
        "</body></html>"));
    grid->addWidget(pushButton_interesting, 0, 2);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    label_2 = new QLabel(this);
    label_2->setObjectName(QStringLiteral("label_2"));
    set_tip_box(label_2, QStringLiteral("<b>Tip:</b> Double click on signal row navigates to "
                                        "the graph."));
    grid->addWidget(label_2, 0, 4, 2, 1);
    layout->addLayout(grid);

    line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Cancel |
                                         QDialogButtonBox::Ok,
                                     Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setFocusPolicy(Qt::NoFocus);
    for (QAbstractButton* b : buttonBox->buttons()) {
        b->setFocusPolicy(Qt::NoFocus);
    }
    layout->addWidget(buttonBox);

    // Each call places the second widget right after the first, so the pairs have to be given as a
    // chain, from the search field to the last button.
    setTabOrder(lineEdit, tableView);
    setTabOrder(tableView, Button_checkall);
    setTabOrder(Button_checkall, Button_uncheckall);
    setTabOrder(Button_uncheckall, pushButton_interesting);
}

// Empty text matches every row, so clearing the search field brings the whole list back.
void SignalListDialog::setfilter(const QString& text) {
    proxy_->setFilterWildcard(text);
}

// Walks the proxy's rows, so signals filtered out keep their flag: with 3 of 10 rows passing the
// search, r runs from 0 to 2 and the other 7 are left alone. The check state is not part of the
// text the proxy filters and sorts by, so setting it does not move rows under the loop.
template <class F>
void SignalListDialog::set_checks(F state) {
    const int rows = proxy_->rowCount();
    for (int r = 0; r < rows; ++r) {
        const QModelIndex source = proxy_->mapToSource(proxy_->index(r, 0));
        const model::SignalPtr sig = model_->signal(source.row());
        if (!sig) {
            continue;
        }
        model_->setData(source, state(*sig) ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
}

void SignalListDialog::check_all() {
    set_checks([](const model::AbstractSignal&) { return true; });
}

void SignalListDialog::uncheck_all() {
    set_checks([](const model::AbstractSignal&) { return false; });
}

void SignalListDialog::interesting() {
    // Whether a signal changes needs all of it: a file still read to its end is read first (its
    // signals may change on the way; the list follows).
    if (view_ != nullptr) {
        view_->settle_signals();
    }
    // Works in both directions: a constant signal that was checked before is unchecked, not just
    // left as it is.
    set_checks([](const model::AbstractSignal& sig) {
        // The try is inside the callback, so one signal without samples counts as constant and the
        // loop goes on to the next row.
        try {
            return sig.is_interesting();
        } catch (const ValueError&) {
            // An analog signal without samples has no changes.
            return false;
        }
    });
}

void SignalListDialog::clicked(QAbstractButton* button) {
    switch (buttonBox->buttonRole(button)) {
    case QDialogButtonBox::ApplyRole:
        doit();
        break;
    case QDialogButtonBox::AcceptRole:
        doit();
        // Closes through done() and not reject(), which would write back remembered flags.
        done(1);
        break;
    case QDialogButtonBox::RejectRole:
        reject();
        break;
    default:
        break;
    }
}

// The snapshot is renewed after the reset, not before: if reset() throws, the old flags are still
// there for Cancel.
void SignalListDialog::doit() {
    if (view_ != nullptr) {
        view_->reset();
    }
    remember_flags(true);
}

std::vector<model::SignalPtr> SignalListDialog::selected_signals() const {
    std::vector<model::SignalPtr> out;
    std::set<const model::AbstractSignal*> seen;
    const QModelIndexList rows = tableView->selectionModel() != nullptr
                                     ? tableView->selectionModel()->selectedIndexes()
                                     : QModelIndexList();
    // In the order the rows are shown.
    std::vector<int> shown;
    // Rows are selected whole, so each one turns up once per column. With rows 4 and 1 selected,
    // `shown` holds six 1s and then six 4s after sorting, and `seen` cuts that down to two
    // signals.
    for (const QModelIndex& index : rows) {
        shown.push_back(index.row());
    }
    std::sort(shown.begin(), shown.end());
    for (int row : shown) {
        const QModelIndex source = proxy_->mapToSource(proxy_->index(row, 0));
        model::SignalPtr sig = model_->signal(source.row());
        if (sig && seen.insert(sig.get()).second) {
            out.push_back(std::move(sig));
        }
    }
    return out;
}

// Goes by the selection and not by the clicked index; with several rows selected, the topmost one
// shown is used.
void SignalListDialog::doubleclick(const QModelIndex& /*index*/) {
    const std::vector<model::SignalPtr> sel = selected_signals();
    if (!sel.empty() && view_ != nullptr) {
        view_->twnavigateto(sel.front());
    }
}

void SignalListDialog::rmenu(const QPoint& global_pos) {
    const std::vector<model::SignalPtr> sel = selected_signals();
    if (sel.empty()) {
        return;
    }
    widgets::rmenu(this, view_, sel, commands_, global_pos);
}

// With `all` the snapshot is taken anew. Without it, known signals keep their older value: if a
// signal was visible on opening and its box has been cleared since, the entry still says hidden =
// false, so Cancel shows it again.
void SignalListDialog::remember_flags(bool all) {
    if (all) {
        flags_.clear();
    }
    const int rows = model_->rowCount();
    for (int r = 0; r < rows; ++r) {
        const model::SignalPtr sig = model_->signal(r);
        if (!sig) {
            continue;
        }
        auto it = flags_.find(sig.get());
        // The key is a bare address, which a new signal may get after an old one is freed. The
        // weak pointer tells them apart: the old entry locks to null, does not equal `sig`, and is
        // overwritten.
        if (it != flags_.end() && it->second.signal.lock() == sig) {
            continue;
        }
        flags_[sig.get()] = Remembered{sig, sig->hidden()};
    }
}

// The weak pointers keep no deleted signal alive, so each one is locked and tested first. The
// flags are written directly and not through setData(), so the reload is what brings the check
// boxes up to date.
void SignalListDialog::restore_flags() {
    for (auto& [key, kept] : flags_) {
        const model::SignalPtr sig = kept.signal.lock();
        if (sig && !sig->destroyed()) {
            sig->set_hidden(kept.hidden);
        }
    }
    model_->reload();
}

void SignalListDialog::on_view_changed() {
    // Signals that came in since (a load, an added signal) are remembered as they arrive;
    // signals that left are forgotten.
    for (auto it = flags_.begin(); it != flags_.end();) {
        const model::SignalPtr sig = it->second.signal.lock();
        // erase() returns the next entry, so the iterator stays valid whether the entry goes or
        // stays.
        it = (!sig || sig->destroyed()) ? flags_.erase(it) : std::next(it);
    }
    model_->reload();
    remember_flags(false);
}

// The flags go back before QDialog::reject() hides the window and emits its signals, so whoever
// listens to those finds the restored values.
void SignalListDialog::reject() {
    widgets::guarded("signal list cancel", [this] { restore_flags(); });
    QDialog::reject();
}

} // namespace orv::dialogs
