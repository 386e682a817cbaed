#include "report/text_report.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace {

// What a text report with `price_lines` writes for the findings that `hand_over` gives it.
std::string rendered(PriceLines price_lines, const std::function<void(Report&)>& hand_over) {
  std::FILE* file = std::tmpfile();
  {
    TextReport report(price_lines, file);
    hand_over(report);
  }
  std::rewind(file);
  std::string text;
  char buffer[4096];
  while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, file)) {
    text.append(buffer, count);
  }
  std::fclose(file);
  return text;
}

// A rebuilt toll between stations A, B and A again, whose Car matrix has an obsolete and a
// missing price.
TollOutcome rebuilt_toll() {
  TollOutcome toll{.toll_id = "A7", .rules = 1, .rebuilt = true, .stations = {"A", "B", "A"}};
  VehicleOutcome& car = toll.vehicles[0];
  car.found = 3;
  car.obsolete = 1;
  car.missing = 1;
  car.problems = {{.entry = 0,
                   .exit = 1,
                   .status = PairStatus::Obsolete,
                   .price = 408,
                   .year = 2024,
                   .source = "2024-1,2,3,4.tsv"},
                  {.entry = 1, .exit = 2, .status = PairStatus::Missing}};
  VehicleOutcome& motorcycle = toll.vehicles[1];
  motorcycle.found = 4;
  motorcycle.problems = {{.entry = 2, .exit = 1, .status = PairStatus::Missing}};
  motorcycle.missing = 1;
  return toll;
}

// Each unmatched station at its first appearance, and the alias lines of those clearly ahead
// that the alias list can hold.
constexpr std::string_view check_stations_text =
    "Checking stations of tolls.json\n"
    "Unmatched station VIENE in toll A7: did you mean VIENNE?\n"
    "Unmatched station AIRE 1 in toll A7: no close name\n"
    "Unmatched station MACON in toll A7: did you mean MÂCON SUD or MÂCON NORD?\n"
    "Unmatched station A,B in toll A7: did you mean A B?\n"
    "Unmatched station ST X in toll A8: did you mean SAINT X, SAINTE X or X?\n"
    "Found 5 unmatched stations in 2 tolls\n"
    "Suggested alias lines:\n"
    "VIENE,VIENNE\n"
    "ST X,SAINT X\n";

TEST(TextReportTest, PrintsEachFindingsLinesAndLeavesOutOnlyPriceLinesWhenAsked) {
  struct Case {
    std::string_view finding;
    std::function<void(Report&)> hand_over;
    std::string_view shown;
    std::string_view omitted;  // with price lines omitted
  };
  const PriceLoaderAudit audit{
      .errors = {{.file = "2024.tsv", .line = "", .message = "Invalid line length"}},
      .cars = 4,
      .motorcycles = 2};
  const auto warning = [](WarningKind kind, std::string text) {
    return [kind, text](Report& r) { r.loader_warning({.kind = kind, .text = text}); };
  };
  const Case cases[] = {
      {"loaders",
       [](Report& r) {
         r.loader_started({.kind = PriceFileKind::Flat});
         r.price_file_announced({.file_name = "2024-1,2,3,4.tsv", .year = 2024});
         r.loader_started({.kind = PriceFileKind::Matrix, .vehicle = VehicleType::Motorcycle});
         r.price_file_announced(
             {.file_name = "2026.tsv", .kind = PriceFileKind::Matrix, .year = 2026});
         r.loader_started({.kind = PriceFileKind::Triangle, .vehicle = VehicleType::Car});
         r.price_file_announced(
             {.file_name = "+202 a.tsv", .kind = PriceFileKind::Triangle, .year = 202});
       },
       "Loading flat prices\nLoading 2024-1,2,3,4.tsv -> year 2024\n"
       "Loading matrix Motorcycle\nLoading matrix 2026.tsv -> year 2026\n"
       "Loading triangle matrix\nLoading triangle +202 a.tsv -> year 202\n",
       "Loading flat prices\nLoading 2024-1,2,3,4.tsv -> year 2024\n"
       "Loading matrix Motorcycle\nLoading matrix 2026.tsv -> year 2026\n"
       "Loading triangle matrix\nLoading triangle +202 a.tsv -> year 202\n"},
      {"invalid price", warning(WarningKind::InvalidPrice, "Invalid price for A -> B"),
       "Invalid price for A -> B\n", ""},
      {"other warnings",
       [&](Report& r) {
         warning(WarningKind::DirectoryNotFound, "Directory p/flat not found")(r);
         warning(WarningKind::InvalidAliasLine, "Invalid alias line x")(r);
         warning(WarningKind::InvalidLineLength, "Invalid line length for C")(r);
         warning(WarningKind::UnreadableFile, "Error reading file p/flat/2024-1,2,3,4.tsv")(r);
       },
       "Directory p/flat not found\nInvalid alias line x\nInvalid line length for C\n",
       "Directory p/flat not found\nInvalid alias line x\nInvalid line length for C\n"},
      {"check-prices",
       [&](Report& r) {
         r.run_started({.command = Command::CheckPrices});
         r.prices_loaded({.audit = audit, .kept = 5});
         r.run_finished({});
       },
       "Price loader audit : Loaded 4 cars and 2 motorcycles\nErrors:\n"
       "\t2024.tsv:: Invalid line length\n"
       "Price service loaded : PriceService : nb-prices=5\n",
       "Price loader audit : Loaded 4 cars and 2 motorcycles\nErrors:\n"
       "\t2024.tsv:: Invalid line length\n"
       "Price service loaded : PriceService : nb-prices=5\n"},
      {"build-matrix",
       [&](Report& r) {
         r.run_started({.command = Command::BuildMatrix});
         r.prices_loaded({.audit = PriceLoaderAudit{}, .kept = 0});
         r.toll_file_opened("in/tolls.json");
         r.toll_file_read("in/tolls.json", 2);
         r.toll_checked(rebuilt_toll());
         r.toll_checked({.toll_id = "B", .rules = 0});
         r.output_written("out/rebuilt.json");
         r.run_finished({});
       },
       "Price loader audit : Loaded 0 cars and 0 motorcycles\n"
       "Building matrix for in/tolls.json\n"
       "Loaded toll file in/tolls.json containing 2 toll\n"
       "Updating toll matrix for A7\n"
       "Price is obsolete (from 2024) for Car A->B, please update file 2024-1,2,3,4.tsv\n"
       "Unknown price for Car B->A\n"
       "Unknown price for Motorcycle A->B\n"
       "Car        : Found 3 prices, 1 obsolete, 1 not found\n"
       "Motocycles : Found 4 prices, 0 obsolete, 1 not found\n"
       "Updating toll matrix for B\n"
       "Skipping toll B because it has 0 rules\n"
       "Wrote out/rebuilt.json\n",
       "Price loader audit : Loaded 0 cars and 0 motorcycles\n"
       "Building matrix for in/tolls.json\n"
       "Loaded toll file in/tolls.json containing 2 toll\n"
       "Updating toll matrix for A7\n"
       "Car        : Found 3 prices, 1 obsolete, 1 not found\n"
       "Motocycles : Found 4 prices, 0 obsolete, 1 not found\n"
       "Updating toll matrix for B\n"
       "Skipping toll B because it has 0 rules\n"
       "Wrote out/rebuilt.json\n"},
      {"check-stations",
       [&](Report& r) {
         r.run_started({.command = Command::CheckStations});
         r.toll_file_opened("tolls.json");
         r.toll_file_read("tolls.json", 2);
         TollOutcome first{.toll_id = "A7"};
         first.unmatched = {{.normal_form = "VIENE",
                             .suggestions = {"VIENNE"},
                             .best_is_clear = true,
                             .first_appearance = true},
                            {.normal_form = "AIRE 1", .first_appearance = true},
                            {.normal_form = "MACON",
                             .suggestions = {"MÂCON SUD", "MÂCON NORD"},
                             .first_appearance = true},
                            {.normal_form = "A,B",
                             .suggestions = {"A B"},
                             .best_is_clear = true,
                             .first_appearance = true}};
         r.toll_checked(first);
         TollOutcome second{.toll_id = "A8"};
         second.unmatched = {
             {.normal_form = "VIENE", .suggestions = {"VIENNE"}, .best_is_clear = true},
             {.normal_form = "ST X",
              .suggestions = {"SAINT X", "SAINTE X", "X"},
              .best_is_clear = true,
              .first_appearance = true}};
         r.toll_checked(second);
         r.run_finished({.unmatched_stations = 5, .tolls_with_unmatched = 2});
       },
       check_stations_text, check_stations_text},
      // Names and lines of input are printed with their control characters as escapes; tabs
      // stay, and so does every byte of the text around them.
      {"control characters",
       [](Report& r) {
         r.run_started({.command = Command::BuildMatrix});
         r.loader_started({.kind = PriceFileKind::Flat});
         r.price_file_announced({.file_name = "2024\n-1,2,3,4.tsv", .year = 2024});
         r.loader_warning(
             {.kind = WarningKind::InvalidAliasLine, .text = "Invalid alias line A\tB\x1b"});
         r.prices_loaded({.audit = {.errors = {{.file = "x\r.tsv",
                                                .line = "A\tB\n",
                                                .message = "Invalid line A\tB\n for Car"}}},
                          .kept = 0});
         r.toll_file_opened("in\n.json");
         TollOutcome toll{
             .toll_id = "T\x1b", .rules = 1, .rebuilt = true, .stations = {"A\nB", "C\xC2\x9b"}};
         toll.vehicles[0].problems = {{.entry = 0, .exit = 1, .status = PairStatus::Missing},
                                      {.entry = 1,
                                       .exit = 0,
                                       .status = PairStatus::Obsolete,
                                       .year = 2024,
                                       .source = "2024\x07.tsv"}};
         r.toll_checked(toll);
         r.output_written("o\n.json");
       },
       "Loading flat prices\nLoading 2024\\n-1,2,3,4.tsv -> year 2024\n"
       "Invalid alias line A\tB\\x1b\n"
       "Price loader audit : Loaded 0 cars and 0 motorcycles\nErrors:\n"
       "\tx\\r.tsv:A\tB\\n: Invalid line A\tB\\n for Car\n"
       "Building matrix for in\\n.json\n"
       "Updating toll matrix for T\\x1b\n"
       "Unknown price for Car A\\nB->C\\u009b\n"
       "Price is obsolete (from 2024) for Car C\\u009b->A\\nB, please update file 2024\\x07.tsv\n"
       "Car        : Found 0 prices, 0 obsolete, 0 not found\n"
       "Motocycles : Found 0 prices, 0 obsolete, 0 not found\n"
       "Wrote o\\n.json\n",
       "Loading flat prices\nLoading 2024\\n-1,2,3,4.tsv -> year 2024\n"
       "Invalid alias line A\tB\\x1b\n"
       "Price loader audit : Loaded 0 cars and 0 motorcycles\nErrors:\n"
       "\tx\\r.tsv:A\tB\\n: Invalid line A\tB\\n for Car\n"
       "Building matrix for in\\n.json\n"
       "Updating toll matrix for T\\x1b\n"
       "Car        : Found 0 prices, 0 obsolete, 0 not found\n"
       "Motocycles : Found 0 prices, 0 obsolete, 0 not found\n"
       "Wrote o\\n.json\n"},
      {"alias list", [](Report& r) { r.alias_list_unreadable("p/alias.csv"); },
       "Unable to proceed : cannot read alias file p/alias.csv\n",
       "Unable to proceed : cannot read alias file p/alias.csv\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rendered(PriceLines::Shown, c.hand_over), c.shown) << c.finding;
    EXPECT_EQ(rendered(PriceLines::Omitted, c.hand_over), c.omitted) << c.finding;
  }
}

}  // namespace
