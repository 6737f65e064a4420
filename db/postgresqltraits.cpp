#include "db/postgresqltraits.h"

bool AddPostgreSQLTraits(const std::string &product, TDRIVERTRAITS &traits) {
  if (product.find("postgresql") == std::string::npos)
    return false;
  traits.Family = sfPostgreSQL;
  traits.RowLimit = rlLimit;
  traits.CatalogShape = csSchemas;
  // The server shut down (administrator, crash) or cannot take the session yet: the driver
  // reports these, not class 08, when the backend goes away during a statement.
  traits.LostConnectionStates = {"57P01", "57P02", "57P03"};
  // Rows through a cursor, a block at a time, rather than the whole result at execution.
  traits.StreamingOption = "UseDeclareFetch=1";
  // Whether its narrow character data is UTF-8 depends on the client encoding, which the probe
  // of narrow text tells; a timestamptz comes converted to the session's zone with its offset
  // dropped.
  traits.ZonelessTimestamps = true;
  // The search path as the server applies it, with the schemas it adds itself.
  traits.SearchPathQuery =
      "SELECT s FROM unnest(current_schemas(true)) WITH ORDINALITY AS p(s, n) ORDER BY n";
  // The address and port of the server itself (none over a local socket), and whether it is a
  // standby.
  traits.PlaceQuery = "SELECT concat_ws(' ', coalesce(host(inet_server_addr()), '-'), "
                      "coalesce(inet_server_port(), 0), CASE WHEN pg_is_in_recovery() THEN "
                      "'standby' ELSE 'primary' END)";
  return true;
}

// PostgreSQL's reserved key words, those that may name only a function or a type, and those that
// may name no function or type (a column may be named so, but an expression may not always take
// it bare).
const char *const PostgreSQLReservedWords =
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
