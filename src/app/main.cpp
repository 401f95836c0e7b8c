// Process entry. Until the main window exists this shows a plain window.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window("Orvalis");
    window.resize(640, 400);
    window.show();
    return QApplication::exec();
}
