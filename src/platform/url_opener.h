#pragma once

#include <QUrl>

// The platform's URL opener: hands a link to the user's default handler (the web browser for
// web links). The real adapter is DesktopUrlOpener; tests give screens a fake.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;

  // Whether a handler can take the link at all.
  virtual bool canOpen(const QUrl &url) = 0;
  // Opens it; false when the platform reports failure.
  virtual bool open(const QUrl &url) = 0;
};

// Opens web links (http and https with a host) through the desktop's default browser;
// refuses everything else, so a mistyped or foreign link never starts another program.
class DesktopUrlOpener : public UrlOpener {
 public:
  bool canOpen(const QUrl &url) override;
  bool open(const QUrl &url) override;

  // The process-wide adapter.
  static DesktopUrlOpener &instance();
};
