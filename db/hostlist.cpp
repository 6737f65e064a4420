/*
 * Converts between text and the servers, roles and places of a connection. A host list is split at
 * commas and each host gets its own port or one from the default list by position. One table of
 * role names serves the captions, the words in both directions and the session attributes. A
 * reported place is parsed into a TSERVERPLACE, which then describes itself or is held against the
 * wanted role.
 */
#include "db/hostlist.h"

#include <algorithm>
#include <sstream>

#include "db/odbcconn.h"

namespace {

std::string Trimmed(const std::string &text) {
  const size_t first = text.find_first_not_of(" \t");
  // Text of blanks and tabs only has no first character to keep; past this test the search from
  // the end must succeed.
  if (first == std::string::npos)
    return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

struct TROLENAMES {
  TSERVERROLE Role;
  const char *Caption;
  const char *Word;
  const char *SessionAttrs;
};

// NamesOf falls back to the first entry for a role not listed, so "any" has to stay first.
constexpr TROLENAMES RoleNames[] = {
    {srAny, "any", "any", "any"},
    {srPrimary, "primary (read-write)", "primary", "read-write"},
    {srStandby, "standby (read-only)", "standby", "standby"},
    {srPreferStandby, "prefer standby", "prefer-standby", "prefer-standby"},
};

const TROLENAMES &NamesOf(TSERVERROLE role) {
  for (const TROLENAMES &names : RoleNames)
    if (names.Role == role)
      return names;
  return RoleNames[0];
}

} // namespace

std::vector<THOSTPORT> ParseHostList(const std::string &server, const std::string &defaultPort) {
  std::vector<std::string> ports;
  std::istringstream portsIn(defaultPort);
  for (std::string port; std::getline(portsIn, port, ',');)
    ports.push_back(Trimmed(port));
  // The last port serves all further hosts: with "5432,5433" a third host without a port gets
  // 5433.
  auto portAt = [&](size_t i) { return ports.empty() ? "" : ports[std::min(i, ports.size() - 1)]; };
  std::vector<THOSTPORT> hosts;
  std::istringstream in(server);
  for (std::string entry; std::getline(in, entry, ',');) {
    entry = Trimmed(entry);
    if (entry.empty())
      continue;
    THOSTPORT host;
    // The index is the number of hosts so far: empty entries take no place in the port list, but a
    // host with its own port does.
    if (!SplitServerPort(entry, host.Host, host.Port))
      host.Port = portAt(hosts.size());
    hosts.push_back(host);
  }
  // The list is never empty, so a caller can rely on a first host.
  if (hosts.empty())
    hosts.push_back({Trimmed(server), portAt(0)});
  return hosts;
}

std::string HostPortText(const THOSTPORT &host) {
  if (host.Port.empty())
    return host.Host;
  // A colon in the host means an IPv6 address, which needs brackets to keep its colons apart from
  // the port's: "::1" and "5432" give "[::1]:5432".
  const bool v6 = host.Host.find(':') != std::string::npos;
  return (v6 ? "[" + host.Host + "]" : host.Host) + ":" + host.Port;
}

std::string HostListText(const std::vector<THOSTPORT> &hosts) {
  std::string text;
  for (const THOSTPORT &host : hosts)
    text += (text.empty() ? "" : ", ") + HostPortText(host);
  return text;
}

const char *ServerRoleCaption(TSERVERROLE role) { return NamesOf(role).Caption; }

const char *ServerRoleWord(TSERVERROLE role) { return NamesOf(role).Word; }

// The match is exact, case included; for an unknown word role keeps its value.
bool RoleFromWord(const std::string &word, TSERVERROLE &role) {
  for (const TROLENAMES &names : RoleNames)
    if (word == names.Word) {
      role = names.Role;
      return true;
    }
  return false;
}

const char *TargetSessionAttrs(TSERVERROLE role) { return NamesOf(role).SessionAttrs; }

std::string TSERVERPLACE::RoleText() const { return ReadOnly ? "standby" : "primary"; }

std::string TSERVERPLACE::Summary() const {
  if (!Known)
    return "";
  // A data source's host is the driver's to know.
  return (Host == "-" ? "port " + Port : HostPortText({Host, Port})) + ", " + RoleText();
}

std::string TSERVERPLACE::Text() const {
  if (!Known)
    return "";
  std::string text = Summary();
  if (ReadOnly)
    text += ", read-only";
  if (!GaleraState.empty())
    text += ", Galera " + GaleraState;
  return text;
}

TSERVERPLACE ParseServerPlace(const std::string &text) {
  TSERVERPLACE place;
  std::istringstream in(text);
  std::string role;
  // Host, port and role are required, separated by white space; with fewer, Known is not set. The
  // two Galera words may be absent, which RoleMismatch takes as no Galera node.
  if (!(in >> place.Host >> place.Port >> role))
    return place;
  in >> place.GaleraReady >> place.GaleraState;
  place.ReadOnly = role == "standby";
  place.Known = true;
  return place;
}

// Empty text means the server fits. Galera readiness is tested first, so a node that is not ready
// is refused for every role, even srAny.
std::string RoleMismatch(const TSERVERPLACE &place, TSERVERROLE role) {
  const std::string where = HostPortText({place.Host, place.Port});
  if (!place.GaleraReady.empty() && (place.GaleraReady != "ON" || place.GaleraState != "Synced"))
    return where + " is a Galera node that is not ready (" + place.GaleraState + ")";
  // A mere preference for a standby also reports a primary as a mismatch.
  const bool wantsStandby = role == srStandby || role == srPreferStandby;
  if ((role == srPrimary && place.ReadOnly) || (wantsStandby && !place.ReadOnly))
    return where + " is a " + place.RoleText() + ", not a " +
           (role == srPrimary ? "primary (read-write)" : "standby (read-only)");
  return "";
}
