// The entry: the application object titled "Veltrane", the main window, the
// event loop until that window closes. The exit code is always 0.
#include <exception>
#include <stdexcept>

#include "app/Application.h"
#include "ui/Main.h"
#include "ui/Messages.h"

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrane"));
    try {
        TMForm mainWindow;
        MForm = &mainWindow;
        mainWindow.show();
        QApplication::exec();
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(std::runtime_error(""));
    }
    MForm = nullptr;
    return 0;
}
