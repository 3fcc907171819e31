// Where the style draws a group box's title, for the tests that check that
// it fits.
#pragma once

#include <QGroupBox>
#include <QStyle>
#include <QStyleOptionGroupBox>

inline QRect groupBoxTitleRect(const QGroupBox& group) {
    QStyleOptionGroupBox option;
    option.initFrom(&group);
    option.text = group.title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    return group.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel,
                                         &group);
}
