#pragma once

#include "platform/secret_store.h"

#include <QHash>
#include <QString>

namespace TestSupport {

// A secret store in memory that can also be "not there", as on a machine without one: then
// every operation fails with SecretStoreError::unavailable().
class MemorySecretStore : public SecretStore {
 public:
  bool available = true;

  QCoro::Task<std::optional<QString>> read(const QString &name) override {
    check();
    co_return m_values.contains(name) ? std::optional<QString>(m_values.value(name)) : std::nullopt;
  }
  QCoro::Task<> write(const QString &name, const QString &secret) override {
    check();
    m_values.insert(name, secret);
    co_return;
  }
  QCoro::Task<> remove(const QString &name) override {
    check();
    m_values.remove(name);
    co_return;
  }
  bool contains(const QString &name) const { return m_values.contains(name); }

 private:
  void check() const {
    if (!available) throw SecretStoreError(QStringLiteral("no secret service"), true);
  }

  QHash<QString, QString> m_values;
};

}  // namespace TestSupport
