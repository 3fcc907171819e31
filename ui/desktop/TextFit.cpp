#include "ui/desktop/TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStyleOptionHeader>

#include "ui/widgets/StringGrid.h"

namespace {

constexpr int narrowestStretch = 75;
constexpr int stretchStep = 5;
// Smaller than this, a text is no longer read easily.
constexpr double smallestPoints = 6;

bool fits(const QFont& font, const QString& text, int width) {
    return QFontMetrics(font).horizontalAdvance(text) <= width;
}

void fitControl(QWidget& control, const QString& text, int width) {
    const QFont fitted = FontToFit(control.font(), text, width);
    if (fitted != control.font()) control.setFont(fitted);
}

int buttonRoom(const QAbstractButton& button, QStyle::SubElement contents) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    return button.style()->subElementRect(contents, &option, &button).width();
}

// The title's room ends where the box does.
int titleRoom(const QGroupBox& group) {
    QStyleOptionGroupBox option;
    option.initFrom(&group);
    option.text = group.title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect title = group.style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                      QStyle::SC_GroupBoxLabel, &group);
    return (title & group.rect()).width();
}

int headingRoom(const QHeaderView& header, int section) {
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.state |= QStyle::State_Horizontal | QStyle::State_Raised;
    option.orientation = Qt::Horizontal;
    option.section = section;
    option.rect = QRect(0, 0, header.sectionSize(section), header.height());
    return header.style()->subElementRect(QStyle::SE_HeaderLabel, &option, &header).width();
}

// A heading's own font, where the header takes it from; the header's font while it has none.
void fitHeadings(TStringGrid& grid) {
    const QHeaderView& header = *grid.horizontalHeader();
    for (int column = 1; column < grid.columnCount(); ++column) {
        QTableWidgetItem* heading = grid.horizontalHeaderItem(column);
        if (heading == nullptr) continue;
        const QFont fitted = FontToFit(header.font(), heading->text(), headingRoom(header, column));
        if (fitted != header.font()) heading->setFont(fitted);
    }
}

}  // namespace

QFont FontToFit(const QFont& font, const QString& text, int width) {
    if (fits(font, text, width)) return font;
    QFont narrower = font;
    for (int stretch = 100 - stretchStep; stretch >= narrowestStretch; stretch -= stretchStep) {
        narrower.setStretch(stretch);
        if (fits(narrower, text, width)) return narrower;
    }
    while (!fits(narrower, text, width) && narrower.pointSizeF() > smallestPoints)
        narrower.setPointSizeF(narrower.pointSizeF() - 0.5);
    return narrower;
}

void FitEveryText(QWidget& window, TStringGrid& grid) {
    for (QLabel* label : window.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            fitControl(*label, label->text(), label->contentsRect().width());
    for (QPushButton* button : window.findChildren<QPushButton*>())
        fitControl(*button, button->text(), buttonRoom(*button, QStyle::SE_PushButtonContents));
    for (QCheckBox* box : window.findChildren<QCheckBox*>())
        fitControl(*box, box->text(), buttonRoom(*box, QStyle::SE_CheckBoxContents));
    for (QGroupBox* group : window.findChildren<QGroupBox*>())
        fitControl(*group, group->title(), titleRoom(*group));
    fitHeadings(grid);
}
