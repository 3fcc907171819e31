// The entry: the application object titled "Veltrane" and known to the
// desktop by its menu entry and icon, the main window, the
// About window (hidden until asked for), the event loop until the main window
// closes. The exit code is always 0.
#include <exception>
#include <stdexcept>

#include "app/Application.h"
#include "ui/About.h"
#include "ui/Main.h"
#include "ui/Messages.h"
#include "ui/desktop/Desktop.h"

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrane"));
    PresentProgramToDesktop();
    try {
        TMForm mainWindow;
        MForm = &mainWindow;
        TFormAbout formAbout;
        FormAbout = &formAbout;
        mainWindow.show();
        QApplication::exec();
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(std::runtime_error(""));
    }
    FormAbout = nullptr;
    MForm = nullptr;
    return 0;
}
