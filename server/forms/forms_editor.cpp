#include "server/forms/forms_editor.h"

#include "common/support/language.h"
#include "common/records/records.h"
#include "server/forms/pages.h"
#include "server/server.h"

namespace qh {

namespace {

bool IsRecordFormType(const std::string& type) { return type == "edit" || type == "readonly"; }

}  // namespace

bool AnswerWizardPage(Server& server, RequestContext& request, const std::string& address) {
  // Most requests match no page, and learn so from the urls parsed at load.
  if (!server.wizard_urls().Selects(address)) return false;
  // A copy: showing a form may add a template record to the very list being walked.
  const RecordTable pages = server.wizard_pages();
  for (const std::string& record : pages) {
    if (!UrlSelects(GetField(record, "url"), address)) continue;
    const std::string page = GetField(record, "page");
    const bool answered = IsRecordFormType(GetField(record, "type"))
                              ? AnswerRecordForm(server, request, address, page)
                              : AnswerTablePage(server, request, page);
    // One request carries one answer: the first page that answers is it.
    if (answered) return true;
  }
  return false;
}

std::string FormsPageStart(const Server& server, std::string_view title) {
  return "<HTML><HEAD>" + server.StyleValue("body", "font") + "<TITLE>" + std::string(title) +
         "</TITLE></HEAD>\r\n<BODY bgcolor=\"" + server.StyleValue("body", "bgcolor") + "\" >";
}

std::string FormsTitleRow(const Server& server, std::string_view title, int columns) {
  if (title.empty()) return {};
  return "<tr align=\"center\"><td valign=\"top\" colspan=\"" + std::to_string(columns) + "\">" +
         server.StyleValue("body", "font") + "<B>" + std::string(title) + "</B></td></tr>";
}

}  // namespace qh
