// Time zones as a PostgreSQL session names them: their offsets from UTC read from the system's
// zone database (the TZif files of /usr/share/zoneinfo) or from a POSIX TZ text
// ("<+05:30>-05:30", "EST5EDT"), so that a date-time the driver gives on the session's clock,
// without the offset the server wrote, gets its offset back. The process's own zone (TZ,
// localtime) is never touched: setting it is not thread-safe, and the session's zone is another.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TTIMEZONE {
public:
  // The zone of the name: its file in folder, else the name read as a POSIX TZ text; nullptr
  // when it is neither. A name that would leave the folder ("..", "/etc/x") is no zone.
  static std::shared_ptr<const TTIMEZONE> Load(const std::string &name,
                                               const std::string &folder = "/usr/share/zoneinfo");
  // The zone of the bytes of a TZif file (version 1 to 4); nullptr when they are none.
  static std::shared_ptr<const TTIMEZONE> FromTzif(const std::string &bytes);
  // The zone of a POSIX TZ text; nullptr when it is none.
  static std::shared_ptr<const TTIMEZONE> FromPosix(const std::string &text);

  // The offset east of UTC, in seconds, of the wall-clock time local (seconds from 1970-01-01
  // 00:00 of the zone's clock). A time the clock shows twice (the hour repeated at the end of
  // summer time) cannot be told apart: the first is taken. A time the clock skips takes the
  // offset after the gap.
  int32_t OffsetAtLocal(int64_t local) const;

private:
  // From this moment (seconds since 1970-01-01 00:00 UTC) on, the offset is Offset.
  struct TTransition {
    int64_t At;
    int32_t Offset;
  };
  // The rule of a POSIX TZ text: standard time, and summer time between two days of each year.
  struct TRule {
    int32_t StdOffset = 0, DstOffset = 0;
    bool HasDst = false;
    // A day of the year: Kind 'J' (1-365, February 29 never counted), 'D' (0-365) or 'M'
    // (month, week 1-5 where 5 is the last, weekday 0 = Sunday); and the local time of the
    // change, in seconds (may be negative or beyond a day).
    struct TDay {
      char Kind = 'M';
      int Month = 0, Week = 0, Weekday = 0, Number = 0;
      int32_t Time = 7200;
    } Start, End;
  };

  // Before the first transition: the offset of the file's first time type.
  int32_t FInitialOffset = 0;
  std::vector<TTransition> FTransitions;
  // After the last transition, when the zone has a rule (a TZif file's footer, a POSIX text).
  bool FHasRule = false;
  TRule FRule;

  static bool ParseRule(const std::string &text, TRule &rule);
  // The rule's changes in a year, in order.
  void RuleTransitions(int64_t year, std::vector<TTransition> &out) const;
};

// An offset from UTC as PostgreSQL writes one: "+02", "+05:30", "-03:30:52", "+00".
std::string FormatUtcOffset(int32_t seconds);
// The text of a date-time on the zone's clock as the PostgreSQL driver gives a timestamptz
// ("2024-06-01 12:00:00.123456", "0044-03-15 12:53:28 BC"), with its offset where PostgreSQL
// writes it: after the time, before an era ("2024-06-01 12:00:00.123456+02",
// "0044-03-15 12:53:28+00:53:28 BC"). Any other text comes back unchanged.
std::string WithUtcOffset(const std::string &text, const TTIMEZONE &zone);
// Whether a statement may change its session's time zone, so that it is read again after it:
// SET and RESET of it, DISCARD, the end of a transaction (which undoes a SET in it or ends a SET
// LOCAL), set_config, and procedures (CALL, DO). Judged by its words, strings and comments
// included; a function that sets the zone inside a query is not seen.
bool MayChangeTimeZone(const std::string &sql);
