#pragma once
// The magnitude spectrum of analog signals: the one-sided discrete Fourier transform of each
// signal's samples in decibels against frequency, all on one axes. A signal without a spectrum
// (no samples, a sample period of 0, a missing sample, a binary signal) gets an empty curve and
// a line in the note and the log. The window keeps the decibel values as signals of its own,
// so long spectra follow the frequency range on screen like the time plot's curves.

#include <vector>

#include <QString>

#include "dialogs/abstract_view_widget.h"

namespace orv::dialogs {

class ViewWidget_spectrum : public AbstractViewWidget {
    Q_OBJECT

public:
    // Not shown yet.
    ViewWidget_spectrum(QWidget* parent, const std::vector<model::SignalPtr>& xsig,
                        const QString& title = {});

protected:
    void draw() override;

private:
    std::vector<Held> xsig_;
};

} // namespace orv::dialogs
