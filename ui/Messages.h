// The program's two ways of telling the user something: the simple message
// box (title = application title, one OK button) and the display of an
// exception's message. Tests replace the box to see what the user would see.
#pragma once

#include <QString>
#include <functional>
#include <exception>

void ShowMessage(const QString& text);
// Shows the exception's message as an error, the way an unhandled exception is shown.
void ShowException(const std::exception& error);

enum class MessageKind { Message, Error };
using MessageSink = std::function<void(MessageKind kind, const QString& text)>;
// An empty sink restores the real message boxes.
void SetMessageSink(MessageSink sink);
