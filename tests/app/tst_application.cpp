#include <QtTest>
#include <stdexcept>
#include <vector>

#include "app/Application.h"
#include "ui/Messages.h"

// An exception thrown by an event handler is shown to the user and goes no
// further: Qt's event dispatch never sees it, and the program goes on.

namespace {

class ThrowingObject : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User)
            throw std::runtime_error("'x' is not a valid floating point value");
        if (event->type() == QEvent::User + 1) throw 42;
        return QObject::event(event);
    }
};

struct Shown {
    MessageKind kind;
    QString text;
    bool operator==(const Shown&) const = default;
};

}  // namespace

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void showsWhatAHandlerThrows_data();
    void showsWhatAHandlerThrows();
};

void TestApplication::showsWhatAHandlerThrows_data() {
    QTest::addColumn<int>("eventType");
    QTest::addColumn<QString>("text");
    QTest::newRow("an exception with a message")
        << int(QEvent::User) << "'x' is not a valid floating point value";
    QTest::newRow("anything else, shown with an empty message") << int(QEvent::User + 1) << "";
}

void TestApplication::showsWhatAHandlerThrows() {
    QFETCH(int, eventType);
    QFETCH(QString, text);
    std::vector<Shown> shown;
    SetMessageSink([&](MessageKind kind, const QString& message) {
        shown.push_back({kind, message});
    });
    ThrowingObject receiver;

    QEvent event(static_cast<QEvent::Type>(eventType));
    QVERIFY(!QCoreApplication::sendEvent(&receiver, &event));
    const std::vector<Shown> expected{{MessageKind::Error, text}};
    QCOMPARE(shown, expected);

    // The event loop goes on after such an event and delivers the next ones.
    QCoreApplication::postEvent(&receiver, new QEvent(static_cast<QEvent::Type>(eventType)));
    QCoreApplication::processEvents();
    QCOMPARE(shown.size(), 2u);
    SetMessageSink({});
}

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
