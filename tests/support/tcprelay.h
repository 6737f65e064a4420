// A TCP relay on 127.0.0.1 to a server port, standing for the network between a driver and its
// server: what goes through it can be cut (as a dropped network or a restarted server would),
// held back (a network that stalls: nothing is forwarded either way, new connections included,
// until it forwards again), and the relay can stop listening, so that the server is unreachable,
// and listen again.
#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class TRelay {
public:
  explicit TRelay(const std::string &targetPort);
  // Forwards again, cuts every connection and stops listening.
  ~TRelay();
  TRelay(const TRelay &) = delete;
  TRelay &operator=(const TRelay &) = delete;

  // Ends every connection through the relay.
  void Cut();
  void StopListening();
  void ListenAgain();
  // Stops forwarding (what arrives meanwhile waits in the sockets), and forwards again.
  void Hold();
  void Forward();

  // The relay's own port, which a data source names instead of the server's.
  std::string Port;

private:
  int FTarget;
  int FListener = -1;
  std::thread FAcceptor;
  std::mutex FMutex;
  std::condition_variable FForwarding;
  bool FHeld = false;
  std::set<int> FOpen;
  // The threads that pump a connection each; joined by the destructor, since they use the relay.
  std::vector<std::thread> FPumps;

  void Listen(int port);
  void Relay(int client);
  // Waits while the relay holds what goes through it.
  void WaitWhileHeld();
};
