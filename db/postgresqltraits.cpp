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
  // The search path as the server applies it, with the schemas it adds itself.
  traits.SearchPathQuery =
      "SELECT s FROM unnest(current_schemas(true)) WITH ORDINALITY AS p(s, n) ORDER BY n";
  return true;
}
