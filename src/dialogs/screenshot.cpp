/*
 * Paints rows of signals into a single image and hands it to the preview, the clipboard or a PNG
 * file. Refresh, copy and save share one path: selected() drops the signals that are gone,
 * mkpixmap() checks the size and prepares the canvas, and draw() paints each row. No command
 * reuses the previewed image, so copy and save follow the size fields as they stand at that
 * moment, even when the preview still shows an older state. The canvas is kept between pictures,
 * and its memory is painted again only when no other image shares it.
 */
#include "dialogs/screenshot.h"

#include <algorithm>
#include <exception>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "base/atomic_file.h"
#include "base/error_report.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/product.h"
#include "base/prompt.h"
#include "dialogs/file_dialogs.h"
#include "render/canvas.h"
#include "view/sig_view.h"
#include "view/wait_cursor.h"

namespace orv::dialogs {

namespace {

std::shared_ptr<spdlog::logger> logger() {
    return log::get("screenshot");
}

QSpinBox* spin_box(QWidget* parent, const char* name, int minimum, int maximum, int step,
                   int value) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // The range has to come before the value: a new QSpinBox accepts 0 to 99 and clamps what it is
    // given, so a width of 800 set first would end up as 99.
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
}

QLabel* form_label(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QPushButton* push_button(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

const QString kNothingToDraw =
    QStringLiteral("Nothing to draw: select signals in the table, then press Refresh (F5).");

} // namespace

Screenshot::Screenshot(QWidget* parent, view::SigView* view,
                       const std::vector<model::SignalPtr>& selected)
    : QDialog(parent)
    , view_(view) {
    setup_ui();
    // An explicit list wins over the table's selection. Without a list and without a view the
    // result stays empty, and the first refresh shows the message that there is nothing to draw.
    const std::vector<model::SignalPtr> initial =
        selected.empty() && view_ ? view_->twselected() : selected;
    // Kept as weak pointers, so an open dialog does not hold signals alive after the rest of the
    // program has let go of them.
    selected_.assign(initial.begin(), initial.end());
    // The buttons act when pressed; F5 and Enter press them too.
    connect(pushButton_refresh, &QPushButton::pressed, this, &Screenshot::_refresh);
    connect(pushButton_clipboard, &QPushButton::pressed, this, &Screenshot::_clipboard);
    connect(pushButton_save, &QPushButton::pressed, this, &Screenshot::_savedlg);
    // With the dialog as the timer's context, the call is dropped if the dialog is destroyed
    // before the 50 ms are over.
    QTimer::singleShot(50, this, &Screenshot::_refresh);
}

void Screenshot::setup_ui() {
    setObjectName(QStringLiteral("Dialog"));
    resize(1089, 497);
    setSizeGripEnabled(true);
    setWindowTitle(QStringLiteral("Export selected signals to picture"));

    auto* layout = new QVBoxLayout(this);
    Scene = new QGraphicsScene(this);
    graphicsView = new QGraphicsView(Scene, this);
    graphicsView->setObjectName(QStringLiteral("graphicsView"));
    layout->addWidget(graphicsView);

    auto* sizes_row = new QHBoxLayout();
    groupBox_override = new QGroupBox(QStringLiteral("Override ac&tual screen size"), this);
    groupBox_override->setObjectName(QStringLiteral("groupBox_override"));
    // Unchecking the group disables the size fields inside it and makes get_size() return its
    // fixed size instead. Neither this nor a changed size repaints the preview; the next Refresh
    // does.
    groupBox_override->setCheckable(true);
    groupBox_override->setChecked(true);
    auto* grid = new QGridLayout(groupBox_override);
    label = form_label(groupBox_override, "label", QStringLiteral("Y Analog height"));
    spinBox_yanalog = spin_box(groupBox_override, "spinBox_yanalog", 25, 2000, 10, 120);
    spinBox_yanalog->setGroupSeparatorShown(true);
    label_3 = form_label(groupBox_override, "label_3", QStringLiteral("X (lenght)"));
    // At least the value area and some graph: a narrower row has no room to draw in.
    spinBox_x = spin_box(groupBox_override, "spinBox_x", SCREENSHOT_MIN_WIDTH, 8000, 50, 800);
    label_2 = form_label(groupBox_override, "label_2", QStringLiteral("Y Binary height"));
    spinBox_ybinary = spin_box(groupBox_override, "spinBox_ybinary", 20, 70, 1, 25);
    grid->addWidget(label, 0, 2);
    grid->addWidget(spinBox_yanalog, 0, 3);
    grid->addWidget(label_3, 1, 0);
    grid->addWidget(spinBox_x, 1, 1);
    grid->addWidget(label_2, 1, 2);
    grid->addWidget(spinBox_ybinary, 1, 3);
    sizes_row->addWidget(groupBox_override);
    sizes_row->addStretch();
    pushButton_refresh = push_button(this, "pushButton_refresh", QStringLiteral("Refresh (F5)"));
    pushButton_refresh->setShortcut(QKeySequence(Qt::Key_F5));
    pushButton_refresh->setDefault(true);
    pushButton_refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    sizes_row->addWidget(pushButton_refresh);
    layout->addLayout(sizes_row);

    auto* buttons_row = new QHBoxLayout();
    buttons_row->addStretch();
    pushButton_clipboard =
        push_button(this, "pushButton_clipboard", QStringLiteral("Copy to clipboard"));
    pushButton_save = push_button(this, "pushButton_save", QStringLiteral("Save to File"));
    pushButton_save->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    buttons_row->addWidget(pushButton_clipboard);
    buttons_row->addWidget(pushButton_save);
    layout->addLayout(buttons_row);
}

// The width is the same for every signal, and only the height depends on the kind of signal.
// sizeall() relies on this when it takes one row's width for the whole picture.
QSize Screenshot::get_size(const model::AbstractSignal& sig) const {
    if (!groupBox_override->isChecked()) {
        return {500, 50};
    }
    return {spinBox_x->value(),
            sig.isdigital() ? spinBox_ybinary->value() : spinBox_yanalog->value()};
}

// Adds up the heights and keeps the last width, which equals all the others. With the initial
// fields, two analog signals and one digital signal give 800 x (120 + 120 + 25) = 800 x 265. An
// empty list gives 0 x 0, which check_size() refuses.
PictureSize Screenshot::sizeall(const std::vector<model::SignalPtr>& selected) const {
    PictureSize size;
    for (const model::SignalPtr& sig : selected) {
        const QSize one = get_size(*sig);
        size.w = one.width();
        size.h += one.height();
    }
    return size;
}

// Also shortens the stored list, so a signal that has left the view does not come back by itself;
// it has to be selected again and taken by a refresh. When the view is destroyed, the whole list
// is emptied.
std::vector<model::SignalPtr> Screenshot::selected() {
    std::vector<model::SignalPtr> alive;
    std::vector<std::weak_ptr<model::AbstractSignal>> kept;
    for (const auto& weak : selected_) {
        model::SignalPtr sig = weak.lock();
        if (sig && view_ && view_->contains(*sig)) {
            alive.push_back(sig);
            kept.push_back(weak);
        }
    }
    selected_ = std::move(kept);
    return alive;
}

void Screenshot::check_size(const std::vector<model::SignalPtr>& selected) const {
    const PictureSize size = sizeall(selected);
    if (selected.empty() || size.w <= 0 || size.h <= 0) {
        throw SignalError(kNothingToDraw.toStdString());
    }
    // Both bounds are needed. At a width of 800 the height limit is met first, since 800 x 32767
    // is about 26 million pixels; at 8000 the pixel limit already ends the picture at a height of
    // 7500. The product is computed in 64 bits because the height is a 64-bit number.
    if (size.h > SCREENSHOT_MAX_HEIGHT || size.w * size.h > SCREENSHOT_MAX_PIXELS) {
        throw SignalError(QStringLiteral("A picture of %1 x %2 pixels is too large: at most %3 "
                                         "pixels high and %4 million pixels in all. Make the "
                                         "sizes smaller or select fewer signals.")
                              .arg(size.w)
                              .arg(size.h)
                              .arg(SCREENSHOT_MAX_HEIGHT)
                              .arg(SCREENSHOT_MAX_PIXELS / 1'000'000)
                              .toStdString());
    }
}

// Works in the order check, canvas, fill, rows. The returned image shares its memory with canvas_,
// so while a caller still holds it, the next call takes a new canvas instead of painting over the
// caller's picture.
QImage Screenshot::mkpixmap(const std::vector<model::SignalPtr>& selected) {
    check_size(selected);
    const PictureSize size = sizeall(selected);
    const view::WaitCursor wait;
    // The height fits an int because check_size() has already limited it to SCREENSHOT_MAX_HEIGHT.
    const QSize picture_size(size.w, static_cast<int>(size.h));
    // A new picture of the same size reuses the memory of the previous one when nothing else
    // holds it any more: touching tens of fresh megabytes costs more than painting them.
    if (canvas_.size() != picture_size || !canvas_.isDetached()) {
        // Gives up the old canvas before asking for the new one, so that two large pictures need
        // not fit in memory at once. If the new one cannot be had, canvas_ stays null and the next
        // call tries again.
        canvas_ = QImage();
        canvas_ = render::make_canvas(picture_size, QImage::Format_RGB32);
        if (canvas_.isNull()) {
            throw SignalError(QStringLiteral("Not enough memory for a picture of %1 x %2 pixels.")
                                  .arg(size.w)
                                  .arg(size.h)
                                  .toStdString());
        }
    }
    canvas_.fill(QColor(192, 192, 192));
    {
        // The painter lives in its own block so that it has finished before the image is returned:
        // copying a QImage that is still being painted on makes a deep copy instead of a shared
        // one.
        QPainter painter(&canvas_);
        int y = 0;
        for (const model::SignalPtr& sig : selected) {
            const QSize one = get_size(*sig);
            // Sets the transform anew for each row instead of adding to the previous one, so
            // shifts do not pile up. Rows of 120, 25 and 120 pixels start at y = 0, 120 and 145.
            painter.setTransform(QTransform::fromTranslate(0, y));
            draw(sig, one.width(), one.height(), painter);
            y += one.height();
        }
    }
    return canvas_;
}

// The row is painted first and the name over it. By way of selected() a closed view already ends
// in an empty list and is refused earlier; the check here covers callers that pass their own
// signals.
void Screenshot::draw(const model::SignalPtr& sig, int w, int h, QPainter& painter) {
    if (!view_) {
        throw SignalError("the window of these signals is closed");
    }
    rows_.render(painter, sig, *view_, w, h);
    render::draw_row_name(painter, QString::fromStdString(sig->name()), 0, 20);
}

// Wraps the copy and save commands. _refresh() and _save() catch for themselves because they
// answer differently: the one writes the reason into the preview, the other returns false.
template <class F>
void Screenshot::guarded(const char* what, F&& command) {
    try {
        command();
    } catch (const SignalError& e) {
        prompt().warning(this, windowTitle(), QString::fromStdString(e.what()));
    } catch (...) {
        log::exception(logger(), log::Level::Error, what, std::current_exception());
    }
}

void Screenshot::_refresh() {
    try {
        if (view_) {
            const std::vector<model::SignalPtr> now = view_->twselected();
            // An empty table selection keeps the previous list, so clearing the selection does not
            // lose the picture.
            if (!now.empty()) {
                selected_.assign(now.begin(), now.end());
            }
        }
        // The old preview lets go of the last picture first, so the new one can reuse its memory.
        Scene->clear();
        show_in_preview(mkpixmap(selected()));
    } catch (const SignalError& e) {
        show_message_in_preview(QString::fromStdString(e.what()));
    } catch (...) {
        show_message_in_preview(QStringLiteral("The picture could not be made."));
        log::exception(logger(), log::Level::Error, "Cannot make the picture",
                       std::current_exception());
    }
}

void Screenshot::_clipboard() {
    guarded("Cannot copy the picture to the clipboard", [this] {
        const QImage picture = mkpixmap(selected());
        QGuiApplication::clipboard()->setPixmap(QPixmap::fromImage(picture));
    });
}

// _save() calls selected() and checks the size again, so signals that left the view while the file
// name was being chosen are not drawn. A missing or empty name ends the command without saving.
void Screenshot::_savedlg() {
    guarded("Cannot save the picture", [this] {
        // Refused before a file name is asked for.
        check_size(selected());
        const FileAnswer answer = dialog_saveas(this, {}, {{QStringLiteral("PNG (*.png)"), "png"}},
                                                QStringLiteral("Save As"));
        if (answer.path && !answer.path->isEmpty()) {
            _save(*answer.path);
        }
    });
}

// Fails in two stages: a picture that cannot be made for a reason the user can act on is shown in
// a box, while errors in encoding or writing go to the log. Both return false.
bool Screenshot::_save(const QString& filename) {
    QImage picture;
    try {
        picture = mkpixmap(selected());
    } catch (const SignalError& e) {
        prompt().warning(this, windowTitle(), QString::fromStdString(e.what()));
        return false;
    } catch (...) {
        log::exception(logger(), log::Level::Error, "Cannot save " + filename.toStdString(),
                       std::current_exception());
        return false;
    }
    try {
        const view::WaitCursor wait;
        // Encodes into memory first, so a failed encoding is noticed before the target file is
        // involved.
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        QImageWriter writer(&png, "png");
        // Has to precede write(), which puts the text into the PNG together with the image.
        writer.setText(QStringLiteral("Author"), QString::fromLatin1(product::application_name));
        if (!writer.write(picture)) {
            throw OSError("cannot encode the picture as PNG: " +
                          writer.errorString().toStdString());
        }
        AtomicFile file(filename.toStdString());
        // The length is passed explicitly because PNG data contains zero bytes, at which a plain C
        // string would end.
        file.write(std::string_view(png.data().constData(), static_cast<std::size_t>(png.size())));
        file.commit();
    } catch (...) {
        log::exception(logger(), log::Level::Error, "Cannot save " + filename.toStdString(),
                       std::current_exception());
        return false;
    }
    logger()->info("picture saved to {}", filename.toStdString());
    return true;
}

void Screenshot::show_in_preview(const QImage& picture) {
    Scene->clear();
    preview_message_.clear();
    auto* item = Scene->addPixmap(QPixmap::fromImage(picture));
    item->setFlag(QGraphicsItem::ItemIsSelectable);
    // Set by hand because a scene's automatic rectangle grows with its items but never shrinks:
    // after a large picture, a smaller one would keep the old scroll area.
    Scene->setSceneRect(item->boundingRect());
}

void Screenshot::show_message_in_preview(const QString& text) {
    Scene->clear();
    preview_message_ = text;
    auto* item = Scene->addSimpleText(text);
    Scene->setSceneRect(item->boundingRect());
}

} // namespace orv::dialogs
