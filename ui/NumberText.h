// Numbers as the windows write and read them: with the decimal separator of
// the user's locale, 15 significant digits, and a strict grammar for reading.
#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

// Raised for a text that cannot be read as a number; what() is the message the user sees.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& message);
    // The whole message; what() ends early at a NUL that the text holds.
    QString message() const;

private:
    QString message_;
};

// At most 15 significant digits, no trailing zeros: 1000 -> "1000",
// 35.98681098907163 -> "35.9868109890716". An extended value goes in
// unrounded, so its text is the nearest 15 digits of that value.
QString FloatToText(long double value);

// Leading and trailing blanks, an optional sign, digits with at most one locale
// separator (a lone separator reads 0), an optional exponent. Throws EConvertError
// ("'<text>' is not a valid floating point value") for anything else or for a
// value too large for a double.
double TextToFloat(const QString& text);
std::optional<double> TryTextToFloat(const QString& text);
// The same grammar read to extended precision, for a value that is computed
// further before it is truncated (a level in decibels becomes a slider step).
std::optional<long double> TryTextToExtended(const QString& text);

// Truncates toward zero into the signed 32-bit range, clamping values beyond it (and NaN to 0).
int TruncToInt(long double value);

// "%i"
QString IntToText(int value);
