/*
 * Accepts TCP connections on a loopback port and carries bytes both ways between each client and a
 * target port on the same machine. An acceptor thread connects to the target for each client and
 * starts one pump thread per pair, which closes both sockets when either side ends. FMutex guards
 * the held flag and the set of open sockets, through which callers pause or cut running pumps.
 */
#include "support/tcprelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

} // namespace

TRelay::TRelay(const std::string &targetPort) : FTarget(std::stoi(targetPort)) {
  Listen(0);
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(FListener, reinterpret_cast<sockaddr *>(&address), &length);
  Port = std::to_string(ntohs(address.sin_port));
}

// Held pumps must be released first, or the joins would wait forever; accepting stops before the
// cut so that no late connection escapes it.
TRelay::~TRelay() {
  Forward();
  StopListening();
  Cut();
  // No new pump starts once the acceptor has ended.
  for (std::thread &pump : FPumps)
    pump.join();
}

void TRelay::Cut() {
  std::lock_guard<std::mutex> lock(FMutex);
  for (int fd : FOpen)
    shutdown(fd, SHUT_RDWR);
}

void TRelay::StopListening() {
  if (FListener < 0)
    return;
  // Shutting down wakes the blocked accept4 with an error, which ends the acceptor; the descriptor
  // is closed only after the join, so its number cannot be reused under that thread.
  shutdown(FListener, SHUT_RDWR);
  FAcceptor.join();
  close(FListener);
  FListener = -1;
}

void TRelay::ListenAgain() { Listen(std::stoi(Port)); }

void TRelay::Hold() {
  std::lock_guard<std::mutex> lock(FMutex);
  FHeld = true;
}

void TRelay::Forward() {
  std::lock_guard<std::mutex> lock(FMutex);
  FHeld = false;
  FForwarding.notify_all();
}

void TRelay::WaitWhileHeld() {
  std::unique_lock<std::mutex> lock(FMutex);
  FForwarding.wait(lock, [this] { return !FHeld; });
}

void TRelay::Listen(int port) {
  FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  // Lets ListenAgain bind the same port while earlier connections linger in TIME_WAIT.
  setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in address = Loopback(port);
  if (bind(FListener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      listen(FListener, 16) != 0)
    std::abort();
  FAcceptor = std::thread([this, listener = FListener] {
    for (int client; (client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
      Relay(client);
  });
}

void TRelay::Relay(int client) {
  int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(FTarget);
  if (connect(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    close(client);
    close(server);
    return;
  }
  std::lock_guard<std::mutex> lock(FMutex);
  FOpen.insert(client);
  FOpen.insert(server);
  FPumps.emplace_back([this, client, server] {
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char buffer[65536];
    for (bool open = true; open && poll(fds, 2, -1) > 0;)
      for (int i = 0; i < 2 && open; ++i) {
        if (!fds[i].revents)
          continue;
        // Waiting before the read leaves held bytes, or an end of stream, in the socket until
        // Forward.
        WaitWhileHeld();
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        // A peer that went away is an end, not a signal that ends the test.
        open = n > 0 && send(fds[1 - i].fd, buffer, n, MSG_NOSIGNAL) == n;
      }
    // Erasing and closing under one lock keeps Cut from shutting down a reused descriptor number.
    std::lock_guard<std::mutex> lock(FMutex);
    FOpen.erase(client);
    FOpen.erase(server);
    close(client);
    close(server);
  });
}
