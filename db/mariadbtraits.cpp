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
  return true;
}
