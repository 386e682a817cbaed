#include "commands/get_prices.hpp"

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
  context.report.prices_listed(listed);
  return CommandResult{};
}
