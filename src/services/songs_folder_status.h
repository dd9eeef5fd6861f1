#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Why the user's songs folder cannot be used, as the last folder sync found it: shown in the
// window until the folder is back. Process-wide, like the sync queue; changed on the UI thread.
class SongsFolderStatus : public QObject {
  Q_OBJECT

 public:
  enum class Reason {
    Missing,       // not there, and its parent is not there either (a drive not mounted)
    NotAFolder,    // a file (or something else) stands where the folder should be
    DanglingLink,  // a link to a place that does not exist
    Unreadable,    // there, but it cannot be listed (in full)
    Emptied,       // there and readable, but none of the songs stored from it are in it
  };

  struct Problem {
    QString folder;   // the folder the user's songs are in, as chosen (or the default one)
    Reason reason = Reason::Missing;
    QString fallback;  // where new songs go meanwhile; empty when they go nowhere else
    bool songsKept = false;  // songs stored from the folder wait for it
    bool operator==(const Problem &) const = default;
  };

  static SongsFolderStatus &instance();

  const std::optional<Problem> &problem() const { return m_problem; }
  // Tells `changed` when the problem is another one than before.
  void setProblem(std::optional<Problem> problem);

 signals:
  void changed();

 private:
  std::optional<Problem> m_problem;
};
