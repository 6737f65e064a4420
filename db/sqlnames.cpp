#include "db/sqlnames.h"

#include <algorithm>
#include <sstream>
#include <unordered_set>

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

// SQLite's keywords.
const char *const SQLiteWords =
    "abort action add after all alter always analyze and as asc attach autoincrement before begin "
    "between by cascade case cast check collate column commit conflict constraint create cross "
    "current current_date current_time current_timestamp database default deferrable deferred "
    "delete desc detach distinct do drop each else end escape except exclude exclusive exists "
    "explain fail filter first following for foreign from full generated glob group groups having "
    "if ignore immediate in index indexed initially inner insert instead intersect into is isnull "
    "join key last left like limit match materialized natural no not nothing notnull null nulls "
    "of offset on or order others outer over partition plan pragma preceding primary query raise "
    "range recursive references regexp reindex release rename replace restrict returning right "
    "rollback row rows savepoint select set table temp temporary then ties to transaction trigger "
    "unbounded union unique update using vacuum values view virtual when where window with "
    "without";

// PostgreSQL's reserved key words, those that may name only a function or a type, and those that
// may name no function or type (a column may be named so, but an expression may not always take
// it bare).
const char *const PostgreSQLWords =
    "all analyse analyze and any array as asc asymmetric both case cast check collate column "
    "constraint create current_catalog current_date current_role current_time current_timestamp "
    "current_user default deferrable desc distinct do else end except false fetch for foreign "
    "from grant group having in initially intersect into lateral leading limit localtime "
    "localtimestamp not null offset on only or order placing primary references returning select "
    "session_user some symmetric system_user table then to trailing true union unique user using "
    "variadic when where window with "
    "authorization binary collation concurrently cross current_schema freeze full ilike inner is "
    "isnull join left like natural notnull outer overlaps right similar tablesample verbose "
    "between bigint bit boolean char character coalesce dec decimal exists extract float greatest "
    "grouping inout int integer interval json_array json_arrayagg json_object json_objectagg "
    "least national nchar none normalize nullif numeric out overlay position precision real row "
    "setof smallint substring time timestamp treat trim values varchar xmlattributes xmlconcat "
    "xmlelement xmlexists xmlforest xmlnamespaces xmlparse xmlpi xmlroot xmlserialize xmltable";

// MariaDB's reserved words (MySQL's are nearly the same).
const char *const MySQLWords =
    "accessible add all alter analyze and as asc asensitive before between bigint binary blob "
    "both by call cascade case change char character check collate column condition constraint "
    "continue convert create cross current_date current_role current_time current_timestamp "
    "current_user cursor database databases day_hour day_microsecond day_minute day_second dec "
    "decimal declare default delayed delete delete_domain_id desc describe deterministic distinct "
    "distinctrow div do_domain_ids double drop dual each else elseif enclosed escaped except "
    "exists exit explain false fetch float float4 float8 for force foreign from fulltext general "
    "grant group having high_priority hour_microsecond hour_minute hour_second if ignore "
    "ignore_domain_ids ignore_server_ids in index infile inner inout insensitive insert int int1 "
    "int2 int3 int4 int8 integer intersect interval into is iterate join key keys kill leading "
    "leave left like limit linear lines load localtime localtimestamp lock long longblob longtext "
    "loop low_priority master_heartbeat_period master_ssl_verify_server_cert match maxvalue "
    "mediumblob mediumint mediumtext middleint minute_microsecond minute_second mod modifies "
    "natural not no_write_to_binlog null numeric offset on optimize option optionally or order "
    "out outer outfile over page_checksum parse_vcol_expr partition position precision primary "
    "procedure purge range read read_write reads real recursive ref_system_id references regexp "
    "release rename repeat replace require resignal restrict return returning revoke right rlike "
    "row_number rows schema schemas second_microsecond select sensitive separator set show signal "
    "slow smallint spatial specific sql sql_big_result sql_calc_found_rows sql_small_result "
    "sqlexception sqlstate sqlwarning ssl starting stats_auto_recalc stats_persistent "
    "stats_sample_pages straight_join table terminated then tinyblob tinyint tinytext to trailing "
    "trigger true undo union unique unlock unsigned update usage use using utc_date utc_time "
    "utc_timestamp values varbinary varchar varcharacter varying when where while window with "
    "write xor year_month zerofill";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

using TWordSet = std::unordered_set<std::string>;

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
  for (const auto &[f, words] :
       {std::pair{sfSQLite, SQLiteWords}, std::pair{sfPostgreSQL, PostgreSQLWords},
        std::pair{sfMySQL, MySQLWords}})
    if (family == f || family == sfOther)
      AddWords(set, words);
  return set;
}

const TWordSet &WordsOf(TSQLFAMILY family) {
  static const TWordSet words[] = {MakeWords(sfOther), MakeWords(sfSQLite), MakeWords(sfPostgreSQL),
                                   MakeWords(sfMySQL)};
  return words[family];
}

bool IsLowerIdentifier(const std::string &name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
    return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

} // namespace

TSQLFAMILY FamilyOfProduct(const std::string &product) {
  const std::string lower = Lower(product);
  if (lower.find("sqlite") != std::string::npos)
    return sfSQLite;
  if (lower.find("postgresql") != std::string::npos)
    return sfPostgreSQL;
  if (lower.find("mysql") != std::string::npos || lower.find("mariadb") != std::string::npos)
    return sfMySQL;
  return sfOther;
}

std::vector<std::string> KeywordList(const std::string &text) {
  std::vector<std::string> words;
  std::istringstream in(Lower(text));
  for (std::string word; std::getline(in, word, ',');) {
    word.erase(0, word.find_first_not_of(" \t"));
    word.erase(word.find_last_not_of(" \t") + 1);
    if (!word.empty())
      words.push_back(word);
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

bool IsReservedWord(const std::string &word, TSQLFAMILY family) {
  return WordsOf(family).count(Lower(word)) > 0;
}

bool NeedsQuoting(const std::string &name, TSQLFAMILY family,
                  const std::vector<std::string> &driverKeywords) {
  return !IsLowerIdentifier(name) || IsReservedWord(name, family) ||
         std::binary_search(driverKeywords.begin(), driverKeywords.end(), name);
}

std::string QuoteName(const std::string &name, const std::string &quote) {
  std::string quoted = quote;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name.compare(i, quote.size(), quote) == 0)
      quoted += quote;
    quoted += name[i];
  }
  return quoted + quote;
}
