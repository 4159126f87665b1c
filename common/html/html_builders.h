// All builders of generated pages: frames and tables, folder and file cells,
// form widgets, paging links and the large-letter headings.
#pragma once

#include "common/html/html_address.h"
#include "common/html/html_cells.h"
#include "common/html/html_form.h"
#include "common/html/html_page.h"
#include "common/records/option_list.h"
#include "common/html/page_links.h"
#include "common/support/random_letters.h"
