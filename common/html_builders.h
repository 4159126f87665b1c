// All builders of generated pages: frames and tables, folder and file cells,
// form widgets, paging links and the large-letter headings.
#pragma once

#include "common/html_address.h"
#include "common/html_cells.h"
#include "common/html_form.h"
#include "common/html_page.h"
#include "common/option_list.h"
#include "common/page_links.h"
#include "common/random_letters.h"
