#pragma once

#include <QObject>
#include <QString>

#include <memory>

// What a desktop notification about a song shows.
struct SongNotice {
  QString summary;    // the title
  QString body;       // "artist — album"
  QString imagePath;  // a local picture of the cover; empty when none

  friend bool operator==(const SongNotice &, const SongNotice &) = default;
};

// The desktop's notifications (the bubbles in a corner of the screen), one adapter per
// platform (org.freedesktop.Notifications on the session bus on Linux). The program shows one
// notice at a time: each replaces the one before. Never waits on the desktop: a notice goes
// out in the background, and where no notification service answers, nothing is shown and
// nothing fails.
class DesktopNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~DesktopNotifier() override = default;

  // Shows `notice` in place of the previous one of this program (if it is still shown).
  virtual void show(const SongNotice &notice) = 0;

  // This platform's adapter; nullptr where there is none.
  static std::unique_ptr<DesktopNotifier> createForPlatform();
};
