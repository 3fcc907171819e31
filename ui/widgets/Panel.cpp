#include "ui/widgets/Panel.h"

TPanel::TPanel(QWidget* parent) : QFrame(parent) {}
