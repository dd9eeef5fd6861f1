#pragma once

#include "platform/secret_store.h"

// The secret store of the platform through QtKeychain: Windows Credential Manager, the macOS
// Keychain, or the Secret Service (GNOME Keyring, KWallet) over D-Bus on Linux. It never
// falls back to a plain-text file: without a secret service every call fails with
// SecretStoreError::unavailable().
class KeychainSecretStore : public SecretStore {
 public:
  // `service` groups the entries of this program in the platform's store.
  explicit KeychainSecretStore(QString service = QStringLiteral("Virel Music"));

  QCoro::Task<std::optional<QString>> read(const QString &name) override;
  QCoro::Task<> write(const QString &name, const QString &secret) override;
  QCoro::Task<> remove(const QString &name) override;

 private:
  QString m_service;
};
