#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

#include "support/UserClicks.h"
#include "ui/widgets/StringGrid.h"
#include "ui/widgets/TrackBar.h"
#include "ui/widgets/UpDown.h"

namespace {

// A track bar that can say where its thumb is drawn at a given position, so
// that the tests press exactly where a user would, and that records the position every changed()
// shows to its handler.
class ProbeTrackBar : public TTrackBar {
public:
    ProbeTrackBar() {
        setRange(0, 100);
        resize(300, 30);
        connect(this, &TTrackBar::changed, this, [this] { seen << position(); });
    }

    QPoint thumbCentreAt(int value) {
        const QSignalBlocker quiet(this);
        const int kept = this->value();
        setValue(value);
        const QPoint centre = thumbCentre(*this);
        setValue(kept);
        return centre;
    }

    QList<int> seen;
};

enum class UserOperation {
    ThumbClick,
    TrackClickRight,
    TrackClickLeft,
    KeyRight,
    KeyLeft,
    KeyPageUp,
    KeyHome,
    Drag,
    DragAndBack,
    WheelUp,
    WheelDown
};

void sendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Presses the thumb, moves it through the thumb places of `values` and lets go.
void drag(ProbeTrackBar& bar, const QList<int>& values) {
    sendMouse(bar, QEvent::MouseButtonPress, thumbCentre(bar), Qt::LeftButton);
    QPoint at = thumbCentre(bar);
    for (int value : values) {
        at = bar.thumbCentreAt(value);
        sendMouse(bar, QEvent::MouseMove, at, Qt::LeftButton);
    }
    sendMouse(bar, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Whether the widget kept the turn; one it leaves goes on to the widget around it.
bool wheel(QWidget& widget, int angle) {
    const QPoint at = widget.rect().center();
    QWheelEvent event(at, widget.mapToGlobal(at), {}, QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

void perform(ProbeTrackBar& bar, UserOperation operation) {
    const QPoint thumb = thumbCentre(bar);
    switch (operation) {
        case UserOperation::ThumbClick:
            clickThumb(bar);
            break;
        case UserOperation::TrackClickRight:
            QTest::mouseClick(&bar, Qt::LeftButton, {}, thumb + QPoint(40, 0));
            break;
        case UserOperation::TrackClickLeft:
            QTest::mouseClick(&bar, Qt::LeftButton, {}, thumb - QPoint(40, 0));
            break;
        case UserOperation::KeyRight:
            QTest::keyClick(&bar, Qt::Key_Right);
            break;
        case UserOperation::KeyLeft:
            QTest::keyClick(&bar, Qt::Key_Left);
            break;
        case UserOperation::KeyPageUp:
            QTest::keyClick(&bar, Qt::Key_PageUp);
            break;
        case UserOperation::KeyHome:
            QTest::keyClick(&bar, Qt::Key_Home);
            break;
        case UserOperation::Drag:
            drag(bar, {60, 70});
            break;
        case UserOperation::DragAndBack:
            drag(bar, {60, 50});
            break;
        case UserOperation::WheelUp:
            wheel(bar, 120);
            break;
        case UserOperation::WheelDown:
            wheel(bar, -120);
            break;
    }
}

}  // namespace

Q_DECLARE_METATYPE(UserOperation)

class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    void trackBarSetByProgram_data();
    void trackBarSetByProgram();
    void trackBarOperatedByUser_data();
    void trackBarOperatedByUser();
    void trackBarHeldOnTheTrack();
    void trackBarProgramMoveDuringHandler();
    void trackBarWithTheFocusKeepsTheWheel_data();
    void trackBarWithTheFocusKeepsTheWheel();

    void upDownClick_data();
    void upDownClick();
    void upDownSetByProgram_data();
    void upDownSetByProgram();

    void gridCellsMapToHeadingsAndItems_data();
    void gridCellsMapToHeadingsAndItems();
    void gridHeadingsStartEmpty();
    void gridRowsThatReappearAreEmpty();
    void gridLayout();
    void gridCellsCannotBeEdited();
};

// The program's own moves: only a real change reaches the handler.
void TestWidgets::trackBarSetByProgram_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("requested");
    QTest::addColumn<QList<int>>("seen");
    QTest::newRow("new position") << 10 << 20 << QList<int>{20};
    QTest::newRow("same position") << 10 << 10 << QList<int>{};
    QTest::newRow("above the range") << 10 << 500 << QList<int>{100};
    QTest::newRow("above the range, already at the end") << 100 << 500 << QList<int>{};
    QTest::newRow("below the range") << 10 << -5 << QList<int>{0};
    QTest::newRow("below the range, already at the start") << 0 << -5 << QList<int>{};
}

void TestWidgets::trackBarSetByProgram() {
    QFETCH(int, start);
    QFETCH(int, requested);
    QFETCH(QList<int>, seen);
    ProbeTrackBar bar;
    bar.setPosition(start);
    bar.seen.clear();

    bar.setPosition(requested);

    QCOMPARE(bar.seen, seen);
    QCOMPARE(bar.position(), std::clamp(requested, 0, 100));
}

// The user's operations: one report per scroll action, with the new position,
// and one more when the operation ends, also when nothing moved.
void TestWidgets::trackBarOperatedByUser_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<UserOperation>("operation");
    QTest::addColumn<QList<int>>("seen");
    QTest::newRow("click on the thumb") << 50 << UserOperation::ThumbClick << QList<int>{50};
    QTest::newRow("click on the track, right of the thumb")
        << 50 << UserOperation::TrackClickRight << QList<int>{52, 52};
    QTest::newRow("click on the track, left of the thumb")
        << 50 << UserOperation::TrackClickLeft << QList<int>{48, 48};
    QTest::newRow("arrow key") << 10 << UserOperation::KeyLeft << QList<int>{9, 9};
    QTest::newRow("arrow key at the end of the range")
        << 100 << UserOperation::KeyRight << QList<int>{100, 100};
    QTest::newRow("page key") << 10 << UserOperation::KeyPageUp << QList<int>{12, 12};
    QTest::newRow("page key at the end of the range")
        << 99 << UserOperation::KeyPageUp << QList<int>{100, 100};
    QTest::newRow("home key at the start") << 0 << UserOperation::KeyHome << QList<int>{0, 0};
    QTest::newRow("drag") << 50 << UserOperation::Drag << QList<int>{60, 70, 70};
    QTest::newRow("drag back to the start")
        << 50 << UserOperation::DragAndBack << QList<int>{60, 50, 50};
    QTest::newRow("wheel") << 50 << UserOperation::WheelUp << QList<int>{52};
    QTest::newRow("wheel at the end of the range")
        << 0 << UserOperation::WheelDown << QList<int>{0};
}

void TestWidgets::trackBarOperatedByUser() {
    QFETCH(int, start);
    QFETCH(UserOperation, operation);
    QFETCH(QList<int>, seen);
    ProbeTrackBar bar;
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    bar.setPosition(start);
    bar.seen.clear();

    perform(bar, operation);

    QCOMPARE(bar.seen, seen);
    QCOMPARE(bar.position(), seen.last());
}

// Holding the button on the track repeats the page step from a timer; each
// repeat is an action of its own and reaches the handler with its position.
void TestWidgets::trackBarHeldOnTheTrack() {
    ProbeTrackBar bar;
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    bar.setRange(0, 10000);  // far from the end, however slowly the test runs
    bar.setPosition(10);
    bar.seen.clear();
    const QPoint farRight(bar.width() - 2, thumbCentre(bar).y());

    sendMouse(bar, QEvent::MouseButtonPress, farRight, Qt::LeftButton);
    QTRY_VERIFY(bar.seen.size() >= 3);
    sendMouse(bar, QEvent::MouseButtonRelease, farRight, Qt::NoButton);

    QList<int> expected;
    for (int step = 1; step <= bar.seen.size() - 1; ++step) expected << 10 + 2 * step;
    expected << expected.last();
    QCOMPARE(bar.seen, expected);
}

// A handler that moves its own track bar, as a lock between two channels can,
// must not have its move reported as a second user action.
void TestWidgets::trackBarProgramMoveDuringHandler() {
    ProbeTrackBar bar;
    bar.setPosition(10);
    bar.seen.clear();
    connect(&bar, &TTrackBar::changed, &bar, [&bar] { bar.setPosition(30); });

    QTest::keyClick(&bar, Qt::Key_Right);

    // The key's action (11), the handler's move to 30, the key's end at 30.
    QCOMPARE(bar.seen, (QList<int>{11, 30, 30}));
    QCOMPARE(bar.position(), 30);
}

void TestWidgets::trackBarWithTheFocusKeepsTheWheel_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("angle");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("kept");
    QTest::newRow("focused, inside the range") << 50 << 120 << true << true;
    QTest::newRow("focused, at the end, turned on") << 100 << 120 << true << true;
    QTest::newRow("focused, at the start, turned back") << 0 << -120 << true << true;
    // Where the form is whole the slider under the pointer takes the wheel
    // without the focus; at its end the form, which does not scroll, gets it.
    QTest::newRow("not focused, inside the range") << 50 << 120 << false << true;
    QTest::newRow("not focused, at the end") << 100 << 120 << false << false;
}

// A turn the slider does not keep scrolls the form around it.
void TestWidgets::trackBarWithTheFocusKeepsTheWheel() {
    QFETCH(int, start);
    QFETCH(int, angle);
    QFETCH(bool, focused);
    QFETCH(bool, kept);
    QWidget window;
    auto* bar = new ProbeTrackBar;
    bar->setParent(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    (focused ? static_cast<QWidget*>(bar) : other)->setFocus();
    QCOMPARE(bar->hasFocus(), focused);
    bar->setPosition(start);

    QCOMPARE(wheel(*bar, angle), kept);
}

void TestWidgets::upDownClick_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<Arrow>("arrow");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("clicks");
    QTest::newRow("up") << 50 << Arrow::Up << 51 << 1;
    QTest::newRow("down") << 50 << Arrow::Down << 49 << 1;
    QTest::newRow("up at the end of the range") << 100 << Arrow::Up << 100 << 0;
    QTest::newRow("down at the start of the range") << 0 << Arrow::Down << 0 << 0;
}

void TestWidgets::upDownClick() {
    QFETCH(int, start);
    QFETCH(Arrow, arrow);
    QFETCH(int, position);
    QFETCH(int, clicks);
    TUpDown upDown;
    upDown.setRange(0, 100);
    upDown.setPosition(start);
    upDown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&upDown));
    QSignalSpy clicked(&upDown, &TUpDown::clicked);

    QVERIFY(clickArrow(upDown, arrow));

    QCOMPARE(upDown.position(), position);
    QCOMPARE(clicked.count(), clicks);
}

void TestWidgets::upDownSetByProgram_data() {
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("position");
    QTest::newRow("inside the range") << 440 << 440;
    QTest::newRow("above the range") << 25000 << 20000;
    QTest::newRow("below the range") << 0 << 1;
}

void TestWidgets::upDownSetByProgram() {
    QFETCH(int, requested);
    QFETCH(int, position);
    TUpDown upDown;
    upDown.setRange(1, 20000);
    QSignalSpy clicked(&upDown, &TUpDown::clicked);

    upDown.setPosition(requested);

    QCOMPARE(upDown.position(), position);
    QCOMPARE(clicked.count(), 0);
}

namespace {

// What the grid shows at (column, row): a heading or the text of a cell.
// The table holds the data rows only: the grid's row r is its row r - 1.
QString shownAt(const TStringGrid& grid, int column, int row) {
    const QAbstractItemModel& model = *grid.model();
    if (row == 0) return model.headerData(column, Qt::Horizontal).toString();
    if (column == 0) return model.headerData(row - 1, Qt::Vertical).toString();
    return model.data(model.index(row - 1, column)).toString();
}

}  // namespace

void TestWidgets::gridCellsMapToHeadingsAndItems_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::newRow("column heading") << 3 << 0;
    QTest::newRow("last column heading") << 4 << 0;
    QTest::newRow("row number") << 0 << 5;
    QTest::newRow("first data cell") << 1 << 1;
    QTest::newRow("last data cell") << 4 << 7;
}

void TestWidgets::gridCellsMapToHeadingsAndItems() {
    QFETCH(int, column);
    QFETCH(int, row);
    TStringGrid grid;

    grid.setCell(column, row, "text");

    QCOMPARE(grid.cell(column, row), QString("text"));
    QCOMPARE(shownAt(grid, column, row), QString("text"));
    // Its neighbours stay empty, so the cell landed in no other place.
    for (int c = 0; c < grid.columnCount(); ++c) {
        for (int r = 0; r < grid.rowCount(); ++r) {
            if ((c != column || r != row) && (c != 0 || r != 0))
                QVERIFY2(shownAt(grid, c, r).isEmpty(),
                         qPrintable(QString("%1, %2").arg(c).arg(r)));
        }
    }
}

void TestWidgets::gridHeadingsStartEmpty() {
    TStringGrid grid;
    grid.setRowCount(12);
    QCOMPARE(grid.columnCount(), 5);
    for (int column = 1; column < 5; ++column) QCOMPARE(shownAt(grid, column, 0), QString());
    for (int row = 1; row < 12; ++row) QCOMPARE(shownAt(grid, 0, row), QString());
}

// Rows cut off by a smaller row count come back without their old texts.
void TestWidgets::gridRowsThatReappearAreEmpty() {
    TStringGrid grid;
    QCOMPARE(grid.rowCount(), 8);
    grid.setRowCount(10);
    grid.setCell(0, 9, "9");
    grid.setCell(2, 9, "1000");
    QCOMPARE(grid.rowCount(), 10);

    grid.setRowCount(8);
    QCOMPARE(grid.rowCount(), 8);
    QCOMPARE(grid.cell(2, 9), QString());
    grid.setRowCount(10);

    QCOMPARE(grid.cell(0, 9), QString());
    QCOMPARE(grid.cell(2, 9), QString());
    QCOMPARE(shownAt(grid, 0, 9), QString());
}

void TestWidgets::gridLayout() {
    TStringGrid grid;
    grid.setGeometry(440, 8, 345, 137);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // The first cell under the headings is the grid's (1, 1).
    QCOMPARE(grid.indexAt(QPoint(1, 1)), grid.model()->index(0, 1));
    // Every cell, headings included, is 64 x 21 with a 1-pixel grid line beside it.
    QCOMPARE(grid.verticalHeader()->width(), 65);
    QCOMPARE(grid.horizontalHeader()->height(), 22);
    for (int column = 1; column < grid.columnCount(); ++column) {
        for (int row = 0; row < grid.model()->rowCount(); ++row)
            QCOMPARE(grid.visualRect(grid.model()->index(row, column)).size(), QSize(64, 21));
    }
    QCOMPARE(grid.horizontalHeader()->sectionResizeMode(1), QHeaderView::Fixed);
    QCOMPARE(grid.verticalHeader()->sectionResizeMode(1), QHeaderView::Fixed);
    // Eight rows of 21 pixels do not fit into 137.
    QVERIFY(grid.verticalScrollBar()->isVisible());
}

void TestWidgets::gridCellsCannotBeEdited() {
    TStringGrid grid;
    grid.setCell(1, 1, "1000");
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QRect cellRect = grid.visualItemRect(grid.item(0, 1));

    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cellRect.center());
    QTest::keyClick(grid.viewport(), Qt::Key_F2);
    QTest::keyClicks(grid.viewport(), "5");

    QVERIFY(grid.viewport()->findChildren<QLineEdit*>().isEmpty());
    QCOMPARE(grid.cell(1, 1), QString("1000"));
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
