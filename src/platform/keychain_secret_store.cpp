#include "platform/keychain_secret_store.h"

#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <chrono>
#include <memory>

namespace {

struct JobDeleter {
  void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};

template <typename JobType>
std::unique_ptr<JobType, JobDeleter> makeJob(const QString &service, const QString &name) {
  std::unique_ptr<JobType, JobDeleter> job(new JobType(service));
  job->setAutoDelete(false);
  job->setInsecureFallback(false);  // never a plain-text copy
  job->setKey(name);
  return job;
}

// Long enough for the user to answer an unlock prompt of the platform's store.
constexpr std::chrono::minutes kLongestWait{2};

// Runs the job and waits for its finished signal. The job is started from the event loop,
// after the wait has begun, so that a job finishing at once is not missed.
QCoro::Task<> run(QKeychain::Job *job, const QString &name) {
  QTimer::singleShot(0, job, &QKeychain::Job::start);
  const auto finished = co_await qCoro(job, &QKeychain::Job::finished, kLongestWait);
  if (!finished) {
    throw SecretStoreError(QStringLiteral("secret store: no answer for \"%1\"").arg(name), false);
  }
}

[[noreturn]] void fail(const QKeychain::Job &job, const char *operation, const QString &name) {
  const bool unavailable = job.error() == QKeychain::NoBackendAvailable || job.error() == QKeychain::NotImplemented;
  // errorString() comes from the platform and names the entry at most, never its secret.
  throw SecretStoreError(QStringLiteral("secret store: cannot %1 \"%2\": %3")
                             .arg(QLatin1String(operation), name, job.errorString()),
                         unavailable);
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(const QString &name) {
  const QString key = name;
  auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
  co_await run(job.get(), key);
  if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
  if (job->error() != QKeychain::NoError) fail(*job, "read", key);
  co_return job->textData();
}

QCoro::Task<> KeychainSecretStore::write(const QString &name, const QString &secret) {
  const QString key = name;
  auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
  job->setTextData(secret);
  co_await run(job.get(), key);
  if (job->error() != QKeychain::NoError) fail(*job, "write", key);
}

QCoro::Task<> KeychainSecretStore::remove(const QString &name) {
  const QString key = name;
  auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
  co_await run(job.get(), key);
  if (job->error() == QKeychain::EntryNotFound) co_return;
  if (job->error() != QKeychain::NoError) fail(*job, "delete", key);
}
