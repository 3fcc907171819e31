// A frame that groups controls inside a window. A screen reader meets it as
// a panel: a plain frame would count as a window of its own, one that is
// never active, about whose controls the reader stays silent.
#pragma once

#include <QFrame>

class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
};
