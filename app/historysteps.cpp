/*
 * Steps through the statements run on one data source, newest first, keeping list and position
 * between calls; index -1 stands for the text being edited.
 */
#include "app/historysteps.h"

#include <sys/stat.h>

#include "app/history.h"

bool TSQLHISTORYSTEPS::Step(const std::string &path, const std::string &dataSource,
                            const std::string &current, bool older, std::string &text) {
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  const long long size = exists ? static_cast<long long>(st.st_size) : -1;
  const long long time =
      exists ? static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec : -1;
  // A changed file, or a text other than the last one returned, starts over with that text kept.
  if (size != FFileSize || time != FFileTime || current != FShown) {
    FFileSize = size;
    FFileTime = time;
    FIndex = -1;
    FEdited = current;
    FStatements.clear();
    const std::vector<THISTORYENTRY> entries = ReadHistory(path);
    // Only neighbouring repeats merge: A, A, B, A gives A, B, A.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
      if (e->DataSource == dataSource && (FStatements.empty() || FStatements.back() != e->Sql))
        FStatements.push_back(e->Sql);
  }
  const int next = FIndex + (older ? 1 : -1);
  // Past either end the position and text stay unchanged.
  if (next < -1 || next >= static_cast<int>(FStatements.size()))
    return false;
  FIndex = next;
  text = FIndex < 0 ? FEdited : FStatements[FIndex];
  FShown = text;
  return true;
}
