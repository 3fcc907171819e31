// Makes the program read and write numbers as a user whose locale uses the
// given decimal separator, "." or ",".
#pragma once

#include <QLocale>
#include <QString>

inline void UseDecimalSeparator(const QString& separator) {
    QLocale::setDefault(separator == QLatin1String(",")
                            ? QLocale(QLocale::German, QLocale::Germany)
                            : QLocale(QLocale::English, QLocale::UnitedStates));
}
