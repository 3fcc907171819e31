#include "ui/Messages.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <utility>

#include "ui/NumberText.h"
#include "ui/desktop/Announcements.h"

namespace {

MessageSink& messageSink() {
    static MessageSink sink;
    return sink;
}

// Where the keyboard can reach the box's text (Qt 6.11 lets it), a screen
// reader takes the text for a control of its own and reads only the box's
// title as it opens; the text is then said once the box is there.
void sayTextWhereUnread(QMessageBox& box, const QString& text) {
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr || label->focusPolicy() == Qt::NoFocus) return;
    QTimer::singleShot(0, &box, [&box, text] { Announce(box, text); });
}

// Modal, titled with the application title, one OK button.
void showBox(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QCoreApplication::applicationName(), text, QMessageBox::Ok);
    sayTextWhereUnread(box, text);
    box.exec();
}

}  // namespace

void SetMessageSink(MessageSink sink) { messageSink() = std::move(sink); }

void ShowMessage(const QString& text) {
    if (messageSink()) return messageSink()(MessageKind::Message, text);
    showBox(QMessageBox::NoIcon, text);
}

// A conversion error's own message holds the whole text it could not read,
// a NUL or a lone surrogate in it too, where what() cuts or mangles it.
void ShowException(const std::exception& error) {
    const auto* convertError = dynamic_cast<const EConvertError*>(&error);
    const QString text =
        convertError != nullptr ? convertError->message() : QString::fromUtf8(error.what());
    if (messageSink()) return messageSink()(MessageKind::Error, text);
    showBox(QMessageBox::Critical, text);
}
