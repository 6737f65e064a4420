// The replicated servers that scripts/cluster.sh starts for the tests of host lists, roles and
// failover: a PostgreSQL primary with a streaming standby and a three-node Galera cluster.
#pragma once

#include <string>
#include <vector>

// The PostgreSQL pair (ORVA_PGC_*); a missing one fails the test.
struct TPgCluster {
  std::string Host, PrimaryPort, StandbyPort, User, Database;
};
TPgCluster PgCluster();

// The Galera nodes (ORVA_GALERA_*): their ports and server processes in the same order; missing
// ones fail the test.
struct TGaleraCluster {
  std::string Host, User, Database;
  std::vector<std::string> Ports;
  std::vector<int> Pids;
};
TGaleraCluster GaleraCluster();

// A TCP port on 127.0.0.1 that nothing listens on: a server that is down.
std::string DownPort();
// A TCP port on 127.0.0.1 that takes connections and never answers: a server that hangs.
std::string SilentPort();
