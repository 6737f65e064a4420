#include "db/sqlitetraits.h"

bool AddSQLiteTraits(const std::string &product, TDRIVERTRAITS &traits) {
  if (product.find("sqlite") == std::string::npos)
    return false;
  traits.Family = sfSQLite;
  traits.RowLimit = rlLimit;
  // One database per connection; attached ones are not listed.
  traits.CatalogShape = csFlat;
  // Without it the driver steps through the whole result at execution and keeps a copy.
  traits.StreamingOption = "StepAPI=1";
  // A column declares a type only where a table's definition names one: an expression's values
  // each keep their own.
  traits.TypesPerValue = true;
  return true;
}
