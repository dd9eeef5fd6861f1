#pragma once

// Start-up in its fixed order: hooks, toolkit, media engine, audio handler, theme,
// library migration, the "started" entry, then the root window.
namespace Startup {

int runApp(int argc, char *argv[]);

}  // namespace Startup
