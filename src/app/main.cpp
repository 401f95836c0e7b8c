// Process entry. Until the main window exists this shows a plain window.
#include <QApplication>
#include <QLabel>

#include "scripting/interpreter.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The one embedded Python interpreter, for the editor's scripts and the plug-ins; it ends
    // after the event loop, before the application object.
    orv::scripting::Interpreter python;
    QLabel window("Orvalis");
    window.resize(640, 400);
    window.show();
    return QApplication::exec();
}
