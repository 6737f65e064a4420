#include "widgets/sqlhighlight.h"

#include <algorithm>
#include <string_view>

namespace {

// The reserved words of the SQL standard and the keywords of PostgreSQL and SQLite that users
// write most, separated by blanks; split and sorted once on first use.
constexpr std::string_view KeywordText =
    "ABORT ABS ACTION ADD AFTER ALL ALLOCATE ALTER ALWAYS ANALYZE AND ANY ARE ARRAY AS ASC "
    "ASENSITIVE ASYMMETRIC AT ATOMIC ATTACH AUTHORIZATION AUTOINCREMENT AVG BEFORE BEGIN "
    "BETWEEN BIGINT BIGSERIAL BINARY BLOB BOOLEAN BOTH BY CALL CALLED CARDINALITY CASCADE "
    "CASCADED CASE CAST CEIL CEILING CHAR CHARACTER CHECK CLOB CLOSE COALESCE COLLATE COLLECT "
    "COLUMN COMMIT CONDITION CONFLICT CONNECT CONSTRAINT CONTINUE CONVERT CORRESPONDING COUNT "
    "CREATE CROSS CUBE CURRENT CURRENT_DATE CURRENT_ROLE CURRENT_TIME CURRENT_TIMESTAMP "
    "CURRENT_USER CURSOR CYCLE DATABASE DATE DAY DEALLOCATE DEC DECIMAL DECLARE DEFAULT "
    "DEFERRABLE DEFERRED DELETE DEREF DESC DESCRIBE DETACH DETERMINISTIC DISCONNECT DISTINCT "
    "DO DOUBLE DROP DYNAMIC EACH ELEMENT ELSE END ESCAPE EVERY EXCEPT EXCLUSIVE EXEC EXECUTE "
    "EXISTS EXPLAIN EXTERNAL EXTRACT FALSE FETCH FILTER FIRST FLOAT FLOOR FOLLOWING FOR "
    "FOREIGN FREE FROM FULL FUNCTION FUSION GET GLOB GLOBAL GRANT GROUP GROUPING GROUPS HAVING "
    "HOLD HOUR IDENTITY IF ILIKE IMMEDIATE IN INDEX INDICATOR INITIALLY INNER INOUT "
    "INSENSITIVE INSERT INSTEAD INT INTEGER INTERSECT INTERSECTION INTERVAL INTO IS ISNULL "
    "JOIN KEY LAG LANGUAGE LARGE LAST LATERAL LEAD LEADING LEFT LIKE LIMIT LN LOCAL LOCALTIME "
    "LOCALTIMESTAMP LOWER MATCH MATERIALIZED MAX MEMBER MERGE METHOD MIN MINUTE MOD MODIFIES "
    "MODULE MONTH MULTISET NATIONAL NATURAL NCHAR NCLOB NEW NO NONE NORMALIZE NOT NOTHING "
    "NOTNULL NULL NULLIF NULLS NUMERIC OF OFFSET OLD ON ONLY OPEN OR ORDER OUT OUTER OVER "
    "OVERLAPS OVERLAY PARAMETER PARTITION PERCENT PLAN POSITION POWER PRAGMA PRECEDING "
    "PRECISION PREPARE PRIMARY PROCEDURE RAISE RANGE RANK READS REAL RECURSIVE REF REFERENCES "
    "REFERENCING REGEXP REINDEX RELEASE RENAME REPLACE RESTRICT RESULT RETURN RETURNING "
    "RETURNS REVOKE RIGHT ROLLBACK ROLLUP ROW ROWID ROWS SAVEPOINT SCHEMA SCOPE SCROLL SEARCH "
    "SECOND SELECT SENSITIVE SERIAL SESSION_USER SET SIMILAR SMALLINT SOME SPECIFIC SQL "
    "SQLEXCEPTION SQLSTATE SQLWARNING SQRT START STATIC STDDEV_POP STDDEV_SAMP SUBMULTISET "
    "SUBSTRING SUM SYMMETRIC SYSTEM SYSTEM_USER TABLE TABLESAMPLE TEMP TEMPORARY TEXT THEN "
    "TIES TIME TIMESTAMP TIMEZONE_HOUR TIMEZONE_MINUTE TO TRAILING TRANSACTION TRANSLATE "
    "TRANSLATION TREAT TRIGGER TRIM TRUE TRUNCATE UESCAPE UNBOUNDED UNION UNIQUE UNKNOWN "
    "UNNEST UPDATE UPPER USER USING VACUUM VALUE VALUES VARCHAR VARYING VIEW VIRTUAL WHEN "
    "WHENEVER WHERE WINDOW WITH WITHIN WITHOUT YEAR";

// The kinds of what can be open at a line break; a dollar quote keeps its tag's index above.
enum : TSqlLineState {
  OpenNone = 0,
  OpenComment = 1,
  OpenString = 2,
  OpenIdentifier = 3,
  OpenDollar = 4
};
constexpr int KindBits = 3;

uint16_t CharOf(const Text16 &s, int i) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[2 * i]) |
                               static_cast<unsigned char>(s[2 * i + 1]) << 8);
}

bool IsDigit(uint16_t c) { return c >= '0' && c <= '9'; }
bool IsLetter(uint16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Letters of other scripts may be part of a name, so a digit after one starts no number.
bool IsNameStart(uint16_t c) { return IsLetter(c) || c == '_' || c >= 0x80; }
bool IsNamePart(uint16_t c) { return IsNameStart(c) || IsDigit(c) || c == '$'; }

// Walks one line, cutting it into spans.
class TLineLexer {
public:
  TLineLexer(const Text16 &line, std::vector<TSqlSpan> *spans)
      : FLine(line), FLength(Length16(line)), FSpans(spans) {}

  int Length() const { return FLength; }
  uint16_t At(int i) const { return i < FLength ? CharOf(FLine, i) : 0; }

  void Emit(int from, int to, TSqlToken kind) {
    if (FSpans && to > from)
      FSpans->push_back({from, to - from, kind});
  }

  // The position of the first "*/" from i, or -1.
  int FindCommentEnd(int i) const {
    for (; i + 1 < FLength; ++i)
      if (At(i) == '*' && At(i + 1) == '/')
        return i;
    return -1;
  }

  // The position after the closing quote from i, where a doubled quote stands for itself; -1
  // when the line ends first.
  int FindQuoteEnd(int i, uint16_t quote) const {
    for (; i < FLength; ++i) {
      if (At(i) != quote)
        continue;
      if (At(i + 1) != quote)
        return i + 1;
      ++i;
    }
    return -1;
  }

  // The position after "$tag$" from i, or -1.
  int FindDollarEnd(int i, const Text16 &tag) const {
    const int n = Length16(tag);
    for (; i + n + 1 < FLength; ++i) {
      if (At(i) != '$' || At(i + n + 1) != '$')
        continue;
      bool same = true;
      for (int k = 0; k < n && same; ++k)
        same = At(i + 1 + k) == CharOf(tag, k);
      if (same)
        return i + n + 2;
    }
    return -1;
  }

  // A dollar quote's opening "$tag$" at i: the position after it, or -1 (a parameter such as $1,
  // or a lone dollar).
  int DollarOpening(int i) const {
    int j = i + 1;
    if (IsDigit(At(j)))
      return -1;
    while (j < FLength && (IsNameStart(At(j)) || IsDigit(At(j))))
      ++j;
    return At(j) == '$' ? j + 1 : -1;
  }

  int NumberEnd(int i) const {
    while (IsDigit(At(i)))
      ++i;
    if (At(i) == '.')
      for (++i; IsDigit(At(i));)
        ++i;
    if ((At(i) == 'e' || At(i) == 'E') &&
        (IsDigit(At(i + 1)) || ((At(i + 1) == '+' || At(i + 1) == '-') && IsDigit(At(i + 2))))) {
      i += 2;
      while (IsDigit(At(i)))
        ++i;
    }
    return i;
  }

  int NameEnd(int i) const {
    while (i < FLength && IsNamePart(At(i)))
      ++i;
    return i;
  }

  Text16 Part(int from, int to) const { return FLine.substr(2 * from, 2 * (to - from)); }
  bool KeywordAt(int from, int to) const;

private:
  const Text16 &FLine;
  int FLength;
  std::vector<TSqlSpan> *FSpans;
};

// Whether characters from..to - 1 of the text spell a keyword; read in place, since every name
// of every visible line is looked up at each repaint.
bool IsKeywordAt(const Text16 &text, int from, int to) {
  static const std::vector<std::string_view> sorted = [] {
    std::vector<std::string_view> list;
    for (size_t i = 0; i < KeywordText.size();) {
      const size_t end = std::min(KeywordText.find(' ', i), KeywordText.size());
      list.push_back(KeywordText.substr(i, end - i));
      i = end + 1;
    }
    std::sort(list.begin(), list.end());
    return list;
  }();
  const int n = to - from;
  char upper[32];
  if (n <= 0 || n > static_cast<int>(sizeof upper))
    return false;
  for (int i = 0; i < n; ++i) {
    const uint16_t c = CharOf(text, from + i);
    if (!IsLetter(c) && c != '_')
      return false;
    upper[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return std::binary_search(sorted.begin(), sorted.end(), std::string_view(upper, n));
}

bool TLineLexer::KeywordAt(int from, int to) const { return IsKeywordAt(FLine, from, to); }

} // namespace

bool IsSqlKeyword(const Text16 &word) { return IsKeywordAt(word, 0, Length16(word)); }

TSqlLineState TSQLHIGHLIGHTER::DollarState(const Text16 &tag) {
  auto found = std::find(FTags.begin(), FTags.end(), tag);
  if (found == FTags.end())
    found = FTags.insert(FTags.end(), tag);
  return OpenDollar | static_cast<TSqlLineState>(found - FTags.begin()) << KindBits;
}

TSqlLineState TSQLHIGHLIGHTER::StyleLine(const Text16 &line, TSqlLineState start,
                                         std::vector<TSqlSpan> *spans) {
  TLineLexer lx(line, spans);
  const int n = lx.Length();
  int i = 0;
  // What was left open by the lines above closes first.
  const TSqlLineState kind = start & ((1u << KindBits) - 1);
  if (kind != OpenNone) {
    int end = -1;
    TSqlToken token = TSqlToken::String;
    if (kind == OpenComment) {
      end = lx.FindCommentEnd(0);
      end = end < 0 ? -1 : end + 2;
      token = TSqlToken::Comment;
    } else if (kind == OpenString) {
      end = lx.FindQuoteEnd(0, '\'');
    } else if (kind == OpenIdentifier) {
      end = lx.FindQuoteEnd(0, '"');
      token = TSqlToken::QuotedIdentifier;
    } else if ((start >> KindBits) < FTags.size()) {
      end = lx.FindDollarEnd(0, FTags[start >> KindBits]);
    }
    lx.Emit(0, end < 0 ? n : end, token);
    if (end < 0)
      return start;
    i = end;
  }
  while (i < n) {
    const uint16_t c = lx.At(i);
    int end = i + 1;
    if (c == '-' && lx.At(i + 1) == '-') {
      lx.Emit(i, n, TSqlToken::Comment);
      return SQL_STATE_NORMAL;
    } else if (c == '/' && lx.At(i + 1) == '*') {
      end = lx.FindCommentEnd(i + 2);
      lx.Emit(i, end < 0 ? n : end + 2, TSqlToken::Comment);
      if (end < 0)
        return OpenComment;
      end += 2;
    } else if (c == '\'' || c == '"') {
      const bool literal = c == '\'';
      end = lx.FindQuoteEnd(i + 1, c);
      lx.Emit(i, end < 0 ? n : end, literal ? TSqlToken::String : TSqlToken::QuotedIdentifier);
      if (end < 0)
        return literal ? OpenString : OpenIdentifier;
    } else if (c == '`') {
      // A MySQL-style quoted name never spans lines.
      end = lx.FindQuoteEnd(i + 1, c);
      end = end < 0 ? n : end;
      lx.Emit(i, end, TSqlToken::QuotedIdentifier);
    } else if (c == '$' && lx.DollarOpening(i) > 0) {
      const int body = lx.DollarOpening(i);
      const Text16 tag = lx.Part(i + 1, body - 1);
      end = lx.FindDollarEnd(body, tag);
      lx.Emit(i, end < 0 ? n : end, TSqlToken::String);
      if (end < 0)
        return DollarState(tag);
    } else if (IsDigit(c) || (c == '.' && IsDigit(lx.At(i + 1)))) {
      end = lx.NumberEnd(i);
      lx.Emit(i, end, TSqlToken::Number);
    } else if (IsNameStart(c)) {
      end = lx.NameEnd(i);
      if (lx.KeywordAt(i, end))
        lx.Emit(i, end, TSqlToken::Keyword);
    }
    i = end;
  }
  return SQL_STATE_NORMAL;
}

void TSQLHIGHLIGHTER::Reset(int lineCount) {
  FStart.assign(static_cast<size_t>(std::max(lineCount, 1)), SQL_STATE_NORMAL);
  FKnown = 1;
  FBrokenTo = lineCount;
  FTags.clear();
}

void TSQLHIGHLIGHTER::LineChanged(int n) {
  FKnown = std::min(FKnown, n);
  FBrokenTo = std::max(FBrokenTo, n);
}

// The states are stored by the line they start; the first line always starts in the normal state.
void TSQLHIGHLIGHTER::LinesInserted(int n, int count) {
  if (count <= 0)
    return;
  // The stored start of the old line n moves with it; the new lines' starts are worked out later,
  // as is the state of the line above them that now leads into the first of them.
  FStart.insert(FStart.begin() + std::min<size_t>(n - 1, FStart.size()), count, SQL_STATE_NORMAL);
  FStart[0] = SQL_STATE_NORMAL;
  if (FBrokenTo >= n)
    FBrokenTo += count;
  FKnown = std::min(FKnown, std::max(1, n - 1));
  FBrokenTo = std::max(FBrokenTo, n + count - 1);
}

void TSQLHIGHLIGHTER::LinesDeleted(int n, int count) {
  if (count <= 0)
    return;
  const size_t from = std::min<size_t>(n - 1, FStart.size());
  FStart.erase(FStart.begin() + from, FStart.begin() + std::min(from + count, FStart.size()));
  if (FStart.empty())
    FStart.push_back(SQL_STATE_NORMAL);
  FStart[0] = SQL_STATE_NORMAL;
  if (FBrokenTo >= n + count)
    FBrokenTo -= count;
  else if (FBrokenTo >= n)
    FBrokenTo = n - 1;
  // The line above the deleted ones now leads into what followed them.
  FKnown = std::min(FKnown, std::max(1, n - 1));
  FBrokenTo = std::max(FBrokenTo, std::max(1, n - 1));
}

TSqlLineState TSQLHIGHLIGHTER::StateAt(int n, const TLineSource &line) {
  const int count = static_cast<int>(FStart.size());
  n = std::clamp(n, 1, count);
  while (FKnown < n) {
    const int k = FKnown; // the line whose end is worked out, from 1
    const TSqlLineState end = StyleLine(line(k), FStart[k - 1], nullptr);
    if (k >= FBrokenTo && end == FStart[k]) {
      // Below the last break the stored states follow from this one again.
      FKnown = count;
      FBrokenTo = 0;
      break;
    }
    FStart[k] = end;
    FKnown = k + 1;
  }
  // The state stored for the line after the known ones may not follow from it any more; once
  // every state is known, nothing is broken.
  FBrokenTo = FKnown < count ? std::max(FBrokenTo, FKnown) : 0;
  return FStart[n - 1];
}
