#include "ui/desktop/Desktop.h"

#include <QApplication>
#include <QIcon>
#include <QProcess>
#include <QStandardPaths>

#include "ui/desktop/AccessibleRoles.h"
#include "ui/desktop/Announcements.h"

// The icon lives in the static library; this keeps the linker from dropping it.
static void loadResources() { Q_INIT_RESOURCE(veltrane); }

void PresentProgramToDesktop() {
    loadResources();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.veltrane"));
    // Sizes up to 256 pixels keep the icon sharp on screens scaled up to 200 % and beyond.
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/veltrane-%1.png").arg(size));
    QApplication::setWindowIcon(icon);
    InstallAccessibleRoles();
    AnnounceFocusedChanges();
}

// The process belongs to no window: one still running when the program ends
// is left alone, so that a browser it started in the foreground stays open.
void OpenOnDesktop(const QUrl& url, const std::function<void()>& failed) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        failed();
        return;
    }
    auto* process = new QProcess();
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0) failed();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, failed](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;
                         failed();
                         process->deleteLater();
                     });
    process->start(opener, {url.toString(QUrl::FullyEncoded)});
}
