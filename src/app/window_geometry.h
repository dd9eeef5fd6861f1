#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <optional>

class PreferenceStore;
class QWindow;

// Where the window was: its size and position while it was neither maximised nor minimised,
// and whether it was maximised. Kept under one preference key as JSON text
// ({"x":..,"y":..,"width":..,"height":..,"maximized":..}), read at the next start.
namespace WindowGeometry {

inline const QString kKey = QStringLiteral("window_geometry");
inline constexpr QSize kDefaultSize{1100, 760};
// Small enough for half of a 1366 x 768 laptop screen; large enough that every screen keeps its
// controls (the player's cover, times and buttons, a list row with its actions) in view.
inline constexpr QSize kMinimumSize{480, 600};
// How much of the caption must lie on a screen for a remembered position to be used.
inline constexpr int kCaptionHeight = 44;
inline constexpr QSize kCaptionOnScreen{64, 20};

struct Placement {
  QRect normal;
  bool maximized = false;
  friend bool operator==(const Placement &, const Placement &) = default;
};

QString toJson(const Placement &placement);
// None when the text is not such an object or its size is not positive.
std::optional<Placement> fromJson(const QString &text);

std::optional<Placement> read(const PreferenceStore &store);
void write(PreferenceStore &store, const Placement &placement);

// The geometry to open with: the remembered one, its size brought within the screen and the
// minimum, when on one of the `screens` (their available areas) its caption shows and at
// least half of it lies; otherwise (nothing remembered, a screen removed, a place saved under
// another scale factor) the default size, within the primary screen, centred on it.
QRect place(const std::optional<Placement> &saved, const QList<QRect> &screens, const QRect &primary);

// The available areas of the current screens, the primary one first.
QList<QRect> availableScreens();

}  // namespace WindowGeometry

// Follows a window and keeps its placement in the store: the last normal geometry and the
// maximised flag, written half a second after the last change and when the window closes.
class WindowGeometryKeeper : public QObject {
  Q_OBJECT

 public:
  WindowGeometryKeeper(QWindow *window, PreferenceStore *store, QObject *parent = nullptr);
  ~WindowGeometryKeeper() override;

  // Writes the placement now (nothing when no normal geometry was seen yet).
  void save();
  const WindowGeometry::Placement &placement() const { return m_placement; }

 private:
  void follow();

  QPointer<QWindow> m_window;
  QPointer<PreferenceStore> m_store;
  WindowGeometry::Placement m_placement;
  bool m_seen = false;
  QTimer m_saveTimer;
};
