#include "ui/Messages.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <utility>

#include "ui/NumberText.h"

namespace {

MessageSink& messageSink() {
    static MessageSink sink;
    return sink;
}

// Modal, titled with the application title, one OK button.
void showBox(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QCoreApplication::applicationName(), text, QMessageBox::Ok);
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
