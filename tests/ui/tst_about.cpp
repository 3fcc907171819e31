#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/About.h"
#include "ui/Messages.h"

// The About window as the user meets it: where it opens, how it goes away and
// what its two links do, also when the desktop cannot open them.
class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void reopensCentredAfterAMove();
    void comesToTheFrontWithoutMovingWhenOpen();
    void hides_data();
    void hides();
    void opensItsLinksOnTheDesktop_data();
    void opensItsLinksOnTheDesktop();
    void showsTheWindowThroughTheLogoBackground();

private:
    template <typename T>
    T* control(const char* name) const {
        return about->findChild<T*>(QLatin1String(name));
    }

    std::unique_ptr<TFormAbout> about;
    QStringList messages;
};

// Where the window's outer frame belongs on the primary display, centred on
// it with integer division (here the display has no panels).
static QPoint centredFrameOrigin(const QWidget& window) {
    const QRect display = QGuiApplication::primaryScreen()->geometry();
    const QSize outer = window.frameGeometry().size();
    return {display.x() + (display.width() - outer.width()) / 2,
            display.y() + (display.height() - outer.height()) / 2};
}

void TestAbout::init() {
    messages.clear();
    SetMessageSink([this](MessageKind, const QString& text) { messages << text; });
    about = std::make_unique<TFormAbout>();
}

void TestAbout::cleanup() {
    about.reset();
    SetMessageSink({});
}

void TestAbout::reopensCentredAfterAMove() {
    about->Present();
    QVERIFY(QTest::qWaitForWindowExposed(about.get()));
    QCOMPARE(about->frameGeometry().topLeft(), centredFrameOrigin(*about));

    about->move(17, 23);
    QCOMPARE(about->frameGeometry().topLeft(), QPoint(17, 23));
    about->close();
    QVERIFY(about->isHidden());

    about->Present();
    QCOMPARE(about->frameGeometry().topLeft(), centredFrameOrigin(*about));
}

void TestAbout::comesToTheFrontWithoutMovingWhenOpen() {
    QWidget mainWindow;
    mainWindow.resize(300, 200);
    mainWindow.show();
    about->Present();
    QVERIFY(QTest::qWaitForWindowActive(about.get()));
    about->move(31, 41);

    mainWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
    about->Present();

    QVERIFY(QTest::qWaitForWindowActive(about.get()));
    QVERIFY(about->isVisible());
    QCOMPARE(about->frameGeometry().topLeft(), QPoint(31, 41));
}

namespace {

// How the user closes the window.
enum class Closing { OkClicked, OkPressedByKey, TitleBarClose };

}  // namespace

Q_DECLARE_METATYPE(Closing)

void TestAbout::hides_data() {
    QTest::addColumn<Closing>("closing");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("OK button") << Closing::OkClicked << 0 << Qt::KeyboardModifiers();
    QTest::newRow("Return on OK") << Closing::OkPressedByKey << int(Qt::Key_Return)
                                  << Qt::KeyboardModifiers();
    QTest::newRow("keypad Enter on OK") << Closing::OkPressedByKey << int(Qt::Key_Enter)
                                        << Qt::KeyboardModifiers(Qt::KeypadModifier);
    QTest::newRow("Space on OK") << Closing::OkPressedByKey << int(Qt::Key_Space)
                                 << Qt::KeyboardModifiers();
    QTest::newRow("title bar's close button")
        << Closing::TitleBarClose << 0 << Qt::KeyboardModifiers();
}

void TestAbout::hides() {
    QFETCH(Closing, closing);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    about->Present();
    QVERIFY(QTest::qWaitForWindowActive(about.get()));
    auto* ok = control<QPushButton>("Button1");
    switch (closing) {
        case Closing::OkClicked:
            QTest::mouseClick(ok, Qt::LeftButton);
            break;
        case Closing::OkPressedByKey:
            QCOMPARE(QApplication::focusWidget(), ok);
            QTest::keyClick(ok, Qt::Key(key), modifiers);
            break;
        case Closing::TitleBarClose:
            about->close();
            break;
    }
    QVERIFY(about->isHidden());
    QVERIFY(messages.isEmpty());
}

// A stand-in for the desktop's opener, found on PATH as xdg-open: it writes
// down what it was asked to open, then waits until the test's event loop lets
// it end with its exit code. A window that waited for the opener would keep
// the loop from running, and the opener would give up with an error.
class FakeOpener {
public:
    explicit FakeOpener(int exitCode) {
        const QString script = dir_.filePath("xdg-open");
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(
            QStringLiteral("#!/bin/sh\n"
                           "PATH=/usr/bin:/bin\n"
                           "echo $$ > '%1.pid'\n"
                           "printf %s \"$1\" > '%1.part' && mv '%1.part' '%1'\n"
                           "for i in $(seq 200); do [ -e '%2' ] && exit %3; sleep 0.1; done\n"
                           "exit 99\n")
                .arg(askedFile(), dir_.filePath("release"))
                .arg(exitCode)
                .toUtf8());
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    // The folder to put on PATH; one without the opener stands for a desktop without one.
    QString folder() const { return dir_.path(); }
    QString asked() const {
        QFile file(askedFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool release() { return QFile(dir_.filePath("release")).open(QIODevice::WriteOnly); }
    // Once the ended opener is reaped, what the window makes of its end is
    // one turn of the event loop away.
    bool ended() const {
        QFile file(askedFile() + ".pid");
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QByteArray pid = file.readAll().trimmed();
        return !pid.isEmpty() && !QFile::exists("/proc/" + pid);
    }

private:
    QString askedFile() const { return dir_.filePath("asked"); }

    QTemporaryDir dir_;
};

void TestAbout::opensItsLinksOnTheDesktop_data() {
    QTest::addColumn<QString>("label");
    // 0 for a click, or the key that follows the link once Tab has reached it.
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("openerExists");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("shown");
    const QString web = QStringLiteral(VELTRANE_WEB_ADDRESS);
    const QString mail = QStringLiteral("mailto:" VELTRANE_MAIL_ADDRESS);
    const QStringList noBrowser{"Unable to start web browser."};
    const QStringList noMailClient{"Unable to start mail client."};
    const int click = 0;
    QTest::newRow("web address") << "Label2" << click << true << 0 << web << QStringList();
    QTest::newRow("no web browser") << "Label2" << click << true << 3 << web << noBrowser;
    QTest::newRow("no opener for the web")
        << "Label2" << click << false << 0 << QString() << noBrowser;
    QTest::newRow("e-mail address") << "Label3" << click << true << 0 << mail << QStringList();
    QTest::newRow("no mail client") << "Label3" << click << true << 1 << mail << noMailClient;
    QTest::newRow("no opener for mail")
        << "Label3" << click << false << 0 << QString() << noMailClient;
    QTest::newRow("web address by Enter")
        << "Label2" << int(Qt::Key_Return) << true << 0 << web << QStringList();
    QTest::newRow("e-mail address by Space")
        << "Label3" << int(Qt::Key_Space) << true << 0 << mail << QStringList();
}

void TestAbout::opensItsLinksOnTheDesktop() {
    QFETCH(QString, label);
    QFETCH(int, key);
    QFETCH(bool, openerExists);
    QFETCH(int, exitCode);
    QFETCH(QString, url);
    QFETCH(QStringList, shown);
    FakeOpener opener(exitCode);
    const QTemporaryDir withoutOpener;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", (openerExists ? opener.folder() : withoutOpener.path()).toUtf8());
    about->Present();
    QVERIFY(QTest::qWaitForWindowExposed(about.get()));

    QLabel* link = control<QLabel>(label.toLatin1());
    const QObject releaser;
    bool released = false;
    QTimer::singleShot(0, &releaser, [&opener, &released] { released = opener.release(); });
    if (key == 0) {
        QTest::mouseClick(link, Qt::LeftButton);
    } else {
        link->setFocus(Qt::TabFocusReason);
        QTest::keyClick(link, Qt::Key(key));
    }
    qputenv("PATH", path);
    QTRY_VERIFY(released);
    if (openerExists) {
        QTRY_VERIFY(opener.ended());
        QCoreApplication::processEvents();
        QCOMPARE(opener.asked(), url);
        QCOMPARE(link->text(), QUrl(url).scheme() == "mailto" ? QUrl(url).path() : url);
    }
    QCOMPARE(messages, shown);
    QVERIFY(about->isVisible());
}

void TestAbout::showsTheWindowThroughTheLogoBackground() {
    about->Present();
    QVERIFY(QTest::qWaitForWindowExposed(about.get()));
    const QImage logo(QStringLiteral(":/logo.png"));
    QCOMPARE(logo.size(), QSize(200, 69));
    QVERIFY(logo.colorCount() > 0 && logo.colorCount() <= 16);

    const QImage window = about->grab().toImage();
    const QPoint origin = control<QLabel>("Image1")->pos();
    const QColor windowColour = about->palette().color(QPalette::Window);
    QCOMPARE(window.pixelColor(origin + QPoint(0, 68)), windowColour);
    QCOMPARE(window.pixelColor(origin + QPoint(199, 0)), windowColour);
    // The badge's dark face is part of the picture and stays.
    QCOMPARE(window.pixelColor(origin + QPoint(30, 12)), logo.pixelColor(30, 12));
    QVERIFY(logo.pixelColor(30, 12) != windowColour);
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
