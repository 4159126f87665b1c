#include "server/forms/forms_editor.h"

#include <algorithm>

#include "common/support/language.h"
#include "common/records/records.h"
#include "server/forms/pages.h"
#include "server/server.h"

namespace qh {

namespace {

// A page record's url selects the path itself and the path followed by "-" and a key.
bool UrlSelects(const std::string& url, const std::string& path) {
  if (url.empty()) return false;
  return path == url || path.rfind(url + "-", 0) == 0;
}

bool IsRecordFormType(const std::string& type) { return type == "edit" || type == "readonly"; }

}  // namespace

bool AnswerWizardPage(Server& server, RequestContext& request, RouteOutcome& flag) {
  // Most requests match no page: look before copying the list.
  auto selects = [&](const std::string& record) {
    return UrlSelects(GetField(record, "url"), request.path);
  };
  if (std::none_of(server.wizard_edits.begin(), server.wizard_edits.end(), selects)) return false;
  // A copy: showing a form may add a template record to the very list being walked.
  const RecordTable pages = server.wizard_edits;
  for (const std::string& record : pages) {
    if (!selects(record)) continue;
    const std::string page = GetField(record, "page");
    const bool answered = IsRecordFormType(GetField(record, "type"))
                              ? AnswerRecordForm(server, request, page)
                              : AnswerTablePage(server, request, page);
    // One request carries one answer: the first page that answers is it.
    if (answered) {
      flag = RouteOutcome::kReplySet;
      return true;
    }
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
