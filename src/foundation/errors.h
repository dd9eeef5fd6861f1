#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

// The program's exceptions. Asynchronous operations (QCoro::Task) carry them to the awaiting
// caller. message() is the user-facing text (UTF-8 safe); what() gives the same bytes.
class VirelError : public std::runtime_error {
 public:
  explicit VirelError(const QString &message)
      : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString &message() const { return m_message; }

 private:
  QString m_message;
};

// Stored or received data that does not have the expected form (bad JSON, wrong types).
class DecodeError : public VirelError {
 public:
  using VirelError::VirelError;
};

// An HTTP answer with an unexpected status. message() is "HTTP <code>" unless given.
class HttpError : public VirelError {
 public:
  explicit HttpError(int status, const QString &message = {})
      : VirelError(message.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : message),
        m_status(status) {}
  int status() const { return m_status; }

 private:
  int m_status;
};

// A whole-request time limit ran out (the peer accepted but did not answer in time).
class TimeoutError : public VirelError {
 public:
  using VirelError::VirelError;
};

// The connection could not be made or broke (refused, unreachable, reset).
class ConnectionError : public VirelError {
 public:
  using VirelError::VirelError;
};

// A failure of a file-system operation (copy, rename, delete, create).
class FileError : public VirelError {
 public:
  using VirelError::VirelError;
};

// A value the preference store cannot keep exactly as it was given (a text with a lone
// surrogate, a double that is not a number or infinite); refused at the call.
class InvalidValueError : public VirelError {
 public:
  using VirelError::VirelError;
};

// A method channel call that no host answered, or that the host refused.
class ChannelError : public VirelError {
 public:
  using VirelError::VirelError;
};

// An account request that failed, with the server's status when there was an answer.
class AccountException : public VirelError {
 public:
  explicit AccountException(const QString &message, std::optional<int> status = std::nullopt)
      : VirelError(message), m_status(status) {}
  std::optional<int> status() const { return m_status; }

 private:
  std::optional<int> m_status;
};
