// The program's configuration file, orvasql.conf in the configuration folder: the last
// connection that succeeded (never its password) and the query windows' zoom, as "key=value"
// lines in the escaped 8-bit form.
#pragma once

#include <map>
#include <string>
#include <vector>

// A query window's size and how its editor and grid share its height (the editor's part, in
// thousandths), kept per data source.
struct TWINDOWLAYOUT {
  int Width = 0;
  int Height = 0;
  int SplitPermille = 0;
  bool operator==(const TWINDOWLAYOUT &) const = default;
};

struct TSETTINGS {
  // The last successful connection: by data source, or by driver with server and database.
  bool DriverMode = false;
  std::string DataSource;
  std::string Driver;
  std::string Server;
  std::string Database;
  std::string User;
  // Font steps of the query windows, from -5 to 10 (0: the default size).
  int Zoom = 0;
  // Driver mode's port; empty for the driver's default.
  std::string Port;
  // The sources whose new query windows start in manual commit (see ConnectionSourceKey), one
  // "manualcommit=" line each; every other source starts in auto-commit.
  std::vector<std::string> ManualCommitSources;
  // The last layout of the query windows of each data source (by the name their title gives).
  std::map<std::string, TWINDOWLAYOUT> Layouts;
  // The colours: "dark", or the light ones ("" or anything else).
  std::string Theme;
  // Driver mode's role asked of the server, as ServerRoleWord writes it ("" for any).
  std::string Role;
  // The statement timeout in seconds per source (see ConnectionSourceKey), for the sources that
  // had one.
  std::map<std::string, int> Timeouts;

  bool operator==(const TSETTINGS &) const = default;
};

// The name under which a source's own settings are kept: the data source's name, or the driver
// with its server, port and database.
std::string ConnectionSourceKey(bool driverMode, const std::string &dataSource,
                                const std::string &driver, const std::string &server,
                                const std::string &port, const std::string &database);
// Whether new windows on the source start in manual commit, and that choice changed.
bool ManualCommitFor(const TSETTINGS &settings, const std::string &source);
void SetManualCommitFor(TSETTINGS &settings, const std::string &source, bool manual);

// The configuration folder's orvasql.conf ("" without a home folder).
std::string SettingsPath();
// What the file holds; missing keys, a missing file and one that cannot be read or is not the
// user's own (see app/userfiles.h) give the defaults, the last two with the reason in error.
TSETTINGS LoadSettings(const std::string &path, std::string &error);
// Writes the file whole (mode 0600, folders made as needed); false with the reason.
bool SaveSettings(const std::string &path, const TSETTINGS &settings, std::string &error);
