#include <QLabel>
#include <QPushButton>
#include <QScreen>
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
    void opensItsLinks_data();
    void opensItsLinks();
    void showsTheWindowThroughTheLogoBackground();

private:
    template <typename T>
    T* control(const char* name) const {
        return about->findChild<T*>(QLatin1String(name));
    }

    std::unique_ptr<TFormAbout> about;
    QStringList messages;
};

// Where the window's outer frame belongs on the primary display, by the
// display's full size and with integer division.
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

void TestAbout::hides_data() {
    QTest::addColumn<bool>("byOkButton");
    QTest::newRow("OK button") << true;
    QTest::newRow("title bar's close button") << false;
}

void TestAbout::hides() {
    QFETCH(bool, byOkButton);
    about->Present();
    QVERIFY(QTest::qWaitForWindowExposed(about.get()));
    if (byOkButton) {
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
    } else {
        about->close();
    }
    QVERIFY(about->isHidden());
    QVERIFY(messages.isEmpty());
}

void TestAbout::opensItsLinks_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QStringList>("shown");
    const QUrl web(QStringLiteral(VELTRANE_WEB_ADDRESS));
    const QUrl mail(QStringLiteral("mailto:" VELTRANE_MAIL_ADDRESS));
    QTest::newRow("web address") << "Label2" << true << web << QStringList();
    QTest::newRow("no web browser")
        << "Label2" << false << web << QStringList{"Unable to start web browser."};
    QTest::newRow("e-mail address") << "Label3" << true << mail << QStringList();
    QTest::newRow("no mail client")
        << "Label3" << false << mail << QStringList{"Unable to start mail client."};
}

void TestAbout::opensItsLinks() {
    QFETCH(QString, label);
    QFETCH(bool, opens);
    QFETCH(QUrl, url);
    QFETCH(QStringList, shown);
    QList<QUrl> asked;
    about->SetUrlOpener([&](const QUrl& link) {
        asked << link;
        return opens;
    });
    about->Present();
    QVERIFY(QTest::qWaitForWindowExposed(about.get()));

    QLabel* link = control<QLabel>(label.toLatin1());
    QCOMPARE(link->text(), url.scheme() == QLatin1String("mailto") ? url.path() : url.toString());
    QTest::mouseClick(link, Qt::LeftButton);

    QCOMPARE(asked, QList<QUrl>{url});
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
