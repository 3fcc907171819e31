// Makes the program read and write numbers as a user whose locale uses the
// given decimal separator: ".", "," or the Arabic "٫" (two bytes in UTF-8).
#pragma once

#include <QLocale>
#include <QString>

inline QLocale LocaleWithDecimalSeparator(const QString& separator) {
    if (separator == QLatin1String(",")) return QLocale(QLocale::German, QLocale::Germany);
    if (separator == QString(QChar(0x066B))) return QLocale(QLocale::Pashto, QLocale::Afghanistan);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

inline void UseDecimalSeparator(const QString& separator) {
    QLocale::setDefault(LocaleWithDecimalSeparator(separator));
}
