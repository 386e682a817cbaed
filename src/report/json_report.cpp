/*
 * Writes the report of a run as one JSON document, in the order the run's events arrive. What is
 * known before the output file exists gathers in side buffers; once the prices are loaded the file
 * is created and the head is written from them. Tolls then follow one by one into a buffer that
 * passes full pieces to the file, written directly in a run of one thread and through a writer
 * queue otherwise. From the first queued toll until the end of the run, that queue's callback
 * works on the buffer and the toll count, so nothing else may touch them. The end of the run
 * closes the document, and a final commit flushes the buffer and completes the file.
 */
#include "report/json_report.hpp"

#include <fmt/format.h>

#include <cassert>
#include <utility>
#include <variant>

#include "io/exit_status.hpp"
#include "parallel/job_count.hpp"
#include "report/text_report.hpp"

namespace {

// The size given to the report's main buffer, 4 MiB; a quarter of it is also the length from which
// a toll's text skips that buffer.
constexpr std::size_t piece_size = std::size_t{4} << 20;

// How much of the tolls' text, or of their outcomes, may wait for the thread that writes them in
// a run of several threads, in bytes; an outcome counts about `outcome_item_size` bytes for
// each station and listed price.
constexpr std::size_t writer_capacity = std::size_t{32} << 20;
// At 32 bytes an item, the capacity of 32 MiB comes to 1,048,576 listed items waiting.
constexpr std::size_t outcome_item_size = 32;

// Whatever is not a car gets the key "motorcycle", so a further vehicle type would need a case
// here to keep the keys of an object distinct.
std::string_view vehicle_key(VehicleType vehicle) {
  return vehicle == VehicleType::Car ? "car" : "motorcycle";
}

// The part of `toll` that the report writes: all of it but the cells and the previous matrices'
// prices, of which it shows only whether there was a previous matrix (an empty one stands for it).
TollFindings reported_part(const TollFindings& toll) {
  // Copied field by field: a field that `TollText` starts to read must be added here too, or runs
  // of several threads would report its default value while runs of one thread report the real
  // one.
  TollFindings part;
  part.toll_id = toll.toll_id;
  part.rules = toll.rules;
  part.rebuilt = toll.rebuilt;
  part.stations = toll.stations;
  part.unmatched = toll.unmatched;
  for (std::size_t v = 0; v < toll.vehicles.size(); ++v) {
    const VehicleFindings& from = toll.vehicles[v];
    VehicleFindings& to = part.vehicles[v];
    to.vehicle = from.vehicle;
    to.found = from.found;
    to.obsolete = from.obsolete;
    to.missing = from.missing;
    to.problems = from.problems;
    to.changed = from.changed;
    if (from.previous) {
      to.previous.emplace();
    }
  }
  return part;
}

// The result carries its quotes and escapes, so it must be put as it is and not through
// `put_json_string` again.
std::string quoted(std::string_view text) {
  TextBuffer out(text.size() + 8);
  put_json_string(out, text);
  return out.take();
}

// A key of an object whose members stand one a line at `depth`, after a comma unless `first`.
void put_key(TextBuffer& out, int depth, std::string_view key, bool first = false) {
  // The key goes out unescaped, so it must hold nothing that JSON would need to escape.
  if (!first) {
    out.put(',');
  }
  put_json_line_break(out, depth);
  out.put('"');
  out.put(key);
  out.put("\": ");
}

void put_optional_string(TextBuffer& out, const std::optional<std::string>& text) {
  if (text) {
    put_json_string(out, *text);
  } else {
    out.put("null");
  }
}

void put_optional_number(TextBuffer& out, const std::optional<std::size_t>& number) {
  if (number) {
    put_json_unsigned(out, *number);
  } else {
    out.put("null");
  }
}

// The list of the items in `items`, `count` of them, each on a line of its own at `depth`
// and already led by a comma where one is due, closed at `depth - 1`.
void put_list(TextBuffer& out, int depth, std::size_t count, std::string_view items) {
  // An empty list stays on one line as "[]". Otherwise, with `depth` 3, the items stand at depth 3
  // and the closing bracket at depth 2.
  if (count == 0) {
    out.put("[]");
    return;
  }
  out.put('[');
  out.put(items);
  put_json_line_break(out, depth - 1);
  out.put(']');
}

// Starts the next item of a list at `depth`, after a comma unless it is the first.
void start_item(TextBuffer& out, int depth, std::size_t index) {
  if (index > 0) {
    out.put(',');
  }
  put_json_line_break(out, depth);
}

// Starts item `index` of a list written as it goes, on a line of its own at `depth`: the list
// opens before its first item.
void open_item(TextBuffer& out, int depth, std::size_t index) {
  // The bracket comes with item 0, so a list without items has not been opened when `close_items`
  // is called; that is why `close_items` writes both brackets for a count of 0.
  out.put(index == 0 ? '[' : ',');
  put_json_line_break(out, depth);
}

// Closes a list of `count` items started by `open_item` at `depth`, at `depth - 1`.
void close_items(TextBuffer& out, int depth, std::size_t count) {
  if (count == 0) {
    out.put("[]");
    return;
  }
  put_json_line_break(out, depth - 1);
  out.put(']');
}

}  // namespace

// The buffer's callback holds `this`, so the report must stay at the same address for as long as
// the buffer is in use.
JsonReport::JsonReport(std::string path)
    : path_(std::move(path)), text_(piece_size, [this](std::string_view piece) {
        // Nothing is written before the file is created, once the prices are loaded.
        assert(file_);
        file_->write(piece);
      }) {}

void JsonReport::run_started(const RunStarted& run) {
  run_ = run.options;
  command_name_ = run.command_name;
}

// Held back until the file is loaded, because its object in the report needs facts from both
// events. A second announcement before that replaces the first, and a file that is never loaded
// leaves no entry.
void JsonReport::price_file_announced(const PriceFileAnnounced& file) { announced_ = file; }

void JsonReport::price_file_loaded(const PriceFileLoaded& loaded) {
  // Since the announcement is cleared at the end, a second loaded event for the same file ends
  // here and adds no duplicate entry.
  if (!announced_) {
    return;
  }
  const PriceFileAnnounced& file = *announced_;
  TextBuffer& out = files_;
  // The count before the increment is the item's index: 0 for the first file, which gets no comma.
  start_item(out, 3, file_count_++);
  out.put('{');
  put_key(out, 4, "path", true);
  put_json_string(out, file.path);
  put_key(out, 4, "kind");
  put_json_string(out, price_file_kind_name(file.kind));
  put_key(out, 4, "vehicle");
  if (file.vehicle) {
    put_json_string(out, vehicle_key(*file.vehicle));
  } else {
    out.put("null");
  }
  put_key(out, 4, "year");
  put_json_unsigned(out, file.year);
  put_key(out, 4, "stored");
  out.put("{\"car\": ");
  put_json_unsigned(out, loaded.stored_cars);
  out.put(", \"motorcycle\": ");
  put_json_unsigned(out, loaded.stored_motorcycles);
  out.put('}');
  put_json_line_break(out, 3);
  out.put('}');
  announced_.reset();
}

// Warnings have a buffer of their own because they may arrive between two price files, while the
// report lists them after all the files.
void JsonReport::loader_warning(const LoaderWarning& warning) {
  TextBuffer& out = warnings_;
  start_item(out, 3, warning_count_++);
  out.put("{\"path\": ");
  put_optional_string(out, warning.path);
  out.put(", \"line_number\": ");
  put_optional_number(out, warning.line_number);
  out.put(", \"text\": ");
  put_json_string(out, loader_warning_text(warning));
  out.put('}');
}

void JsonReport::prices_loaded(const PricesLoaded& prices) {
  auto created = ReplacementFile::create(path_);
  if (const auto* error = std::get_if<std::string>(&created)) {
    // This call must not return: `created` holds the error text here, and the `std::get` below
    // would throw.
    fatal("{}: Unable to write file: {}", path_, *error);
  }
  file_.emplace(std::move(std::get<ReplacementFile>(created)));
  write_head(prices);
}

// Leaves the outermost object open for the keys that `toll_file_read` and `run_finished` add. It
// takes the gathered files and warnings, so an entry that arrives later would not reach the
// report.
void JsonReport::write_head(const PricesLoaded& prices) {
  TextBuffer& out = text_;
  out.put('{');
  put_key(out, 1, "report_version", true);
  out.put('1');
  put_key(out, 1, "tool");
  out.put("{\"name\": \"trel-toll-tool\", \"version\": ");
  put_json_string(out, TREL_TOLL_TOOL_VERSION);
  out.put('}');
  put_key(out, 1, "command");
  put_json_string(out, command_name_);
  put_key(out, 1, "year");
  // The year is written for a matrix build that was given one; in other cases the key stays, with
  // null.
  if (run_.command == Command::BuildMatrix && run_.year) {
    put_json_unsigned(out, static_cast<std::uint64_t>(*run_.year));
  } else {
    out.put("null");
  }
  put_key(out, 1, "prices");
  out.put('{');
  put_key(out, 2, "directory", true);
  put_json_string(out, run_.price_directory);
  put_key(out, 2, "files");
  put_list(out, 3, file_count_, files_.take());
  put_key(out, 2, "warnings");
  put_list(out, 3, warning_count_, warnings_.take());
  put_key(out, 2, "errors");
  // The errors arrive complete with the audit, so they need no member buffer and are put together
  // here, the loop index deciding the commas.
  TextBuffer errors(std::size_t{4096});
  for (std::size_t i = 0; i < prices.audit.errors.size(); ++i) {
    const PriceLoadError& error = prices.audit.errors[i];
    start_item(errors, 3, i);
    errors.put("{\"file\": ");
    put_json_string(errors, error.file);
    errors.put(", \"line_number\": ");
    put_optional_number(errors, error.line_number);
    errors.put(", \"line\": ");
    put_json_string(errors, error.line);
    errors.put(", \"message\": ");
    put_json_string(errors, price_error_message(error));
    errors.put('}');
  }
  put_list(out, 3, prices.audit.errors.size(), errors.take());
  put_key(out, 2, "stored");
  out.put("{\"car\": ");
  put_json_unsigned(out, prices.audit.cars);
  out.put(", \"motorcycle\": ");
  put_json_unsigned(out, prices.audit.motorcycles);
  out.put('}');
  put_key(out, 2, "kept");
  put_json_unsigned(out, prices.kept);
  put_json_line_break(out, 1);
  out.put('}');
}

// Opens the list of tolls and leaves it open for `run_finished` to close. That happens for
// `BuildMatrix` and `CheckStations`; for other commands `run_finished` writes these two keys
// itself, so this must not have been called.
void JsonReport::toll_file_read(std::string_view path, std::size_t tolls) {
  TextBuffer& out = text_;
  put_key(out, 1, "toll_file");
  out.put("{\"path\": ");
  put_json_string(out, path);
  out.put(", \"output\": ");
  put_optional_string(out, run_.output);
  out.put(", \"tolls\": ");
  put_json_unsigned(out, tolls);
  out.put('}');
  put_key(out, 1, "tolls");
  out.put('[');
}

namespace {

// Writes the text of tolls into a buffer: each toll's object from the line break before it,
// without the comma that separates it from the toll before.
class TollText {
 public:
  explicit TollText(TextBuffer& out) : out_(out) {}

  void write(const TollFindings& toll);

 private:
  void write_vehicle(const VehicleFindings& outcome);
  void write_unmatched(const std::vector<UnmatchedStation>& stations);
  // `source`, quoted; the same source is usually asked for many times in a row.
  std::string_view quoted_source(std::string_view source);

  TextBuffer& out_;
  std::vector<std::string> quoted_stations_;  // of the toll being written
  // A view and not a copy: the text it points to must stay alive while the toll is written.
  std::string_view last_source_;
  std::string last_quoted_source_;
};

std::string_view TollText::quoted_source(std::string_view source) {
  // Compares address and length, not characters, which is cheap for repeated sources. Equal text
  // at another address is merely quoted again. The returned view holds until a different source is
  // asked for.
  if (source.data() != last_source_.data() || source.size() != last_source_.size()) {
    last_source_ = source;
    last_quoted_source_ = quoted(source);
  }
  return last_quoted_source_;
}

void TollText::write(const TollFindings& toll) {
  TextBuffer& out = out_;
  // Prices name their stations by index into `toll.stations`, and one station may occur in many
  // pairs, so each name is quoted once up front. Without the clearing, the indices would reach the
  // names of an earlier toll.
  quoted_stations_.clear();
  for (const std::string& station : toll.stations) {
    quoted_stations_.push_back(quoted(station));
  }
  put_json_line_break(out, 2);
  out.put('{');
  put_key(out, 3, "toll_id", true);
  put_json_string(out, toll.toll_id);
  put_key(out, 3, "rules");
  put_json_unsigned(out, toll.rules);
  put_key(out, 3, "rebuilt");
  out.put(toll.rebuilt ? "true" : "false");
  for (const VehicleFindings& outcome : toll.vehicles) {
    put_key(out, 3, vehicle_key(outcome.vehicle));
    // A toll that was not rebuilt keeps its vehicle keys, with null in place of the findings.
    if (toll.rebuilt) {
      write_vehicle(outcome);
    } else {
      out.put("null");
    }
  }
  put_key(out, 3, "unmatched_stations");
  write_unmatched(toll.unmatched);
  put_json_line_break(out, 2);
  out.put('}');
}

void TollText::write_unmatched(const std::vector<UnmatchedStation>& stations) {
  TextBuffer& out = out_;
  for (std::size_t i = 0; i < stations.size(); ++i) {
    const UnmatchedStation& station = stations[i];
    open_item(out, 4, i);
    out.put("{\"section_id\": ");
    put_json_string(out, station.section_id);
    out.put(", \"normal_form\": ");
    put_json_string(out, station.normal_form);
    out.put(", \"suggestions\": [");
    for (std::size_t s = 0; s < station.suggestions.size(); ++s) {
      if (s > 0) {
        out.put(", ");
      }
      put_json_string(out, station.suggestions[s]);
    }
    out.put("]}");
  }
  close_items(out, 4, stations.size());
}

void TollText::write_vehicle(const VehicleFindings& outcome) {
  TextBuffer& out = out_;
  // Leaves the object open, so the caller can add prices before closing it. Both indices must be
  // below the number of the toll's stations; they are not checked here.
  const auto put_pair = [&](std::uint32_t entry, std::uint32_t exit) {
    out.put("{\"entry\": ");
    out.put(quoted_stations_[entry]);
    out.put(", \"exit\": ");
    out.put(quoted_stations_[exit]);
  };
  out.put('{');
  put_key(out, 4, "found", true);
  put_json_unsigned(out, outcome.found);
  put_key(out, 4, "obsolete");
  put_json_unsigned(out, outcome.obsolete);
  put_key(out, 4, "missing");
  put_json_unsigned(out, outcome.missing);

  put_key(out, 4, "obsolete_prices");
  // `problems` mixes obsolete and missing pairs, so each list takes its own pass and counts what
  // it writes, not the position. For missing, obsolete, missing, the obsolete pair is still item 0
  // and opens its list, and the second pass ends with a count of 2.
  std::size_t count = 0;
  for (const PairFinding& pair : outcome.problems) {
    if (pair.status != PairStatus::Obsolete) {
      continue;
    }
    open_item(out, 5, count);
    put_pair(pair.entry, pair.exit);
    out.put(", \"price\": ");
    put_json_hundredths(out, pair.price);
    out.put(", \"year\": ");
    put_json_unsigned(out, pair.year);
    out.put(", \"file\": ");
    out.put(quoted_source(pair.source));
    out.put('}');
    ++count;
  }
  close_items(out, 5, count);

  put_key(out, 4, "missing_prices");
  // Has to start again at 0, or the second list would begin with a comma instead of its bracket.
  count = 0;
  for (const PairFinding& pair : outcome.problems) {
    if (pair.status != PairStatus::Missing) {
      continue;
    }
    open_item(out, 5, count);
    put_pair(pair.entry, pair.exit);
    out.put('}');
    ++count;
  }
  close_items(out, 5, count);

  put_key(out, 4, "previous_matrix");
  out.put(outcome.previous ? "true" : "false");
  put_key(out, 4, "changed_prices");
  for (std::size_t i = 0; i < outcome.changed.size(); ++i) {
    const ChangedPrice& cell = outcome.changed[i];
    open_item(out, 5, i);
    put_pair(cell.entry, cell.exit);
    out.put(", \"old\": ");
    put_json_float(out, cell.old_price);
    out.put(", \"new\": ");
    put_json_float(out, cell.new_price);
    out.put('}');
  }
  close_items(out, 5, outcome.changed.size());
  put_json_line_break(out, 3);
  out.put('}');
}

// The toll's stations and listed prices, and one for the rest of it: a measure of its size.
std::size_t listed_items(const TollFindings& toll) {
  // For 10 stations, 1 unmatched, 5 problems and 3 changed prices this gives 20: a weight of 640
  // bytes in the writer's queue, or a buffer of 1280 bytes in `prepare_toll`. The leading 1 keeps
  // the result above zero for an empty toll.
  std::size_t items = 1 + toll.stations.size() + toll.unmatched.size();
  for (const VehicleFindings& outcome : toll.vehicles) {
    items += outcome.problems.size() + outcome.changed.size();
  }
  return items;
}

}  // namespace

void JsonReport::toll_checked(const TollFindings& toll) {
  if (run_job_count(run_.jobs).threads <= 1) {
    write_toll(toll);
    return;
  }
  // The writer may get to the toll after this call has returned, so it is given a copy of the
  // reported part and not a reference to `toll`.
  hand_to_writer(WaitingToll{.outcome = reported_part(toll)},
                 listed_items(toll) * outcome_item_size);
}

// Touches neither the shared buffer nor the toll count, just its own buffer and `prepared`. The
// comma before the toll is left out because it depends on how many tolls are written by then;
// `write_toll_text` adds it.
void JsonReport::prepare_toll(const TollFindings& toll, PreparedToll& prepared) const {
  // About 64 bytes of text for each.
  TextBuffer out(listed_items(toll) * 64);
  TollText(out).write(toll);
  prepared.text = out.take();
}

void JsonReport::prepared_toll_checked(const TollFindings& toll, PreparedToll& prepared) {
  // Without prepared text the toll takes the ordinary path and its text is made when it is
  // written.
  if (!prepared.text) {
    toll_checked(toll);
    return;
  }
  if (run_job_count(run_.jobs).threads <= 1) {
    write_toll_text(*prepared.text);
    return;
  }
  // Read before the text is moved away, as the order in which a call's arguments are evaluated is
  // not fixed.
  const std::size_t size = prepared.text->size();
  hand_to_writer(WaitingToll{.text = std::move(prepared.text)}, size);
}

void JsonReport::hand_to_writer(WaitingToll toll, std::size_t weight) {
  // The writer is set up with the first toll, so runs that hand over none have no writer to
  // finish.
  if (!toll_writer_) {
    toll_writer_.emplace(
        [this](WaitingToll& waiting) {
          // A waiting toll carries either finished text or findings still to be turned into text.
          if (waiting.text) {
            write_toll_text(*waiting.text);
          } else {
            write_toll(waiting.outcome);
          }
        },
        writer_capacity);
  }
  toll_writer_->push(std::move(toll), weight);
}

void JsonReport::write_toll(const TollFindings& toll) {
  // Both ways of writing a toll share this count, so the commas come out right when prepared and
  // unprepared tolls follow each other.
  if (toll_count_++ > 0) {
    text_.put(',');
  }
  TollText(text_).write(toll);
}

void JsonReport::write_toll_text(std::string_view text) {
  if (toll_count_++ > 0) {
    text_.put(',');
  }
  // A long text goes to the file as it is, not through the buffer's pieces.
  if (text.size() >= piece_size / 4) {
    // The buffer may still hold the comma just put and earlier tolls; they must reach the file
    // first, or this text would land ahead of them.
    text_.finish();
    file_->write(text);
    return;
  }
  text_.put(text);
}

void JsonReport::run_finished(const RunTotals& totals) {
  // The waiting tolls have to be written before anything below runs: their text belongs before the
  // closing bracket, and `toll_count_` is read next.
  if (toll_writer_) {
    toll_writer_->finish();
  }
  TextBuffer& out = text_;
  // Other commands have no toll list to close, so the same keys are written with null and the
  // document keeps its shape.
  if (run_.command != Command::BuildMatrix && run_.command != Command::CheckStations) {
    put_key(out, 1, "toll_file");
    out.put("null");
    put_key(out, 1, "tolls");
    out.put("null");
    put_key(out, 1, "totals");
    out.put("null");
  } else {
    // With no tolls the bracket follows the opening one directly, giving "[]".
    if (toll_count_ > 0) {
      put_json_line_break(out, 1);
    }
    out.put(']');
    put_key(out, 1, "totals");
    out.put('{');
    put_key(out, 2, "tolls", true);
    put_json_unsigned(out, totals.tolls);
    put_key(out, 2, "rebuilt");
    put_json_unsigned(out, totals.rebuilt);
    put_key(out, 2, "skipped");
    put_json_unsigned(out, totals.skipped);
    for (const VehicleType vehicle : vehicle_types) {
      // The sums are indexed by the numeric value of the vehicle type, so the enumeration and this
      // array must keep the same order.
      const VehicleTotals& sums = totals.vehicles[static_cast<int>(vehicle)];
      put_key(out, 2, vehicle_key(vehicle));
      out.put("{\"found\": ");
      put_json_unsigned(out, sums.found);
      out.put(", \"obsolete\": ");
      put_json_unsigned(out, sums.obsolete);
      out.put(", \"missing\": ");
      put_json_unsigned(out, sums.missing);
      out.put(", \"changed\": ");
      put_json_unsigned(out, sums.changed);
      out.put('}');
    }
    put_key(out, 2, "unmatched_stations");
    put_json_unsigned(out, totals.unmatched_stations);
    put_key(out, 2, "tolls_with_unmatched");
    put_json_unsigned(out, totals.tolls_with_unmatched);
    put_json_line_break(out, 1);
    out.put('}');
  }
  // Closes the outermost object that `write_head` opened.
  out.put("\n}\n");
  finished_ = true;
}

// Returns nothing on success and a message on failure. A run whose file was not created, or that
// did not reach `run_finished`, is refused, so a report cut short is not committed.
std::optional<std::string> JsonReport::commit() {
  if (!file_ || !finished_) {
    return fmt::format("{}: Unable to write file: the run did not finish", path_);
  }
  // The last piece is usually not full and still sits in the buffer; it must be in the file before
  // the commit.
  text_.finish();
  if (auto error = file_->commit()) {
    file_.reset();
    return fmt::format("{}: Unable to write file: {}", path_, *error);
  }
  // The file is let go after success as after failure, so a second call reports an error instead
  // of committing twice.
  file_.reset();
  return std::nullopt;
}
