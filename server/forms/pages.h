// The two pages built from a page record: the record form that edits the
// records of a table (or a settings record), and the table page that lists them.
#pragma once

#include <string>
#include <string_view>

#include "server/request_context.h"

namespace qh {

class Server;

// The record form of the page named page_name for the key value at the end
// of address.
// False, with nothing sent, when no page record carries the name or it has no fields.
bool AnswerRecordForm(Server& server, RequestContext& request, const std::string& address,
                      const std::string& page_name);

// The record form of a page record for one record that is not in its table
// yet (a new record, or a post turned back), posted as row `row`; the
// messages beside its fields come from request.params, and extra_rows end
// the table.
void AnswerUnsavedRecordForm(Server& server, RequestContext& request, const std::string& page,
                             const std::string& record, long row, const std::string& extra_rows = {});

// The record a page record's "new" template stands for ('\\' written for '{',
// '/' for '}'); empty when the page has none.
std::string NewRecordTemplate(const std::string& page);

// The table page of the page named page_name; false as for the record form.
bool AnswerTablePage(Server& server, RequestContext& request, const std::string& page_name);

// The start shared by both pages, up to and including the body tag.
std::string FormsPageStart(const Server& server, std::string_view title);

// The title row across the given number of columns; empty without a title.
std::string FormsTitleRow(const Server& server, std::string_view title, int columns);

}  // namespace qh
