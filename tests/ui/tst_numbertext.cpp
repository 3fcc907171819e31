/*
 * Checks the conversions between numbers and text: FloatToText for writing, TryTextToFloat and its
 * throwing counterpart TextToFloat for reading, and TruncToInt for cutting a double down to an
 * int. The tests are tables of rows. Those for writing and reading name a decimal separator, which
 * must be set through UseDecimalSeparator before the conversion is called, since the conversions
 * take no separator themselves.
 */
#include <QtTest>
#include <cmath>
#include <limits>

#include "support/DecimalSeparator.h"
#include "ui/NumberText.h"

// Every decimal separator matters, also one of two bytes in UTF-8: the program
// reads and writes numbers the way the user's locale does, and only that way.
// The suite runs these once more with the C library's locale set to others,
// which must change nothing.
class TestNumberText : public QObject {
    Q_OBJECT
private slots:
    // Runs after every row, also a failed one, so that no default locale is carried into the tests
    // that choose no separator.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void writesFifteenSignificantDigits_data();
    void writesFifteenSignificantDigits();
    void readsTheGrammar_data();
    void readsTheGrammar();
    void refusesWithTheConversionMessage();
    void truncatesIntoTheIntRange_data();
    void truncatesIntoTheIntRange();
};

void TestNumberText::writesFifteenSignificantDigits_data() {
    QTest::addColumn<QString>("separator");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << "." << 1000.0 << "1000";
    QTest::newRow("zero") << "." << 0.0 << "0";
    // Two digits before the separator leave thirteen after it; the count of fifteen covers both
    // sides.
    QTest::newRow("volume readout") << "." << 20 * std::log10(63.0) << "35.9868109890716";
    QTest::newRow("volume readout, comma") << "," << 20 * std::log10(63.0) << "35,9868109890716";
    QTest::newRow("full volume") << "." << 20 * std::log10(126.0) << "42.0074109023513";
    QTest::newRow("phase") << "." << 119.88 << "119.88";
    QTest::newRow("phase, comma") << "," << 0.36 << "0,36";
    QTest::newRow("volume readout, Arabic") << "٫" << 20 * std::log10(63.0) << "35٫9868109890716";
    QTest::newRow("integer, Arabic") << "٫" << 1000.0 << "1000";
    QTest::newRow("scientific, Arabic") << "٫" << 1.5e300 << "1٫5E300";
    QTest::newRow("negative") << "." << -2.5 << "-2.5";
    QTest::newRow("rounds up a digit") << "." << 0.99999999999999999 << "1";
    QTest::newRow("fifteen integer digits") << "." << 123456789012345.0 << "123456789012345";
    // One digit more than fit: the sixteenth, a 6, rounds the 5 before it up to 6, and the number
    // changes to scientific form. The exponent has neither a plus sign nor padding.
    QTest::newRow("sixteen integer digits") << "." << 1234567890123456.0 << "1.23456789012346E15";
    // With the next row this pins the lower limit of the fixed form: 0.00001 is still written out,
    // 0.000001 becomes 1E-6. A single digit needs no separator, so the comma doesn't appear there.
    QTest::newRow("small, still fixed") << "." << 0.00001 << "0.00001";
    QTest::newRow("smaller, scientific") << "," << 0.000001 << "1E-6";
    QTest::newRow("huge") << "." << 1.5e300 << "1.5E300";
}

void TestNumberText::writesFifteenSignificantDigits() {
    QFETCH(QString, separator);
    QFETCH(double, value);
    QFETCH(QString, text);
    UseDecimalSeparator(separator);
    QCOMPARE(FloatToText(value), text);
}

void TestNumberText::readsTheGrammar_data() {
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << "."
                             << "440" << true << 440.0;
    QTest::newRow("fraction") << "."
                              << "440.5" << true << 440.5;
    QTest::newRow("fraction, comma") << ","
                                     << "440,5" << true << 440.5;
    // Only the separator in use is accepted; a period is not a fallback when the locale has
    // another.
    QTest::newRow("other separator") << "."
                                     << "440,5" << false << 0.0;
    QTest::newRow("other separator, comma") << ","
                                            << "440.5" << false << 0.0;
    QTest::newRow("fraction, Arabic") << "٫"
                                      << "440٫5" << true << 440.5;
    QTest::newRow("other separator, Arabic") << "٫"
                                             << "440.5" << false << 0.0;
    QTest::newRow("exponent, Arabic") << "٫"
                                      << "1٫5E300" << true << 1.5e300;
    QTest::newRow("lone separator, Arabic") << "٫"
                                            << "٫" << true << 0.0;
    // Digits may be missing before the separator, after it or on both sides, so "." is zero and so
    // is "-." below. A sign with neither digit nor separator is refused.
    QTest::newRow("lone separator") << "."
                                    << "." << true << 0.0;
    QTest::newRow("lone separator, comma") << ","
                                           << "," << true << 0.0;
    QTest::newRow("separator first") << "."
                                     << ".5" << true << 0.5;
    QTest::newRow("separator last") << "."
                                    << "5." << true << 5.0;
    QTest::newRow("blanks around") << "."
                                   << "  12.5  " << true << 12.5;
    QTest::newRow("signs") << "."
                           << "-5" << true << -5.0;
    QTest::newRow("plus sign") << "."
                               << "+5" << true << 5.0;
    QTest::newRow("sign and separator") << "."
                                        << "-." << true << 0.0;
    QTest::newRow("exponent") << "."
                              << "1.5e3" << true << 1500.0;
    QTest::newRow("exponent with sign") << "."
                                        << "25E-1" << true << 2.5;
    // The two ends of the range differ: a number too small for a double becomes zero, while one
    // too large, such as 1e309, is refused rather than read as infinity.
    QTest::newRow("underflow reads as zero") << "."
                                             << "1e-400" << true << 0.0;
    QTest::newRow("largest double")
        << "."
        << "1.7976931348623157e308" << true << std::numeric_limits<double>::max();
    QTest::newRow("empty") << "."
                           << "" << false << 0.0;
    QTest::newRow("blanks only") << "."
                                 << "   " << false << 0.0;
    QTest::newRow("lone sign") << "."
                               << "-" << false << 0.0;
    QTest::newRow("exponent without digits") << "."
                                             << "1e" << false << 0.0;
    QTest::newRow("exponent alone") << "."
                                    << "e5" << false << 0.0;
    QTest::newRow("two separators") << "."
                                    << "1.2.3" << false << 0.0;
    QTest::newRow("blank inside") << "."
                                  << "1 000" << false << 0.0;
    QTest::newRow("letters") << "."
                             << "abc" << false << 0.0;
    // Only spaces are skipped around a number, so a general whitespace trim would break this row.
    QTest::newRow("tab is no blank") << "."
                                     << "\t5" << false << 0.0;
    QTest::newRow("infinity word") << "."
                                   << "inf" << false << 0.0;
    QTest::newRow("too large") << "."
                               << "1e309" << false << 0.0;
    // Four hundred nines are close to 1e400, so the overflow has to be noticed without an exponent
    // in the text.
    QTest::newRow("too large, by digits") << "." << QString(400, QLatin1Char('9')) << false << 0.0;
}

void TestNumberText::readsTheGrammar() {
    QFETCH(QString, separator);
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(double, value);
    UseDecimalSeparator(separator);
    const std::optional<double> read = TryTextToFloat(text);
    QCOMPARE(read.has_value(), readable);
    // A mismatch above has already left the test, so the optional holds a value whenever it is
    // dereferenced here.
    if (readable) QCOMPARE(*read, value);
}

void TestNumberText::refusesWithTheConversionMessage() {
    try {
        TextToFloat(QStringLiteral("44x"));
        // Reached only if nothing was thrown; without it a TextToFloat that accepted the text
        // would pass the test.
        QFAIL("no conversion error");
    } catch (const EConvertError& error) {
        QCOMPARE(error.message(), QStringLiteral("'44x' is not a valid floating point value"));
    }
}

void TestNumberText::truncatesIntoTheIntRange_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("truncated");
    const int most = std::numeric_limits<int>::max();
    const int least = std::numeric_limits<int>::min();
    // The fraction is dropped, not rounded down: -5.9 gives -5, where rounding down would give -6.
    QTest::newRow("toward zero") << 440.9 << 440;
    QTest::newRow("negative toward zero") << -5.9 << -5;
    QTest::newRow("largest int") << double(most) << most;
    // One more than the largest int. Converting such a double with a plain cast is undefined in
    // C++, so these rows require the result to stop at the nearer end of the range.
    QTest::newRow("beyond") << 2147483648.0 << most;
    QTest::newRow("far beyond") << 1e300 << most;
    QTest::newRow("below") << -1e300 << least;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << most;
    // NaN compares false with both limits, so range checks alone don't catch it; zero is the
    // agreed result.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0;
}

void TestNumberText::truncatesIntoTheIntRange() {
    QFETCH(double, value);
    QFETCH(int, truncated);
    QCOMPARE(TruncToInt(value), truncated);
}

// The conversions need no widgets, so the suite runs without a display.
QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
