// The texts of a window that do not fit the room its style leaves them, in
// the font they are drawn in: captions, button and check box labels, group
// box titles and table headings. One line each, naming the control, what the
// text needs and the room it has.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStyleOptionHeader>
#include <QTableView>

namespace textfit {

inline QString unfit(const QString& control, const QString& text, const QRect& room,
                     const QFont& font) {
    const QFontMetrics metrics(font);
    const QSize needed(metrics.horizontalAdvance(text), metrics.height());
    if (needed.width() <= room.width() && needed.height() <= room.height()) return {};
    return QString("%1 \"%2\": %3 x %4 in %5 x %6")
        .arg(control, text)
        .arg(needed.width())
        .arg(needed.height())
        .arg(room.width())
        .arg(room.height());
}

inline QRect buttonRoom(const QAbstractButton& button, QStyle::SubElement contents) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    return button.style()->subElementRect(contents, &option, &button);
}

// Where the style draws the title, cut where the box ends.
inline QRect titleRoom(const QGroupBox& group) {
    QStyleOptionGroupBox option;
    option.initFrom(&group);
    option.text = group.title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    return group.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel,
                                         &group) &
           group.rect();
}

// The column headings of a table, each in the font the header draws it in:
// its own where the model gives one, else the header's.
inline QStringList unfitHeadings(const QTableView& table) {
    QStringList found;
    const QHeaderView& header = *table.horizontalHeader();
    const QAbstractItemModel& model = *table.model();
    for (int column = 0; column < model.columnCount(); ++column) {
        if (header.isSectionHidden(column)) continue;
        QStyleOptionHeader option;
        option.initFrom(&header);
        option.state |= QStyle::State_Horizontal | QStyle::State_Raised;
        option.orientation = Qt::Horizontal;
        option.section = column;
        option.text = model.headerData(column, Qt::Horizontal).toString();
        option.textAlignment = header.defaultAlignment();
        option.rect = QRect(header.sectionViewportPosition(column), 0, header.sectionSize(column),
                            header.height());
        const QRect room = header.style()->subElementRect(QStyle::SE_HeaderLabel, &option, &header);
        const QVariant own = model.headerData(column, Qt::Horizontal, Qt::FontRole);
        const QString line = unfit(table.objectName() + " heading", option.text, room,
                                   own.isValid() ? own.value<QFont>() : header.font());
        if (!line.isEmpty()) found << line;
    }
    return found;
}

}  // namespace textfit

inline QStringList UnfitTexts(const QWidget& window) {
    using namespace textfit;
    QStringList found;
    const auto note = [&found](const QString& line) {
        if (!line.isEmpty()) found << line;
    };
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            note(unfit(label->objectName(), label->text(), label->contentsRect(), label->font()));
    for (const QPushButton* button : window.findChildren<QPushButton*>())
        note(unfit(button->objectName(), button->text(),
                   buttonRoom(*button, QStyle::SE_PushButtonContents), button->font()));
    for (const QCheckBox* box : window.findChildren<QCheckBox*>())
        note(unfit(box->objectName(), box->text(), buttonRoom(*box, QStyle::SE_CheckBoxContents),
                   box->font()));
    for (const QGroupBox* group : window.findChildren<QGroupBox*>())
        note(unfit(group->objectName(), group->title(), titleRoom(*group), group->font()));
    for (const QTableView* table : window.findChildren<QTableView*>())
        found << unfitHeadings(*table);
    return found;
}
