// Opening long recordings to the first painted rows, in the real main window (offscreen), as a
// user's open through the command layer, and the background read that follows.
//
//   first_paint make FILE SAMPLES [--gzip N] [--no-summary]
//                                             writes one analog signal of SAMPLES samples
//                                             (a pattern with spikes, no randomness), with its
//                                             stored summary or without
//   first_paint make-csv FILE ROWS            the same samples as a CSV file with a time column
//   first_paint open FILE [--full] [--signal NAME]
//                                             opens it (any signal file; the row waited for is
//                                             that of signal NAME, "long" by default) in a main
//                                             window of 1400 x 600 and prints
//                                             first_paint_s=, then (unless --full: every sample
//                                             read before the paint, as before) read_s= and
//                                             read_gb_s= for the background read, and
//                                             repaint_max_ms= / repaint_mean_ms= of zoom and
//                                             scroll steps afterwards, and peak_rss_mb=,
//                                             rss_anon_mb=, peak_anon_mb= (own memory, the
//                                             page cache aside) of the process; with
//                                             ORV_FIRST_PAINT_ONLY set it ends right after
//                                             first_paint_s= (for profiling)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <fmt/format.h>

#include "app/form.h"
#include "app/functions.h"
#include "base/mapped_memory.h"
#include "formats/hdf5_reader.h"
#include "formats/hdf5_writer.h"
#include "model/asig.h"
#include "orv_resources.h"
#include "paint_watch.h"
#include "view/background_load.h"
#include "view/sig_view.h"
#include "widgets/q_graph.h"

namespace {

class GraphWatch : public orv::bench::PaintWatch {
public:
    std::string name = "long"; // the signal whose row is waited for

protected:
    void seen(QObject* object) override {
        if (auto* cell = qobject_cast<orv::widgets::QGraph*>(object)) {
            if (cell->sigobj() != nullptr && cell->sigobj()->name() == name) {
                painted = true;
            }
        }
    }
};

// A field of /proc/self/status in megabytes.
double status_mb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atof(line.c_str() + std::strlen(field) + 1) / 1024.0;
        }
    }
    return 0;
}

// A slow triangle with a fast ripple and a spike every 7,777,777 samples.
double pattern(std::int64_t i) {
    const double slow = static_cast<double>(i % 20'000'000) / 10'000.0;
    const double ripple = static_cast<double>((i * 2654435761LL) % 1000) / 500.0;
    return (i % 7'777'777 == 0) ? 5000.0 : slow + ripple;
}

int make(const std::string& file, std::int64_t n, std::optional<int> gzip, bool summary) {
    auto buffer = orv::model::SampleBuffer::uninitialized(static_cast<std::size_t>(n));
    double* p = buffer->data();
    for (std::int64_t i = 0; i < n; ++i) {
        p[i] = pattern(i);
    }
    orv::model::SignalContainer c;
    c.add_signal(orv::model::Asig::create(n, std::move(buffer), "long", "",
                                          orv::model::SamplePeriod(1, "us")));
    orv::formats::h5::DatasetOptions options;
    options.gzip_level = gzip;
    orv::formats::hdf5_save(c, file, options,
                            summary ? orv::formats::StoredSummaries::Use
                                    : orv::formats::StoredSummaries::Omit);
    return 0;
}

// The same samples as a CSV file: a time column in seconds (1 us apart) and the signal.
int make_csv(const std::string& file, std::int64_t n) {
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr) {
        std::perror(file.c_str());
        return 1;
    }
    std::fputs("time,long\n", out);
    std::string line;
    for (std::int64_t i = 0; i < n; ++i) {
        line = fmt::format("{},{}\n", static_cast<double>(i) * 1e-6, pattern(i));
        std::fwrite(line.data(), 1, line.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

int open(const std::string& file, bool full, const std::string& signal) {
    GraphWatch watch;
    watch.name = signal;
    double peak_anon = 0;
    qApp->installEventFilter(&watch);
    if (!full) {
        orv::formats::set_deferred_samples(std::size_t{1} << 23);
    }
    orv::app::Form form;
    form.resize(1400, 600);
    form.show();
    QApplication::processEvents();
    const auto opened = std::chrono::steady_clock::now();
    form.fun->file_open(QString::fromStdString(file));
    watch.wait();
    const double first_paint = std::chrono::duration<double>(watch.painted_at - opened).count();
    std::printf("first_paint_s=%.4f\n", first_paint);
    if (std::getenv("ORV_FIRST_PAINT_ONLY") != nullptr) {
        std::fflush(stdout);
        std::_Exit(0); // for profiling the first paint alone
    }
    if (!full) {
        bool finished = !form.background_load->running();
        QObject::connect(form.background_load, &orv::view::BackgroundLoad::finished,
                         [&] { finished = true; });
        QElapsedTimer read_clock;
        read_clock.start();
        QElapsedTimer sample_clock;
        sample_clock.start();
        while (!finished && read_clock.elapsed() < 3'600'000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            if (sample_clock.elapsed() > 200) {
                peak_anon = std::max(peak_anon, status_mb("RssAnon:"));
                sample_clock.restart();
            }
        }
        const double read_s = static_cast<double>(read_clock.nsecsElapsed()) * 1e-9;
        const double bytes = static_cast<double>(form.view->nbsteps()) * 8.0;
        std::printf("read_s=%.3f\nread_gb_s=%.3f\n", read_s, bytes / read_s / 1e9);
    }
    // Zoom in step by step around the middle, then scroll: each step with the repaint it causes.
    orv::view::SigView& view = *form.view;
    double worst = 0;
    double total = 0;
    int steps = 0;
    const auto step = [&](auto action) {
        QElapsedTimer t;
        t.start();
        action();
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        const double ms = static_cast<double>(t.nsecsElapsed()) * 1e-6;
        worst = std::max(worst, ms);
        total += ms;
        ++steps;
    };
    const std::int64_t middle = view.nbsteps() / 2;
    for (int i = 0; i < 8; ++i) {
        step([&] { view.set_zoom_str("+50%", middle); });
    }
    for (int i = 0; i < 10; ++i) {
        step([&] {
            const std::int64_t width = view.zoom_end() - view.zoom_start();
            view.set_zoom(view.zoom_start() + width / 2, view.zoom_end() + width / 2);
        });
    }
    for (int i = 0; i < 8; ++i) {
        step([&] { view.set_zoom_str("-50%", view.zoom_start()); });
    }
    peak_anon = std::max(peak_anon, status_mb("RssAnon:"));
    std::printf("repaint_max_ms=%.1f\nrepaint_mean_ms=%.1f\n", worst, total / steps);
    std::printf("peak_rss_mb=%.0f\nrss_anon_mb=%.0f\npeak_anon_mb=%.0f\n", status_mb("VmHWM:"),
                status_mb("RssAnon:"), peak_anon);
    form.view->setfilename(std::nullopt, false);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    orv::resources::init();
    if (argc >= 4 && std::strcmp(argv[1], "make") == 0) {
        std::optional<int> gzip;
        bool summary = true;
        for (int i = 4; i < argc; ++i) {
            if (std::strcmp(argv[i], "--gzip") == 0 && i + 1 < argc) {
                gzip = std::atoi(argv[++i]);
            } else if (std::strcmp(argv[i], "--no-summary") == 0) {
                summary = false;
            }
        }
        return make(argv[2], std::atoll(argv[3]), gzip, summary);
    }
    if (argc >= 4 && std::strcmp(argv[1], "make-csv") == 0) {
        return make_csv(argv[2], std::atoll(argv[3]));
    }
    if (argc >= 3 && std::strcmp(argv[1], "open") == 0) {
        bool full = false;
        std::string signal = "long";
        for (int i = 3; i < argc; ++i) {
            if (std::strcmp(argv[i], "--full") == 0) {
                full = true;
            } else if (std::strcmp(argv[i], "--signal") == 0 && i + 1 < argc) {
                signal = argv[++i];
            }
        }
        return open(argv[2], full, signal);
    }
    std::fprintf(stderr, "usage: first_paint make FILE SAMPLES [--gzip N] [--no-summary] | "
                         "make-csv FILE ROWS | open FILE [--full] [--signal NAME]\n");
    return 2;
}
