#pragma once
// Printing the signals: every signal that is not constant over its whole length, one below the
// other, on as many pages as they need, each page numbered "page: i / n". Page and Document lay
// out and draw with one rule, so every row lies fully on its page.

#include <cstdint>
#include <vector>

#include <QString>

#include "model/abstract_signal.h"

class QPagedPaintDevice;
class QPainter;
class QPaintDevice;

namespace orv::render {

// Heights of a printed row in device pixels, by kind.
inline constexpr int PRINT_ANALOG_H = 300;
inline constexpr int PRINT_BINARY_H = 80;
// The first row starts this far below the top of the printable area.
inline constexpr int PRINT_TOP = 25;
// Space below every row.
inline constexpr int PRINT_GAP = 35;

// The printed height of a signal of this kind.
int print_height(const model::AbstractSignal& sig);

class Page {
public:
    // One row: the signal, the top of its row and its height on this page.
    struct Row {
        model::SignalPtr sig;
        int y;
        int h;
    };

    // A page whose printable area is w x h device pixels.
    Page(int w, int h);

    // Adds the signal below the rows already on the page and returns false; returns true (and
    // adds nothing) when the page is full. A page takes rows while 25 + the sum of (35 + row
    // height) stays within its height. A signal taller than an empty page is taken anyway, with
    // its height reduced to what the page holds, and fills the page.
    bool add_signal(const model::SignalPtr& sig);
    // "page: n / total".
    void set_number(int n, int total);
    // Draws the page number and the rows on a painter opened on the printer.
    void printpage(QPainter& painter) const;

    // Width of the rows, value area included: the whole printable width, in the printer's
    // pixels, but at least the value area and 50 pixels of graph.
    int row_width() const;

    int w;
    int h;
    std::vector<Row> siglst;
    // Height taken so far, counting the top space and the gaps.
    int ww = PRINT_TOP;
    QString pagenumber;
};

class Document {
public:
    // Lays out the signals in order on pages of w x h device pixels; signals that are not
    // interesting (constant over their length) are left out. There is always at least one page.
    Document(const std::vector<model::SignalPtr>& all_sig, int w, int h);
    // The same on the printable area of a printer (or any paged device), in its pixels at its
    // resolution, as the painter opened on it draws.
    Document(const std::vector<model::SignalPtr>& all_sig, const QPaintDevice& printer);

    // Prints the pages in order, each page after the first on a new sheet. Fails with OSError
    // when painting on the printer cannot start (e.g. an output file that cannot be written) or
    // a new page cannot be started; painting errors reach the caller.
    void print(QPagedPaintDevice& printer) const;

    std::vector<Page> pagelst;
};

} // namespace orv::render
