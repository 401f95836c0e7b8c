// Draws the application's own images at build time: the window icon, the splash logo, the
// "About Qt" icon and the signal editor's operation icons.
// Usage: orv_draw_images <output folder>   (runs on Qt's offscreen platform)
#include <cmath>
#include <cstdio>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double pi = 3.14159265358979323846;

QImage canvas(int w, int h) {
    // A new QImage holds uninitialised pixels; without the fill, whatever a drawing leaves
    // uncovered, such as the corners outside a rounded rectangle, would show garbage.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Render hints belong to one painter, so each image function calls this on its own painter before
// drawing.
void start(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

// A square wave and a sine over the rectangle: the program's sign.
void traces(QPainter& p, const QRectF& r, double width) {
    QPainterPath square;
    // y grows downwards. The square wave takes 20 % to 45 % of the height and the sine 75 % +/- 17
    // %, that is 58 % to 92 %, so the two curves keep apart. For the icon's rectangle (top 8,
    // height 48) the square runs between 17.6 and 29.6.
    const double top = r.top() + r.height() * 0.2;
    const double bottom = r.top() + r.height() * 0.45;
    const double step = r.width() / 4.0;
    square.moveTo(r.left(), bottom);
    for (int i = 0; i < 4; ++i) {
        const double x = r.left() + i * step;
        const double level = i % 2 == 0 ? bottom : top;
        // Draws the vertical edge from the previous level; for i = 0 the point equals the starting
        // point and adds nothing visible. The levels go low, high, low, high.
        square.lineTo(x, level);
        square.lineTo(x + step, level);
    }
    p.setPen(QPen(QColor(90, 230, 120), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    // drawPath also fills with the current brush, and app_icon still has its gradient set when it
    // calls this.
    p.setBrush(Qt::NoBrush);
    p.drawPath(square);

    QPainterPath sine;
    const double mid = r.top() + r.height() * 0.75;
    const double amp = r.height() * 0.17;
    for (int i = 0; i <= 64; ++i) {
        const double x = r.left() + r.width() * i / 64.0;
        // One and a half periods in 64 straight pieces; the minus makes the curve rise first, as y
        // points down.
        const double y = mid - amp * std::sin(2.0 * pi * 1.5 * i / 64.0);
        i == 0 ? sine.moveTo(x, y) : sine.lineTo(x, y);
    }
    p.setPen(QPen(QColor(255, 210, 60), width, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(sine);
}

QImage app_icon() {
    QImage image = canvas(64, 64);
    QPainter p(&image);
    start(p);
    QLinearGradient bg(0, 0, 0, 64);
    bg.setColorAt(0, QColor(30, 50, 90));
    bg.setColorAt(1, QColor(10, 20, 40));
    p.setPen(QPen(QColor(150, 170, 200), 2));
    p.setBrush(bg);
    // The 2-pixel pen is centred on the outline, so the border reaches from 1 to 63 and stays
    // inside the 64-pixel canvas.
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    traces(p, QRectF(9, 8, 46, 48), 3.5);
    return image;
}

// The splash image. The bottom band stays plain: the program writes its version there
// (x = 10, baseline y = 340).
QImage splash_logo() {
    QImage image = canvas(520, 350);
    QPainter p(&image);
    start(p);
    QLinearGradient bg(0, 0, 520, 350);
    bg.setColorAt(0, QColor(24, 40, 72));
    bg.setColorAt(1, QColor(6, 12, 26));
    p.fillRect(image.rect(), bg);
    // A faint grid, alpha 28 of 255, drawn before the traces so that it lies behind them.
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    for (int x = 20; x < 520; x += 40) {
        p.drawLine(x, 20, x, 300);
    }
    for (int y = 20; y <= 300; y += 40) {
        p.drawLine(0, y, 520, y);
    }
    // This area ends at y = 220, above the title's box, which starts at 230.
    traces(p, QRectF(30, 30, 460, 190), 4.0);
    QFont title("DejaVu Sans", 44, QFont::Bold);
    p.setFont(title);
    p.setPen(QColor(235, 240, 250));
    p.drawText(QRectF(0, 230, 520, 60), Qt::AlignCenter, "Orvalis");
    QFont sub("DejaVu Sans", 12);
    p.setFont(sub);
    p.setPen(QColor(170, 185, 210));
    // The box ends at y = 309, clear of the band that starts at 322.
    p.drawText(QRectF(0, 285, 520, 24), Qt::AlignCenter, "view, compare and edit sampled signals");
    // A light band under the version text.
    p.fillRect(QRectF(0, 322, 520, 28), QColor(235, 240, 250));
    return image;
}

QImage qt_icon() {
    QImage image = canvas(24, 24);
    QPainter p(&image);
    start(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(65, 205, 82));
    p.drawRoundedRect(QRectF(1, 1, 22, 22), 4, 4);
    QFont f("DejaVu Sans", 9, QFont::Bold);
    p.setFont(f);
    // Text is drawn with the pen, which was switched off for the borderless square.
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, "Qt");
    return image;
}

// The editor's operation icons: a framed plot with a trace (and a sign) in it.
QImage editor_icon(const QString& kind) {
    QImage image = canvas(32, 32);
    QPainter p(&image);
    start(p);
    p.setPen(QPen(QColor(110, 110, 110), 1));
    p.setBrush(QColor(250, 250, 245));
    // Half-pixel coordinates put the 1-pixel pen exactly on whole pixels (1.5 covers 1 to 2),
    // which keeps the frame sharp under antialiasing.
    p.drawRect(QRectF(1.5, 1.5, 29, 29));
    const QPen trace(QColor(20, 90, 200), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QPen sign(QColor(200, 40, 40), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Clears the frame's fill, which would otherwise also fill the wave path of "multiply".
    p.setBrush(Qt::NoBrush);
    // The comparison is case-sensitive, and a kind that matches no branch gets the rescale
    // drawing.
    if (kind == "const") {
        p.setPen(trace);
        p.drawLine(QPointF(5, 16), QPointF(27, 16));
    } else if (kind == "ramp") {
        p.setPen(trace);
        p.drawLine(QPointF(5, 26), QPointF(27, 6));
    } else if (kind == "Offset") {
        // The dashed line at y = 23 is the level before the shift and the trace at y = 11 the
        // level after it; the arrow points from one to the other.
        p.setPen(QPen(QColor(150, 150, 150), 1.5, Qt::DashLine));
        p.drawLine(QPointF(5, 23), QPointF(27, 23));
        p.setPen(trace);
        p.drawLine(QPointF(5, 11), QPointF(27, 11));
        p.setPen(sign);
        p.drawLine(QPointF(16, 22), QPointF(16, 13));
        p.drawLine(QPointF(12, 17), QPointF(16, 13));
        p.drawLine(QPointF(20, 17), QPointF(16, 13));
    } else if (kind == "multiply") {
        p.setPen(trace);
        QPainterPath wave;
        for (int i = 0; i <= 22; ++i) {
            const double x = 5 + i;
            // One full period over 22 pixels: y starts at 16, climbs to about 6 near x = 10, is
            // back at 16 at x = 16 and dips to about 26 before x = 27.
            const double y = 16 - 10 * std::sin(2 * pi * i / 22.0);
            i == 0 ? wave.moveTo(x, y) : wave.lineTo(x, y);
        }
        p.drawPath(wave);
        p.setPen(sign);
        p.drawLine(QPointF(20, 20), QPointF(27, 27));
        p.drawLine(QPointF(27, 20), QPointF(20, 27));
    } else { // rescale
        p.setPen(trace);
        p.drawPolyline(
            QPolygonF({QPointF(5, 20), QPointF(11, 12), QPointF(17, 18), QPointF(23, 9)}));
        p.setPen(sign);
        // A vertical arrow with a head at both ends, to the right of the trace, which stops at x =
        // 23.
        p.drawLine(QPointF(27, 4), QPointF(27, 28));
        p.drawLine(QPointF(24, 7), QPointF(27, 4));
        p.drawLine(QPointF(30, 7), QPointF(27, 4));
        p.drawLine(QPointF(24, 25), QPointF(27, 28));
        p.drawLine(QPointF(30, 25), QPointF(27, 28));
    }
    return image;
}

// Reports a failure on stderr and returns false, which main turns into its exit code.
bool save(const QImage& image, const QDir& dir, const QString& name) {
    if (!image.save(dir.filePath(name), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(dir.filePath(name)));
        return false;
    }
    return true;
}

} // namespace

// Returns 2 on wrong usage, 1 when the folder or an image cannot be written and 0 when all images
// are saved. The application object must exist before text is painted.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    // Creates the folder with its missing parents and also succeeds when it already exists.
    if (!out.mkpath(".")) {
        return 1;
    }
    // The && chain stops at the first failure: later images are neither drawn nor written.
    bool ok = save(app_icon(), out, "signal.png") && save(splash_logo(), out, "logo_big.png") &&
              save(qt_icon(), out, "qtcreator_logo_24.png");
    for (const char* kind : {"const", "ramp", "Offset", "multiply", "rescale"}) {
        // The kind selects the drawing and also names the file, so "Offset" gives Offset.png;
        // renaming a kind here means changing its branch in editor_icon too.
        ok = ok && save(editor_icon(kind), out, QString(kind) + ".png");
    }
    return ok ? 0 : 1;
}
