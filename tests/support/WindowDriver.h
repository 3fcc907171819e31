// What a window test drives: the main window on a stand-in backend (its
// calls go to Backend while the driver lives), the messages it would show,
// recorded instead of shown, and its channels' controls. The driver closes the
// window as the program would and puts the real message boxes and backend
// back when it goes, also when the test fails.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include "support/ChannelControls.h"
#include "ui/Main.h"
#include "ui/Messages.h"

struct Message {
    MessageKind kind;
    QString text;
    bool operator==(const Message&) const = default;
};

template <typename Backend>
class WindowDriver {
public:
    WindowDriver() : backend_(std::make_unique<Backend>()) {
        SetMessageSink([this](MessageKind kind, const QString& text) {
            messages_.push_back({kind, text});
        });
    }
    ~WindowDriver() {
        closeWindow();
        backend_.reset();
        SetMessageSink({});
    }
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    TMForm& openWindow() {
        window_ = std::make_unique<TMForm>();
        return *window_;
    }
    TMForm& window() const { return *window_; }
    // Closed the way the program closes it, which closes the device and frees its buffer.
    void closeWindow() {
        if (window_) window_->close();
        window_.reset();
    }
    // For a window the test has closed itself.
    void forgetWindow() { window_.reset(); }

    ChannelControls channel(Channel channel) const { return controlsOf(*window_, channel); }

    Backend& backend() const { return *backend_; }
    // From here on the calls reach the real sound backend.
    void useRealBackend() { backend_.reset(); }

    const std::vector<Message>& messages() const { return messages_; }
    QStringList texts() const {
        QStringList texts;
        for (const Message& message : messages_) texts << message.text;
        return texts;
    }
    QString firstText() const { return messages_.empty() ? QString() : messages_.front().text; }
    void forgetMessages() { messages_.clear(); }

private:
    std::unique_ptr<Backend> backend_;
    std::vector<Message> messages_;
    std::unique_ptr<TMForm> window_;
};
