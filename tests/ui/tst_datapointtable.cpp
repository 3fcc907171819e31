/*
 * Drives the main form's table of captured data points through its buttons: Button1 captures a
 * row, Button2 clears, Button3 copies to the clipboard. The tests read the grid's cells, its row
 * count and the form's CaptureRow, which is the row that the next capture fills. Each test gets a
 * new form on a silent device under a fixed locale, because the expected texts contain a decimal
 * separator.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>
#include <memory>

#include "support/SilentWaveOut.h"
#include "ui/Main.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/StringGrid.h"

namespace {

// A copied row holds its number, then frequency and volume of each channel, split by tabs and
// ended by a carriage return with no line feed.
const QString FirstPoint = QStringLiteral("1\t1000\t35.9868109890716\t1000\t35.9868109890716\r");

QStringList rowTexts(const TStringGrid& grid, int row) {
    QStringList texts;
    for (int column = 0; column < grid.columnCount(); ++column) texts << grid.cell(column, row);
    return texts;
}

}  // namespace

class TestDataPointTable : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void headingsAreWrittenAtCreation();
    void captureRecordsTheReadoutsAsShown();
    void theGridGrowsFromTheEighthCapture();
    void clearEmptiesTheDataCells_data();
    void clearEmptiesTheDataCells();
    void copyPutsEveryCapturedRowOnTheClipboard();
    void copyWritesTheLocalesSeparator();
    void copyOfNothingIsAnEmptyText();

private:
    void capture(int times) {
        for (int i = 0; i < times; ++i) form_->ui.Button1->click();
    }
    TStringGrid& grid() const { return *form_->ui.AudiogramGrid; }

    // Declared before form_, so that the form is destroyed first even without the explicit resets
    // in cleanup().
    std::unique_ptr<SilentWaveOut> device_;
    std::unique_ptr<TMForm> form_;
};

void TestDataPointTable::init() {
    // Set before the form is created, so that the readouts use a decimal point whatever the
    // machine's locale is.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    device_ = std::make_unique<SilentWaveOut>();
    form_ = std::make_unique<TMForm>();
}

void TestDataPointTable::cleanup() {
    // Closed the way the program closes it, which closes the device and frees its buffer.
    form_->close();
    form_.reset();
    device_.reset();
    QLocale::setDefault(QLocale::c());
}

void TestDataPointTable::headingsAreWrittenAtCreation() {
    QCOMPARE(rowTexts(grid(), 0),
             (QStringList{"", "L Frequency", "L Volume", "R Frequency", "R Volume"}));
    QCOMPARE(form_->CaptureRow, 1);
    QCOMPARE(grid().rowCount(), 8);
}

// The headings name the channels heard: L is the left channel, whose controls
// carry the letter R.
void TestDataPointTable::captureRecordsTheReadoutsAsShown() {
    capture(1);
    QCOMPARE(rowTexts(grid(), 1),
             (QStringList{"1", "1000", "35.9868109890716", "1000", "35.9868109890716"}));

    form_->ui.RFreqEdit->setText(QStringLiteral("440.5"));  // typed, never applied
    // Position 10 of this slider reads as 20, and it lands under R Volume.
    form_->ui.LAmplitudeTrackBar->setPosition(10);
    capture(1);
    QCOMPARE(rowTexts(grid(), 2), (QStringList{"2", "440.5", "35.9868109890716", "1000", "20"}));
    QCOMPARE(form_->CaptureRow, 3);
}

void TestDataPointTable::theGridGrowsFromTheEighthCapture() {
    // The heading and seven data rows fill the initial 8 rows, so the eighth capture adds one and
    // ten captures end at 11.
    capture(7);
    QCOMPARE(grid().rowCount(), 8);
    QCOMPARE(grid().cell(0, 7), QStringLiteral("7"));
    capture(1);
    QCOMPARE(grid().rowCount(), 9);
    QCOMPARE(grid().cell(0, 8), QStringLiteral("8"));
    QCOMPARE(grid().cell(1, 8), QStringLiteral("1000"));
    capture(2);
    QCOMPARE(grid().rowCount(), 11);
    QCOMPARE(form_->CaptureRow, 11);
}

void TestDataPointTable::clearEmptiesTheDataCells_data() {
    QTest::addColumn<int>("captures");
    QTest::addColumn<int>("numberedRows");
    QTest::newRow("three") << 3 << 3;
    // Ten captures number rows 1 to 10, but the clear cuts the grid back to 8 rows, which leaves
    // the numbers 1 to 7.
    QTest::newRow("ten") << 10 << 7;
}

// Row numbers stay in column 0; rows beyond the first seven go, and come
// back holding only what is captured anew.
void TestDataPointTable::clearEmptiesTheDataCells() {
    QFETCH(int, captures);
    QFETCH(int, numberedRows);
    capture(captures);
    form_->ui.Button2->click();

    QCOMPARE(grid().rowCount(), 8);
    QCOMPARE(form_->CaptureRow, 1);
    for (int row = 1; row < 8; ++row) {
        const QString number = row <= numberedRows ? QString::number(row) : QString();
        QCOMPARE(rowTexts(grid(), row), (QStringList{number, "", "", "", ""}));
    }

    // A changed value tells new captures from leftovers: 250 must appear under R Frequency, also
    // in row 8, which the grid has to add again.
    form_->ui.LFreqEdit->setText(QStringLiteral("250"));
    capture(8);
    QCOMPARE(grid().rowCount(), 9);
    QCOMPARE(rowTexts(grid(), 1),
             (QStringList{"1", "1000", "35.9868109890716", "250", "35.9868109890716"}));
    QCOMPARE(rowTexts(grid(), 8),
             (QStringList{"8", "1000", "35.9868109890716", "250", "35.9868109890716"}));
}

void TestDataPointTable::copyPutsEveryCapturedRowOnTheClipboard() {
    capture(2);
    // Row 1 is made current so that the check after the copy can tell whether the copy moved the
    // selection.
    grid().setCurrentCell(1, 2);
    form_->ui.Button3->click();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             FirstPoint + QStringLiteral("2\t1000\t35.9868109890716\t1000\t35.9868109890716\r"));
    // The copy leaves the table as it was.
    QCOMPARE(form_->CaptureRow, 3);
    QCOMPARE(grid().currentRow(), 1);
    QCOMPARE(grid().rowCount(), 8);
}

void TestDataPointTable::copyWritesTheLocalesSeparator() {
    // The old form goes before the locale changes, and the new one is built under German settings
    // on the same device_.
    form_->close();
    form_.reset();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    form_ = std::make_unique<TMForm>();
    capture(1);
    form_->ui.Button3->click();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("1\t1000\t35,9868109890716\t1000\t35,9868109890716\r"));
}

void TestDataPointTable::copyOfNothingIsAnEmptyText() {
    // With an older text in place, a copy that left the clipboard alone would fail the check.
    QGuiApplication::clipboard()->setText(QStringLiteral("something older"));
    form_->ui.Button3->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());

    // After the clear the numbers 1 to 3 are still in column 0, yet the copy must not take those
    // rows for captured ones.
    capture(3);
    form_->ui.Button2->click();
    QGuiApplication::clipboard()->setText(QStringLiteral("something older"));
    form_->ui.Button3->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
}

QTEST_MAIN(TestDataPointTable)
#include "tst_datapointtable.moc"
