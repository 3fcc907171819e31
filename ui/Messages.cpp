#include "ui/Messages.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <utility>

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

void ShowException(const std::exception& error) {
    const QString text = QString::fromUtf8(error.what());
    if (messageSink()) return messageSink()(MessageKind::Error, text);
    showBox(QMessageBox::Critical, text);
}
