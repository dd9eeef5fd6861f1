#pragma once

#include "foundation/errors.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// The operating system's protected store of secrets for the current user: write, read and
// delete one secret by name. Messages of its errors never contain a secret.
class SecretStoreError : public VirelError {
 public:
  // `unavailable`: there is no secret store on this machine (or none that answers), as
  // opposed to a store that refused or failed one operation.
  SecretStoreError(const QString &message, bool unavailable)
      : VirelError(message), m_unavailable(unavailable) {}
  bool unavailable() const { return m_unavailable; }

 private:
  bool m_unavailable;
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // The secret stored under `name`; none when there is no such entry. Throws SecretStoreError.
  virtual QCoro::Task<std::optional<QString>> read(const QString &name) = 0;
  // Stores `secret` under `name`, replacing an older one. Throws SecretStoreError.
  virtual QCoro::Task<> write(const QString &name, const QString &secret) = 0;
  // Deletes the entry; deleting a missing entry succeeds. Throws SecretStoreError.
  virtual QCoro::Task<> remove(const QString &name) = 0;
};
