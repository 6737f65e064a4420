#include "db/sqlcancel.h"

#include <sql.h>

void TSQLCANCEL::Request() {
  std::lock_guard<std::mutex> lock(FMutex);
  FRequested = true;
  if (FStmt && FInCall)
    SQLCancel(FStmt);
}

bool TSQLCANCEL::Enter(void *stmt) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (FRequested)
    return false;
  FStmt = stmt;
  return true;
}

void TSQLCANCEL::Leave() {
  std::lock_guard<std::mutex> lock(FMutex);
  FStmt = nullptr;
  FRequested = false;
  FInCall = false;
}

bool TSQLCANCEL::BeginCall() {
  std::lock_guard<std::mutex> lock(FMutex);
  if (FStmt && FRequested)
    return false;
  FInCall = FStmt != nullptr;
  return true;
}

void TSQLCANCEL::EndCall() {
  std::lock_guard<std::mutex> lock(FMutex);
  FInCall = false;
}

void TSQLCANCEL::Clear() {
  std::lock_guard<std::mutex> lock(FMutex);
  FRequested = false;
}
