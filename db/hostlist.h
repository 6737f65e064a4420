// Databases on more than one server: the list of hosts a connection may go to
// ("host[:port][,host[:port]]..."), the role asked of the server (primary, standby), and where a
// connection actually went (host, port, role, a Galera node's state).
#pragma once

#include <string>
#include <vector>

// One entry of a host list; an empty port leaves the driver's default.
struct THOSTPORT {
  std::string Host;
  std::string Port;

  bool operator==(const THOSTPORT &) const = default;
};

// The entries of "host[:port][,host[:port]]..." in their order (each as SplitServerPort takes
// it: "[v6 address]:port" too); an entry without a port takes defaultPort, or from a list of
// ports ("5432,5433", as psqlODBC's data sources give them) the one in the same place (the last
// where the list is shorter). Blank entries are left out; an empty text is one entry with an
// empty host.
std::vector<THOSTPORT> ParseHostList(const std::string &server, const std::string &defaultPort);
// "host:port" ("[v6 address]:port"), or the host alone without a port.
std::string HostPortText(const THOSTPORT &host);
// The entries as HostPortText writes them, separated by ", ".
std::string HostListText(const std::vector<THOSTPORT> &hosts);

// What a connection asks of the server it settles on.
enum TSERVERROLE {
  srAny,           // whatever answers first
  srPrimary,       // one that takes writes
  srStandby,       // a read-only one
  srPreferStandby, // a standby when one answers, else a primary
};
// The role's text as the selection form offers it ("any", "primary (read-write)", ...).
const char *ServerRoleCaption(TSERVERROLE role);
// The role's word for the command line and the configuration file ("any", "primary",
// "standby", "prefer-standby"); RoleFromWord reads it back, false for another word.
const char *ServerRoleWord(TSERVERROLE role);
bool RoleFromWord(const std::string &word, TSERVERROLE &role);
// libpq's target_session_attrs for the role.
const char *TargetSessionAttrs(TSERVERROLE role);

// Where a connection went, as the server tells (see TDRIVERTRAITS::PlaceQuery).
struct TSERVERPLACE {
  // Whether the server told; without it the rest is empty.
  bool Known = false;
  std::string Host;
  std::string Port;
  // The server takes no writes: a PostgreSQL standby, a MariaDB server with read_only set.
  bool ReadOnly = false;
  // A Galera node's readiness (wsrep_ready) and state (wsrep_local_state_comment); empty
  // elsewhere.
  std::string GaleraReady;
  std::string GaleraState;

  // "host:port, primary" or "host:port, standby, read-only", with a Galera node's state after it
  // ("..., Galera Synced"); "" when unknown.
  std::string Text() const;
  // "primary" or "standby".
  std::string RoleText() const;
  // "host:port, primary" ("port N, ..." for a host that the driver alone knows); "" when
  // unknown.
  std::string Summary() const;
};
// Reads the place query's one text: host, port, "primary" or "standby", and for a Galera node its
// readiness and state, separated by blanks. A host the server does not tell is "-", for the
// caller to put the host connected to in its place.
TSERVERPLACE ParseServerPlace(const std::string &text);
// Why the place does not serve the role ("" when it does): a standby asked to be a primary and so
// on, and a Galera node that is not ready and synced, which serves no role. For srPreferStandby
// a primary does not fit either: it is the fallback once no standby answered.
std::string RoleMismatch(const TSERVERPLACE &place, TSERVERROLE role);
