#include "db/mariadbtraits.h"

bool AddMariaDBTraits(const std::string &product, TDRIVERTRAITS &traits) {
  if (product.find("mariadb") == std::string::npos && product.find("mysql") == std::string::npos)
    return false;
  traits.Family = sfMySQL;
  traits.RowLimit = rlLimit;
  // A server's databases are its catalogs; it has no schemas.
  traits.CatalogShape = csDatabases;
  // "Don't cache results of forward-only cursors"; the driver of Debian 12 (3.1.15) reads the
  // whole result at execution all the same.
  traits.StreamingOption = "OPTION=1048576";
  // Given a text of several statements to execute directly, the driver keeps the connection
  // locked for the calling thread, and the next statement from any other thread waits for ever;
  // prepared statements never leave it so.
  traits.PrepareStatements = true;
  // Its SQLCancel, made while the cancelled call ends on its own thread, touches the statement
  // and its locks at the same time (seen as corrupted mutexes); the server stops a session's
  // statement when another session asks.
  traits.KillStatement = "KILL QUERY";
  traits.SessionIdQuery = "SELECT CONNECTION_ID()";
  // The driver of Debian 12 (3.1.15) takes SQL_ATTR_QUERY_TIMEOUT and never applies it; the
  // server stops a statement past the session's max_statement_time itself.
  traits.TimeoutStatement = "SET SESSION max_statement_time = ";
  // Every node of a cluster on one machine has the same host name, so the host is the one
  // connected to. A server that is no Galera node (wsrep_on off) reports wsrep_ready OFF too:
  // its Galera status is left out (NULL).
  traits.PlaceQuery =
      "SELECT CONCAT_WS(' ', '-', @@port, IF(@@read_only, 'standby', 'primary'), IF(@@wsrep_on, "
      "(SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = "
      "'WSREP_READY'), NULL), IF(@@wsrep_on, (SELECT REPLACE(VARIABLE_VALUE, ' ', '_') FROM "
      "information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'WSREP_LOCAL_STATE_COMMENT'), "
      "NULL))";
  return true;
}

// MariaDB's reserved words (MySQL's are nearly the same).
const char *const MariaDBReservedWords =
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
