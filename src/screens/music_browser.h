#pragma once

#include "screens/screen_controller.h"
#include "services/music_groups.h"
#include "widgets/browse_rows_model.h"

#include <QString>
#include <qcoro/qcorotask.h>

// How Home shows the music besides its list of songs: the albums as a grid, the artists, the
// genres, or the songs folder as a tree. The view chosen is remembered per profile ("songs",
// the default, is Home's own list). It follows the library's groups as they are made anew.
class MusicBrowserController : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(LibraryGroups *groups READ groups WRITE setGroups NOTIFY groupsChanged)
  Q_PROPERTY(QString view READ view NOTIFY viewChanged)
  // Whether the songs show the details of their tags (albums, artists and genres need them).
  Q_PROPERTY(bool detailsShown READ detailsShown NOTIFY detailsShownChanged)
  // Whether the view's rows have been made (the groups may still be made after a start).
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
  Q_PROPERTY(BrowseRowsModel *rows READ rows CONSTANT)
  // The folder the tree shows, relative to the songs folder (empty: the songs folder itself).
  Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)

 public:
  using ScreenController::ScreenController;

  LibraryGroups *groups() const { return m_groups; }
  void setGroups(LibraryGroups *groups);
  QString view() const { return m_view; }
  bool detailsShown() const { return m_detailsShown; }
  bool ready() const { return m_ready; }
  BrowseRowsModel *rows() { return &m_rows; }
  QString folder() const { return m_folder; }

  // Reads the view chosen and follows the library and its groups.
  Q_INVOKABLE void start();
  // Stores the view and shows it.
  Q_INVOKABLE void chooseView(const QString &view);
  Q_INVOKABLE void openFolder(const QString &path);
  // The folder above the one shown.
  Q_INVOKABLE void folderUp();
  // Plays the songs of a folder and those below it, in the tree's order.
  Q_INVOKABLE void playFolder(const QString &path);
  // Plays the songs of the folder shown from its `index`-th song.
  Q_INVOKABLE void playFolderSong(int index);
  // Turns the song-details setting on and reads the library anew.
  Q_INVOKABLE void turnOnDetails();

  QCoro::Task<> load();
  QCoro::Task<> showView();
  QCoro::Task<> play(QString path, int index, bool below);
  QCoro::Task<> storeDetailsOn();

 signals:
  void groupsChanged();
  void viewChanged();
  void detailsShownChanged();
  void readyChanged();
  void folderChanged();

 protected:
  void takeServices(const AppServices::Parts &parts) override { setGroups(parts.groups); }

 private:
  void connectLibrary(Library &library) override;
  void setReady(bool ready);
  QCoro::Task<QString> songsFolder();

  QPointer<LibraryGroups> m_groups;
  BrowseRowsModel m_rows;
  QString m_view = QStringLiteral("songs");
  QString m_folder;
  bool m_detailsShown = false;
  bool m_ready = false;
  bool m_started = false;
};
