/*
 * Decides whether a name can stand bare in a statement, and writes it in quotes when it can't.
 * Word lists held as blank-separated text are split into one hash set per database family, built
 * on the first lookup and shared by later calls. The quoting test combines the shape of the name,
 * the family's set and the driver's own keywords, which must first have been normalized into a
 * lower-case, sorted vector. Writing the quotes is a separate step that makes no decision of its
 * own, so a caller asks first and then quotes.
 */
#include "db/sqlnames.h"
#include "core/stringlist.h"

#include <algorithm>
#include <sstream>
#include <unordered_set>

#include "db/mariadbtraits.h"
#include "db/postgresqltraits.h"
#include "db/sqlitetraits.h"

namespace {

// The reserved words of SQL:2016 (a few of them, END-EXEC among them, need quotes anyway).
const char *const StandardWords =
    "abs acos all allocate alter and any are array array_agg array_max_cardinality as asensitive "
    "asin asymmetric at atan atomic authorization avg begin begin_frame begin_partition between "
    "bigint binary blob boolean both by call called cardinality cascaded case cast ceil ceiling "
    "char char_length character character_length check classifier clob close coalesce collate "
    "collect column commit condition connect constraint contains convert copy corr corresponding "
    "cos cosh count covar_pop covar_samp create cross cube cume_dist current current_catalog "
    "current_date current_default_transform_group current_path current_role current_row "
    "current_schema current_time current_timestamp current_transform_group_for_type current_user "
    "cursor cycle date day deallocate dec decfloat decimal declare default define delete "
    "dense_rank deref describe deterministic disconnect distinct double drop dynamic each element "
    "else empty end end_frame end_partition equals escape every except exec execute exists exp "
    "external extract false fetch filter first_value float floor for foreign frame_row free from "
    "full function fusion get global grant group grouping groups having hold hour identity in "
    "indicator initial inner inout insensitive insert int integer intersect intersection interval "
    "into is join json_array json_arrayagg json_exists json_object json_objectagg json_query "
    "json_table json_table_primitive json_value lag language large last_value lateral lead "
    "leading left like like_regex listagg ln local localtime localtimestamp log log10 lower match "
    "match_number match_recognize matches max member merge method min minute mod modifies module "
    "month multiset national natural nchar nclob new no none normalize not nth_value ntile null "
    "nullif numeric occurrences_regex octet_length of offset old omit on one only open or order "
    "out outer over overlaps overlay parameter partition pattern per percent percent_rank "
    "percentile_cont percentile_disc period portion position position_regex power precedes "
    "precision prepare primary procedure ptf range rank reads real recursive ref references "
    "referencing regr_avgx regr_avgy regr_count regr_intercept regr_r2 regr_slope regr_sxx "
    "regr_sxy regr_syy release result return returns revoke right rollback rollup row row_number "
    "rows running savepoint scope scroll search second seek select sensitive session_user set "
    "show similar sin sinh skip smallint some specific specifictype sql sqlexception sqlstate "
    "sqlwarning sqrt start static stddev_pop stddev_samp submultiset subset substring "
    "substring_regex succeeds sum symmetric system system_time system_user table tablesample tan "
    "tanh then time timestamp timezone_hour timezone_minute to trailing translate translate_regex "
    "translation treat trigger trim trim_array true truncate uescape union unique unknown unnest "
    "update upper user using value values value_of var_pop var_samp varbinary varchar varying "
    "versioning when whenever where width_bucket window with within without year";

// ODBC's reserved keywords, which an application should not use as names.
const char *const OdbcWords =
    "absolute action ada add all allocate alter and any are as asc assertion at authorization avg "
    "begin between bit bit_length both by cascade cascaded case cast catalog char char_length "
    "character character_length check close coalesce collate collation column commit connect "
    "connection constraint constraints continue convert corresponding count create cross current "
    "current_date current_time current_timestamp current_user cursor date day deallocate dec "
    "decimal declare default deferrable deferred delete desc describe descriptor diagnostics "
    "disconnect distinct domain double drop else end escape except exception exec execute exists "
    "external extract false fetch first float for foreign fortran found from full get global go "
    "goto grant group having hour identity immediate in include index indicator initially inner "
    "input insensitive insert int integer intersect interval into is isolation join key language "
    "last leading left level like local lower match max min minute module month names national "
    "natural nchar next no none not null nullif numeric octet_length of on only open option or "
    "order outer output overlaps pad partial pascal position precision prepare preserve primary "
    "prior privileges procedure public read real references relative restrict revoke right "
    "rollback rows schema scroll second section select session session_user set size smallint "
    "some space sql sqlca sqlcode sqlerror sqlstate sqlwarning substring sum system_user table "
    "temporary then time timestamp timezone_hour timezone_minute to trailing transaction "
    "translate translation trim true union unique unknown update upper usage user using value "
    "values varchar varying view when whenever where with work write year zone";

using TWordSet = std::unordered_set<std::string>;

// Splits at whitespace, so each string literal of a list but its last must end in a blank: without
// it, the last word of one line and the first of the next would merge into one. The words are
// stored as written and so must be lower case, since lookups lower only the word they are asked
// about.
void AddWords(TWordSet &set, const char *words) {
  std::istringstream in(words);
  for (std::string word; in >> word;)
    set.insert(word);
}

// The words of a family, made once: the standard's and ODBC's, then the server's own.
TWordSet MakeWords(TSQLFAMILY family) {
  TWordSet set;
  AddWords(set, StandardWords);
  AddWords(set, OdbcWords);
  // A known family adds just its own list, while sfOther matches on every pass and gets all three.
  // Words that several lists share are stored once, as the set ignores repeats.
  for (const auto &[f, words] :
       {std::pair{sfSQLite, SQLiteReservedWords}, std::pair{sfPostgreSQL, PostgreSQLReservedWords},
        std::pair{sfMySQL, MariaDBReservedWords}})
    if (family == f || family == sfOther)
      AddWords(set, words);
  return set;
}

const TWordSet &WordsOf(TSQLFAMILY family) {
  // The position in this array is the enumerator's value, so the order here must follow
  // TSQLFAMILY: a family added or moved there needs the same change here, or lookups would read
  // another family's words or run past the end. All four sets are built together on the first
  // call, which the language makes safe when several threads arrive at once.
  static const TWordSet words[] = {MakeWords(sfOther), MakeWords(sfSQLite), MakeWords(sfPostgreSQL),
                                   MakeWords(sfMySQL)};
  return words[family];
}

// Plain character ranges keep the answer independent of the locale. The bytes of a non-ASCII
// character fall outside them, so such a name counts as no identifier. A leading "_" passes; an
// empty name or a leading digit, as in "2nd", does not.
bool IsLowerIdentifier(const std::string &name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
    return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

} // namespace

std::vector<std::string> KeywordList(const std::string &text) {
  std::vector<std::string> words;
  std::istringstream in(AsciiLower(text));
  for (std::string word; std::getline(in, word, ',');) {
    // For a piece of nothing but blanks the search gives npos and the whole piece is erased. The
    // next line then gets npos + 1, which wraps to 0, and harmlessly erases from the start of an
    // empty string. " Limit , ,ILIKE,limit" thus ends as "ilike", "limit".
    word.erase(0, word.find_first_not_of(" \t"));
    word.erase(word.find_last_not_of(" \t") + 1);
    if (!word.empty())
      words.push_back(word);
  }
  // Sorting has to come first: unique drops only neighbouring repeats, and the binary search in
  // NeedsQuoting relies on the order.
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

bool IsReservedWord(const std::string &word, TSQLFAMILY family) {
  return WordsOf(family).count(AsciiLower(word)) > 0;
}

bool NeedsQuoting(const std::string &name, TSQLFAMILY family,
                  const std::vector<std::string> &driverKeywords) {
  // The shape test goes first, so the exact comparison with the driver's lower-case words sees
  // only lower-case names. "Total" is quoted for its capital and "order" as a reserved word;
  // "total_1" stays bare unless the driver lists it.
  return !IsLowerIdentifier(name) || IsReservedWord(name, family) ||
         std::binary_search(driverKeywords.begin(), driverKeywords.end(), name);
}

std::string QuoteName(const std::string &name, const std::string &quote) {
  std::string quoted = quote;
  for (size_t i = 0; i < name.size(); ++i) {
    // Near the end of the name compare takes just the characters left, so it never reads past
    // them. With a double quote as the quote, a"b becomes "a""b". An empty quote matches
    // everywhere but adds nothing, and the name comes back unchanged.
    if (name.compare(i, quote.size(), quote) == 0)
      quoted += quote;
    quoted += name[i];
  }
  return quoted + quote;
}
