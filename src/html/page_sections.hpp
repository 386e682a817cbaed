#pragma once

// The page of a run as sections: the head with its styles, the header with the run's facts, the
// price files with the loaders' messages and the audit, the tolls table with the most problems
// first, and the heat maps of the drawn tolls, in the forms the page's allowance leaves them.

#include "html/drawn_tolls.hpp"
#include "html/page_content.hpp"
#include "html/page_writer.hpp"
#include "report/findings.hpp"

// Writes the whole page of a run whose findings gave `content`, `drawn` and `totals` to `page`,
// and flushes it.
void write_page(PageWriter& page, const PageContent& content, const DrawnTolls& drawn,
                const RunTotals& totals);
