/*
 * Translates between D-Bus and MprisMediaControls: property reads are answered from the state held
 * there, while method calls and property writes become its signals. Nothing here changes that
 * state, so a written value can be read back only after setState() has published it. Calls ruled
 * out by one of the state's can... flags end without a signal or an error. Times are microseconds
 * on the bus and milliseconds in the signals.
 */
#include "platform/linux/mpris_adaptors.h"

#include "platform/linux/mpris_media_controls.h"


// As a child of the controls, the adaptor is found when they are registered with ExportAdaptors,
// and is deleted with them.
MprisRootAdaptor::MprisRootAdaptor(MprisMediaControls *controls)
    : QDBusAbstractAdaptor(controls), m_controls(controls) {}

QString MprisRootAdaptor::identity() const { return QStringLiteral("Virel Music"); }

QString MprisRootAdaptor::desktopEntry() const { return QLatin1String(MprisMediaControls::kDesktopEntry); }

void MprisRootAdaptor::Raise() { emit m_controls->raiseRequested(); }

void MprisRootAdaptor::Quit() { emit m_controls->quitRequested(); }

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisMediaControls *controls)
    : QDBusAbstractAdaptor(controls), m_controls(controls) {}

QString MprisPlayerAdaptor::playbackStatus() const { return m_controls->playbackStatus(); }
QVariantMap MprisPlayerAdaptor::metadata() const { return m_controls->metadata(); }
double MprisPlayerAdaptor::volume() const { return m_controls->state().volume; }
qlonglong MprisPlayerAdaptor::position() const { return m_controls->positionUs(); }
bool MprisPlayerAdaptor::canGoNext() const { return m_controls->state().canGoNext; }
bool MprisPlayerAdaptor::canGoPrevious() const { return m_controls->state().canGoPrevious; }
bool MprisPlayerAdaptor::canPlay() const { return m_controls->state().canPlay; }
bool MprisPlayerAdaptor::canPause() const { return m_controls->state().canPause; }
bool MprisPlayerAdaptor::canSeek() const { return m_controls->state().canSeek; }

QString MprisPlayerAdaptor::loopStatus() const { return m_controls->state().loopStatus; }
bool MprisPlayerAdaptor::shuffle() const { return m_controls->state().shuffle; }

void MprisPlayerAdaptor::setLoopStatus(const QString &status) {
  // Only the three values the interface defines.
  if (status == u"None" || status == u"Track" || status == u"Playlist") emit m_controls->loopStatusRequested(status);
}

void MprisPlayerAdaptor::setShuffle(bool shuffle) { emit m_controls->shuffleRequested(shuffle); }

void MprisPlayerAdaptor::setVolume(double volume) {
  // Below zero means silence; the player itself stops at full volume.
  emit m_controls->volumeRequested(qBound(0.0, volume, 1.0));
}

void MprisPlayerAdaptor::Next() {
  if (canGoNext()) emit m_controls->nextRequested();
}

void MprisPlayerAdaptor::Previous() {
  if (canGoPrevious()) emit m_controls->previousRequested();
}

void MprisPlayerAdaptor::Pause() {
  if (canPause()) emit m_controls->pauseRequested();
}

// Either flag is enough, since the toggle may turn out to be a pause or a play.
void MprisPlayerAdaptor::PlayPause() {
  if (canPause() || canPlay()) emit m_controls->playPauseRequested();
}

void MprisPlayerAdaptor::Stop() { emit m_controls->stopRequested(); }

void MprisPlayerAdaptor::Play() {
  if (canPlay()) emit m_controls->playRequested();
}

// The offset is relative and may be negative: -5000000 asks for -5000 ms. The division drops
// fractions, so less than 1000 either way becomes 0.
void MprisPlayerAdaptor::Seek(qlonglong Offset) {
  if (canSeek()) emit m_controls->seekRequested(Offset / 1000);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position) {
  // Only for the song that is current, and only within it.
  if (!canSeek() || TrackId != m_controls->trackPath() || Position < 0) return;
  // An unknown length skips the upper check. With a length of 200000 ms, 200000000 is still
  // accepted and 200000001 is ignored.
  const auto &length = m_controls->state().length;
  if (length && Position > qlonglong(length->count()) * 1000) return;
  // The song's own id is passed on, because the path holds only a hash of it.
  emit m_controls->setPositionRequested(m_controls->state().trackId, Position / 1000);
}

void MprisPlayerAdaptor::OpenUri(const QString &) {
  // No address schemes are offered (SupportedUriSchemes is empty): nothing to open.
}
