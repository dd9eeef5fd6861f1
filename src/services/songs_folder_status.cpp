/*
 * Keeps one process-wide problem; setting an equal one, or none twice, emits no signal.
 */
#include "services/songs_folder_status.h"

#include <utility>

SongsFolderStatus &SongsFolderStatus::instance() {
  static SongsFolderStatus status;
  return status;
}

void SongsFolderStatus::setProblem(std::optional<Problem> problem) {
  if (std::exchange(m_problem, std::move(problem)) != m_problem) emit changed();
}
