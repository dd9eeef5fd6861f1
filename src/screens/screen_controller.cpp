#include "screens/screen_controller.h"


void ScreenController::setSettings(SettingsService *settings) {
  if (m_settings == settings) return;
  m_settings = settings;
  emit servicesChanged();
}

void ScreenController::setDownloads(DownloadService *downloads) {
  if (m_downloads == downloads) return;
  m_downloads = downloads;
  emit servicesChanged();
}

void ScreenController::setPlayer(PlayerService *player) {
  if (m_player == player) return;
  if (m_playerConnection) disconnect(m_playerConnection);
  m_player = player;
  if (player) m_playerConnection = connect(player, &PlayerService::changed, this, &ScreenController::updatePlayingId);
  updatePlayingId();
  emit servicesChanged();
}

void ScreenController::setProfiles(ProfileService *profiles) {
  if (m_profiles == profiles) return;
  m_profiles = profiles;
  emit servicesChanged();
}

void ScreenController::setLocale(LocaleController *locale) {
  if (m_locale == locale) return;
  m_locale = locale;
  emit servicesChanged();
}

QString ScreenController::text(const QString &key, const QVariantMap &values) const {
  if (m_locale) return m_locale->t(key, values);
  return LocaleController::textIn(true, key, values);
}

QString ScreenController::activeProfileId() const {
  if (!m_profiles) return {};
  const auto active = m_profiles->active();
  return active ? active->id() : QString();
}

void ScreenController::updatePlayingId() {
  QString id;
  if (m_player && m_player->isPlaying() && m_player->hasCurrent()) id = m_player->current()->id();
  if (id == m_playingId) return;
  m_playingId = id;
  emit playingIdChanged();
}
