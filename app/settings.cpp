/*
 * Turns the settings into "key=value" lines and back. SaveSettings writes the whole file from one
 * TSETTINGS, and LoadSettings fills a fresh one line by line, so a caller that changes one setting
 * loads, alters and saves. The formatters and parsers of layouts and timeouts come in pairs and
 * must change together. Sources are looked up by the text ConnectionSourceKey builds, which also
 * stands in the file.
 */
#include "app/settings.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sstream>

#include "app/userfiles.h"

namespace {

// A value keeps to its line: line ends in it end the value there.
std::string OneLine(const std::string &value) {
  // Without this cut, a value such as "a\nrole=x" would come back as a second setting. With no
  // line end, find_first_of gives npos and the whole value stays.
  return value.substr(0, value.find_first_of("\r\n"));
}

// "layout=WIDTH HEIGHT SPLIT NAME": three numbers, then the source's name to the end of the line.
bool ParseLayout(const std::string &value, std::string &name, TWINDOWLAYOUT &layout) {
  const char *p = value.data(), *end = value.data() + value.size();
  for (int *field : {&layout.Width, &layout.Height, &layout.SplitPermille}) {
    // Each number must be followed by one blank: "800 600 400 Sales DB" gives 800, 600, 400 and
    // the name "Sales DB". A failure may leave layout partly filled, so the caller uses it only on
    // true.
    auto [next, error] = std::from_chars(p, end, *field);
    if (error != std::errc() || next == end || *next != ' ')
      return false;
    p = next + 1;
  }
  name.assign(p, end);
  return !name.empty() && layout.Width > 0 && layout.Height > 0;
}

// The name goes last because it may hold blanks, which ParseLayout then need not tell from
// separators.
std::string LayoutLines(const std::map<std::string, TWINDOWLAYOUT> &layouts) {
  std::string lines;
  for (const auto &[name, l] : layouts)
    lines += "layout=" + std::to_string(l.Width) + " " + std::to_string(l.Height) + " " +
             std::to_string(l.SplitPermille) + " " + OneLine(name) + "\n";
  return lines;
}

// "seconds source": the source's name may hold anything but a line end.
void ReadTimeout(const std::string &value, std::map<std::string, int> &timeouts) {
  const size_t blank = value.find(' ');
  // "30 Sales DB" gives 30 for "Sales DB". Text that is no number counts as 0 and is dropped, as
  // is a line without a blank.
  const int seconds = std::atoi(value.substr(0, blank).c_str());
  if (blank != std::string::npos && seconds > 0)
    timeouts[value.substr(blank + 1)] = seconds;
}

std::string TimeoutLines(const std::map<std::string, int> &timeouts) {
  std::string lines;
  for (const auto &[source, seconds] : timeouts)
    if (seconds > 0)
      lines += "timeout=" + std::to_string(seconds) + " " + OneLine(source) + "\n";
  return lines;
}

} // namespace

std::string ConnectionSourceKey(bool driverMode, const std::string &dataSource,
                                const std::string &driver, const std::string &server,
                                const std::string &port, const std::string &database) {
  if (!driverMode)
    return dataSource;
  // Gives for example "driver D srv:5432/db", or "driver D srv/db" with an empty port. Another
  // format would no longer match the keys in existing files.
  return "driver " + driver + " " + server + (port.empty() ? "" : ":" + port) + "/" + database;
}

bool ManualCommitFor(const TSETTINGS &settings, const std::string &source) {
  return std::find(settings.ManualCommitSources.begin(), settings.ManualCommitSources.end(),
                   source) != settings.ManualCommitSources.end();
}

void SetManualCommitFor(TSETTINGS &settings, const std::string &source, bool manual) {
  // Adding only what is absent keeps the list free of duplicates.
  if (manual == ManualCommitFor(settings, source))
    return;
  if (manual)
    settings.ManualCommitSources.push_back(source);
  else
    std::erase(settings.ManualCommitSources, source);
}

std::string SettingsPath() {
  const std::string folder = ConfigFolder();
  return folder.empty() ? "" : folder + "/orvasql.conf";
}

TSETTINGS LoadSettings(const std::string &path, std::string &error) {
  TSETTINGS s;
  TWINDOWLAYOUT layout;
  std::string bytes;
  if (!ReadOwnFile(path, bytes, error))
    return s;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);) {
    // The first '=' splits the line, so a value may itself hold one: "server=a=b" gives "a=b".
    // Lines without '=' are skipped.
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    // A key that no branch takes is ignored, and the next save drops it. Of repeated plain keys
    // the last wins, while "manualcommit" lines add up. A zoom of 25 becomes 10, and one that is
    // no number becomes 0.
    if (key == "mode")
      s.DriverMode = value == "driver";
    else if (key == "datasource")
      s.DataSource = value;
    else if (key == "driver")
      s.Driver = value;
    else if (key == "server")
      s.Server = value;
    else if (key == "port")
      s.Port = value;
    else if (key == "database")
      s.Database = value;
    else if (key == "user")
      s.User = value;
    else if (key == "zoom")
      s.Zoom = std::clamp(std::atoi(value.c_str()), -5, 10);
    else if (key == "role")
      s.Role = value;
    else if (key == "timeout")
      ReadTimeout(value, s.Timeouts);
    else if (key == "manualcommit" && !value.empty())
      SetManualCommitFor(s, value, true);
    else if (key == "theme")
      s.Theme = value;
    else if (std::string name; key == "layout" && ParseLayout(value, name, layout))
      s.Layouts[name] = layout;
  }
  return s;
}

bool SaveSettings(const std::string &path, const TSETTINGS &s, std::string &error) {
  // SettingsPath gives an empty path when there is no configuration folder.
  if (path.empty()) {
    error = "The settings have no folder: neither XDG_CONFIG_HOME nor HOME is set.";
    return false;
  }
  const std::string text = std::string("mode=") + (s.DriverMode ? "driver" : "datasource") +
                           "\ndatasource=" + OneLine(s.DataSource) +
                           "\ndriver=" + OneLine(s.Driver) + "\nserver=" + OneLine(s.Server) +
                           "\nport=" + OneLine(s.Port) + "\ndatabase=" + OneLine(s.Database) +
                           "\nuser=" + OneLine(s.User) + "\nzoom=" + std::to_string(s.Zoom) + "\n" +
                           (s.Theme.empty() ? "" : "theme=" + OneLine(s.Theme) + "\n") +
                           LayoutLines(s.Layouts) + "role=" + OneLine(s.Role) + "\n" +
                           TimeoutLines(s.Timeouts);
  std::string manual;
  for (const std::string &source : s.ManualCommitSources)
    manual += "manualcommit=" + OneLine(source) + "\n";
  return WriteOwnFile(path, text + manual, error);
}
