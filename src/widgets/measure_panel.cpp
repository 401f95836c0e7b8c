#include "widgets/measure_panel.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "view/sig_view.h"
#include "widgets/ctablewidget.h"
#include "widgets/event_guard.h"
#include "widgets/my_selector.h"
#include "widgets/timediff_button.h"

namespace orv::widgets {

namespace {

// Draws a cell's text plainly (no icon, check box, focus frame or elision): painting the
// changed cells is most of what a refresh costs, and the style's full item drawing spends
// several times more on it.
class PlainTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        if (selected) {
            painter->fillRect(option.rect, option.palette.highlight());
        }
        painter->setPen(selected ? option.palette.highlightedText().color()
                                 : option.palette.text().color());
        const int align = index.column() == MeasureModel::Signal ? Qt::AlignLeft : Qt::AlignRight;
        painter->drawText(option.rect.adjusted(3, 0, -3, 0), align | Qt::AlignVCenter,
                          index.data().toString());
    }
};

} // namespace

MeasurePanel::MeasurePanel(QWidget* parent)
    : QDockWidget(QStringLiteral("Measurements"), parent)
    , model_(new MeasureModel(this)) {
    setObjectName(QStringLiteral("measurementsDock"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout;
    span_label_ = new QLabel(body);
    span_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Its text changes with every cursor move: a size that does not follow the text keeps the
    // dock from being laid out again each time.
    span_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    top->addWidget(span_label_, 1);
    auto* copy_button = new QToolButton(body);
    copy_button->setText(QStringLiteral("Copy"));
    copy_button->setToolTip(
        QStringLiteral("Copy the measurements as tab-separated text (for a spreadsheet)"));
    top->addWidget(copy_button);
    layout->addLayout(top);

    view_table_ = new QTableView(body);
    view_table_->setModel(model_);
    view_table_->setItemDelegate(new PlainTextDelegate(view_table_));
    view_table_->verticalHeader()->hide();
    view_table_->verticalHeader()->setDefaultSectionSize(view_table_->fontMetrics().height() + 6);
    view_table_->horizontalHeader()->setDefaultSectionSize(84);
    // Wide enough for the heading ("Shortest pulse") and for values like "-123.456 mV".
    const QFontMetrics header_font(view_table_->horizontalHeader()->font());
    for (int c = 0; c < MeasureModel::ColumnCount; ++c) {
        const QString heading = model_->headerData(c, Qt::Horizontal).toString();
        view_table_->setColumnWidth(c, std::max(c == MeasureModel::Signal ? 120 : 84,
                                                header_font.horizontalAdvance(heading) + 16));
    }
    view_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_table_->setWordWrap(false);
    layout->addWidget(view_table_, 1);
    setWidget(body);

    auto* copy_action = new QAction(QStringLiteral("Copy"), this);
    copy_action->setShortcut(QKeySequence::Copy);
    copy_action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(copy_action);
    connect(copy_action, &QAction::triggered, this, [this] { guarded("copy", [&] { copy(); }); });
    connect(copy_button, &QToolButton::clicked, this, [this] { guarded("copy", [&] { copy(); }); });
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible) {
            guarded("measurements", [&] { refresh(); });
        }
    });
}

void MeasurePanel::attach(view::SigView* view, Ctablewidget* table, TimediffButton* button) {
    view_ = view;
    table_ = table;
    button_ = button;
    const auto again = [this] { guarded("measurements", [&] { refresh(); }); };
    // The rows let the old signals go before they are released, and take the new ones once
    // they are all in place.
    connect(view, &view::SigView::signals_replacing, this,
            [this] { guarded("measurements", [&] { model_->begin_replace(); }); });
    connect(view, &view::SigView::signals_replaced, this, [this] {
        guarded("measurements", [&] {
            model_->end_replace();
            refresh();
        });
    });
    connect(view, &view::SigView::cursor_moved, this, again);
    connect(view, &view::SigView::changed, this, again);
    connect(view, &view::SigView::redrawn, this, again);
    connect(view, &view::SigView::selection_changed, this, again);
    if (button != nullptr) {
        connect(button, &QToolButton::toggled, this, again);
    }
    if (table != nullptr) {
        connect(table->model(), &QAbstractItemModel::rowsInserted, this, again);
        connect(table->model(), &QAbstractItemModel::rowsRemoved, this, again);
        connect(table->verticalHeader(), &QHeaderView::sectionMoved, this, again);
    }
    refresh();
}

MeasureSpan MeasurePanel::current_span() const {
    if (view_ == nullptr) {
        return {};
    }
    const std::int64_t cursor = view_->actualstep();
    MeasureSpan span{cursor, cursor};
    // A range of no steps (Shift pressed and released without a move) selects nothing.
    const auto selected = [](const QGraph* cell) {
        const MySelector* range = cell != nullptr ? cell->selector() : nullptr;
        return range != nullptr && range->is_enabled() && range->s0() != range->s1();
    };
    const auto* focused = dynamic_cast<const QGraph*>(QApplication::focusWidget());
    const QGraph* cell = selected(focused) && focused->table() == table_ ? focused : nullptr;
    if (cell == nullptr && table_ != nullptr) {
        for (const SigNameTableWidgetItem* item : table_->items_on_screen()) {
            if (selected(item->graphwidget)) {
                cell = item->graphwidget;
                break;
            }
        }
    }
    if (cell != nullptr) {
        span = {cell->selector()->s0(), cell->selector()->s1()};
    } else if (button_ != nullptr && button_->step) {
        span.from = *button_->step;
    }
    span.from_time = view_->time_from_step(span.from);
    span.to_time = view_->time_from_step(span.to);
    return span;
}

void MeasurePanel::refresh() {
    // While the view replaces its signals the rows wait for the new ones (every row the table
    // gets meanwhile would ask again).
    if (isHidden() || view_ == nullptr || model_->replacing()) {
        return;
    }
    std::vector<model::SignalPtr> shown;
    if (table_ != nullptr) {
        shown = table_->get_signallist();
    }
    model_->set_contents(shown, current_span());
    span_label_->setText(model_->span_text());
}

void MeasurePanel::copy() {
    refresh();
    QApplication::clipboard()->setText(model_->tab_separated());
}

} // namespace orv::widgets
