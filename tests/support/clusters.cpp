/*
 * Reads where the replicated PostgreSQL and Galera servers are from environment variables, and
 * provides loopback ports that stand for a dead and a hanging server. An unset variable goes
 * through ADD_FAILURE, which fails the test but lets it run on, so every function still returns a
 * value.
 */
#include "support/clusters.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace {

std::string Env(const char *name) {
  const char *value = std::getenv(name);
  // An empty value counts as unset. The fallback to "" matters because a std::string must not be
  // built from a null pointer.
  if (!value || !*value)
    ADD_FAILURE() << name << " is not set: run the test through scripts/cluster.sh";
  return value ? value : "";
}

std::vector<std::string> Split(const std::string &text) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  // "5001,5002,5003" gives three parts; empty text gives none.
  for (std::string part; std::getline(in, part, ',');)
    parts.push_back(part);
  return parts;
}

} // namespace

TPgCluster PgCluster() {
  return {Env("ORVA_PGC_HOST"), Env("ORVA_PGC_PRIMARY_PORT"), Env("ORVA_PGC_STANDBY_PORT"),
          Env("ORVA_PGC_USER"), Env("ORVA_PGC_DB")};
}

TGaleraCluster GaleraCluster() {
  TGaleraCluster galera{Env("ORVA_GALERA_HOST"),
                        Env("ORVA_GALERA_USER"),
                        Env("ORVA_GALERA_DB"),
                        Split(Env("ORVA_GALERA_PORTS")),
                        {}};
  for (const std::string &pid : Split(Env("ORVA_GALERA_PIDS")))
    galera.Pids.push_back(std::atoi(pid.c_str()));
  if (galera.Ports.size() != 3 || galera.Pids.size() != 3)
    ADD_FAILURE() << "the Galera cluster has not three nodes";
  // After a wrong count this keeps indexes 0 to 2 valid: missing ports become empty strings,
  // missing pids 0.
  galera.Ports.resize(3);
  galera.Pids.resize(3);
  return galera;
}

namespace {

// A port the system hands out, held for the whole test program.
std::string HeldPort(bool listening) {
  const int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is left at zero, so bind lets the system choose one and getsockname writes it back
  // into address. The descriptor stays open to keep the port taken.
  if (held < 0 || bind(held, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
      (listening && listen(held, 64) != 0) ||
      getsockname(held, reinterpret_cast<sockaddr *>(&address), &length) != 0)
    ADD_FAILURE() << "no port could be held";
  return std::to_string(ntohs(address.sin_port));
}

} // namespace

std::string DownPort() {
  // Bound without listening: no connection is taken there.
  static const std::string port = HeldPort(false);
  return port;
}

std::string SilentPort() {
  // Listening and never accepting: the system completes the connections, and nothing is said.
  static const std::string port = HeldPort(true);
  return port;
}
