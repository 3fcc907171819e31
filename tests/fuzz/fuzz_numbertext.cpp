// Random texts read with the program's number grammar. Each verdict is
// checked against a separate reading of the grammar, each value against the
// C library's reading, and each value written back with FloatToText must
// read again as itself to 15 digits. The first byte picks the locale's
// decimal separator and the C library's numeric locale, which must change
// nothing; the rest is the text (UTF-8) or, for FloatToText alone, a double.
// The C library's locales come from LOCPATH (tests/support/make-locales.sh).
#include <locale.h>
#include <stdlib.h>

#include <QRegularExpression>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "support/DecimalSeparator.h"
#include "ui/NumberText.h"

namespace {

constexpr int SignificantDigits = 15;
// Where a double's 15 digits round up to 1.79769313486232E308, which lies
// past the largest double (in extended precision, to compare doubles exactly).
constexpr long double FifteenDigitsPastLargest = 1.797693134862315e308L;

[[noreturn]] void fail(const char* what, const QString& text) {
    std::fprintf(stderr, "%s: '%s'\n", what, text.toUtf8().constData());
    std::abort();
}

void check(bool holds, const char* what, const QString& text) {
    if (!holds) fail(what, text);
}

// Blanks, a sign, digits with at most one separator (alone it reads 0), an
// exponent with at least one digit; captured are the mantissa and the exponent.
QRegularExpression grammarFor(const QString& separator) {
    const QString s = QRegularExpression::escape(separator);
    return QRegularExpression(QRegularExpression::anchoredPattern(
        QStringLiteral(" *([+-]?(?:[0-9]+(?:%1[0-9]*)?|%1[0-9]*))([eE][+-]?[0-9]+)? *").arg(s)));
}

double cLibraryValue(const QString& mantissa, const QString& exponent, const QString& separator) {
    if (!mantissa.contains(QRegularExpression(QStringLiteral("[0-9]"))))
        return mantissa.startsWith(u'-') ? -0.0 : 0.0;
    const QByteArray number =
        (QString(mantissa).replace(separator, QStringLiteral(".")) + exponent).toLatin1();
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(number.constData(), nullptr, cLocale);
}

// The value read in extended precision and then narrowed may lie one step
// from the C library's direct reading.
bool agree(double value, double expected) {
    return value == expected || std::nextafter(expected, value) == value;
}

int significantDigits(const QString& text) {
    const qsizetype exponent = text.indexOf(u'E');
    QString digits = text.left(exponent < 0 ? text.size() : exponent);
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    while (digits.startsWith(u'0')) digits.remove(0, 1);
    while (digits.endsWith(u'0')) digits.chop(1);
    return int(digits.size());
}

void checkWrittenBack(double value) {
    const QString text = FloatToText(value);
    if (std::isnan(value)) return check(text == QLatin1String("NAN"), "NaN text", text);
    if (std::isinf(value)) {
        check(text == QLatin1String(value > 0 ? "INF" : "-INF"), "infinity text", text);
        return check(!TryTextToFloat(text), "infinity text reads", text);
    }
    check(significantDigits(text) <= SignificantDigits, "more than 15 digits", text);
    // The largest doubles round up to 15 digits past the largest double, and
    // such a text is too large to read.
    const bool roundsPastLargest =
        std::fabs(static_cast<long double>(value)) >= FifteenDigitsPastLargest;
    const std::optional<double> back = TryTextToFloat(text);
    check(back.has_value() != roundsPastLargest, "written number readable otherwise", text);
    if (!back) return;
    check(std::fabs(*back - value) <= std::fabs(value) * 1e-14, "written number reads otherwise",
          text);
}

void checkReading(const QString& text) {
    const QString separator = QLocale().decimalPoint();
    const QRegularExpressionMatch match = grammarFor(separator).match(text);
    std::optional<double> expected;
    if (match.hasMatch()) {
        const double value = cLibraryValue(match.captured(1), match.captured(2), separator);
        if (!std::isinf(value)) expected = value;
    }

    const std::optional<double> value = TryTextToFloat(text);
    const std::optional<long double> extended = TryTextToExtended(text);
    check(value.has_value() == expected.has_value(), "readable against the grammar", text);
    check(extended.has_value() == value.has_value(), "extended readable otherwise", text);
    try {
        const double thrown = TextToFloat(text);
        check(value.has_value() && thrown == *value, "TextToFloat read otherwise", text);
    } catch (const EConvertError& error) {
        check(!value, "TextToFloat refused a number", text);
        check(
            error.message() == QStringLiteral("'%1' is not a valid floating point value").arg(text),
            "message", text);
    }
    if (!value) return;
    check(agree(*value, *expected), "value against the C library", text);
    check(static_cast<double>(*extended) == *value, "extended value otherwise", text);
    checkWrittenBack(*value);
}

const QString Separators[] = {QStringLiteral("."), QStringLiteral(","), QString(QChar(0x066B))};
// Besides C, locales whose separators are ',' and U+066B (two bytes in UTF-8).
const char* const CLibraryLocales[] = {"C", "de_DE.UTF-8", "ps_AF.UTF-8"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const char* locale : CLibraryLocales) {
        if (setlocale(LC_NUMERIC, locale) == nullptr) {
            std::fprintf(stderr,
                         "The C library has no locale %s: generate it with "
                         "tests/support/make-locales.sh <folder> and set LOCPATH=<folder>\n",
                         locale);
            std::exit(1);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    UseDecimalSeparator(Separators[data[0] % 3]);
    setlocale(LC_NUMERIC, CLibraryLocales[data[0] / 3 % 3]);
    const char* text = reinterpret_cast<const char*>(data + 1);
    checkReading(QString::fromUtf8(text, qsizetype(size - 1)));
    if (size - 1 >= sizeof(double)) {
        double raw;
        std::memcpy(&raw, text, sizeof raw);
        checkWrittenBack(raw);
    }
    return 0;
}
