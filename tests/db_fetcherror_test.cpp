// A fetch error in the middle of a result on the real drivers: fetching ends, the rows before it
// stay, the error is echoed to standard output and shown in the modal message box, which a
// second X client closes with Escape as a user would.
#include <gtest/gtest.h>

#include "db/sqlresult.h"
#include "support/dbcases.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const char *const BoxTitlePrefix = "SQL error: ";

class DbFetchError : public TDbTest {
protected:
  static void SetUpTestSuite() {
    XInitThreads();
    PrepareOdbcConfig();
    OpenToolkitDisplay();
    // The box must not be the program's first form: closing that one ends the program.
    MainForm = NewWidget<TGFXFORM>(nullptr);
  }
  static inline TGFXFORM *MainForm = nullptr;
};

TEST_P(DbFetchError, ErrorEndsFetchingAndIsShown) {
  // SQLite fetches row by row with StepAPI; PostgreSQL through a cursor of two rows per fetch.
  auto conn = ConnectAgain(Pick("StepAPI=1", "UseDeclareFetch=1;Fetch=2"));
  ASSERT_TRUE(conn);
  const std::string sql =
      Pick("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 6) "
           "SELECT x, CASE WHEN x = 3 THEN abs(-9223372036854775808) ELSE x END FROM c",
           "SELECT x, 10 / (3 - x) FROM generate_series(1, 6) AS x");
  std::unique_ptr<TSQLRESULT> res;
  std::string out;
  std::vector<std::string> titles;
  {
    SyncDisplays(); // no box of an earlier test is left on the screen
    TBoxCloser closer(BoxTitlePrefix);
    CaptureStdout();
    res = conn->OpenQuery(sql);
    if (res)
      res->FetchAll();
    SyncDisplays();
    out = GetCapturedStdout();
    titles = closer.Titles();
  }
  ASSERT_TRUE(res) << conn->LastErrorMessage;
  EXPECT_TRUE(res->AllFetched);
  ASSERT_EQ(res->RowCount, 2);
  EXPECT_EQ(res->AsInteger(1), 1);
  res->Last();
  EXPECT_EQ(res->AsInteger(1), 2);

  // "fetch res=-1", then the diagnostic twice: once as read, once as reported.
  const std::string head = "fetch res=-1\n";
  ASSERT_EQ(out.rfind(head, 0), 0u) << out;
  std::string rest = out.substr(head.size());
  ASSERT_EQ(rest.size() % 2, 0u) << out;
  std::string diagnostic = rest.substr(0, rest.size() / 2);
  EXPECT_EQ(rest.substr(rest.size() / 2), diagnostic) << out;
  ASSERT_EQ(diagnostic.rfind("SQL ERROR: ", 0), 0u) << out;
  std::string native = diagnostic.substr(11, diagnostic.find('\n') - 11);
  EXPECT_NE(diagnostic.find(Pick("integer overflow", "division by zero")), std::string::npos)
      << out;
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0], BoxTitlePrefix + native);
}

INSTANTIATE_DB_TEST(DbFetchError);

} // namespace
