/*
 * Checks the exact text that a TextReport writes for findings handed to it directly, without
 * running a command. The helper `rendered` gives each check a new report on a temporary file and
 * returns what was written there. The main test is a table whose cases are rendered twice, with
 * price lines shown and omitted, and compared with a full text each time. The remaining tests pin
 * the audit's layout and the sentences made by `loader_warning_text` and `price_error_message`.
 */
#include "report/text_report.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// What a text report with `price_lines` writes for the findings that `hand_over` gives it.
std::string rendered(PriceLines price_lines, const std::function<void(Report&)>& hand_over) {
  // The temporary file is opened in binary update mode, so line ends come back as they were
  // written, and it is removed when closed.
  std::FILE* file = std::tmpfile();
  {
    // The inner scope ends the report before the file is read back, so anything written as late as
    // its destructor is included. The file has to outlive the report, which writes to it.
    TextReport report(price_lines, file);
    hand_over(report);
  }
  // Besides going back to the start, this is the repositioning that C requires between writing to
  // a stream and reading from it.
  std::rewind(file);
  std::string text;
  char buffer[4096];
  // A count of 0 ends the loop, at the end of the file or on a read error. Only `count` bytes are
  // appended because the last block is usually short: 5000 bytes arrive as 4096, then 904, then 0.
  while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, file)) {
    text.append(buffer, count);
  }
  std::fclose(file);
  return text;
}

// A rebuilt toll between stations A, B and A again, whose Car matrix has an obsolete and a
// missing price.
TollFindings rebuilt_toll() {
  // Stations 0 and 2 share the name A, so the index pairs decide what is printed: 1, 2 reads B->A
  // and 2, 1 reads A->B.
  TollFindings toll{.toll_id = "A7", .rules = 1, .rebuilt = true, .stations = {"A", "B", "A"}};
  VehicleFindings& car = toll.vehicles[0];
  // The counters are set by hand beside the problems. The summary line prints the counters and
  // does not count the problems.
  car.found = 3;
  car.obsolete = 1;
  car.missing = 1;
  // The obsolete line names the year and the source file but leaves out the price 408.
  car.problems = {{.entry = 0,
                   .exit = 1,
                   .status = PairStatus::Obsolete,
                   .price = 408,
                   .year = 2024,
                   .source = "2024-1,2,3,4.tsv"},
                  {.entry = 1, .exit = 2, .status = PairStatus::Missing}};
  VehicleFindings& motorcycle = toll.vehicles[1];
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

// Each case hands over its findings to two separate reports. Where both texts are equal, the case
// shows that omitting price lines leaves the other lines alone; where they differ, exactly the
// lines about single prices are gone.
TEST(TextReportTest, PrintsEachFindingsLinesAndLeavesOutOnlyPriceLinesWhenAsked) {
  struct Case {
    std::string_view finding;
    std::function<void(Report&)> hand_over;
    std::string_view shown;
    std::string_view omitted;  // with price lines omitted
  };
  // The cases capture this by reference, which holds because they are run before the function
  // returns.
  const PriceLoaderAudit audit{
      .errors = {{.kind = PriceErrorKind::InvalidLineLength, .file = "2024.tsv"}},
      .cars = 4,
      .motorcycles = 2};
  const auto warning = [](const LoaderWarning& found) {
    // The warning is captured by value: the returned callable runs in the loop below, when the
    // temporary it was made from is long gone.
    return [found](Report& r) { r.loader_warning(found); };
  };
  const Case cases[] = {
      {"loaders",
       [](Report& r) {
         r.loader_started({.kind = PriceFileKind::Flat});
         // No kind is given here, and the line reads as one for a flat file, without a kind word.
         // The matrix and triangle announcements name theirs.
         r.price_file_announced({.file_name = "2024-1,2,3,4.tsv", .year = 2024});
         r.loader_started({.kind = PriceFileKind::Matrix, .vehicle = VehicleType::Motorcycle});
         r.price_file_announced(
             {.file_name = "2026.tsv", .kind = PriceFileKind::Matrix, .year = 2026});
         // The vehicle is set but not printed for a triangle, whereas the matrix loader above
         // prints Motorcycle.
         r.loader_started({.kind = PriceFileKind::Triangle, .vehicle = VehicleType::Car});
         // The year is printed as handed over, with no padding to four digits.
         r.price_file_announced(
             {.file_name = "+202 a.tsv", .kind = PriceFileKind::Triangle, .year = 202});
       },
       "Loading flat prices\nLoading 2024-1,2,3,4.tsv -> year 2024\n"
       "Loading matrix Motorcycle\nLoading matrix 2026.tsv -> year 2026\n"
       "Loading triangle matrix\nLoading triangle +202 a.tsv -> year 202\n",
       "Loading flat prices\nLoading 2024-1,2,3,4.tsv -> year 2024\n"
       "Loading matrix Motorcycle\nLoading matrix 2026.tsv -> year 2026\n"
       "Loading triangle matrix\nLoading triangle +202 a.tsv -> year 202\n"},
      {"invalid price", warning({.kind = WarningKind::InvalidPrice, .entry = "A", .exit = "B"}),
       "Invalid price for A -> B\n", ""},
      {"other warnings",
       [&](Report& r) {
         warning({.kind = WarningKind::DirectoryNotFound, .path = "p/flat"})(r);
         warning({.kind = WarningKind::InvalidAliasLine, .line = "x"})(r);
         warning({.kind = WarningKind::InvalidLineLength, .entry = "C"})(r);
         // An unreadable file leaves no line in either text, though `loader_warning_text` has a
         // sentence for it, checked further down.
         warning({.kind = WarningKind::UnreadableFile,
                  .path = "p/flat/2024-1,2,3,4.tsv",
                  .reason = std::make_error_code(std::errc::permission_denied)})(r);
       },
       "Directory p/flat not found\nInvalid alias line x\nInvalid line length for C\n",
       "Directory p/flat not found\nInvalid alias line x\nInvalid line length for C\n"},
      {"check-prices",
       [&](Report& r) {
         r.run_started(
             {.command_name = "check-prices", .options = {.command = Command::CheckPrices}});
         // The audit counts 4 + 2 = 6 prices while 5 are kept, so nb-prices=5 can only come from
         // `kept`.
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
         // The start prints nothing itself, but it tells the report the command, on which later
         // lines depend: opening the toll file reads "Building matrix for" here and "Checking
         // stations of" under check-stations. It has to come first.
         r.run_started(
             {.command_name = "build-matrix", .options = {.command = Command::BuildMatrix}});
         r.prices_loaded({.audit = PriceLoaderAudit{}, .kept = 0});
         r.toll_file_opened("in/tolls.json");
         r.toll_file_read("in/tolls.json", 2);
         // With price lines omitted, the three lines for single pairs disappear, but the heading
         // of the toll and both vehicle summaries stay.
         r.toll_checked(rebuilt_toll());
         // A toll that is not rebuilt still gets its heading, followed by the reason for skipping
         // it in place of the summaries.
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
         r.run_started(
             {.command_name = "check-stations", .options = {.command = Command::CheckStations}});
         r.toll_file_opened("tolls.json");
         // Under check-stations this call prints nothing, unlike under build-matrix, where it
         // gives the number of tolls.
         r.toll_file_read("tolls.json", 2);
         TollFindings first{.toll_id = "A7"};
         // Only VIENE earns an alias line from this toll. AIRE 1 has no suggestion and the best
         // for MACON is not clear. A,B has a clear best, but its own comma would turn the line
         // into A,B,A B, with one field too many.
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
         TollFindings second{.toll_id = "A8"};
         // VIENE was reported for A7 and is not a first appearance here, so it adds neither a line
         // nor a second alias line. ST X lists three suggestions, and its alias line takes the
         // first, SAINT X.
         second.unmatched = {
             {.normal_form = "VIENE", .suggestions = {"VIENNE"}, .best_is_clear = true},
             {.normal_form = "ST X",
              .suggestions = {"SAINT X", "SAINTE X", "X"},
              .best_is_clear = true,
              .first_appearance = true}};
         r.toll_checked(second);
         // The closing count comes from these totals: 4 first appearances in A7 and 1 in A8. The
         // alias lines follow it, so the report has to collect them across tolls until the run
         // finishes.
         r.run_finished({.unmatched_stations = 5, .tolls_with_unmatched = 2});
       },
       check_stations_text, check_stations_text},
      {"get-prices",
       [](Report& r) {
         // Prices are printed as the stored integers, 408 rather than 4.08, and the vehicle is not
         // shown.
         r.prices_listed(
             {.entry = "A",
              .prices = {{.exit = "B", .vehicle = VehicleType::Car, .price = 408},
                         {.exit = "C", .vehicle = VehicleType::Motorcycle, .price = 5}}});
         // An entry without prices still gets its heading.
         r.prices_listed({.entry = "UNKNOWN"});
       },
       "Getting prices for A\nB 408\nC 5\nGetting prices for UNKNOWN\n",
       "Getting prices for A\nB 408\nC 5\nGetting prices for UNKNOWN\n"},
      // Names and lines of input are printed with their control characters as escapes; tabs
      // stay, and so does every byte of the text around them.
      {"control characters",
       [](Report& r) {
         r.run_started(
             {.command_name = "build-matrix", .options = {.command = Command::BuildMatrix}});
         r.loader_started({.kind = PriceFileKind::Flat});
         r.price_file_announced({.file_name = "2024\n-1,2,3,4.tsv", .year = 2024});
         r.loader_warning({.kind = WarningKind::InvalidAliasLine, .line = "A\tB\x1b"});
         r.loader_warning({.kind = WarningKind::DirectoryNotFound, .path = "p/\rflat"});
         r.loader_warning({.kind = WarningKind::InvalidPrice, .entry = "A\nB", .exit = "C\x7f"});
         // An invalid line appears twice in its audit entry, before and inside the message, and
         // both copies are escaped.
         r.prices_loaded({.audit = {.errors = {{.kind = PriceErrorKind::InvalidLine,
                                                .file = "x\r.tsv",
                                                .line = "A\tB\n",
                                                .vehicle = VehicleType::Car}}},
                          .kept = 0});
         r.toll_file_opened("in\n.json");
         TollFindings toll{
             .toll_id = "T\x1b", .rules = 1, .rebuilt = true, .stations = {"A\nB", "C\xC2\x9b"}};
         // The counters are left unset, so the summaries read 0 although two problems are printed.
         toll.vehicles[0].problems = {{.entry = 0, .exit = 1, .status = PairStatus::Missing},
                                      {.entry = 1,
                                       .exit = 0,
                                       .status = PairStatus::Obsolete,
                                       .year = 2024,
                                       .source = "2024\x07.tsv"}};
         r.toll_checked(toll);
         // A hex escape in a C++ literal takes in every hex digit that follows it. It ends here
         // because [ is not one; a name going on with a digit or a letter from a to f would have
         // to be split into two literals.
         r.toll_checked({.toll_id = "\x1b[2J", .rules = 0});
         r.output_written("o\n.json");
         r.prices_listed(
             {.entry = "A\nB",
              .prices = {{.exit = "C\xC2\x85", .vehicle = VehicleType::Car, .price = 5}}});
       },
       "Loading flat prices\nLoading 2024\\n-1,2,3,4.tsv -> year 2024\n"
       "Invalid alias line A\tB\\x1b\n"
       "Directory p/\\rflat not found\n"
       "Invalid price for A\\nB -> C\\x7f\n"
       "Price loader audit : Loaded 0 cars and 0 motorcycles\nErrors:\n"
       "\tx\\r.tsv:A\tB\\n: Invalid line A\tB\\n for Car\n"
       "Building matrix for in\\n.json\n"
       "Updating toll matrix for T\\x1b\n"
       "Unknown price for Car A\\nB->C\\u009b\n"
       "Price is obsolete (from 2024) for Car C\\u009b->A\\nB, please update file 2024\\x07.tsv\n"
       "Car        : Found 0 prices, 0 obsolete, 0 not found\n"
       "Motocycles : Found 0 prices, 0 obsolete, 0 not found\n"
       "Updating toll matrix for \\x1b[2J\n"
       "Skipping toll \\x1b[2J because it has 0 rules\n"
       "Wrote o\\n.json\n"
       "Getting prices for A\\nB\nC\\u0085 5\n",
       "Loading flat prices\nLoading 2024\\n-1,2,3,4.tsv -> year 2024\n"
       "Invalid alias line A\tB\\x1b\n"
       "Directory p/\\rflat not found\n"
       "Price loader audit : Loaded 0 cars and 0 motorcycles\nErrors:\n"
       "\tx\\r.tsv:A\tB\\n: Invalid line A\tB\\n for Car\n"
       "Building matrix for in\\n.json\n"
       "Updating toll matrix for T\\x1b\n"
       "Car        : Found 0 prices, 0 obsolete, 0 not found\n"
       "Motocycles : Found 0 prices, 0 obsolete, 0 not found\n"
       "Updating toll matrix for \\x1b[2J\n"
       "Skipping toll \\x1b[2J because it has 0 rules\n"
       "Wrote o\\n.json\n"
       "Getting prices for A\\nB\nC\\u0085 5\n"},
      {"alias list", [](Report& r) { r.alias_list_unreadable("p/alias.csv", "the reason"); },
       "Unable to proceed : cannot read alias file p/alias.csv\n",
       "Unable to proceed : cannot read alias file p/alias.csv\n"},
  };
  // The finding's name is added to a failure message, since the two texts alone do not tell which
  // row of the table failed. A failed expectation does not stop the loop.
  for (const Case& c : cases) {
    EXPECT_EQ(rendered(PriceLines::Shown, c.hand_over), c.shown) << c.finding;
    EXPECT_EQ(rendered(PriceLines::Omitted, c.hand_over), c.omitted) << c.finding;
  }
}

TEST(TextReportTest, PrintsTheAuditsCountsThenEachErrorWithoutFinalLineEnd) {
  // No run is started, so the result is the audit's text alone.
  const auto audit_text = [](const PriceLoaderAudit& audit) {
    return rendered(PriceLines::Shown, [&](Report& r) { r.prices_loaded({.audit = audit}); });
  };
  // Without errors the "Errors:" heading is left out as well.
  EXPECT_EQ(audit_text(PriceLoaderAudit{}),
            "Price loader audit : Loaded 0 cars and 0 motorcycles\n");
  // An error line is a tab, the file, a colon, the input line, a colon, a space and the message.
  // The second error has no input line, so its two colons meet: 2024.tsv::.
  const PriceLoaderAudit audit{
      .errors = {{.kind = PriceErrorKind::InvalidLine,
                  .file = "2023-1,2,3,4.tsv",
                  .line = "A\tB\tx\t1",
                  .vehicle = VehicleType::Car},
                 {.kind = PriceErrorKind::InvalidLineLength, .file = "2024.tsv"}},
      .cars = 3,
      .motorcycles = 4};
  EXPECT_EQ(audit_text(audit),
            "Price loader audit : Loaded 3 cars and 4 motorcycles\n"
            "Errors:\n"
            "\t2023-1,2,3,4.tsv:A\tB\tx\t1: Invalid line A\tB\tx\t1 for Car\n"
            "\t2024.tsv:: Invalid line length\n");
}

// The lines that the JSON report and the HTML view quote too, each kind from its fields.
TEST(TextReportTest, WordsEachLoaderWarningAndAuditErrorFromItsFields) {
  struct WarningCase {
    LoaderWarning warning;
    std::string_view text;
  };
  // The sentences carry no line end; the report adds it. The text after the last colon for an
  // unreadable file is the error code's own message, whose wording comes from the standard library
  // of the platform.
  const WarningCase warnings[] = {
      {{.kind = WarningKind::DirectoryNotFound, .path = "p/matrix/car"},
       "Directory p/matrix/car not found"},
      {{.kind = WarningKind::InvalidAliasLine, .line = "A,B,C"}, "Invalid alias line A,B,C"},
      {{.kind = WarningKind::InvalidLineLength, .entry = "METZ"}, "Invalid line length for METZ"},
      {{.kind = WarningKind::InvalidPrice, .entry = "A", .exit = "D ARC"},
       "Invalid price for A -> D ARC"},
      {{.kind = WarningKind::UnreadableFile,
        .path = "p/flat/2024-1,2,3,4.tsv",
        .reason = std::make_error_code(std::errc::permission_denied)},
       "Error reading file p/flat/2024-1,2,3,4.tsv: Permission denied"},
  };
  for (const WarningCase& c : warnings) {
    EXPECT_EQ(loader_warning_text(c.warning), c.text);
  }
  struct ErrorCase {
    PriceLoadError error;
    std::string_view message;
  };
  // The vehicle is named only for an invalid line, and the line number given with the invalid
  // length does not show up in the message.
  const ErrorCase errors[] = {
      {{.kind = PriceErrorKind::InvalidLine, .line = "A\tB\t\t1", .vehicle = VehicleType::Car},
       "Invalid line A\tB\t\t1 for Car"},
      {{.kind = PriceErrorKind::InvalidLine, .line = "x", .vehicle = VehicleType::Motorcycle},
       "Invalid line x for Motorcycle"},
      {{.kind = PriceErrorKind::InvalidLineLength, .line_number = 3}, "Invalid line length"},
      {{.kind = PriceErrorKind::InvalidPrice, .entry = "B", .exit = "C"},
       "Invalid price for B -> C"},
  };
  for (const ErrorCase& c : errors) {
    EXPECT_EQ(price_error_message(c.error), c.message);
  }
}

}  // namespace
