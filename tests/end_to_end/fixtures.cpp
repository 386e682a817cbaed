#include "end_to_end/fixtures.hpp"

#include <string_view>
#include <vector>

#include "test_support.hpp"

void write_obsolete_prices() {
  write_file("p2/alias.csv", "");
  write_file("p2/flat/2024-1,2,3,4.tsv",
             "entry\texit\tcar\tmotorcycle\n"
             "A\tB\t4,08\t2\n"
             "B\tA\tn/c\t2,10\n");
  write_file("p2/triangle/car/2026.tsv", "A\nx\tC\n");
  std::string sections;
  for (const char* id : {"a", "b", "c"}) {
    sections += std::string(sections.empty() ? "" : ",") + R"({"section_id": ")" + id +
                R"(", "road_local_name": "", "section_local_name": "", "location": [0, 0],
                     "segments": []})";
  }
  write_file("tolls.json", R"({"tolls": [
  {"toll_id": "T1", "road_local_name": "", "currency": "", "currency_code": "", "polyline": "",
   "type": "", "rules": ["entry_exit_price"],
   "entry_exit_matrix": [{"friendly_name": "Car", "matrix_prices": [[0, 4, 0], [0, 0, 0], [0, 0, 0]],
                          "permit_id": "", "limit_to_vehicles": []}],
   "sections": [)" + sections + "]}]}");
}

void write_station_spellings() {
  write_file("prices/alias.csv", "BOURGOIN,BOURGOIN JALLIEU\n");
  write_file("prices/flat/2026-1,2,3,4.tsv",
             "entry\texit\tcar\tmotorcycle\n"
             "Saint-Étienne Châteaucreux\tSaint-Chamond\t1,90\t1,10\n"
             "Lyon\tL'Isle-d'Abeau\t4,08\t2,47\n"
             "Lyon\tBourgoin-Jallieu\t4,94\t2,94\n"
             "Vienne Nord\tLyon\t3,00\t1,80\n"
             "Vienne Sud\tLyon\t3,20\t1,90\n");
  write_file("prices/matrix/motorcycle/2026.tsv", "X\tLyon\nGivors\t1.00\n");
  const auto section = [](std::string_view id) {
    return R"({"section_id": ")" + std::string(id) +
           R"(", "road_local_name": "", "section_local_name": "", "location": [0, 0],
      "segments": []})";
  };
  const auto toll = [](std::string_view id, const std::string& sections) {
    return R"({"toll_id": ")" + std::string(id) +
           R"(", "road_local_name": "", "currency": "", "currency_code": "", "polyline": "",
   "type": "", "rules": ["entry_exit_price"], "entry_exit_matrix": [], "sections": [)" +
           sections + "]}";
  };
  write_file("tolls.json",
             "{\"tolls\": [\n" +
                 toll("A47", section("St-Étienne Châteaucreux") + "," + section("SAINT CHAMOND") +
                                 "," + section("Givors") + "," + section("Aire du Pilat")) +
                 ",\n" +
                 toll("A43", section("Lyon") + "," + section("LISLE DABEAU") + "," +
                                 section("Bourgoin") + "," + section("Jallieu Bourgoin")) +
                 ",\n" +
                 toll("A7", section("Vienne") + "," + section("Lyon") + "," +
                                section("ST ÉTIENNE CHÂTEAUCREUX") + "," + section("Vienne")) +
                 ",\n" + toll("A46", section("Lyon")) + "\n]}");
}

std::string many_unmatched_tolls() {
  std::string tolls = "{\"tolls\": [";
  for (int t = 0; t < 150; ++t) {
    tolls += t == 0 ? "\n" : ",\n";
    tolls += R"({"toll_id": "T)" + std::to_string(t) +
             R"(", "road_local_name": "", "currency": "", "currency_code": "", "polyline": "",
   "type": "", "rules": [], "entry_exit_matrix": [], "sections": [)";
    for (const std::string& name :
         std::vector<std::string>{"Vienne Nord " + std::to_string(t), "Lyon",
                                  "Œillet Ørsted " + std::to_string(t % 40), "Viene Sud"}) {
      tolls += (name.starts_with("Vienne") ? "" : ",") + std::string(R"({"section_id": ")") + name +
               R"(", "road_local_name": "", "section_local_name": "", "location": [0, 0],
      "segments": []})";
    }
    tolls += "]}";
  }
  return tolls + "\n]}";
}
