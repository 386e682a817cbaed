/*
 * Looks the entry name up exactly as given and collects the prices that start there. When that
 * yields nothing, it tries the name's normal form, but only counts those prices, so that the
 * report can point to the form to use.
 */
#include "commands/get_prices.hpp"

#include <string>
#include <utility>

CommandResult run_get_prices(const CommandContext& context) {
  const PriceTable& table = context.prices.table;
  PricesFromStation listed{.entry = context.run.entry_name.value()};
  if (const auto entry = table.find_name(listed.entry)) {
    table.for_each_from(
        *entry, [&](NameId, NameId exit, VehicleType vehicle, const StoredPrice& price) {
          listed.prices.push_back(
              ListedPrice{.exit = table.name(exit), .vehicle = vehicle, .price = price.price});
        });
  }
  // A name asked for as it is spelt elsewhere (`lyon`, `ST ETIENNE`) lists nothing: the form to
  // ask for is named.
  if (listed.prices.empty()) {
    std::string normal_form = context.prices.normalizer.normalize(listed.entry);
    // A name already in its normal form was looked up above, so a second search would find nothing
    // new.
    if (const auto entry = table.find_name(normal_form); entry && normal_form != listed.entry) {
      table.for_each_from(*entry, [&](NameId, NameId, VehicleType, const StoredPrice&) {
        ++listed.normal_form_prices;
      });
      if (listed.normal_form_prices > 0) {
        listed.normal_form = std::move(normal_form);
      }
    }
  }
  context.report.prices_listed(listed);
  return CommandResult{};
}
