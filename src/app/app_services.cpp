/*
 * Replaces the shared player pointer, signalling only when it really differs.
 */
#include "app/app_services.h"

void AppServices::setPlayer(PlayerService *player) {
  if (m_parts.player == player) return;
  m_parts.player = player;
  emit playerChanged();
}
