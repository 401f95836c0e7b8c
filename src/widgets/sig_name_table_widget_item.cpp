/*
 * Fills a table row's name cell from its signal's meta information: the constructor sets text,
 * font, colours and tool tip, and refresh later replaces just the text and the tool tip.
 */
#include "widgets/sig_name_table_widget_item.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>

namespace orv::widgets {

namespace {

QFont item_font() {
    QFont font = QTableWidgetItem().font();
    font.setPointSize(8);
    return font;
}

QColor qcolor(const model::Color& c) {
    return QColor(c.r, c.g, c.b);
}

} // namespace

double CELL_MIN_HEIGHT() {
    static const double height = 1 + 2 * QFontMetricsF(item_font()).lineSpacing();
    return height;
}

SigNameTableWidgetItem::SigNameTableWidgetItem(model::SignalPtr sig_)
    : sig(std::move(sig_)) {
    // The parameter sig_ has been moved from by now, so the body has to read the member sig.
    const model::MetaInfo& info = sig->info();
    setText(text_of(info));
    setFont(item_font());
    setToolTip(QString::fromStdString(info.tooltip()));
    setBackground(qcolor(info.sig_name_color));
    setForeground(qcolor(info.sig_name_font_color));
}

QString SigNameTableWidgetItem::text_of(const model::MetaInfo& info) {
    return QStringLiteral("%1\n%2").arg(QString::fromStdString(info.name()),
                                        QString::fromStdString(info.note()));
}

bool SigNameTableWidgetItem::refresh() {
    const model::MetaInfo& info = sig->info();
    const QString now = text_of(info);
    // The built text alone is compared, so a change of colour or tool tip by itself leaves the
    // cell as it is and returns false.
    if (now == text()) {
        return false;
    }
    setText(now);
    setToolTip(QString::fromStdString(info.tooltip()));
    return true;
}

} // namespace orv::widgets
