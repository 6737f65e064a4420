// Time zones from the system's zone database and from POSIX TZ texts: the offset of a local time
// (summer and winter, the hour repeated in autumn, the hour skipped in spring, the centuries
// before the zones' first rules and the years after their tables end), PostgreSQL's way of
// writing an offset, and which statements may change a session's zone. On PostgreSQL, whose
// driver drops the offset of a timestamptz: the values the grid shows, a window's export and
// batch mode's output in several session zones, byte for byte what psql --csv writes, loaded
// back by COPY as the same instants; the zone followed through SET, RESET and set_config.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "db/exportresult.h"
#include "db/sqlconvert.h"
#include "db/timezone.h"
#include "support/dbcases.h"
#include "support/shell.h"

namespace {

namespace fs = std::filesystem;

// Seconds from 1970-01-01 00:00 of a wall-clock time.
int64_t Local(int year, int month, int day, int hour, int minute = 0, int second = 0) {
  return DaysFromCivil(year, month, day) * 86400 + (hour * 60 + minute) * 60 + second;
}

TEST(DbTimeZone, OffsetsOfLocalTimes) {
  const struct {
    const char *Zone;
    int64_t LocalTime;
    int32_t Offset;
  } cases[] = {
      {"UTC", Local(2024, 6, 1, 12), 0},
      {"Europe/Berlin", Local(2024, 6, 1, 12), 7200},
      {"Europe/Berlin", Local(2024, 1, 15, 0), 3600},
      // The hour repeated at the end of summer time: the first of the two.
      {"Europe/Berlin", Local(2024, 10, 27, 2, 30), 7200},
      {"Europe/Berlin", Local(2024, 10, 27, 3, 0), 3600},
      // The hour skipped in spring: the offset after the gap.
      {"Europe/Berlin", Local(2024, 3, 31, 2, 30), 7200},
      {"Europe/Berlin", Local(2024, 3, 31, 1, 59, 59), 3600},
      // Local mean time before the zone's first rule, and the years past the file's table.
      {"Europe/Berlin", Local(1890, 1, 1, 12), 3208},
      {"Europe/Berlin", Local(2100, 7, 1, 12), 7200},
      {"Europe/Berlin", Local(2100, 12, 1, 12), 3600},
      {"Asia/Kolkata", Local(2024, 6, 1, 12), 19800},
      {"Asia/Kolkata", Local(1942, 10, 1, 12), 23400},
      {"America/St_Johns", Local(2024, 6, 1, 12), -9000},
      {"America/St_Johns", Local(2024, 1, 1, 12), -12600},
      {"America/St_Johns", Local(1890, 1, 1, 12), -12652},
      // Summer time in the south spans the turn of the year.
      {"Australia/Sydney", Local(2099, 1, 1, 12), 39600},
      {"Australia/Sydney", Local(2099, 7, 1, 12), 36000},
      // POSIX texts, as a session set to an offset or to a rule of its own shows its zone.
      {"<+05:30>-05:30", Local(2024, 6, 1, 12), 19800},
      {"<-03>+03", Local(1900, 1, 1, 0), -10800},
      {"AAA-10BBB,M10.1.0,M4.1.0/3", Local(2030, 1, 1, 12), 39600},
      {"AAA-10BBB,M10.1.0,M4.1.0/3", Local(2030, 7, 1, 12), 36000},
      // Summer time without dates follows the rule of the United States.
      {"XST5XDT", Local(2024, 7, 4, 12), -14400},
      {"XST5XDT", Local(2024, 11, 3, 1, 30), -14400},
      {"XST5XDT", Local(2024, 12, 1, 12), -18000},
      {"XST5XDT", Local(2024, 3, 10, 1, 59), -18000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.Zone) + " at " + std::to_string(c.LocalTime));
    const auto zone = TTIMEZONE::Load(c.Zone);
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->OffsetAtLocal(c.LocalTime), c.Offset);
  }
}

// A TZif file of version 2 with the transitions (UTC seconds, index of the type), the types
// (offset, summer time) and the rule after them; its first block is empty, as readers of the
// second block skip it.
std::string Tzif(const std::vector<std::pair<int64_t, int>> &transitions,
                 const std::vector<std::pair<int32_t, bool>> &types, const std::string &rule) {
  auto big = [](std::string &out, int64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
      out += static_cast<char>(static_cast<uint64_t>(value) >> (8 * i) & 0xFF);
  };
  auto header = [&](std::string &out, size_t transitionCount, size_t typeCount) {
    out += "TZif2";
    out.append(15, '\0');
    for (size_t count : {size_t{0}, size_t{0}, size_t{0}, transitionCount, typeCount, size_t{4}})
      big(out, static_cast<int64_t>(count), 4);
  };
  std::string bytes;
  header(bytes, 0, 1);
  bytes.append(6, '\0');
  bytes.append(4, '\0');
  header(bytes, transitions.size(), types.size());
  for (const auto &t : transitions)
    big(bytes, t.first, 8);
  for (const auto &t : transitions)
    bytes += static_cast<char>(t.second);
  for (const auto &[offset, summer] : types) {
    big(bytes, offset, 4);
    bytes += static_cast<char>(summer);
    bytes += '\0';
  }
  bytes.append("ZZZ", 4);
  return bytes + "\n" + rule + "\n";
}

// A file whose table ends with a change to summer time: the months after it, before the rule's
// next change, are summer time still; the years after follow the rule.
TEST(DbTimeZone, TheRuleTakesOverWhereTheTableEnds) {
  const int64_t spring2037 = Local(2037, 3, 29, 1);
  const auto zone = TTIMEZONE::FromTzif(
      Tzif({{spring2037, 1}}, {{3600, false}, {7200, true}}, "CET-1CEST,M3.5.0,M10.5.0/3"));
  ASSERT_TRUE(zone);
  EXPECT_EQ(zone->OffsetAtLocal(Local(2037, 1, 15, 12)), 3600);
  EXPECT_EQ(zone->OffsetAtLocal(Local(2037, 6, 1, 12)), 7200);
  EXPECT_EQ(zone->OffsetAtLocal(Local(2037, 11, 1, 12)), 3600);
  EXPECT_EQ(zone->OffsetAtLocal(Local(2040, 6, 1, 12)), 7200);
  EXPECT_EQ(zone->OffsetAtLocal(Local(2040, 12, 1, 12)), 3600);
  // Without a rule the last offset stays.
  const auto fixed = TTIMEZONE::FromTzif(Tzif({{spring2037, 1}}, {{3600, false}, {7200, true}}, ""));
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->OffsetAtLocal(Local(2040, 12, 1, 12)), 7200);
}

TEST(DbTimeZone, NamesThatAreNoZone) {
  TTempDir dir;
  std::ofstream(dir.Path / "Broken") << "TZif2 and then nothing of the rest";
  std::ofstream(dir.Path / "Plain") << "hello";
  for (const char *name : {"../zoneinfo/Europe/Berlin", "/etc/localtime", "Nowhere/Town", "",
                           "Broken", "Plain", "AB-1", "<+05"})
    EXPECT_FALSE(TTIMEZONE::Load(name, dir.Path.string())) << name;
  // A file of the folder is read before the name is taken as a POSIX text.
  std::ifstream berlin("/usr/share/zoneinfo/Europe/Berlin", std::ios::binary);
  std::ofstream(dir.Path / "EST5") << berlin.rdbuf();
  const auto zone = TTIMEZONE::Load("EST5", dir.Path.string());
  ASSERT_TRUE(zone);
  EXPECT_EQ(zone->OffsetAtLocal(Local(2024, 6, 1, 12)), 7200);
}

TEST(DbTimeZone, OffsetsAndValuesAsPostgresWritesThem) {
  const std::pair<int32_t, const char *> offsets[] = {
      {0, "+00"},         {7200, "+02"},         {-18000, "-05"},     {19800, "+05:30"},
      {-12600, "-03:30"}, {-12652, "-03:30:52"}, {3208, "+00:53:28"}, {50400, "+14"},
  };
  for (const auto &[seconds, text] : offsets)
    EXPECT_EQ(FormatUtcOffset(seconds), text) << seconds;
  const auto berlin = TTIMEZONE::Load("Europe/Berlin");
  ASSERT_TRUE(berlin);
  const std::pair<const char *, const char *> values[] = {
      {"2024-06-01 12:00:00.123456", "2024-06-01 12:00:00.123456+02"},
      {"2024-01-15 00:00:00", "2024-01-15 00:00:00+01"},
      {"1890-01-01 12:53:28", "1890-01-01 12:53:28+00:53:28"},
      {"0044-03-15 12:53:28 BC", "0044-03-15 12:53:28+00:53:28 BC"},
      {"12024-01-01 01:00:00", "12024-01-01 01:00:00+01"},
      // Texts that are no such date-time stay as they are.
      {"2024-06-01", "2024-06-01"},
      {"2024-06-01 12:00:00+02", "2024-06-01 12:00:00+02"},
      {"0000-00-00 00:00:00", "0000-00-00 00:00:00"},
      {"2024-02-30 12:00:00", "2024-02-30 12:00:00"},
      {"infinity", "infinity"},
      {"", ""},
  };
  for (const auto &[driver, shown] : values)
    EXPECT_EQ(WithUtcOffset(driver, *berlin), shown) << driver;
}

TEST(DbTimeZone, StatementsThatMayChangeTheSessionZone) {
  for (const char *sql :
       {"SET timezone = 'UTC'", "set time zone 'Europe/Berlin'", "SET LOCAL TimeZone TO DEFAULT",
        "RESET ALL", "discard all", "ROLLBACK", "commit", "END", "abort",
        "SELECT set_config('TimeZone', 'UTC', false)", "CALL p()", "DO $$ BEGIN END $$"})
    EXPECT_TRUE(MayChangeTimeZone(sql)) << sql;
  for (const char *sql : {"SELECT 1", "SET search_path TO s", "INSERT INTO zones VALUES (1)",
                          "SELECT endpoint, timezones FROM t", "BEGIN"})
    EXPECT_FALSE(MayChangeTimeZone(sql)) << sql;
}

// The values of the PostgreSQL table: a fraction of a second, midnight in winter, local mean
// time, a date before Christ, a year past the zone files' tables, Kolkata's war time, the first
// of Berlin's repeated hours and the hour after its skipped one.
const char *const PgValues[] = {
    "2024-06-01 12:00:00.123456+02", "2024-01-14 23:00:00+00", "1890-01-01 12:00:00+00",
    "0044-03-15 12:00:00+00 BC",     "2050-07-01 12:00:00+00", "1943-06-01 00:00:00+00",
    "2024-10-27 00:30:00+00",        "2024-03-31 01:30:00+00",
};
const char *const PgZones[] = {"UTC", "Europe/Berlin", "Asia/Kolkata", "America/St_Johns",
                               "<+05:30>-05:30"};

class DbTimeZonePg : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareOdbcConfig();
    FServer = PgServer();
    Conn = ConnectDriver(TDbDriver::PostgreSQL, "");
    ASSERT_TRUE(Conn);
    Table = "orva_zones_" + std::to_string(getpid());
    ASSERT_TRUE(Conn->ExecSQL("DROP TABLE IF EXISTS " + Table));
    ASSERT_TRUE(Conn->ExecSQL("CREATE TABLE " + Table + " (id INTEGER, t TIMESTAMPTZ)"));
    int id = 0;
    for (const char *value : PgValues)
      ASSERT_TRUE(Conn->ExecSQL("INSERT INTO " + Table + " VALUES (" + std::to_string(++id) +
                                ", '" + value + "')"));
  }
  void TearDown() override {
    if (Conn)
      Conn->ExecSQL("DROP TABLE IF EXISTS " + Table);
  }
  std::string Psql(const std::string &options) const {
    return "psql -X -q -h " + FServer.Host + " -p " + FServer.Port + " -U " + FServer.User +
           " -d " + FServer.Database + " " + options;
  }
  std::string Select() const { return "SELECT id, t FROM " + Table + " ORDER BY id"; }

  std::unique_ptr<TSQLDBCONNECTION> Conn;
  std::string Table;

private:
  TPgServer FServer;
};

TEST_F(DbTimeZonePg, ExportsAreWhatPsqlWritesAndLoadBackAsTheSameInstants) {
  TTempDir dir;
  for (const char *zone : PgZones) {
    SCOPED_TRACE(zone);
    const std::string psql =
        RunCommand("PGTZ='" + std::string(zone) + "' " + Psql("--csv -c '" + Select() + "'"));
    ASSERT_EQ(psql.substr(0, 8), "id,t\n1,2") << psql;
    const std::string settings = std::string("ConnSettings=SET timezone='") + zone + "'";
    auto conn = ConnectDriver(TDbDriver::PostgreSQL, "", settings);
    ASSERT_TRUE(conn);
    // The window: the rows held, exported as Ctrl+E writes them.
    auto held = conn->OpenQuery(Select());
    ASSERT_TRUE(held) << conn->LastErrorMessage;
    held->FetchAll();
    std::string exported;
    TEXPORTWRITER writer(
        efCsv, ExportColumns(*held, {1, 2}),
        [&](std::string_view bytes) {
          exported += bytes;
          return true;
        },
        false);
    std::atomic<bool> stop = false;
    std::atomic<int32_t> written = 0;
    EXPECT_EQ(
        ExportStoredRows(
            *held, {1, 2}, held->RowCount, [](int32_t r) { return r; }, writer, stop, written),
        xeComplete);
    EXPECT_EQ(exported, psql);
    // The grid shows the offset too, beside the time to the second.
    const size_t start = psql.find("\n1,") + 3;
    const std::string first = psql.substr(start, psql.find('\n', start) - start);
    held->GotoRecord(1);
    EXPECT_EQ(held->AsString(2), first.substr(0, 19) + first.substr(26));
    // Batch mode, streaming.
    const fs::path out = dir.Path / "zones.csv";
    TPgServer pg = PgServer();
    const std::string batch =
        std::string(ORVASQL_PATH) + " -e '" + Select() + "' --newline lf -o " + out.string() +
        " --driver 'PostgreSQL Unicode' --server " + pg.Host + " --database " + pg.Database +
        " --user " + pg.User + " --options \"PORT=" + pg.Port + ";UseDeclareFetch=1;" + settings +
        "\" && echo done";
    ASSERT_EQ(RunCommand(batch), "done\n") << batch;
    EXPECT_EQ(ReadFile(out), psql);
    // COPY reads the file back as the instants that were stored.
    const std::string loaded = Table + "_loaded";
    ASSERT_TRUE(Conn->ExecSQL("DROP TABLE IF EXISTS " + loaded));
    ASSERT_TRUE(Conn->ExecSQL("CREATE TABLE " + loaded + " (id INTEGER, t TIMESTAMPTZ)"));
    EXPECT_EQ(
        RunCommand(Psql("-v ON_ERROR_STOP=1 -c \"\\copy " + loaded + " FROM '" + out.string() +
                        "' WITH (FORMAT csv, HEADER match)\" 2>&1 && echo ok")),
        "ok\n");
    auto same = Conn->OpenQuery("SELECT count(*) FROM " + loaded + " l JOIN " + Table +
                                " o ON o.id = l.id AND o.t = l.t");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->AsString(1), std::to_string(std::size(PgValues)));
    Conn->ExecSQL("DROP TABLE " + loaded);
  }
}

TEST_F(DbTimeZonePg, TheSessionZoneIsFollowedThroughSetResetAndSetConfig) {
  auto first = [&] {
    auto res = Conn->OpenQuery("SELECT t FROM " + Table + " WHERE id = 1");
    EXPECT_TRUE(res) << Conn->LastErrorMessage;
    if (!res)
      return std::string();
    res->FetchAll();
    return res->AsString(1);
  };
  const std::string initial = first();
  ASSERT_TRUE(Conn->ExecSQL("SET timezone = 'Asia/Kolkata'"));
  EXPECT_EQ(first(), "2024-06-01 15:30:00+05:30");
  ASSERT_TRUE(Conn->ExecSQL("SET TIME ZONE 'America/St_Johns'"));
  EXPECT_EQ(first(), "2024-06-01 07:30:00-02:30");
  ASSERT_TRUE(Conn->ExecSQL("RESET TimeZone"));
  EXPECT_EQ(first(), initial);
  // A query that sets it while it runs, and the next one.
  auto set = Conn->OpenQuery("SELECT set_config('TimeZone', 'Europe/Berlin', false)");
  ASSERT_TRUE(set);
  set.reset();
  EXPECT_EQ(first(), "2024-06-01 12:00:00+02");
  // The second of Berlin's repeated hours cannot be told from the first once the driver has
  // dropped its offset: it is written as the first.
  auto repeated = Conn->OpenQuery("SELECT TIMESTAMPTZ '2024-10-27 01:30:00+00'");
  ASSERT_TRUE(repeated);
  repeated->FetchAll();
  EXPECT_EQ(repeated->AsString(1), "2024-10-27 02:30:00+02");
}

} // namespace
