// The application object: it keeps an exception thrown by an event handler
// from crossing Qt's event dispatch and shows it to the user instead, after
// which the program goes on.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
