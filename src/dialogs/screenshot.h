#pragma once
// A picture of chosen signals: their rows, painted as in the signal table over the view's
// current steps, stacked top to bottom in selection order with their names, previewed in the
// dialog, copied to the clipboard or saved as a PNG file. Signals that leave the view (a
// reload, a delete) are dropped before every picture.

#include <cstdint>
#include <memory>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>

#include "model/abstract_signal.h"
#include "render/row_painter.h"

class QGraphicsScene;
class QGraphicsView;
class QGroupBox;
class QLabel;
class QPainter;
class QPushButton;
class QSpinBox;

namespace orv::view {
class SigView;
}

namespace orv::dialogs {

// The narrowest picture: the 125-pixel value area and 75 pixels of graph.
inline constexpr int SCREENSHOT_MIN_WIDTH = 200;
// The largest picture made: 32767 pixels high and 60 million pixels (240 MB) in all.
inline constexpr int SCREENSHOT_MAX_HEIGHT = 32767;
inline constexpr std::int64_t SCREENSHOT_MAX_PIXELS = 60'000'000;

// The size of a whole picture; the height as a 64-bit sum, so that a huge one is refused
// rather than wrapped.
struct PictureSize {
    int w = 0;
    std::int64_t h = 0;
};

class Screenshot : public QDialog {
    Q_OBJECT

public:
    // `selected`: the signals to draw; empty means the table's selection. Makes the first
    // picture 50 ms later, so the dialog shows before the picture is made.
    Screenshot(QWidget* parent, view::SigView* view,
               const std::vector<model::SignalPtr>& selected = {});

    // One signal's part of the picture: the size fields with "Override" checked, else 500 x 50.
    QSize get_size(const model::AbstractSignal& sig) const;
    // The width and the total height of the signals' picture.
    PictureSize sizeall(const std::vector<model::SignalPtr>& selected) const;
    // Fails with SignalError (a message for the user) when there is nothing to draw or the
    // picture of the signals would be larger than the bounds above.
    void check_size(const std::vector<model::SignalPtr>& selected) const;
    // The picture: light grey, each signal's row below the previous one with its name. Fails
    // as check_size does, or with SignalError when the memory for it cannot be had.
    QImage mkpixmap(const std::vector<model::SignalPtr>& selected);
    // Paints one signal's row of w x h at the painter's origin and writes its name.
    void draw(const model::SignalPtr& sig, int w, int h, QPainter& painter);

    // The signals to draw that are still in the view, in order (the others are dropped).
    std::vector<model::SignalPtr> selected();

    // Takes the table's selection when it has one (otherwise keeps the list) and shows a new
    // picture, or the reason why there is none.
    void _refresh();
    // Puts a new picture on the desktop clipboard.
    void _clipboard();
    // Asks for a PNG file name and saves a new picture there.
    void _savedlg();
    // Writes a new picture to the file as PNG with the text "Author" = "Orvalis", replacing the
    // file atomically. False when there was nothing to save or the write failed (reported).
    bool _save(const QString& filename);

    // The text the preview shows instead of a picture, empty while it shows one.
    QString preview_message() const { return preview_message_; }

    // The form, under the designer object names.
    QGraphicsView* graphicsView = nullptr;
    QGroupBox* groupBox_override = nullptr;
    QLabel* label = nullptr;
    QSpinBox* spinBox_yanalog = nullptr;
    QLabel* label_3 = nullptr;
    QSpinBox* spinBox_x = nullptr;
    QLabel* label_2 = nullptr;
    QSpinBox* spinBox_ybinary = nullptr;
    QPushButton* pushButton_refresh = nullptr;
    QPushButton* pushButton_clipboard = nullptr;
    QPushButton* pushButton_save = nullptr;
    // The preview: at most one item, the picture (selectable) or the reason for none.
    QGraphicsScene* Scene = nullptr;

private:
    void setup_ui();
    void show_in_preview(const QImage& picture);
    void show_message_in_preview(const QString& text);
    // Runs a command of a button; a refusal is shown in a box, any other error is logged with
    // its trace: nothing is thrown into Qt.
    template <class F>
    void guarded(const char* what, F&& command);

    QPointer<view::SigView> view_;
    std::vector<std::weak_ptr<model::AbstractSignal>> selected_;
    render::RowPainter rows_;
    // The memory of the last picture, painted again by the next one of the same size.
    QImage canvas_;
    QString preview_message_;
};

} // namespace orv::dialogs
