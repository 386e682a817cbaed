#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/page_content.hpp"
#include "report/findings.hpp"

// The tolls whose matrices the page draws as heat maps: of the tolls that qualify, those with
// the most problems first, as many as the limits allow, with what their drawing needs. Their
// cells come once every toll is checked, for the tolls asked for.
class DrawnTolls {
 public:
  explicit DrawnTolls(const HtmlLimits& limits) : limits_(limits) {}

  // Takes `toll`, a rebuilt toll with stations that qualifies for drawing and whose row of the
  // tolls table is `row`, among the tolls to draw when it ranks among them: in rank order, as
  // many as the limits allow, skipping a toll too large to fit on its own and stopping at the
  // first that does not fit. A toll that drops out never comes back, since later tolls only add
  // to those before.
  void consider(const TollFindings& toll, const TollRow& row);

  // The places in the toll file of the tolls to draw, in file order.
  [[nodiscard]] std::vector<std::size_t> indexes() const;

  // Keeps the cells of the toll at `index` in the toll file, one of those to draw, row by row,
  // changed ones marked; cells of other sizes than its matrices are left.
  void take_cells(std::size_t index, const std::vector<CellFinding>& car,
                  const std::vector<CellFinding>& motorcycle);

  // Leaves out the tolls whose cells never came.
  void drop_tolls_without_cells();

  // The tolls to draw, in rank order.
  [[nodiscard]] const std::vector<DrawnToll>& tolls() const { return drawn_; }
  // The tolls that would be drawn without the limits.
  [[nodiscard]] std::size_t qualifying() const { return qualifying_; }
  // The price file named by a cell's `source`.
  [[nodiscard]] const std::string& source(std::uint32_t id) const { return sources_[id]; }

 private:
  [[nodiscard]] DrawnToll drawn_toll(const TollFindings& toll, const TollRow& row) const;
  void take_cells(DrawnMatrix& matrix, const std::vector<CellFinding>& findings);
  std::uint32_t source_id(std::string_view source);

  HtmlLimits limits_;
  std::size_t qualifying_ = 0;
  std::vector<DrawnToll> drawn_;  // in rank order
  // The price files that cells name, each once; the last one looked up, by its text's address,
  // saves hashing it again for the next cells of the same file.
  std::vector<std::string> sources_;
  std::unordered_map<std::string, std::uint32_t> source_ids_;
  std::string_view last_source_;
  std::uint32_t last_source_id_ = 0;
};
