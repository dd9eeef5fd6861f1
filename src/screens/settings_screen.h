#pragma once

#include "platform/url_opener.h"
#include "screens/screen_controller.h"
#include "services/account_service.h"
#include "services/theme_controller.h"

#include <QColor>
#include <QString>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The Settings tab: the server address with its save and connection test, the language, the
// profiles, the local library's song count and songs folder, and the community link. The
// appearance controls call the theme controller directly from the view; the label and
// selection rules they need are here.
class SettingsScreenController : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  // The address field's text: filled once from the store, then the user's.
  Q_PROPERTY(QString serverAddress READ serverAddress WRITE setServerAddress NOTIFY serverAddressChanged)
  Q_PROPERTY(bool testing READ testing NOTIFY testingChanged)
  Q_PROPERTY(bool openingFolder READ openingFolder NOTIFY openingFolderChanged)
  // The songs folder's path, "..." until it has been read.
  Q_PROPERTY(QString songsFolderText READ songsFolderText NOTIFY libraryChanged)
  Q_PROPERTY(bool songsFolderRead READ songsFolderRead NOTIFY libraryChanged)
  Q_PROPERTY(int localSongCount READ localSongCount NOTIFY libraryChanged)
  // A songs folder of the user's choice is stored ("Use default" is offered).
  Q_PROPERTY(bool musicFolderChosen READ musicFolderChosen NOTIFY libraryChanged)
  // A folder dialog can be shown here (else choosing is disabled, with its reason).
  Q_PROPERTY(bool canChooseMusicFolder READ canChooseMusicFolder NOTIFY servicesChanged)
  // Songs show the details read from their tags.
  Q_PROPERTY(bool songDetailsFromTags READ songDetailsFromTags NOTIFY libraryChanged)
  // One map per profile in stored order: id, name, active.
  Q_PROPERTY(QVariantList profileRows READ profileRows NOTIFY profilesChanged)
  // More than one profile: the rows offer their delete button.
  Q_PROPERTY(bool canDeleteProfiles READ canDeleteProfiles NOTIFY profilesChanged)
  Q_PROPERTY(QString version READ version CONSTANT)
  Q_PROPERTY(QString inviteLink READ inviteLink CONSTANT)
  Q_PROPERTY(QVariantList accentPresets READ accentPresetsForView CONSTANT)

 public:
  explicit SettingsScreenController(QObject *parent = nullptr);

  AccountService *account() const { return m_account; }
  void setAccount(AccountService *account);
  ThemeController *theme() const { return m_theme; }
  void setTheme(ThemeController *theme);

  QString serverAddress() const { return m_serverAddress; }
  void setServerAddress(const QString &text);
  bool testing() const { return m_testing; }
  bool openingFolder() const { return m_openingFolder; }
  const std::optional<QString> &songsFolderPath() const { return m_songsFolderPath; }
  QString songsFolderText() const { return m_songsFolderPath.value_or(QStringLiteral("...")); }
  bool songsFolderRead() const { return m_songsFolderPath.has_value(); }
  int localSongCount() const { return m_localSongCount; }
  bool songDetailsFromTags() const { return m_songDetailsFromTags; }
  bool musicFolderChosen() const { return m_musicFolderChosen; }
  bool canChooseMusicFolder() const;
  QVariantList profileRows() const;
  bool canDeleteProfiles() const;

  // The program's version and the community invite link, both settings of the build.
  static QString version();
  static QString inviteLink();

  // The sixteen accent presets in display order.
  static const QList<QRgb> &accentPresets();
  static QVariantList accentPresetsForView();

  // What the appearance section shows: "12 px", "85%" (rounded, halves away from zero), the
  // scale slider's position for a scale (a stored value outside 0.8..1.5 sits at the nearest
  // end; the stored value itself is left alone), whether a swatch is the accent, and the
  // foreground on a colour (black above relative luminance 0.5, else white).
  Q_INVOKABLE static QString radiusLabel(double radius);
  Q_INVOKABLE static QString scaleLabel(double scale);
  Q_INVOKABLE static double scaleSliderValue(double scale);
  Q_INVOKABLE static bool sameColor(const QColor &a, const QColor &b);
  Q_INVOKABLE static bool isLight(const QColor &color);

  // Replace the folder opener (default FolderOpener::open) and the URL opener (default the
  // desktop's); for tests.
  void setFolderOpener(std::function<QCoro::Task<bool>(QString)> opener) { m_folderOpener = std::move(opener); }
  void setUrlOpener(UrlOpener *opener) { m_urlOpener = opener; }
  // The link the community card opens; for tests.
  void setInviteLinkForTests(const QString &link) { m_inviteLink = link; }

  // First showing: fills the address field and the library tiles; the tiles follow the
  // profile service from then on.
  Q_INVOKABLE void start();
  Q_INVOKABLE void startLoad();
  Q_INVOKABLE void startSaveServer();
  Q_INVOKABLE void startTestServer();
  Q_INVOKABLE void startOpenFolder();
  Q_INVOKABLE void startOpenDiscord();
  // Stores the tag-details setting; the song lists then load again (and the folder sync
  // reads the tags of the files it has no details for).
  Q_INVOKABLE void setSongDetailsFromTags(bool on);
  // Lets the user choose the songs folder in the system's folder dialog; a chosen folder is
  // stored and the song lists load again (syncing it). Nothing in either folder moves.
  Q_INVOKABLE void startChooseMusicFolder();
  // Forgets the chosen folder: the default songs folder is used again.
  Q_INVOKABLE void startUseDefaultMusicFolder();
  // The language rows: the language in force is left as it is.
  Q_INVOKABLE void chooseLanguage(bool english);
  // The appearance section: each change goes straight to the theme controller, which
  // notifies (the whole window restyles) and then stores it.
  Q_INVOKABLE void setAccentColor(const QColor &color);
  Q_INVOKABLE void setBackgroundStyle(int style);
  Q_INVOKABLE void setTileRadius(double radius);
  Q_INVOKABLE void setScale(double scale);
  Q_INVOKABLE void setShowArtwork(bool show);
  // The profiles card: switch (a row's tap), create (the dialog's answer, also empty) and
  // delete (the confirm dialog's yes); each followed by a load of the library tiles.
  Q_INVOKABLE void switchProfile(const QString &id);
  Q_INVOKABLE void createProfile(const QString &name);
  Q_INVOKABLE void deleteProfile(const QString &id);

  QCoro::Task<> startup();
  QCoro::Task<> load();
  QCoro::Task<> saveServer();
  QCoro::Task<> testServer();
  QCoro::Task<> openFolder();
  QCoro::Task<> openDiscord();
  QCoro::Task<> storeSongDetailsFromTags(bool on);
  QCoro::Task<> chooseMusicFolder();
  QCoro::Task<> useDefaultMusicFolder();
  QCoro::Task<> switchTo(QString id);
  QCoro::Task<> create(QString name);
  QCoro::Task<> remove(QString id);

 signals:
  void serverAddressChanged();
  void testingChanged();
  void openingFolderChanged();
  void libraryChanged();
  void profilesChanged();
  // What the song lists show changed (the tag-details setting, the songs folder): they load again.
  void songListsOutdated();

 protected:
  void takeServices(const AppServices::Parts &parts) override {
    setAccount(parts.account);
    setTheme(parts.theme);
  }

 private:
  void setTesting(bool value);
  void setOpeningFolder(bool value);
  std::optional<Profile> profileById(const QString &id) const;

  QPointer<AccountService> m_account;
  QPointer<ThemeController> m_theme;
  QMetaObject::Connection m_profilesConnection;
  QString m_serverAddress;
  bool m_testing = false;
  bool m_openingFolder = false;
  std::optional<QString> m_songsFolderPath;
  int m_localSongCount = 0;
  bool m_songDetailsFromTags = false;
  bool m_musicFolderChosen = false;
  bool m_choosingFolder = false;
  bool m_started = false;
  std::function<QCoro::Task<bool>(QString)> m_folderOpener;
  UrlOpener *m_urlOpener = nullptr;
  QString m_inviteLink;
};
