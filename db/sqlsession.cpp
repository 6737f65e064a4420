#include "db/sqlsession.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "db/odbcconn.h"
#include "db/sqlresult.h"

namespace {

struct TSESSIONJOB {
  TSQLSESSION::TWORK Work;
  // Null for a release, which is no job of the owner's and runs also when the session ends.
  TSQLSESSION::TDONE Done;
  uint64_t Number = 0;
  bool Release = false;
};

} // namespace

struct TSQLSESSION::TSHARED {
  std::unique_ptr<TSQLDBCONNECTION> Connection;
  std::shared_ptr<TSQLCANCEL> Cancel;
  TSESSIONHANDOVER Handover;

  std::mutex Mutex;
  std::condition_variable Wake;
  std::deque<TSESSIONJOB> Jobs;
  uint64_t Given = 0;
  // The cancel thread's work: the job to cancel, and whether a request waits for it.
  uint64_t CancelJob = 0;
  bool CancelWanted = false;
  bool Closing = false;
  // The owner's thread only: false once the session object is gone, so that ends reported
  // after it are dropped.
  bool Open = true;

  void RunJobs();
  void RunCancels();
  // The next job to run, or false once the session is closing and none is left to run.
  bool NextJob(TSESSIONJOB &job);
};

bool TSQLSESSION::TSHARED::NextJob(TSESSIONJOB &job) {
  std::unique_lock<std::mutex> lock(Mutex);
  for (;;) {
    Wake.wait(lock, [this] { return Closing || !Jobs.empty(); });
    if (Jobs.empty())
      return false;
    job = std::move(Jobs.front());
    Jobs.pop_front();
    if (!Closing || job.Release)
      return true;
  }
}

void TSQLSESSION::TSHARED::RunJobs() {
  for (TSESSIONJOB job; NextJob(job);) {
    std::exception_ptr error;
    if (!job.Release)
      Cancel->BeginJob(job.Number);
    try {
      job.Work(*Connection);
    } catch (...) {
      error = std::current_exception();
    }
    // What the job captured goes with it, on this thread; only its end moves on.
    job.Work = nullptr;
    if (job.Done)
      // The end takes the only reference to what the job threw: the exception is freed on the
      // owner's thread, which reads it.
      Handover([done = std::move(job.Done), error = std::move(error)] { done(error); });
  }
  if (Connection->Connected)
    Connection->Disconnect();
  Connection.reset();
}

void TSQLSESSION::TSHARED::RunCancels() {
  std::unique_lock<std::mutex> lock(Mutex);
  for (;;) {
    Wake.wait(lock, [this] { return Closing || CancelWanted; });
    if (!CancelWanted)
      return;
    CancelWanted = false;
    const uint64_t job = CancelJob;
    lock.unlock();
    Cancel->Request(job);
    lock.lock();
  }
}

TSQLSESSION::TSQLSESSION(std::unique_ptr<TSQLDBCONNECTION> connection, TSESSIONHANDOVER handover)
    : FShared(std::make_shared<TSHARED>()), FConnection(connection.get()) {
  FShared->Cancel = connection->Canceller();
  FShared->Connection = std::move(connection);
  FShared->Handover = std::move(handover);
  // Detached: a job stuck in a driver call must not hold up the program's end.
  std::thread([shared = FShared] { shared->RunJobs(); }).detach();
  std::thread([shared = FShared] { shared->RunCancels(); }).detach();
}

TSQLSESSION::~TSQLSESSION() {
  FShared->Open = false;
  std::lock_guard<std::mutex> lock(FShared->Mutex);
  FShared->Closing = true;
  FShared->Wake.notify_all();
}

void TSQLSESSION::Run(TWORK work, TDONE done) {
  ++FPending;
  auto report = [shared = FShared, this, done = std::move(done)](std::exception_ptr error) {
    if (!shared->Open)
      return;
    --FPending;
    if (done)
      done(error);
  };
  std::lock_guard<std::mutex> lock(FShared->Mutex);
  FShared->Jobs.push_back({std::move(work), std::move(report), ++FShared->Given, false});
  FShared->Wake.notify_all();
}

void TSQLSESSION::Cancel() {
  std::lock_guard<std::mutex> lock(FShared->Mutex);
  FShared->CancelJob = FShared->Given;
  FShared->CancelWanted = true;
  FShared->Wake.notify_all();
}

void TSQLSESSION::Release(std::unique_ptr<TSQLRESULT> result) {
  if (!result)
    return;
  std::shared_ptr<TSQLRESULT> held(std::move(result));
  std::lock_guard<std::mutex> lock(FShared->Mutex);
  FShared->Jobs.push_back({[held](TSQLDBCONNECTION &) mutable { held.reset(); }, nullptr, 0, true});
  FShared->Wake.notify_all();
}
